#pragma once
// Tax situation codes of the items: origin of the goods, CST of ICMS, IPI,
// PIS and COFINS, CSOSN, ICMS tax bases and relief, tax regimes, ISSQN.
#include <cstdint>
#include <string>
#include <string_view>

namespace quil {

enum class TqmtOrigemMercadoria : std::uint8_t {
  oeNacional,
  oeEstrangeiraImportacaoDireta,
  oeEstrangeiraAdquiridaBrasil,
  oeNacionalConteudoImportacaoSuperior40,
  oeNacionalProcessosBasicos,
  oeNacionalConteudoImportacaoInferiorIgual40,
  oeEstrangeiraImportacaoDiretaSemSimilar,
  oeEstrangeiraAdquiridaBrasilSemSimilar,
  oeNacionalConteudoImportacaoSuperior70,
  oeReservadoParaUsoFuturo,
  oeVazio
};

// The CST of ICMS, with the variants that select a group of the XML
// (partition, repasse, other state, Simples Nacional).
enum class TqmtCSTIcms : std::uint8_t {
  cst00,
  cst10,
  cst20,
  cst30,
  cst40,
  cst41,
  cst45,
  cst50,
  cst51,
  cst60,
  cst70,
  cst80,
  cst81,
  cst90,
  cstPart10,
  cstPart90,
  cstRep41,
  cstVazio,
  cstICMSOutraUF,
  cstICMSSN,
  cstRep60,
  cst02,
  cst15,
  cst53,
  cst61,
  cst01,
  cst12,
  cst13,
  cst14,
  cst21,
  cst72,
  cst73,
  cst74
};

enum class TqmtCSOSNIcms : std::uint8_t {
  csosnVazio,
  csosn101,
  csosn102,
  csosn103,
  csosn201,
  csosn202,
  csosn203,
  csosn300,
  csosn400,
  csosn500,
  csosn900
};

enum class TqmtCstPis : std::uint8_t {
  pis01,
  pis02,
  pis03,
  pis04,
  pis05,
  pis06,
  pis07,
  pis08,
  pis09,
  pis49,
  pis50,
  pis51,
  pis52,
  pis53,
  pis54,
  pis55,
  pis56,
  pis60,
  pis61,
  pis62,
  pis63,
  pis64,
  pis65,
  pis66,
  pis67,
  pis70,
  pis71,
  pis72,
  pis73,
  pis74,
  pis75,
  pis98,
  pis99
};

enum class TqmtCstCofins : std::uint8_t {
  cof01,
  cof02,
  cof03,
  cof04,
  cof05,
  cof06,
  cof07,
  cof08,
  cof09,
  cof49,
  cof50,
  cof51,
  cof52,
  cof53,
  cof54,
  cof55,
  cof56,
  cof60,
  cof61,
  cof62,
  cof63,
  cof64,
  cof65,
  cof66,
  cof67,
  cof70,
  cof71,
  cof72,
  cof73,
  cof74,
  cof75,
  cof98,
  cof99
};

enum class TqmtCstIpi : std::uint8_t {
  ipi00,
  ipi49,
  ipi50,
  ipi99,
  ipi01,
  ipi02,
  ipi03,
  ipi04,
  ipi05,
  ipi51,
  ipi52,
  ipi53,
  ipi54,
  ipi55
};

enum class TqmtDeterminacaoBaseIcms : std::uint8_t {
  dbiMargemValorAgregado,
  dbiPauta,
  dbiPrecoTabelado,
  dbiValorOperacao,
  dbiNenhum
};

// May hold the ordinal 255 (the method was not given).
enum class TqmtDeterminacaoBaseIcmsST : std::uint8_t {
  dbisPrecoTabelado,
  dbisListaNegativa,
  dbisListaPositiva,
  dbisListaNeutra,
  dbisMargemValorAgregado,
  dbisPauta,
  dbisValordaOperacao
};

// May hold the ordinal 255 (the reason was not given).
enum class TqmtMotivoDesoneracaoICMS : std::uint8_t {
  mdiTaxi,
  mdiDeficienteFisico,
  mdiProdutorAgropecuario,
  mdiFrotistaLocadora,
  mdiDiplomaticoConsular,
  mdiAmazoniaLivreComercio,
  mdiSuframa,
  mdiVendaOrgaosPublicos,
  mdiOutros,
  mdiDeficienteCondutor,
  mdiDeficienteNaoCondutor,
  mdiOrgaoFomento,
  mdiOlimpiadaRio2016,
  mdiSolicitadoFisco
};

enum class TqmtCRT : std::uint8_t { crtSimplesNacional, crtSimplesExcessoReceita, crtRegimeNormal, crtMEI };

enum class TqmtRegTribISSQN : std::uint8_t {
  RTISSMicroempresaMunicipal,
  RTISSEstimativa,
  RTISSSociedadeProfissionais,
  RTISSCooperativa,
  RTISSMEI,
  RTISSMEEPP,
  RTISSNenhum
};

enum class TqmtindIncentivo : std::uint8_t { iiSim, iiNao };

enum class TqmtISSQNcSitTrib : std::uint8_t {
  ISSQNcSitTribVazio,
  ISSQNcSitTribNORMAL,
  ISSQNcSitTribRETIDA,
  ISSQNcSitTribSUBSTITUTA,
  ISSQNcSitTribISENTA
};

enum class TqmtindISS : std::uint8_t {
  iiExigivel,
  iiNaoIncidencia,
  iiIsencao,
  iiExportacao,
  iiImunidade,
  iiExigSuspDecisaoJudicial,
  iiExigSuspProcessoAdm
};

enum class TqmtindISSRet : std::uint8_t { iirSim, iirNao };

enum class TIndSomaPISST : std::uint8_t { ispNenhum, ispPISSTNaoCompoe, ispPISSTCompoe };

enum class TIndSomaCOFINSST : std::uint8_t { iscNenhum, iscCOFINSSTNaoCompoe, iscCOFINSSTCompoe };

enum class TmotRedAdRem : std::uint8_t { motTranspColetivo, motOutros };

enum class TindImport : std::uint8_t { iiNacional, iiImportado };

std::string OrigToStr(TqmtOrigemMercadoria valor);
TqmtOrigemMercadoria StrToOrig(bool& ok, std::string_view texto);
// The plain CST for the group variants (cstPart10 gives "10"); the text
// direction needs the marked codes ("10part", "41rep", "91", ...) to reach them.
std::string CSTICMSToStr(TqmtCSTIcms valor);
TqmtCSTIcms StrToCSTICMS(bool& ok, std::string_view texto);
std::string CSOSNIcmsToStr(TqmtCSOSNIcms valor);
TqmtCSOSNIcms StrToCSOSNIcms(bool& ok, std::string_view texto);
// The suffix of the group's name after "ICMSSN" (csosn103 shares "102").
std::string CSOSNToStrTagPos(TqmtCSOSNIcms valor);
// The same suffix put into texto; a CSOSN without a group of its own
// (csosnVazio) leaves texto as it was, so a caller's default name stands.
void CSOSNToStrTagPos(TqmtCSOSNIcms valor, std::string& texto);
std::string CSTPISToStr(TqmtCstPis valor);
TqmtCstPis StrToCSTPIS(bool& ok, std::string_view texto);
std::string CSTCOFINSToStr(TqmtCstCofins valor);
TqmtCstCofins StrToCSTCOFINS(bool& ok, std::string_view texto);
std::string CSTIPIToStr(TqmtCstIpi valor);
TqmtCstIpi StrToCSTIPI(bool& ok, std::string_view texto);
std::string modBCToStr(TqmtDeterminacaoBaseIcms valor);
TqmtDeterminacaoBaseIcms StrTomodBC(bool& ok, std::string_view texto);
std::string modBCSTToStr(TqmtDeterminacaoBaseIcmsST valor);
TqmtDeterminacaoBaseIcmsST StrTomodBCST(bool& ok, std::string_view texto);
std::string motDesICMSToStr(TqmtMotivoDesoneracaoICMS valor);
TqmtMotivoDesoneracaoICMS StrTomotDesICMS(bool& ok, std::string_view texto);
std::string CRTToStr(TqmtCRT valor);
TqmtCRT StrToCRT(bool& ok, std::string_view texto);
std::string RegTribISSQNToStr(TqmtRegTribISSQN valor);
TqmtRegTribISSQN StrToRegTribISSQN(bool& ok, std::string_view texto);
std::string indIncentivoToStr(TqmtindIncentivo valor);
TqmtindIncentivo StrToindIncentivo(bool& ok, std::string_view texto);
std::string ISSQNcSitTribToStr(TqmtISSQNcSitTrib valor);
TqmtISSQNcSitTrib StrToISSQNcSitTrib(bool& ok, std::string_view texto);
std::string indISSToStr(TqmtindISS valor);
TqmtindISS StrToindISS(bool& ok, std::string_view texto);
std::string indSomaPISSTToStr(TIndSomaPISST valor);
TIndSomaPISST StrToindSomaPISST(bool& ok, std::string_view texto);
std::string indSomaCOFINSSTToStr(TIndSomaCOFINSST valor);
TIndSomaCOFINSST StrToindSomaCOFINSST(bool& ok, std::string_view texto);
std::string motRedAdRemToStr(TmotRedAdRem valor);
TmotRedAdRem StrTomotRedAdRem(bool& ok, std::string_view texto);
std::string indImportToStr(TindImport valor);
TindImport StrToindImport(bool& ok, std::string_view texto);

}  // namespace quil
