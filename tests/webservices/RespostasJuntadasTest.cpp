// The authority's answers, each joined only to what it answers, on every
// route that takes one: the synchronous lot, the receipt, the protocol
// query, the event lot, the voiding, the register query, the distribution
// and the NF-e writer. Each route meets its own answer, another's, none, a
// denial, a rejection and a text holding "&amp;" and "&lt;", scripted on
// the transmit hook (nothing goes on the wire); the table says what the
// call says, what the note keeps and what is saved, read back by the
// collection as any program reads it. A note authorized or denied and sent
// again, on either path, keeps its protocol and its file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/model/ProcNFe.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "server/sefaz/SefazSoap.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"
#include "tests/webservices/EmissorNFe.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"
#include "webservices/NFeEventoDistribuicao.h"
#include "webservices/NFeWebServices.h"

namespace quil::respostas_juntadas {
namespace {

using namespace test;
using test::MessageOf;

namespace fs = std::filesystem;

const std::string kNs = "xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
const std::string kDataHora = "2024-05-01T10:00:00-03:00";
const std::string kRecibo = "431000000000777";
const std::string kProtocolo = "143240000000001";
// What an authority may write in a message: a link with its parameters.
const std::string kComEscapes = "Consulte http://sefaz.rs.gov.br/nfe?a=1&amp;b=&lt;2&gt;";
const std::string kSemEscapes = "Consulte http://sefaz.rs.gov.br/nfe?a=1&b=<2>";

std::string Motivo(int CStat) {
  switch (CStat) {
    case 100:
      return "Autorizado o uso da NF-e";
    case 302:
      return "Uso Denegado: Irregularidade fiscal do destinatário";
    default:
      return "Rejeição: Duplicidade de NF-e, com diferença na Chave de Acesso";
  }
}

std::string Envelope(std::string_view Operacao, const std::string& Retorno) {
  return EnvelopeResposta(*SefazOperacao(Operacao), "", "", Retorno);
}

// A protocol of the note of key AChave and digest ADigest: authorized
// (100) or denied (302) with its number, or rejected (539) without one or,
// as some authorities answer, with one (ANumeroNaRejeicao).
std::string ProtNFe(const std::string& AChave, const std::string& ADigest, int ACStat, const std::string& AXMsg = "",
                    bool ANumeroNaRejeicao = false) {
  return "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic><chNFe>" + AChave +
         "</chNFe><dhRecbto>" + kDataHora + "</dhRecbto>" +
         (ACStat == 539 && !ANumeroNaRejeicao ? std::string() : "<nProt>" + kProtocolo + "</nProt>") + "<digVal>" +
         ADigest + "</digVal><cStat>" + std::to_string(ACStat) + "</cStat><xMotivo>" + Motivo(ACStat) + "</xMotivo>" +
         (AXMsg.empty() ? std::string() : "<cMsg>7</cMsg><xMsg>" + AXMsg + "</xMsg>") + "</infProt></protNFe>";
}

// The protocol query's answer on the note of key AChave: its status and
// reason, the time it was received (where ARecebida), then ADepois (the
// note's protocol, and its events).
std::string RetConsSitNFe(int ACStat, const std::string& AXMotivo, const std::string& AChave,
                          const std::string& ADepois, bool ARecebida = false) {
  return Envelope("NFeConsultaProtocolo4",
                  "<retConsSitNFe versao=\"4.00\" " + kNs + "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>" +
                      std::to_string(ACStat) + "</cStat><xMotivo>" + AXMotivo + "</xMotivo><cUF>43</cUF>" +
                      (ARecebida ? "<dhRecbto>" + kDataHora + "</dhRecbto>" : std::string()) + "<chNFe>" + AChave +
                      "</chNFe>" + ADepois + "</retConsSitNFe>");
}

// A correction letter of the key, of that sequence, into the request.
void NovaCarta(TEventoNFe& ACartas, const std::string& AChave, int ASequencia) {
  TInfEvento& evento = ACartas.Evento().New().InfEvento();
  evento.SetchNFe(AChave);
  evento.SetCNPJ(kCNPJCertificado);
  evento.SetcOrgao(43);
  evento.SettpAmb(TqmtTipoAmbiente::taHomologacao);
  evento.SetdhEvento(Now());
  evento.SettpEvento(TqmtTpEvento::teCCe);
  evento.SetnSeqEvento(ASequencia);
  evento.SetversaoEvento("1.00");
  evento.detEvento().SetxCorrecao("Corrige o complemento do endereco do destinatario " + std::to_string(ASequencia));
}

// The answers each route meets.
enum class TResposta {
  Propria,
  OutroDigest,
  OutraChave,
  Ausente,
  Denegada,
  Rejeitada,
  // A rejection that carries a protocol number.
  RejeitadaComNumero,
  ComEscapes,
  // The answer with escapes, sent as the text of its result element.
  ComoTexto,
  OutroPedido
};

// The note, its digest, and another note's key and digest.
struct Notas {
  std::string Chave, Digest, OutraChave, OutroDigest;
};

// The protocol each answer carries for the note.
std::string ProtocoloDa(TResposta AResposta, const Notas& N) {
  switch (AResposta) {
    case TResposta::Propria:
    case TResposta::OutroPedido:
      return ProtNFe(N.Chave, N.Digest, 100);
    case TResposta::OutroDigest:
      return ProtNFe(N.Chave, N.OutroDigest, 100);
    case TResposta::OutraChave:
      return ProtNFe(N.OutraChave, N.OutroDigest, 100);
    case TResposta::Denegada:
      return ProtNFe(N.Chave, N.Digest, 302);
    case TResposta::Rejeitada:
      return ProtNFe(N.Chave, N.Digest, 539);
    case TResposta::RejeitadaComNumero:
      return ProtNFe(N.Chave, N.Digest, 539, "", true);
    case TResposta::ComEscapes:
    case TResposta::ComoTexto:
      return ProtNFe(N.Chave, N.Digest, 100, kComEscapes);
    case TResposta::Ausente:
      break;
  }
  return {};
}

std::string RetEnviNFe(int ACStat, const std::string& AResto) {
  return "<retEnviNFe versao=\"4.00\" " + kNs + "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>" +
         std::to_string(ACStat) + "</cStat><xMotivo>" + (ACStat == 103 ? "Lote recebido" : "Lote processado") +
         "</xMotivo><cUF>43</cUF><dhRecbto>" + kDataHora + "</dhRecbto>" + AResto + "</retEnviNFe>";
}

// The receipt's answer; AComoTexto: sent as the text of the result
// element, escaped once more, as some authorities send it.
std::string RetConsReci(const std::string& ARecibo, const std::string& AProtocolos, bool AComoTexto = false) {
  const std::string retorno = "<retConsReciNFe versao=\"4.00\" " + kNs +
                              "><tpAmb>2</tpAmb><verAplic>RS</verAplic><nRec>" + ARecibo +
                              "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>43</cUF><dhRecbto>" +
                              kDataHora + "</dhRecbto>" + AProtocolos + "</retConsReciNFe>";
  return Envelope("NFeRetAutorizacao4", AComoTexto ? EscaparValorXml(retorno) : retorno);
}

// The answers of a lot, by the path: the synchronous one, or the receipt
// and then the receipt's answer.
std::string RespostaDoLote(const std::string& AEnvelope, bool ASincrono, const std::string& AProtocolo,
                           const std::string& ARecibo = kRecibo, bool AComoTexto = false) {
  if (ASincrono) return Envelope("NFeAutorizacao4", RetEnviNFe(104, AProtocolo));
  if (ContainsStr(AEnvelope, "<consReciNFe")) return RetConsReci(ARecibo, AProtocolo, AComoTexto);
  return Envelope("NFeAutorizacao4", RetEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>"));
}

// The text from the first AInicio (the last, AUltimo) to the AFim after it,
// both included: an element of a text this test wrote.
std::string Entre(const std::string& ATexto, const std::string& AInicio, const std::string& AFim,
                  bool AUltimo = false) {
  const size_t inicio = AUltimo ? ATexto.rfind(AInicio) : ATexto.find(AInicio);
  const size_t fim = inicio == std::string::npos ? std::string::npos : ATexto.find(AFim, inicio);
  return fim == std::string::npos ? std::string() : ATexto.substr(inicio, fim + AFim.size() - inicio);
}

class RespostasJuntadasTest : public ::testing::Test {
protected:
  // An issuer in RS that saves its answered notes, events and voidings in
  // its folder, with the digest check off (the rule speaks for itself), and
  // no wait before a receipt's query.
  std::unique_ptr<Emissor> NovoEmissor() {
    auto e = std::make_unique<Emissor>(Sefaz, TqmtModeloDF::moNFe, "RS");
    TConfiguracoesNFe& conf = *e->NFe.Configuracoes();
    conf.Geral()->SetValidarDigest(false);
    conf.WebServices()->SetAguardarConsultaRet(0);
    conf.Arquivos()->SetSalvar(true);
    // A note is saved once the authority answered it, not when signed.
    conf.Arquivos()->SetSalvarApenasNFeProcessadas(true);
    conf.Arquivos()->SetSalvarEvento(true);
    conf.Arquivos()->SetPathEvento(e->Pasta.File("evento"));
    conf.Arquivos()->SetPathInu(e->Pasta.File("inu"));
    return e;
  }
  // The hook answers each envelope with Responder's text.
  static void Responder(Emissor& E, std::function<std::string(const std::string&)> Responder) {
    E.NFe.SetOnTransmit([Responder = std::move(Responder)](const std::string& Envelope, const std::string&,
                                                           const std::string&, const std::string&,
                                                           std::string& Resposta, int& Http, int&) {
      Resposta = Responder(Envelope);
      Http = 200;
    });
  }
  // The cStat and xMsg of the note read back from the file saved for it,
  // as any program loads it; -1 without a file.
  std::pair<int, std::string> Salvo(NotaFiscal& ANota) {
    const std::string arquivo = ANota.CalcularNomeArquivoCompleto();
    if (!fs::exists(arquivo)) return {-1, ""};
    Leitor.NotasFiscais().Clear();
    Leitor.NotasFiscais().LoadFromFile(arquivo);
    const TProcNFe& proc = Leitor.NotasFiscais().Items(0).NFe().procNFe;
    return {proc.cStat, proc.xMsg};
  }

  void SetUp() override { PrepararComponente(Leitor, kPfxCNPJ); }
  // The stand-in only writes the services INI: nothing reaches it.
  static void SetUpTestSuite() { FSefaz = new StandIn(); }
  static void TearDownTestSuite() {
    delete FSefaz;
    FSefaz = nullptr;
  }

  static inline StandIn* FSefaz = nullptr;
  StandIn& Sefaz = *FSefaz;
  TQuilNFe Leitor;
};

// The note's own protocol, another's, none, a denial, a rejection and one
// whose message holds escapes, through the synchronous lot, the receipt and
// the protocol query: the call's verdict, the note's record, and the file
// saved for it read back.
TEST_F(RespostasJuntadasTest, ANoteTakesItsOwnAnswerOnEveryRoute) {
  enum class TRota { Sincrona, Recibo, Consulta };
  struct Caso {
    TRota Rota;
    TResposta Resposta;
    // "" when the call raises nothing; the call's result; the note's cStat
    // after it and what its saved file reads back (-1: none).
    std::string Erro;
    bool Resultado;
    int CStatDaNota, CStatSalvo;
  };
  const std::string recusaDoDigest = "Protocolo de outra NF-e: digVal ";
  const std::vector<Caso> casos = {
      {TRota::Sincrona, TResposta::Propria, "", true, 100, 100},
      {TRota::Sincrona, TResposta::OutroDigest, recusaDoDigest, false, 0, -1},
      {TRota::Sincrona, TResposta::OutraChave, "Protocolo de outra NF-e: chNFe ", false, 0, -1},
      {TRota::Sincrona, TResposta::Ausente, "", false, 0, -1},
      {TRota::Sincrona, TResposta::Denegada, "", false, 302, 302},
      {TRota::Sincrona, TResposta::Rejeitada, "", false, 0, -1},
      {TRota::Sincrona, TResposta::RejeitadaComNumero, "", false, 0, -1},
      {TRota::Sincrona, TResposta::ComEscapes, "", true, 100, 100},
      {TRota::Recibo, TResposta::Propria, "", true, 100, 100},
      {TRota::Recibo, TResposta::OutroDigest, recusaDoDigest, false, 0, -1},
      // A protocol of a note not in the lot is no answer of its notes.
      {TRota::Recibo, TResposta::OutraChave, "", false, 0, -1},
      {TRota::Recibo, TResposta::Ausente, "", false, 0, -1},
      {TRota::Recibo, TResposta::Denegada, "", false, 302, 302},
      {TRota::Recibo, TResposta::Rejeitada, "", false, 539, -1},
      {TRota::Recibo, TResposta::RejeitadaComNumero, "", false, 539, -1},
      {TRota::Recibo, TResposta::ComEscapes, "", true, 100, 100},
      {TRota::Recibo, TResposta::ComoTexto, "", true, 100, 100},
      {TRota::Recibo, TResposta::OutroPedido, "Retorno de outro recibo: nRec \"431000000000778\"", false, 0, -1},
      {TRota::Consulta, TResposta::Propria, "", true, 100, 100},
      {TRota::Consulta, TResposta::OutroDigest, recusaDoDigest, false, 0, -1},
      {TRota::Consulta, TResposta::OutraChave, "Retorno de outra consulta: chNFe ", false, 0, -1},
      {TRota::Consulta, TResposta::Ausente, "", false, 0, -1},
      {TRota::Consulta, TResposta::Denegada, "", false, 302, 302},
      {TRota::Consulta, TResposta::ComEscapes, "", true, 100, 100},
  };
  // One issuer for the table; each case has a note of its own number, and
  // so a file of its own.
  const std::unique_ptr<Emissor> e = NovoEmissor();
  const NotaFiscal& outra = e->Nota("nfe_layout4.xml", 900);
  const std::string outraChave = outra.NumID(), outroDigest = outra.NFe().signature.DigestValue;
  int numero = 900;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Rota)) + "/" + std::to_string(static_cast<int>(c.Resposta)));
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    const Notas notas{nota.NumID(), nota.NFe().signature.DigestValue, outraChave, outroDigest};
    const std::string protocolo = ProtocoloDa(c.Resposta, notas);

    bool resultado = false;
    std::string erro;
    if (c.Rota == TRota::Consulta) {
      const int cStat = c.Resposta == TResposta::Ausente ? 217 : c.Resposta == TResposta::Denegada ? 302 : 100;
      const std::string chave = c.Resposta == TResposta::OutraChave ? notas.OutraChave : notas.Chave;
      Responder(*e, [&](const std::string&) { return RetConsSitNFe(cStat, kComEscapes, chave, protocolo, true); });
      TNFeConsulta consulta(&e->NFe, &e->NFe.NotasFiscais());
      consulta.SetNFeChave(notas.Chave);
      erro = MessageOf([&] { resultado = consulta.Executar(); });
      if (erro == "(no error)") {
        EXPECT_EQ(consulta.XMotivo(), kSemEscapes);
      }
    } else {
      const bool sincrono = c.Rota == TRota::Sincrona;
      const std::string recibo = c.Resposta == TResposta::OutroPedido ? "431000000000778" : kRecibo;
      Responder(*e, [&](const std::string& AEnvelope) {
        return RespostaDoLote(AEnvelope, sincrono, protocolo, recibo, c.Resposta == TResposta::ComoTexto);
      });
      TNFeRecepcao lote(&e->NFe, &e->NFe.NotasFiscais());
      lote.SetLote("1");
      lote.SetSincrono(sincrono);
      erro = MessageOf([&] {
        resultado = lote.Executar();
        if (sincrono) return;
        resultado = false;
        TNFeRetRecepcao retorno(&e->NFe, &e->NFe.NotasFiscais());
        retorno.SetRecibo(lote.Recibo());
        resultado = retorno.Executar();
      });
    }
    if (c.Erro.empty()) {
      EXPECT_EQ(erro, "(no error)");
    } else {
      EXPECT_TRUE(ContainsStr(erro, c.Erro)) << erro;
    }
    EXPECT_EQ(resultado, c.Resultado);
    EXPECT_EQ(nota.cStat(), c.CStatDaNota);
    const bool final = c.CStatDaNota == 100 || c.CStatDaNota == 302;
    EXPECT_EQ(nota.NFe().procNFe.nProt, final ? kProtocolo : "");
    EXPECT_EQ(nota.TemProtocolo(), final);
    const auto [cStatSalvo, xMsgSalvo] = Salvo(nota);
    EXPECT_EQ(cStatSalvo, c.CStatSalvo);
    if (c.Resposta == TResposta::ComEscapes || c.Resposta == TResposta::ComoTexto) {
      EXPECT_EQ(nota.NFe().procNFe.xMsg, kSemEscapes);
      EXPECT_EQ(xMsgSalvo, kSemEscapes);
    }
    // A rejection's number locks nothing: the note, corrected, goes again
    // in the same collection and takes its authorization.
    if (c.Resposta == TResposta::RejeitadaComNumero) {
      nota.NFe().InfAdic.infCpl = "Corrigida";
      const std::string autorizada = ProtNFe(notas.Chave, "", 100);
      Responder(*e, [&](const std::string& AEnvelope) {
        return RespostaDoLote(AEnvelope, c.Rota == TRota::Sincrona, autorizada);
      });
      EXPECT_EQ(MessageOf([&] { e->NFe.Enviar("2", false, c.Rota == TRota::Sincrona); }), "(no error)");
      EXPECT_EQ(nota.cStat(), 100);
      EXPECT_EQ(Salvo(nota).first, 100);
    }
  }
}

// A note authorized or denied, on the synchronous path or the receipt's,
// and then sent again through the component: it is not signed nor sent
// again, and keeps its protocol and its file, whatever the service set
// cleared before the sending.
TEST_F(RespostasJuntadasTest, ANoteSentAgainKeepsItsProtocolAndItsFile) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 910;
  for (const bool sincrono : {true, false})
    for (const int cStat : {100, 302}) {
      SCOPED_TRACE(std::string(sincrono ? "sincrono " : "recibo ") + std::to_string(cStat));
      e->NFe.NotasFiscais().Clear();
      NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
      const std::string protocolo = ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, cStat);
      int enviados = 0;
      Responder(*e, [&](const std::string& AEnvelope) {
        ++enviados;
        return RespostaDoLote(AEnvelope, sincrono, protocolo);
      });
      const std::string primeiro = MessageOf([&] { e->NFe.Enviar("1", false, sincrono); });
      EXPECT_EQ(primeiro == "(no error)", cStat == 100) << primeiro;
      ASSERT_EQ(nota.cStat(), cStat);
      const std::string arquivo = nota.CalcularNomeArquivoCompleto();
      const std::string salvo = ReadFile(arquivo);
      const std::string texto = nota.XMLOriginal();
      const int antes = enviados;

      EXPECT_EQ(MessageOf([&] { e->NFe.Enviar("2", false, sincrono); }),
                "NF-e " + nota.NumID() + " já tem o protocolo " + kProtocolo +
                    " da autoridade: assinada de novo, deixaria de ser a nota que ele registra");
      EXPECT_EQ(enviados, antes);
      EXPECT_EQ(nota.cStat(), cStat);
      EXPECT_EQ(nota.NFe().procNFe.nProt, kProtocolo);
      EXPECT_EQ(nota.XMLOriginal(), texto);
      EXPECT_EQ(ReadFile(arquivo), salvo);
      EXPECT_EQ(Salvo(nota).first, cStat);

      // The lot service on its own refuses it as well, before anything goes.
      TNFeRecepcao lote(&e->NFe, &e->NFe.NotasFiscais());
      lote.SetLote("3");
      lote.SetSincrono(sincrono);
      EXPECT_EQ(MessageOf([&] { lote.Executar(); }),
                "NF-e " + nota.NumID() + " já tem o protocolo " + kProtocolo +
                    " da autoridade: enviada de novo, voltaria recusada em duplicidade, sem nada dizer dela");
      EXPECT_EQ(enviados, antes);
      EXPECT_EQ(ReadFile(arquivo), salvo);
    }
}

// An authorized note's record, on every route that writes its text again:
// generated again untouched, loaded and generated again, changed and
// generated, saved over its record by the note and by the collection, and
// cancelled through the protocol query. An unchanged note gives back its
// record byte for byte; a changed one is written without the protocol and
// is never saved; the cancellation changes the protocol alone. Every file
// left on disk is checked by xmlsec1 and read back.
TEST_F(RespostasJuntadasTest, AnAuthorizedNotesRecordIsNeverLost) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  e->NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  int numero = 950;
  // A note of its own number, authorized (or denied) through the receipt;
  // AOutroPrograma: signed by xmlsec1 over a line for each element and
  // kept beside its protocol as another program keeps it, loaded from its
  // file, so that its record is no text this library writes.
  const auto autorizada = [&](int ACStat, bool AOutroPrograma = false) -> NotaFiscal& {
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    if (AOutroPrograma) {
      WriteFile(e->Pasta.File("modelo.xml"),
                StringReplace(ComoModelo(nota.XMLAssinado()), "><", ">\n<", {rfReplaceAll}));
      const std::string assinado = RemoverDeclaracaoXML(Xmlsec1Assina(e->Pasta.File("modelo.xml"), "infNFe"));
      std::smatch digest;
      EXPECT_TRUE(std::regex_search(assinado, digest, std::regex("<DigestValue>([^<]+)</DigestValue>")));
      const std::string arquivo = nota.CalcularNomeArquivoCompleto();
      std::filesystem::create_directories(fs::path(arquivo).parent_path());
      WriteFile(arquivo, "<?xml version='1.0' encoding='UTF-8'?>\n<nfeProc versao=\"4.00\" " + kNs + ">\n" + assinado +
                             "\n" + ProtNFe(nota.NumID(), digest[1], ACStat) + "\n</nfeProc>\n");
      e->NFe.NotasFiscais().Clear();
      e->NFe.NotasFiscais().LoadFromFile(arquivo);
      NotaFiscal& carregada = e->NFe.NotasFiscais().Items(0);
      EXPECT_EQ(carregada.cStat(), ACStat);
      // The text as read: its declaration the one of a UTF-8 text.
      EXPECT_EQ(RemoverDeclaracaoXML(carregada.Registro()), RemoverDeclaracaoXML(ReadFile(arquivo)));
      return carregada;
    }
    const std::string protocolo = ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, ACStat);
    Responder(*e, [&](const std::string& AEnvelope) { return RespostaDoLote(AEnvelope, false, protocolo); });
    MessageOf([&] { e->NFe.Enviar("1", false, false); });
    EXPECT_EQ(nota.cStat(), ACStat);
    EXPECT_FALSE(nota.Registro().empty());
    return nota;
  };
  // The file verified by xmlsec1 and read back: its cStat, -1 when not
  // verified.
  const auto verificado = [&](const std::string& AArquivo) {
    if (Xmlsec1Verifica(AArquivo, "infNFe") != 0) return -1;
    Leitor.NotasFiscais().Clear();
    Leitor.NotasFiscais().LoadFromFile(AArquivo);
    return Leitor.NotasFiscais().Items(0).cStat();
  };

  for (const auto& [cStat, outroPrograma] : {std::pair{100, false}, {302, false}, {100, true}}) {
    SCOPED_TRACE(std::to_string(cStat) + (outroPrograma ? " de outro programa" : ""));
    NotaFiscal& nota = autorizada(cStat, outroPrograma);
    const std::string arquivo = nota.CalcularNomeArquivoCompleto();
    const std::string registro = nota.Registro();
    EXPECT_EQ(ReadFile(arquivo) == registro, !outroPrograma);
    EXPECT_EQ(verificado(arquivo), cStat);
    EXPECT_EQ(ContainsStr(registro, "<ide>\n<cUF>"), outroPrograma);

    // Untouched: written again as it is, and saved as it is.
    EXPECT_EQ(nota.GerarXML(), registro);
    EXPECT_EQ(MessageOf([&] { nota.GravarXML(); }), "(no error)");
    EXPECT_EQ(ReadFile(arquivo), registro);

    // Loaded from its file and generated on loading, by a program that
    // saves it elsewhere: the very record.
    Leitor.NotasFiscais().Clear();
    ASSERT_TRUE(Leitor.NotasFiscais().LoadFromFile(arquivo, true));
    NotaFiscal& carregada = Leitor.NotasFiscais().Items(0);
    EXPECT_EQ(carregada.XMLOriginal(), registro);
    const std::string copia = e->Pasta.File("copia-" + std::to_string(numero) + ".xml");
    EXPECT_EQ(MessageOf([&] { carregada.GravarXML(copia); }), "(no error)");
    EXPECT_EQ(ReadFile(copia), registro);
    EXPECT_EQ(verificado(copia), cStat);

    // Changed: written without the protocol, with the alert, still the
    // authority's note (neither signed nor sent again), and never saved,
    // by the note nor by the collection.
    nota.NFe().InfAdic.infCpl = "Alterada depois da resposta";
    const std::string alterada = nota.GerarXML();
    EXPECT_FALSE(ContainsStr(alterada, "<protNFe"));
    EXPECT_FALSE(ContainsStr(alterada, "<nfeProc"));
    const std::string impede = "NF-e " + nota.NumID() + " já tem o protocolo " + kProtocolo + " da autoridade: ";
    EXPECT_TRUE(ContainsStr(nota.Alertas(), impede + "alterada depois dele, é escrita sem ele")) << nota.Alertas();
    EXPECT_TRUE(nota.TemProtocolo());
    EXPECT_EQ(nota.Registro(), registro);
    EXPECT_EQ(MessageOf([&] { nota.GravarXML(); }),
              impede + "alterada depois dele, não é gravada; o seu registro fica como está");
    EXPECT_EQ(MessageOf([&] { e->NFe.NotasFiscais().GravarXML(); }),
              impede + "alterada depois dele, não é gravada; o seu registro fica como está");
    EXPECT_EQ(MessageOf([&] { nota.Assinar(); }), impede + "assinada de novo, deixaria de ser a nota que ele registra");
    EXPECT_EQ(ReadFile(arquivo), registro);
    EXPECT_EQ(verificado(arquivo), cStat);

    // The protocol query of the changed note joins the answer to its
    // record, never to the changed text.
    Responder(*e, [&, cStat = cStat](const std::string&) {
      return RetConsSitNFe(cStat, Motivo(cStat), nota.NumID(),
                           ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, cStat));
    });
    TNFeConsulta consulta(&e->NFe, &e->NFe.NotasFiscais());
    consulta.SetNFeChave(nota.NumID());
    consulta.Executar();
    EXPECT_EQ(DFeUtil::ObterDFeXML(nota.Registro(), "NFe", NAME_SPACE_NFE, "nfeProc"),
              DFeUtil::ObterDFeXML(registro, "NFe", NAME_SPACE_NFE, "nfeProc"));
    EXPECT_EQ(verificado(nota.CalcularNomeArquivoCompleto()), cStat);
  }

  // The collection saves each note it can and names the one it cannot.
  {
    NotaFiscal& primeira = autorizada(100);
    NotaFiscal& segunda = e->NFe.NotasFiscais().Add();
    segunda.LerXML(primeira.XMLOriginal());
    ASSERT_EQ(e->NFe.NotasFiscais().Count(), 2);
    primeira.NFe().InfAdic.infCpl = "Alterada depois da resposta";
    primeira.GerarXML();
    const std::string pasta = e->Pasta.File("colecao");
    const std::string erro = MessageOf([&] { e->NFe.NotasFiscais().GravarXML(pasta + "/"); });
    EXPECT_TRUE(ContainsStr(erro, "NF-e " + primeira.NumID() + " já tem o protocolo ")) << erro;
    EXPECT_EQ(ReadFile(pasta + "/" + segunda.CalcularNomeArquivo()), segunda.Registro());
  }

  // Cancelled, and the query asked to write it so: the note reads as
  // cancelled, and its record keeps the authority's answer on its use, byte
  // for byte (the library writes no protocol of the authority's), and takes
  // the authority's retEvento of the cancellation as it answered it.
  NotaFiscal& nota = autorizada(100);
  const std::string chave = nota.NumID();
  const std::string arquivo = nota.CalcularNomeArquivoCompleto();
  const std::string nfeAssinada = DFeUtil::ObterDFeXML(nota.Registro(), "NFe", NAME_SPACE_NFE, "nfeProc");
  const std::string autorizacao = nota.Registro();
  const std::string cancelamento =
      "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
      "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>" + std::string(kCNPJCertificado) + "</CNPJ><chNFe>" + chave +
      "</chNFe><dhEvento>" + kDataHora +
      "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento "
      "versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" +
      kProtocolo +
      "</nProt><xJust>Nota emitida com valores errados</xJust></detEvento></infEvento></evento><retEvento "
      "versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>135</cStat>"
      "<xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
      chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDataHora +
      "</dhRegEvento><nProt>143240000000099</nProt></infEvento></retEvento></procEventoNFe>";
  Responder(*e, [&](const std::string&) {
    return RetConsSitNFe(101, "Cancelamento de NF-e homologado", chave,
                         ProtNFe(chave, nota.NFe().signature.DigestValue, 100) + cancelamento, true);
  });
  TNFeConsulta consulta(&e->NFe, &e->NFe.NotasFiscais());
  consulta.SetNFeChave(chave);
  bool resultado = false;
  EXPECT_EQ(MessageOf([&] { resultado = consulta.Executar(); }), "(no error)");
  EXPECT_TRUE(resultado);
  EXPECT_EQ(nota.cStat(), 101);
  EXPECT_EQ(nota.NFe().procNFe.nProt, "143240000000099");
  EXPECT_EQ(DFeUtil::ObterDFeXML(nota.Registro(), "NFe", NAME_SPACE_NFE, "nfeProc"), nfeAssinada);
  EXPECT_EQ(nota.Registro(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" " + kNs + ">" +
                                 Entre(autorizacao, "<NFe ", "</NFe>") + Entre(autorizacao, "<protNFe", "</protNFe>") +
                                 Entre(cancelamento, "<retEvento", "</retEvento>") + "</nfeProc>");
  EXPECT_EQ(ReadFile(arquivo), nota.Registro());
  EXPECT_EQ(verificado(arquivo), 101);
  EXPECT_TRUE(Leitor.NotasFiscais().Items(0).Cancelada());
  EXPECT_EQ(nota.GerarXML(), nota.Registro());
  EXPECT_TRUE(nota.Cancelada());
}

// Records as other programs write them: signed by xmlsec1, kept beside
// their protocol with a copy of the NFe (same key, same DigestValue text,
// another total) in a comment or a CDATA section, with the NFe inheriting
// its namespace, with a ds: prefix on the signature, with CR LF, without a
// declaration; and one whose NFe is only in a comment. Each is loaded,
// queried, cancelled through the query and saved: the note reads its real
// total, the file left passes xmlsec1 and reads back authorized with that
// total, and no forged NFe is ever written beside the protocol.
TEST_F(RespostasJuntadasTest, RecordsAsOtherProgramsWriteThem) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  e->NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  const std::string ds = "http://www.w3.org/2000/09/xmldsig#";
  const auto prefixado = [&](std::string AModelo) {
    AModelo = StringReplace(AModelo, "<Signature xmlns=\"" + ds + "\"", "<ds:Signature xmlns:ds=\"" + ds + "\"", {});
    for (const char* nome :
         {"Signature", "SignedInfo", "CanonicalizationMethod", "SignatureMethod", "Reference", "Transforms",
          "Transform", "DigestMethod", "DigestValue", "SignatureValue", "KeyInfo", "X509Data", "X509Certificate"}) {
      AModelo = StringReplace(AModelo, "<" + std::string(nome) + ">", "<ds:" + std::string(nome) + ">", {rfReplaceAll});
      AModelo = StringReplace(AModelo, "<" + std::string(nome) + " ", "<ds:" + std::string(nome) + " ", {rfReplaceAll});
      AModelo =
          StringReplace(AModelo, "</" + std::string(nome) + ">", "</ds:" + std::string(nome) + ">", {rfReplaceAll});
    }
    return AModelo;
  };
  const struct {
    std::string Nome;
    // The signed NFe (no declaration), its protocol, a forged copy: the
    // file's text.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> Texto;
    bool Prefixo;
    bool Autorizada;
  } casos[] = {
      {"comentario",
       [&](const std::string& N, const std::string& P, const std::string& F) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + "><!--" + F + "-->" +
                N + P + "</nfeProc>";
       },
       false, true},
      {"cdata",
       [&](const std::string& N, const std::string& P, const std::string& F) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + "><![CDATA[" + F +
                "]]>" + N + P + "</nfeProc>";
       },
       false, true},
      {"herdado",
       [&](const std::string& N, const std::string& P, const std::string&) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + ">" +
                StringReplace(N, "<NFe " + kNs, "<NFe", {}) + P + "</nfeProc>";
       },
       false, true},
      {"ds",
       [&](const std::string& N, const std::string& P, const std::string&) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + ">" + N + P +
                "</nfeProc>";
       },
       true, true},
      {"crlf",
       [&](const std::string& N, const std::string& P, const std::string&) {
         return StringReplace("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + ">\n" +
                                  N + "\n" + P + "\n</nfeProc>\n",
                              "\n", "\r\n", {rfReplaceAll});
       },
       false, true},
      {"sem declaracao",
       [&](const std::string& N, const std::string& P, const std::string&) {
         return "<nfeProc versao=\"4.00\" " + kNs + ">" + N + P + "</nfeProc>";
       },
       false, true},
      {"sem NFe",
       [&](const std::string& N, const std::string& P, const std::string&) {
         return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc versao=\"4.00\" " + kNs + "><!--" + N + "-->" +
                P + "</nfeProc>";
       },
       false, false},
  };
  int numero = 1700;
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& emitida = e->Nota("nfe_layout4.xml", ++numero);
    const Currency total = emitida.NFe().Total.ICMSTot.vNF;
    std::string modelo = ComoModelo(emitida.XMLAssinado());
    if (caso.Prefixo) modelo = prefixado(modelo);
    WriteFile(e->Pasta.File("modelo.xml"), modelo);
    const std::string assinado = RemoverDeclaracaoXML(Xmlsec1Assina(e->Pasta.File("modelo.xml"), "infNFe"));
    std::smatch digest;
    ASSERT_TRUE(std::regex_search(assinado, digest, std::regex("DigestValue>([^<]+)</")));
    const std::string forjado = std::regex_replace(assinado, std::regex("<vNF>[^<]*</vNF>"), "<vNF>99999.99</vNF>");
    ASSERT_NE(forjado, assinado);
    const std::string chave = emitida.NumID();
    const std::string arquivo = emitida.CalcularNomeArquivoCompleto();
    fs::create_directories(fs::path(arquivo).parent_path());
    WriteFile(arquivo, caso.Texto(assinado, ProtNFe(chave, digest[1], 100), forjado));
    const std::string gravado = ReadFile(arquivo);
    if (caso.Autorizada) {
      ASSERT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
    }

    // Loaded as any program loads it.
    e->NFe.NotasFiscais().Clear();
    e->NFe.NotasFiscais().LoadFromFile(arquivo);
    NotaFiscal& nota = e->NFe.NotasFiscais().Items(0);
    if (!caso.Autorizada) {
      // No note the protocol could name: nothing is authorized nor final,
      // and the text is no record.
      EXPECT_EQ(nota.cStat(), 0);
      EXPECT_FALSE(nota.Confirmada());
      EXPECT_FALSE(nota.TemProtocolo());
      EXPECT_EQ(nota.Registro(), "");
      EXPECT_FALSE(nota.VerificarAssinatura());
      continue;
    }
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, total);
    EXPECT_TRUE(nota.VerificarAssinatura()) << nota.ErroValidacao();
    EXPECT_FALSE(nota.Registro().empty());

    // The file read back: verified by xmlsec1, authorized (or cancelled),
    // the real total.
    const auto conferir = [&](const std::string& AArquivo, int ACStat = 100) {
      EXPECT_EQ(Xmlsec1Verifica(AArquivo, "infNFe"), 0);
      Leitor.NotasFiscais().Clear();
      Leitor.NotasFiscais().LoadFromFile(AArquivo);
      const NotaFiscal& lida = Leitor.NotasFiscais().Items(0);
      EXPECT_EQ(lida.cStat(), ACStat);
      EXPECT_EQ(lida.NFe().Total.ICMSTot.vNF, total);
    };

    // Queried: the answer names the note; nothing changes, and the file is
    // not written again.
    Responder(
        *e, [&](const std::string&) { return RetConsSitNFe(100, Motivo(100), chave, ProtNFe(chave, digest[1], 100)); });
    const auto escrito = fs::last_write_time(arquivo);
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
    EXPECT_EQ(ReadFile(arquivo), gravado);
    EXPECT_EQ(fs::last_write_time(arquivo), escrito);
    EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, total);
    conferir(arquivo);

    // Cancelled (the query, then the event): the note's record and file
    // stay the authority's answer on its use, and the event is registered.
    Responder(*e, [&](const std::string& AEnvelope) {
      if (ContainsStr(AEnvelope, "consSitNFe"))
        return RetConsSitNFe(100, Motivo(100), chave, ProtNFe(chave, digest[1], 100));
      return Envelope("NFeRecepcaoEvento4",
                      "<retEnvEvento versao=\"1.00\" " + kNs +
                          "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>128"
                          "</cStat><xMotivo>Lote de evento processado</xMotivo><retEvento versao=\"1.00\"><infEvento>"
                          "<tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>135</cStat><xMotivo>"
                          "Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
                          chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" +
                          kDataHora +
                          "</dhRegEvento><nProt>143240000000098</nProt></infEvento></retEvento></retEnvEvento>");
    });
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Cancelamento("Nota emitida com valores errados", 1)); }),
              "(no error)");
    EXPECT_EQ(ReadFile(arquivo), gravado);
    EXPECT_EQ(nota.NFe().Total.ICMSTot.vNF, total);
    conferir(arquivo);

    // Cancelled through the query: the note reads as cancelled; its record
    // and its file keep the authority's answer on its use as it stood, the
    // NFe and the protocol byte for byte, with the authority's retEvento of
    // the cancellation beside them, and nothing of the forged copy.
    const std::string retEvento =
        "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao>"
        "<cStat>135</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" +
        chave + "</chNFe><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDataHora +
        "</dhRegEvento><nProt>143240000000099</nProt></infEvento></retEvento>";
    Responder(*e, [&](const std::string&) {
      return RetConsSitNFe(
          101, "Cancelamento de NF-e homologado", chave,
          ProtNFe(chave, digest[1], 100) +
              "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID110111" + chave +
              "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>" + std::string(kCNPJCertificado) + "</CNPJ><chNFe>" +
              chave + "</chNFe><dhEvento>" + kDataHora +
              "</dhEvento><tpEvento>110111</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento>"
              "<detEvento versao=\"1.00\"><descEvento>Cancelamento</descEvento><nProt>" +
              kProtocolo + "</nProt><xJust>Nota emitida com valores errados</xJust></detEvento></infEvento></evento>" +
              retEvento + "</procEventoNFe>");
    });
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
    EXPECT_TRUE(nota.Cancelada());
    const std::string cancelado = ReadFile(arquivo);
    const std::string nfe = Entre(gravado, caso.Nome == "herdado" ? "<NFe>" : "<NFe ", "</NFe>", true);
    ASSERT_FALSE(nfe.empty());
    EXPECT_TRUE(ContainsStr(cancelado, nfe + ProtNFe(chave, digest[1], 100) + retEvento + "</nfeProc>")) << cancelado;
    EXPECT_FALSE(ContainsStr(cancelado, "99999.99"));
    EXPECT_EQ(cancelado, nota.Registro());
    EXPECT_EQ(nota.GerarXML(), nota.Registro());
    conferir(arquivo, 101);

    // Saved elsewhere: the record, which passes as it did.
    const std::string copia = e->Pasta.File("copia-" + caso.Nome + ".xml");
    EXPECT_EQ(MessageOf([&] { nota.GravarXML(copia); }), "(no error)");
    EXPECT_EQ(RemoverDeclaracaoXML(ReadFile(copia)), RemoverDeclaracaoXML(cancelado));
    EXPECT_EQ(Xmlsec1Verifica(copia, "infNFe"), 0);
  }
}

// A signed note whose answer was lost, kept by another program with a
// forged copy in a comment before it, or changed after signing (its
// DigestValue text kept): the query's protocol makes the record of the real
// NFe, which passes xmlsec1 and reads its own total; a note whose digest no
// longer matches is never kept beside the protocol, nor saved.
TEST_F(RespostasJuntadasTest, AQueryMakesTheRecordOfTheSignedNFeAlone) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 1750;
  for (const bool alterada : {false, true}) {
    SCOPED_TRACE(alterada ? "alterada depois de assinada" : "copia forjada num comentario");
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& emitida = e->Nota("nfe_layout4.xml", ++numero);
    const Currency total = emitida.NFe().Total.ICMSTot.vNF;
    WriteFile(e->Pasta.File("modelo.xml"), ComoModelo(emitida.XMLAssinado()));
    const std::string assinado = RemoverDeclaracaoXML(Xmlsec1Assina(e->Pasta.File("modelo.xml"), "infNFe"));
    std::smatch digest;
    ASSERT_TRUE(std::regex_search(assinado, digest, std::regex("DigestValue>([^<]+)</")));
    const std::string forjado = std::regex_replace(assinado, std::regex("<vNF>[^<]*</vNF>"), "<vNF>99999.99</vNF>");
    const std::string chave = emitida.NumID();
    const std::string arquivo = emitida.CalcularNomeArquivoCompleto();
    fs::create_directories(fs::path(arquivo).parent_path());
    const std::string texto = alterada
                                  ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + forjado
                                  : "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!--" + forjado + "-->\n" + assinado;
    WriteFile(arquivo, texto);
    e->NFe.NotasFiscais().Clear();
    e->NFe.NotasFiscais().LoadFromFile(arquivo);
    NotaFiscal& nota = e->NFe.NotasFiscais().Items(0);
    ASSERT_FALSE(nota.TemProtocolo());
    Responder(
        *e, [&](const std::string&) { return RetConsSitNFe(100, Motivo(100), chave, ProtNFe(chave, digest[1], 100)); });
    const std::string erro = MessageOf([&] { e->NFe.Consultar(); });
    if (alterada) {
      EXPECT_TRUE(ContainsStr(erro, "Registro da NF-e " + chave +
                                        " não guardado: assinatura da NFe no nfeProc não "
                                        "confere"))
          << erro;
      EXPECT_EQ(nota.Registro(), "");
      EXPECT_FALSE(nota.TemProtocolo());
      EXPECT_EQ(ReadFile(arquivo), texto);
      continue;
    }
    EXPECT_EQ(erro, "(no error)");
    ASSERT_FALSE(nota.Registro().empty());
    EXPECT_EQ(ReadFile(arquivo), nota.Registro());
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
    EXPECT_FALSE(ContainsStr(ReadFile(arquivo), "99999.99"));
    Leitor.NotasFiscais().Clear();
    Leitor.NotasFiscais().LoadFromFile(arquivo);
    EXPECT_EQ(Leitor.NotasFiscais().Items(0).cStat(), 100);
    EXPECT_EQ(Leitor.NotasFiscais().Items(0).NFe().Total.ICMSTot.vNF, total);
  }
}

// The synchronous lot whose answer's root names another environment and
// application than its protocol: the note keeps the protocol's own, and is
// generated again as its record, and saved.
TEST_F(RespostasJuntadasTest, TheSynchronousLotKeepsTheProtocolsOwnFields) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 1801);
  const std::string protocolo = StringReplace(ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, 100),
                                              "<verAplic>RS</verAplic>", "<verAplic>RS20240501</verAplic>", {});
  Responder(*e, [&](const std::string&) {
    return Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNs +
                                           "><tpAmb>1</tpAmb><verAplic>SVRS-RAIZ</verAplic><cStat>104</cStat>"
                                           "<xMotivo>Lote processado</xMotivo><cUF>43</cUF><dhRecbto>" +
                                           kDataHora + "</dhRecbto>" + protocolo + "</retEnviNFe>");
  });
  EXPECT_EQ(MessageOf([&] { e->NFe.Enviar("1", false, true); }), "(no error)");
  ASSERT_EQ(nota.cStat(), 100);
  EXPECT_EQ(nota.NFe().procNFe.tpAmb, TqmtTipoAmbiente::taHomologacao);
  EXPECT_EQ(nota.NFe().procNFe.verAplic, "RS20240501");
  const std::string registro = nota.Registro();
  ASSERT_FALSE(registro.empty());
  EXPECT_EQ(nota.GerarXML(), registro);
  const std::string arquivo = e->Pasta.File("sincrono.xml");
  EXPECT_EQ(MessageOf([&] { nota.GravarXML(arquivo); }), "(no error)");
  EXPECT_EQ(ReadFile(arquivo), registro);
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
}

// A note whose protocol the user removed is free again: it is signed and
// saved as the new note it is. A status that is no number is no status.
TEST_F(RespostasJuntadasTest, ANoteEmptiedOfItsProtocolIsFreeAgain) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 1802);
  const std::string protocolo = ProtNFe(nota.NumID(), nota.NFe().signature.DigestValue, 100);
  Responder(*e, [&](const std::string&) {
    return Envelope("NFeAutorizacao4", "<retEnviNFe versao=\"4.00\" " + kNs +
                                           "><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>104</cStat>"
                                           "<xMotivo>Lote processado</xMotivo><cUF>43</cUF>" +
                                           protocolo + "</retEnviNFe>");
  });
  MessageOf([&] { e->NFe.Enviar("1", false, true); });
  ASSERT_TRUE(nota.TemProtocolo());
  const std::string registro = nota.Registro();

  // Unchanged, the writer the note hands out writes the record; changed,
  // neither the note nor its writer hands out a text with the protocol or
  // the signature that no longer name it, and it is not signed again.
  nota.NFeW().GerarXml();
  EXPECT_EQ(nota.NFeW().Xml(), registro);
  nota.NFe().InfAdic.infCpl = "Alterada depois da resposta";
  const std::string alterada = nota.GerarXML();
  EXPECT_FALSE(ContainsStr(alterada, "<protNFe"));
  EXPECT_FALSE(ContainsStr(alterada, "Signature"));
  nota.NFeW().GerarXml();
  EXPECT_EQ(nota.NFeW().Xml(), alterada);
  EXPECT_TRUE(ContainsStr(nota.NFeW().ListaDeAlertas().Text(), "já tem o protocolo " + kProtocolo));
  EXPECT_TRUE(ContainsStr(MessageOf([&] { nota.XMLAssinado(); }), "já tem o protocolo " + kProtocolo));
  EXPECT_EQ(nota.Registro(), registro);

  // Another note made of it: a new number, its protocol emptied.
  nota.NFe().Ide.nNF = 1803;
  nota.NFe().procNFe = TProcNFe();
  EXPECT_FALSE(nota.TemProtocolo());
  EXPECT_EQ(nota.Registro(), "");
  EXPECT_EQ(MessageOf([&] { nota.Assinar(); }), "(no error)");
  EXPECT_FALSE(ContainsStr(nota.XMLOriginal(), "<protNFe"));
  const std::string arquivo = e->Pasta.File("nova.xml");
  EXPECT_EQ(MessageOf([&] { nota.GravarXML(arquivo); }), "(no error)");
  EXPECT_EQ(ReadFile(arquivo), nota.XMLOriginal());
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
  EXPECT_NE(nota.XMLOriginal(), registro);

  // A record whose status is no number: loaded, neither authorized nor final.
  const std::string torto = StringReplace(registro, "<cStat>100</cStat>", "<cStat>1x00</cStat>", {});
  ASSERT_NE(torto, registro);
  e->NFe.NotasFiscais().Clear();
  e->NFe.NotasFiscais().LoadFromString(torto);
  const NotaFiscal& lida = e->NFe.NotasFiscais().Items(0);
  EXPECT_EQ(lida.cStat(), 0);
  EXPECT_FALSE(lida.TemProtocolo());
  EXPECT_FALSE(lida.Confirmada());
}

// Two correction letters of one note in one lot, each answered (in the
// other order, the reason holding escapes), one answered, one beside the
// answer of another note's letter, neither answered, both rejected: each
// letter takes only the answer of its key, type and sequence, and its
// record is saved only then.
TEST_F(RespostasJuntadasTest, AnEventTakesOnlyItsOwnAnswer) {
  const auto retEvento = [](const std::string& AChave, int ASequencia, int ACStat, const std::string& AMotivo) {
    return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>" +
           std::to_string(ACStat) + "</cStat><xMotivo>" + AMotivo + "</xMotivo><chNFe>" + AChave +
           "</chNFe><tpEvento>110110</tpEvento><xEvento>Carta de Correcao</xEvento><nSeqEvento>" +
           std::to_string(ASequencia) + "</nSeqEvento><dhRegEvento>" + kDataHora + "</dhRegEvento>" +
           (ACStat == 135 ? "<nProt>14324000000000" + std::to_string(ASequencia) + "</nProt>" : std::string()) +
           "</infEvento></retEvento>";
  };
  struct Caso {
    std::string Nome;
    std::function<std::string(const std::string& AChave, const std::string& AOutra)> Retornos;
    bool Resultado;
    int CStat1, CStat2;
    std::string Motivo1;
  };
  const std::string registrado = "Evento registrado e vinculado a NF-e";
  const std::vector<Caso> casos = {
      // In the other order, their reason holding escapes.
      {"Proprias",
       [&](const std::string& K, const std::string&) {
         return retEvento(K, 2, 135, kComEscapes) + retEvento(K, 1, 135, kComEscapes);
       },
       true, 135, 135, kSemEscapes},
      {"SoDaPrimeira", [&](const std::string& K, const std::string&) { return retEvento(K, 1, 135, registrado); },
       false, 135, 0, registrado},
      {"DeOutraNota",
       [&](const std::string& K, const std::string& O) {
         return retEvento(O, 1, 135, registrado) + retEvento(K, 2, 135, registrado);
       },
       false, 0, 135, ""},
      {"Nenhuma", [](const std::string&, const std::string&) { return std::string(); }, false, 0, 0, ""},
      // Refused: the call fails with the authority's reasons.
      {"Rejeitadas",
       [&](const std::string& K, const std::string&) {
         return retEvento(K, 1, 573, "Rejeição: Duplicidade de Evento") +
                retEvento(K, 2, 573, "Rejeição: Duplicidade de Evento");
       },
       false, 573, 573, "Rejeição: Duplicidade de Evento"},
  };
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 921);
  int lote = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    const std::string chave = nota.NumID();
    const std::string outra = chave.substr(0, 43) + (chave[43] == '1' ? "2" : "1");
    TEventoNFe cartas;
    for (const int sequencia : {1, 2}) NovaCarta(cartas, chave, sequencia);
    Responder(*e, [&](const std::string&) {
      return Envelope("NFeRecepcaoEvento4", "<retEnvEvento versao=\"1.00\" " + kNs +
                                                "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43"
                                                "</cOrgao><cStat>128</cStat><xMotivo>Lote de evento processado"
                                                "</xMotivo>" +
                                                c.Retornos(chave, outra) + "</retEnvEvento>");
    });
    TNFeEnvEvento envio(&e->NFe, &cartas);
    envio.SetidLote(++lote);
    bool resultado = false;
    EXPECT_EQ(MessageOf([&] { resultado = envio.Executar(); }), "(no error)");
    EXPECT_EQ(resultado, c.Resultado) << envio.Msg();
    for (const int sequencia : {1, 2}) {
      const TInfEventoCollectionItem& item = cartas.Evento().Items(sequencia - 1);
      const TRetInfEvento& ret = item.RetInfEvento();
      const int esperado = sequencia == 1 ? c.CStat1 : c.CStat2;
      EXPECT_EQ(ret.cStat, esperado) << sequencia;
      EXPECT_EQ(ret.nProt, esperado == 135 ? "14324000000000" + std::to_string(sequencia) : "") << sequencia;
      if (esperado == 0) {
        EXPECT_TRUE(
            ContainsStr(envio.Msg(), "Evento " + item.InfEvento().Id() + ": a resposta não traz o seu retEvento"))
            << envio.Msg();
      }
      // The record saved is what the event's reader takes as registered.
      if (esperado != 135) {
        EXPECT_EQ(ret.NomeArquivo, "") << sequencia;
        continue;
      }
      TRetEventoNFe lido;
      lido.SetXmlRetorno(ReadFile(ret.NomeArquivo));
      ASSERT_TRUE(lido.LerXml());
      ASSERT_EQ(lido.retEvento().Count(), 1);
      EXPECT_EQ(lido.retEvento().Items(0)->RetInfEvento.nSeqEvento, sequencia);
      EXPECT_EQ(lido.retEvento().Items(0)->RetInfEvento.cStat, 135);
    }
    if (!c.Motivo1.empty()) {
      EXPECT_EQ(cartas.Evento().Items(0).RetInfEvento().xMotivo, c.Motivo1);
    }
  }
}

// A refusal that names no event (a duplicity answered without the key)
// registers nothing, and the call says the authority's reason, not a
// complaint of its own.
TEST_F(RespostasJuntadasTest, ARefusalWithoutTheKeySaysTheAuthoritysReason) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 931);
  TEventoNFe cartas;
  NovaCarta(cartas, nota.NumID(), 1);
  Responder(*e, [&](const std::string&) {
    return Envelope("NFeRecepcaoEvento4",
                    "<retEnvEvento versao=\"1.00\" " + kNs +
                        "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>128"
                        "</cStat><xMotivo>Lote de evento processado</xMotivo><retEvento versao=\"1.00\"><infEvento>"
                        "<tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>573</cStat><xMotivo>"
                        "Rejeição: Duplicidade de Evento</xMotivo></infEvento></retEvento></retEnvEvento>");
  });
  TNFeEnvEvento envio(&e->NFe, &cartas);
  envio.SetidLote(1);
  bool resultado = true;
  EXPECT_EQ(MessageOf([&] { resultado = envio.Executar(); }), "(no error)");
  EXPECT_FALSE(resultado);
  const std::string id = cartas.Evento().Items(0).InfEvento().Id();
  EXPECT_TRUE(ContainsStr(envio.Msg(), "Evento " + id + ": 573 - Rejeição: Duplicidade de Evento")) << envio.Msg();
  EXPECT_FALSE(ContainsStr(envio.Msg(), "Retorno de nenhum evento")) << envio.Msg();
  EXPECT_EQ(cartas.Evento().Items(0).RetInfEvento().nProt, "");
  EXPECT_EQ(cartas.Evento().Items(0).RetInfEvento().NomeArquivo, "");
}

// Answers that hold, before their own item, a comment or a CDATA section
// with another answer in it (a protocol of denial, an event's answer with
// another number), answers written with a prefix, and an event's answer
// that names no event: on the receipt, the synchronous lot and the event
// lot, each is read as its parser reads it, and what is kept in memory is
// what is saved.
TEST_F(RespostasJuntadasTest, CommentsCdataAndPrefixesAreReadAsTheParserReadsThem) {
  enum class TRota { Recibo, Sincrona, Evento };
  enum class TForma { Comentario, CDATA, Prefixo, SemNome };
  struct Caso {
    TRota Rota;
    TForma Forma;
    bool Resultado;
  };
  const std::vector<Caso> casos = {
      {TRota::Recibo, TForma::Comentario, true}, {TRota::Recibo, TForma::CDATA, true},
      {TRota::Recibo, TForma::Prefixo, true},    {TRota::Sincrona, TForma::Comentario, true},
      {TRota::Sincrona, TForma::CDATA, true},    {TRota::Sincrona, TForma::Prefixo, true},
      {TRota::Evento, TForma::Comentario, true}, {TRota::Evento, TForma::CDATA, true},
      {TRota::Evento, TForma::Prefixo, true},    {TRota::Evento, TForma::SemNome, false},
  };
  // Every element of the layout's namespace written with the prefix n.
  const auto prefixado = [](const std::string& ATexto) {
    return StringReplace(std::regex_replace(ATexto, std::regex("<(/?)([A-Za-z_])"), "<$1n:$2"), kNs,
                         "xmlns:n=\"http://www.portalfiscal.inf.br/nfe\"", {rfReplaceAll});
  };
  // The other answer, in a comment or a CDATA section, before the own one.
  const auto comOutro = [](TForma AForma, const std::string& AOutro, const std::string& AProprio) {
    if (AForma == TForma::Comentario) return "<!-- " + AOutro + " -->" + AProprio;
    if (AForma == TForma::CDATA) return "<![CDATA[" + AOutro + "]]>" + AProprio;
    return AProprio;
  };
  const std::string outroNumero = "999999999999999";
  const auto retEvento = [](const std::string& AChave, int ACStat, const std::string& ANumero, bool ANomeia = true) {
    return "<retEvento versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>" +
           std::to_string(ACStat) + "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo>" +
           (ANomeia ? "<chNFe>" + AChave + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento>"
                    : std::string()) +
           "<dhRegEvento>" + kDataHora + "</dhRegEvento><nProt>" + ANumero + "</nProt></infEvento></retEvento>";
  };

  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 960;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.Rota)) + "/" + std::to_string(static_cast<int>(c.Forma)));
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    const std::string chave = nota.NumID(), digest = nota.NFe().signature.DigestValue;
    const auto forma = [&](const std::string& APayload) {
      return c.Forma == TForma::Prefixo ? prefixado(APayload) : APayload;
    };
    bool resultado = false;
    std::string erro;
    if (c.Rota != TRota::Evento) {
      // A denial of the note in the comment or the CDATA section, its
      // authorization after it.
      const std::string protocolos = comOutro(c.Forma, ProtNFe(chave, digest, 302), ProtNFe(chave, digest, 100));
      const bool sincrono = c.Rota == TRota::Sincrona;
      Responder(*e, [&](const std::string& AEnvelope) {
        if (sincrono) return Envelope("NFeAutorizacao4", forma(RetEnviNFe(104, protocolos)));
        if (!ContainsStr(AEnvelope, "<consReciNFe"))
          return Envelope("NFeAutorizacao4",
                          RetEnviNFe(103, "<infRec><nRec>" + kRecibo + "</nRec><tMed>1</tMed></infRec>"));
        return Envelope(
            "NFeRetAutorizacao4",
            forma("<retConsReciNFe versao=\"4.00\" " + kNs + "><tpAmb>2</tpAmb><verAplic>RS</verAplic><nRec>" +
                  kRecibo + "</nRec><cStat>104</cStat><xMotivo>Lote processado</xMotivo><cUF>43</cUF>" + protocolos +
                  "</retConsReciNFe>"));
      });
      erro = MessageOf([&] { resultado = e->NFe.Enviar("1", false, sincrono); });
      EXPECT_EQ(resultado, c.Resultado) << erro;
      EXPECT_EQ(nota.cStat(), 100);
      EXPECT_EQ(Salvo(nota).first, 100);
      continue;
    }

    // A letter answered after another answer (another number, in the
    // comment or the CDATA section), or prefixed, or by an answer that
    // does not name it.
    TEventoNFe cartas;
    NovaCarta(cartas, chave, 1);
    const std::string retornos = comOutro(c.Forma, retEvento(chave, 135, outroNumero),
                                          retEvento(chave, 135, kProtocolo, c.Forma != TForma::SemNome));
    Responder(*e, [&](const std::string&) {
      return Envelope("NFeRecepcaoEvento4",
                      forma("<retEnvEvento versao=\"1.00\" " + kNs +
                            "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>128"
                            "</cStat><xMotivo>Lote de evento processado</xMotivo>" +
                            retornos + "</retEnvEvento>"));
    });
    TNFeEnvEvento envio(&e->NFe, &cartas);
    envio.SetidLote(1);
    erro = MessageOf([&] { resultado = envio.Executar(); });
    EXPECT_EQ(erro, "(no error)");
    EXPECT_EQ(resultado, c.Resultado) << envio.Msg();
    const TRetInfEvento& ret = cartas.Evento().Items(0).RetInfEvento();
    if (!c.Resultado) {
      EXPECT_TRUE(ContainsStr(envio.Msg(), ": a resposta não traz o seu retEvento")) << envio.Msg();
      EXPECT_EQ(ret.cStat, 0);
      EXPECT_EQ(ret.NomeArquivo, "");
      continue;
    }
    // In memory and on disk, the answer that was judged: its number.
    EXPECT_EQ(ret.cStat, 135);
    EXPECT_EQ(ret.nProt, kProtocolo);
    const std::string salvo = ReadFile(ret.NomeArquivo);
    EXPECT_FALSE(ContainsStr(salvo, outroNumero));
    TRetEventoNFe lido;
    lido.SetXmlRetorno(salvo);
    ASSERT_TRUE(lido.LerXml());
    ASSERT_EQ(lido.retEvento().Count(), 1);
    EXPECT_EQ(lido.retEvento().Items(0)->RetInfEvento.nProt, kProtocolo);
    EXPECT_EQ(Xmlsec1Verifica(ret.NomeArquivo, "infEvento"), 0);
  }
}

// A voiding of 100 to 110 answered for its range, for 101 to 111, with a
// rejection and with escapes in its reason; a register query answered for
// the company asked, whose name holds an escape, and for another.
TEST_F(RespostasJuntadasTest, AVoidingAndARegisterQueryTakeOnlyTheirOwnAnswers) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  const std::string cnpj(kCNPJCertificado);
  struct Inutilizacao {
    std::string Nome, Campos, Erro;
    bool Salvo;
  };
  const auto faixa = [&](int AInicio, int AFim) {
    return "<ano>24</ano><CNPJ>" + cnpj + "</CNPJ><mod>55</mod><serie>1</serie><nNFIni>" + std::to_string(AInicio) +
           "</nNFIni><nNFFin>" + std::to_string(AFim) + "</nNFFin>";
  };
  const std::string homologada = "<cStat>102</cStat><xMotivo>" + kComEscapes + "</xMotivo><cUF>43</cUF>";
  const std::vector<Inutilizacao> inutilizacoes = {
      {"Propria", homologada + faixa(100, 110) + "<dhRecbto>" + kDataHora + "</dhRecbto><nProt>143240000000009</nProt>",
       "", true},
      {"OutraFaixa",
       homologada + faixa(101, 111) + "<dhRecbto>" + kDataHora + "</dhRecbto><nProt>143240000000009</nProt>",
       "Retorno de outra inutilização: nNFIni \"101\" do retInutNFe difere do \"100\" do inutNFe", false},
      {"Rejeitada", "<cStat>241</cStat><xMotivo>Rejeição: Um número da faixa já foi utilizado</xMotivo><cUF>43</cUF>",
       "Rejeição: Um número da faixa já foi utilizado", false},
  };
  for (const Inutilizacao& c : inutilizacoes) {
    SCOPED_TRACE(c.Nome);
    Responder(*e, [&](const std::string&) {
      return Envelope("NFeInutilizacao4", "<retInutNFe versao=\"4.00\" " + kNs +
                                              "><infInut><tpAmb>2</tpAmb><verAplic>RS</verAplic>" + c.Campos +
                                              "</infInut></retInutNFe>");
    });
    TNFeInutilizacao inutilizacao(&e->NFe);
    inutilizacao.SetCNPJ(cnpj);
    inutilizacao.SetModelo(55);
    inutilizacao.SetSerie(1);
    inutilizacao.SetAno(2024);
    inutilizacao.SetNumeroInicial(100);
    inutilizacao.SetNumeroFinal(110);
    inutilizacao.SetJustificativa("Numeracao pulada por falha do sistema");
    bool resultado = false;
    const std::string erro = MessageOf([&] { resultado = inutilizacao.Executar(); });
    EXPECT_EQ(resultado, c.Erro.empty());
    if (c.Erro.empty()) {
      EXPECT_EQ(erro, "(no error)");
      EXPECT_EQ(inutilizacao.xMotivo(), kSemEscapes);
    } else if (erro != "(no error)") {
      EXPECT_EQ(erro, c.Erro);
    } else {
      EXPECT_EQ(inutilizacao.Msg(), c.Erro);
    }
    EXPECT_EQ(fs::exists(inutilizacao.NomeArquivo()), c.Salvo) << inutilizacao.NomeArquivo();
    if (!c.Salvo) continue;
    // What is saved reads back as the voiding of its range.
    TinutNFe lida;
    ASSERT_TRUE(lida.LerXML(inutilizacao.NomeArquivo()));
    EXPECT_EQ(lida.RetInutNFe.cStat, 102);
    EXPECT_EQ(lida.RetInutNFe.nNFIni, 100);
  }

  for (const bool propria : {true, false}) {
    SCOPED_TRACE(propria ? "cadastro proprio" : "cadastro de outra empresa");
    const std::string perguntado = propria ? cnpj : "11222333000181";
    Responder(*e, [&](const std::string&) {
      return Envelope("CadConsultaCadastro4",
                      "<retConsCad versao=\"2.00\" " + kNs +
                          "><infCons><verAplic>RS</verAplic><cStat>111</cStat><xMotivo>Consulta cadastro com uma "
                          "ocorrência</xMotivo><UF>RS</UF><CNPJ>" +
                          perguntado + "</CNPJ><dhCons>" + kDataHora +
                          "</dhCons><cUF>43</cUF><infCad><IE>1234567"
                          "</IE><CNPJ>" +
                          perguntado +
                          "</CNPJ><UF>RS</UF><cSit>1</cSit><indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe>"
                          "<xNome>C&amp;A MODAS LTDA</xNome></infCad></infCons></retConsCad>");
    });
    TNFeConsultaCadastro cadastro(&e->NFe);
    cadastro.SetUF("RS");
    cadastro.SetCNPJ(cnpj);
    bool resultado = false;
    const std::string erro = MessageOf([&] { resultado = cadastro.Executar(); });
    EXPECT_EQ(resultado, propria);
    if (propria) {
      EXPECT_EQ(erro, "(no error)");
      ASSERT_EQ(cadastro.RetConsCad().InfCad.Count(), 1);
      EXPECT_EQ(cadastro.RetConsCad().InfCad.Items(0)->xNome, "C&A MODAS LTDA");
    } else {
      EXPECT_EQ(erro, "Retorno de outra consulta: CNPJ \"11222333000181\" do retConsCad difere do \"" + cnpj +
                          "\" do ConsCad");
    }
  }
}

// The distribution's documents: a note beside its own protocol, another
// digest's, a denial and a rejection, and an event beside another event's
// answer. What names its own is read for what its protocol says and saved;
// the rest is not read, and the call's message says why.
TEST_F(RespostasJuntadasTest, TheDistributionReadsOnlyRecordsOfTheirOwnAnswers) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 931);
  const std::string chave = nota.NumID();
  const std::string digest = nota.NFe().signature.DigestValue;
  const std::string nfe = RemoverDeclaracaoXML(nota.XMLAssinado());
  const auto proc = [&](const std::string& AProtocolo) {
    return "<nfeProc versao=\"4.00\" " + kNs + ">" + nfe + AProtocolo + "</nfeProc>";
  };
  const auto evento = [&](int ASequenciaDoRetorno) {
    return "<procEventoNFe versao=\"1.00\" " + kNs + "><evento versao=\"1.00\"><infEvento Id=\"ID110110" + chave +
           "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + chave + "</chNFe><dhEvento>" +
           kDataHora +
           "</dhEvento><tpEvento>110110</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento "
           "versao=\"1.00\"><descEvento>Carta de Correcao</descEvento></detEvento></infEvento></evento><retEvento "
           "versao=\"1.00\"><infEvento><tpAmb>2</tpAmb><cStat>135</cStat><chNFe>" +
           chave + "</chNFe><tpEvento>110110</tpEvento><nSeqEvento>" + std::to_string(ASequenciaDoRetorno) +
           "</nSeqEvento><nProt>143240000000002</nProt></infEvento></retEvento></procEventoNFe>";
  };
  const auto docZip = [](int ANSU, const std::string& AEsquema, const std::string& AXml) {
    return "<docZip NSU=\"00000000000000" + std::to_string(ANSU) + "\" schema=\"" + AEsquema + "\">" +
           EncodeBase64(GZipCompress(AXml)) + "</docZip>";
  };
  const std::string lote = docZip(1, "procNFe_v4.00.xsd", proc(ProtNFe(chave, digest, 100))) +
                           docZip(2, "procNFe_v4.00.xsd", proc(ProtNFe(chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=", 100))) +
                           docZip(3, "procNFe_v4.00.xsd", proc(ProtNFe(chave, digest, 302))) +
                           docZip(4, "procNFe_v4.00.xsd", proc(ProtNFe(chave, digest, 539))) +
                           docZip(5, "procEventoNFe_v1.00.xsd", evento(1)) +
                           docZip(6, "procEventoNFe_v1.00.xsd", evento(2));
  Responder(*e, [&](const std::string&) {
    return Envelope("NFeDistribuicaoDFe", "<retDistDFeInt versao=\"1.01\" " + kNs +
                                              "><tpAmb>2</tpAmb><verAplic>AN</verAplic><cStat>138</cStat><xMotivo>"
                                              "Documento localizado</xMotivo><dhResp>" +
                                              kDataHora +
                                              "</dhResp><ultNSU>000000000000006</ultNSU><maxNSU>000000000000006"
                                              "</maxNSU><loteDistDFeInt>" +
                                              lote + "</loteDistDFeInt></retDistDFeInt>");
  });
  e->NFe.Configuracoes()->Arquivos()->DownloadDFe().SetPathDownload(e->Pasta.File("download"));
  TDistribuicaoDFe distribuicao(&e->NFe);
  distribuicao.SetcUFAutor(43);
  distribuicao.SetCNPJCPF(kCNPJCertificado);
  distribuicao.SetultNSU("0");
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  const TdocZipCollection& itens = distribuicao.retDistDFeInt().docZip();
  ASSERT_EQ(itens.Count(), 6);
  EXPECT_EQ(itens.Items(0).Erro, "");
  EXPECT_EQ(itens.Items(0).resDFe.cSitDFe, TSituacaoDFe::snAutorizado);
  EXPECT_EQ(itens.Items(0).resDFe.nProt, kProtocolo);
  EXPECT_EQ(itens.Items(1).Erro,
            "documento inválido: Protocolo de outra NF-e: digVal \"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\" "
            "do protNFe difere do DigestValue \"" +
                digest + "\" da NFe");
  EXPECT_EQ(itens.Items(2).Erro, "");
  EXPECT_EQ(itens.Items(2).resDFe.cSitDFe, TSituacaoDFe::snDenegado);
  EXPECT_EQ(itens.Items(3).Erro, "documento inválido: protocolo de cStat 539, que não autoriza nem denega o documento");
  EXPECT_EQ(itens.Items(4).Erro, "");
  EXPECT_EQ(itens.Items(5).Erro,
            "documento inválido: Retorno de outro evento: nSeqEvento \"2\" do retEvento difere do \"1\" do evento");
  // Saved: the authorized note, the denied one (one name, two files) and
  // the event whose answer is its own.
  EXPECT_EQ(distribuicao.ListaArqs().Count(), 3) << distribuicao.ListaArqs().Text();
  for (int i : {1, 3, 5}) {
    EXPECT_TRUE(ContainsStr(distribuicao.Msg(), "Documento do NSU 00000000000000" + std::to_string(i + 1) +
                                                    " não lido: documento inválido: "))
        << distribuicao.Msg();
  }
}

// The NF-e writer writes a note's stored protocol beside it only when the
// protocol names the note as written (its key and its signature's digest);
// another is left out, and an alert says why.
TEST_F(RespostasJuntadasTest, TheNoteWriterJoinsOnlyTheNotesOwnProtocol) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 941);
  const std::string chave = nota.NumID();
  const std::string digest = nota.NFe().signature.DigestValue;
  struct Caso {
    std::string Nome, chNFe, digVal, Alerta;
  };
  const std::vector<Caso> casos = {
      {"Propria", chave, digest, ""},
      {"OutraChave", chave.substr(0, 43) + "0", digest,
       "Protocolo de outra NF-e: chNFe \"" + chave.substr(0, 43) + "0\" do protNFe difere da chave \"" + chave +
           "\" da NFe"},
      {"OutroDigest", chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=",
       "Protocolo de outra NF-e: digVal \"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\" do protNFe difere do DigestValue \"" + digest +
           "\" da NFe"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    TNFe nfe;
    nfe.Assign(nota.NFe());
    nfe.procNFe.nProt = kProtocolo;
    nfe.procNFe.cStat = 100;
    nfe.procNFe.chNFe = c.chNFe;
    nfe.procNFe.digVal = c.digVal;
    TNFeXmlWriter escritor(&nfe);
    escritor.GerarXml();
    const std::string xml = escritor.Document().Xml();
    const bool propria = c.Alerta.empty();
    EXPECT_EQ(StartsStr("<nfeProc", RemoverDeclaracaoXML(xml)), propria) << xml.substr(0, 120);
    EXPECT_EQ(ContainsStr(xml, "<protNFe"), propria);
    EXPECT_EQ(ContainsStr(escritor.ListaDeAlertas().Text(), c.Alerta), true) << escritor.ListaDeAlertas().Text();
    if (propria) {
      EXPECT_EQ(ProtocoloDeOutraNFeNoTexto(xml), "");
    }
  }
}

// The authority's answer to a cancellation event of the key: AXmlns is put
// on it (another namespace's forgery).
std::string RetEventoCancelamento(const std::string& AChave, const std::string& ATipo, int ACStat,
                                  const std::string& AXmlns = "") {
  return "<retEvento versao=\"1.00\"" + AXmlns +
         "><infEvento><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>" + std::to_string(ACStat) +
         "</cStat><xMotivo>Evento registrado e vinculado a NF-e</xMotivo><chNFe>" + AChave + "</chNFe><tpEvento>" +
         ATipo + "</tpEvento><nSeqEvento>1</nSeqEvento><dhRegEvento>" + kDataHora +
         "</dhRegEvento><nProt>143240000000099</nProt></infEvento></retEvento>";
}

// The event of that type of the key beside its answer, as a protocol query
// answers it.
std::string ProcEventoCancelamento(const std::string& AChave, const std::string& ATipo, const std::string& ARetorno) {
  return "<procEventoNFe versao=\"1.00\"><evento versao=\"1.00\"><infEvento Id=\"ID" + ATipo + AChave +
         "01\"><cOrgao>43</cOrgao><tpAmb>2</tpAmb><CNPJ>" + std::string(kCNPJCertificado) + "</CNPJ><chNFe>" + AChave +
         "</chNFe><dhEvento>" + kDataHora + "</dhEvento><tpEvento>" + ATipo +
         "</tpEvento><nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\"><descEvento>"
         "Cancelamento</descEvento><nProt>" +
         kProtocolo + "</nProt><xJust>Nota emitida com valores errados</xJust></detEvento></infEvento></evento>" +
         ARetorno + "</procEventoNFe>";
}

// The event lot's answer registering the cancellation of the key.
std::string RetEnvEventoCancelamento(const std::string& AChave) {
  return Envelope(
      "NFeRecepcaoEvento4",
      "<retEnvEvento versao=\"1.00\" " + kNs +
          "><idLote>1</idLote><tpAmb>2</tpAmb><verAplic>RS</verAplic><cOrgao>43</cOrgao><cStat>128"
          "</cStat><xMotivo>Lote de evento processado</xMotivo>" +
          StringReplace(RetEventoCancelamento(AChave, "110111", 135), "143240000000099", "143240000000098", {}) +
          "</retEnvEvento>");
}

// A note authorized, cancelled by its event (answered 135) and then queried
// (answered 101, with the cancellation's event and answer), with the option
// to write the cancellation on and off, for each kind of cancellation; then
// loaded from its file by a fresh component, as after a restart. With the
// option on, the file keeps the authorization byte for byte (the NFe as
// signed, the protocol as answered) and the authority's retEvento beside
// it, passes xmlsec1, and reads as cancelled; with it off, the file is the
// authorization and reads authorized. A query that brings no retEvento of
// the record's namespace writes nothing.
TEST_F(RespostasJuntadasTest, ACancelledNoteReadsCancelledAfterARestart) {
  struct Caso {
    bool Opcao;
    std::string Tipo;
    int CStatEvento;
    // The xmlns of the answer's retEvento.
    std::string Xmlns;
    // What the note reads after a restart.
    int CStatLido;
  };
  const std::vector<Caso> casos = {
      {true, "110111", 135, "", 101},  {true, "110112", 135, "", 101},
      {true, "110111", 155, "", 151},  {false, "110111", 135, "", 100},
      {false, "110112", 135, "", 100}, {true, "110111", 135, " xmlns=\"urn:outro\"", 100},
  };
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 1800;
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.Opcao ? "com " : "sem ") + c.Tipo + " " + std::to_string(c.CStatEvento) + c.Xmlns);
    e->NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(c.Opcao);
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    const std::string chave = nota.NumID(), digest = nota.NFe().signature.DigestValue;
    const std::string assinada = RemoverDeclaracaoXML(nota.XMLAssinado());
    Responder(
        *e, [&](const std::string& AEnvelope) { return RespostaDoLote(AEnvelope, true, ProtNFe(chave, digest, 100)); });
    ASSERT_EQ(MessageOf([&] { e->NFe.Enviar("1", false, true); }), "(no error)");
    const std::string arquivo = nota.CalcularNomeArquivoCompleto();
    const std::string autorizacao = ReadFile(arquivo);
    ASSERT_EQ(autorizacao, nota.Registro());

    // The authority answers on the cancellation once its event came.
    bool cancelada = false;
    Responder(*e, [&](const std::string& AEnvelope) {
      if (ContainsStr(AEnvelope, "consSitNFe") && !cancelada)
        return RetConsSitNFe(100, Motivo(100), chave, ProtNFe(chave, digest, 100));
      if (ContainsStr(AEnvelope, "consSitNFe"))
        return RetConsSitNFe(
            101, "Cancelamento de NF-e homologado", chave,
            ProtNFe(chave, digest, 100) +
                ProcEventoCancelamento(chave, c.Tipo, RetEventoCancelamento(chave, c.Tipo, c.CStatEvento, c.Xmlns)),
            true);
      cancelada = true;
      return RetEnvEventoCancelamento(chave);
    });
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Cancelamento("Nota emitida com valores errados", 1)); }),
              "(no error)");
    EXPECT_EQ(ReadFile(arquivo), autorizacao);
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");

    const std::string salvo = ReadFile(arquivo);
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
    if (c.CStatLido == 100) {
      EXPECT_EQ(salvo, autorizacao);
    } else {
      EXPECT_EQ(salvo, nota.Registro());
      EXPECT_EQ(salvo, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" " + kNs + ">" + assinada +
                           Entre(autorizacao, "<protNFe", "</protNFe>") +
                           RetEventoCancelamento(chave, c.Tipo, c.CStatEvento) + "</nfeProc>");
      EXPECT_EQ(nota.GerarXML(), nota.Registro());
    }

    // After a restart: a fresh component loads the file.
    TQuilNFe depois;
    PrepararComponente(depois, kPfxCNPJ);
    ASSERT_TRUE(depois.NotasFiscais().LoadFromFile(arquivo));
    const NotaFiscal& lida = depois.NotasFiscais().Items(0);
    EXPECT_EQ(lida.cStat(), c.CStatLido);
    EXPECT_EQ(lida.Cancelada(), c.CStatLido != 100);
    EXPECT_TRUE(lida.TemProtocolo());
    EXPECT_EQ(lida.NFe().procNFe.nProt, c.CStatLido == 100 ? kProtocolo : "143240000000099");
    EXPECT_EQ(lida.Registro(), salvo);

    // Queried again with the same answer: nothing changes, nothing is
    // written again.
    const auto escrito = fs::last_write_time(arquivo);
    EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
    EXPECT_EQ(ReadFile(arquivo), salvo);
    EXPECT_EQ(fs::last_write_time(arquivo), escrito);
  }

  // A note whose answer was lost, first queried once cancelled: the query
  // makes its record, the protocol and then the cancellation beside the
  // NFe as signed.
  e->NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  e->NFe.NotasFiscais().Clear();
  NotaFiscal& perdida = e->Nota("nfe_layout4.xml", ++numero);
  const std::string chave = perdida.NumID(), digest = perdida.NFe().signature.DigestValue;
  const std::string assinada = RemoverDeclaracaoXML(perdida.XMLAssinado());
  Responder(*e, [&](const std::string&) {
    return RetConsSitNFe(101, "Cancelamento de NF-e homologado", chave,
                         ProtNFe(chave, digest, 100) +
                             ProcEventoCancelamento(chave, "110111", RetEventoCancelamento(chave, "110111", 135)),
                         true);
  });
  EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
  EXPECT_TRUE(perdida.Cancelada());
  const std::string arquivo = perdida.CalcularNomeArquivoCompleto();
  const std::string salvo = ReadFile(arquivo);
  EXPECT_EQ(salvo, perdida.Registro());
  EXPECT_TRUE(salvo.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" " + kNs + ">" +
                                assinada + "<protNFe"))
      << salvo;
  EXPECT_TRUE(salvo.ends_with("</protNFe>" + RetEventoCancelamento(chave, "110111", 135) + "</nfeProc>")) << salvo;
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
  TQuilNFe depois;
  PrepararComponente(depois, kPfxCNPJ);
  ASSERT_TRUE(depois.NotasFiscais().LoadFromFile(arquivo));
  EXPECT_TRUE(depois.NotasFiscais().Items(0).Cancelada());
}

// Records kept beside an answer on the cancellation, loaded by a fresh
// component: the authority's retEvento of the note's cancellation cancels
// it (of either kind, registered in time or out of it); one of another
// key, of another event, with a status that registers no cancellation, of
// another namespace, or in a comment does not; a record written the older
// way, its protocol of status 101, reads as cancelled. Each file passes
// xmlsec1 as it is.
TEST_F(RespostasJuntadasTest, OnlyTheAuthoritysAnswerOnTheCancellationCancelsARecord) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  NotaFiscal& nota = e->Nota("nfe_layout4.xml", 1850);
  const std::string chave = nota.NumID(), digest = nota.NFe().signature.DigestValue;
  const std::string outraChave = e->Nota("nfe_layout4.xml", 1851).NumID();
  const std::string assinada = RemoverDeclaracaoXML(nota.XMLAssinado());
  const std::string inicio = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" " + kNs + ">";
  const std::string autorizacao = inicio + assinada + ProtNFe(chave, digest, 100);
  const struct {
    std::string Nome, Texto;
    int CStat;
  } casos[] = {
      {"cancelamento", autorizacao + RetEventoCancelamento(chave, "110111", 135) + "</nfeProc>", 101},
      {"por substituicao", autorizacao + RetEventoCancelamento(chave, "110112", 135) + "</nfeProc>", 101},
      {"fora de prazo", autorizacao + RetEventoCancelamento(chave, "110111", 155) + "</nfeProc>", 151},
      {"prefixado",
       autorizacao + "<n:retEvento xmlns:n=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\">" +
           StringReplace(
               StringReplace(Entre(RetEventoCancelamento(chave, "110111", 135), "<infEvento>", "</infEvento>"), "<",
                             "<n:", {rfReplaceAll}),
               "<n:/", "</n:", {rfReplaceAll}) +
           "</n:retEvento></nfeProc>",
       101},
      {"antigo", inicio + assinada + ProtNFe(chave, digest, 101) + "</nfeProc>", 101},
      {"outra chave", autorizacao + RetEventoCancelamento(outraChave, "110111", 135) + "</nfeProc>", 100},
      {"outro evento", autorizacao + RetEventoCancelamento(chave, "110110", 135) + "</nfeProc>", 100},
      {"nao vinculado", autorizacao + RetEventoCancelamento(chave, "110111", 136) + "</nfeProc>", 100},
      {"rejeitado", autorizacao + RetEventoCancelamento(chave, "110111", 573) + "</nfeProc>", 100},
      {"status nao numerico",
       autorizacao + StringReplace(RetEventoCancelamento(chave, "110111", 135), "<cStat>135", "<cStat>1 35", {}) +
           "</nfeProc>",
       100},
      {"outro namespace",
       autorizacao + RetEventoCancelamento(chave, "110111", 135, " xmlns=\"urn:outro\"") + "</nfeProc>", 100},
      {"sem chave",
       autorizacao +
           StringReplace(RetEventoCancelamento(chave, "110111", 135), "<chNFe>" + chave + "</chNFe>", "", {}) +
           "</nfeProc>",
       100},
      {"comentario", autorizacao + "<!--" + RetEventoCancelamento(chave, "110111", 135) + "--></nfeProc>", 100},
      {"protocolo de outra nota",
       inicio + assinada + ProtNFe(outraChave, digest, 100) + RetEventoCancelamento(chave, "110111", 135) +
           "</nfeProc>",
       0},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.Nome);
    const std::string arquivo = e->Pasta.File("cancelamento-" + caso.Nome + ".xml");
    WriteFile(arquivo, caso.Texto);
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
    TQuilNFe depois;
    PrepararComponente(depois, kPfxCNPJ);
    ASSERT_TRUE(depois.NotasFiscais().LoadFromFile(arquivo));
    const NotaFiscal& lida = depois.NotasFiscais().Items(0);
    EXPECT_EQ(lida.cStat(), caso.CStat);
    EXPECT_EQ(lida.Cancelada(), caso.CStat == 101 || caso.CStat == 151);
  }

  // The authority signs its answer: its signature, inside the retEvento,
  // is none of the note's, whose own the check still verifies.
  const std::string ds = "http://www.w3.org/2000/09/xmldsig#";
  const std::string assinado = StringReplace(
      StringReplace(RetEventoCancelamento(chave, "110111", 135), "<infEvento>", "<infEvento Id=\"ID143240000000099\">",
                    {}),
      "</infEvento></retEvento>",
      "</infEvento><Signature xmlns=\"" + ds + "\"><SignedInfo><CanonicalizationMethod Algorithm=\"" +
          "http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/><SignatureMethod Algorithm=\"" + ds +
          "rsa-sha1\"/><Reference URI=\"#ID143240000000099\"><DigestMethod Algorithm=\"" + ds +
          "sha1\"/><DigestValue>AAAA</DigestValue></Reference></SignedInfo><SignatureValue>AAAA</SignatureValue>"
          "</Signature></retEvento>",
      {});
  const std::string arquivo = e->Pasta.File("cancelamento-assinado.xml");
  WriteFile(arquivo, autorizacao + assinado + "</nfeProc>");
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
  TQuilNFe depois;
  PrepararComponente(depois, kPfxCNPJ);
  ASSERT_TRUE(depois.NotasFiscais().LoadFromFile(arquivo));
  NotaFiscal& lida = depois.NotasFiscais().Items(0);
  EXPECT_TRUE(lida.Cancelada());
  EXPECT_TRUE(lida.VerificarAssinatura()) << lida.ErroValidacao();
}

// The record the synchronous lot, the receipt and the protocol query make
// holds the NFe as its bytes were signed and sent, not a rewrite of them
// (the signer writes empty elements with their end tags), and passes
// xmlsec1; so does the generic record writer's.
TEST_F(RespostasJuntadasTest, TheRecordHoldsTheNFeAsItWasSigned) {
  enum class TRota { Sincrona, Recibo, Consulta };
  const std::unique_ptr<Emissor> e = NovoEmissor();
  int numero = 1860;
  for (const TRota rota : {TRota::Sincrona, TRota::Recibo, TRota::Consulta}) {
    SCOPED_TRACE(static_cast<int>(rota));
    e->NFe.NotasFiscais().Clear();
    NotaFiscal& nota = e->Nota("nfe_layout4.xml", ++numero);
    const std::string chave = nota.NumID(), digest = nota.NFe().signature.DigestValue;
    const std::string assinada = RemoverDeclaracaoXML(nota.XMLAssinado());
    ASSERT_TRUE(std::regex_search(assinada, std::regex("<([A-Za-z]+)[^>]*></\\1>")));
    const std::string protocolo = ProtNFe(chave, digest, 100);
    if (rota == TRota::Consulta) {
      // The answer was lost: the query makes the record.
      Responder(*e, [&](const std::string&) { return RetConsSitNFe(100, Motivo(100), chave, protocolo, true); });
      EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
    } else {
      const bool sincrono = rota == TRota::Sincrona;
      Responder(*e, [&](const std::string& AEnvelope) { return RespostaDoLote(AEnvelope, sincrono, protocolo); });
      EXPECT_EQ(MessageOf([&] { e->NFe.Enviar("1", false, sincrono); }), "(no error)");
    }
    ASSERT_EQ(nota.cStat(), 100);
    const std::string arquivo = nota.CalcularNomeArquivoCompleto();
    const std::string registro = ReadFile(arquivo);
    EXPECT_EQ(registro, nota.Registro());
    const std::string inicio = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc versao=\"4.00\" " + kNs + ">";
    EXPECT_TRUE(registro.starts_with(inicio + assinada + "<protNFe")) << registro;
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);

    // The generic record writer, over the same NFe.
    TProcDFe generico("4.00", kNs, "nfeProc", "NFe");
    generico.XML_DFe = nota.XMLAssinado();
    generico.XML_prot = protocolo;
    EXPECT_EQ(generico.GerarXML(), "<nfeProc " + kNs + " versao=\"4.00\">" + assinada + protocolo + "</nfeProc>");
  }
}

// An NFe written with a prefix (nfe:NFe, its namespace declared under that
// prefix alone) and signed so by xmlsec1: its record, made by the record
// writer, by the protocol query and by the cancellation the query takes,
// keeps it as signed (nothing more in its scope: the envelope takes its
// prefix), passes xmlsec1 and reads back.
TEST_F(RespostasJuntadasTest, APrefixedNFeKeepsItsSignatureInItsRecord) {
  const std::unique_ptr<Emissor> e = NovoEmissor();
  e->NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  NotaFiscal& emitida = e->Nota("nfe_layout4.xml", 1870);
  const std::string chave = emitida.NumID();
  const std::string arquivo = emitida.CalcularNomeArquivoCompleto();
  // The NFe's elements under the prefix, the signature's as they are.
  const std::string modelo = ComoModelo(emitida.XMLAssinado());
  const size_t assinatura = modelo.find("<Signature");
  ASSERT_NE(assinatura, std::string::npos);
  std::string prefixado = std::regex_replace(modelo.substr(0, assinatura), std::regex("<(/?)([A-Za-z])"), "<$1nfe:$2") +
                          StringReplace(modelo.substr(assinatura), "</NFe>", "</nfe:NFe>", {});
  prefixado =
      StringReplace(prefixado, "<nfe:NFe " + kNs, "<nfe:NFe xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\"", {});
  ASSERT_FALSE(ContainsStr(prefixado, kNs));
  WriteFile(e->Pasta.File("modelo.xml"), prefixado);
  // The NFe element as xmlsec1 wrote it, without the line breaks around
  // it.
  const std::string assinada = Trim(RemoverDeclaracaoXML(Xmlsec1Assina(e->Pasta.File("modelo.xml"), "infNFe")));
  std::smatch achado;
  ASSERT_TRUE(std::regex_search(assinada, achado, std::regex("DigestValue>([^<]+)</")));
  const std::string digest = achado[1];
  fs::create_directories(fs::path(arquivo).parent_path());
  WriteFile(arquivo, assinada);
  ASSERT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);

  const auto conferir = [&](const std::string& AArquivo, int ACStat) {
    EXPECT_EQ(Xmlsec1Verifica(AArquivo, "infNFe"), 0);
    const std::string texto = ReadFile(AArquivo);
    EXPECT_TRUE(ContainsStr(texto, "<nfe:nfeProc versao=\"4.00\" xmlns:nfe=\"http://www.portalfiscal.inf.br/nfe\">" +
                                       assinada + "<protNFe"))
        << texto;
    TQuilNFe depois;
    PrepararComponente(depois, kPfxCNPJ);
    ASSERT_TRUE(depois.NotasFiscais().LoadFromFile(AArquivo));
    EXPECT_EQ(depois.NotasFiscais().Items(0).cStat(), ACStat);
    EXPECT_EQ(depois.NotasFiscais().Items(0).NumID(), chave);
  };

  // The record writer.
  TProcNFe proc;
  proc.XML_NFe = assinada;
  proc.XML_prot = ProtNFe(chave, digest, 100);
  proc.Versao = "4.00";
  ASSERT_TRUE(proc.GerarXML()) << proc.Gerador().ListaDeAlertas().Text();
  WriteFile(e->Pasta.File("proc-prefixado.xml"), proc.Gerador().ArquivoFormatoXML());
  conferir(e->Pasta.File("proc-prefixado.xml"), 100);

  // Loaded and queried: the query makes its record.
  e->NFe.NotasFiscais().Clear();
  ASSERT_TRUE(e->NFe.NotasFiscais().LoadFromFile(arquivo));
  NotaFiscal& nota = e->NFe.NotasFiscais().Items(0);
  ASSERT_EQ(nota.NumID(), chave);
  Responder(*e, [&](const std::string&) {
    return RetConsSitNFe(100, Motivo(100), chave, ProtNFe(chave, digest, 100), true);
  });
  EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
  EXPECT_EQ(nota.cStat(), 100);
  EXPECT_EQ(ReadFile(arquivo), nota.Registro());
  conferir(arquivo, 100);

  // Cancelled through the query: the retEvento beside it, in the record's
  // namespace.
  Responder(*e, [&](const std::string&) {
    return RetConsSitNFe(101, "Cancelamento de NF-e homologado", chave,
                         ProtNFe(chave, digest, 100) +
                             ProcEventoCancelamento(chave, "110111", RetEventoCancelamento(chave, "110111", 135)),
                         true);
  });
  EXPECT_EQ(MessageOf([&] { EXPECT_TRUE(e->NFe.Consultar()); }), "(no error)");
  EXPECT_TRUE(nota.Cancelada());
  EXPECT_TRUE(ContainsStr(ReadFile(arquivo), "<retEvento"));
  conferir(arquivo, 101);
}

}  // namespace
}  // namespace quil::respostas_juntadas
