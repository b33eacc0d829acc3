/*
 * Checks the event-type conversions against one hand-written table that pairs each event with its
 * code, its name and whether the NF-e parser accepts it. The table tests walk it in enumeration
 * order, first turning events into text and then feeding the codes to StrToTpEventoNFe. The
 * registry tests go through StrToTpEventoDFe, which picks a parser by document kind and passes on
 * its result and its ok flag. Registrations are shared state, so a test that adds a parser must
 * use a kind name that no other test relies on.
 */
#include <gtest/gtest.h>

#include "nfe/model/Conversao.h"
#include "nfe/model/ConversaoDFe.h"
#include "nfe/model/ConversaoNFe.h"

namespace quil {
namespace {

struct Evento {
  TqmtTpEvento Membro;
  // Not unique: 110112, 110115, 110116, 110117, 240140, 240150 and 240170 each stand in two rows.
  // A code alone therefore does not identify an event without the document kind.
  std::string_view Codigo;
  // Empty for events whose expected description is the empty string, such as teComprEntrega; their
  // code is still checked.
  std::string_view Descricao;
  // True when StrToTpEventoNFe must turn Codigo back into this very Membro, so of two rows sharing
  // a code at most one can have it set.
  bool NaListaNFe;
};

// The lambda keeps the using enum local to the table, and to_array takes the size from the rows,
// so there is no count to maintain beside them.
constexpr auto kEventos = [] {
  using enum TqmtTpEvento;
  // Row order is part of the test: a row's index must equal the ordinal of its event. An event
  // inserted in the middle of the enumeration needs its row at the same position.
  return std::to_array<Evento>({
      {teNaoMapeado, "-99999", "NaoMapeado", true},
      {teCCe, "110110", "CCe", true},
      {teCancelamento, "110111", "Cancelamento", true},
      {teManifDestConfirmacao, "210200", "ManifDestConfirmacao", true},
      {teManifDestCiencia, "210210", "ManifDestCiencia", true},
      {teManifDestDesconhecimento, "210220", "ManifDestDesconhecimento", true},
      {teManifDestOperNaoRealizada, "210240", "ManifDestOperNaoRealizada", true},
      {teEncerramento, "110112", "Encerramento", false},
      {teEPEC, "110113", "EPEC", false},
      {teInclusaoCondutor, "110114", "InclusaoCondutor", false},
      {teMultiModal, "110160", "MultiModal", false},
      {teRegistroPassagem, "310620", "RegistroPassagem", false},
      {teRegistroPassagemBRId, "510620", "RegistroPassagemBRId", false},
      {teEPECNFe, "110140", "EPECNFe", true},
      {teRegistroCTe, "610600", "RegistroCTe", true},
      {teRegistroPassagemNFeCancelado, "610501", "RegistroPassagemNFeCancelado", false},
      {teRegistroPassagemNFeRFID, "610550", "RegistroPassagemNFeRFID", false},
      {teCTeCancelado, "610601", "CTeCancelado", true},
      {teMDFeCancelado, "610611", "MDFeCancelado", false},
      {teVistoriaSuframa, "990900", "VistoriaSuframa", true},
      {tePedProrrog1, "111500", "PedProrrog1", true},
      {tePedProrrog2, "111501", "PedProrrog2", true},
      {teCanPedProrrog1, "111502", "CanPedProrrog1", true},
      {teCanPedProrrog2, "111503", "CanPedProrrog2", true},
      {teEventoFiscoPP1, "411500", "EventoFiscoPP1", false},
      {teEventoFiscoPP2, "411501", "EventoFiscoPP2", false},
      {teEventoFiscoCPP1, "411502", "EventoFiscoCPP1", false},
      {teEventoFiscoCPP2, "411503", "EventoFiscoCPP2", false},
      {teRegistroPassagemNFe, "610500", "RegistroPassagemNFe", true},
      {teConfInternalizacao, "990910", "ConfInternalizacao", true},
      {teCTeAutorizado, "000000", "CTeAutorizado", false},
      {teMDFeAutorizado, "610610", "MDFeAutorizado", true},
      {tePrestDesacordo, "610110", "PrestDesacordo", false},
      {teGTV, "110170", "GTV", false},
      {teMDFeAutorizado2, "310610", "MDFeAutorizado2", false},
      {teNaoEmbarque, "110115", "NaoEmbarque", false},
      {teMDFeCancelado2, "310611", "MDFeCancelado2", false},
      {teMDFeAutorizadoComCTe, "610614", "MDFeAutorizadoComCTe", true},
      {teRegPasNfeProMDFe, "610510", "RegPasNfeProMDFe", true},
      {teRegPasNfeProMDFeCte, "610514", "RegPasNfeProMDFeCte", true},
      {teRegPasAutMDFeComCte, "610554", "RegPasAutMDFeComCte", true},
      {teCancelamentoMDFeAutComCTe, "610615", "CancelamentoMDFeAutComCTe", true},
      {teAverbacaoExportacao, "790700", "AverbacaoExportacao", true},
      {teAutCteComplementar, "240130", "AutCteComplementar", false},
      {teCancCteComplementar, "240131", "CancCteComplementar", false},
      {teCTeSubstituicao, "240140", "CTeSubstituicao", false},
      {teCTeAnulacao, "240150", "CTeAnulacao", false},
      {teLiberacaoEPEC, "240160", "LiberacaoEPEC", false},
      {teLiberacaoPrazoCanc, "240170", "LiberacaoPrazoCanc", false},
      {teAutorizadoRedespacho, "440130", "AutorizadoRedespacho", false},
      {teautorizadoRedespIntermed, "440140", "AutorizadoRedespIntermed", false},
      {teAutorizadoSubcontratacao, "440150", "AutorizadoSubcontratacao", false},
      {teautorizadoServMultimodal, "440160", "AutorizadoServMultimodal", false},
      {teCancSubst, "110112", "CancelamentoPorSubstituicao", true},
      {teAlteracaoPoltrona, "110116", "AlteracaoPoltrona", false},
      {teComprEntrega, "110180", "", true},
      {teCancComprEntrega, "110181", "", false},
      {teInclusaoDFe, "110115", "", false},
      {teAutorizadoSubstituicao, "240140", "", false},
      {teAutorizadoAjuste, "240150", "", false},
      {teLiberacaoPrazoCancelado, "240170", "", false},
      {tePagamentoOperacao, "110116", "", false},
      {teExcessoBagagem, "110117", "ExcessoBagagem", false},
      {teEncerramentoFisco, "310112", "EncerramentoFisco", false},
      {teComprEntregaNFe, "110130", "ComprEntregaNFe", true},
      {teCancComprEntregaNFe, "110131", "CancComprEntregaNFe", true},
      {teAtorInteressadoNFe, "110150", "AtorInteressadoNFe", true},
      {teComprEntregaCTe, "610130", "ComprEntregaCTe", true},
      {teCancComprEntregaCTe, "610131", "CancComprEntregaCTe", true},
      {teConfirmaServMDFe, "110117", "", false},
      {teAlteracaoPagtoServMDFe, "110118", "", false},
      {teCancPrestDesacordo, "610111", "CancPrestDesacordo", false},
      {teInsucessoEntregaCTe, "110190", "InsucessoEntregaCTe", false},
      {teCancInsucessoEntregaCTe, "110191", "CancInsucessoEntregaCTe", false},
      {teInsucessoEntregaNFe, "110192", "", true},
      {teCancInsucessoEntregaNFe, "110193", "", true},
      {teConcFinanceira, "110750", "ConcFinanceira", true},
      {teCancConcFinanceira, "110751", "CancConcFinanceira", true},
      {teRegistroPassagemMDFe, "510630", "RegistroPassagemMDFe", true},
  });
}();

TEST(TabelaEventos, EveryEventHasItsCodeAndName) {
  for (std::size_t i = 0; i < kEventos.size(); ++i) {
    const Evento& e = kEventos[i];
    // Catches a row out of place: teCCe, for instance, has ordinal 1 and must be the second row.
    EXPECT_EQ(Ordinal(e.Membro), i) << e.Codigo;
    EXPECT_EQ(TpEventoToStr(e.Membro), e.Codigo) << i;
    EXPECT_EQ(TpEventoToDescStr(e.Membro), e.Descricao) << i;
  }
  // The size is the first ordinal past the table, and both conversions must answer it with empty
  // text. An event appended to the enumeration with a code but without a row here would fail this
  // check.
  EXPECT_EQ(TpEventoToStr(static_cast<TqmtTpEvento>(kEventos.size())), "");
  EXPECT_EQ(TpEventoToDescStr(static_cast<TqmtTpEvento>(kEventos.size())), "");
}

TEST(TabelaEventos, TheNFeParserReadsItsOwnCodesOnly) {
  int naLista = 0;
  for (const Evento& e : kEventos) {
    // Starts as the opposite of what a listed or a rejected code must leave in it, so a parser
    // that forgot to write ok would be noticed.
    bool ok = !e.NaListaNFe;
    const TqmtTpEvento lido = StrToTpEventoNFe(ok, e.Codigo);
    if (e.NaListaNFe) {
      ++naLista;
      EXPECT_EQ(lido, e.Membro) << e.Codigo;
      EXPECT_TRUE(ok) << e.Codigo;
    } else if (e.Membro == TqmtTpEvento::teEncerramento) {
      // 110112 is the one code shared by an unmarked row, teEncerramento, and a marked one,
      // teCancSubst. It is accepted here, but as the other event.
      EXPECT_EQ(lido, TqmtTpEvento::teCancSubst);  // the NF-e's meaning of 110112
      EXPECT_TRUE(ok);
    } else {
      // The result alone does not tell a rejection, since the listed code -99999 also reads as
      // teNaoMapeado; only there ok is true.
      EXPECT_EQ(lido, TqmtTpEvento::teNaoMapeado) << e.Codigo;
      EXPECT_FALSE(ok) << e.Codigo;
    }
  }
  // Includes the teNaoMapeado row, so it stands for 35 real events plus that one. Marking another
  // row as accepted means raising this number.
  EXPECT_EQ(naLista, 36);
  bool ok = true;
  EXPECT_EQ(StrToTpEventoNFe(ok, ""), TqmtTpEvento::teNaoMapeado);
  EXPECT_FALSE(ok);
}

// Deliberately answers 110111 with a different event than the NF-e parser, which gives
// teCancelamento, so the result shows which of the two was called.
TqmtTpEvento LeituraDeTeste(bool& ok, std::string_view texto) {
  ok = texto == "110111";
  return ok ? TqmtTpEvento::teCTeCancelado : TqmtTpEvento::teNaoMapeado;
}

TEST(RegistroEventos, TheNFeParserIsKnownUnderAnyCaseOfItsName) {
  for (std::string_view tipo : {"NFe", "nfe", "NFE"}) {
    bool ok = false;
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", tipo), TqmtTpEvento::teCancelamento) << tipo;
    EXPECT_TRUE(ok);
    // 110113 belongs to teEPEC, which the NF-e parser does not list. ok is still true from the
    // call before, so the rejection has to clear it.
    EXPECT_EQ(StrToTpEventoDFe(ok, "110113", tipo), TqmtTpEvento::teNaoMapeado) << tipo;
    EXPECT_FALSE(ok);
  }
}

TEST(RegistroEventos, AnUnknownKindLeavesOkAsTheCallerSetIt) {
  for (bool antes : {true, false}) {
    // Both starting values are needed: with one alone, a lookup that always wrote that value would
    // pass. The test relies on no parser being registered for CTe.
    bool ok = antes;
    EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "CTe"), TqmtTpEvento::teNaoMapeado);
    EXPECT_EQ(ok, antes);
  }
}

TEST(RegistroEventos, TheFirstParserOfAKindStays) {
  // The kind is already taken by the NF-e parser, so this must change nothing; had it replaced the
  // parser, the read below would give teCTeCancelado.
  RegisterStrToTpEventoDFe(LeituraDeTeste, "nfe");
  bool ok = false;
  EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "NFe"), TqmtTpEvento::teCancelamento);

  RegisterStrToTpEventoDFe(LeituraDeTeste, "TesteRegistro");
  // Differs from the name above only in case, so it counts as the same kind and the second parser
  // must be ignored.
  RegisterStrToTpEventoDFe(StrToTpEventoNFe, "TESTEREGISTRO");
  EXPECT_EQ(StrToTpEventoDFe(ok, "110111", "testeregistro"), TqmtTpEvento::teCTeCancelado);
  EXPECT_TRUE(ok);
  // The NF-e parser would accept 110110 as teCCe, so a rejection confirms that the first parser is
  // still the one in use.
  EXPECT_EQ(StrToTpEventoDFe(ok, "110110", "TesteRegistro"), TqmtTpEvento::teNaoMapeado);
  EXPECT_FALSE(ok);
}

}  // namespace
}  // namespace quil
