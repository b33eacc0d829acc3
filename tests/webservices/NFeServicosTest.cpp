// The status, lot and receipt services against the stand-in tax authority:
// documents of the samples read, written and signed by the project, sent in
// lots, authorised, and each one ending as an nfeProc that the schema takes
// and xmlsec1 verifies; the refusals with their reasons; the waits between
// receipt queries on a clock that never really waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/component/NotasFiscais.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/MarkRefusingDisk.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SefazStandIn.h"
#include "tests/common/TempDir.h"
#include "tests/common/TestClock.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/webservices/EmissorNFe.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/EventoNFe.h"
#include "webservices/InutNFe.h"
#include "webservices/NFeEventoDistribuicao.h"
#include "webservices/NFeWebServices.h"
#include "webservices/QuilIntegrador.h"
#include "webservices/ServicosNFe.h"
#include "webservices/WebServicesNFe.h"

namespace quil {
namespace {

using namespace test;

class NFeServicosTest : public ::testing::Test {
protected:
  std::string Controle(const std::string& Consulta) {
    return Shell("/usr/bin/curl -sk --max-time 120 '" + Sefaz.Url("/controle?" + Consulta) + "'");
  }
  // The lot, and its receipt queried when it got one: what the service set
  // does with them, each refusal raised with its reason.
  static bool Enviar(Emissor& E, const std::string& Lote, bool Sincrono = false, bool Zipado = false) {
    // Both services are built over the emitter's own collection, so the protocols they receive end
    // up in the notes the test holds references to.
    TNFeRecepcao lote(&E.NFe, &E.NFe.NotasFiscais());
    lote.SetLote(Lote);
    lote.SetSincrono(Sincrono);
    lote.SetZipado(Zipado);
    // Three ways out of the lot. False without a receipt is a refusal and is raised. True,
    // synchronous and without a receipt is already final. What remains has a receipt to query, and
    // that includes a synchronous lot for which Executar gave false with status 103 and a receipt.
    if (!lote.Executar()) {
      if (lote.Recibo().empty()) throw EQuilDFeException(lote.Msg());
    } else if (lote.Sincrono() && lote.Recibo().empty()) {
      // The mode is read back from the service rather than from the parameter, because the service
      // may choose it: an NFC-e lot goes synchronously without SetSincrono being called.
      return true;
    }
    // Only the receipt's number links the two requests. From here the function either returns true
    // or throws with the query's message, so a caller that gets a value back knows its notes were
    // confirmed.
    TNFeRetRecepcao retorno(&E.NFe, &E.NFe.NotasFiscais());
    retorno.SetRecibo(lote.Recibo());
    if (!retorno.Executar()) throw EQuilDFeException(retorno.Msg());
    return true;
  }
  // Saves notes, events and voidings in its folder.
  static TArquivosConfNFe& SalvarTudo(Emissor& E) {
    // The result is a reference into the emitter's configuration, so that a caller can go on
    // setting paths on it; it must not be kept longer than E. The folders lie under the emitter's
    // own Pasta.
    TArquivosConfNFe& arquivos = *E.NFe.Configuracoes()->Arquivos();
    arquivos.SetSalvar(true);
    arquivos.SetSalvarEvento(true);
    arquivos.SetPathEvento(E.Pasta.File("eventos"));
    arquivos.SetPathInu(E.Pasta.File("inu"));
    return arquivos;
  }
  // The requests that reached an operation.
  std::vector<TSefazRequisicao> Pedidos(const std::string& Operacao) {
    // Copies the matching entries in the order they were logged, so front is the oldest and back
    // the latest. The log grows over the whole test unless LimparRequisicoes is called, and an
    // exact count therefore covers everything sent since the last clearing.
    std::vector<TSefazRequisicao> pedidos;
    for (const TSefazRequisicao& r : Sefaz.Server.Requisicoes())
      if (r.Operacao == Operacao) pedidos.push_back(r);
    return pedidos;
  }

  // As a member it is destroyed after the test body has ended, so the Emissor objects made in a
  // body, which are built on it, go first.
  StandIn Sefaz;
};

// One status query on each layout, checking what the caller reads, the wait the service adjusts,
// the status changes it announces and the address and header the request used.
TEST_F(NFeServicosTest, StatusOfBothLayouts) {
  for (const bool anterior : {false, true}) {
    SCOPED_TRACE(anterior ? "3.10" : "4.00");
    // Leaves only this pass's requests in the log, so that the count of one below speaks of this
    // layout alone.
    Sefaz.Server.LimparRequisicoes();
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP", anterior);
    // The older layout is chosen in two places, in the Emissor's last argument and in the
    // configuration's version. The service reads its layout from the latter and reports it in
    // versao().
    if (anterior) e.NFe.Configuracoes()->Geral()->SetVersaoDF(TqmtVersaoDF::ve310);
    // With this on, the answer's TMed sets the wait before a receipt is queried. TMed counts
    // seconds and the setting milliseconds, so the answer's 1 becomes the 1000 expected below.
    e.NFe.Configuracoes()->WebServices()->SetAjustaAguardaConsultaRet(true);
    std::vector<TStatusQuilNFe> estados;
    // Status is sampled at each notification, which makes the order visible: the service's own
    // state on entry, then idle once it has finished, with nothing in between.
    e.NFe.SetOnStatusChange([&](TObject*) { estados.push_back(e.NFe.Status()); });
    TNFeStatusServico status(&e.NFe);
    ASSERT_TRUE(status.Executar()) << status.Msg();
    EXPECT_EQ(status.cStat(), 107);
    EXPECT_EQ(status.xMotivo(), "Serviço em Operação");
    EXPECT_EQ(status.Msg(), "Serviço em Operação\r\n");
    EXPECT_EQ(status.cUF(), 35);
    EXPECT_EQ(status.versao(), anterior ? "3.10" : "4.00");
    EXPECT_EQ(status.TMed(), 1);
    EXPECT_EQ(e.NFe.Configuracoes()->WebServices()->AguardarConsultaRet(), 1000u);
    EXPECT_EQ(estados, (std::vector<TStatusQuilNFe>{TStatusQuilNFe::stNFeStatusServico, TStatusQuilNFe::stIdle}));
    const std::vector<TSefazRequisicao> pedidos = Pedidos(anterior ? "NfeStatusServico2" : "NFeStatusServico4");
    ASSERT_EQ(pedidos.size(), 1u);
    EXPECT_EQ(pedidos[0].Servico, anterior ? "NfeStatusServico_3.10" : "NfeStatusServico_4.00");
    // Comparing with the flag checks both sides at once: on 3.10 the header's version must be in
    // the body, on 4.00 it must be absent.
    EXPECT_EQ(ContainsStr(pedidos[0].Corpo, "<versaoDados>3.10</versaoDados>"), anterior);
    ASSERT_FALSE(e.Log.empty());
    EXPECT_TRUE(StartsStr("Versão Layout: " + status.versao() + " \r\nAmbiente: 2\r\n", e.Log.back())) << e.Log.back();
  }
}

// The status query with both logs on (the request and its envelope saved
// as a set of two before the request leaves, the answer and its envelope
// after), its folder on a disk that refuses the mark of a set being named
// (FAT, exFAT: EPERM), beside one that keeps it: the query is sent and
// answered, and each set is saved whole, unmarked, in a child run with the
// shim standing for such a disk.
TEST_F(NFeServicosTest, StatusQueriedWithBothLogsOnADiskThatRefusesTheMark) {
  // The shim has to be in place for a whole process, so the check runs in a child of this test
  // program, narrowed by the filter to the suite below. The folder is only named here; the child
  // creates it.
  TempDir disk;
  const RunResult child = RunOnAMarkRefusingDisk("NFeServicosChild.*", disk.File("fat"));
  EXPECT_EQ(child.ExitStatus, 0) << child.Output;
  // The exit status alone would not do, because a skipped test also ends with 0. The summary line
  // counting one passed test shows that the child really ran its body.
  EXPECT_NE(child.Output.find("[  PASSED  ] 1 test."), std::string::npos) << child.Output;
}

// A status query whose process was killed between the names of its saved
// request and envelope, in a second of its own, left the request alone,
// marked as a set being named and no longer locked: the next query, in
// another second, takes it back before saving its own sets whole; a
// request saved alone (its envelope not asked for) stays.
TEST_F(NFeServicosTest, TheNextQueryTakesBackTheHalfSetAKilledOneLeft) {
  // The folder is prepared by hand to look like the remains of a killed process, then one real
  // query runs over it and the names left behind tell what was taken back.
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
  // Two switches are needed for full sets: one for the data messages and one for their SOAP
  // envelopes. With both on, a query leaves four files.
  e.NFe.Configuracoes()->Geral()->SetSalvar(true);
  e.NFe.Configuracoes()->WebServices()->SetSalvar(true);
  const std::string pasta = e.Pasta.File("salvar");
  std::filesystem::create_directories(pasta);
  WriteFile(pasta + "/20200101000000-ped-sta.xml", "<consStatServ/>");
  // The leading 1 in 01644 is the sticky bit, the mark of a set still being named; the other
  // digits are ordinary read and write permissions. The next file is written without it and so
  // stands for a request that was complete on its own.
  ASSERT_EQ(::chmod((pasta + "/20200101000000-ped-sta.xml").c_str(), 01644), 0);
  WriteFile(pasta + "/20200101000001-ped-sta.xml", "<consStatServ/>");
  TNFeStatusServico status(&e.NFe);
  ASSERT_TRUE(status.Executar()) << status.Msg();
  std::vector<std::string> nomes;
  for (const auto& entrada : std::filesystem::directory_iterator(pasta)) nomes.push_back(entrada.path().filename());
  // Directory iteration has no defined order, so the names are sorted. They begin with a
  // timestamp, and the planted ones carry an older year than the clock, so a surviving planted
  // file comes first.
  std::sort(nomes.begin(), nomes.end());
  // One unmarked old request plus the new query's four files: request, its envelope, answer, its
  // envelope. Six would mean the marked half set was left, four that the lone request was taken
  // too.
  ASSERT_EQ(nomes.size(), 5u);
  EXPECT_EQ(nomes[0], "20200101000001-ped-sta.xml");
  for (size_t i = 1; i < nomes.size(); ++i) EXPECT_FALSE(StartsStr("2020", nomes[i])) << nomes[i];
}

// A separate suite name lets the parent pick exactly this test by filter while it still uses the
// same fixture. In an ordinary run of the program no refusing folder is named and the test skips
// itself.
class NFeServicosChild : public NFeServicosTest {};

// The child run of NFeServicosTest.StatusQueriedWithBothLogsOnADiskThatRefusesTheMark.
TEST_F(NFeServicosChild, StatusWithBothLogs) {
  // The folder's name comes from the parent's run. It is checked before anything is created, so
  // the ordinary run leaves nothing on disk.
  const std::string fat = MarkRefusingFolder();
  if (fat.empty()) GTEST_SKIP() << "run by NFeServicosTest.StatusQueriedWithBothLogsOnADiskThatRefusesTheMark";
  std::filesystem::create_directory(fat);
  TempDir beside;
  // Confirms the conditions before the real work: one folder refusing the mark and one beside it
  // keeping it. Without this the loop could pass on two ordinary folders and prove nothing about
  // the refusal.
  ASSERT_TRUE(MarkRefusedHere(fat, beside.Path().string()));
  // The same steps run in both folders with the same expected result, so a difference in behaviour
  // caused by the refused mark shows up as a failure in one of the two traces.
  for (const std::string& pasta : {fat + "/salvar", beside.File("salvar")}) {
    SCOPED_TRACE(pasta);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
    e.NFe.Configuracoes()->Geral()->SetSalvar(true);
    e.NFe.Configuracoes()->WebServices()->SetSalvar(true);
    e.NFe.Configuracoes()->Arquivos()->SetPathSalvar(pasta);
    // Two queries in quick succession into one folder: the second must find names of its own and
    // not write over the first one's files, even when both fall in the same second.
    for (int vez = 0; vez < 2; ++vez) {
      TNFeStatusServico status(&e.NFe);
      ASSERT_TRUE(status.Executar()) << status.Msg();
      EXPECT_EQ(status.cStat(), 107);
    }
    std::vector<std::string> nomes;
    for (const auto& entrada : std::filesystem::directory_iterator(pasta)) {
      nomes.push_back(entrada.path().filename().string());
      // The mark only has meaning while a set is being named, so a finished file must not carry
      // it, whether the disk refused it or the service had to take it off again.
      EXPECT_EQ(PermissionsOf(entrada.path()) & S_ISVTX, 0u) << nomes.back();
    }
    // Two queries, each a request and an answer, each in both forms.
    ASSERT_EQ(nomes.size(), 8u);
    // Counts names by ending, since the beginnings hold the time and cannot be foreseen.
    const auto terminados = [&](std::string_view Resto) {
      return std::count_if(nomes.begin(), nomes.end(), [&](const std::string& N) { return EndsStr(Resto, N); });
    };
    // The tallies fix the make-up of the eight files. Two are plain requests and four are
    // envelopes, of which two belong to requests. That leaves two envelopes of answers and 8 - 2 -
    // 4 = 2 plain answers.
    EXPECT_EQ(terminados("-ped-sta.xml"), 2);
    EXPECT_EQ(terminados("-ped-sta-soap.xml"), 2);
    EXPECT_EQ(terminados("-soap.xml"), 4);
  }
}

// The lot in processing twice before its protocols: each document ends as
// an nfeProc the schema takes, whose NFe xmlsec1 verifies.
TEST_F(NFeServicosTest, AsynchronousLotAuthorisedEndToEnd) {
  // The next two receipt queries are to be answered 105, still in processing, before the one that
  // brings the protocols.
  Controle("processando=2");
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 101);
  e.Nota("nfe_layout4.xml", 102);
  // Put in place before the services run, so that their waits are recorded and return at once
  // instead of holding the test up. It has to live until the last Executar.
  TestClock relogio(std::chrono::system_clock::now());

  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("42");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  // 103 only says that the lot was received. The documents have no result yet; the receipt's 15
  // digits are what the next service asks with.
  EXPECT_EQ(lote.cStat(), 103);
  EXPECT_EQ(lote.Recibo().size(), 15u);
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  ASSERT_TRUE(retorno.Executar()) << retorno.Msg();
  // The answer that ends the query has status 104, lot processed, as the list of answers below
  // shows. The service goes on to the notes and, with both authorised, reports their 100 and their
  // reason.
  EXPECT_EQ(retorno.cStat(), 100);
  EXPECT_EQ(retorno.Msg(), "Autorizado o uso da NF-e");

  // Entries that name no operation, such as the control request at the top, are left out, so the
  // list holds just the lot and its receipt queries in order.
  std::vector<int> respostas;
  for (const TSefazRequisicao& r : Sefaz.Server.Requisicoes())
    if (!r.Operacao.empty()) respostas.push_back(r.CStat);
  EXPECT_EQ(respostas, (std::vector<int>{103, 105, 105, 104}));
  // One wait before each of the three queries. The first is the configured wait before asking, 0
  // here, and the other two are the pauses between one query and the next.
  EXPECT_EQ(relogio.Sleeps(), (std::vector<int>{0, 1000, 1000}));
  EXPECT_EQ(Pedidos("NFeAutorizacao4").at(0).Servico, "NfeAutorizacao_4.00");

  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // The service writes into the loaded notes, so the results are read from the collection and
    // not from the answer alone.
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    EXPECT_TRUE(nota.Confirmada());
    // The protocol's digVal must equal the digest in the note's own signature; this is what ties
    // the protocol to this very document and not merely to its number.
    EXPECT_EQ(nota.NFe().procNFe.digVal, nota.NFe().signature.DigestValue);
    EXPECT_EQ(nota.NFe().procNFe.nProt.size(), 15u);
    EXPECT_EQ(retorno.NFeRetorno().ProtDFe.Items(i)->chDFe, nota.NumID());
    // After the query XMLOriginal is the whole nfeProc, the signed NFe with its protocol. It is
    // written to disk for the two outside tools; the second pass writes over the first one's file
    // once that has been checked.
    WriteFile(e.Pasta.File("proc.xml"), nota.XMLOriginal());
    const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + "procNFe_v4.00.xsd", e.Pasta.File("proc.xml"));
    EXPECT_TRUE(veredito.Valido) << (veredito.Erros.empty() ? nota.XMLOriginal() : veredito.Erros[0]);
    EXPECT_EQ(Xmlsec1Verifica(e.Pasta.File("proc.xml"), "infNFe"), 0);
  }
}

// Three notes meet three fates in one lot: authorised, denied and rejected. The test checks which
// of these count as final answers, since only those may change a saved file.
TEST_F(NFeServicosTest, MixedResultsOnlyFinalAnswersFilesRewritten) {
  Controle("denegar=2");
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  e.Nota("nfe_layout4.xml", 201);
  e.Nota("nfe_layout4.xml", 202);
  // Set just before the third note, the hook changes its code before signing. The signature is
  // therefore right, but the key was built from 10000203 while the field says 10000999, and the
  // authority refuses the key with 502.
  e.AlterarAntesDeAssinar(
      [](std::string Xml) { return StringReplace(Xml, "<cNF>10000203</cNF>", "<cNF>10000999</cNF>", {}); });
  e.Nota("nfe_layout4.xml", 203);
  std::vector<std::string> antes;
  for (int i = 0; i < 3; ++i) {
    NotaFiscal& nota = e.NFe.NotasFiscais().Items(i);
    // Saved once before sending, to have a file for each note whose content can be compared
    // afterwards. The rejected one must still match this copy byte for byte.
    ASSERT_TRUE(nota.GravarXML());
    antes.push_back(ReadFile(nota.NomeArq()));
  }
  // Turned on only now, after the first copies were written. With the second switch, saving is
  // limited to notes that got a final answer.
  arquivos.SetSalvar(true);
  arquivos.SetSalvarApenasNFeProcessadas(true);

  TNotasFiscais& notas = e.NFe.NotasFiscais();
  TNFeRecepcao lote(&e.NFe, &notas);
  lote.SetLote("7");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  TNFeRetRecepcao retorno(&e.NFe, &notas);
  retorno.SetRecibo(lote.Recibo());
  // Not every note authorized: the lot is not done.
  EXPECT_FALSE(retorno.Executar()) << retorno.Msg();
  EXPECT_EQ(notas.Items(0).cStat(), 100);
  EXPECT_EQ(notas.Items(1).cStat(), 302);
  EXPECT_EQ(notas.Items(2).cStat(), 502);
  // The message lists the notes that were not confirmed, one line each as number->status-reason,
  // and leaves out the authorised 201. The denied note is on it although its answer is final,
  // because a denial is no authorisation.
  EXPECT_EQ(retorno.Msg(),
            "Nota(s) não confirmadas:\r\n202->302-Uso Denegado: Irregularidade fiscal do destinatário\r\n"
            "203->502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos "
            "correspondentes\r\n");
  // With several notes in the lot the query's own key and protocol are those of the first, the one
  // authorised.
  EXPECT_EQ(retorno.ChaveNFe(), notas.Items(0).NumID());
  EXPECT_EQ(retorno.Protocolo(), notas.Items(0).NFe().procNFe.nProt);
  // The authorized and the denied notes are saved as their nfeProc, the
  // authority's final word on each; the rejected one is left as it was.
  for (int i = 0; i < 2; ++i) {
    // NomeArq still points at the file saved before sending, so reading it shows whether that file
    // itself was rewritten.
    const std::string salvo = ReadFile(notas.Items(i).NomeArq());
    EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc", salvo)) << i;
    EXPECT_TRUE(ContainsStr(salvo, "<cStat>" + std::to_string(notas.Items(i).cStat()) + "</cStat>")) << i;
  }
  EXPECT_EQ(ReadFile(notas.Items(2).NomeArq()), antes[2]);

  // Emptied, the query forgets its answer and what it wrote into the
  // rejected document's record, so that it goes again clean; the protocols
  // of the authorized and the denied ones stay, and so does the receipt.
  retorno.Clear();
  // Reading the expressions for i = 0, 1, 2: the protocol is empty only for the last, and the
  // statuses are 100, 302 and 0. A cleared rejection can be sent again, while a final result must
  // survive the clearing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(notas.Items(i).NFe().procNFe.nProt.empty(), i == 2) << i;
    EXPECT_EQ(notas.Items(i).NFe().procNFe.cStat, i == 0 ? 100 : i == 1 ? 302 : 0) << i;
  }
  EXPECT_EQ(retorno.NFeRetorno().ProtDFe.Count(), 0);
  EXPECT_EQ(retorno.cStat(), 0);
  EXPECT_TRUE(retorno.Protocolo().empty());
  EXPECT_TRUE(retorno.ChaveNFe().empty());
  // The receipt is an input of the query and not part of its answer, so the same object could be
  // run again after Clear.
  EXPECT_EQ(retorno.Recibo(), lote.Recibo());
}

// A protocol answered by the transmit hook: the synchronous answer of a lot.
std::string RespostaSincrona(const std::string& Chave, const std::string& DigVal, int CStatLote = 104,
                             const std::string& Resto = "") {
  // The protocol block is built only when a key is given, so an empty Chave makes an answer about
  // the lot alone. Resto goes in just before it and carries extra elements of the lot's answer,
  // such as infRec. The protocol's own status is 100 whatever CStatLote says.
  std::string prot;
  if (!Chave.empty())
    prot = "<protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic><chNFe>" + Chave +
           "</chNFe><dhRecbto>2024-05-01T10:00:00-03:00</dhRecbto><nProt>143240000000001</nProt><digVal>" + DigVal +
           "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe>";
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeAutorizacao4\"><retEnviNFe versao=\"4.00\" "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>" +
         std::to_string(CStatLote) +
         "</cStat><xMotivo>Lote recebido</xMotivo><cUF>43</cUF><dhRecbto>"
         "2024-05-01T10:00:00-03:00</dhRecbto>" +
         Resto + prot + "</retEnviNFe></nfeResultMsg></soap:Body></soap:Envelope>";
}

// A protocol query's answer of the note of that key, its status ACStat
// and its protocol's digVal.
std::string RespostaDaConsulta(const std::string& AChave, const std::string& ACStat, const std::string& ADigVal) {
  // ACStat goes only into the outer status, the note's situation. The protocol inside keeps 100
  // and the same number, so "101" makes the answer of a cancelled note that still shows the
  // protocol that once authorised it.
  return "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/NFeConsultaProtocolo4\"><retConsSitNFe versao=\"4.00\" "
         "xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><verAplic>RS</verAplic><cStat>" +
         ACStat +
         "</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo><cUF>43</cUF><dhRecbto>2024-05-01T10:00:00-03:00"
         "</dhRecbto><chNFe>" +
         AChave + "</chNFe><protNFe versao=\"4.00\"><infProt><tpAmb>2</tpAmb><verAplic>RS</verAplic><chNFe>" + AChave +
         "</chNFe><dhRecbto>2024-05-01T10:00:00-03:00</dhRecbto><nProt>143240000000001</nProt><digVal>" + ADigVal +
         "</digVal><cStat>100</cStat><xMotivo>Autorizado o uso da NF-e</xMotivo></infProt></protNFe></retConsSitNFe>"
         "</nfeResultMsg></soap:Body></soap:Envelope>";
}

// The refusals, each with the reason the authority gave: of the lot (225),
// of its receipt (106), or of one document in a processed lot.
TEST_F(NFeServicosTest, RefusalsRaiseTheAnswersReason) {
  // Preparar fills the emitter with the notes of the case. CStat is the status expected, and it
  // also decides in the loop below which kind of refusal is checked.
  struct Caso {
    std::string Nome;
    std::function<void(Emissor&)> Preparar;
    int CStat;
  };
  // Shared by both programs of the duplicate case: the same sample with the same number gives the
  // same access key, which is what the authority recognises.
  const auto comoDoCertificado = [](Emissor& E) { E.Nota("nfe_layout4.xml", 301); };
  const std::vector<Caso> casos = {
      {"lot failing its schema",
       [](Emissor& E) {
         // The 7 is the length of the opening tag, so the replacement covers exactly the element's
         // text and leaves it empty. It is done before signing, so the schema is the thing that
         // fails and not the signature.
         E.AlterarAntesDeAssinar([](std::string Xml) {
           const size_t de = Xml.find("<natOp>") + 7;
           return Xml.replace(de, Xml.find("</natOp>") - de, "");
         });
         E.Nota("nfe_layout4.xml", 310);
       },
       225},
      {"duplicate",
       [&](Emissor& E) {
         // The same document authorised once already, by another program.
         Emissor outro(Sefaz, TqmtModeloDF::moNFe, "RS");
         // The other emitter sends first and is authorised. Only then does the case's own emitter
         // load the document, so its later send is the second one for that key.
         comoDoCertificado(outro);
         Enviar(outro, "1");
         comoDoCertificado(E);
       },
       204},
      {"environment of the address",
       [](Emissor& E) {
         E.Nota("nfe_layout4.xml", 320);
         // The first note is good and the second names the production environment, so the refusal
         // falls on one document of a lot that is otherwise accepted. The next case follows the
         // same pattern.
         E.Nota("nfe_layout4.xml", 321, [](TNFe& N) { N.Ide.tpAmb = TqmtTipoAmbiente::taProducao; });
       },
       252},
      {"issuer of another state",
       [](Emissor& E) {
         E.Nota("nfe_layout4.xml", 330);
         // The lot goes to the authority of RS, state 43, while this note claims 35.
         E.Nota("nfe_layout4.xml", 331, [](TNFe& N) { N.Ide.cUF = 35; });
       },
       226},
      {"issuer not the certificate's",
       [](Emissor& E) {
         E.AlterarAntesDeAssinar([](std::string Xml) { return Xml; });
         E.Nota("nfe_layout4.xml", 340, [](TNFe& N) { N.Emit.CNPJCPF = "06929383000163"; });
       },
       213},
      {"unknown receipt", [](Emissor&) {}, 106},
  };
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  TestClock relogio(std::chrono::system_clock::now());
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
    c.Preparar(e);
    const std::string motivo = SefazMotivo(c.CStat);
    // No lot is involved here. A receipt number that was not handed out is queried directly, and
    // the refusal comes back as false with the authority's reason instead of an exception.
    if (c.CStat == 106) {
      TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
      retorno.SetRecibo("431000000099999");
      EXPECT_FALSE(retorno.Executar());
      EXPECT_EQ(retorno.cStat(), 106);
      EXPECT_EQ(retorno.Msg(), motivo);
      continue;
    }
    // The lot as a whole is refused, so no receipt exists and Enviar raises the bare reason,
    // without the list of notes used for refused documents.
    if (c.CStat == 225) {
      EXPECT_EQ(MessageOf([&] { Enviar(e, "9"); }), motivo);
      continue;
    }
    const TNotasFiscais& notas = e.NFe.NotasFiscais();
    // In each remaining case the faulty note is the last one added, whether it stands alone or
    // follows a good one. The expected line is built from its number; in the environment case it
    // begins "321->252-".
    const NotaFiscal& recusada = notas.Items(notas.Count() - 1);
    const std::string linha =
        std::to_string(recusada.NFe().Ide.nNF) + "->" + std::to_string(c.CStat) + "-" + motivo + "\r\n";
    if (notas.Count() == 1) {
      EXPECT_EQ(MessageOf([&] { Enviar(e, "9"); }), "Nota(s) não confirmadas:\r\n" + linha);
    } else {
      // The first document passes: the lot is not refused, but not done
      // either; its message names the other.
      TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
      lote.SetLote("9");
      ASSERT_TRUE(lote.Executar()) << lote.Msg();
      TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
      retorno.SetRecibo(lote.Recibo());
      EXPECT_FALSE(retorno.Executar());
      EXPECT_EQ(retorno.Msg(), "Nota(s) não confirmadas:\r\n" + linha);
    }
    // The refusal is also recorded in the note itself, so a caller can look there and need not
    // take the message apart.
    EXPECT_EQ(recusada.cStat(), c.CStat);
    EXPECT_EQ(recusada.Msg(), motivo);
  }
}

// An NFC-e lot goes out synchronously without being asked to: the answer already holds the
// protocol, and no receipt is given or queried.
TEST_F(NFeServicosTest, SynchronousNFCe) {
  Emissor e(Sefaz, TqmtModeloDF::moNFCe, "PR");
  // The sample's state is changed to 41 so that it agrees with the PR authority the emitter is set
  // up for.
  NotaFiscal& nota = e.Nota("nfce.xml", 401, [](TNFe& N) { N.Ide.cUF = 41; });
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("11");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  // SetSincrono is not called above, so this value is the service's own choice for the model; the
  // request's indSinc below shows that it was also sent.
  EXPECT_TRUE(lote.Sincrono());
  // What the service reports is the note's authorisation, and the protocol matches the one now in
  // the note. The empty receipt is what tells a caller, such as Enviar, that nothing is left to
  // query.
  EXPECT_EQ(lote.cStat(), 100);
  EXPECT_EQ(lote.Recibo(), "");
  EXPECT_EQ(lote.Protocolo(), nota.NFe().procNFe.nProt);
  EXPECT_TRUE(nota.Confirmada());
  EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><nfeProc", nota.XMLOriginal()));
  const std::vector<TSefazRequisicao> pedidos = Pedidos("NFeAutorizacao4");
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_TRUE(ContainsStr(pedidos[0].Corpo, "<indSinc>1</indSinc>"));
  EXPECT_TRUE(StartsStr("NFCe_PR_H", pedidos[0].Autorizador)) << pedidos[0].Autorizador;
  EXPECT_TRUE(Pedidos("NFeRetAutorizacao4").empty());
}

// A synchronous lot answered with its receipt only keeps the receipt, which
// the lot's answer carries in infRec.
TEST_F(NFeServicosTest, SynchronousAnswerWithAReceiptKeepsIt) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 501);
  // With this hook the answer is supplied here: it fills the response text and the HTTP status.
  // The lot's answer has status 103 and a receipt but no protocol, since the key is passed empty.
  e.NFe.SetOnTransmit([](const std::string&, const std::string&, const std::string&, const std::string&,
                         std::string& Resposta, int& Http, int&) {
    Resposta = RespostaSincrona("", "", 103, "<infRec><nRec>431000000000777</nRec><tMed>1</tMed></infRec>");
    Http = 200;
  });
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("12");
  lote.SetSincrono(true);
  // False, because the synchronous lot did not bring its protocol, and yet the receipt is set. A
  // caller has to look at the receipt before treating false as a refusal.
  EXPECT_FALSE(lote.Executar());
  EXPECT_EQ(lote.cStat(), 103);
  EXPECT_EQ(lote.Recibo(), "431000000000777");
  EXPECT_EQ(lote.Msg(), "Lote recebido");
}

TEST_F(NFeServicosTest, ZippedLot) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 601);
  TestClock relogio(std::chrono::system_clock::now());
  // Arguments in order: lot number, not synchronous, zipped. Enviar throws on a refusal at either
  // step, so not throwing already means that the receipt's answer was good.
  ASSERT_NO_THROW(Enviar(e, "13", false, true));
  EXPECT_TRUE(e.NFe.NotasFiscais().Items(0).Confirmada());
  const std::vector<TSefazRequisicao> pedidos = Pedidos("NFeAutorizacao4");
  ASSERT_EQ(pedidos.size(), 1u);
  // The compressed message has an element name of its own, and the lot's plain markup must not be
  // in the body as well.
  EXPECT_TRUE(ContainsStr(pedidos[0].Corpo, "<nfeDadosMsgZip xmlns=")) << pedidos[0].Corpo.substr(0, 600);
  EXPECT_FALSE(ContainsStr(pedidos[0].Corpo, "<enviNFe"));
}

// Each model has its own limit on the notes in one lot, and exceeding it is caught on this side.
// Both cases go one past it: 51 where 50 are allowed and 2 where 1 is.
TEST_F(NFeServicosTest, LotsRefusedBeforeSending) {
  struct Caso {
    TqmtModeloDF Modelo;
    int Quantidade;
    std::string Mensagem;
  };
  for (const Caso& c :
       {Caso{TqmtModeloDF::moNFe, 51,
             "ERRO: Conjunto de NF-e transmitidas (máximo de 50 NF-e) excedido. Quantidade atual: 51"},
        Caso{TqmtModeloDF::moNFCe, 2,
             "ERRO: Conjunto de NFC-e transmitidas (máximo de 1 NFC-e) excedido. Quantidade atual: 2"}}) {
    SCOPED_TRACE(c.Mensagem);
    Emissor e(Sefaz, c.Modelo, "RS");
    const std::string amostra = ReadFile(SampleNFe(c.Modelo == TqmtModeloDF::moNFe ? "nfe_layout4.xml" : "nfce.xml"));
    // The same sample is read over and over, with no signing and no change of number. That is
    // enough because the count is what gets refused, as the message shows.
    for (int i = 0; i < c.Quantidade; ++i) e.NFe.NotasFiscais().Add().LerXML(amostra);
    TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
    lote.SetLote("14");
    EXPECT_EQ(MessageOf([&] { lote.Executar(); }), c.Mensagem);
  }
  EXPECT_TRUE(Pedidos("NFeAutorizacao4").empty());
}

// The limit counts the data message as it goes: compressed, its Base64 text.
TEST_F(NFeServicosTest, SizeLimitAfterCompression) {
  // A fixed seed, with plain modulo instead of a library distribution, gives the same text on each
  // platform, so the sizes do not vary between runs.
  std::mt19937 gerador(7);
  std::string aleatorio;
  // The text will sit inside an XML comment, where a double hyphen is not allowed, so the hyphen
  // is missing from the set; the markup characters < > and & are left out too.
  const std::string letras = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789!#$%()*+,./:;=?@[]^_{|}~ ";
  // 495000 characters leave room for the rest of the message under 512000 bytes. With 87 different
  // characters each holds about 6.4 bits, so compression cannot go much below 398000 bytes, and
  // Base64, which writes 4 characters for 3 bytes, brings that to about 531000, over the limit.
  for (int i = 0; i < 495000; ++i) aleatorio += letras[gerador() % letras.size()];
  struct Caso {
    std::string Nome;
    std::string Enchimento;
    bool Zipado;
    bool Recusado;
  };
  // The two texts cross the limit in opposite directions. Random text fits as it is and grows past
  // the limit when zipped; repeated text is too long as it is and shrinks to almost nothing. A
  // check on the wrong form of the message would fail at least two of the cases.
  const std::vector<Caso> casos = {
      {"random text under the limit, plain", aleatorio, false, false},
      {"the same zipped: its Base64 over the limit", aleatorio, true, true},
      {"repeated text over the limit, plain", std::string(520000, 'a'), false, true},
      {"the same zipped: far under", std::string(520000, 'a'), true, false},
  };
  Controle("verificacoes=nao");
  TestClock relogio(std::chrono::system_clock::now());
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.Nome);
    Sefaz.Server.LimparRequisicoes();
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
    e.AlterarAntesDeAssinar([&](std::string Xml) {
      // Finds the end of the infNFe opening tag, whatever attributes it has, and puts the filler
      // right behind it. This happens before signing, so the note is signed with the filler in
      // place.
      const size_t inicio = Xml.find('>', Xml.find("<infNFe")) + 1;
      return Xml.insert(inicio, "<!--" + c.Enchimento + "-->");
    });
    e.Nota("nfe_layout4.xml", 701);
    TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
    lote.SetLote("15");
    lote.SetZipado(c.Zipado);
    // MessageOf gives "(no error)" when nothing is thrown, so one call serves both the refused and
    // the accepted cases.
    const std::string mensagem = MessageOf([&] { lote.Executar(); });
    const std::string prefixo = "Tamanho do XML de Dados superior a 500 Kbytes. Tamanho atual: ";
    if (c.Recusado) {
      ASSERT_TRUE(StartsStr(prefixo, mensagem)) << mensagem;
      // The size in the message is the length of the data message divided by 1024 with the
      // remainder dropped. The limit of 500 Kbytes is 500 x 1024 = 512000 bytes, the figure used
      // in the comparisons below.
      EXPECT_EQ(std::to_string(lote.DadosMsg().size() / 1024) + " Kbytes", mensagem.substr(prefixo.size()));
      EXPECT_GT(lote.DadosMsg().size(), 512000u);
      EXPECT_TRUE(Pedidos("NFeAutorizacao4").empty());
    } else {
      EXPECT_EQ(mensagem, "(no error)") << mensagem.substr(0, 300);
      EXPECT_LE(lote.DadosMsg().size(), 512000u);
      // The log is cleared at the start of each pass, so one request means that this message was
      // sent, and sent once.
      EXPECT_EQ(Pedidos("NFeAutorizacao4").size(), 1u);
    }
  }
}

// A protocol whose digVal is not the note's digest is refused: by the
// digest check when it is on, else by the protocol rule, which joins no
// note to another note's protocol. Either way the note is left
// as it was, not authorized, and the log says why.
TEST_F(NFeServicosTest, DigestOfTheProtocolChecked) {
  for (const bool validar : {true, false}) {
    SCOPED_TRACE(validar);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
    // The note is signed but has no protocol yet, so the fields checked after the refusal must be
    // as empty as they are now.
    NotaFiscal& nota = e.Nota("nfe_layout4.xml", 801);
    e.NFe.Configuracoes()->Geral()->SetValidarDigest(validar);
    const std::string chave = nota.NumID();
    e.NFe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                            std::string& Resposta, int& Http, int&) {
      // The key is the right one and only the digest is foreign, so nothing but the digest can be
      // the ground for refusing this answer.
      Resposta = RespostaSincrona(chave, "AAAAAAAAAAAAAAAAAAAAAAAAAAA=");
      Http = 200;
    });
    TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
    lote.SetLote("16");
    lote.SetSincrono(true);
    // The two wordings show which check stepped in. The digest check names the document, while the
    // protocol rule quotes both digests.
    const std::string recusa = validar ? "DigestValue do documento " + chave + " não confere."
                                       : "Protocolo de outra NF-e: digVal \"AAAAAAAAAAAAAAAAAAAAAAAAAAA=\" do protNFe "
                                         "difere do DigestValue \"" +
                                             nota.NFe().signature.DigestValue + "\" da NFe";
    const std::string antes = nota.XMLOriginal();
    // The refusal is raised before anything of the answer is written: status, digVal and XML are
    // compared with their values from before the call.
    EXPECT_EQ(MessageOf([&] { lote.Executar(); }), recusa);
    EXPECT_EQ(nota.cStat(), 0);
    EXPECT_EQ(nota.NFe().procNFe.digVal, "");
    EXPECT_EQ(nota.XMLOriginal(), antes);
    EXPECT_FALSE(ContainsStr(nota.XMLOriginal(), "<protNFe"));
    ASSERT_FALSE(e.Log.empty());
    EXPECT_EQ(e.Log.back(), "ERRO: " + recusa);
  }
}

// With the digest check off, a protocol query's answer whose digVal is
// another digest is refused all the same, authorized or cancelled: the
// note's record would join it to a protocol that is not its own. The note
// is left as it was, authorized by its own.
TEST_F(NFeServicosTest, AQueryOfAnotherDigestLeavesTheNoteAsItWas) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 804);
  // The note is first authorised in the ordinary way, so there is a genuine protocol that a
  // wrongly accepted answer could replace.
  ASSERT_TRUE(Enviar(e, "25"));
  // Both settings make acceptance as easy as possible: the digest check is off, and a cancelled
  // answer would be allowed to put its protocol into the note. What refuses is then the protocol
  // rule by itself.
  e.NFe.Configuracoes()->Geral()->SetValidarDigest(false);
  e.NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  const std::string chave = OnlyNumber(nota.NumID());
  const std::string digest = nota.NFe().signature.DigestValue;
  const std::string outroDigest = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
  const std::string outra = "Protocolo de outra NF-e: digVal \"" + outroDigest +
                            "\" do protNFe difere do DigestValue \"" + digest + "\" da NFe";
  for (const std::string cStat : {"100", "101"}) {
    SCOPED_TRACE(cStat);
    const std::string resposta = RespostaDaConsulta(chave, cStat, outroDigest);
    // The hook captures the answer of this pass by reference, so it is set anew in each pass,
    // before the query that uses it.
    e.NFe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                            std::string& Resposta, int& Http, int&) {
      Resposta = resposta;
      Http = 200;
    });
    const std::string antes = nota.XMLOriginal();
    const std::string protocolo = nota.NFe().procNFe.nProt;
    TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
    consulta.SetNFeChave(nota.NumID());
    const std::string mensagem = MessageOf([&] { consulta.Executar(); });
    // Only the end of the message is compared, with or without a closing full stop, because the
    // service may put words of its own around the rule's text.
    EXPECT_TRUE(EndsStr(outra, mensagem) || EndsStr(outra + ".", mensagem)) << mensagem;
    EXPECT_EQ(nota.XMLOriginal(), antes);
    // The note keeps 100 and its own protocol even when the answer said 101: a cancellation that
    // comes with another digest does not count for this document.
    EXPECT_EQ(nota.cStat(), 100);
    EXPECT_EQ(nota.NFe().procNFe.nProt, protocolo);
    EXPECT_EQ(nota.NFe().procNFe.digVal, digest);
  }
}

// Base64 tells upper from lower case: a digVal that differs from the
// note's DigestValue only in the case of its letters names another digest,
// in a lot's answer and in a protocol query's alike.
TEST_F(NFeServicosTest, ADigestOtherOnlyInCaseIsAnotherDigest) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 803);
  ASSERT_TRUE(Enviar(e, "23"));
  const std::string chave = OnlyNumber(nota.NumID());
  std::string outroDigest = nota.NFe().signature.DigestValue;
  // A digest without a single letter would come through the change of case unaltered, and the test
  // would then offer the right digest and expect a refusal. This rules that out first.
  ASSERT_NE(outroDigest.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"), std::string::npos);
  // Flipping bit 0x20 changes the case of an ASCII letter: 'A' is 0x41 and becomes 0x61, 'a'.
  // Digits, plus, slash and the padding sign are left alone, so the two digests differ in case
  // only.
  for (char& c : outroDigest)
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) c = static_cast<char>(c ^ 0x20);
  const std::string recusa = "DigestValue do documento " + chave + " não confere.";

  // The first half offers the changed digest in a protocol query, the second in the answer to a
  // synchronous lot. Both must end in the same refusal.
  const std::string consultada = RespostaDaConsulta(chave, "100", outroDigest);
  e.NFe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                          std::string& Resposta, int& Http, int&) {
    Resposta = consultada;
    Http = 200;
  });
  TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
  consulta.SetNFeChave(nota.NumID());
  EXPECT_EQ(MessageOf([&] { consulta.Executar(); }), recusa);

  e.NFe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                          std::string& Resposta, int& Http, int&) {
    Resposta = RespostaSincrona(chave, outroDigest);
    Http = 200;
  });
  // A note that holds its protocol is not sent again: this one is read
  // again as its signed NFe alone, a note never answered.
  nota.LerXML(DFeUtil::ObterDFeXML(nota.XMLOriginal(), "NFe", NAME_SPACE_NFE, "nfeProc"));
  // Makes sure the reading above really dropped the protocol. Otherwise the lot below would not be
  // a first sending and would not reach the digest check.
  ASSERT_FALSE(nota.TemProtocolo());
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("24");
  lote.SetSincrono(true);
  EXPECT_EQ(MessageOf([&] { lote.Executar(); }), recusa);
  EXPECT_EQ(nota.cStat(), 0);
}

// A lot that stays in processing: how many times the receipt is queried, how long the service
// waits each time, and what it reports when it gives up.
TEST_F(NFeServicosTest, ReceiptQueriesAndTheirWaits) {
  // Ten answers of "in processing" are more than the service will ask for, so the query ends by
  // its own limit and not by a result.
  Controle("processando=10");
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  e.Nota("nfe_layout4.xml", 901);
  TWebServicesConf& ws = *e.NFe.Configuracoes()->WebServices();
  // Three settings shape the waits: the number of further attempts, the pause between them and the
  // wait before the first query. All three have to be in place before the query runs.
  ws.SetTentativas(3);
  ws.SetIntervaloTentativas(500);
  ws.SetAguardarConsultaRet(2000);
  TestClock relogio(std::chrono::system_clock::now());
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("17");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  EXPECT_FALSE(retorno.Executar());
  // Giving up leaves the last answer in the object. 105 tells the caller that the lot is not
  // refused and that the same receipt can be queried again later.
  EXPECT_EQ(retorno.cStat(), 105);
  EXPECT_EQ(retorno.Msg(), "Lote em processamento");
  // One first query and three further attempts make four.
  EXPECT_EQ(Pedidos("NFeRetAutorizacao4").size(), 4u);
  // The first wait is the configured 2000. The pauses between queries are 1000 although 500 was
  // configured, so a shorter interval is raised to one second.
  EXPECT_EQ(relogio.Sleeps(), (std::vector<int>{2000, 1000, 1000, 1000}));
  EXPECT_EQ(e.NFe.Status(), TStatusQuilNFe::stIdle);
}

// A service changes the component's state while it runs and has to put it back when sending fails,
// or the next service would start from what the failed one left.
TEST_F(NFeServicosTest, StateRestoredAfterAFailure) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP");
  e.NFe.SSL().SetSSLType(LT_TLSv1_2);
  // Stands for a failure in mid-sending, with the TLS version changed just before it. The later
  // check can only succeed if the service restores the value itself.
  e.NFe.SetOnTransmit(
      [&](const std::string&, const std::string&, const std::string&, const std::string&, std::string&, int&, int&) {
        e.NFe.SSL().SetSSLType(LT_TLSv1);
        throw std::runtime_error("queda");
      });
  TNFeStatusServico status(&e.NFe);
  // The text of the original exception ends up last, behind the service's name and the general
  // notice, so the cause is not lost.
  EXPECT_EQ(MessageOf([&] { status.Executar(); }),
            "WebService Consulta Status serviço:\r\n- Inativo ou Inoperante tente novamente.\r\nqueda");
  EXPECT_EQ(e.NFe.SSL().SSLType(), LT_TLSv1_2);
  // The header's element name and the component's status are also back where they belong, not only
  // the TLS version.
  EXPECT_EQ(status.HeaderElement(), "nfeCabecMsg");
  EXPECT_EQ(e.NFe.Status(), TStatusQuilNFe::stIdle);
}

// A garbled answer to the receipt's query ends in the framework's message
// with what came of the answer; the documents keep their state and their
// files.
TEST_F(NFeServicosTest, GarbledReceiptAnswerLeavesTheDocumentsAlone) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 1001);
  // Saved before sending, so there is a file on disk that a wrong reading of the answer could
  // overwrite.
  ASSERT_TRUE(nota.GravarXML());
  const std::string arquivo = ReadFile(nota.NomeArq());
  const std::string xml = nota.XMLOriginal();
  e.NFe.Configuracoes()->Arquivos()->SetSalvar(true);
  TestClock relogio(std::chrono::system_clock::now());
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("18");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  // Set after the lot has been accepted, so the lot gets a proper receipt and only the receipt's
  // query is answered with garbage.
  Controle("resposta=malformada");
  TNFeRetRecepcao retorno(&e.NFe, &e.NFe.NotasFiscais());
  retorno.SetRecibo(lote.Recibo());
  const std::string mensagem = MessageOf([&] { retorno.Executar(); });
  // The message gives the reason first and then, after a line break, the text that was received,
  // which lets someone reading the log see what the authority sent.
  EXPECT_TRUE(StartsStr("Resposta do webservice inválida: ", mensagem)) << mensagem;
  EXPECT_TRUE(ContainsStr(mensagem, "\r\n<?xml")) << mensagem;
  // Status, XML and file are compared separately because each could be changed on its own. Saving
  // is on, so the unchanged file is not just the effect of a switch.
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(nota.XMLOriginal(), xml);
  EXPECT_EQ(ReadFile(nota.NomeArq()), arquivo);
  EXPECT_EQ(e.NFe.Status(), TStatusQuilNFe::stIdle);
}

// The shared authority of Rio Grande do Sul once answered an hour ahead:
// its answer's time is put back when it is far from ours, for its host
// only.
TEST_F(NFeServicosTest, StatusTimeOfTheSharedAuthority) {
  // Zone and clock are both fixed, since the correction compares the answer's time with the local
  // time. 13 hours UTC is 10:00 in this zone, three hours behind.
  ScopedTimeZone zona("America/Sao_Paulo");
  ScopedClock relogio(std::chrono::sys_days{std::chrono::year{2024} / 5 / 1} + std::chrono::hours{13});
  struct Caso {
    std::string Host;
    std::string Recebimento;
    std::string Esperado;
  };
  // Against a local time of 10:00: an answer of 12:00 is far off and is put back one hour to
  // 11:00; 10:50 is near enough and stays; 12:00 under another host name stays, because the
  // correction is tied to the host.
  for (const Caso& c : {Caso{"127.0.0.1", "2024-05-01T12:00:00-03:00", "2024-05-01 11:00"},
                        Caso{"127.0.0.1", "2024-05-01T10:50:00-03:00", "2024-05-01 10:50"},
                        Caso{"svrs.rs.gov.br", "2024-05-01T12:00:00-03:00", "2024-05-01 12:00"}}) {
    SCOPED_TRACE(c.Host + " " + c.Recebimento);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
    e.NFe.SetOnTransmit([&](const std::string&, const std::string&, const std::string&, const std::string&,
                            std::string& Resposta, int& Http, int&) {
      Resposta =
          "<soap:Envelope xmlns:soap=\"http://www.w3.org/2003/05/soap-envelope\"><soap:Body><nfeResultMsg>"
          "<retConsStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
          "<verAplic>RS</verAplic><cStat>107</cStat><xMotivo>Serviço em Operação</xMotivo><cUF>43</cUF>"
          "<dhRecbto>" +
          c.Recebimento + "</dhRecbto><tMed>3</tMed></retConsStatServ></nfeResultMsg></soap:Body></soap:Envelope>";
      Http = 200;
    });
    TNFeStatusServico status(&e.NFe);
    status.SetHostSVRS(c.Host);
    ASSERT_TRUE(status.Executar());
    EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", status.dhRecbto()), c.Esperado);
    EXPECT_EQ(status.TMed(), 3);
  }
}

// The component hands out its voiding request through a more general type; this makes sure that
// the object behind it is a TinutNFe.
TEST_F(NFeServicosTest, TheComponentsVoidingRequest) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  EXPECT_NE(dynamic_cast<TinutNFe*>(&e.NFe.InutNFe()), nullptr);
}

// NF-e never goes through the integrator, which still gets each service's
// method and parameters.
TEST_F(NFeServicosTest, IntegratorParametersOfNFeServices) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TempDir pastas;
  TQuilIntegrador integrador;
  integrador.SetPastaInput(pastas.File("entrada"));
  integrador.SetPastaOutput(pastas.File("saida"));
  // The component is given a plain pointer and does not own the integrator, which lives in this
  // test body.
  e.NFe.SetIntegrador(&integrador);
  TestClock relogio(std::chrono::system_clock::now());

  TNFeStatusServico status(&e.NFe);
  ASSERT_TRUE(status.Executar()) << status.Msg();
  // The integrator's method and parameters describe the service that ran last, so they are read
  // after each service and before the next one replaces them.
  EXPECT_EQ(integrador.NomeComponente(), "NFE");
  EXPECT_EQ(integrador.NomeMetodo(), "HNfeStatusServico2Soap12");
  EXPECT_EQ(integrador.Parametros().Values("versaoDados"), "4.00");
  EXPECT_EQ(integrador.Parametros().Values("cUF"), "43");

  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 1101);
  TNFeRecepcao lote(&e.NFe, &e.NFe.NotasFiscais());
  lote.SetLote("19");
  ASSERT_TRUE(lote.Executar()) << lote.Msg();
  EXPECT_EQ(integrador.NomeMetodo(), "HNfeAutorizacaoLote12");
  // These parameters bear the NFC-e's name but are filled from the NF-e in the lot: its key here,
  // and below its total written with a point and two decimals.
  EXPECT_EQ(integrador.Parametros().Values("NumeroNFCe"), nota.NumID());
  EXPECT_EQ(integrador.Parametros().Values("DataHoraNFCeGerado"), "20180925000000");
  EXPECT_EQ(integrador.Parametros().Values("ValorNFCe"),
            FloatToString(nota.NFe().Total.ICMSTot.vNF.ToDouble(), '.', "0.00"));

  // This service also queries a receipt but stops at the answer. It reports the lot's 104 with one
  // protocol in it, and the loaded note stays at status 0, whereas TNFeRetRecepcao would have
  // carried the protocol into the note.
  TNFeRecibo recibo(&e.NFe, &e.NFe.NotasFiscais());
  recibo.SetRecibo(lote.Recibo());
  EXPECT_TRUE(recibo.Executar()) << recibo.Msg();
  EXPECT_EQ(recibo.cStat(), 104);
  EXPECT_EQ(recibo.NFeRetorno().ProtDFe.Count(), 1);
  EXPECT_EQ(nota.cStat(), 0);
  EXPECT_EQ(integrador.NomeMetodo(), "HNfeRetAutorizacaoLote12");
  EXPECT_EQ(e.NFe.Integrador(), &integrador);
  // The integrator is declared after the emitter and so is destroyed before it. Unplugging it here
  // keeps the component from holding a pointer to an object that is gone.
  e.NFe.SetIntegrador(nullptr);
}

// One event of a document into a request.
TInfEvento& NovoEvento(TEventoNFe& AEvento, const NotaFiscal& ANota, TqmtTpEvento ATipo, int ASequencia = 1) {
  // Adds a new item to the request and returns a reference to its data, so that a caller can still
  // change a field before sending. The item belongs to AEvento. The fields set here are common to
  // the types; the branches below add what single types need, and a type without a branch gets the
  // common ones only.
  TInfEvento& inf = AEvento.Evento().New().InfEvento();
  inf.SetchNFe(ANota.NumID());
  inf.SetCNPJ(kCNPJCertificado);
  inf.SettpAmb(TqmtTipoAmbiente::taHomologacao);
  inf.SetdhEvento(Now());
  inf.SettpEvento(ATipo);
  // The sequence number is part of what makes an event one of its kind: the tests register two
  // corrections of one note as 1 and 2, and sending 1 again is refused as a duplicate.
  inf.SetnSeqEvento(ASequencia);
  inf.SetversaoEvento("1.00");
  if (ATipo == TqmtTpEvento::teCCe)
    inf.detEvento().SetxCorrecao("Corrige o complemento do endereco do destinatario " + std::to_string(ASequencia));
  if (ATipo == TqmtTpEvento::teCancelamento) {
    // The cancellation names the protocol that authorised the note, so the note must have been
    // authorised before this is called.
    inf.detEvento().SetnProt(ANota.NFe().procNFe.nProt);
    inf.detEvento().SetxJust("Cancelamento por erro na emissao do documento");
  }
  TDetEvento& det = inf.detEvento();
  if (ATipo == TqmtTpEvento::teInsucessoEntregaNFe) {
    det.SetcOrgaoAutor(43);
    det.SetverAplic("Quil-1.0");
    det.SetdhTentativaEntrega(Now());
    det.SetnTentativa(1);
    det.SettpMotivo(TtpMotivo::tmOutro);
    det.SetxJustMotivo("Destinatario ausente no endereco");
    det.SethashTentativaEntrega("aGFzaGRvY29tcHJvdmFudGUxMjM=");
    det.SetdhHashTentativaEntrega(Now());
    det.SetUF("RS");
  }
  if (ATipo == TqmtTpEvento::teConcFinanceira) {
    det.SetverAplic("Quil-1.0");
    TdetPagCollectionItem& pagamento = *det.detPag().New();
    pagamento.indPag = TqmtIndicadorPagamento::ipVista;
    pagamento.tPag = TqmtFormaPagamento::fpDinheiro;
    // The payment equals the note's total, so the event agrees with the document it refers to.
    pagamento.vPag = ANota.NFe().Total.ICMSTot.vNF;
    pagamento.dPag = Date();
  }
  if (ATipo == TqmtTpEvento::teEPECNFe) {
    // The EPEC repeats data of the note, so these fields are copied from it and not invented. The
    // recipient is the exception and is a fixed one.
    const TNFe& nfe = ANota.NFe();
    det.SetcOrgaoAutor(nfe.Ide.cUF);
    det.SetverAplic("Quil-1.0");
    det.SetdhEmi(nfe.Ide.dEmi);
    det.SettpNF(nfe.Ide.tpNF);
    det.SetIE(nfe.Emit.IE);
    det.dest().UF = "SP";
    det.dest().CNPJCPF = "12345678909";
    det.SetvNF(nfe.Total.ICMSTot.vNF);
    det.SetvICMS(nfe.Total.ICMSTot.vICMS);
  }
  return inf;
}

// A document authorised, corrected twice in one lot, the correction sent
// again, cancelled; then all of it distributed back: every record and file
// valid for its schema, every signature verified.
TEST_F(NFeServicosTest, EventsAndDistributionEndToEnd) {
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Sefaz.Server.SetChaveAssinatura(TestCertificates().Cpf.KeyPem, TestCertificates().Cpf.CertPem);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  arquivos.SetSalvarEvento(true);
  arquivos.SetPathEvento(e.Pasta.File("eventos"));
  arquivos.DownloadDFe().SetPathDownload(e.Pasta.File("download"));
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 301);
  ASSERT_TRUE(Enviar(e, "7"));
  ASSERT_TRUE(nota.Confirmada());

  // On a failure it shows the validator's first error or, when there is none, the whole file, so
  // the cause can be read from the test's output.
  const auto valida = [&](const std::string& Arquivo, const std::string& Esquema) {
    const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + Esquema, Arquivo);
    EXPECT_TRUE(veredito.Valido) << Arquivo << "\n" << (veredito.Erros.empty() ? ReadFile(Arquivo) : veredito.Erros[0]);
  };

  // Two correction letters of one document: each gets its own return.
  TEventoNFe cartas;
  // Two events of one type for one note in one lot, told apart only by their sequence. Each answer
  // has to find its way back to the right item.
  NovoEvento(cartas, nota, TqmtTpEvento::teCCe, 1);
  NovoEvento(cartas, nota, TqmtTpEvento::teCCe, 2);
  TNFeEnvEvento envio(&e.NFe, &cartas);
  envio.SetidLote(11);
  ASSERT_TRUE(envio.Executar()) << envio.Msg();
  // Two levels of status: 128 says that the lot was processed, while 135 on each item says that
  // this event was registered. The lot's status alone would not show a refused event.
  EXPECT_EQ(envio.cStat(), 128);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const TInfEventoCollectionItem& item = cartas.Evento().Items(i);
    EXPECT_EQ(item.RetInfEvento().cStat, 135);
    const std::string arquivo = item.RetInfEvento().NomeArquivo;
    ASSERT_TRUE(std::filesystem::exists(arquivo)) << arquivo;
    EXPECT_TRUE(EndsStr(OnlyNumber(item.InfEvento().Id()) + "-procEventoNFe.xml", arquivo));
    // The record holds this event, not its sibling's.
    EXPECT_NE(ReadFile(arquivo).find(item.InfEvento().Id()), std::string::npos);
    // The record must hold the protocol that was stored in the same item, which ties the file, the
    // item and the authority's answer together.
    EXPECT_NE(ReadFile(arquivo).find("<nProt>" + item.RetInfEvento().nProt + "</nProt>"), std::string::npos);
    valida(arquivo, "procEventoNFe_v1.00.xsd");
    EXPECT_EQ(Xmlsec1Verifica(arquivo, "infEvento"), 0);
  }
  // Different protocols show that neither item was given the other's answer.
  EXPECT_NE(cartas.Evento().Items(0).RetInfEvento().nProt, cartas.Evento().Items(1).RetInfEvento().nProt);
  EXPECT_EQ(Pedidos("NFeRecepcaoEvento4").back().Autorizador, "NFe_RS_H");

  // The same event again: refused, and the call says so with the
  // authority's reason.
  TEventoNFe repetida;
  NovoEvento(repetida, nota, TqmtTpEvento::teCCe, 1);
  TNFeEnvEvento outraVez(&e.NFe, &repetida);
  ASSERT_FALSE(outraVez.Executar()) << outraVez.Msg();
  EXPECT_TRUE(ContainsStr(outraVez.Msg(), ": 573 - Rejeição: Duplicidade de Evento")) << outraVez.Msg();
  EXPECT_EQ(repetida.Evento().Items(0).RetInfEvento().cStat, 573);
  EXPECT_EQ(repetida.Evento().Items(0).RetInfEvento().xMotivo, "Rejeição: Duplicidade de Evento");
  // A refused event leaves no record, so no file name is set. The status and reason are still kept
  // in the item.
  EXPECT_TRUE(repetida.Evento().Items(0).RetInfEvento().NomeArquivo.empty());

  TEventoNFe cancelamento;
  NovoEvento(cancelamento, nota, TqmtTpEvento::teCancelamento);
  TNFeEnvEvento cancelar(&e.NFe, &cancelamento);
  ASSERT_TRUE(cancelar.Executar()) << cancelar.Msg();
  EXPECT_EQ(cancelamento.Evento().Items(0).RetInfEvento().cStat, 135);
  valida(cancelamento.Evento().Items(0).RetInfEvento().NomeArquivo, "procEventoNFe_v1.00.xsd");

  // All of it back, saved by schema.
  arquivos.SetSalvar(true);
  TDistribuicaoDFe distribuicao(&e.NFe);
  distribuicao.SetcUFAutor(43);
  distribuicao.SetCNPJCPF(kCNPJCertificado);
  // Starting from "0" asks for everything the authority holds for this CNPJ.
  distribuicao.SetultNSU("0");
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  EXPECT_EQ(distribuicao.retDistDFeInt().cStat, 138);
  const TStringList& lista = distribuicao.ListaArqs();
  // The note comes back twice, as summary and as full document, and so does each of the three
  // registered events, two corrections and one cancellation: 2 + 3 x 2 = 8. The repeated
  // correction was refused and adds nothing.
  ASSERT_EQ(lista.Count(), 8);
  const std::vector<std::pair<std::string, std::string>> esperados = {
      {"-resNFe.xml", "resNFe_v1.01.xsd"},
      {"-nfe.xml", "procNFe_v4.00.xsd"},
      {"-resEventoNFe.xml", "resEvento_v1.01.xsd"},
      {"-procEventoNFe.xml", "procEventoNFe_v1.00.xsd"}};
  for (int i = 0; i < lista.Count(); ++i) {
    SCOPED_TRACE(lista[i]);
    // Maps the position in the list to the expected kind. 0 and 1 are the note's two forms; from 2
    // on the events alternate, so even positions give entry 2 and odd ones entry 3. Position 5,
    // for example, gives 2 + 1 = 3, the full event.
    const auto& [sufixo, esquema] = esperados[static_cast<size_t>(i < 2 ? i : 2 + (i % 2))];
    EXPECT_TRUE(EndsStr(sufixo, lista[i]));
    ASSERT_TRUE(std::filesystem::exists(lista[i]));
    valida(lista[i], esquema);
    if (sufixo == "-nfe.xml") {
      EXPECT_EQ(Xmlsec1Verifica(lista[i], "infNFe"), 0);
    }
  }
  EXPECT_EQ(Pedidos("NFeDistribuicaoDFe").back().Autorizador, "NFe_AN_H");

  // Events listed but not written without SalvarEvento; a large NSU kept.
  Controle("nsu=3000000000");
  arquivos.SetSalvarEvento(false);
  // The earlier files are removed so that finding a file below means that this second distribution
  // wrote it.
  std::filesystem::remove_all(e.Pasta.File("download"));
  distribuicao.SetultNSU("3000000000");
  ASSERT_TRUE(distribuicao.Executar()) << distribuicao.Msg();
  ASSERT_EQ(distribuicao.ListaArqs().Count(), 8);
  // Numbers are kept as text of 15 digits with leading zeros. The first of the eight documents is
  // one past the starting number and the last is eight past it.
  EXPECT_EQ(distribuicao.retDistDFeInt().docZip().Items(0).NSU, "000003000000001");
  EXPECT_EQ(distribuicao.retDistDFeInt().ultNSU, "000003000000008");
  for (int i = 0; i < distribuicao.ListaArqs().Count(); ++i)
    EXPECT_EQ(std::filesystem::exists(distribuicao.ListaArqs()[i]), i < 2) << distribuicao.ListaArqs()[i];
  Controle("limpar=1");
}

// Where each event type goes, as the stand-in's log shows; lots refused
// before anything is sent.
TEST_F(NFeServicosTest, EventRoutingAndRefusalsBeforeSending) {
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 401);
  ASSERT_TRUE(Enviar(e, "8"));

  struct Rota {
    TqmtTpEvento Tipo;
    TqmtTipoEmissao Emissao;
    std::string Secao;
  };
  for (const Rota& rota : {Rota{TqmtTpEvento::teCCe, TqmtTipoEmissao::teNormal, "NFe_RS_H"},
                           Rota{TqmtTpEvento::teManifDestCiencia, TqmtTipoEmissao::teNormal, "NFe_AN_H"},
                           Rota{TqmtTpEvento::teInsucessoEntregaNFe, TqmtTipoEmissao::teNormal, "NFe_SVRS_H"},
                           Rota{TqmtTpEvento::teConcFinanceira, TqmtTipoEmissao::teNormal, "NFe_SVRS_H"},
                           Rota{TqmtTpEvento::teCancelamento, TqmtTipoEmissao::teSVCAN, "NFe_SVC-AN_H"}}) {
    SCOPED_TRACE(rota.Secao);
    // Set again in each pass, because the emitter is shared by the cases and would otherwise keep
    // the form of the one before.
    e.NFe.Configuracoes()->Geral()->SetFormaEmissao(rota.Emissao);
    TEventoNFe evento;
    NovoEvento(evento, nota, rota.Tipo);
    TNFeEnvEvento envio(&e.NFe, &evento);
    ASSERT_TRUE(envio.Executar()) << envio.Msg();
    EXPECT_EQ(evento.Evento().Items(0).RetInfEvento().cStat, 135);
    EXPECT_EQ(Pedidos("NFeRecepcaoEvento4").back().Autorizador, rota.Secao);
  }
  // Back to the normal form, so that the refusals below do not run under the contingency setting
  // of the last case.
  e.NFe.Configuracoes()->Geral()->SetFormaEmissao(TqmtTipoEmissao::teNormal);

  // An NFC-e's EPEC in SP goes to the state's own EPEC address.
  {
    // A second emitter, for the other model and state. Its note is authorised first, and the event
    // is then built from that note.
    Emissor sp(Sefaz, TqmtModeloDF::moNFCe, "SP");
    NotaFiscal& nfce = sp.Nota("nfce.xml", 402, [](TNFe& N) { N.Ide.cUF = 35; });
    ASSERT_TRUE(Enviar(sp, "9"));
    TEventoNFe evento;
    NovoEvento(evento, nfce, TqmtTpEvento::teEPECNFe);
    TNFeEnvEvento envio(&sp.NFe, &evento);
    ASSERT_TRUE(envio.Executar()) << envio.Msg();
    EXPECT_EQ(evento.Evento().Items(0).RetInfEvento().cStat, 135);
    // The state's EPEC service has an operation name of its own, so these requests do not enter
    // the count of NFeRecepcaoEvento4 taken below.
    const std::vector<TSefazRequisicao> epec = Pedidos("RecepcaoEvento");
    ASSERT_FALSE(epec.empty());
    EXPECT_EQ(epec.back().Autorizador, "NFCe_SP_H");
    EXPECT_TRUE(StartsStr("EventoEPEC_", epec.back().Servico)) << epec.back().Servico;
  }

  // Taken before the refusals and compared after them: an equal count is the proof that none of
  // those lots left the program.
  const size_t enviados = Pedidos("NFeRecepcaoEvento4").size();
  // Each case fills its own fresh request, and the message is taken from EQuilNFeException, the
  // type in which these refusals are raised.
  const auto recusa = [&](const std::function<void(TEventoNFe&)>& Montar) {
    TEventoNFe evento;
    Montar(evento);
    TNFeEnvEvento envio(&e.NFe, &evento);
    return MessageOf<EQuilNFeException>([&] { envio.Executar(); });
  };
  EXPECT_EQ(recusa([&](TEventoNFe& E) {
              NovoEvento(E, nota, TqmtTpEvento::teCCe, 5);
              NovoEvento(E, nota, TqmtTpEvento::teCancelamento);
            }),
            "Lote com eventos de tipos diferentes: envie um lote para cada tipo de evento");
  EXPECT_EQ(recusa([&](TEventoNFe& E) { NovoEvento(E, nota, TqmtTpEvento::teEncerramento); }),
            "Falha na validação da Mensagem do Evento: Schema do Evento não foi definido");
  // NovoEvento returns the event's data, which lets this case replace a valid correction text by
  // one too short for the schema. The message must name the element at fault.
  const std::string curta =
      recusa([&](TEventoNFe& E) { NovoEvento(E, nota, TqmtTpEvento::teCCe, 6).detEvento().SetxCorrecao("curta"); });
  EXPECT_TRUE(StartsStr("Falha na validação d", curta)) << curta;
  EXPECT_NE(curta.find("xCorrecao"), std::string::npos) << curta;
  EXPECT_EQ(Pedidos("NFeRecepcaoEvento4").size(), enviados);

  // The stand-in holds a lot to its first event's type: the correction's
  // envelope again reaches the events, with the cancellation's event put
  // in it the lot is refused as its schema refuses it.
  const std::vector<TSefazRequisicao> pedidos = Pedidos("NFeRecepcaoEvento4");
  const std::string carta = pedidos[0].Corpo;
  const std::string cancelamento = pedidos[2].Corpo;
  const size_t inicio = cancelamento.find("<evento ");
  const size_t fim = cancelamento.find("</envEvento>");
  ASSERT_NE(inicio, std::string::npos);
  std::string misto = carta;
  // The piece cut out runs from the opening of an event to the closing tag of its lot, and it is
  // put in before the same closing tag of the correction's envelope. The result is still well
  // formed, with two events in one lot.
  misto.insert(misto.find("</envEvento>"), cancelamento.substr(inicio, fim - inicio));
  Controle("verificacoes=nao");
  // The component would refuse such a lot itself, so the bodies are posted with curl. They go
  // through a file and --data-binary, which sends the bytes unchanged, and the emitter's
  // certificate is presented as the component would do it.
  const auto postar = [&](const std::string& Corpo) {
    WriteFile(e.Pasta.File("corpo.xml"), Corpo);
    WriteFile(e.Pasta.File("openssl.cnf"),
              "openssl_conf = quil\n[quil]\nssl_conf = quil_ssl\n[quil_ssl]\nsystem_default = quil_default\n"
              "[quil_default]\nCipherString = DEFAULT@SECLEVEL=0\n");
    // The OpenSSL settings reach curl through the environment of that one process, so the library
    // inside the test program keeps its own.
    RunOptions opcoes;
    opcoes.Environment = {"OPENSSL_CONF=" + e.Pasta.File("openssl.cnf")};
    return test::Run(
               {"/usr/bin/curl", "-sk", "--max-time", "120", "--data-binary", "@" + e.Pasta.File("corpo.xml"), "-H",
                "Content-Type: application/soap+xml; charset=utf-8", "--cert", TestCertificates().Cnpj.CertPem, "--key",
                TestCertificates().Cnpj.KeyPem, Sefaz.Url(pedidos[0].Alvo)},
               opcoes)
        .Output;
  };
  // First the unchanged envelope, to show that a body posted this way is taken as far as its
  // events. Only then does the refusal of the altered one say something about the altered content.
  EXPECT_NE(postar(carta).find("<cStat>128</cStat>"), std::string::npos);
  const std::string resposta = postar(misto);
  EXPECT_NE(resposta.find("<cStat>215</cStat>"), std::string::npos) << resposta;
  Controle("limpar=1");
}

// A range voided: the processed record the schema takes, the authority's
// answer inside it signed by the stand-in's key; the same range again is
// saved as its record too but fails with the reason.
TEST_F(NFeServicosTest, VoidingARangeAndTheSameRangeAgain) {
  Sefaz.Server.SetChaveAssinatura(TestCertificates().Cpf.KeyPem, TestCertificates().Cpf.CertPem);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  arquivos.SetSalvar(true);
  arquivos.SetPathInu(e.Pasta.File("inu"));
  TNFeInutilizacao inutilizacao(&e.NFe);
  inutilizacao.SetCNPJ(kCNPJCertificado);
  inutilizacao.SetModelo(55);
  inutilizacao.SetSerie(7);
  inutilizacao.SetAno(2024);
  inutilizacao.SetNumeroInicial(10);
  inutilizacao.SetNumeroFinal(12);
  // The spaces at both ends are there on purpose: the setter removes them, and the text checked
  // next is what goes into the request.
  inutilizacao.SetJustificativa("  Numeracao pulada por falha do sistema  ");
  EXPECT_EQ(inutilizacao.Justificativa(), "Numeracao pulada por falha do sistema");
  ASSERT_TRUE(inutilizacao.Executar()) << inutilizacao.Msg();
  EXPECT_EQ(inutilizacao.cStat(), 102);
  EXPECT_EQ(inutilizacao.xMotivo(), "Inutilização de número homologado");
  EXPECT_EQ(inutilizacao.cUF(), 43);
  EXPECT_EQ(inutilizacao.Protocolo().size(), 15u);
  // The identifier is put together from fixed-width parts: state 43, year 24, the CNPJ, model 55,
  // series 007, first number 000000010 and last number 000000012. The year is set as 2024 and only
  // its last two digits are used.
  EXPECT_EQ(inutilizacao.ID(), "ID4324" + kCNPJCertificado + "55007000000010000000012");
  const std::string arquivo = inutilizacao.NomeArquivo();
  EXPECT_TRUE(EndsStr(OnlyNumber(inutilizacao.ID()) + "-procInutNFe.xml", arquivo)) << arquivo;
  ASSERT_TRUE(std::filesystem::exists(arquivo)) << arquivo;
  // The record is kept both in memory and on disk, and the two must be the same text, or the
  // signatures checked below would vouch for only one of them.
  EXPECT_EQ(ReadFile(arquivo), inutilizacao.XML_ProcInutNFe());
  const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + "procInutNFe_v4.00.xsd", arquivo);
  EXPECT_TRUE(veredito.Valido) << (veredito.Erros.empty() ? ReadFile(arquivo) : veredito.Erros[0]);
  // The request's signature first, then the answer's alone.
  EXPECT_EQ(Xmlsec1Verifica(arquivo, "infInut"), 0);
  const std::string registro = ReadFile(arquivo);
  const size_t inicio = registro.find("<retInutNFe");
  const size_t fim = registro.find("</retInutNFe>");
  ASSERT_NE(inicio, std::string::npos);
  ASSERT_NE(fim, std::string::npos);
  // The 13 is the length of the closing tag, so the cut includes it. The answer has to stand in a
  // file of its own for its signature to be checked, because in the full record the request's
  // signature comes first.
  const std::string resposta = registro.substr(inicio, fim + 13 - inicio);
  EXPECT_NE(resposta.find("<Signature"), std::string::npos);
  WriteFile(e.Pasta.File("retInutNFe.xml"), resposta);
  EXPECT_EQ(Xmlsec1Verifica(e.Pasta.File("retInutNFe.xml"), "infInut"), 0);
  ASSERT_EQ(Pedidos("NFeInutilizacao4").size(), 1u);
  EXPECT_EQ(Pedidos("NFeInutilizacao4")[0].Autorizador, "NFe_RS_H");

  // The second request has the same identifier and therefore the same file name. With the file
  // removed, finding it again shows that the refused request wrote its own record.
  std::filesystem::remove(arquivo);
  EXPECT_FALSE(inutilizacao.Executar());
  EXPECT_EQ(inutilizacao.cStat(), 563);
  EXPECT_EQ(inutilizacao.xMotivo(), "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização");
  // The object is used a second time, so the first answer's protocol must have been dropped and
  // not left beside a refusal.
  EXPECT_TRUE(inutilizacao.Protocolo().empty());
  ASSERT_TRUE(std::filesystem::exists(arquivo));
  const VereditoXmllint outra = Xmllint(kEsquemasPL009 + "procInutNFe_v4.00.xsd", arquivo);
  EXPECT_TRUE(outra.Valido) << (outra.Erros.empty() ? ReadFile(arquivo) : outra.Erros[0]);
}

// The justification is trimmed and must hold 15 characters; a model that is
// no document model is refused before anything is sent.
TEST_F(NFeServicosTest, VoidingRefusalsBeforeSending) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TNFeInutilizacao inutilizacao(&e.NFe);
  struct Caso {
    std::string Texto;
    std::string Erro;
  };
  const std::string curta =
      "A Justificativa para Inutilização de numeração da Nota Fiscal Eletronica deve ter no minimo 15 caracteres";
  // Fourteen characters fail and fifteen pass, counted after trimming. The accented cases show
  // that characters are counted and not bytes: the text of three words has 14 characters but 20
  // bytes in UTF-8, and it is still refused.
  for (const Caso& c :
       {Caso{"", "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"},
        Caso{"      ", "Informar uma Justificativa para Inutilização de numeração da Nota Fiscal Eletronica"},
        Caso{"12345678901234", curta}, Caso{" 12345678901234 ", curta}, Caso{"ação ação ação", curta},
        Caso{"123456789012345", ""}, Caso{"ação ação ação!", ""}}) {
    SCOPED_TRACE(c.Texto);
    // A known good value before each case makes it visible that a refused text leaves the earlier
    // one in place.
    inutilizacao.SetJustificativa("justificativa anterior");
    if (c.Erro.empty()) {
      inutilizacao.SetJustificativa(c.Texto);
      EXPECT_EQ(inutilizacao.Justificativa(), c.Texto);
    } else {
      EXPECT_EQ(MessageOf<EQuilDFeException>([&] { inutilizacao.SetJustificativa(c.Texto); }), c.Erro);
      EXPECT_EQ(inutilizacao.Justificativa(), "justificativa anterior");
    }
  }
  // The setter takes any number and the model is judged only in Executar, so the refusal is
  // expected there. The justification left by the last case above is a valid one and does not get
  // in the way.
  inutilizacao.SetModelo(57);
  inutilizacao.SetCNPJ(kCNPJCertificado);
  EXPECT_EQ(MessageOf<EQuilDFeException>([&] { inutilizacao.Executar(); }), "Modelo Inválido: 57");
  EXPECT_TRUE(Pedidos("NFeInutilizacao4").empty());
}

// The protocol query: the authorised document takes its protocol; once
// cancelled, the answer's events, the cancellation's protocol in the
// document only when asked for, and the events' files; a key without a
// loaded document, and one the authority never saw.
TEST_F(NFeServicosTest, ProtocolQueryBeforeAndAfterACancellation) {
  Sefaz.Server.SetChaveAssinatura(TestCertificates().Cpf.KeyPem, TestCertificates().Cpf.CertPem);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  arquivos.SetPathEvento(e.Pasta.File("eventos"));
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 601);
  ASSERT_TRUE(Enviar(e, "21"));
  const std::string nProt = nota.NFe().procNFe.nProt;
  ASSERT_FALSE(nProt.empty());
  const std::string chave = OnlyNumber(nota.NumID());

  TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
  consulta.SetNFeChave(nota.NumID());
  EXPECT_EQ(consulta.NFeChave(), chave);
  // The protocol is wiped from the note in memory, so that finding it again after the query shows
  // that the query put it there.
  nota.NFe().procNFe.nProt.clear();
  nota.NFe().procNFe.cStat = 0;
  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();
  EXPECT_EQ(consulta.cStat(), 100);
  EXPECT_EQ(consulta.Protocolo(), nProt);
  EXPECT_EQ(consulta.protNFe().nProt, nProt);
  EXPECT_EQ(consulta.protNFe().chNFe, chave);
  EXPECT_EQ(consulta.procEventoNFe().Count(), 0);
  EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_NE(nota.XMLOriginal().find("<nfeProc"), std::string::npos);
  // The combined document of note and events is built only when the answer brings events, and
  // there are none yet.
  EXPECT_TRUE(consulta.RetNFeDFe().empty());
  EXPECT_EQ(Pedidos("NFeConsultaProtocolo4").back().Autorizador, "NFe_RS_H");
  ASSERT_FALSE(e.Log.empty());

  TEventoNFe cancelamento;
  NovoEvento(cancelamento, nota, TqmtTpEvento::teCancelamento);
  TNFeEnvEvento cancelar(&e.NFe, &cancelamento);
  ASSERT_TRUE(cancelar.Executar()) << cancelar.Msg();
  // Kept because from here on two protocols are in play, the authorisation's and the
  // cancellation's, and the checks below tell which one turns up where.
  const std::string protCancelamento = cancelamento.Evento().Items(0).RetInfEvento().nProt;

  // Without AtualizarXMLCancelado the document keeps its authorisation.
  arquivos.SetSalvar(true);
  arquivos.SetSalvarEvento(true);
  consulta.SetExtrairEventos(true);
  e.NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(false);
  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();
  EXPECT_EQ(consulta.cStat(), 101);
  ASSERT_EQ(consulta.procEventoNFe().Count(), 1);
  // The query's own protocol is now the cancellation's, while protNFe still holds the
  // authorisation's. The note follows the latter as long as AtualizarXMLCancelado is off.
  EXPECT_EQ(consulta.Protocolo(), protCancelamento);
  EXPECT_EQ(consulta.protNFe().nProt, nProt);
  EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);
  EXPECT_EQ(nota.NFe().procNFe.cStat, 100);
  EXPECT_NE(nota.XMLOriginal().find("<nProt>" + nProt + "</nProt>"), std::string::npos);
  EXPECT_TRUE(StartsStr("<?xml version=\"1.0\" encoding=\"UTF-8\"?><NFeDFe><procNFe versao=\"4.00\"><NFe ",
                        consulta.RetNFeDFe()))
      << consulta.RetNFeDFe();
  EXPECT_NE(consulta.RetNFeDFe().find("<procEventoNFe versao=\"4.00\"><procEventoNFe"), std::string::npos);
  // The folder depends on the date, the issuer and the model, so it is asked of the configuration
  // with the same data instead of being written out here.
  const std::string pastaNFe = arquivos.GetPathNFe(Now(), nota.NFe().Emit.CNPJCPF, nota.NFe().Emit.IE, 55);
  EXPECT_TRUE(std::filesystem::exists(PathWithDelim(pastaNFe) + chave + "-NFeDFe.xml"));
  // The file's name is made of the event type's number, the note's key and the sequence in two
  // digits. The path is used again further down to see whether single settings write it or not.
  const std::string evento = PathWithDelim(arquivos.GetPathEvento(TqmtTpEvento::teCancelamento, kCNPJCertificado)) +
                             "110111" + chave + "01-procEventoNFe.xml";
  ASSERT_TRUE(std::filesystem::exists(evento)) << evento;
  const VereditoXmllint valido = Xmllint(kEsquemasPL009 + "procEventoNFe_v1.00.xsd", evento);
  EXPECT_TRUE(valido.Valido) << (valido.Erros.empty() ? ReadFile(evento) : valido.Erros[0]);

  // With it the document takes the cancellation's protocol.
  e.NFe.Configuracoes()->Geral()->SetAtualizarXMLCancelado(true);
  // The same query runs again with only the setting changed, so the new protocol in the note is
  // the effect of that setting.
  ASSERT_TRUE(consulta.Executar()) << consulta.Msg();
  EXPECT_EQ(nota.NFe().procNFe.nProt, protCancelamento);
  EXPECT_EQ(nota.NFe().procNFe.cStat, 101);

  // No document loaded: the answer is kept; the events' files only with
  // both ExtrairEventos and SalvarEvento.
  std::filesystem::remove_all(e.Pasta.File("eventos"));
  // An empty collection on the same component: the query finds no note to update and can only keep
  // the answer in itself.
  TNotasFiscais vazia(&e.NFe);
  struct Caso {
    bool Extrair;
    bool SalvarEvento;
  };
  // The pair that does write the file stands last. Placed earlier it would leave the file on disk,
  // and the cases that expect none would fail.
  for (const Caso& c : {Caso{false, true}, Caso{true, false}, Caso{true, true}}) {
    SCOPED_TRACE(std::to_string(c.Extrair) + std::to_string(c.SalvarEvento));
    TNFeConsulta solta(&e.NFe, &vazia);
    solta.SetNFeChave(chave);
    solta.SetExtrairEventos(c.Extrair);
    arquivos.SetSalvarEvento(c.SalvarEvento);
    ASSERT_TRUE(solta.Executar()) << solta.Msg();
    EXPECT_EQ(solta.protNFe().nProt, nProt);
    EXPECT_EQ(solta.procEventoNFe().Count(), 1);
    EXPECT_EQ(solta.Protocolo(), protCancelamento);
    EXPECT_EQ(std::filesystem::exists(evento), c.Extrair && c.SalvarEvento);
  }

  // A key the authority never saw.
  std::string desconhecida = chave.substr(0, 25) + "999999999" + chave.substr(34, 9);
  int digito = 0;
  ASSERT_TRUE(DFeUtil::GerarDigito(digito, desconhecida));
  desconhecida += std::to_string(digito);
  TNFeConsulta nenhuma(&e.NFe, &vazia);
  nenhuma.SetNFeChave(desconhecida);
  EXPECT_FALSE(nenhuma.Executar());
  EXPECT_EQ(nenhuma.cStat(), 217);
  EXPECT_EQ(nenhuma.Msg(), "Rejeição: NF-e não consta na base de dados da SEFAZ");
  EXPECT_TRUE(nenhuma.Protocolo().empty());

  // A malformed key is refused by the setter, and the one set before remains.
  EXPECT_EQ(MessageOf<EQuilDFeException>([&] { nenhuma.SetNFeChave("1234"); }), "Chave \"1234\" inválida.");
  EXPECT_EQ(nenhuma.NFeChave(), desconhecida);
}

// The security code: none in force, a new one, the query, the revocation
// of another code and of the one in force; the header goes with each.
TEST_F(NFeServicosTest, SecurityCodeQueryNewAndRevoke) {
  Emissor e(Sefaz, TqmtModeloDF::moNFCe, "AM");
  TAdministrarCSCNFCe csc(&e.NFe);
  // The security code belongs to the company and not to a single branch, so the service takes only
  // the first 8 digits of the CNPJ.
  const std::string raiz = std::string(kCNPJCertificado).substr(0, 8);
  csc.SetRaizCNPJ(raiz);
  // Outro sends a code that is not the one in force. ComCodigo says whether the answer is expected
  // to carry a code.
  struct Passo {
    TqmtIndOperacao Operacao;
    bool Outro;
    int CStat;
    bool ComCodigo;
  };
  std::string codigo;
  int id = 0;
  // The steps build on each other and cannot be reordered: the new code is what the following
  // steps query and revoke, and the last query must find nothing again, just as the first did.
  for (const Passo& p :
       {Passo{TqmtIndOperacao::ioConsultaCSC, false, 153, false}, Passo{TqmtIndOperacao::ioNovoCSC, false, 151, true},
        Passo{TqmtIndOperacao::ioConsultaCSC, false, 150, true}, Passo{TqmtIndOperacao::ioRevogaCSC, true, 153, false},
        Passo{TqmtIndOperacao::ioRevogaCSC, false, 152, true},
        Passo{TqmtIndOperacao::ioConsultaCSC, false, 153, false}}) {
    SCOPED_TRACE(IndOperacaoToStr(p.Operacao) + " " + std::to_string(p.CStat));
    csc.SetindOp(p.Operacao);
    csc.SetIdCSC(id);
    // The first two steps go out with an empty code and number 0, because the authority has not
    // given any yet. Later ones use the values taken from the answer.
    csc.SetCodigoCSC(p.Outro ? "OUTRO" + codigo : codigo);
    // The call counts as done for each of these statuses, including 153, where no code was found.
    // The caller has to read the status to learn the outcome.
    ASSERT_TRUE(csc.Executar()) << csc.Msg();
    EXPECT_EQ(csc.retAdmCSCNFCe().cStat, p.CStat);
    EXPECT_EQ(csc.retAdmCSCNFCe().indOP, p.Operacao);
    ASSERT_EQ(csc.retAdmCSCNFCe().dadosCsc.Count(), p.ComCodigo ? 1 : 0);
    if (p.ComCodigo) {
      // The first answer that carries a code fixes the code and its number; the later ones are
      // compared with them, so the query and the revocation must speak of the same code.
      if (codigo.empty()) {
        codigo = csc.retAdmCSCNFCe().dadosCsc.Items(0)->codigoCsc;
        id = csc.retAdmCSCNFCe().dadosCsc.Items(0)->idCsc;
      }
      EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Items(0)->codigoCsc, codigo);
      EXPECT_EQ(csc.retAdmCSCNFCe().dadosCsc.Items(0)->idCsc, id);
    }
    const std::vector<TSefazRequisicao> pedidos = Pedidos("CscNFCe");
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.back().Autorizador, "NFCe_AM_H");
    EXPECT_NE(pedidos.back().Corpo.find("<nfeCabecMsg"), std::string::npos);
    EXPECT_NE(pedidos.back().Corpo.find("<raizCNPJ>" + raiz + "</raizCNPJ>"), std::string::npos);
  }
  // Guards the loop itself: without a code the comparisons above would have been made with
  // nothing.
  EXPECT_FALSE(codigo.empty());
}

// The generic send: a text posted to the echo comes back whole, with the
// action set (either way) in the stand-in's log and as the body's
// namespace.
TEST_F(NFeServicosTest, GenericSendToTheEcho) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TNFeEnvioWebService envio(&e.NFe);
  const std::string xml =
      "<consStatServ versao=\"4.00\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb>"
      "<cUF>43</cUF><xServ>STATUS</xServ></consStatServ>";
  // One service object serves both passes, so the action set in the second must replace the first
  // one's. Each pass uses another of the two setters.
  for (const bool herdada : {false, true}) {
    SCOPED_TRACE(herdada);
    const std::string acao = std::string("urn:quil:eco:") + (herdada ? "herdada" : "envio");
    if (herdada)
      envio.SetSoapAction(acao);
    else
      envio.SetSoapActionEnvio(acao);
    // Whichever setter was used, both getters return the value, so a caller may use either name.
    EXPECT_EQ(envio.SoapAction(), acao);
    EXPECT_EQ(envio.SoapActionEnvio(), acao);
    envio.SetXMLEnvio(xml);
    envio.SetURLEnvio(Sefaz.Url("/eco"));
    ASSERT_TRUE(envio.Executar()) << envio.Msg();
    EXPECT_EQ(envio.Versao(), "4.00");
    // The echo returns what it received, so finding the text unbroken shows that wrapping and
    // sending did not alter it.
    EXPECT_NE(envio.RetWS().find(xml), std::string::npos) << envio.RetWS();
    EXPECT_NE(envio.RetWS().find("xmlns=\"" + acao + "\""), std::string::npos) << envio.RetWS();
    const std::vector<TSefazRequisicao> pedidos = Sefaz.Server.Requisicoes();
    ASSERT_FALSE(pedidos.empty());
    EXPECT_EQ(pedidos.back().Alvo, "/eco");
    // Depending on the SOAP version the action travels in a header of its own or inside the
    // content type, so the two are joined and either place is accepted.
    const std::string acaoNoPedido = pedidos.back().SoapAction + " " + pedidos.back().AcaoContentType;
    EXPECT_NE(acaoNoPedido.find(acao), std::string::npos) << acaoNoPedido;
  }
}

// The service set's send: asynchronous, synchronous with its protocol,
// synchronous taken asynchronously after all (its receipt queried, never
// the lot again) and refused.
TEST_F(NFeServicosTest, ServiceSetSendsAndQueriesAsTheAnswerSays) {
  struct Caso {
    std::string Nome;
    bool Sincrono;
    std::string Controle;
    std::string Erro;
    size_t Consultas;
  };
  int numero = 700;
  for (const Caso& c : {Caso{"assincrono", false, "", "", 1}, Caso{"sincrono", true, "", "", 0},
                        Caso{"sincrono recebido como lote", true, "sincrono=nao", "", 1},
                        Caso{"recusado", false, "cstat=225", "Rejeição: Falha no Schema XML do lote de NFe", 0}}) {
    SCOPED_TRACE(c.Nome);
    Sefaz.Server.LimparRequisicoes();
    Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
    NotaFiscal& nota = e.Nota("nfe_layout4.xml", ++numero);
    if (!c.Controle.empty()) Controle(c.Controle);
    // The component gives its services through a more general type. The cast to a reference throws
    // if another set is plugged in, so it cannot go on with a wrong object.
    auto& servicos = dynamic_cast<TWebServices&>(e.NFe.WebServices());
    if (c.Erro.empty()) {
      EXPECT_TRUE(servicos.Envia(int64_t{numero}, c.Sincrono, false));
      EXPECT_TRUE(nota.Confirmada());
    } else {
      EXPECT_EQ(MessageOf<EQuilDFeException>([&] { servicos.Envia(int64_t{numero}, c.Sincrono, false); }), c.Erro);
      EXPECT_FALSE(nota.Confirmada());
    }
    // Takes the setting back before the next case. The request log is not affected, as the counts
    // that follow still rely on it.
    Controle("limpar=1");
    EXPECT_EQ(servicos.EnviarNFe().Lote(), std::to_string(numero));
    // One sending in each case, including the one where a synchronous lot was answered with a
    // receipt. Sending that lot again would make a second request here and a 204, duplicate, in
    // the answers checked below.
    EXPECT_EQ(Pedidos("NFeAutorizacao4").size(), 1u);
    EXPECT_EQ(Pedidos("NFeRetAutorizacao4").size(), c.Consultas);
    for (const TSefazRequisicao& r : Sefaz.Server.Requisicoes()) EXPECT_NE(r.CStat, 204);
  }
}

// The service set's voiding: a CNPJ that is none, a range voided, the same
// range again raising the authority's reason.
TEST_F(NFeServicosTest, ServiceSetVoidsARange) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  auto& servicos = dynamic_cast<TWebServices&>(e.NFe.WebServices());
  const std::string justificativa = "Numeracao pulada por falha do sistema";
  // The digits are well formed in number but make no valid CNPJ. The message shows them without
  // punctuation, and the empty log that follows shows that the check comes before sending.
  EXPECT_EQ(
      MessageOf<EQuilDFeException>([&] { servicos.Inutiliza("11.111.111/1111-11", justificativa, 2024, 55, 8, 1, 2); }),
      "CNPJ: 11111111111111, inválido.");
  EXPECT_TRUE(Pedidos("NFeInutilizacao4").empty());
  EXPECT_TRUE(servicos.Inutiliza(kCNPJCertificado, justificativa, 2024, 55, 8, 1, 2));
  EXPECT_EQ(servicos.Inutilizacao().cStat(), 102);
  // Where the service object returns false for a repeated range, the service set raises the
  // authority's reason. Both calls reached the authority, so two requests are counted below.
  EXPECT_EQ(
      MessageOf<EQuilDFeException>([&] { servicos.Inutiliza(kCNPJCertificado, justificativa, 2024, 55, 8, 1, 2); }),
      "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização");
  EXPECT_EQ(servicos.Inutilizacao().cStat(), 563);
  EXPECT_EQ(Pedidos("NFeInutilizacao4").size(), 2u);
}

// The register query: Mato Grosso's body element on layout 4.00 and every
// other state's, as the stand-in's log shows; one identifier sent.
TEST_F(NFeServicosTest, RegisterQueryOfEachStateForm) {
  const std::string infCad = "<infCad><IE>123456789</IE><CNPJ>" + std::string(kCNPJCertificado) +
                             "</CNPJ><UF>%UF%</UF><cSit>1</cSit><indCredNFe>1</indCredNFe><indCredCTe>4</indCredCTe>"
                             "<xNome>EMPRESA DE TESTE</xNome></infCad>";
  // The same company is registered in both states, so a query that gets exactly one entry back has
  // been answered for its own state only.
  for (const std::string uf : {"MT", "RS"})
    Sefaz.Server.AdicionarCadastro(StringReplace(infCad, "%UF%", uf, {rfReplaceAll}));
  struct Caso {
    std::string UF;
    std::string Corpo;
  };
  for (const Caso& c : {Caso{"MT",
                             "<consultaCadastro xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                             "CadConsultaCadastro4\"><nfeDadosMsg><ConsCad"},
                        Caso{"RS",
                             "<nfeDadosMsg xmlns=\"http://www.portalfiscal.inf.br/nfe/wsdl/"
                             "CadConsultaCadastro4\"><ConsCad"}}) {
    SCOPED_TRACE(c.UF);
    Emissor e(Sefaz, TqmtModeloDF::moNFe, c.UF);
    TNFeConsultaCadastro cadastro(&e.NFe);
    // The setters exclude each other, and the last one called decides: setting the CNPJ empties
    // the IE, and the request must then not contain an IE either.
    cadastro.SetIE("999");
    cadastro.SetCNPJ(kCNPJCertificado);
    EXPECT_TRUE(cadastro.IE().empty());
    ASSERT_TRUE(cadastro.Executar()) << cadastro.Msg();
    EXPECT_EQ(cadastro.cStat(), 111);
    EXPECT_EQ(cadastro.UF(), c.UF);
    ASSERT_EQ(cadastro.RetConsCad().InfCad.Count(), 1);
    EXPECT_EQ(cadastro.RetConsCad().InfCad.Items(0)->xNome, "EMPRESA DE TESTE");
    // Mato Grosso wraps the message in one more element, but the service's own body element is the
    // same for both states once the query has run.
    EXPECT_EQ(cadastro.BodyElement(), "nfeDadosMsg");
    const std::vector<TSefazRequisicao> pedidos = Pedidos("CadConsultaCadastro4");
    ASSERT_FALSE(pedidos.empty());
    EXPECT_NE(pedidos.back().Corpo.find(c.Corpo), std::string::npos) << pedidos.back().Corpo;
    EXPECT_EQ(pedidos.back().Corpo.find("<IE>"), std::string::npos);

    // The same object is used for a person who is not registered. The CPF pushes out the CNPJ, and
    // the query ends with false and 259.
    cadastro.SetCPF("12345678909");
    EXPECT_TRUE(cadastro.CNPJ().empty());
    EXPECT_FALSE(cadastro.Executar());
    EXPECT_EQ(cadastro.cStat(), 259);
  }
}

// Through the component's own operations, with the services it plugs: a
// document sent, queried, corrected, cancelled, a range voided and all of
// it distributed back, each saved file valid for its schema.
TEST_F(NFeServicosTest, ThroughTheComponentFromSendingToDistribution) {
  Sefaz.Server.SetPastaSchemas(kEsquemasPL009);
  Sefaz.Server.SetChaveAssinatura(TestCertificates().Cpf.KeyPem, TestCertificates().Cpf.CertPem);
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  SalvarTudo(e).DownloadDFe().SetPathDownload(e.Pasta.File("download"));
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 801);
  // An ASSERT inside a lambda leaves only the lambda, so a missing file is reported and the test
  // goes on with its remaining steps.
  const auto valida = [&](const std::string& Arquivo, const std::string& Esquema) {
    ASSERT_TRUE(std::filesystem::exists(Arquivo)) << Arquivo;
    const VereditoXmllint veredito = Xmllint(kEsquemasPL009 + Esquema, Arquivo);
    EXPECT_TRUE(veredito.Valido) << Arquivo << "\n" << (veredito.Erros.empty() ? ReadFile(Arquivo) : veredito.Erros[0]);
  };

  ASSERT_TRUE(e.NFe.Enviar("51", false));
  ASSERT_TRUE(nota.Confirmada());
  const std::string nProt = nota.NFe().procNFe.nProt;
  // Called without a key, the component queries the notes it has loaded. The answer's protocol
  // must be the one the sending had brought.
  ASSERT_TRUE(e.NFe.Consultar());
  EXPECT_EQ(e.NFe.WebServices().Consulta().Protocolo(), nProt);

  auto& cartas = dynamic_cast<TEventoNFe&>(e.NFe.CartaCorrecao().CCe());
  NovoEvento(cartas, nota, TqmtTpEvento::teCCe, 1);
  ASSERT_TRUE(e.NFe.EnviarCartaCorrecao(52));
  // The letters are filled into one collection and their results are read from another: the
  // component sends them as events, and the answers are found in EventoNFe.
  auto& eventos = dynamic_cast<TEventoNFe&>(e.NFe.EventoNFe());
  ASSERT_EQ(eventos.Evento().Count(), 1);
  EXPECT_EQ(eventos.Evento().Items(0).RetInfEvento().cStat, 135);
  valida(eventos.Evento().Items(0).RetInfEvento().NomeArquivo, "procEventoNFe_v1.00.xsd");

  ASSERT_TRUE(e.NFe.Cancelamento("Cancelamento por erro na emissao do documento", 53));
  // One item again and not two: the cancellation takes the place of the correction that the
  // collection held before. The reference taken above stays usable.
  ASSERT_EQ(eventos.Evento().Count(), 1);
  EXPECT_EQ(eventos.Evento().Items(0).RetInfEvento().cStat, 135);
  EXPECT_EQ(eventos.Evento().Items(0).InfEvento().tpEvento(), TqmtTpEvento::teCancelamento);
  valida(eventos.Evento().Items(0).RetInfEvento().NomeArquivo, "procEventoNFe_v1.00.xsd");

  ASSERT_TRUE(e.NFe.Inutilizar(kCNPJCertificado, "Numeracao pulada por falha do sistema", 2024, 9, 20, 25));
  auto& servicos = dynamic_cast<TWebServices&>(e.NFe.WebServices());
  EXPECT_EQ(servicos.Inutilizacao().cStat(), 102);
  valida(servicos.Inutilizacao().NomeArquivo(), "procInutNFe_v4.00.xsd");

  ASSERT_TRUE(e.NFe.DistribuicaoDFePorUltNSU(43, kCNPJCertificado, "0"));
  const TDistribuicaoDFe& distribuicao = dynamic_cast<TDistribuicaoDFe&>(e.NFe.WebServices().DistribuicaoDFe());
  EXPECT_EQ(distribuicao.retDistDFeInt().cStat, 138);
  // The note in two forms and two events, the correction and the cancellation, in two forms each:
  // 2 + 2 x 2 = 6. The voided range adds no document.
  EXPECT_EQ(distribuicao.ListaArqs().Count(), 6);
  // The suffix of the file's name tells its kind and with it the schema; the signature is checked
  // on the full note.
  for (int i = 0; i < distribuicao.ListaArqs().Count(); ++i) {
    const std::string& arquivo = distribuicao.ListaArqs()[i];
    SCOPED_TRACE(arquivo);
    if (EndsStr("-resNFe.xml", arquivo)) valida(arquivo, "resNFe_v1.01.xsd");
    if (EndsStr("-nfe.xml", arquivo)) {
      valida(arquivo, "procNFe_v4.00.xsd");
      EXPECT_EQ(Xmlsec1Verifica(arquivo, "infNFe"), 0);
    }
    if (EndsStr("-resEventoNFe.xml", arquivo)) valida(arquivo, "resEvento_v1.01.xsd");
    if (EndsStr("-procEventoNFe.xml", arquivo)) valida(arquivo, "procEventoNFe_v1.00.xsd");
  }
}

// Every operation of the component that reports success, against the
// stand-in authority, once done and then where the authority refuses it:
// the refusal is raised in the service's words, with the authority's
// status and reason, or gives false when the log handler takes it; never a
// success. What was done before stays in memory and on disk.
TEST_F(NFeServicosTest, EveryOperationReportsSuccessOnlyWhenDone) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  SalvarTudo(e);
  bool tratar = false;
  // This handler takes the place of the one the emitter had, so it has to fill e.Log itself. It
  // reads the flag at each call, which lets the loop below decide whether a failure is raised or
  // taken by the log.
  e.NFe.SetOnGerarLog([&](const std::string& Linha, bool& Tratado) {
    e.Log.push_back(Linha);
    Tratado = tratar;
  });
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 811);
  ASSERT_TRUE(e.NFe.Enviar("71", false));
  auto& cartas = dynamic_cast<TEventoNFe&>(e.NFe.CartaCorrecao().CCe());
  auto& eventos = dynamic_cast<TEventoNFe&>(e.NFe.EventoNFe());
  // A note the stand-in never saw: signed, never sent.
  Emissor outro(Sefaz, TqmtModeloDF::moNFe, "RS");
  const std::string nuncaEnviada = outro.Nota("nfe_layout4.xml", 812).NumID();
  const std::string duplicidade = "573 - Rejeição: Duplicidade de Evento";
  const std::string justificativa = "Cancelamento por erro na emissao do documento";

  struct Operacao {
    std::string Nome;
    std::function<bool()> Fazer;
    // What the refused call's message holds; empty for a success.
    std::string Recusa;
    // Run again with the log handler taking the failure (once for each
    // operation of the component).
    bool Tratada = true;
  };
  // Sequence 1 is used each time, which makes the second call a repetition of the first. It reads
  // the first note, so it has to run before the operations that replace the loaded notes.
  const auto carta = [&](int ALote) {
    cartas.Evento().Clear();
    NovoEvento(cartas, nota, TqmtTpEvento::teCCe, 1);
    return e.NFe.EnviarCartaCorrecao(ALote);
  };
  const auto inutilizar = [&] {
    return e.NFe.Inutilizar(kCNPJCertificado, "Numeracao pulada por falha do sistema", 2024, 7, 30, 31);
  };
  // The order matters: each repetition needs the success before it, and the operations that change
  // the loaded notes stand last.
  const std::vector<Operacao> operacoes = {
      {"Consultar", [&] { return e.NFe.Consultar(); }, ""},
      {"CartaCorrecao", [&] { return carta(72); }, ""},
      {"CartaRepetida", [&] { return carta(73); }, duplicidade, false},
      {"Cancelamento", [&] { return e.NFe.Cancelamento(justificativa, 74); }, ""},
      {"CancelamentoRepetido", [&] { return e.NFe.Cancelamento(justificativa, 75); }, duplicidade},
      {"Inutilizar", inutilizar, ""},
      {"InutilizarDeNovo", inutilizar, "Rejeição: Já existe pedido de Inutilização com a mesma faixa de inutilização"},
      // From here on the collection holds other notes.
      {"ConsultarOutra", [&] { return e.NFe.Consultar(nuncaEnviada); },
       "Rejeição: NF-e não consta na base de dados da SEFAZ"},
      {"EventoDeOutra",
       [&] {
         // Built by hand because NovoEvento takes a note and here only a key is known. The
         // collection is emptied first, so that the event goes alone, also after the cancellation
         // that was there.
         eventos.Evento().Clear();
         TInfEvento& evento = eventos.Evento().New().InfEvento();
         evento.SetchNFe(nuncaEnviada);
         evento.SetCNPJ(kCNPJCertificado);
         evento.SetdhEvento(Now());
         evento.SettpEvento(TqmtTpEvento::teCCe);
         evento.SetversaoEvento("1.00");
         evento.detEvento().SetxCorrecao("Corrige o complemento do endereco do destinatario");
         return e.NFe.EnviarEvento(76);
       },
       "494 - Rejeição: Chave de Acesso inexistente", false},
      {"EnviarRecusada",
       [&] {
         // Signed over a code that is not the key's: the key is refused.
         e.NFe.NotasFiscais().Clear();
         // The notes are emptied before this, so a second run of the operation again sends one
         // note and does not add to the first. The code is changed before signing and no longer
         // agrees with the key.
         e.AlterarAntesDeAssinar(
             [](std::string Xml) { return StringReplace(Xml, "<cNF>10000813</cNF>", "<cNF>10000999</cNF>", {}); });
         e.Nota("nfe_layout4.xml", 813);
         return e.NFe.Enviar("77", false);
       },
       "->502-Rejeição: Erro na Chave de Acesso"},
  };
  for (const Operacao& o : operacoes) {
    SCOPED_TRACE(o.Nome);
    tratar = false;
    bool resultado = false;
    // The operation may return or throw; its result is kept outside the lambda, so that both the
    // message and the value can be checked.
    const std::string erro = MessageOf([&] { resultado = o.Fazer(); });
    if (o.Recusa.empty()) {
      EXPECT_EQ(erro, "(no error)");
      EXPECT_TRUE(resultado);
      continue;
    }
    EXPECT_TRUE(ContainsStr(erro, o.Recusa)) << erro;
    // The operations marked otherwise are variants of a kind of refusal that another entry already
    // runs in this second way.
    if (!o.Tratada) continue;
    // The log handler takes the failure: false, with the same reason in
    // the log.
    tratar = true;
    // Emptied so that the reason found below comes from this second run and not from the first,
    // whose failure was logged as well.
    e.Log.clear();
    EXPECT_FALSE(o.Fazer());
    EXPECT_TRUE(std::any_of(e.Log.begin(), e.Log.end(), [&](const std::string& L) { return ContainsStr(L, o.Recusa); }))
        << (e.Log.empty() ? "" : e.Log.back());
  }
  // One letter and one cancellation registered; the refused repetitions
  // wrote nothing.
  const std::string pastaEventos = e.Pasta.File("eventos");
  // Counts over the whole tree, since the events lie in subfolders. One correction and one
  // cancellation make 2; a refused event that wrote a record would raise the number.
  size_t registros = 0;
  for (const auto& entrada : std::filesystem::recursive_directory_iterator(pastaEventos))
    registros += entrada.is_regular_file() && EndsStr("-procEventoNFe.xml", entrada.path().string());
  EXPECT_EQ(registros, 2u);
}

// Answers cut short, empty or with an error status: the query and the
// voiding fail in the framework's words, the document and the files as
// they were.
TEST_F(NFeServicosTest, BrokenAnswersLeaveDocumentsAndFilesAsTheyWere) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "RS");
  TArquivosConfNFe& arquivos = *e.NFe.Configuracoes()->Arquivos();
  arquivos.SetSalvar(true);
  arquivos.SetPathInu(e.Pasta.File("inu"));
  NotaFiscal& nota = e.Nota("nfe_layout4.xml", 901);
  ASSERT_TRUE(Enviar(e, "61"));
  const std::string xml = nota.XMLOriginal();
  const std::string nProt = nota.NFe().procNFe.nProt;
  // Each pass voids a number of its own, 1, 2 and 3, so no pass can be refused for repeating the
  // range of another.
  int faixa = 0;
  for (const std::string controle : {"resposta=malformada", "resposta=vazia", "http=500"}) {
    SCOPED_TRACE(controle);
    Controle(controle);
    TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
    consulta.SetNFeChave(nota.NumID());
    // Only a failure of the framework's own exception type is accepted here, so a raw error of the
    // parser or the transport coming through would not pass for a proper refusal.
    const std::string erroConsulta = MessageOf<EQuilDFeException>([&] { consulta.Executar(); });
    EXPECT_FALSE(erroConsulta.empty());
    EXPECT_EQ(nota.XMLOriginal(), xml);
    EXPECT_EQ(nota.NFe().procNFe.nProt, nProt);

    TNFeInutilizacao inutilizacao(&e.NFe);
    inutilizacao.SetCNPJ(kCNPJCertificado);
    inutilizacao.SetModelo(55);
    inutilizacao.SetSerie(3);
    inutilizacao.SetAno(2024);
    inutilizacao.SetNumeroInicial(++faixa);
    inutilizacao.SetNumeroFinal(faixa);
    inutilizacao.SetJustificativa("Numeracao pulada por falha do sistema");
    const std::string erroInutilizacao = MessageOf<EQuilDFeException>([&] { inutilizacao.Executar(); });
    EXPECT_FALSE(erroInutilizacao.empty());
    // Without a usable answer there must be no record, neither in memory nor on disk. The folder
    // may have been created before the sending, so both a missing and an empty one are accepted.
    EXPECT_TRUE(inutilizacao.XML_ProcInutNFe().empty());
    EXPECT_FALSE(std::filesystem::exists(e.Pasta.File("inu")) &&
                 !std::filesystem::is_empty(std::filesystem::path(e.Pasta.File("inu"))));
    // Ends this kind of broken answer before the loop sets the next, so that they do not add up.
    Controle("limpar=1");
  }
}

// On layout 3.10 the query and the voiding reach the older operations,
// with the SOAP header and the key's state in it.
TEST_F(NFeServicosTest, QueryAndVoidingOnTheOlderLayout) {
  Emissor e(Sefaz, TqmtModeloDF::moNFe, "SP", true);
  e.NFe.Configuracoes()->Geral()->SetVersaoDF(TqmtVersaoDF::ve310);
  TNFeConsulta consulta(&e.NFe, &e.NFe.NotasFiscais());
  // Builds a key of state 43 for an emitter in SP. The pieces make 44 digits; the last is cut off
  // and the check digit is worked out from the other 43.
  std::string chave = "4324" + std::string("05") + std::string(kCNPJCertificado) + "550010000099991100009999";
  chave = chave.substr(0, 43);
  int digito = 0;
  ASSERT_TRUE(DFeUtil::GerarDigito(digito, chave));
  consulta.SetNFeChave(chave + std::to_string(digito));
  EXPECT_FALSE(consulta.Executar());
  EXPECT_EQ(consulta.cStat(), 217);
  const std::vector<TSefazRequisicao> consultas = Pedidos("NfeConsulta2");
  ASSERT_EQ(consultas.size(), 1u);
  // The request goes to the authority of the state in the key, RS, and not to that of the emitter.
  // The header's state follows the key too.
  EXPECT_EQ(consultas[0].Autorizador, "NFe_RS_H");
  EXPECT_NE(consultas[0].Corpo.find("<cUF>43</cUF>"), std::string::npos) << consultas[0].Corpo;
  EXPECT_NE(consultas[0].Corpo.find("<versaoDados>3.10</versaoDados>"), std::string::npos);

  TNFeInutilizacao inutilizacao(&e.NFe);
  inutilizacao.SetCNPJ(kCNPJCertificado);
  inutilizacao.SetModelo(55);
  inutilizacao.SetSerie(4);
  // The year is given in two digits here, where other tests give four; both are taken.
  inutilizacao.SetAno(24);
  inutilizacao.SetNumeroInicial(5);
  inutilizacao.SetNumeroFinal(6);
  inutilizacao.SetJustificativa("Numeracao pulada por falha do sistema");
  ASSERT_TRUE(inutilizacao.Executar()) << inutilizacao.Msg();
  const std::vector<TSefazRequisicao> inutilizacoes = Pedidos("NfeInutilizacao2");
  ASSERT_EQ(inutilizacoes.size(), 1u);
  // A voiding has no key to go by, so it goes to the emitter's own state, SP, unlike the query
  // above.
  EXPECT_EQ(inutilizacoes[0].Autorizador, "NFe_SP_H");
  EXPECT_EQ(inutilizacoes[0].Servico, "NfeInutilizacao_3.10");
}

}  // namespace
}  // namespace quil
