// Commands that go to the python3 stand-in for the integrator and come back:
// matched by number, among other commands' answers, in the shapes the
// integrator answers in, through unreadable files, backed up per day and
// logged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "tests/webservices/IntegradorTestSupport.h"
#include "xml/CodificacaoXml.h"

using namespace quil;
using namespace quil::test;
namespace fs = std::filesystem;

namespace {

// 0x80000000 draws 499999.
constexpr int kSessao = 499999;
const std::string kNumero = std::to_string(kSessao);

std::vector<std::string> Pecas(const TStrings& Lista) { return Lista.ToVector(); }

// What the stand-in read of a command, from its third line (after the file
// name and the root).
std::vector<std::string> Campos(const std::vector<std::string>& Lido) {
  return Lido.size() > 2 ? std::vector<std::string>(Lido.begin() + 2, Lido.end()) : Lido;
}

}  // namespace

class IntegradorIdaEVoltaTest : public IntegradorTest {
protected:
  ScopedRandom Sorteio{[] { return 0x80000000u; }};
};

TEST_F(IntegradorIdaEVoltaTest, ACommandAndItsAnswerMeetByNumber) {
  const std::string dados(160, 'Q');
  const std::string resposta = Envelope("AP", "<Resposta><retorno>1|2|3|4|5|6|PHNvYXA+</retorno></Resposta>");
  FakeIntegrador& fake = Integrar(Plano({resposta}));
  // Answers of other commands, and a file that is no answer at all.
  const std::string outra = "<Integrador><Identificador><Valor>12</Valor></Identificador></Integrador>";
  WriteFile(Saida + "outra.xml", outra);
  WriteFile(Saida + "nada.xml", "não é XML");
  WriteFile(Saida + "vazio.xml", "");

  Integrador.SetNomeComponente("NFCE");
  Integrador.SetNomeMetodo("NfeStatusServico4", true);
  Integrador.Parametros().Add("versaoDados=4.00");
  Integrador.Parametros().Add("cUF=35");
  Integrador.Parametros().Add("dados=" + dados);
  EXPECT_EQ(Integrador.Enviar(true), "1|2|3|4|5|6|PHNvYXA+");

  EXPECT_EQ(Integrador.NumeroSessao(), kSessao);
  EXPECT_EQ(Pecas(Integrador.Respostas()), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "PHNvYXA+"}));
  EXPECT_EQ(Integrador.Parametros()[0], "numeroSessao=" + kNumero);
  // The command's text, and the alert of the long value.
  const std::string comando =
      "<Integrador><Identificador><Valor>" + kNumero +
      "</Valor></Identificador><Componente Nome=\"NFCE\"><Metodo Nome=\"HNfeStatusServico4\"><Parametros>"
      "<Parametro><Nome>numeroSessao</Nome><Valor>" +
      kNumero +
      "</Valor></Parametro><Parametro><Nome>versaoDados</Nome><Valor>4.00</Valor></Parametro><Parametro>"
      "<Nome>cUF</Nome><Valor>35</Valor></Parametro><Parametro><Nome>dados</Nome><Valor>" +
      dados + "</Valor></Parametro></Parametros></Metodo></Componente></Integrador>";
  ASSERT_EQ(fake.ComandosTomados(), 1);
  EXPECT_EQ(fake.BytesComando(1), comando);
  EXPECT_EQ(fake.Comando(1), (std::vector<std::string>{
                                 "arquivo=hnfestatusservico4-20240501134500-" + kNumero + ".xml",
                                 "raiz=Integrador",
                                 "sessao=" + kNumero,
                                 "componente=NFCE",
                                 "metodo=HNfeStatusServico4",
                                 "parametro=numeroSessao=" + kNumero,
                                 "parametro=versaoDados=4.00",
                                 "parametro=cUF=35",
                                 "parametro=dados=" + dados,
                             }));
  EXPECT_EQ(Integrador.Gerador().ListaDeAlertas().Count(), 1);

  // The answer is taken, the others stay as they were.
  EXPECT_EQ(Arquivos(Saida), (std::vector<std::string>{"nada.xml", "outra.xml", "vazio.xml"}));
  EXPECT_EQ(ReadFile(Saida + "outra.xml"), outra);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  // Read as every answer is: UTF-8 text, its declaration naming UTF-8.
  const std::string recebida =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Integrador>\r\n"
      "<Identificador><Valor>" +
      kNumero +
      "</Valor></Identificador>\r\n<IntegradorResposta><Codigo>AP</Codigo>"
      "<Valor>Processado</Valor></IntegradorResposta>\r\n"
      "<Resposta><retorno>1|2|3|4|5|6|PHNvYXA+</retorno></Resposta>\r\n</Integrador>";
  EXPECT_EQ(Integrador.UltimaResposta(), recebida);
  EXPECT_EQ(Integrador.ComandoIntegrador().IntegradorResposta().Codigo, "AP");
  EXPECT_EQ(Integrador.ComandoIntegrador().IntegradorResposta().Identificador, kSessao);
  EXPECT_FALSE(Integrador.ErroTimeout());
  // Within the first two polls.
  EXPECT_EQ(Relogio.Elapsed(), std::chrono::milliseconds(200));
}

TEST_F(IntegradorIdaEVoltaTest, AnswersAreSplitAtEveryBarWithoutQuoting) {
  const struct {
    std::string Corpo;
    std::string Codigo;
    std::string Resultado;  // {todo} for the whole answer
    std::vector<std::string> Pecas;
  } casos[] = {
      {"<Resposta><retorno>\\\"a|b|c</retorno></Resposta>", "AP", "a|b|c", {"a", "b", "c"}},
      {"<Resposta><retorno>a|\"b|c\"|d</retorno></Resposta>", "AP", "a|\"b|c\"|d", {"a", "\"b", "c\"", "d"}},
      {"<Resposta><retorno>x\\\"y|</retorno></Resposta>", "AP", "x\\\"y|", {"x\\\"y", ""}},
      {"<Resposta><retorno>\\\"\\\"|z</retorno></Resposta>", "AP", "\\\"|z", {"\\\"", "z"}},
      {"<Resposta><retorno>só texto</retorno></Resposta>", "AP", "só texto", {"só texto"}},
      {"<Resposta><retorno>r|s</retorno></Resposta>", "EE", "{todo}", {}},
  };
  std::vector<std::string> respostas;
  for (const auto& caso : casos) respostas.push_back(Envelope(caso.Codigo, caso.Corpo));
  FakeIntegrador& fake = Integrar(Plano(respostas));
  int n = 0;
  for (const auto& caso : casos) {
    Integrador.Clear();
    Integrador.SetNomeComponente("NFCE");
    Integrador.SetNomeMetodo("Metodo");
    const std::string resultado = Integrador.Enviar(true);
    ++n;
    const std::string inteira = Integrador.UltimaResposta();
    if (caso.Resultado == "{todo}") {
      EXPECT_EQ(resultado, inteira);
      EXPECT_EQ(inteira.substr(inteira.size() - 13), "</Integrador>");
      const size_t barra = inteira.find('|');
      ASSERT_NE(barra, std::string::npos);
      EXPECT_EQ(Pecas(Integrador.Respostas()),
                (std::vector<std::string>{inteira.substr(0, barra), inteira.substr(barra + 1)}));
    } else {
      EXPECT_EQ(resultado, caso.Resultado) << caso.Corpo;
      EXPECT_EQ(Pecas(Integrador.Respostas()), caso.Pecas) << caso.Corpo;
    }
  }
  EXPECT_EQ(fake.ComandosTomados(), n);
  EXPECT_EQ(Arquivos(Saida), std::vector<std::string>{});
}

// A file listed that cannot be read when its turn comes (here: gone
// between the listing and the reading, as another program's may be) is
// tried five times, then left for the next poll. What is no regular file is
// not even listed: the command tests plant those.
TEST_F(IntegradorIdaEVoltaTest, AnUnreadableFileIsTriedFiveTimesThenLeft) {
  Integrar(Plano({Envelope("AP", "<Resposta><retorno>ok</retorno></Resposta>")}));
  const std::string x = Saida + "x.xml";
  WriteFile(x, "<ainda/>");
  // It goes after every listing and is back for the next one.
  Relogio.OnSleep = [this, x](int Ms) {
    Fake->Passo();
    if (Ms == TComandoIntegrador::PausaListagem) fs::remove(x);
    if (Ms == TComandoIntegrador::IntervaloConsulta) WriteFile(x, "<ainda/>");
  };
  Integrador.SetNomeMetodo("Metodo");
  EXPECT_EQ(Integrador.Enviar(true), "ok");

  int pausas = 0;
  for (const int ms : Relogio.Sleeps()) pausas += ms == 500;
  // Five retries at every poll that reached the link.
  EXPECT_GE(pausas, 5);
  EXPECT_EQ(pausas % 5, 0);
  ASSERT_GE(Relogio.Sleeps().size(), 6u);
  EXPECT_EQ(Relogio.Sleeps()[0], 50);
  EXPECT_EQ(std::vector<int>(Relogio.Sleeps().begin() + 1, Relogio.Sleeps().begin() + 6), std::vector<int>(5, 500));
}

TEST_F(IntegradorIdaEVoltaTest, TheCallerMayChooseTheNumber) {
  const std::string resposta = Envelope("AP", "<Resposta><retorno>ok</retorno></Resposta>");
  FakeIntegrador& fake = Integrar(Plano({resposta}));
  const struct {
    int Escolhido;
    std::string Sessao;
  } casos[] = {{0, kNumero}, {42, "42"}, {-1, kNumero}};
  int n = 0;
  for (const auto& caso : casos) {
    Integrador.SetOnGetNumeroSessao([&](int& numero) { numero = caso.Escolhido; });
    Integrador.Clear();
    Integrador.SetNomeMetodo("Consulta");
    EXPECT_EQ(Integrador.Enviar(true), "ok");
    ++n;
    const std::vector<std::string> lido = fake.Comando(n);
    ASSERT_GT(lido.size(), 5u);
    EXPECT_EQ(lido[0], "arquivo=consulta-20240501134500-" + caso.Sessao + ".xml");
    EXPECT_EQ(lido[2], "sessao=" + caso.Sessao);
    EXPECT_EQ(lido[5], "parametro=numeroSessao=" + caso.Sessao);
  }
}

TEST_F(IntegradorIdaEVoltaTest, AskingForASessionSendsItsNumberAlone) {
  FakeIntegrador& fake = Integrar(Plano({Envelope("AP", "<Resposta><retorno>Sessao 42: ok</retorno></Resposta>")}));
  std::vector<std::string> log;
  Integrador.SetOnGravarLog([&](const std::string& linha, bool&) { log.push_back(linha); });
  Integrador.Parametros().Add("resto=1");
  EXPECT_EQ(Integrador.ConsultarNumeroSessaoIntegrador(42), "Sessao 42: ok");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0], "ConsultarNumeroSessaoIntegrador( 42 )");
  EXPECT_EQ(Campos(fake.Comando(1)), (std::vector<std::string>{"sessao=" + kNumero, "componente=ConsultaNumeroSessao",
                                                               "metodo=numeroSessao", "parametro=numeroSessao=42"}));
  EXPECT_EQ(Integrador.NomeComponente(), "ConsultaNumeroSessao");
}

// The command is written at 23:59:57, nobody takes it for six seconds, so it
// is written again after midnight; the answer comes on the new day.
TEST_F(IntegradorIdaEVoltaTest, BackupsGoIntoAFolderPerDay) {
  Relogio.Advance(std::chrono::hours(10) + std::chrono::minutes(14) + std::chrono::seconds(57));
  // The integrator writes in the ANSI code page and says so.
  const std::string resposta =
      "<?xml version=\"1.0\" encoding=\"windows-1252\"?>"
      "<Integrador><Identificador><Valor>{sessao}</Valor></Identificador>"
      "<Resposta><retorno>Cobrança ok</retorno></Resposta></Integrador>";
  FakeIntegrador& fake = Integrar(Plano({resposta}, 80));
  Integrador.SetPastaBackup(Backup);
  Integrador.SetNomeMetodo("Cobrança");
  Integrador.Parametros().Add("texto=<![CDATA[ação]]>");
  EXPECT_EQ(Integrador.Enviar(false), "Cobrança ok");

  const std::string nome = "cobrança-20240501235957-" + kNumero;
  ASSERT_EQ(fake.ComandosTomados(), 1);
  EXPECT_EQ(fake.Comando(1)[0], "arquivo=" + nome + "-000002.xml");
  const std::string comando = fake.BytesComando(1);
  EXPECT_EQ(Arquivos(Backup), (std::vector<std::string>{"20240501", "20240502"}));
  // File names are the system's (UTF-8). A command's copy holds its bytes,
  // in Windows-1252; an answer's copy the answer as read, in UTF-8 under a
  // declaration that says so, so that both read back as they were.
  const std::string respostaCopiada = "Cobrança-20240501235957-resposta-" + kNumero + ".xml";
  EXPECT_EQ(Arquivos(Backup + "/20240501"), std::vector<std::string>{nome + ".xml"});
  EXPECT_EQ(Arquivos(Backup + "/20240502"), (std::vector<std::string>{respostaCopiada, nome + "-000002.xml"}));
  EXPECT_EQ(ReadFile(Backup + "/20240501/" + nome + ".xml"), comando);
  EXPECT_EQ(ReadFile(Backup + "/20240502/" + nome + "-000002.xml"), comando);
  const std::string copia = ReadFile(Backup + "/20240502/" + respostaCopiada);
  EXPECT_EQ(copia, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Integrador><Identificador><Valor>" + kNumero +
                       "</Valor></Identificador><Resposta><retorno>Cobrança ok</retorno></Resposta></Integrador>");
  EXPECT_EQ(LerArquivoXml(Backup + "/20240502/" + respostaCopiada), copia + "\r\n");

  // The command in Windows-1252: iconv reads the characters back.
  EXPECT_NE(comando.find("Nome=\"Cobran\xe7"
                         "a\""),
            std::string::npos);
  EXPECT_NE(comando.find("<![CDATA[a\xe7\xe3o]]>"), std::string::npos);
  const std::string arquivo = fake.Trabalho.File("comando-1.bin");
  EXPECT_EQ(Shell("iconv -f CP1252 -t UTF-8 '" + arquivo + "'"),
            "<Integrador><Identificador><Valor>" + kNumero +
                "</Valor></Identificador><Componente Nome=\"\"><Metodo Nome=\"Cobrança\"><Parametros><Parametro>"
                "<Nome>texto</Nome><Valor><![CDATA[ação]]></Valor></Parametro></Parametros></Metodo></Componente>"
                "</Integrador>");
  EXPECT_EQ(Campos(fake.Comando(1)),
            (std::vector<std::string>{"sessao=" + kNumero, "componente=", "metodo=Cobrança", "parametro=texto=ação"}));
}

TEST_F(IntegradorIdaEVoltaTest, TheLogFileHoldsWhatTheHandlerLeaves) {
  FakeIntegrador& fake = Integrar(Plano({Envelope("AP", "<Resposta><retorno>ok</retorno></Resposta>")}));
  (void)fake;
  const std::string log = Pastas.File("integrador.log");
  Integrador.SetArqLOG(log);
  std::vector<std::string> ouvidas;
  Integrador.SetOnGravarLog([&](const std::string& linha, bool& tratado) {
    ouvidas.push_back(linha);
    tratado = linha.find("AguardaArqResposta") != std::string::npos;
  });
  Integrador.SetNomeMetodo("Cobrança");
  Integrador.Enviar(false);

  const std::string comando = "<Integrador><Identificador><Valor>" + kNumero +
                              "</Valor></Identificador><Componente Nome=\"\"><Metodo Nome=\"Cobrança\"><Parametros>"
                              "</Parametros></Metodo></Componente></Integrador>";
  const std::string entrada = Entrada + "cobrança-20240501134500-" + kNumero;
  const std::string recebida = Integrador.UltimaResposta();
  EXPECT_EQ(ouvidas, (std::vector<std::string>{
                         "Sessão: " + kNumero + ", Dados: " + comando,
                         "Criando arquivo: " + entrada + ".tmp",
                         "Renomeando arquivo: " + entrada + ".tmp para: " + entrada + ".xml",
                         "01/05/2024 13:45:00 - AguardaArqResposta, sessao: " + kNumero,
                         "01/05/2024 13:45:00 - AguardaArqResposta, sessao: " + kNumero,
                         "RespostaIntegrador: " + recebida,
                         "Sessão: " + kNumero + ", Resposta: ok",
                     }));
  // The file: Windows-1252, a time stamp in front, the handled lines left out.
  const std::string bytes = ReadFile(log);
  EXPECT_NE(bytes.find("Sess\xe3o: "), std::string::npos);
  const std::string texto = Shell("iconv -f CP1252 -t UTF-8 '" + log + "'");
  const std::string esperado = "01/05/24 13:45:00:000 - Sessão: " + kNumero + ", Dados: " + comando +
                               "\r\n"
                               "01/05/24 13:45:00:000 - Criando arquivo: " +
                               entrada +
                               ".tmp\r\n"
                               "01/05/24 13:45:00:000 - Renomeando arquivo: " +
                               entrada + ".tmp para: " + entrada +
                               ".xml\r\n"
                               "01/05/24 13:45:00:200 - RespostaIntegrador: " +
                               recebida +
                               "\r\n"
                               "01/05/24 13:45:00:200 - Sessão: " +
                               kNumero + ", Resposta: ok\r\n";
  EXPECT_EQ(texto, esperado);
}
