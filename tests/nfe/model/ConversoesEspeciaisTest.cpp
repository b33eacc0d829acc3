/*
 * Pins the conversions whose results do not follow from a plain one-to-one table: fallback values,
 * shared codes, rounding of version numbers and names built from other names. Readers take a flag
 * and a text, and return a value even when they clear the flag. Writers answer an unknown value
 * with an empty text, a default or zero, depending on the function. Some tests also fix the
 * ordinals, because the lists here are indexed by them. One test chains three conversions, from
 * service name to layout to schema to text, as the component does.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/runtime/Exceptions.h"
#include "foundation/util/QuilBase.h"
#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {
namespace {

// Takes the conversion as a function pointer, so one helper serves readers of different enums and
// E is deduced from the call. The flag starts as the opposite of the expected one, which catches a
// reader that leaves it untouched.
template <typename E>
void EsperaLeitura(E (*paraValor)(bool&, std::string_view), std::string_view texto, E valor, bool okEsperado) {
  bool ok = !okEsperado;
  EXPECT_EQ(paraValor(ok, texto), valor) << '"' << texto << '"';
  EXPECT_EQ(ok, okEsperado) << '"' << texto << '"';
}

TEST(ConversoesEspeciais, ReadingsThatCallersRelyOn) {
  EsperaLeitura(StrToCSTICMS, "10PART", TqmtCSTIcms::cstPart10, true);
  EsperaLeitura(StrToCSTICMS, "91", TqmtCSTIcms::cstICMSOutraUF, true);
  EsperaLeitura(StrToCSTICMS, "sn", TqmtCSTIcms::cstICMSSN, true);
  EsperaLeitura(StrToCSTICMS, "60", TqmtCSTIcms::cst60, true);
  EsperaLeitura(StrToCSTICMS, "01", TqmtCSTIcms::cstVazio, false);
  // An empty text and an unknown code both give crtRegimeNormal, and the flag is all that tells
  // them apart. A caller that ignores it would take "5" for a stated normal regime.
  EsperaLeitura(StrToCRT, "", TqmtCRT::crtRegimeNormal, true);
  EsperaLeitura(StrToCRT, "5", TqmtCRT::crtRegimeNormal, false);
  EsperaLeitura(StrToindTot, "2", TqmtIndicadorTotal::itNaoSomaTotalNFe, false);
  EsperaLeitura(StrToRegTribISSQN, "7", TqmtRegTribISSQN::RTISSNenhum, false);
  // Codes are compared as text, not as numbers: "1" does not match a two-digit code and falls back
  // to mdRodoviario with the flag cleared, while "06" is found. "0" for the IPI code below fails
  // in the same way.
  EsperaLeitura(StrToTpModal, "1", TqmteModal::mdRodoviario, false);
  EsperaLeitura(StrToTpModal, "06", TqmteModal::mdMultimodal, true);
  EsperaLeitura(StrToSituacaoDFe, "4", TSituacaoDFe::snEncerrado, true);
  EsperaLeitura(StrToSituacaoDFe, "5", TSituacaoDFe::snAutorizado, false);
  EsperaLeitura(StrTotpAto, "8", TtpAto::taNenhum, false);
  EsperaLeitura(StrToCSTIPI, "0", TqmtCstIpi::ipi00, false);
  EsperaLeitura(StrTomotDesICMS, "13", TqmtMotivoDesoneracaoICMS::mdiTaxi, false);
  // An empty text is a valid reading here and means that nothing was informed, so the flag stays
  // set. NaoInformado is a value apart from the named ones.
  EsperaLeitura(StrTomodBCST, "", NaoInformado<TqmtDeterminacaoBaseIcmsST>, true);
  EsperaLeitura(StrToBandeiraCartao, "28", TqmtBandeiraCartao::bcVisa, false);
  EsperaLeitura(StrToFormaPagamento, "06", TqmtFormaPagamento::fpDinheiro, false);
  EsperaLeitura(StrToECFModRef, "2c", TqmtECFModRef::ECFModRef2C, true);
  EsperaLeitura(StrToIndEscala, "s", TqmtIndEscala::ieRelevante, true);
  EsperaLeitura(ServicoToLayOut, "recepcaoevento", TLayOut::LayNFeEventoAN, true);
  // A service name without a layout of its own falls back to LayNfeRecepcao, so the flag has to be
  // read before the layout is used.
  EsperaLeitura(ServicoToLayOut, "NfeConsulta", TLayOut::LayNfeRecepcao, false);
  EsperaLeitura(StrToModeloDF, "59", TqmtModeloDF::moNFe, false);
}

TEST(ConversoesEspeciais, CSOSNGroupSuffix) {
  using enum TqmtCSOSNIcms;
  // Several codes share one group: 103, 300 and 400 are written in the group of 102, and 203 in
  // that of 202. The suffix can therefore not be turned back into the code. The empty value has no
  // group.
  const std::pair<TqmtCSOSNIcms, std::string_view> casos[] = {
      {csosnVazio, ""},  {csosn101, "101"}, {csosn102, "102"}, {csosn103, "102"}, {csosn201, "201"}, {csosn202, "202"},
      {csosn203, "202"}, {csosn300, "102"}, {csosn400, "102"}, {csosn500, "500"}, {csosn900, "900"}};
  for (const auto& [valor, sufixo] : casos) EXPECT_EQ(CSOSNToStrTagPos(valor), sufixo);

  // Into a variable: a CSOSN without a group of its own leaves what it held.
  for (const auto& [valor, sufixo] : casos) {
    std::string texto = "anterior";
    CSOSNToStrTagPos(valor, texto);
    EXPECT_EQ(texto, sufixo.empty() ? "anterior" : sufixo) << Ordinal(valor);
  }
  std::string texto = "anterior";
  // Eleven values are listed above, so 11 comes after them when they count from zero. It has no
  // group either and must leave the variable as it was.
  CSOSNToStrTagPos(static_cast<TqmtCSOSNIcms>(11), texto);
  EXPECT_EQ(texto, "anterior");
}

TEST(ConversoesEspeciais, ProcessOriginPrintedNames) {
  using enum TqmtIndicadorProcesso;
  EXPECT_EQ(indProcToDescrStr(ipSEFAZ), "SEFAZ");
  EXPECT_EQ(indProcToDescrStr(ipJusticaFederal), "JUSTIÇA FEDERAL");
  EXPECT_EQ(indProcToDescrStr(ipJusticaEstadual), "JUSTIÇA ESTADUAL");
  EXPECT_EQ(indProcToDescrStr(ipSecexRFB), "SECEX / RFB");
  EXPECT_EQ(indProcToDescrStr(ipCONFAZ), "CONFAZ");
  EXPECT_EQ(indProcToDescrStr(ipOutros), "OUTROS");
}

TEST(ConversoesEspeciais, StateCodes) {
  // A code that belongs to no state gives an empty text instead of raising. The sign counts as
  // well: -35 is not read as 35.
  const std::pair<int, std::string_view> casos[] = {{35, "SP"}, {12, "AC"}, {17, "TO"}, {53, "DF"},
                                                    {43, "RS"}, {0, ""},    {99, ""},   {-35, ""}};
  for (const auto& [codigo, uf] : casos) EXPECT_EQ(CUFtoUF(codigo), uf) << codigo;
}

TEST(ConversoesEspeciais, DistributionSchemaFromItsFileName) {
  // The name ends at the underscore, so the version and the extension drop out, and "sch" is put
  // in front when it is missing: "resNFe_v1.01.xsd" becomes "schresNFe". A text that already
  // starts with it is kept, and the final lookup ignores case, as "PROCNFE_V4.00.XSD" shows.
  const std::pair<std::string_view, TSchemaDFe> casos[] = {{"resNFe_v1.01.xsd", TSchemaDFe::schresNFe},
                                                           {"procEventoNFe_v1.00.xsd", TSchemaDFe::schprocEventoNFe},
                                                           {"schprocCTeOS", TSchemaDFe::schprocCTeOS},
                                                           {"PROCNFE_V4.00.XSD", TSchemaDFe::schprocNFe},
                                                           {"procCTeSimp", TSchemaDFe::schprocCTeSimp}};
  for (const auto& [texto, schema] : casos) EXPECT_EQ(StrToSchemaDFe(texto), schema) << texto;

  // The test for the prefix does mind the case: "SCHresNFe" gets a second one and is then not
  // found as "schSCHresNFe". The message quotes the name after the prefix was added, so even an
  // empty text is told as "sch".
  const std::pair<std::string_view, std::string_view> invalidos[] = {
      {"SCHresNFe_v1.01.xsd", "\"schSCHresNFe\" não é um valor TSchemaDFe válido."},
      {"resCTeOS_v1.00.xsd", "\"schresCTeOS\" não é um valor TSchemaDFe válido."},
      {"", "\"sch\" não é um valor TSchemaDFe válido."}};
  for (const auto& [texto, mensagem] : invalidos) {
    try {
      StrToSchemaDFe(texto);
      ADD_FAILURE() << texto;
    } catch (const EQuilException&) {
      ADD_FAILURE() << "the runtime's plain exception, not the library's: " << texto;
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), mensagem);
    }
  }
}

TEST(ConversoesEspeciais, LayoutSchemas) {
  using enum TLayOut;
  using enum TSchemaNFe;
  // Several layouts may share a schema: reception and authorisation both use schNfe, and the three
  // event layouts use schenvEvento. The last three are addresses, not messages, and give schErro.
  const std::pair<TLayOut, TSchemaNFe> casos[] = {{LayNfeRecepcao, schNfe},
                                                  {LayNfeRetRecepcao, schconsReciNFe},
                                                  {LayNfeCancelamento, schcancNFe},
                                                  {LayNfeInutilizacao, schInutNFe},
                                                  {LayNfeConsulta, schconsSitNFe},
                                                  {LayNfeStatusServico, schconsStatServ},
                                                  {LayNfeCadastro, schconsCad},
                                                  {LayNFeCCe, schenvEvento},
                                                  {LayNFeEvento, schenvEvento},
                                                  {LayNFeEventoAN, schenvEvento},
                                                  {LayNFeConsNFeDest, schconsNFeDest},
                                                  {LayNFeDownloadNFe, schdownloadNFe},
                                                  {LayNfeAutorizacao, schNfe},
                                                  {LayNfeRetAutorizacao, schretEnviNFe},
                                                  {LayAdministrarCSCNFCe, schadmCscNFCe},
                                                  {LayDistDFeInt, schdistDFeInt},
                                                  {LayNFCeEPEC, scheventoEPEC},
                                                  {LayNFeURLQRCode, schErro},
                                                  {LayURLConsultaNFe, schErro},
                                                  {LayURLConsultaNFCe, schErro}};
  for (std::size_t i = 0; i < std::size(casos); ++i) {
    // Ties each row to its ordinal, so a layout inserted or moved in the enum fails here even if
    // its schema is still right.
    EXPECT_EQ(Ordinal(casos[i].first), i);
    EXPECT_EQ(LayOutToSchema(casos[i].first), casos[i].second) << i;
  }
}

TEST(ConversoesEspeciais, SchemaNamesAndEventStems) {
  // The position in this list is the ordinal of the schema, so the order matters as much as the
  // spelling. The names keep their mixed capitals, such as "cancNFe" beside "CancSubst".
  const std::string_view nomes[] = {"Erro",
                                    "Nfe",
                                    "cancNFe",
                                    "InutNFe",
                                    "EnvCCe",
                                    "EnvEventoCancNFe",
                                    "EnvConfRecebto",
                                    "EnvEPEC",
                                    "consReciNFe",
                                    "consSitNFe",
                                    "consStatServ",
                                    "consCad",
                                    "envEvento",
                                    "consNFeDest",
                                    "downloadNFe",
                                    "retEnviNFe",
                                    "admCscNFCe",
                                    "distDFeInt",
                                    "eventoEPEC",
                                    "CancSubst",
                                    "PedProrrog1",
                                    "PedProrrog2",
                                    "CanPedProrrog1",
                                    "CanPedProrrog2",
                                    "ManifDestConfirmacao",
                                    "ManifDestCiencia",
                                    "ManifDestDesconhecimento",
                                    "ManifDestOperNaoRealizada",
                                    "CompEntrega",
                                    "CancCompEntrega",
                                    "AtorInteressadoNFe",
                                    "InsucessoEntregaNFe",
                                    "CancInsucessoEntregaNFe",
                                    "ConcFinanceira",
                                    "CancConcFinanceira"};
  for (std::size_t i = 0; i < std::size(nomes); ++i)
    EXPECT_EQ(SchemaNFeToStr(static_cast<TSchemaNFe>(i)), nomes[i]) << i;
  // One past the last name gives an empty text, which also shows that the enum has no further
  // named schema after those listed.
  EXPECT_EQ(SchemaNFeToStr(static_cast<TSchemaNFe>(std::size(nomes))), "");

  using enum TSchemaNFe;
  // An event's stem is an "e" followed by its six-digit event type. Schemas outside this list have
  // none: schcancNFe has "e110111", while the schema named "EnvEventoCancNFe" must give an empty
  // text.
  const std::pair<TSchemaNFe, std::string_view> eventos[] = {{schEnvCCe, "e110110"},
                                                             {schcancNFe, "e110111"},
                                                             {schCancSubst, "e110112"},
                                                             {schEnvEPEC, "e110140"},
                                                             {schPedProrrog1, "e111500"},
                                                             {schPedProrrog2, "e111501"},
                                                             {schCanPedProrrog1, "e111502"},
                                                             {schCanPedProrrog2, "e111503"},
                                                             {schManifDestConfirmacao, "e210200"},
                                                             {schManifDestCiencia, "e210210"},
                                                             {schManifDestDesconhecimento, "e210220"},
                                                             {schManifDestOperNaoRealizada, "e210240"},
                                                             {schCompEntrega, "e110130"},
                                                             {schCancCompEntrega, "e110131"},
                                                             {schAtorInteressadoNFe, "e110150"},
                                                             {schInsucessoEntregaNFe, "e110192"},
                                                             {schCancInsucessoEntregaNFe, "e110193"},
                                                             {schConcFinanceira, "e110750"},
                                                             {schCancConcFinanceira, "e110751"}};
  int comRadical = 0;
  for (std::size_t i = 0; i < std::size(nomes); ++i) {
    const auto schema = static_cast<TSchemaNFe>(i);
    const auto* e =
        std::find_if(std::begin(eventos), std::end(eventos), [&](const auto& p) { return p.first == schema; });
    // A schema that is not found among the events is expected to be empty, so the loop checks the
    // ones without a stem as strictly as the ones with one.
    const std::string_view esperado = e == std::end(eventos) ? "" : e->second;
    comRadical += !esperado.empty();
    EXPECT_EQ(SchemaEventoToStr(schema), esperado) << nomes[i];
  }
  // The expectations come from eventos itself, so a row repeated there, or one whose schema lies
  // outside nomes, would go unseen in the loop. The count shows that all nineteen rows were met.
  EXPECT_EQ(comRadical, 19);
  // The component composes a service name's schema name from three tables.
  bool ok = false;
  // The path is "NfeStatusServico" to LayNfeStatusServico, then to schconsStatServ, then to its
  // name. A change in any of the three tables shows up here.
  EXPECT_EQ(SchemaNFeToStr(LayOutToSchema(ServicoToLayOut(ok, "NfeStatusServico"))), "consStatServ");
}

TEST(ConversoesEspeciais, ModelPrefix) {
  EXPECT_EQ(ModeloDFToPrefixo(TqmtModeloDF::moNFe), "NFe");
  EXPECT_EQ(ModeloDFToPrefixo(TqmtModeloDF::moNFCe), "NFCe");
  // A value that is neither model falls back to the NF-e prefix instead of an empty one.
  EXPECT_EQ(ModeloDFToPrefixo(static_cast<TqmtModeloDF>(7)), "NFe");
}

TEST(ConversoesEspeciais, LayoutVersionNumbers) {
  using enum TqmtVersaoDF;
  EXPECT_EQ(VersaoDFToDbl(ve200), 2.0);
  EXPECT_EQ(VersaoDFToDbl(ve300), 3.0);
  EXPECT_EQ(VersaoDFToDbl(ve310), 3.1);
  EXPECT_EQ(VersaoDFToDbl(ve400), 4.0);
  // A value past the four versions gives 0.0, which is not the number of any of them.
  EXPECT_EQ(VersaoDFToDbl(static_cast<TqmtVersaoDF>(4)), 0.0);

  // A number is taken down to the nearest version not above it: 2.99 gives ve200, 3.09 and even
  // 3.0999 give ve300, and 3.99 gives ve310. Below 2 it stays at ve200 and above 4 at ve400, the
  // infinities included, and the flag is set in all these cases.
  const std::pair<double, TqmtVersaoDF> casos[] = {{3.10, ve310},
                                                   {3.09, ve300},
                                                   {4.5, ve400},
                                                   {0, ve200},
                                                   {-1, ve200},
                                                   {2, ve200},
                                                   {2.99, ve200},
                                                   {3, ve300},
                                                   {3.0999, ve300},
                                                   {3.99, ve310},
                                                   {4, ve400},
                                                   {std::numeric_limits<double>::infinity(), ve400},
                                                   {-std::numeric_limits<double>::infinity(), ve200}};
  for (const auto& [numero, versao] : casos) {
    bool ok = false;
    EXPECT_EQ(DblToVersaoDF(ok, numero), versao) << numero;
    EXPECT_TRUE(ok) << numero;
  }
  for (const TqmtVersaoDF v : {ve200, ve300, ve310, ve400}) {
    bool ok = false;
    // The way there and back must return the same version, which needs 3.1 to count as reaching
    // ve310 and not to fall just short of it.
    EXPECT_EQ(DblToVersaoDF(ok, VersaoDFToDbl(v)), v);
  }
  bool ok = true;
  // NaN compares false with every number, so it fits no range. It is the one input here that
  // clears the flag, and the value that comes with it is ve310.
  EXPECT_EQ(DblToVersaoDF(ok, std::nan("")), ve310);
  EXPECT_FALSE(ok);
}

TEST(ConversoesEspeciais, QrCodeVersionNumbers) {
  using enum TqmtVersaoQrCode;
  EXPECT_EQ(VersaoQrCodeToDbl(veqr000), 0.0);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr100), 1.0);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr200), 2.0);
  EXPECT_EQ(VersaoQrCodeToDbl(veqr300), 3.0);
}

TEST(ConversoesEspeciais, PaymentIndicatorCodesAreItsArray) {
  // The position in the array is the ordinal, so both order and length are fixed. The fourth entry
  // has no code and is written as an empty text.
  EXPECT_EQ(TqmtIndicadorPagamentoArrayStrings, (std::array<std::string_view, 4>{"0", "1", "2", ""}));
}

}  // namespace
}  // namespace quil
