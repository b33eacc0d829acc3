// The item's tax group (imposto) and its ICMS groups. ICMS has one inner
// group per tax situation, all drawn from one catalogue of elements: the
// catalogue is written once and every group is a list of rows over it, in
// the order the layout gives, so a group reads as the layout's table does.
#include <span>
#include <string>
#include <string_view>

#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "nfe/writer/detail/Valores.h"

namespace quil {

namespace {

namespace icms {

// What a row reads: the item's ICMS, the layout version (in hundredths), the
// issuer's state and the two occurrences the options force.
struct TContexto {
  // A reference, so the context must not outlive the item. GerarDetImpostoICMS builds it as a
  // local and uses it only within that call. It is filled by position, so the order of these
  // fields matters there.
  const TICMS& ICMS;
  // 400 stands for layout 4.00 and 310 for 3.10, so the conditions compare whole numbers and no
  // rounding can shift a version limit.
  int Versao;
  // Read only for rows marked UF51, where it decides whether the element is mandatory.
  int cUF;
  // Either 0 or 1, from OcorrenciaForcada. A 1 works in two places: it opens the retained ST rows
  // through RetidoST, and it is the occurrence given to rows marked Substituto.
  int OcorrenciasVICMSSubstituto;
  // Either 0 or 1, and 0 whenever the buyer is not a final consumer, whatever the option says. A 1
  // opens the effective-tax rows through Efetivo even when their four values are zero.
  int OcorrenciasICMSEfetivo;
};

using TCondicao = bool (*)(const TContexto&);

using detail::Positivo;

// --- The five recurring conditions -------------------------------------------------------

bool FCP(const TContexto& c) {
  // One filled value is enough to open all three rows. In most groups they are mandatory, so base,
  // rate and value go out together: with pFCP 2 and the other two at zero in 4.00, vBCFCP and vFCP
  // are still asked for.
  return c.Versao >= 400 && (Positivo(c.ICMS.vBCFCP) || Positivo(c.ICMS.pFCP) || Positivo(c.ICMS.vFCP));
}

// The ST counterpart of FCP, reading the three FCPST fields. The two are tested apart, so an item
// can have the fund's rows for its own operation, for the ST, for both or for neither.
bool FCPST(const TContexto& c) {
  return c.Versao >= 400 && (Positivo(c.ICMS.vBCFCPST) || Positivo(c.ICMS.pFCPST) || Positivo(c.ICMS.vFCPST));
}

// The rows of the partition (pBCOp, UFST, and pRedBC beside the ST of
// cstPart10) belong to ICMSPart alone: the authority refuses them in ICMS10
// and ICMS90, whatever UFST and pBCOp hold there.
bool Particao(const TContexto& c) {
  return c.ICMS.CST == TqmtCSTIcms::cstPart10 || c.ICMS.CST == TqmtCSTIcms::cstPart90;
}

// Guards the retained ST rows of ICMS60 and ICMSSN500. It has no version test: rows that exist
// only from 4.00, such as pST, add Desde400 as their second condition. A filled pST still opens
// the block in an older layout, although pST itself is not written there.
bool RetidoST(const TContexto& c) {
  const TICMS& i = c.ICMS;
  return Positivo(i.vBCSTRet) || Positivo(i.pST) || Positivo(i.vICMSSubstituto) || Positivo(i.vICMSSTRet) ||
         c.OcorrenciasVICMSSubstituto == 1;
}

// Has no version test of its own. ICMS60 and ICMSSN500 pair it with Desde400, while ICMSST uses it
// alone.
bool Efetivo(const TContexto& c) {
  const TICMS& i = c.ICMS;
  return Positivo(i.pRedBCEfet) || Positivo(i.vBCEfet) || Positivo(i.pICMSEfet) || Positivo(i.vICMSEfet) ||
         c.OcorrenciasICMSEfetivo == 1;
}

// --- The conditions of single groups -----------------------------------------------------

bool Sempre(const TContexto&) { return true; }
bool Desde400(const TContexto& c) { return c.Versao >= 400; }
bool Antes310(const TContexto& c) { return c.Versao < 310; }

// ICMS00 has no base of the poverty fund.
bool FCPSemBase(const TContexto& c) { return c.Versao >= 400 && (Positivo(c.ICMS.pFCP) || Positivo(c.ICMS.vFCP)); }

// The relief starts at different layouts by group: ICMS70 uses this test from 3.00, while ICMS20,
// ICMS30, ICMS40 and ICMS90 use the one below from 3.10. With vICMSDeson 50 in layout 3.00, ICMS70
// writes the amount and its reason and ICMS20 writes neither.
bool DesoneracaoDesde300(const TContexto& c) { return c.Versao >= 300 && Positivo(c.ICMS.vICMSDeson); }
bool DesoneracaoDesde310(const TContexto& c) { return c.Versao >= 310 && Positivo(c.ICMS.vICMSDeson); }
// Adds the 4.00 limit to the relief's own test, so indDeduzDeson can only appear beside a written
// vICMSDeson. As 4.00 is above both starting layouts, this and DeducaoDesde310 give the same
// answer; each is kept next to the relief test its group uses.
bool DeducaoDesde300(const TContexto& c) { return DesoneracaoDesde300(c) && c.Versao >= 400; }
bool DeducaoDesde310(const TContexto& c) { return DesoneracaoDesde310(c) && c.Versao >= 400; }
bool DesoneracaoST(const TContexto& c) { return c.Versao >= 400 && Positivo(c.ICMS.vICMSSTDeson); }
// Looks at vICMS, not vICMSDeson: in ICMS40 below 3.10 the relieved amount travels in vICMS, and
// the reason is written only when that amount is there.
bool MotivoAntes310(const TContexto& c) { return c.Versao < 310 && Positivo(c.ICMS.vICMS); }

// dbiNenhum means that no method was given. ICMS51 then leaves modBC out altogether, even in the
// states where its UF51 rows are mandatory.
bool ModBCInformado(const TContexto& c) { return c.ICMS.modBC != TqmtDeterminacaoBaseIcms::dbiNenhum; }

// Any one of the three values opens the deferred part of the fund. pFCPDif and vFCPDif are then
// mandatory, while vFCPEfet stays optional.
bool FCPDiferido(const TContexto& c) {
  const TICMS& i = c.ICMS;
  return c.Versao >= 400 && (Positivo(i.pFCPDif) || Positivo(i.vFCPDif) || Positivo(i.vFCPEfet));
}

// Kept without a version test because ICMSST uses it as it stands. ICMS60 and ICMSSN500 go through
// FCPSTRetidoDesde400 instead, so a change here reaches all three groups.
bool FCPSTRetido(const TContexto& c) {
  const TICMS& i = c.ICMS;
  return Positivo(i.vBCFCPSTRet) || Positivo(i.pFCPSTRet) || Positivo(i.vFCPSTRet);
}
bool FCPSTRetidoDesde400(const TContexto& c) { return c.Versao >= 400 && FCPSTRetido(c); }

// The ICMS90 rows also serve cstPart90, whose group is ICMSPart. This test keeps the fund's and
// the relief's rows out of ICMSPart, just as Particao keeps pBCOp and UFST out of ICMS90.
bool SoCst90(const TContexto& c) { return c.ICMS.CST == TqmtCSTIcms::cst90; }
// The base or the value opens the block of the item's own ICMS; a rate or reduction alone does
// not. With pICMS 18 but vBC and vICMS at zero, none of modBC, vBC, pRedBC, pICMS and vICMS is
// written.
bool BlocoProprio(const TContexto& c) { return Positivo(c.ICMS.vBC) || Positivo(c.ICMS.vICMS); }
// Wider than BlocoSTSimples, since the ST rate alone opens the block here. With only pICMSST
// filled, the ICMS90 rows write their ST part and ICMSSN900 does not.
bool BlocoST(const TContexto& c) {
  return Positivo(c.ICMS.vBCST) || Positivo(c.ICMS.vICMSST) || Positivo(c.ICMS.pICMSST);
}
bool BlocoSTSimples(const TContexto& c) { return Positivo(c.ICMS.vBCST) || Positivo(c.ICMS.vICMSST); }
bool SoCSOSN201(const TContexto& c) { return c.ICMS.CSOSN == TqmtCSOSNIcms::csosn201; }
// The rate decides for both credit rows of ICMSSN900: a vCredICMSSN without a pCredSN is not
// written.
bool CreditoSimples(const TContexto& c) { return Positivo(c.ICMS.pCredSN); }
// Compares with zero rather than calling Positivo, so a negative quantity also counts as present.
bool QuantidadeMono(const TContexto& c) { return c.ICMS.qBCMono != Currency(0); }

// --- The catalogue -----------------------------------------------------------------------

struct TElemento {
  // The XML element's name. The layout ID, sizes, format and occurrence are in TLinha instead,
  // because they change by group: vICMSDeson is N27a in ICMS20 and N13a in ICMS40, and pDif is a
  // Pct in ICMS51 and a De4 in ICMS53.
  std::string_view Tag;
  // The default description handed to AddNode. A row with a text of its own replaces it for that
  // group only, as some rows of ICMSST do.
  std::string_view Descricao;
  // A plain function pointer, so that the whole catalogue can be constexpr. It takes the item's
  // ICMS when the row is written and holds no state.
  Variant (*Valor)(const TICMS&);
};

// Makes one reader function per Currency field from a pointer to member. Only Currency fields fit;
// enums and strings need a lambda that converts them, as orig and UFST have.
template <Currency TICMS::*Campo>
Variant Valor(const TICMS& ICMS) {
  return ICMS.*Campo;
}

// Enum fields pass through their conversion function, so AddNode receives the layout's code as
// text. The lambda captures nothing, which is what lets it become the function pointer in Valor.
constexpr TElemento orig{"orig", "Origem da mercadoria", [](const TICMS& i) { return Variant(OrigToStr(i.orig)); }};
constexpr TElemento CST{"CST", DSC_CST, [](const TICMS& i) { return Variant(CSTICMSToStr(i.CST)); }};
constexpr TElemento CSOSN{"CSOSN", "Código de Situação da Operação – Simples Nacional",
                          [](const TICMS& i) { return Variant(CSOSNIcmsToStr(i.CSOSN)); }};
constexpr TElemento modBC{"modBC", "Modalidade de determinação da BC do ICMS",
                          [](const TICMS& i) { return Variant(modBCToStr(i.modBC)); }};
constexpr TElemento vBC{"vBC", DSC_VBC, Valor<&TICMS::vBC>};
constexpr TElemento pRedBC{"pRedBC", "Percentual da Redução de BC", Valor<&TICMS::pRedBC>};
constexpr TElemento cBenefRBC{"cBenefRBC", "Código de Benefício Fiscal na UF aplicado ao item quando houver RBC.",
                              [](const TICMS& i) { return Variant(i.cBenefRBC); }};
constexpr TElemento pICMS{"pICMS", "Alíquota do imposto", Valor<&TICMS::pICMS>};
constexpr TElemento vICMSOp{"vICMSOp", DSC_VICMS, Valor<&TICMS::vICMSOp>};
constexpr TElemento pDif{"pDif", DSC_PDIF, Valor<&TICMS::pDif>};
constexpr TElemento vICMSDif{"vICMSDif", DSC_VICMS, Valor<&TICMS::vICMSDif>};
constexpr TElemento vICMS{"vICMS", DSC_VICMS, Valor<&TICMS::vICMS>};
constexpr TElemento vBCFCP{"vBCFCP", "Valor da Base de Cálculo do FCP", Valor<&TICMS::vBCFCP>};
constexpr TElemento pFCP{"pFCP", "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
                         Valor<&TICMS::pFCP>};
constexpr TElemento vFCP{"vFCP", "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)", Valor<&TICMS::vFCP>};
constexpr TElemento pFCPDif{"pFCPDif", "Percentual do diferimento do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
                            Valor<&TICMS::pFCPDif>};
constexpr TElemento vFCPDif{"vFCPDif", "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP) diferido",
                            Valor<&TICMS::vFCPDif>};
constexpr TElemento vFCPEfet{"vFCPEfet", "Valor efetivo do ICMS relativo ao Fundo de Combate à Pobreza (FCP)",
                             Valor<&TICMS::vFCPEfet>};
constexpr TElemento modBCST{"modBCST", "Modalidade de determinação da BC do ICMS ST",
                            [](const TICMS& i) { return Variant(modBCSTToStr(i.modBCST)); }};
constexpr TElemento pMVAST{"pMVAST", "Percentual da margem de valor Adicionado do ICMS ST", Valor<&TICMS::pMVAST>};
constexpr TElemento pRedBCST{"pRedBCST", "Percentual da Redução de BC do ICMS ST", Valor<&TICMS::pRedBCST>};
constexpr TElemento vBCST{"vBCST", "Valor da BC do ICMS ST", Valor<&TICMS::vBCST>};
constexpr TElemento pICMSST{"pICMSST", "Alíquota do imposto do ICMS ST", Valor<&TICMS::pICMSST>};
constexpr TElemento vICMSST{"vICMSST", DSC_VICMSST, Valor<&TICMS::vICMSST>};
constexpr TElemento vBCFCPST{"vBCFCPST", "Valor da Base de Cálculo do FCP por Substituição Tributária",
                             Valor<&TICMS::vBCFCPST>};
constexpr TElemento pFCPST{"pFCPST", "Percentual do FCP retido por Substituição Tributária", Valor<&TICMS::pFCPST>};
constexpr TElemento vFCPST{"vFCPST", DSC_VFCPST, Valor<&TICMS::vFCPST>};
constexpr TElemento pBCOp{"pBCOp", "Percentual da BC operação própria", Valor<&TICMS::pBCOp>};
constexpr TElemento UFST{"UFST", "UF para qual é devido o ICMS ST", [](const TICMS& i) { return Variant(i.UFST); }};
constexpr TElemento vICMSDeson{"vICMSDeson", "Valor do ICMS Desoneração", Valor<&TICMS::vICMSDeson>};
constexpr TElemento motDesICMS{"motDesICMS", "Motivo da desoneração do ICMS",
                               [](const TICMS& i) { return Variant(motDesICMSToStr(i.motDesICMS)); }};
constexpr TElemento indDeduzDeson{"indDeduzDeson", "",
                                  [](const TICMS& i) { return Variant(TIndicadorExToStr(i.indDeduzDeson)); }};
constexpr TElemento vICMSSTDeson{"vICMSSTDeson", "Valor do ICMS- ST desonerado", Valor<&TICMS::vICMSSTDeson>};
// Shares motDesICMSToStr with motDesICMS, so a new reason code added to that function reaches both
// elements.
constexpr TElemento motDesICMSST{"motDesICMSST", "Motivo da desoneração do ICMS- ST",
                                 [](const TICMS& i) { return Variant(motDesICMSToStr(i.motDesICMSST)); }};
constexpr TElemento vBCSTRet{"vBCSTRet", "Valor da BC do ICMS ST Retido", Valor<&TICMS::vBCSTRet>};
constexpr TElemento pST{"pST", "Alíquota suportada pelo Consumidor Final", Valor<&TICMS::pST>};
constexpr TElemento vICMSSubstituto{"vICMSSubstituto", "Valor do ICMS Substituto", Valor<&TICMS::vICMSSubstituto>};
constexpr TElemento vICMSSTRet{"vICMSSTRet", "Valor do ICMS Substituição Tributaria Retido", Valor<&TICMS::vICMSSTRet>};
constexpr TElemento vBCFCPSTRet{"vBCFCPSTRet", "Valor da Base de Cálculo do FCP por Substituição Tributária",
                                Valor<&TICMS::vBCFCPSTRet>};
constexpr TElemento pFCPSTRet{"pFCPSTRet", "Percentual do FCP retido anteriormente por Substituição Tributária",
                              Valor<&TICMS::pFCPSTRet>};
constexpr TElemento vFCPSTRet{"vFCPSTRet", DSC_VFCPST, Valor<&TICMS::vFCPSTRet>};
constexpr TElemento vBCSTDest{"vBCSTDest", "BC do ICMS ST da UF de destino", Valor<&TICMS::vBCSTDest>};
constexpr TElemento vICMSSTDest{"vICMSSTDest", DSC_VICMSSTDEST, Valor<&TICMS::vICMSSTDest>};
constexpr TElemento pRedBCEfet{"pRedBCEfet", "Percentual de redução da base de cálculo efetiva",
                               Valor<&TICMS::pRedBCEfet>};
constexpr TElemento vBCEfet{"vBCEfet", "Valor da base de cálculo efetiva", Valor<&TICMS::vBCEfet>};
constexpr TElemento pICMSEfet{"pICMSEfet", "Alíquota do ICMS efetiva", Valor<&TICMS::pICMSEfet>};
constexpr TElemento vICMSEfet{"vICMSEfet", "Valor do ICMS efetivo", Valor<&TICMS::vICMSEfet>};
constexpr TElemento pCredSN{"pCredSN", "Alíquota aplicável de cálculo do crédito (Simples Nacional).",
                            Valor<&TICMS::pCredSN>};
constexpr TElemento vCredICMSSN{
    "vCredICMSSN", "Valor crédito do ICMS que pode ser aproveitado nos termos do art. 23 da LC 123 (Simples Nacional)",
    Valor<&TICMS::vCredICMSSN>};
constexpr TElemento qBCMono{"qBCMono", DSC_QBCMONO, Valor<&TICMS::qBCMono>};
constexpr TElemento adRemICMS{"adRemICMS", "Alíquota ad rem do imposto", Valor<&TICMS::adRemICMS>};
constexpr TElemento vICMSMono{"vICMSMono", DSC_VICMSMONO, Valor<&TICMS::vICMSMono>};
constexpr TElemento qBCMonoReten{"qBCMonoReten", DSC_QBCMONORETEN, Valor<&TICMS::qBCMonoReten>};
constexpr TElemento adRemICMSReten{"adRemICMSReten", "Alíquota ad rem do imposto com retenção ",
                                   Valor<&TICMS::adRemICMSReten>};
constexpr TElemento vICMSMonoReten{"vICMSMonoReten", DSC_VICMSMONORETEN, Valor<&TICMS::vICMSMonoReten>};
constexpr TElemento pRedAdRem{"pRedAdRem", "Percentual de redução do valor da alíquota adrem do ICMS",
                              Valor<&TICMS::pRedAdRem>};
constexpr TElemento motRedAdRem{"motRedAdRem", "Motivo da redução do adrem",
                                [](const TICMS& i) { return Variant(motRedAdRemToStr(i.motRedAdRem)); }};
constexpr TElemento vICMSMonoOp{"vICMSMonoOp", "Valor do ICMS da operação", Valor<&TICMS::vICMSMonoOp>};
constexpr TElemento vICMSMonoDif{"vICMSMonoDif", "Valor do ICMS diferido", Valor<&TICMS::vICMSMonoDif>};
constexpr TElemento qBCMonoRet{"qBCMonoRet", DSC_QBCMONORET, Valor<&TICMS::qBCMonoRet>};
constexpr TElemento adRemICMSRet{"adRemICMSRet", "Alíquota ad rem do imposto retido anteriormente",
                                 Valor<&TICMS::adRemICMSRet>};
constexpr TElemento vICMSMonoRet{"vICMSMonoRet", DSC_VICMSMONORET, Valor<&TICMS::vICMSMonoRet>};

// --- Rows and groups -------------------------------------------------------------------

// Pct is the percentages' type of the layout: four decimals and Max 7 from
// 3.10, two decimals and Max 5 below (the rows say 7).
enum class TFormato : uint8_t { Str, De2, De4, Pct };

// UF51: mandatory in the states 33 and 41 only. Substituto: the forced
// occurrence of vICMSSubstituto. OrigemSN: the origin is optional in the
// Simples Nacional groups without tax values of their own.
enum class TOcorrencia : uint8_t { Opc, Obr, UF51, Substituto, OrigemSN };

using enum TFormato;
using enum TOcorrencia;

// One line of a group's table. The position in the array fixes the order of the XML, not the ID:
// ICMS90 puts vBC (N15) before pRedBC (N14), while ICMS20 has them the other way round. Sorting
// the rows by ID would change the document.
struct TLinha {
  std::string_view ID;
  // Must point to a catalogue entry, since it is followed without a null check. The entries are at
  // namespace scope, so their addresses are constants and stay valid for the whole program.
  const TElemento* Elemento;
  TFormato Formato;
  int16_t Min;
  // Used as given for Str, De2 and De4. For Pct it is replaced when the row is written, so editing
  // it in a Pct row has no effect.
  int16_t Max;
  TOcorrencia Ocorrencia;
  // A row is written only if this and Tambem both hold. The two slots let simple tests be
  // combined, such as SoCst90 with FCP, without a new function for each pair. Both are called
  // unchecked, so a row must never set either to null.
  TCondicao Condicao = Sempre;
  TCondicao Tambem = Sempre;
  // Replaces the catalogue's description when not empty. As initialisation is by position, a row
  // that sets it must also spell out both conditions, with Sempre where there is none.
  std::string_view Descricao = {};
};

using TLinhas = std::span<const TLinha>;

// Written before the rows of every normal-regime and monophasic group, so the tables below must
// not repeat orig or CST.
constexpr TLinha CabecalhoNormal[] = {
    {"N11", &orig, Str, 1, 1, Obr},
    {"N12", &CST, Str, 2, 2, Obr},
};

// Takes the place of CabecalhoNormal in the Simples Nacional groups. CSOSN is always mandatory,
// while the occurrence of orig comes from OrigemSimples.
constexpr TLinha CabecalhoSimples[] = {
    {"N11", &orig, Str, 1, 1, OrigemSN},
    {"N12a", &CSOSN, Str, 3, 3, Obr},
};

// Uses FCPSemBase rather than FCP: if only vBCFCP were filled, FCP would open two rows that have
// nothing to report.
constexpr TLinha ICMS00[] = {
    {"N13", &modBC, Str, 1, 1, Obr},
    {"N15", &vBC, De2, 1, 15, Obr},
    {"N16", &pICMS, Pct, 1, 7, Obr},
    {"N17", &vICMS, De2, 1, 15, Obr},
    {"N17b", &pFCP, Pct, 1, 7, Obr, FCPSemBase},
    {"N17c", &vFCP, De2, 1, 15, Obr, FCPSemBase},
};

// The ST rows have no condition here because a CST 10 item always has ST. Only the fund's rows and
// the ST relief depend on the values.
constexpr TLinha ICMS10[] = {
    {"N13", &modBC, Str, 1, 1, Obr},
    {"N15", &vBC, De2, 1, 15, Obr},
    {"N16", &pICMS, Pct, 1, 7, Obr},
    {"N17", &vICMS, De2, 1, 15, Obr},
    {"N17a", &vBCFCP, De2, 1, 15, Obr, FCP},
    {"N17b", &pFCP, Pct, 1, 7, Obr, FCP},
    {"N17c", &vFCP, De2, 1, 15, Obr, FCP},
    {"N18", &modBCST, Str, 1, 1, Obr},
    {"N19", &pMVAST, Pct, 1, 7, Opc},
    {"N20", &pRedBCST, Pct, 1, 7, Opc},
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N22", &pICMSST, Pct, 1, 7, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
    {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N33a", &vICMSSTDeson, De2, 1, 15, Obr, DesoneracaoST},
    {"N33b", &motDesICMSST, Str, 1, 2, Obr, DesoneracaoST},
};

// ICMSPart of cstPart10: the rows of ICMS10 with the partition's and
// without the poverty fund's own rows and the ST relief, which the group
// does not have.
constexpr TLinha ICMSPart10[] = {
    {"N13", &modBC, Str, 1, 1, Obr},
    {"N15", &vBC, De2, 1, 15, Obr},
    {"N14", &pRedBC, De2, 1, 5, Opc, Particao},
    {"N16", &pICMS, Pct, 1, 7, Obr},
    {"N17", &vICMS, De2, 1, 15, Obr},
    {"N18", &modBCST, Str, 1, 1, Obr},
    {"N19", &pMVAST, Pct, 1, 7, Opc},
    {"N20", &pRedBCST, Pct, 1, 7, Opc},
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N22", &pICMSST, Pct, 1, 7, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
    {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N25", &pBCOp, Pct, 1, 7, Obr, Particao},
    {"N24", &UFST, Str, 2, 2, Obr, Particao},
};

// pRedBC is mandatory here, since a reduced base is what sets this group apart from ICMS00; in
// ICMS90 the same element is optional.
constexpr TLinha ICMS20[] = {
    {"N13", &modBC, Str, 1, 1, Obr},
    {"N14", &pRedBC, Pct, 1, 7, Obr},
    {"N15", &vBC, De2, 1, 15, Obr},
    {"N16", &pICMS, Pct, 1, 7, Obr},
    {"N17", &vICMS, De2, 1, 15, Obr},
    {"N17a", &vBCFCP, De2, 1, 15, Obr, FCP},
    {"N17b", &pFCP, Pct, 1, 7, Obr, FCP},
    {"N17c", &vFCP, De2, 1, 15, Obr, FCP},
    {"N27a", &vICMSDeson, De2, 1, 15, Obr, DesoneracaoDesde310},
    {"N28", &motDesICMS, Str, 1, 2, Obr, DesoneracaoDesde310},
    {"N28b", &indDeduzDeson, Str, 1, 1, Opc, DeducaoDesde310},
};

// Has no rows for the item's own ICMS: only the ST is charged, and the own operation shows up just
// as the relief in vICMSDeson.
constexpr TLinha ICMS30[] = {
    {"N18", &modBCST, Str, 1, 1, Obr},
    {"N19", &pMVAST, Pct, 1, 7, Opc},
    {"N20", &pRedBCST, Pct, 1, 7, Opc},
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N22", &pICMSST, Pct, 1, 7, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
    {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N27a", &vICMSDeson, De2, 1, 15, Obr, DesoneracaoDesde310},
    {"N28", &motDesICMS, Str, 1, 2, Obr, DesoneracaoDesde310},
    {"N28b", &indDeduzDeson, Str, 1, 1, Opc, DeducaoDesde310},
};

// Holds two forms of the same facts, split at 3.10. From there on, vICMSDeson and a reason of up
// to two characters are written; below it, vICMS and a reason of one. The version tests exclude
// each other, so motDesICMS, though listed twice, is written at most once.
constexpr TLinha ICMS40[] = {
    {"N13a", &vICMSDeson, De2, 1, 15, Obr, DesoneracaoDesde310},
    {"N13b", &motDesICMS, Str, 1, 2, Obr, DesoneracaoDesde310},
    {"N13c", &indDeduzDeson, Str, 1, 1, Opc, DeducaoDesde310},
    {"N17", &vICMS, De2, 1, 15, Opc, Antes310},
    {"N28", &motDesICMS, Str, 1, 1, Opc, MotivoAntes310},
};

// Deferral: the rows run from the full tax (vICMSOp) through the deferred share (pDif, vICMSDif)
// to the tax left to pay (vICMS). With vICMSOp 180 and pDif 60, an issuer would fill vICMSDif 108
// and vICMS 72. Nothing is calculated here; the values are written as the item holds them.
constexpr TLinha ICMS51[] = {
    {"N13", &modBC, Str, 1, 1, UF51, ModBCInformado},
    {"N14", &pRedBC, Pct, 1, 7, UF51},
    {"N14a", &cBenefRBC, Str, 8, 10, Opc},
    {"N15", &vBC, De2, 1, 15, UF51},
    {"N16", &pICMS, Pct, 1, 7, UF51},
    {"N16a", &vICMSOp, De2, 1, 15, UF51},
    {"N16b", &pDif, Pct, 1, 7, UF51},
    {"N16c", &vICMSDif, De2, 1, 15, UF51},
    {"N17", &vICMS, De2, 1, 15, UF51},
    {"N17a", &vBCFCP, De2, 1, 15, Obr, FCP},
    {"N17b", &pFCP, Pct, 1, 7, Obr, FCP},
    {"N17c", &vFCP, De2, 1, 15, Obr, FCP},
    {"N17d", &pFCPDif, Pct, 1, 7, Obr, FCPDiferido},
    {"N17e", &vFCPDif, De2, 1, 15, Obr, FCPDiferido},
    {"N17f", &vFCPEfet, De2, 1, 15, Opc, FCPDiferido},
};

// Three independent blocks: retained ST, its poverty fund and the effective tax. In 3.10 only
// vBCSTRet and vICMSSTRet can appear. In 4.00, a forced vICMSSubstituto opens the first block even
// if all its values are zero, and its four rows are then all mandatory.
constexpr TLinha ICMS60[] = {
    {"N26", &vBCSTRet, De2, 1, 15, Obr, RetidoST},
    {"N26.1", &pST, Pct, 1, 7, Obr, RetidoST, Desde400},
    {"N26b", &vICMSSubstituto, De2, 1, 15, Substituto, RetidoST, Desde400},
    {"N27", &vICMSSTRet, De2, 1, 15, Obr, RetidoST},
    {"N23a", &vBCFCPSTRet, De2, 1, 15, Obr, FCPSTRetidoDesde400},
    {"N27b", &pFCPSTRet, Pct, 1, 7, Obr, FCPSTRetidoDesde400},
    {"N27d", &vFCPSTRet, De2, 1, 15, Obr, FCPSTRetidoDesde400},
    {"N34", &pRedBCEfet, Pct, 1, 7, Obr, Desde400, Efetivo},
    {"N35", &vBCEfet, De2, 1, 15, Obr, Desde400, Efetivo},
    {"N36", &pICMSEfet, Pct, 1, 7, Obr, Desde400, Efetivo},
    {"N37", &vICMSEfet, De2, 1, 15, Obr, Desde400, Efetivo},
};

// ICMS60 below layout 2.00.
constexpr TLinha ICMS60Antigo[] = {
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
};

// Joins the reduced base of ICMS20 with the ST of ICMS10, and is the one group here that can hold
// both the relief of the own ICMS and that of the ST.
constexpr TLinha ICMS70[] = {
    {"N13", &modBC, Str, 1, 1, Obr},
    {"N14", &pRedBC, Pct, 1, 7, Obr},
    {"N15", &vBC, De2, 1, 15, Obr},
    {"N16", &pICMS, Pct, 1, 7, Obr},
    {"N17", &vICMS, De2, 1, 15, Obr},
    {"N23a", &vBCFCP, De2, 1, 15, Obr, FCP},
    {"N23b", &pFCP, Pct, 1, 7, Obr, FCP},
    {"N23d", &vFCP, De2, 1, 15, Obr, FCP},
    {"N18", &modBCST, Str, 1, 1, Obr},
    {"N19", &pMVAST, Pct, 1, 7, Opc},
    {"N20", &pRedBCST, Pct, 1, 7, Opc},
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N22", &pICMSST, Pct, 1, 7, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
    {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N27a", &vICMSDeson, De2, 1, 15, Obr, DesoneracaoDesde300},
    {"N28", &motDesICMS, Str, 1, 2, Obr, DesoneracaoDesde300},
    {"N28b", &indDeduzDeson, Str, 1, 1, Opc, DeducaoDesde300},
    {"N33a", &vICMSSTDeson, De2, 1, 15, Obr, DesoneracaoST},
    {"N33b", &motDesICMSST, Str, 1, 2, Obr, DesoneracaoST},
};

// ICMS90 of cst90 and ICMSPart of cstPart90.
constexpr TLinha ICMS90[] = {
    {"N13", &modBC, Str, 1, 1, Obr, BlocoProprio},
    {"N15", &vBC, De2, 1, 15, Obr, BlocoProprio},
    {"N14", &pRedBC, Pct, 1, 7, Opc, BlocoProprio},
    {"N16", &pICMS, Pct, 1, 7, Obr, BlocoProprio},
    {"N17", &vICMS, De2, 1, 15, Obr, BlocoProprio},
    {"N17a", &vBCFCP, De2, 1, 15, Opc, SoCst90, FCP},
    {"N17b", &pFCP, Pct, 1, 7, Opc, SoCst90, FCP},
    {"N17c", &vFCP, De2, 1, 15, Opc, SoCst90, FCP},
    {"N18", &modBCST, Str, 1, 1, Obr, BlocoST},
    {"N19", &pMVAST, De2, 1, 5, Opc, BlocoST},
    {"N20", &pRedBCST, Pct, 1, 7, Opc, BlocoST},
    {"N21", &vBCST, De2, 1, 15, Obr, BlocoST},
    {"N22", &pICMSST, Pct, 1, 7, Obr, BlocoST},
    {"N23", &vICMSST, De2, 1, 15, Obr, BlocoST},
    {"N23a", &vBCFCPST, De2, 1, 15, Opc, SoCst90, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Opc, SoCst90, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Opc, SoCst90, FCPST},
    {"N27a", &vICMSDeson, De2, 1, 15, Obr, SoCst90, DesoneracaoDesde310},
    {"N28", &motDesICMS, Str, 1, 2, Obr, SoCst90, DesoneracaoDesde310},
    {"N28b", &indDeduzDeson, Str, 1, 1, Opc, SoCst90, DeducaoDesde310},
    {"N25", &pBCOp, Pct, 1, 7, Obr, Particao},
    {"N24", &UFST, Str, 2, 2, Obr, Particao},
    {"N33a", &vICMSSTDeson, De2, 1, 15, Obr, SoCst90, DesoneracaoST},
    {"N33b", &motDesICMSST, Str, 1, 2, Obr, SoCst90, DesoneracaoST},
};

// Serves cstRep41 in every layout and cstRep60 from 4.00. The retained and destination ST rows are
// mandatory even at zero. pST and vICMSSubstituto are mandatory only when the option forces them.
constexpr TLinha ICMSST[] = {
    {"N26", &vBCSTRet, De2, 1, 15, Obr, Sempre, Sempre, "BC do ICMS ST retido"},
    {"N26a", &pST, Pct, 1, 7, Substituto, Desde400},
    {"N26b", &vICMSSubstituto, De2, 1, 15, Substituto, Desde400},
    {"N27", &vICMSSTRet, De2, 1, 15, Obr},
    {"N27a", &vBCFCPSTRet, De2, 1, 15, Opc, FCPSTRetido, Sempre, "Valor da Base de Cálculo do FCP"},
    {"N27b", &pFCPSTRet, Pct, 1, 7, Opc, FCPSTRetido, Sempre,
     "Percentual do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"},
    {"N27c", &vFCPSTRet, De2, 1, 15, Opc, FCPSTRetido, Sempre,
     "Valor do ICMS relativo ao Fundo de Combate à Pobreza (FCP)"},
    {"N31", &vBCSTDest, De2, 1, 15, Obr},
    {"N32", &vICMSSTDest, De2, 1, 15, Obr},
    {"N34", &pRedBCEfet, Pct, 1, 7, Obr, Efetivo},
    {"N35", &vBCEfet, De2, 1, 15, Obr, Efetivo},
    {"N36", &pICMSEfet, Pct, 1, 7, Obr, Efetivo},
    {"N37", &vICMSEfet, De2, 1, 15, Obr, Efetivo},
};

// --- Monophasic fuel -------------------------------------------------------------------

constexpr TLinha ICMS02[] = {
    {"N15", &qBCMono, De4, 1, 15, Obr},
    {"N15", &adRemICMS, De4, 1, 5, Obr},
    {"N17", &vICMSMono, De2, 1, 15, Obr},
};

// The item's own monophasic tax followed by the tax withheld for later sales. The two reduction
// rows depend on qBCMono, so an item with only a withheld quantity does not have them.
constexpr TLinha ICMS15[] = {
    {"N15", &qBCMono, De4, 1, 15, Obr},
    {"N15", &adRemICMS, De4, 1, 5, Obr},
    {"N17", &vICMSMono, De2, 1, 15, Obr},
    {"N15", &qBCMonoReten, De4, 1, 15, Obr},
    {"N15", &adRemICMSReten, De4, 1, 5, Obr},
    {"N17", &vICMSMonoReten, De2, 1, 15, Obr},
    {"N15", &pRedAdRem, De2, 1, 5, Obr, QuantidadeMono},
    {"N33b", &motRedAdRem, Str, 1, 1, Obr, QuantidadeMono},
};

// vICMSMonoOp is money: the layout allows it two decimals only.
constexpr TLinha ICMS53[] = {
    {"N15", &qBCMono, De4, 1, 15, Obr}, {"N15", &adRemICMS, De4, 1, 5, Opc},     {"N15", &vICMSMonoOp, De2, 1, 15, Opc},
    {"N15", &pDif, De4, 1, 5, Opc},     {"N43", &vICMSMonoDif, De2, 1, 15, Opc}, {"N39", &vICMSMono, De2, 1, 15, Opc},
};

// Fuel whose tax was already collected earlier: only the Ret fields are read, and qBCMono and
// vICMSMono play no part.
constexpr TLinha ICMS61[] = {
    {"N15", &qBCMonoRet, De4, 1, 15, Obr},
    {"N15", &adRemICMSRet, De4, 1, 5, Obr},
    {"N17", &vICMSMonoRet, De2, 1, 15, Obr},
};

// --- Simples Nacional --------------------------------------------------------------------

constexpr TLinha ICMSSN101[] = {
    {"N29", &pCredSN, Pct, 1, 7, Obr},
    {"N30", &vCredICMSSN, De2, 1, 15, Obr},
};

// ICMSSN201, and ICMSSN202 without the credit.
constexpr TLinha ICMSSN201[] = {
    {"N18", &modBCST, Str, 1, 1, Obr},
    {"N19", &pMVAST, Pct, 1, 7, Opc},
    {"N20", &pRedBCST, Pct, 1, 7, Opc},
    {"N21", &vBCST, De2, 1, 15, Obr},
    {"N22", &pICMSST, Pct, 1, 7, Obr},
    {"N23", &vICMSST, De2, 1, 15, Obr},
    {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},
    {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N29", &pCredSN, Pct, 1, 7, Obr, SoCSOSN201},
    {"N30", &vCredICMSSN, De2, 1, 15, Obr, SoCSOSN201},
};

// Unlike ICMS60, the retained ST has no version test.
constexpr TLinha ICMSSN500[] = {
    {"N26", &vBCSTRet, De2, 1, 15, Obr, RetidoST},
    {"N26", &pST, Pct, 1, 7, Obr, RetidoST, Desde400},
    {"N26b", &vICMSSubstituto, De2, 1, 15, Substituto, RetidoST, Desde400},
    {"N27", &vICMSSTRet, De2, 1, 15, Obr, RetidoST},
    {"N27a", &vBCFCPSTRet, De2, 1, 15, Obr, FCPSTRetidoDesde400},
    {"N27b", &pFCPSTRet, Pct, 1, 7, Obr, FCPSTRetidoDesde400},
    {"N27d", &vFCPSTRet, De2, 1, 15, Obr, FCPSTRetidoDesde400},
    {"N34", &pRedBCEfet, Pct, 1, 7, Obr, Desde400, Efetivo},
    {"N35", &vBCEfet, De2, 1, 15, Obr, Desde400, Efetivo},
    {"N36", &pICMSEfet, Pct, 1, 7, Obr, Desde400, Efetivo},
    {"N37", &vICMSEfet, De2, 1, 15, Obr, Desde400, Efetivo},
};

// Four independent blocks: own ICMS, ST, the fund of the ST and the credit. FCPST is not tied to
// BlocoSTSimples, so the fund's rows can appear without the ST rows before them.
constexpr TLinha ICMSSN900[] = {
    {"N13", &modBC, Str, 1, 1, Obr, BlocoProprio},      {"N15", &vBC, De2, 1, 15, Obr, BlocoProprio},
    {"N14", &pRedBC, Pct, 1, 7, Opc, BlocoProprio},     {"N16", &pICMS, Pct, 1, 7, Obr, BlocoProprio},
    {"N17", &vICMS, De2, 1, 15, Obr, BlocoProprio},     {"N18", &modBCST, Str, 1, 1, Obr, BlocoSTSimples},
    {"N19", &pMVAST, Pct, 1, 7, Opc, BlocoSTSimples},   {"N20", &pRedBCST, Pct, 1, 7, Opc, BlocoSTSimples},
    {"N21", &vBCST, De2, 1, 15, Obr, BlocoSTSimples},   {"N22", &pICMSST, Pct, 1, 7, Obr, BlocoSTSimples},
    {"N23", &vICMSST, De2, 1, 15, Obr, BlocoSTSimples}, {"N23a", &vBCFCPST, De2, 1, 15, Obr, FCPST},
    {"N23b", &pFCPST, Pct, 1, 7, Obr, FCPST},           {"N23d", &vFCPST, De2, 1, 15, Obr, FCPST},
    {"N29", &pCredSN, Pct, 1, 7, Obr, CreditoSimples},  {"N30", &vCredICMSSN, De2, 1, 15, Obr, CreditoSimples},
};

// --- The choice of the group ------------------------------------------------------------

bool Monofasico(TqmtCSTIcms Situacao) {
  using enum TqmtCSTIcms;
  // These situations keep their own group even when the issuer is in the Simples Nacional, so
  // GerarDetImpostoICMS asks this before it looks at the CRT.
  return Situacao == cst02 || Situacao == cst15 || Situacao == cst53 || Situacao == cst61;
}

// The suffix of a normal-regime or monophasic group's name after "ICMS".
std::string BuscaTag(TqmtCSTIcms Situacao, int Versao) {
  using enum TqmtCSTIcms;
  switch (Situacao) {
    case cst00:
    case cst10:
    case cst20:
    case cst30:
    case cst51:
    case cst60:
    case cst70:
    case cst80:
    case cst81:
    case cst90:
    case cst02:
    case cst15:
    case cst53:
    case cst61:
      // Here the group's name ends with the CST's own code, so cst20 gives ICMS20.
      return CSTICMSToStr(Situacao);
    case cst40:
    case cst41:
    case cst50:
      // Three situations share the group ICMS40. The CST element inside still has the item's own
      // code, which tells them apart.
      return "40";
    case cstPart10:
    case cstPart90:
      return "Part";
    case cstRep41:
      return "ST";
    case cstRep60:
      // Must change at the same version as the cstRep60 case of LinhasDoCST. If the two limits
      // differed, a group would get one name and the rows of another.
      return Versao < 400 ? "60" : "ST";
    default:
      return "";
  }
}

// The rows of a normal-regime or monophasic group; none for a CST without
// a group of its own.
TLinhas LinhasDoCST(TqmtCSTIcms Situacao, int Versao) {
  using enum TqmtCSTIcms;
  switch (Situacao) {
    case cst00:
      return ICMS00;
    case cst10:
      return ICMS10;
    case cstPart10:
      return ICMSPart10;
    case cst20:
      return ICMS20;
    case cst30:
      return ICMS30;
    case cst40:
    case cst41:
    case cst50:
      return ICMS40;
    case cst51:
      return ICMS51;
    case cst60:
      // Both arms are turned into spans by hand. The arrays differ in length, so without this both
      // would decay to pointers, and a pointer alone cannot become a span.
      return Versao >= 200 ? TLinhas(ICMS60) : TLinhas(ICMS60Antigo);
    case cst70:
      return ICMS70;
    case cst90:
    case cstPart90:
      return ICMS90;
    case cstRep41:
      return ICMSST;
    case cstRep60:
      // Before 4.00 only CST 41 had the group of the ST passed on: the item
      // is an ICMS60 with that group's rows, which the authority accepts.
      return Versao >= 400 ? ICMSST : LinhasDoCST(cst60, Versao);
    case cst02:
      return ICMS02;
    case cst15:
      return ICMS15;
    case cst53:
      return ICMS53;
    case cst61:
      return ICMS61;
    default:
      // An empty span is a valid answer: the second loop of GerarDetImpostoICMS does nothing and
      // the group holds only its header rows.
      return {};
  }
}

TLinhas LinhasDoCSOSN(TqmtCSOSNIcms Situacao) {
  using enum TqmtCSOSNIcms;
  switch (Situacao) {
    case csosn101:
      return ICMSSN101;
    case csosn201:
    case csosn202:
    case csosn203:
      // One table for three codes. SoCSOSN201 inside it drops the two credit rows for csosn202 and
      // csosn203.
      return ICMSSN201;
    case csosn500:
      return ICMSSN500;
    case csosn900:
      return ICMSSN900;
    default:
      // The normal case for csosn102, csosn103, csosn300 and csosn400, whose group is just orig
      // and CSOSN.
      return {};
  }
}

// Gives the minimum occurrence of orig: 0, optional, for the five codes listed and 1, mandatory,
// for the others. csosn900 is among the optional ones although LinhasDoCSOSN does give it rows.
int OrigemSimples(TqmtCSOSNIcms Situacao) {
  using enum TqmtCSOSNIcms;
  return Situacao == csosn102 || Situacao == csosn103 || Situacao == csosn300 || Situacao == csosn400 ||
                 Situacao == csosn900
             ? 0
             : 1;
}

// 1 when the option forces the element in the document's environment.
int OcorrenciaForcada(TForcarGeracaoTag Opcao, TqmtTipoAmbiente tpAmb) {
  switch (Opcao) {
    case TForcarGeracaoTag::fgtSempre:
      return 1;
    case TForcarGeracaoTag::fgtSomenteProducao:
      return tpAmb == TqmtTipoAmbiente::taProducao ? 1 : 0;
    case TForcarGeracaoTag::fgtSomenteHomologacao:
      return tpAmb == TqmtTipoAmbiente::taHomologacao ? 1 : 0;
    case TForcarGeracaoTag::fgtNunca:
      break;
  }
  // Reached for fgtNunca and for a value outside the enum. A 0 does not suppress the element; it
  // only means that the option does not force it.
  return 0;
}

}  // namespace icms

}  // namespace

// Builds the imposto element of one item. The children are appended in the order in which they
// must appear in the XML, so a new tax has to be inserted at its place in the layout and not
// simply at the end. The caller owns the returned node.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImposto(int Indice) {
  const TImposto& imposto = FNFe->Det.Items(Indice)->Imposto;
  auto no = CreateElement("imposto");
  no->AppendChild(AddNode(tcDe2, "M02", "vTotTrib", 1, 15, 0, imposto.vTotTrib, "Valor Aproximado Total de Tributos"));
  const TISSQN& issqn = imposto.ISSQN;
  // Either sign marks a service: a filled cSitTrib in any layout, or a service code in cListServ
  // above 3.00. With cListServ filled and cSitTrib empty, a 3.10 item takes this branch and a 3.00
  // item goes to the ICMS branch.
  if (issqn.cSitTrib != TqmtISSQNcSitTrib::ISSQNcSitTribVazio || (FVersao > 300 && !issqn.cListServ.empty())) {
    // A service: its municipal tax takes the place of ICMS and the import tax.
    if (FVersao >= 300) no->AppendChild(GerarDetImpostoIPI(Indice));
    no->AppendChild(GerarDetImpostoISSQN(Indice));
  } else {
    no->AppendChild(GerarDetImpostoICMS(Indice));
    no->AppendChild(GerarDetImpostoIPI(Indice));
    no->AppendChild(GerarDetImpostoII(Indice));
  }
  no->AppendChild(GerarDetImpostoPIS(Indice));
  no->AppendChild(GerarDetImpostoPISST(Indice));
  no->AppendChild(GerarDetImpostoCOFINS(Indice));
  no->AppendChild(GerarDetImpostoCOFINSST(Indice));
  // The tax shared with the destination state is written only when pICMSInterPart is above zero;
  // the group's other values do not bring it in.
  if (imposto.ICMSUFDest.pICMSInterPart > Currency(0)) no->AppendChild(GerarDetImpostoICMSUFDest(Indice));
  // The base alone decides whether this group is asked for.
  if (imposto.ISel.vBCIS > 0) no->AppendChild(Gerar_ISel(imposto.ISel));
  no->AppendChild(Gerar_IBSCBS(imposto.IBSCBS));
  return no;
}

// Builds the ICMS element with its single inner group in three steps: gather the context, choose
// name, header and rows from the CST or the CSOSN, then run one writer over both tables. To change
// what a group contains, edit its table and not this method.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoICMS(int Indice) {
  using namespace icms;
  const TICMS& ICMS = FNFe->Det.Items(Indice)->Imposto.ICMS;
  const TIde& ide = FNFe->Ide;
  const TNFeXmlWriterOptions& opcoes = Opcoes();
  // Filled by position, in the order of TContexto. The last value is forced only for a final
  // consumer, whatever the option holds.
  const TContexto contexto{ICMS, FVersao, ide.cUF, OcorrenciaForcada(opcoes.ForcarGerarTagRejeicao938, ide.tpAmb),
                           ide.indFinal == TqmtConsumidorFinal::cfConsumidorFinal
                               ? OcorrenciaForcada(opcoes.ForcarGerarTagRejeicao906, ide.tpAmb)
                               : 0};

  std::string nome;
  TLinhas cabecalho;
  TLinhas linhas;
  const TqmtCRT crt = FNFe->Emit.CRT;
  // A Simples Nacional or MEI issuer is described by CSOSN, except for monophasic fuel, which goes
  // by CST. Any other CRT takes the normal branch, where CSOSN is not read.
  if (!Monofasico(ICMS.CST) && (crt == TqmtCRT::crtSimplesNacional || crt == TqmtCRT::crtMEI)) {
    nome = "ICMSSN" + CSOSNToStrTagPos(ICMS.CSOSN);
    cabecalho = CabecalhoSimples;
    linhas = LinhasDoCSOSN(ICMS.CSOSN);
  } else {
    // Name and rows come from two separate switches over the same CST and version, so a new CST
    // has to be added to both.
    nome = "ICMS" + BuscaTag(ICMS.CST, FVersao);
    cabecalho = CabecalhoNormal;
    linhas = LinhasDoCST(ICMS.CST, FVersao);
  }

  auto externo = CreateElement("ICMS");
  // The group now belongs to externo; grupo is a plain pointer into that tree and stays valid only
  // while externo lives.
  TQuilXmlNode* grupo = externo->AppendChild(CreateElement(nome));
  const auto escrever = [&](const TLinha& linha) {
    // Tested before anything else, so a row whose condition fails never reaches AddNode, not even
    // as a mandatory element.
    if (!linha.Condicao(contexto) || !linha.Tambem(contexto)) return;
    TQuilTipoCampo tipo = tcStr;
    int16_t maximo = linha.Max;
    switch (linha.Formato) {
      case Str:
        break;
      case De2:
        tipo = tcDe2;
        break;
      case De4:
        tipo = tcDe4;
        break;
      case Pct:
        tipo = FormatoValor4ou2;
        // The size has to follow the number of decimals: a rate of 18 is 18.0000 with four, seven
        // characters, and 18.00 with two, five characters. FormatoValor4ou2 and FpUsar_tcDe4 must
        // therefore agree.
        maximo = FpUsar_tcDe4 ? 7 : 5;
        break;
    }
    int16_t ocorrencias = 0;
    switch (linha.Ocorrencia) {
      case Opc:
        break;
      case Obr:
        ocorrencias = 1;
        break;
      case UF51:
        // In the other states the same rows are still passed to AddNode, but as optional elements.
        ocorrencias = contexto.cUF == 33 || contexto.cUF == 41 ? 1 : 0;
        break;
      case Substituto:
        // The context holds int and AddNode's occurrence is kept as int16_t; as the value is 0 or
        // 1, the cast loses nothing.
        ocorrencias = static_cast<int16_t>(contexto.OcorrenciasVICMSSubstituto);
        break;
      case OrigemSN:
        ocorrencias = static_cast<int16_t>(OrigemSimples(ICMS.CSOSN));
        break;
    }
    const TElemento& elemento = *linha.Elemento;
    // The value is read from the item only now, through the catalogue's function, so tables and
    // catalogue never hold data of a particular document.
    grupo->AppendChild(AddNode(tipo, linha.ID, elemento.Tag, linha.Min, maximo, ocorrencias, elemento.Valor(ICMS),
                               linha.Descricao.empty() ? elemento.Descricao : linha.Descricao));
  };
  // The header goes first because orig and the situation code open every group; the rows then
  // follow in table order.
  for (const TLinha& linha : cabecalho) escrever(linha);
  for (const TLinha& linha : linhas) escrever(linha);
  return externo;
}

}  // namespace quil
