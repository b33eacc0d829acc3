/*
 * Checks enum-to-text and text-to-enum conversions against tables that spell out every expected
 * code by hand. TodasAsTabelas builds one TabelaEsperada per conversion, with the enum type
 * reduced to an int ordinal so that a single fixture can carry them all, and the instantiation at
 * the end runs each test once per table. The first test walks the writing rows, and there row
 * order matters because it stands for the enum's declaration order. The other two walk the reading
 * rows, one for texts that must be accepted and one for texts that must be refused.
 */
#include <gtest/gtest.h>

#include "foundation/runtime/Utf8.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoImpostos.h"
#include "nfe/model/ConversaoNFe.h"
#include "tests/nfe/model/TabelaCodigos.h"

namespace quil::teste {
namespace {

// Each element comes from a lambda that is called on the spot, so the names brought in by its
// using enum end with that lambda. Prefixes such as ti, ta, ii and ip recur across several of
// these enums, and one shared scope would let their members collide. The vector is built from a
// braced list, which copies its elements, so TabelaEsperada has to stay copyable.
std::vector<TabelaEsperada> TodasAsTabelas() {
  return {
      [] {
        using enum TqmtTipoAmbiente;
        // Tabela takes plain function pointers, so a conversion whose parameter or return type
        // changes stops the build here instead of failing a test. The rows give taProducao ordinal
        // 0 and taHomologacao ordinal 1, so ordinal 0 must write "1", ordinal 1 must write "2",
        // and ordinal 2, one past the end, must write an empty text.
        return Tabela<TqmtTipoAmbiente>("TpAmb", TpAmbToStr, StrToTpAmb, {{taProducao, "1"}, {taHomologacao, "2"}},
                                        taProducao);
      }(),
      [] {
        using enum TqmtTipoEmissao;
        // The nine codes run one ahead of the ordinals: teNormal is 0 and writes "1", teOffLine is
        // 8 and writes "9". Ordinal 9 is already past the end and must write an empty text, so the
        // code must not be taken for the ordinal.
        return Tabela<TqmtTipoEmissao>("TpEmis", TpEmisToStr, StrToTpEmis,
                                       {{teNormal, "1"},
                                        {teContingencia, "2"},
                                        {teSCAN, "3"},
                                        {teDPEC, "4"},
                                        {teFSDA, "5"},
                                        {teSVCAN, "6"},
                                        {teSVCRS, "7"},
                                        {teSVCSP, "8"},
                                        {teOffLine, "9"}},
                                       teNormal);
      }(),
      [] {
        using enum TqmtTipoImpressao;
        // Code and ordinal coincide here, from 0 to 5. Both "0" and a refused text such as "#"
        // give tiSemGeracao, so only the ok flag tells a real "0" from a bad input.
        return Tabela<TqmtTipoImpressao>("TpImp", TpImpToStr, StrToTpImp,
                                         {{tiSemGeracao, "0"},
                                          {tiRetrato, "1"},
                                          {tiPaisagem, "2"},
                                          {tiSimplificado, "3"},
                                          {tiNFCe, "4"},
                                          {tiMsgEletronica, "5"}},
                                         tiSemGeracao);
      }(),
      [] {
        using enum TqmtProcessoEmissao;
        // No row reads an empty text, so "" joins the texts that must be refused, with
        // peAplicativoContribuinte as the value and ok set to false.
        return Tabela<TqmtProcessoEmissao>("procEmi", procEmiToStr, StrToprocEmi,
                                           {{peAplicativoContribuinte, "0"},
                                            {peAvulsaFisco, "1"},
                                            {peAvulsaContribuinte, "2"},
                                            {peContribuinteAplicativoFisco, "3"}},
                                           peAplicativoContribuinte);
      }(),
      [] {
        using enum TqmtTipoNFe;
        return Tabela<TqmtTipoNFe>("tpNF", tpNFToStr, StrToTpNF, {{tnEntrada, "0"}, {tnSaida, "1"}}, tnEntrada);
      }(),
      [] {
        using enum TqmtindIEDest;
        // The codes jump from "2" to "9" while the ordinals stay dense: inNaoContribuinte is
        // ordinal 2 and writes "9". Turning the digit into a number and casting it would therefore
        // not give the member.
        return Tabela<TqmtindIEDest>("indIEDest", indIEDestToStr, StrToindIEDest,
                                     {{inContribuinte, "1"}, {inIsento, "2"}, {inNaoContribuinte, "9"}},
                                     inContribuinte);
      }(),
      [] {
        using enum TtpIntegra;
        // The empty code is an ordinary row that works both ways, so "" must read as
        // tiNaoInformado with ok true. "#" gives the same value with ok false. The refusal test
        // also builds a single space from this row, and that must be refused too.
        return Tabela<TtpIntegra>("tpIntegra", tpIntegraToStr, StrTotpIntegra,
                                  {{tiNaoInformado, ""}, {tiPagIntegrado, "1"}, {tiPagNaoIntegrado, "2"}},
                                  tiNaoInformado);
      }(),
      [] {
        using enum TIndicadorEx;
        // Declaration order puts tieSim before tieNao, so ordinal 1 writes "1" and ordinal 2
        // writes "0". Sorting these rows by code would break the ordinal check.
        return Tabela<TIndicadorEx>("TIndicadorEx", TIndicadorExToStr, StrToTIndicadorEx,
                                    {{tieNenhum, ""}, {tieSim, "1"}, {tieNao, "0"}}, tieNenhum);
      }(),
      [] {
        using enum TqmtOrigemMercadoria;
        // The empty code belongs to oeVazio, the last member at ordinal 10, while the fallback is
        // oeNacional at ordinal 0. So "" gives 10 with ok true, and "#" gives 0 with ok false, the
        // same value that "0" gives with ok true.
        return Tabela<TqmtOrigemMercadoria>("Orig", OrigToStr, StrToOrig,
                                            {{oeNacional, "0"},
                                             {oeEstrangeiraImportacaoDireta, "1"},
                                             {oeEstrangeiraAdquiridaBrasil, "2"},
                                             {oeNacionalConteudoImportacaoSuperior40, "3"},
                                             {oeNacionalProcessosBasicos, "4"},
                                             {oeNacionalConteudoImportacaoInferiorIgual40, "5"},
                                             {oeEstrangeiraImportacaoDiretaSemSimilar, "6"},
                                             {oeEstrangeiraAdquiridaBrasilSemSimilar, "7"},
                                             {oeNacionalConteudoImportacaoSuperior70, "8"},
                                             {oeReservadoParaUsoFuturo, "9"},
                                             {oeVazio, ""}},
                                            oeNacional);
      }(),
      [] {
        using enum TqmtCSTIcms;
        // Several members write the same code, so writing and then reading does not always return
        // to the start: cstPart10 writes "10", but "10" reads as cst10, and only "10part" reads as
        // cstPart10. In the same way cstICMSOutraUF writes "90" and is read from "91". Rows marked
        // Escreve keep such members out of the reading tests, and rows marked Le add the texts
        // that lead back to them. The members from cst01 to cst74 at the end write an empty text,
        // yet "" reads as cstVazio, ordinal 17, which is also the fallback.
        return Tabela<TqmtCSTIcms>("CSTICMS", CSTICMSToStr, StrToCSTICMS,
                                   {{cst00, "00"},
                                    {cst10, "10"},
                                    {cst20, "20"},
                                    {cst30, "30"},
                                    {cst40, "40"},
                                    {cst41, "41"},
                                    {cst45, "45"},
                                    {cst50, "50"},
                                    {cst51, "51"},
                                    {cst60, "60"},
                                    {cst70, "70"},
                                    {cst80, "80"},
                                    {cst81, "81"},
                                    {cst90, "90"},
                                    {cstPart10, "10", Sentido::Escreve},
                                    {cstPart90, "90", Sentido::Escreve},
                                    {cstRep41, "41", Sentido::Escreve},
                                    {cstVazio, ""},
                                    {cstICMSOutraUF, "90", Sentido::Escreve},
                                    {cstICMSSN, "SN"},
                                    {cstRep60, "60", Sentido::Escreve},
                                    {cst02, "02"},
                                    {cst15, "15"},
                                    {cst53, "53"},
                                    {cst61, "61"},
                                    {cst01, "", Sentido::Escreve},
                                    {cst12, "", Sentido::Escreve},
                                    {cst13, "", Sentido::Escreve},
                                    {cst14, "", Sentido::Escreve},
                                    {cst21, "", Sentido::Escreve},
                                    {cst72, "", Sentido::Escreve},
                                    {cst73, "", Sentido::Escreve},
                                    {cst74, "", Sentido::Escreve},
                                    {cstICMSOutraUF, "91", Sentido::Le},
                                    {cstPart10, "10part", Sentido::Le},
                                    {cstPart90, "90part", Sentido::Le},
                                    {cstRep41, "41rep", Sentido::Le},
                                    {cstRep60, "60rep", Sentido::Le}},
                                   cstVazio);
      }(),
      [] {
        using enum TqmtCSOSNIcms;
        // csosnVazio is at once the first member, the owner of the empty code and the fallback. An
        // empty text and an unknown one thus give the same value, 0, and differ only in ok.
        return Tabela<TqmtCSOSNIcms>("CSOSNIcms", CSOSNIcmsToStr, StrToCSOSNIcms,
                                     {{csosnVazio, ""},
                                      {csosn101, "101"},
                                      {csosn102, "102"},
                                      {csosn103, "103"},
                                      {csosn201, "201"},
                                      {csosn202, "202"},
                                      {csosn203, "203"},
                                      {csosn300, "300"},
                                      {csosn400, "400"},
                                      {csosn500, "500"},
                                      {csosn900, "900"}},
                                     csosnVazio);
      }(),
      [] {
        using enum TqmtCstPis;
        // The 33 codes have gaps, so ordinals and codes drift apart: pis09 is ordinal 8 and the
        // next member, pis49, is ordinal 9. The leading zero is part of the text, since codes are
        // compared as strings. With no empty row, "" must be refused and give pis01.
        return Tabela<TqmtCstPis>(
            "CSTPIS", CSTPISToStr, StrToCSTPIS,
            {{pis01, "01"}, {pis02, "02"}, {pis03, "03"}, {pis04, "04"}, {pis05, "05"}, {pis06, "06"}, {pis07, "07"},
             {pis08, "08"}, {pis09, "09"}, {pis49, "49"}, {pis50, "50"}, {pis51, "51"}, {pis52, "52"}, {pis53, "53"},
             {pis54, "54"}, {pis55, "55"}, {pis56, "56"}, {pis60, "60"}, {pis61, "61"}, {pis62, "62"}, {pis63, "63"},
             {pis64, "64"}, {pis65, "65"}, {pis66, "66"}, {pis67, "67"}, {pis70, "70"}, {pis71, "71"}, {pis72, "72"},
             {pis73, "73"}, {pis74, "74"}, {pis75, "75"}, {pis98, "98"}, {pis99, "99"}},
            pis01);
      }(),
      [] {
        using enum TqmtCstCofins;
        // The same 33 codes stand at the same ordinals as in the CSTPIS table, but over a separate
        // enum with its own pair of conversions. A change to one of the two conversions has to be
        // followed in its own table only.
        return Tabela<TqmtCstCofins>(
            "CSTCOFINS", CSTCOFINSToStr, StrToCSTCOFINS,
            {{cof01, "01"}, {cof02, "02"}, {cof03, "03"}, {cof04, "04"}, {cof05, "05"}, {cof06, "06"}, {cof07, "07"},
             {cof08, "08"}, {cof09, "09"}, {cof49, "49"}, {cof50, "50"}, {cof51, "51"}, {cof52, "52"}, {cof53, "53"},
             {cof54, "54"}, {cof55, "55"}, {cof56, "56"}, {cof60, "60"}, {cof61, "61"}, {cof62, "62"}, {cof63, "63"},
             {cof64, "64"}, {cof65, "65"}, {cof66, "66"}, {cof67, "67"}, {cof70, "70"}, {cof71, "71"}, {cof72, "72"},
             {cof73, "73"}, {cof74, "74"}, {cof75, "75"}, {cof98, "98"}, {cof99, "99"}},
            cof01);
      }(),
      [] {
        using enum TqmtCstIpi;
        // The rows follow the enum and not the numeric order: ipi00, ipi49, ipi50 and ipi99 take
        // ordinals 0 to 3, and ipi01 comes after them at 4. Moving ipi01 up to second place would
        // make the first test compare its ordinal 4 with 1 and fail.
        return Tabela<TqmtCstIpi>("CSTIPI", CSTIPIToStr, StrToCSTIPI,
                                  {{ipi00, "00"},
                                   {ipi49, "49"},
                                   {ipi50, "50"},
                                   {ipi99, "99"},
                                   {ipi01, "01"},
                                   {ipi02, "02"},
                                   {ipi03, "03"},
                                   {ipi04, "04"},
                                   {ipi05, "05"},
                                   {ipi51, "51"},
                                   {ipi52, "52"},
                                   {ipi53, "53"},
                                   {ipi54, "54"},
                                   {ipi55, "55"}},
                                  ipi00);
      }(),
      [] {
        using enum TqmtDeterminacaoBaseIcms;
        // The empty code has a member of its own, dbiNenhum at ordinal 4, so it takes part in the
        // declaration-order count. The fallback is still dbiMargemValorAgregado: "" gives 4 with
        // ok true, "#" gives 0 with ok false.
        return Tabela<TqmtDeterminacaoBaseIcms>("modBC", modBCToStr, StrTomodBC,
                                                {{dbiMargemValorAgregado, "0"},
                                                 {dbiPauta, "1"},
                                                 {dbiPrecoTabelado, "2"},
                                                 {dbiValorOperacao, "3"},
                                                 {dbiNenhum, ""}},
                                                dbiMargemValorAgregado);
      }(),
      [] {
        using enum TqmtDeterminacaoBaseIcmsST;
        // This enum has no member for the empty code, so its last row uses the "not given" value,
        // ordinal 255. That row is left out of the order count, which ends at 7 after the seven
        // real members. Ordinal 7 must write an empty text as past the end, and 255 must write one
        // as its own code; reading "" must give 255 with ok true.
        return Tabela<TqmtDeterminacaoBaseIcmsST>("modBCST", modBCSTToStr, StrTomodBCST,
                                                  {{dbisPrecoTabelado, "0"},
                                                   {dbisListaNegativa, "1"},
                                                   {dbisListaPositiva, "2"},
                                                   {dbisListaNeutra, "3"},
                                                   {dbisMargemValorAgregado, "4"},
                                                   {dbisPauta, "5"},
                                                   {dbisValordaOperacao, "6"},
                                                   {NaoInformado<TqmtDeterminacaoBaseIcmsST>, ""}},
                                                  dbisPrecoTabelado);
      }(),
      [] {
        using enum TqmtMotivoDesoneracaoICMS;
        // Codes of one and two digits start alike, "1" beside "10", "11", "12" and "16", so
        // reading has to match the whole text and not a prefix. After "12" the codes jump while
        // the ordinals do not: mdiOlimpiadaRio2016 is ordinal 12 with "16", and mdiSolicitadoFisco
        // is ordinal 13 with "90".
        return Tabela<TqmtMotivoDesoneracaoICMS>("motDesICMS", motDesICMSToStr, StrTomotDesICMS,
                                                 {{mdiTaxi, "1"},
                                                  {mdiDeficienteFisico, "2"},
                                                  {mdiProdutorAgropecuario, "3"},
                                                  {mdiFrotistaLocadora, "4"},
                                                  {mdiDiplomaticoConsular, "5"},
                                                  {mdiAmazoniaLivreComercio, "6"},
                                                  {mdiSuframa, "7"},
                                                  {mdiVendaOrgaosPublicos, "8"},
                                                  {mdiOutros, "9"},
                                                  {mdiDeficienteCondutor, "10"},
                                                  {mdiDeficienteNaoCondutor, "11"},
                                                  {mdiOrgaoFomento, "12"},
                                                  {mdiOlimpiadaRio2016, "16"},
                                                  {mdiSolicitadoFisco, "90"},
                                                  {NaoInformado<TqmtMotivoDesoneracaoICMS>, ""}},
                                                 mdiTaxi);
      }(),
      [] {
        using enum TqmtCRT;
        // The last row only reads: an empty text is accepted as crtRegimeNormal with ok true,
        // while that member itself writes "3". The fallback is crtRegimeNormal too, ordinal 2 and
        // not the first row, so "" and "#" give the same value and differ in ok.
        return Tabela<TqmtCRT>("CRT", CRTToStr, StrToCRT,
                               {{crtSimplesNacional, "1"},
                                {crtSimplesExcessoReceita, "2"},
                                {crtRegimeNormal, "3"},
                                {crtMEI, "4"},
                                {crtRegimeNormal, "", Sentido::Le}},
                               crtRegimeNormal);
      }(),
      [] {
        using enum TqmtRegTribISSQN;
        // RTISSNenhum is declared last but carries "0", so "0" reads as ordinal 6 and "1" as
        // ordinal 0. It is also the fallback, which makes 6 the value expected for any refused
        // text.
        return Tabela<TqmtRegTribISSQN>("RegTribISSQN", RegTribISSQNToStr, StrToRegTribISSQN,
                                        {{RTISSMicroempresaMunicipal, "1"},
                                         {RTISSEstimativa, "2"},
                                         {RTISSSociedadeProfissionais, "3"},
                                         {RTISSCooperativa, "4"},
                                         {RTISSMEI, "5"},
                                         {RTISSMEEPP, "6"},
                                         {RTISSNenhum, "0"}},
                                        RTISSNenhum);
      }(),
      [] {
        using enum TqmtindIncentivo;
        // A refused text gives iiSim, the same value that "1" gives. A caller that does not look
        // at ok would take a bad input for a yes.
        return Tabela<TqmtindIncentivo>("indIncentivo", indIncentivoToStr, StrToindIncentivo,
                                        {{iiSim, "1"}, {iiNao, "2"}}, iiSim);
      }(),
      [] {
        using enum TqmtISSQNcSitTrib;
        // With letter codes the case variants become real checks: "n" and "N" must both read as
        // ISSQNcSitTribNORMAL, while writing must give the capital letter.
        return Tabela<TqmtISSQNcSitTrib>("ISSQNcSitTrib", ISSQNcSitTribToStr, StrToISSQNcSitTrib,
                                         {{ISSQNcSitTribVazio, ""},
                                          {ISSQNcSitTribNORMAL, "N"},
                                          {ISSQNcSitTribRETIDA, "R"},
                                          {ISSQNcSitTribSUBSTITUTA, "S"},
                                          {ISSQNcSitTribISENTA, "I"}},
                                         ISSQNcSitTribVazio);
      }(),
      [] {
        using enum TqmtindISS;
        // Codes run one ahead of the ordinals, so iiExigivel is ordinal 0 with "1" and
        // iiExigSuspProcessoAdm is ordinal 6 with "7".
        return Tabela<TqmtindISS>("indISS", indISSToStr, StrToindISS,
                                  {{iiExigivel, "1"},
                                   {iiNaoIncidencia, "2"},
                                   {iiIsencao, "3"},
                                   {iiExportacao, "4"},
                                   {iiImunidade, "5"},
                                   {iiExigSuspDecisaoJudicial, "6"},
                                   {iiExigSuspProcessoAdm, "7"}},
                                  iiExigivel);
      }(),
      [] {
        using enum TIndSomaPISST;
        // The empty member comes first and pushes the others up, so here the code is one behind
        // the ordinal: ordinal 1 writes "0" and ordinal 2 writes "1".
        return Tabela<TIndSomaPISST>("indSomaPISST", indSomaPISSTToStr, StrToindSomaPISST,
                                     {{ispNenhum, ""}, {ispPISSTNaoCompoe, "0"}, {ispPISSTCompoe, "1"}}, ispNenhum);
      }(),
      [] {
        using enum TIndSomaCOFINSST;
        // Same layout as indSomaPISST, over its own enum: "0" must read as ordinal 1, while "#"
        // gives ordinal 0 with ok false.
        return Tabela<TIndSomaCOFINSST>("indSomaCOFINSST", indSomaCOFINSSTToStr, StrToindSomaCOFINSST,
                                        {{iscNenhum, ""}, {iscCOFINSSTNaoCompoe, "0"}, {iscCOFINSSTCompoe, "1"}},
                                        iscNenhum);
      }(),
      [] {
        using enum TmotRedAdRem;
        // With only two members the codes still are not consecutive: motOutros is ordinal 1 and
        // writes "9".
        return Tabela<TmotRedAdRem>("motRedAdRem", motRedAdRemToStr, StrTomotRedAdRem,
                                    {{motTranspColetivo, "1"}, {motOutros, "9"}}, motTranspColetivo);
      }(),
      [] {
        using enum TindImport;
        return Tabela<TindImport>("indImport", indImportToStr, StrToindImport, {{iiNacional, "0"}, {iiImportado, "1"}},
                                  iiNacional);
      }(),
      [] {
        using enum TqmtTipoAutor;
        // Codes "4", "7" and "8" have no row, so the ordinals fall behind: taFisco is 3 with "5",
        // taRFB is 4 with "6" and taOutros is 5 with "9".
        return Tabela<TqmtTipoAutor>("TipoAutor", TipoAutorToStr, StrToTipoAutor,
                                     {{taEmpresaEmitente, "1"},
                                      {taEmpresaDestinataria, "2"},
                                      {taEmpresa, "3"},
                                      {taFisco, "5"},
                                      {taRFB, "6"},
                                      {taOutros, "9"}},
                                     taEmpresaEmitente);
      }(),
      [] {
        using enum TAutorizacao;
        // An empty text means taNaoInformar, ordinal 2, and is accepted. An unknown text falls
        // back to taNaoPermite, ordinal 0, with ok false, so the two cases differ in value as well
        // as in the flag.
        return Tabela<TAutorizacao>("Autorizacao", AutorizacaoToStr, StrToAutorizacao,
                                    {{taNaoPermite, "0"}, {taPermite, "1"}, {taNaoInformar, ""}}, taNaoPermite);
      }(),
      [] {
        using enum TtpMotivo;
        return Tabela<TtpMotivo>("tpMotivo", tpMotivoToStr, StrTotpMotivo,
                                 {{tmNaoEncontrado, "1"}, {tmRecusa, "2"}, {tmInexistente, "3"}, {tmOutro, "4"}},
                                 tmNaoEncontrado);
      }(),
      [] {
        using enum TqmtFinalidadeNFe;
        // No row reads "", so an empty text must be refused. It then gives fnNormal, just as "1"
        // does, and only ok shows the difference.
        return Tabela<TqmtFinalidadeNFe>("FinNFe", FinNFeToStr, StrToFinNFe,
                                         {{fnNormal, "1"},
                                          {fnComplementar, "2"},
                                          {fnAjuste, "3"},
                                          {fnDevolucao, "4"},
                                          {fnCredito, "5"},
                                          {fnDebito, "6"}},
                                         fnNormal);
      }(),
      [] {
        using enum TqmtDestinoOperacao;
        return Tabela<TqmtDestinoOperacao>("DestinoOperacao", DestinoOperacaoToStr, StrToDestinoOperacao,
                                           {{doInterna, "1"}, {doInterestadual, "2"}, {doExterior, "3"}}, doInterna);
      }(),
      [] {
        using enum TqmtConsumidorFinal;
        return Tabela<TqmtConsumidorFinal>("ConsumidorFinal", ConsumidorFinalToStr, StrToConsumidorFinal,
                                           {{cfNao, "0"}, {cfConsumidorFinal, "1"}}, cfNao);
      }(),
      [] {
        using enum TqmtPresencaComprador;
        // Code and ordinal agree up to 5 and part at the last row, where pcOutros is ordinal 6 and
        // writes "9". A plain cast would pass for the first six members and fail only there.
        return Tabela<TqmtPresencaComprador>("PresencaComprador", PresencaCompradorToStr, StrToPresencaComprador,
                                             {{pcNao, "0"},
                                              {pcPresencial, "1"},
                                              {pcInternet, "2"},
                                              {pcTeleatendimento, "3"},
                                              {pcEntregaDomicilio, "4"},
                                              {pcPresencialForaEstabelecimento, "5"},
                                              {pcOutros, "9"}},
                                             pcNao);
      }(),
      [] {
        using enum TindIntermed;
        // iiSemOperacao owns the empty code and is the fallback, so "" and "#" both give ordinal
        // 0, the first with ok true and the second with ok false.
        return Tabela<TindIntermed>(
            "IndIntermed", IndIntermedToStr, StrToIndIntermed,
            {{iiSemOperacao, ""}, {iiOperacaoSemIntermediador, "0"}, {iiOperacaoComIntermediador, "1"}}, iiSemOperacao);
      }(),
      [] {
        using enum TqmtIndicadorPagamento;
        // ipNenhum is a real member at ordinal 3, not the 255 row, so it counts in the order check
        // and the probe past the end is ordinal 4. The fallback is ipVista, so "#" must not read
        // as ipNenhum.
        return Tabela<TqmtIndicadorPagamento>("Indpag", IndpagToStr, StrToIndpag,
                                              {{ipVista, "0"}, {ipPrazo, "1"}, {ipOutras, "2"}, {ipNenhum, ""}},
                                              ipVista);
      }(),
      [] {
        using enum TqmtIndEscala;
        // "s" and "n" must read like "S" and "N". An unknown text gives ieRelevante, the value of
        // "S", and not ieNenhum.
        return Tabela<TqmtIndEscala>("IndEscala", IndEscalaToStr, StrToIndEscala,
                                     {{ieRelevante, "S"}, {ieNaoRelevante, "N"}, {ieNenhum, ""}}, ieRelevante);
      }(),
      [] {
        using enum TqmtTipoViaTransp;
        // Codes have no padding: tvMeiosProprios is ordinal 8 with "9" and tvEntradaSaidaFicta is
        // ordinal 9 with "10".
        return Tabela<TqmtTipoViaTransp>("TipoViaTransp", TipoViaTranspToStr, StrToTipoViaTransp,
                                         {{tvMaritima, "1"},
                                          {tvFluvial, "2"},
                                          {tvLacustre, "3"},
                                          {tvAerea, "4"},
                                          {tvPostal, "5"},
                                          {tvFerroviaria, "6"},
                                          {tvRodoviaria, "7"},
                                          {tvConduto, "8"},
                                          {tvMeiosProprios, "9"},
                                          {tvEntradaSaidaFicta, "10"},
                                          {tvCourier, "11"},
                                          {tvEmMaos, "12"},
                                          {tvPorReboque, "13"}},
                                         tvMaritima);
      }(),
      [] {
        using enum TqmtTipoIntermedio;
        return Tabela<TqmtTipoIntermedio>("TipoIntermedio", TipoIntermedioToStr, StrToTipoIntermedio,
                                          {{tiContaPropria, "1"}, {tiContaOrdem, "2"}, {tiEncomenda, "3"}},
                                          tiContaPropria);
      }(),
      [] {
        using enum TqmtTipoOperacao;
        // toOutros is declared last with "0", so "0" reads as ordinal 3, while the fallback at
        // ordinal 0 belongs to "1".
        return Tabela<TqmtTipoOperacao>(
            "tpOP", tpOPToStr, StrTotpOP,
            {{toVendaConcessionaria, "1"}, {toFaturamentoDireto, "2"}, {toVendaDireta, "3"}, {toOutros, "0"}},
            toVendaConcessionaria);
      }(),
      [] {
        using enum TqmtCondicaoVeiculo;
        return Tabela<TqmtCondicaoVeiculo>("condVeic", condVeicToStr, StrTocondVeic,
                                           {{cvAcabado, "1"}, {cvInacabado, "2"}, {cvSemiAcabado, "3"}}, cvAcabado);
      }(),
      [] {
        using enum TqmtTipoArma;
        return Tabela<TqmtTipoArma>("tpArma", tpArmaToStr, StrTotpArma, {{taUsoPermitido, "0"}, {taUsoRestrito, "1"}},
                                    taUsoPermitido);
      }(),
      [] {
        using enum TqmtECFModRef;
        // Codes mix a digit and a letter, so the case test also reads "2b", "2c" and "2d". Writing
        // must still give the capital form.
        return Tabela<TqmtECFModRef>(
            "ECFModRef", ECFModRefToStr, StrToECFModRef,
            {{ECFModRefVazio, ""}, {ECFModRef2B, "2B"}, {ECFModRef2C, "2C"}, {ECFModRef2D, "2D"}}, ECFModRefVazio);
      }(),
      [] {
        using enum TqmtIndicadorProcesso;
        // The ordinals leave the codes at the last row: ipOutros is ordinal 5 and writes "9".
        return Tabela<TqmtIndicadorProcesso>("indProc", indProcToStr, StrToindProc,
                                             {{ipSEFAZ, "0"},
                                              {ipJusticaFederal, "1"},
                                              {ipJusticaEstadual, "2"},
                                              {ipSecexRFB, "3"},
                                              {ipCONFAZ, "4"},
                                              {ipOutros, "9"}},
                                             ipSEFAZ);
      }(),
      [] {
        using enum TtpAto;
        // Codes are two-character texts, so taTermoAcordo, ordinal 1, must write "08" with its
        // zero. The empty code belongs to the first member, which is also the fallback.
        return Tabela<TtpAto>("tpAto", tpAtoToStr, StrTotpAto,
                              {{taNenhum, ""},
                               {taTermoAcordo, "08"},
                               {taRegimeEspecial, "10"},
                               {taAutorizacaoEspecifica, "12"},
                               {taAjusteSNIEF, "14"},
                               {taConvenioICMS, "15"}},
                              taNenhum);
      }(),
      [] {
        using enum TqmtModalidadeFrete;
        // mfSemFrete is ordinal 5 and writes "9", while the five rows above it have equal code and
        // ordinal.
        return Tabela<TqmtModalidadeFrete>("modFrete", modFreteToStr, StrTomodFrete,
                                           {{mfContaEmitente, "0"},
                                            {mfContaDestinatario, "1"},
                                            {mfContaTerceiros, "2"},
                                            {mfProprioRemetente, "3"},
                                            {mfProprioDestinatario, "4"},
                                            {mfSemFrete, "9"}},
                                           mfContaEmitente);
      }(),
      [] {
        using enum TqmtFormaPagamento;
        // The last three rows carry "20", "21" and "22" but stand after "99", because they follow
        // the enum's order. fpOutro is ordinal 17 and fpPagamentoInstantaneoEstatico is ordinal
        // 18, so putting the rows in numeric order would fail the ordinal check from "20" on.
        return Tabela<TqmtFormaPagamento>("FormaPagamento", FormaPagamentoToStr, StrToFormaPagamento,
                                          {{fpDinheiro, "01"},
                                           {fpCheque, "02"},
                                           {fpCartaoCredito, "03"},
                                           {fpCartaoDebito, "04"},
                                           {fpCreditoLoja, "05"},
                                           {fpValeAlimentacao, "10"},
                                           {fpValeRefeicao, "11"},
                                           {fpValePresente, "12"},
                                           {fpValeCombustivel, "13"},
                                           {fpDuplicataMercantil, "14"},
                                           {fpBoletoBancario, "15"},
                                           {fpDepositoBancario, "16"},
                                           {fpPagamentoInstantaneo, "17"},
                                           {fpTransfBancario, "18"},
                                           {fpProgramaFidelidade, "19"},
                                           {fpSemPagamento, "90"},
                                           {fpRegimeEspecial, "98"},
                                           {fpOutro, "99"},
                                           {fpPagamentoInstantaneoEstatico, "20"},
                                           {fpCreditoEmLojaPorDevolucao, "21"},
                                           {fpFalhaHardware, "22"}},
                                          fpDinheiro);
      }(),
      [] {
        using enum TqmtIndOperacao;
        return Tabela<TqmtIndOperacao>("IndOperacao", IndOperacaoToStr, StrToIndOperacao,
                                       {{ioConsultaCSC, "1"}, {ioNovoCSC, "2"}, {ioRevogaCSC, "3"}}, ioConsultaCSC);
      }(),
      [] {
        using enum TqmtIndicadorTotal;
        // The codes run against the ordinals: itSomaTotalNFe is 0 and writes "1",
        // itNaoSomaTotalNFe is 1 and writes "0". The fallback is the second row, so a refused text
        // must give 1.
        return Tabela<TqmtIndicadorTotal>("indTot", indTotToStr, StrToindTot,
                                          {{itSomaTotalNFe, "1"}, {itNaoSomaTotalNFe, "0"}}, itNaoSomaTotalNFe);
      }(),
      [] {
        using enum TqmtBandeiraCartao;
        // The 28 members take ordinals 0 to 27, with bcOutros last at 27 and "99". The "not given"
        // row at 255 stays outside that count, so ordinal 28 is the one probed as past the end. An
        // empty text must read as 255 with ok true, while an unknown one gives bcVisa with ok
        // false.
        return Tabela<TqmtBandeiraCartao>("BandeiraCartao", BandeiraCartaoToStr, StrToBandeiraCartao,
                                          {{bcVisa, "01"},
                                           {bcMasterCard, "02"},
                                           {bcAmericanExpress, "03"},
                                           {bcSorocred, "04"},
                                           {bcDinersClub, "05"},
                                           {bcElo, "06"},
                                           {bcHipercard, "07"},
                                           {bcAura, "08"},
                                           {bcCabal, "09"},
                                           {bcAlelo, "10"},
                                           {bcBanesCard, "11"},
                                           {bcCalCard, "12"},
                                           {bcCredz, "13"},
                                           {bcDiscover, "14"},
                                           {bcGoodCard, "15"},
                                           {bcGreenCard, "16"},
                                           {bcHiper, "17"},
                                           {bcJcB, "18"},
                                           {bcMais, "19"},
                                           {bcMaxVan, "20"},
                                           {bcPolicard, "21"},
                                           {bcRedeCompras, "22"},
                                           {bcSodexo, "23"},
                                           {bcValeCard, "24"},
                                           {bcVerocheque, "25"},
                                           {bcVR, "26"},
                                           {bcTicket, "27"},
                                           {bcOutros, "99"},
                                           {NaoInformado<TqmtBandeiraCartao>, ""}},
                                          bcVisa);
      }(),
      [] {
        using enum TLayOut;
        // Three members write "RecepcaoEvento", and the text reads back only as LayNFeEventoAN,
        // ordinal 9, so LayNFeCCe and LayNFeEvento are write-only rows. The last three members
        // write an empty text but are not read from it. As no reading row is empty, "" counts as
        // unknown and must give LayNfeRecepcao with ok false.
        return Tabela<TLayOut>("Servico", LayOutToServico, ServicoToLayOut,
                               {{LayNfeRecepcao, "NfeRecepcao"},
                                {LayNfeRetRecepcao, "NfeRetRecepcao"},
                                {LayNfeCancelamento, "NfeCancelamento"},
                                {LayNfeInutilizacao, "NfeInutilizacao"},
                                {LayNfeConsulta, "NfeConsultaProtocolo"},
                                {LayNfeStatusServico, "NfeStatusServico"},
                                {LayNfeCadastro, "NfeConsultaCadastro"},
                                {LayNFeCCe, "RecepcaoEvento", Sentido::Escreve},
                                {LayNFeEvento, "RecepcaoEvento", Sentido::Escreve},
                                {LayNFeEventoAN, "RecepcaoEvento"},
                                {LayNFeConsNFeDest, "NfeConsultaDest"},
                                {LayNFeDownloadNFe, "NfeDownloadNF"},
                                {LayNfeAutorizacao, "NfeAutorizacao"},
                                {LayNfeRetAutorizacao, "NfeRetAutorizacao"},
                                {LayAdministrarCSCNFCe, "AdministrarCSCNFCe"},
                                {LayDistDFeInt, "NFeDistribuicaoDFe"},
                                {LayNFCeEPEC, "EventoEPEC"},
                                {LayNFeURLQRCode, "", Sentido::Escreve},
                                {LayURLConsultaNFe, "", Sentido::Escreve},
                                {LayURLConsultaNFCe, "", Sentido::Escreve}},
                               LayNfeRecepcao);
      }(),
      [] {
        using enum TqmtModeloDF;
        // The codes bear no relation to the ordinals: moNFe is 0 with "55" and moNFCe is 1 with
        // "65".
        return Tabela<TqmtModeloDF>("ModeloDF", ModeloDFToStr, StrToModeloDF, {{moNFe, "55"}, {moNFCe, "65"}}, moNFe);
      }(),
      [] {
        using enum TqmtVersaoDF;
        // The nullptr leaves ParaValor empty, so the two reading tests return early for this
        // table. The explicit template argument is needed here, since E cannot be deduced from
        // nullptr. Rows again follow the declaration order, with "3.10" at ordinal 2 between
        // "3.00" and "4.00".
        return Tabela<TqmtVersaoDF>("VersaoDF", VersaoDFToStr, nullptr,
                                    {{ve200, "2.00"}, {ve300, "3.00"}, {ve310, "3.10"}, {ve400, "4.00"}}, ve200);
      }(),
      [] {
        using enum TqmtVersaoQrCode;
        // This conversion also goes only from value to text. The fallback has to be passed because
        // Tabela requires it, but only the refusal test reads it, and that test returns before
        // doing so.
        return Tabela<TqmtVersaoQrCode>("VersaoQrCode", VersaoQrCodeToStr, nullptr,
                                        {{veqr000, "0"}, {veqr100, "1"}, {veqr200, "2"}, {veqr300, "3"}}, veqr000);
      }(),
  };
}

// Holds no state of its own: GetParam hands each test one table, and each pairing of a test with a
// table is run and reported separately.
class TabelaEstiloA : public testing::TestWithParam<TabelaEsperada> {};

// True for the rows that take part in reading, Ambos and Le. Write-only rows are left out because
// their code either belongs to another member when read or is not accepted as a text for them.
bool Le(const Linha& l) { return l.Direcao != Sentido::Escreve; }

// Checks that the writing rows cover ordinals 0, 1, 2 and so on without a gap, and that each one
// writes its code. Members inserted, removed or reordered in the enum therefore show up even where
// the codes still match.
TEST_P(TabelaEstiloA, EveryMemberWritesItsCodeInDeclarationOrder) {
  const TabelaEsperada& t = GetParam();
  // Ordinal the next real member must have; after the loop it equals the number of members that
  // were listed.
  int proximo = 0;
  for (const Linha& l : t.Linhas) {
    // A read-only row names a member already listed among the writing rows. Counting it would push
    // the sequence forward and compare that member with a second code.
    if (l.Direcao == Sentido::Le) continue;
    // The "not given" value has ordinal 255, far from the dense sequence, so it must not use up a
    // number. Its text is still checked below.
    if (l.Ordinal != kOrdinalNaoInformado) {
      // The increment happens once per member even when the comparison fails, because EXPECT_EQ
      // evaluates its arguments once and lets the test go on. A single misplaced row thus does not
      // hide the state of the rows after it.
      EXPECT_EQ(l.Ordinal, proximo++) << l.Codigo;
    }
    EXPECT_EQ(t.ParaTexto(l.Ordinal), l.Codigo) << "ordinal " << l.Ordinal;
  }
  // Also catches a member appended to the enum without a row: if TpAmb gained a third one writing
  // "3", ordinal 2 would give "3" here instead of an empty text. A new member that writes an empty
  // text would pass unnoticed.
  EXPECT_EQ(t.ParaTexto(proximo), "") << "an ordinal past the last member";
}

// Reads each accepted code as written, in lower case and in upper case, and expects the same
// member each time. Codes made only of digits give the same text three times; letter codes such as
// "SN" or "10part" are where the variants matter.
TEST_P(TabelaEstiloA, EveryCodeReadsBackWhateverItsCase) {
  const TabelaEsperada& t = GetParam();
  // Calling an empty std::function throws std::bad_function_call, so this has to come before the
  // first use of ParaValor.
  if (!t.ParaValor) return;  // value to text only
  for (const Linha& l : t.Linhas) {
    // Without this, cstPart10 would be expected back from "10", which reads as cst10.
    if (!Le(l)) continue;
    for (const std::string& texto : {l.Codigo, LowerCase(l.Codigo), UpperCase(l.Codigo)}) {
      // Starts as false so that the later check passes only if the conversion itself sets it to
      // true.
      bool ok = false;
      EXPECT_EQ(t.ParaValor(ok, texto), l.Ordinal) << '"' << texto << '"';
      EXPECT_TRUE(ok) << '"' << texto << '"';
    }
  }
}

// Gathers texts that no reading row of the table holds, and expects each to give the table's
// Padrao and to clear ok. The value compared is Padrao and not the ordinal of Linhas[0]: for CRT
// it is 2, and for CSTICMS it is 17.
TEST_P(TabelaEstiloA, AnUnknownTextGivesTheFirstRowsValueAndNotOk) {
  const TabelaEsperada& t = GetParam();
  if (!t.ParaValor) return;  // value to text only
  // Neither text is a code in any table above. A table that adds one of them as a valid code would
  // need another sample here.
  std::vector<std::string> desconhecidos{"#", "999"};
  // Records whether the table reads an empty text, which decides below whether "" counts as
  // unknown.
  bool temVazio = false;
  for (const Linha& l : t.Linhas) {
    if (!Le(l)) continue;
    // Only reading rows reach this line, so a member that merely writes an empty text, such as
    // LayNFeURLQRCode, does not make "" acceptable.
    temVazio = temVazio || l.Codigo.empty();
    // Reading must not trim: " 1" and "1 " are both unknown even where "1" is valid. For an empty
    // code, both forms become a single space, which must be refused as well.
    desconhecidos.push_back(" " + l.Codigo);
    desconhecidos.push_back(l.Codigo + " ");
  }
  // Tables with an empty reading row, such as Orig or CRT, already require "" to be accepted in
  // the test above, so it is added only for the others.
  if (!temVazio) desconhecidos.push_back("");
  for (const std::string& texto : desconhecidos) {
    // Starts as true, the opposite of the reading test, so a conversion that returns the fallback
    // but leaves the flag alone fails.
    bool ok = true;
    EXPECT_EQ(t.ParaValor(ok, texto), t.Padrao) << '"' << texto << '"';
    EXPECT_FALSE(ok) << '"' << texto << '"';
  }
}

// The lambda turns Nome into the suffix of each test's name. GoogleTest requires these suffixes to
// be unique and made of letters, digits and underscores, so a new table needs a Nome that follows
// this and is not yet taken.
INSTANTIATE_TEST_SUITE_P(Tabelas, TabelaEstiloA, testing::ValuesIn(TodasAsTabelas()),
                         [](const auto& test) { return test.param.Nome; });

}  // namespace
}  // namespace quil::teste
