// The item's taxes beside ICMS (IPI, the import tax, PIS and COFINS with
// their substitution groups, the municipal service tax and the destination
// state's share of ICMS) and the item groups outside imposto: the returned
// goods, the item's observations and the presumed credits of its product.
#include <string>
#include <string_view>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/NFeXmlWriterConsts.h"
#include "nfe/writer/detail/Valores.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

using detail::Positivo;

// The sum of two amounts is positive: the rule that tells a rate form from
// a quantity form. Summed as long doubles, which keep the sign of any sum
// of two amounts where 64-bit integers could overflow.
bool SomaPositiva(Currency A, Currency B) { return A.ToLongDouble() + B.ToLongDouble() > 0; }

// The percentages of the layout: four decimals and Max 7 from 3.10, two
// decimals and Max 5 below.
struct TPercentual {
  // Tipo and Max are passed as a pair because both depend on the same layout choice: the PIS,
  // COFINS, PISST and COFINSST methods take Tipo from FormatoValor4ou2 and Max from FpUsar_tcDe4.
  // Changing one without the other would format a percentage with one precision and check it
  // against the length of the other.
  TQuilTipoCampo Tipo;
  int16_t Max;
};

// PIS and COFINS are twins: names, IDs and descriptions tell them apart.
struct TContribuicao {
  // Serves twice: as the name of the outer element and as the prefix of the subgroup's name, so
  // "PIS" also yields "PISAliq" or "PISNT".
  std::string_view Nome;
  // The constants below fill these fields by position, and all of them are string views, so a
  // swapped pair would compile and merely put the wrong ID on a field.
  std::string_view IDCST, IDvBC, IDAliquota, IDqBCProd, IDvAliqProd, IDValor;
  std::string_view TagAliquota, DescricaoAliquota, TagValor, DescricaoValor;
  // The alert of rate and quantity given together.
  std::string_view IDAlerta, DescricaoAlerta, MensagemAlerta;
};

// Shared by PIS and PISST, since both write the rate under the tag pPIS.
constexpr std::string_view MSG_PIS_CONJUNTO =
    "As TAG <vBC> e <pPIS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>";
constexpr std::string_view MSG_COFINS_CONJUNTO =
    "As TAG <vBC> e <pCOFINS> não podem ser informadas em conjunto com as TAG <qBCProd> e <vAliqProd>";
constexpr std::string_view DSC_PPIS = "Alíquota do PIS (em percentual)";
constexpr std::string_view DSC_PCOFINS = "Alíquota da COFINS (em percentual)";
constexpr std::string_view DSC_PIS_OUTRAS = "Grupo PIS outras operações";

// Q10 and Q11 stand before Q09 because the values follow the order of the fields, where the two
// quantity IDs come before the ID of the tax amount. The numbering of the IDs is not the order
// here.
constexpr TContribuicao PIS{"PIS",  "Q06",    "Q07",  "Q08",    "Q10", "Q11",          "Q09",
                            "pPIS", DSC_PPIS, "vPIS", DSC_VPIS, "Q05", DSC_PIS_OUTRAS, MSG_PIS_CONJUNTO};
constexpr TContribuicao COFINS{
    "COFINS",  "S06",       "S07",     "S08",       "S09", "S10",          "S11",
    "pCOFINS", DSC_PCOFINS, "vCOFINS", DSC_VCOFINS, "S05", DSC_PIS_OUTRAS, MSG_COFINS_CONJUNTO};

// Filled by position in GerarDetImpostoPIS and GerarDetImpostoCOFINS: CST, base, rate, tax amount,
// quantity, amount per unit. The five amounts share one type, so the compiler won't notice two of
// them exchanged.
struct TValoresContribuicao {
  std::string CST;
  Currency vBC, Aliquota, Valor, qBCProd, vAliqProd;
};

// The form of the group by its CST: by rate (01, 02), by quantity (03),
// not taxed (04 to 09), other operations (49 to 99).
std::string_view SubgrupoContribuicao(std::string_view CST) {
  // The result is the suffix of the subgroup's element name, and GerarContribuicao also branches
  // on it, so a new suffix needs a matching branch there.
  if (CST == "01" || CST == "02") return "Aliq";
  if (CST == "03") return "Qtde";
  // The size is tested first so that CST[0] and CST[1] exist. "07" gives NT, while an empty or
  // one-character CST falls through to Outr like any code not listed.
  if (CST.size() == 2 && CST[0] == '0' && CST[1] >= '4' && CST[1] <= '9') return "NT";
  return "Outr";
}

// Builds the outer element with one subgroup inside. The CST picks the subgroup, and the subgroup
// picks the fields; only in Outr do the amounts decide between rate and quantity. Returns null
// when the whole contribution is to be left out.
std::unique_ptr<TQuilXmlNode> GerarContribuicao(TNFeXmlWriter& Writer, const TContribuicao& C,
                                                const TValoresContribuicao& V, int Modelo, TPercentual Pct) {
  const Currency zero;
  const std::string_view subgrupo = SubgrupoContribuicao(V.CST);
  // Outside an NF-e a contribution without values is left out, unless its
  // CST says it is not taxed (or 49, 99).
  if (Modelo != 55 && V.vBC == zero && V.Aliquota == zero && V.Valor == zero && V.qBCProd == zero &&
      V.vAliqProd == zero && subgrupo != "NT" && V.CST != "49" && V.CST != "99")
    return nullptr;

  // From here on an element is returned in every case. An NF-e (model 55) with CST 01 and zero
  // amounts still gets its PISAliq with zeros, where another model would have returned null above.
  auto no = Writer.CreateElement(C.Nome);
  const std::string nomeSubgrupo = std::string(C.Nome) + std::string(subgrupo);
  // The two lambdas hold the field pairs that exclude each other. Exactly one of them runs for a
  // subgroup other than NT, between the CST and the tax amount, which keeps the order of the
  // elements.
  const auto porAliquota = [&](TQuilXmlNode& g) {
    g.AppendChild(Writer.AddNode(tcDe2, C.IDvBC, "vBC", 1, 15, 1, V.vBC, DSC_VBC));
    g.AppendChild(
        Writer.AddNode(Pct.Tipo, C.IDAliquota, C.TagAliquota, 1, Pct.Max, 1, V.Aliquota, C.DescricaoAliquota));
  };
  const auto porQuantidade = [&](TQuilXmlNode& g) {
    g.AppendChild(Writer.AddNode(tcDe4, C.IDqBCProd, "qBCProd", 1, 16, 1, V.qBCProd, DSC_QBCPROD));
    g.AppendChild(Writer.AddNode(tcDe4, C.IDvAliqProd, "vAliqProd", 1, 15, 1, V.vAliqProd, DSC_VALIQPROD));
  };
  // Only Outr can be ambiguous, as the other subgroups have their form fixed by the CST. With CST
  // 99, base 100.00, rate 1.65, quantity 10 and 0.50 per unit, both sums are positive: the alert
  // is raised, and the quantity form is the one chosen below.
  if (subgrupo == "Outr" && SomaPositiva(V.Aliquota, V.vBC) && SomaPositiva(V.vAliqProd, V.qBCProd))
    Writer.wAlerta(C.IDAlerta, nomeSubgrupo, C.DescricaoAlerta, C.MensagemAlerta);
  // The outer element owns the subgroup; g only points into it, so it must not be used once the
  // outer element is gone.
  TQuilXmlNode* g = no->AppendChild(Writer.CreateElement(nomeSubgrupo));
  g->AppendChild(Writer.AddNode(tcStr, C.IDCST, "CST", 2, 2, 1, V.CST, DSC_CST));
  // A contribution that is not taxed carries nothing but its CST, so amounts given with CST 04 to
  // 09 are not written.
  if (subgrupo == "NT") return no;
  // CST 03 takes the quantity form even when its amounts are zero. Outr takes it only with a
  // positive sum, so CST 49 with all amounts zero ends in the rate form, with vBC and the rate
  // written as zero.
  if (subgrupo == "Qtde" || (subgrupo == "Outr" && SomaPositiva(V.vAliqProd, V.qBCProd)))
    porQuantidade(*g);
  else
    porAliquota(*g);
  g->AppendChild(Writer.AddNode(tcDe2, C.IDValor, C.TagValor, 1, 15, 1, V.Valor, C.DescricaoValor));
  return no;
}

// PISST and COFINSST: twins again.
struct TContribuicaoST {
  // There is no subgroup and no CST here: the fields go straight into the element of this name,
  // and the amounts alone choose the form.
  std::string_view Nome;
  std::string_view IDvBC, IDAliquota, IDqBCProd, IDvAliqProd, IDValor, IDIndicador;
  std::string_view TagAliquota, DescricaoAliquota, TagValor, DescricaoValor, TagIndicador, DescricaoIndicador;
  std::string_view IDAlerta, DescricaoAlerta, MensagemAlerta;
};

// Filled by position in the order of the fields above. Here the IDs do run in sequence, with the
// quantity fields (R04, R05) before the tax amount (R06) and the indicator last.
constexpr TContribuicaoST PISST{"PISST",
                                "R02",
                                "R03",
                                "R04",
                                "R05",
                                "R06",
                                "R07",
                                "pPIS",
                                DSC_PPIS,
                                "vPIS",
                                DSC_VPIS,
                                "indSomaPISST",
                                "Indica se o valor do PIS ST compõe o valor total da NF-e",
                                "R01",
                                DSC_PIS_OUTRAS,
                                MSG_PIS_CONJUNTO};
constexpr TContribuicaoST COFINSST{"COFINSST",
                                   "T02",
                                   "T03",
                                   "T04",
                                   "T05",
                                   "T06",
                                   "T07",
                                   "pCOFINS",
                                   DSC_PCOFINS,
                                   "vCOFINS",
                                   DSC_VCOFINS,
                                   "indSomaCOFINSST",
                                   "Indica se o valor da COFINS ST compõe o valor total da NF-e",
                                   "T01",
                                   "Grupo de COFINS Substituição Tributária",
                                   MSG_COFINS_CONJUNTO};

struct TValoresContribuicaoST {
  // Valor comes last here but third among the amounts of TValoresContribuicao. The initialiser
  // lists of the two families are therefore not interchangeable, though copying one to the other
  // would compile.
  Currency vBC, Aliquota, qBCProd, vAliqProd, Valor;
  // "" when not given.
  std::string Indicador;
};

std::unique_ptr<TQuilXmlNode> GerarContribuicaoST(TNFeXmlWriter& Writer, const TContribuicaoST& C,
                                                  const TValoresContribuicaoST& V, int Versao, TPercentual Pct) {
  if (!Positivo(V.vBC) && !Positivo(V.Aliquota) && !Positivo(V.qBCProd) && !Positivo(V.vAliqProd) && !Positivo(V.Valor))
    return nullptr;
  // One positive member is enough for a form to count as given: a rate of 1.65 with a base of zero
  // sums to 1.65 and selects the rate form, with vBC written as zero.
  const bool porAliquota = SomaPositiva(V.Aliquota, V.vBC);
  const bool porQuantidade = SomaPositiva(V.vAliqProd, V.qBCProd);
  if (porAliquota && porQuantidade) Writer.wAlerta(C.IDAlerta, C.Nome, C.DescricaoAlerta, C.MensagemAlerta);
  // Both forms given: the quantity's is written.
  if (!porAliquota && !porQuantidade) return nullptr;
  // Reached only when at least one form is given. A tax amount on its own, say 10.00 with base,
  // rate, quantity and amount per unit at zero, passes the first test but gives neither form, so
  // no group is written.
  auto no = Writer.CreateElement(C.Nome);
  if (porQuantidade) {
    no->AppendChild(Writer.AddNode(tcDe4, C.IDqBCProd, "qBCProd", 1, 16, 1, V.qBCProd, DSC_QBCPROD));
    no->AppendChild(Writer.AddNode(tcDe4, C.IDvAliqProd, "vAliqProd", 1, 15, 1, V.vAliqProd, DSC_VALIQPROD));
  } else {
    no->AppendChild(Writer.AddNode(tcDe2, C.IDvBC, "vBC", 1, 15, 1, V.vBC, DSC_VBC));
    no->AppendChild(
        Writer.AddNode(Pct.Tipo, C.IDAliquota, C.TagAliquota, 1, Pct.Max, 1, V.Aliquota, C.DescricaoAliquota));
  }
  no->AppendChild(Writer.AddNode(tcDe2, C.IDValor, C.TagValor, 1, 15, 1, V.Valor, C.DescricaoValor));
  // The indicator belongs to layout 4.00 and later and is written only when the item states one;
  // the callers turn the enum's "none" value into an empty string to get that.
  if (Versao >= 400 && !V.Indicador.empty())
    no->AppendChild(Writer.AddNode(tcStr, C.IDIndicador, C.TagIndicador, 1, 1, 1, V.Indicador, C.DescricaoIndicador));
  return no;
}

// Decides between the two subgroups of the IPI: these four codes lead to IPITrib with its amounts,
// every other code to IPINT with the CST alone.
bool IPITributado(TqmtCstIpi CST) {
  using enum TqmtCstIpi;
  return CST == ipi00 || CST == ipi49 || CST == ipi50 || CST == ipi99;
}

}  // namespace

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoIPI(int Indice) {
  // A non-const reference, because the default for cEnq is stored back into the item.
  TIPI& ipi = FNFe->Det.Items(Indice)->Imposto.IPI;
  const bool tributado = IPITributado(ipi.CST);
  const Currency zero;
  if (FNFe->Ide.modelo != 55) return nullptr;
  // With the option off, a CST that is not taxed drops the whole group, even if a seal or a
  // framing code was given.
  if (!Opcoes().GerarTagIPIparaNaoTributado && !tributado) return nullptr;
  // CST 00 with no framing code and all amounts zero is taken as an item without IPI. The test
  // must come before cEnq gets its default, since afterwards cEnq is never empty and the condition
  // could not hold. CST 49 with the same empty values does get the group, with zeros.
  if (ipi.cEnq.empty() && ipi.CST == TqmtCstIpi::ipi00 && ipi.vBC == zero && ipi.qUnid == zero && ipi.vUnid == zero &&
      ipi.pIPI == zero && ipi.vIPI == zero)
    return nullptr;
  // The code of legal framing is mandatory; the generic code stands for a
  // missing one, in the model too.
  if (ipi.cEnq.empty()) ipi.cEnq = "999";

  auto no = CreateElement("IPI");
  // clEnq is written only in layouts below 4.00. The producer, seal and framing fields after it
  // are common to the taxed and the not taxed form, so they are added before the two part.
  if (FVersao < 400)
    no->AppendChild(
        AddNode(tcStr, "O02", "clEnq", 1, 5, 0, ipi.clEnq, "Classe de enquadramento do IPI para Cigarros e Bebidas"));
  no->AppendChild(AddNode(tcStr, "O03", "CNPJProd", 14, 14, 0, ipi.CNPJProd,
                          "CNPJ do produtor da mercadoria, quando diferente do emitente"));
  no->AppendChild(AddNode(tcStr, "O04", "cSelo", 1, 60, 0, ipi.cSelo, "Código do selo"));
  no->AppendChild(AddNode(tcInt, "O05", "qSelo", 1, 12, 0, ipi.qSelo, "Quantidade de selo de controle"));
  no->AppendChild(AddNode(tcStr, "O06", "cEnq", 3, 3, 1, ipi.cEnq, "Código de Enquadramento Legal do IPI"));
  if (!tributado) {
    // AppendChild hands back a pointer to the element just added, so the CST lands inside IPINT
    // while the outer element keeps ownership.
    no->AppendChild(CreateElement("IPINT"))
        ->AppendChild(AddNode(tcStr, "O09", "CST", 2, 2, 1, CSTIPIToStr(ipi.CST), DSC_CST));
    return no;
  }
  // The quantity form wins whenever its sum is positive, whatever the base and rate say. With
  // vUnid 0.50 and vBC 100.00 the alert is raised, qUnid and vUnid are written, and vBC and pIPI
  // are left out.
  const bool porQuantidade = SomaPositiva(ipi.vUnid, ipi.qUnid);
  if (SomaPositiva(ipi.pIPI, ipi.vBC) && porQuantidade)
    wAlerta("O07", "IPITrib", "IPI Tributável",
            "As TAG <vBC> e <pIPI> não podem ser informadas em conjunto com as TAG <qUnid> e <vUnid>");
  TQuilXmlNode* trib = no->AppendChild(CreateElement("IPITrib"));
  trib->AppendChild(AddNode(tcStr, "O09", "CST", 2, 2, 1, CSTIPIToStr(ipi.CST), DSC_CST));
  if (porQuantidade) {
    trib->AppendChild(AddNode(
        tcDe4, "O11", "qUnid", 1, 16, 1, ipi.qUnid,
        "Quantidade total na unidade padrão para tributação (somente para os produtos tributados por unidade)"));
    trib->AppendChild(AddNode(tcDe4, "O12", "vUnid", 1, 15, 1, ipi.vUnid, "Valor por Unidade Tributável"));
  } else {
    // Also the fallback when neither form has a positive sum: IPITrib then carries vBC and pIPI as
    // zero instead of lacking both pairs.
    trib->AppendChild(AddNode(tcDe2, "O10", "vBC", 1, 15, 1, ipi.vBC, DSC_VBC));
    trib->AppendChild(
        AddNode(FormatoValor4ou2, "O13", "pIPI", 1, FpUsar_tcDe4 ? 7 : 5, 1, ipi.pIPI, "Alíquota do IPI"));
  }
  trib->AppendChild(AddNode(tcDe2, "O14", "vIPI", 1, 15, 1, ipi.vIPI, DSC_VIPI));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoII(int Indice) {
  const TDetCollectionItem& item = *FNFe->Det.Items(Indice);
  // One positive amount is enough for the group. Without any, only the CFOP can bring it in: 3102
  // gives an II of zeros, 1102 gives null.
  const TII& ii = item.Imposto.II;
  // An import (CFOP starting with 3) always has the group.
  if (!Positivo(ii.vBc) && !Positivo(ii.vDespAdu) && !Positivo(ii.vII) && !Positivo(ii.vIOF) &&
      !item.Prod.CFOP.starts_with('3'))
    return nullptr;
  auto no = CreateElement("II");
  no->AppendChild(AddNode(tcDe2, "P02", "vBC", 1, 15, 1, ii.vBc, DSC_VBC));
  no->AppendChild(AddNode(tcDe2, "P03", "vDespAdu", 1, 15, 1, ii.vDespAdu, "Valor das despesas aduaneiras"));
  no->AppendChild(AddNode(tcDe2, "P04", "vII", 1, 15, 1, ii.vII, DSC_VII));
  no->AppendChild(AddNode(tcDe2, "P04", "vIOF", 1, 15, 1, ii.vIOF, "Valor do Imposto sobre operações Financeiras"));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoPIS(int Indice) {
  const TPIS& pis = FNFe->Det.Items(Indice)->Imposto.PIS;
  // The order inside the braces is that of TValoresContribuicao: tax amount before quantity and
  // amount per unit.
  return GerarContribuicao(*this, PIS, {CSTPISToStr(pis.CST), pis.vBC, pis.pPIS, pis.vPIS, pis.qBCProd, pis.vAliqProd},
                           FNFe->Ide.modelo, {FormatoValor4ou2, static_cast<int16_t>(FpUsar_tcDe4 ? 7 : 5)});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoCOFINS(int Indice) {
  const TCOFINS& cofins = FNFe->Det.Items(Indice)->Imposto.COFINS;
  return GerarContribuicao(
      *this, COFINS,
      {CSTCOFINSToStr(cofins.CST), cofins.vBC, cofins.pCOFINS, cofins.vCOFINS, cofins.qBCProd, cofins.vAliqProd},
      FNFe->Ide.modelo, {FormatoValor4ou2, static_cast<int16_t>(FpUsar_tcDe4 ? 7 : 5)});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoPISST(int Indice) {
  const TPISST& st = FNFe->Det.Items(Indice)->Imposto.PISST;
  // The order inside the braces is that of TValoresContribuicaoST, with the tax amount after the
  // quantity pair. ispNenhum becomes an empty string so that no indicator element is written.
  return GerarContribuicaoST(
      *this, PISST,
      {st.vBc, st.pPis, st.qBCProd, st.vAliqProd, st.vPIS,
       st.indSomaPISST == TIndSomaPISST::ispNenhum ? std::string() : indSomaPISSTToStr(st.indSomaPISST)},
      FVersao, {FormatoValor4ou2, static_cast<int16_t>(FpUsar_tcDe4 ? 7 : 5)});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoCOFINSST(int Indice) {
  const TCOFINSST& st = FNFe->Det.Items(Indice)->Imposto.COFINSST;
  // Same positional order as for PISST, with iscNenhum mapped to an empty string for the same
  // reason.
  return GerarContribuicaoST(
      *this, COFINSST,
      {st.vBC, st.pCOFINS, st.qBCProd, st.vAliqProd, st.vCOFINS,
       st.indSomaCOFINSST == TIndSomaCOFINSST::iscNenhum ? std::string() : indSomaCOFINSSTToStr(st.indSomaCOFINSST)},
      FVersao, {FormatoValor4ou2, static_cast<int16_t>(FpUsar_tcDe4 ? 7 : 5)});
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoISSQN(int Indice) {
  constexpr std::string_view descricaoLista = "Lista Prestação de Serviços";
  const TISSQN& issqn = FNFe->Det.Items(Indice)->Imposto.ISSQN;
  // A municipality code or a service code is enough to bring the group in, even with all three
  // amounts at zero; its mandatory fields are then written with those zeros.
  if (!Positivo(issqn.vBC) && !Positivo(issqn.vAliq) && !Positivo(issqn.vISSQN) && issqn.cMunFG < 1 &&
      issqn.cListServ.empty())
    return nullptr;
  auto no = CreateElement("ISSQN");
  no->AppendChild(AddNode(tcDe2, "U02", "vBC", 1, 15, 1, issqn.vBC, "Valor da Base de Cálculo do ISSQN"));
  no->AppendChild(AddNode(FormatoValor4ou2, "U03", "vAliq", 1, FpUsar_tcDe4 ? 7 : 5, 1, issqn.vAliq, "Alíquota"));
  no->AppendChild(
      AddNode(tcDe2, "U04", "vISSQN", 1, 15, 1, issqn.vISSQN, "Valor do Imposto sobre Serviço de Qualquer Natureza"));
  no->AppendChild(AddNode(tcInt, "U05", "cMunFG", 7, 7, 1, issqn.cMunFG, DSC_CMUNFG));
  // The node has already been added, so a code that fails the check is reported but stays in the
  // XML.
  if (!DFeUtil::ValidarMunicipio(issqn.cMunFG)) wAlerta("U05", "cMunFG", DSC_CMUNFG, ERR_MSG_INVALIDO);
  // The accepted length follows the way the code is written: five characters with the dot from
  // 3.10, three or four without it below.
  if (FVersao >= 310)
    no->AppendChild(AddNode(tcStr, "U06", "cListServ", 5, 5, 1, issqn.cListServ, descricaoLista));
  else
    no->AppendChild(AddNode(tcStr, "U06", "cListServ", 3, 4, 1, issqn.cListServ, descricaoLista));
  if (Opcoes().ValidarListaServicos && !issqn.cListServ.empty()) {
    // From 3.10 the code is written 14.01 and checked as 1401.
    const std::string codigo =
        FVersao >= 310 ? Copy(issqn.cListServ, 1, 2) + Copy(issqn.cListServ, 4, 2) : issqn.cListServ;
    if (!DFeUtil::ValidarCListServ(StrToIntDef(codigo, 0)))
      wAlerta("U06", "cListServ", descricaoLista, ERR_MSG_INVALIDO);
  }
  // cSitTrib exists only in the 2.xx layouts. Its ID U07 is used again for vDeducao from 3.10, and
  // the two version ranges don't overlap, so one ID never names two fields in the same document.
  if (FVersao >= 200 && FVersao < 300)
    no->AppendChild(AddNode(tcStr, "U07", "cSitTrib", 1, 1, 1, ISSQNcSitTribToStr(issqn.cSitTrib),
                            "Código de Tributação do ISSQN"));
  if (FVersao >= 310) {
    no->AppendChild(AddNode(tcDe2, "U07", "vDeducao", 1, 15, 0, issqn.vDeducao, DSC_VDED));
    no->AppendChild(AddNode(tcDe2, "U08", "vOutro", 1, 15, 0, issqn.vOutro, DSC_VOUTRO_DEDUCOES));
    no->AppendChild(AddNode(tcDe2, "U09", "vDescIncond", 1, 15, 0, issqn.vDescIncond, DSC_VDESCINCOND));
    no->AppendChild(AddNode(tcDe2, "U10", "vDescCond", 1, 15, 0, issqn.vDescCond, DSC_VDESCCOND));
    no->AppendChild(AddNode(tcDe2, "U12", "vISSRet", 1, 15, 0, issqn.vISSRet, DSC_VISSRET));
    no->AppendChild(
        AddNode(tcStr, "U13", "indISS", 1, 1, 1, indISSToStr(issqn.indISS), "Indicador da Exigibilidade do ISS"));
    no->AppendChild(AddNode(tcStr, "U14", "cServico", 1, 20, 0, issqn.cServico, "Código do Serviço"));
    no->AppendChild(AddNode(tcInt, "U15", "cMun", 1, 7, 0, issqn.cMun, DSC_CMUN));
    no->AppendChild(AddNode(tcInt, "U16", "cPais", 1, 4, 0, issqn.cPais, DSC_CPAIS));
    no->AppendChild(AddNode(tcStr, "U17", "nProcesso", 1, 30, 0, issqn.nProcesso, "Número do Processo"));
    no->AppendChild(AddNode(tcStr, "U18", "indIncentivo", 1, 1, 1, indIncentivoToStr(issqn.indIncentivo),
                            "Indicador de Incentivo Fiscal"));
  }
  return no;
}

// Has no test of its own and never returns null: an item whose values are all zero still gets the
// full group, so whether the group applies must be settled before the call.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetImpostoICMSUFDest(int Indice) {
  constexpr std::string_view descricaoBase = "Valor da BC do ICMS na UF do destinatário";
  const TICMSUFDest& uf = FNFe->Det.Items(Indice)->Imposto.ICMSUFDest;
  const int16_t maxPct = FpUsar_tcDe4 ? 7 : 5;
  auto no = CreateElement("ICMSUFDest");
  no->AppendChild(AddNode(tcDe2, "NA03", "vBCUFDest", 1, 15, 1, uf.vBCUFDest, descricaoBase));
  // The base for the poverty fund came with layout 4.00; it must stay directly after vBCUFDest to
  // keep the order of the elements.
  if (FVersao >= 400) no->AppendChild(AddNode(tcDe2, "NA04", "vBCFCPUFDest", 1, 15, 1, uf.vBCFCPUFDest, descricaoBase));
  no->AppendChild(AddNode(FormatoValor4ou2, "NA05", "pFCPUFDest", 1, maxPct, 1, uf.pFCPUFDest,
                          "Alíquota do ICMS realtivo ao Fundo de Combate à Pobreza"));
  no->AppendChild(AddNode(FormatoValor4ou2, "NA07", "pICMSUFDest", 1, maxPct, 1, uf.pICMSUFDest,
                          "Alíquota interna da UF do destinatário"));
  // Fixed at two decimals and Max 5, unlike the other percentages of the group, which follow the
  // layout through FormatoValor4ou2 and maxPct.
  no->AppendChild(
      AddNode(tcDe2, "NA09", "pICMSInter", 1, 5, 1, uf.pICMSInter, "Alíquota interestadual das UF envolvidas"));
  no->AppendChild(AddNode(FormatoValor4ou2, "NA11", "pICMSInterPart", 1, maxPct, 1, uf.pICMSInterPart,
                          "Percentual provisório de partilha entre os Estados"));
  no->AppendChild(AddNode(tcDe2, "NA13", "vFCPUFDest", 1, 15, 1, uf.vFCPUFDest,
                          "Valor do ICMS realtivo ao Fundo de Combate à Pobreza"));
  no->AppendChild(AddNode(tcDe2, "NA15", "vICMSUFDest", 1, 15, 1, uf.vICMSUFDest,
                          "Valor do ICMS de partilha para a UF do destinatário"));
  no->AppendChild(AddNode(tcDe2, "NA17", "vICMSUFRemet", 1, 15, 1, uf.vICMSUFRemet,
                          "Valor do ICMS de partilha para a UF do remetente"));
  return no;
}

// Always returns the group, zeros included, so the caller decides whether the item is a return.
// The returned IPI sits in an IPI element of its own inside impostoDevol, apart from the one built
// by GerarDetImpostoIPI.
std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetDevol(int Indice) {
  const TDetCollectionItem& item = *FNFe->Det.Items(Indice);
  auto no = CreateElement("impostoDevol");
  no->AppendChild(AddNode(tcDe2, "U51", "pDevol", 1, 5, 1, item.pDevol, "Percentual da Mercadoria Devolvida"));
  no->AppendChild(CreateElement("IPI"))
      ->AppendChild(AddNode(tcDe2, "U61", "vIPIDevol", 1, 15, 1, item.vIPIDevol, DSC_VIPIDEVOL));
  return no;
}

std::unique_ptr<TQuilXmlNode> TNFeXmlWriter::GerarDetObsItem(int Indice) {
  const TDetCollectionItem& item = *FNFe->Det.Items(Indice);
  // The text decides whether an observation exists. A field name (xCampo) without text is dropped,
  // and with both texts empty no obsItem is created, which avoids an empty element.
  if (item.obsCont.xTexto.empty() && item.obsFisco.xTexto.empty()) return nullptr;
  auto no = CreateElement("obsItem");
  if (!item.obsCont.xTexto.empty())
    no->AppendChild(GerarObservacao("obsCont", item.obsCont.xCampo, item.obsCont.xTexto, "VA03", "VA04"));
  if (!item.obsFisco.xTexto.empty())
    no->AppendChild(GerarObservacao("obsFisco", item.obsFisco.xCampo, item.obsFisco.xTexto, "VA06", "VA07"));
  return no;
}

// Returns a list, because the credits have no common parent element: each one becomes a gCred of
// its own, in the order of the collection. An item without credits gives an empty list, not null.
TNFeXmlNodes TNFeXmlWriter::GerarDetProdgCred(int Indice) {
  const TCredPresumidoCollection& creditos = *FNFe->Det.Items(Indice)->Prod.CredPresumido;
  TNFeXmlNodes nos;
  for (int i = 0; i < creditos.Count(); ++i) {
    const TCredPresumidoCollectionItem& credito = *creditos.Items(i);
    auto no = CreateElement("gCred");
    no->AppendChild(AddNode(tcStr, "I05h", "cCredPresumido", 8, 10, 1, credito.cCredPresumido,
                            "Código de Benefício Fiscal de Crédito Presumido na UF aplicado ao item"));
    no->AppendChild(AddNode(FormatoValor4ou2, "I05i", "pCredPresumido", 1, FpUsar_tcDe4 ? 7 : 5, 1,
                            credito.pCredPresumido, "Percentual do Crédito Presumido"));
    no->AppendChild(AddNode(tcDe2, "I05j", "vCredPresumido", 1, 15, 1, credito.vCredPresumido, DSC_VCREDPRES));
    // Each node has a single owner, so it is moved into the list; the local pointer is empty
    // afterwards.
    nos.push_back(std::move(no));
  }
  // Compares the number of credits with the limit of 4 after the loop, which doesn't cut the list:
  // with five credits, five nodes have already been built.
  AlertaOcorrencias("I05g", "gCred", DSC_QNF, creditos.Count(), 4);
  return nos;
}

}  // namespace quil
