/*
 * Translates the tax codes of an item, and the tax regimes, between enum members and the text that
 * carries them. One constexpr table per type pairs text with member, and the functions below hand
 * it to EnumeradoToStr for writing and StrToEnumerado for reading. ICMS CST departs from this with
 * one table per direction, since several members write the same plain code. CSOSNToStrTagPos uses
 * no table: it folds the CSOSN codes into a smaller set of group suffixes. The tables are
 * compile-time constants, so no setup call has to come first.
 */
#include "nfe/model/ConversaoImpostos.h"

#include <utility>

#include "nfe/model/Conversao.h"

namespace quil {
namespace {

// The lambda is called on the spot at compile time. It keeps the names brought in by using enum to
// itself, and std::to_array counts the rows, so a new row needs no size changed. The other tables
// here are built the same way.
constexpr auto kOrig = [] {
  using enum TqmtOrigemMercadoria;
  // The row with empty text gives an absent origin a member of its own, oeVazio, so that it stays
  // apart from "0", a national origin that was really stated.
  return std::to_array<TCodigo<TqmtOrigemMercadoria>>({{"0", oeNacional},
                                                       {"1", oeEstrangeiraImportacaoDireta},
                                                       {"2", oeEstrangeiraAdquiridaBrasil},
                                                       {"3", oeNacionalConteudoImportacaoSuperior40},
                                                       {"4", oeNacionalProcessosBasicos},
                                                       {"5", oeNacionalConteudoImportacaoInferiorIgual40},
                                                       {"6", oeEstrangeiraImportacaoDiretaSemSimilar},
                                                       {"7", oeEstrangeiraAdquiridaBrasilSemSimilar},
                                                       {"8", oeNacionalConteudoImportacaoSuperior70},
                                                       {"9", oeReservadoParaUsoFuturo},
                                                       {"", oeVazio}});
}();

// The variants write the plain CST; the text direction reads the marked codes.
// cst01, cst12, cst13, cst14, cst21, cst72, cst73 and cst74 have no code.
constexpr auto kCSTICMSParaTexto = [] {
  using enum TqmtCSTIcms;
  // Members are unique here but texts are not: "90" stands for cst90, cstICMSOutraUF and
  // cstPart90, and "10", "41" and "60" for two members apiece. A lookup by member still finds one
  // row; a lookup by text could not tell the variants apart.
  return std::to_array<TCodigo<TqmtCSTIcms>>(
      {{"", cstVazio},         {"00", cst00},     {"10", cst10},     {"20", cst20},     {"30", cst30},
       {"40", cst40},          {"41", cst41},     {"45", cst45},     {"50", cst50},     {"51", cst51},
       {"60", cst60},          {"70", cst70},     {"80", cst80},     {"81", cst81},     {"90", cst90},
       {"90", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10", cstPart10}, {"90", cstPart90}, {"41", cstRep41},
       {"60", cstRep60},       {"02", cst02},     {"15", cst15},     {"53", cst53},     {"61", cst61}});
}();

// Holds the same members as the writing table, under texts that are unique. A member added to one
// table has to be added to the other as well, or it could be written but not read, or the reverse.
constexpr auto kCSTICMSParaValor = [] {
  using enum TqmtCSTIcms;
  // Five rows differ from the writing table: "91", "10part", "90part", "41rep" and "60rep". Text
  // "10part" gives cstPart10, which is written as "10", and reading that "10" gives cst10. The
  // variant is thus lost on a round trip, and a caller that needs it has to keep it by other
  // means.
  return std::to_array<TCodigo<TqmtCSTIcms>>(
      {{"", cstVazio},         {"00", cst00},     {"10", cst10},         {"20", cst20},         {"30", cst30},
       {"40", cst40},          {"41", cst41},     {"45", cst45},         {"50", cst50},         {"51", cst51},
       {"60", cst60},          {"70", cst70},     {"80", cst80},         {"81", cst81},         {"90", cst90},
       {"91", cstICMSOutraUF}, {"SN", cstICMSSN}, {"10part", cstPart10}, {"90part", cstPart90}, {"41rep", cstRep41},
       {"60rep", cstRep60},    {"02", cst02},     {"15", cst15},         {"53", cst53},         {"61", cst61}});
}();

constexpr auto kCSOSN = [] {
  using enum TqmtCSOSNIcms;
  // Codes that share a group suffix, such as 102 and 103, keep separate rows, so the value itself
  // stays exact. Only the group name is folded, and that happens in CSOSNToStrTagPos.
  return std::to_array<TCodigo<TqmtCSOSNIcms>>({{"", csosnVazio},
                                                {"101", csosn101},
                                                {"102", csosn102},
                                                {"103", csosn103},
                                                {"201", csosn201},
                                                {"202", csosn202},
                                                {"203", csosn203},
                                                {"300", csosn300},
                                                {"400", csosn400},
                                                {"500", csosn500},
                                                {"900", csosn900}});
}();

// No row has empty text, so an absent PIS code has no member to stand for it, unlike an absent
// origin or ICMS CST. The codes also have gaps, so arithmetic on the ordinal cannot give them:
// pis09 has ordinal 8 and pis49 has ordinal 9.
constexpr auto kCSTPIS = [] {
  using enum TqmtCstPis;
  return std::to_array<TCodigo<TqmtCstPis>>(
      {{"01", pis01}, {"02", pis02}, {"03", pis03}, {"04", pis04}, {"05", pis05}, {"06", pis06}, {"07", pis07},
       {"08", pis08}, {"09", pis09}, {"49", pis49}, {"50", pis50}, {"51", pis51}, {"52", pis52}, {"53", pis53},
       {"54", pis54}, {"55", pis55}, {"56", pis56}, {"60", pis60}, {"61", pis61}, {"62", pis62}, {"63", pis63},
       {"64", pis64}, {"65", pis65}, {"66", pis66}, {"67", pis67}, {"70", pis70}, {"71", pis71}, {"72", pis72},
       {"73", pis73}, {"74", pis74}, {"75", pis75}, {"98", pis98}, {"99", pis99}});
}();

// The codes match those of kCSTPIS row by row, but the enum is a separate type, so a PIS value
// cannot be passed here by mistake. A code added for both taxes needs a row in both tables.
constexpr auto kCSTCOFINS = [] {
  using enum TqmtCstCofins;
  return std::to_array<TCodigo<TqmtCstCofins>>(
      {{"01", cof01}, {"02", cof02}, {"03", cof03}, {"04", cof04}, {"05", cof05}, {"06", cof06}, {"07", cof07},
       {"08", cof08}, {"09", cof09}, {"49", cof49}, {"50", cof50}, {"51", cof51}, {"52", cof52}, {"53", cof53},
       {"54", cof54}, {"55", cof55}, {"56", cof56}, {"60", cof60}, {"61", cof61}, {"62", cof62}, {"63", cof63},
       {"64", cof64}, {"65", cof65}, {"66", cof66}, {"67", cof67}, {"70", cof70}, {"71", cof71}, {"72", cof72},
       {"73", cof73}, {"74", cof74}, {"75", cof75}, {"98", cof98}, {"99", cof99}});
}();

constexpr auto kCSTIPI = [] {
  using enum TqmtCstIpi;
  // Rows follow the declaration order of TqmtCstIpi, which is not numeric: ipi99 has ordinal 3 and
  // ipi01 has ordinal 4. Comparing two members with < therefore says nothing about their codes.
  return std::to_array<TCodigo<TqmtCstIpi>>({{"00", ipi00},
                                             {"49", ipi49},
                                             {"50", ipi50},
                                             {"99", ipi99},
                                             {"01", ipi01},
                                             {"02", ipi02},
                                             {"03", ipi03},
                                             {"04", ipi04},
                                             {"05", ipi05},
                                             {"51", ipi51},
                                             {"52", ipi52},
                                             {"53", ipi53},
                                             {"54", ipi54},
                                             {"55", ipi55}});
}();

constexpr auto kModBC = [] {
  using enum TqmtDeterminacaoBaseIcms;
  // Absence has a declared member here, dbiNenhum, so a switch over this enum can name it in a
  // case. The ST table below has no such member and uses a value outside the enumerators.
  return std::to_array<TCodigo<TqmtDeterminacaoBaseIcms>>({{"0", dbiMargemValorAgregado},
                                                           {"1", dbiPauta},
                                                           {"2", dbiPrecoTabelado},
                                                           {"3", dbiValorOperacao},
                                                           {"", dbiNenhum}});
}();

constexpr auto kModBCST = [] {
  using enum TqmtDeterminacaoBaseIcmsST;
  // The same digit means different methods in the two base tables: "0" is the added-value margin
  // in kModBC but the tabled price here, where the margin is "4". Text read with one table must
  // not be written with the other.
  return std::to_array<TCodigo<TqmtDeterminacaoBaseIcmsST>>({{"0", dbisPrecoTabelado},
                                                             {"1", dbisListaNegativa},
                                                             {"2", dbisListaPositiva},
                                                             {"3", dbisListaNeutra},
                                                             {"4", dbisMargemValorAgregado},
                                                             {"5", dbisPauta},
                                                             {"6", dbisValordaOperacao},
                                                             {"", NaoInformado<TqmtDeterminacaoBaseIcmsST>}});
}();

constexpr auto kMotDesICMS = [] {
  using enum TqmtMotivoDesoneracaoICMS;
  // Codes "1" to "12" are the ordinal plus one, but "16" is ordinal 12 and "90" is ordinal 13, so
  // a cast cannot replace the table. The last row pairs empty text with a value that no enumerator
  // names; a switch over the reasons has to allow for it.
  return std::to_array<TCodigo<TqmtMotivoDesoneracaoICMS>>({{"1", mdiTaxi},
                                                            {"2", mdiDeficienteFisico},
                                                            {"3", mdiProdutorAgropecuario},
                                                            {"4", mdiFrotistaLocadora},
                                                            {"5", mdiDiplomaticoConsular},
                                                            {"6", mdiAmazoniaLivreComercio},
                                                            {"7", mdiSuframa},
                                                            {"8", mdiVendaOrgaosPublicos},
                                                            {"9", mdiOutros},
                                                            {"10", mdiDeficienteCondutor},
                                                            {"11", mdiDeficienteNaoCondutor},
                                                            {"12", mdiOrgaoFomento},
                                                            {"16", mdiOlimpiadaRio2016},
                                                            {"90", mdiSolicitadoFisco},
                                                            {"", NaoInformado<TqmtMotivoDesoneracaoICMS>}});
}();

// An absent regime reads as the normal one, which still writes "3".
constexpr auto kCRT = [] {
  using enum TqmtCRT;
  // crtRegimeNormal stands in two rows, so the writer's answer depends on which of them the lookup
  // settles on; keep their order. After reading, an absent regime and a stated "3" are the same
  // value, and a document that had no code is written back with "3".
  return std::to_array<TCodigo<TqmtCRT>>({{"", crtRegimeNormal},
                                          {"1", crtSimplesNacional},
                                          {"2", crtSimplesExcessoReceita},
                                          {"3", crtRegimeNormal},
                                          {"4", crtMEI}});
}();

constexpr auto kRegTribISSQN = [] {
  using enum TqmtRegTribISSQN;
  // "0" belongs to RTISSNenhum, which is declared last with ordinal 6, while "1" to "6" belong to
  // ordinals 0 to 5. A zero-initialized value therefore means RTISSMicroempresaMunicipal, not the
  // absence of a regime.
  return std::to_array<TCodigo<TqmtRegTribISSQN>>({{"0", RTISSNenhum},
                                                   {"1", RTISSMicroempresaMunicipal},
                                                   {"2", RTISSEstimativa},
                                                   {"3", RTISSSociedadeProfissionais},
                                                   {"4", RTISSCooperativa},
                                                   {"5", RTISSMEI},
                                                   {"6", RTISSMEEPP}});
}();

constexpr auto kIndIncentivo = [] {
  using enum TqmtindIncentivo;
  // No is "2" here, not "0", and neither "0" nor empty text has a row. This differs from the 0/1
  // indicators further down, so the tables are not interchangeable.
  return std::to_array<TCodigo<TqmtindIncentivo>>({{"1", iiSim}, {"2", iiNao}});
}();

constexpr auto kISSQNcSitTrib = [] {
  using enum TqmtISSQNcSitTrib;
  // The codes are capital letters, and the empty text has its own member, which is also ordinal 0.
  // A zero-initialized value is therefore written as nothing rather than as a tax situation.
  return std::to_array<TCodigo<TqmtISSQNcSitTrib>>({{"", ISSQNcSitTribVazio},
                                                    {"N", ISSQNcSitTribNORMAL},
                                                    {"R", ISSQNcSitTribRETIDA},
                                                    {"S", ISSQNcSitTribSUBSTITUTA},
                                                    {"I", ISSQNcSitTribISENTA}});
}();

constexpr auto kIndISS = [] {
  using enum TqmtindISS;
  // Each code is the ordinal plus one, from "1" for iiExigivel to "7" for iiExigSuspProcessoAdm. A
  // zero-initialized value thus already states that the tax is due; the table has no row for an
  // indicator that was not given.
  return std::to_array<TCodigo<TqmtindISS>>({{"1", iiExigivel},
                                             {"2", iiNaoIncidencia},
                                             {"3", iiIsencao},
                                             {"4", iiExportacao},
                                             {"5", iiImunidade},
                                             {"6", iiExigSuspDecisaoJudicial},
                                             {"7", iiExigSuspProcessoAdm}});
}();

constexpr auto kIndSomaPISST = [] {
  using enum TIndSomaPISST;
  // Three states are kept apart: not stated, stated as not part of the total, and stated as part
  // of it. Folding the empty text into "0" would make the writer produce an indicator that the
  // document did not carry.
  return std::to_array<TCodigo<TIndSomaPISST>>({{"", ispNenhum}, {"0", ispPISSTNaoCompoe}, {"1", ispPISSTCompoe}});
}();

constexpr auto kIndSomaCOFINSST = [] {
  using enum TIndSomaCOFINSST;
  // Follows the same three states as the PIS-ST indicator, under a type of its own, so the two
  // answers are held and written independently.
  return std::to_array<TCodigo<TIndSomaCOFINSST>>(
      {{"", iscNenhum}, {"0", iscCOFINSSTNaoCompoe}, {"1", iscCOFINSSTCompoe}});
}();

constexpr auto kMotRedAdRem = [] {
  using enum TmotRedAdRem;
  // The codes jump from "1" to "9" while the ordinals are 0 and 1, so motOutros must go through
  // the table to become "9".
  return std::to_array<TCodigo<TmotRedAdRem>>({{"1", motTranspColetivo}, {"9", motOutros}});
}();

constexpr auto kIndImport = [] {
  using enum TindImport;
  // Here code and ordinal agree, "0" with 0 and "1" with 1, and there is no row for absence. A
  // zero-initialized value is written as national.
  return std::to_array<TCodigo<TindImport>>({{"0", iiNacional}, {"1", iiImportado}});
}();

}  // namespace

std::string OrigToStr(TqmtOrigemMercadoria valor) { return EnumeradoToStr(valor, kOrig); }
TqmtOrigemMercadoria StrToOrig(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kOrig); }

// Uses the writing table, whose texts repeat. The result fits the CST element but does not
// identify the member: "90" may have come from cst90, cstICMSOutraUF or cstPart90.
std::string CSTICMSToStr(TqmtCSTIcms valor) { return EnumeradoToStr(valor, kCSTICMSParaTexto); }
// Uses the reading table, so plain "60" gives cst60 and cstRep60 is reached through "60rep".
// Passing the writing table here would leave repeated texts for the lookup to choose from.
TqmtCSTIcms StrToCSTICMS(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCSTICMSParaValor); }

std::string CSOSNIcmsToStr(TqmtCSOSNIcms valor) { return EnumeradoToStr(valor, kCSOSN); }
TqmtCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCSOSN); }

// Maps a code to the suffix of its XML group; the code itself comes from CSOSNIcmsToStr. The
// switch has no default label, so a member added without a case ends at the empty return.
std::string CSOSNToStrTagPos(TqmtCSOSNIcms valor) {
  using enum TqmtCSOSNIcms;
  switch (valor) {
    case csosn101:
      return "101";
    // Four codes use one group: csosn300, for example, gives "102" here but "300" from
    // CSOSNIcmsToStr. The suffix can therefore not be turned back into the code.
    case csosn102:
    case csosn103:
    case csosn300:
    case csosn400:
      return "102";
    case csosn201:
      return "201";
    case csosn202:
    case csosn203:
      return "202";
    case csosn500:
      return "500";
    case csosn900:
      return "900";
    // An empty result means that there is no group suffix, and the overload below relies on it to
    // decide whether to touch the caller's text.
    case csosnVazio:
      break;
  }
  return {};
}

// With texto at "900", csosn400 changes it to "102" while csosnVazio leaves "900" in place. The
// text is replaced as a whole, not appended to, so any prefix must be added by the caller.
void CSOSNToStrTagPos(TqmtCSOSNIcms valor, std::string& texto) {
  std::string sufixo = CSOSNToStrTagPos(valor);
  // Assigning without the test would wipe the caller's default for a value that has no suffix.
  if (!sufixo.empty()) texto = std::move(sufixo);
}

std::string CSTPISToStr(TqmtCstPis valor) { return EnumeradoToStr(valor, kCSTPIS); }
TqmtCstPis StrToCSTPIS(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCSTPIS); }

std::string CSTCOFINSToStr(TqmtCstCofins valor) { return EnumeradoToStr(valor, kCSTCOFINS); }
TqmtCstCofins StrToCSTCOFINS(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCSTCOFINS); }

std::string CSTIPIToStr(TqmtCstIpi valor) { return EnumeradoToStr(valor, kCSTIPI); }
TqmtCstIpi StrToCSTIPI(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCSTIPI); }

std::string modBCToStr(TqmtDeterminacaoBaseIcms valor) { return EnumeradoToStr(valor, kModBC); }
TqmtDeterminacaoBaseIcms StrTomodBC(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kModBC); }

std::string modBCSTToStr(TqmtDeterminacaoBaseIcmsST valor) { return EnumeradoToStr(valor, kModBCST); }
// The result can be the value for an absent method, which lies outside the declared members, so it
// must not index an array sized by them.
TqmtDeterminacaoBaseIcmsST StrTomodBCST(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kModBCST);
}

std::string motDesICMSToStr(TqmtMotivoDesoneracaoICMS valor) { return EnumeradoToStr(valor, kMotDesICMS); }
TqmtMotivoDesoneracaoICMS StrTomotDesICMS(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kMotDesICMS);
}

// Read and write are not exact inverses for this type: "" becomes crtRegimeNormal and comes out as
// "3". The other codes, "1", "2" and "4", come back as they went in.
std::string CRTToStr(TqmtCRT valor) { return EnumeradoToStr(valor, kCRT); }
TqmtCRT StrToCRT(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kCRT); }

std::string RegTribISSQNToStr(TqmtRegTribISSQN valor) { return EnumeradoToStr(valor, kRegTribISSQN); }
TqmtRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kRegTribISSQN);
}

std::string indIncentivoToStr(TqmtindIncentivo valor) { return EnumeradoToStr(valor, kIndIncentivo); }
TqmtindIncentivo StrToindIncentivo(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kIndIncentivo);
}

std::string ISSQNcSitTribToStr(TqmtISSQNcSitTrib valor) { return EnumeradoToStr(valor, kISSQNcSitTrib); }
TqmtISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kISSQNcSitTrib);
}

std::string indISSToStr(TqmtindISS valor) { return EnumeradoToStr(valor, kIndISS); }
TqmtindISS StrToindISS(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndISS); }

std::string indSomaPISSTToStr(TIndSomaPISST valor) { return EnumeradoToStr(valor, kIndSomaPISST); }
TIndSomaPISST StrToindSomaPISST(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndSomaPISST); }

std::string indSomaCOFINSSTToStr(TIndSomaCOFINSST valor) { return EnumeradoToStr(valor, kIndSomaCOFINSST); }
TIndSomaCOFINSST StrToindSomaCOFINSST(bool& ok, std::string_view texto) {
  return StrToEnumerado(ok, texto, kIndSomaCOFINSST);
}

std::string motRedAdRemToStr(TmotRedAdRem valor) { return EnumeradoToStr(valor, kMotRedAdRem); }
TmotRedAdRem StrTomotRedAdRem(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kMotRedAdRem); }

std::string indImportToStr(TindImport valor) { return EnumeradoToStr(valor, kIndImport); }
TindImport StrToindImport(bool& ok, std::string_view texto) { return StrToEnumerado(ok, texto, kIndImport); }

}  // namespace quil
