// The integrator client on its own: the command's text, the waits and
// re-creations against the test clock, the answers it finds already waiting
// in the output folder, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Properties.h"
#include "nfe/component/QuilNFe.h"
#include "platform/win/Capicom.h"
#include "security/DFeSSLXmlSignLibXml2.h"
#include "tests/common/FileTraps.h"
#include "tests/common/TlsPeers.h"
#include "tests/security/AssinaturaXmlTestSupport.h"
#include "tests/webservices/IntegradorTestSupport.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/CodificacaoXml.h"

using namespace quil;
using namespace quil::test;
namespace fs = std::filesystem;

namespace {

std::string Alertas(const TGerador& Gerador) { return Gerador.ListaDeAlertas().Text(); }

// What python3's xml.etree reads of a command file: the Nome and Valor of
// every Parametro, one "Nome=Valor" line each (line breaks as \n).
std::vector<std::string> ParametrosLidos(const std::string& Bytes) {
  const RunResult lido = RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "raiz = ET.fromstring(bytes.fromhex(sys.argv[1]).decode('cp1252'))\n"
      "for p in raiz.iter('Parametro'):\n"
      "    print(((p.findtext('Nome') or '') + '=' + (p.findtext('Valor') or '')).replace('\\n', '\\\\n'))\n",
      {ToHex(Bytes)});
  EXPECT_EQ(lido.ExitStatus, 0) << Bytes;
  return Lines(lido.Output);
}

class ScopedHome {
public:
  explicit ScopedHome(const char* Valor) {
    if (const char* atual = std::getenv("HOME")) FSalvo = atual;
    if (Valor)
      setenv("HOME", Valor, 1);
    else
      unsetenv("HOME");
  }
  ~ScopedHome() {
    if (FSalvo)
      setenv("HOME", FSalvo->c_str(), 1);
    else
      unsetenv("HOME");
  }

private:
  std::optional<std::string> FSalvo;
};

}  // namespace

TEST(Integrador, StartsWithTheDefaultsUnderTheHomeFolder) {
  {
    ScopedHome home("/home/contador");
    TQuilIntegrador integrador;
    EXPECT_EQ(integrador.PastaInput(), "/home/contador/Integrador/Input/");
    EXPECT_EQ(integrador.PastaOutput(), "/home/contador/Integrador/Output/");
    EXPECT_EQ(integrador.PastaBackup(), "");
    EXPECT_EQ(integrador.Timeout(), 30);
    EXPECT_FALSE(integrador.ErroTimeout());
    EXPECT_EQ(integrador.NumeroSessao(), 0);
    EXPECT_EQ(integrador.ArqLOG(), "");
    EXPECT_EQ(integrador.ErroResposta(), "");
    EXPECT_EQ(integrador.UltimaResposta(), "");
    EXPECT_EQ(integrador.ComandoIntegrador().Owner(), &integrador);

    // Folders are kept trimmed with their final '/'; the backup folder as given.
    integrador.SetPastaInput("  /srv/integrador/entrada ");
    integrador.SetPastaOutput("/srv/integrador/saida/");
    integrador.SetPastaBackup(" copia ");
    EXPECT_EQ(integrador.PastaInput(), "/srv/integrador/entrada/");
    EXPECT_EQ(integrador.PastaOutput(), "/srv/integrador/saida/");
    EXPECT_EQ(integrador.PastaBackup(), " copia ");
  }
  {
    // Without $HOME, the account's own folder.
    ScopedHome home(nullptr);
    TQuilIntegrador integrador;
    EXPECT_TRUE(integrador.PastaInput().ends_with("/Integrador/Input/")) << integrador.PastaInput();
    EXPECT_TRUE(integrador.PastaInput().starts_with("/")) << integrador.PastaInput();
  }
}

TEST(Integrador, PublishesItsProperties) {
  TQuilIntegrador integrador;
  integrador.SetTimeout(45);
  EXPECT_EQ(GetPropValue(integrador, "Timeout").AsInteger(), 45);
  SetPropValue(integrador, "PastaOutput", Variant("/tmp/saida"));
  EXPECT_EQ(integrador.PastaOutput(), "/tmp/saida/");
  SetPropValue(integrador, "ArqLOG", Variant("/tmp/integrador.log"));
  EXPECT_EQ(integrador.ArqLOG(), "/tmp/integrador.log");
  EXPECT_EQ(GetPropValue(integrador, "ErroTimeout").AsBoolean(), false);
  EXPECT_EQ(GetPropValue(integrador, "ComandoIntegrador").AsObject(), &integrador.ComandoIntegrador());
  EXPECT_THROW(SetPropValue(integrador, "ErroTimeout", Variant(true)), EPropertyError);

  int chamado = 0;
  SetMethodProp(integrador, "OnGetNumeroSessao", std::any(TQuilGetNumeroSessao([&](int& n) {
                  ++chamado;
                  n = 7;
                })));
  EXPECT_EQ(integrador.GerarNumeroSessao(), 7);
  EXPECT_EQ(chamado, 1);
  SetMethodProp(integrador, "OnGravarLog", std::any(TQuilGravarLog([&](const std::string&, bool& t) { t = true; })));
  EXPECT_TRUE(static_cast<bool>(integrador.OnGravarLog()));

  TIntegradorResposta resposta;
  SetPropValue(resposta, "Codigo", Variant("AP"));
  EXPECT_EQ(resposta.Codigo, "AP");
}

TEST(Integrador, TheDocumentComponentHearsWhenItGoes) {
  TQuilNFe nfe;
  {
    TQuilIntegrador integrador;
    nfe.SetIntegrador(&integrador);
    EXPECT_EQ(nfe.Integrador(), &integrador);
  }
  EXPECT_EQ(nfe.Integrador(), nullptr);
}

TEST(Integrador, MethodNamesForTheTestEnvironmentBeginWithH) {
  TQuilIntegrador integrador;
  integrador.SetNomeMetodo("NfeStatusServico2Soap12", true);
  EXPECT_EQ(integrador.NomeMetodo(), "HNfeStatusServico2Soap12");
  integrador.SetNomeMetodo("NfeStatusServico2Soap12", false);
  EXPECT_EQ(integrador.NomeMetodo(), "NfeStatusServico2Soap12");
  integrador.SetNomeComponente("NFCE");
  integrador.Parametros().Add("cUF=35");
  integrador.Clear();
  EXPECT_EQ(integrador.NomeMetodo(), "");
  EXPECT_EQ(integrador.NomeComponente(), "");
  EXPECT_EQ(integrador.Parametros().Count(), 0);
  EXPECT_EQ(integrador.NumeroSessao(), 0);
}

TEST(Integrador, SessionNumbersAreDrawnAndMayBeChosenByTheCaller) {
  // The draw of 0x80000000 out of 999999 numbers is 499999.
  ScopedRandom sorteio([] { return 0x80000000u; });
  TQuilIntegrador integrador;
  EXPECT_EQ(integrador.GerarNumeroSessao(), 499999);
  EXPECT_EQ(integrador.NumeroSessao(), 499999);

  const struct {
    int Escolhido;
    int Esperado;
  } casos[] = {{0, 499999}, {-3, 499999}, {42, 42}, {1, 1}, {2000000, 2000000}};
  for (const auto& caso : casos) {
    int oferecido = -1;
    integrador.SetOnGetNumeroSessao([&](int& n) {
      oferecido = n;
      n = caso.Escolhido;
    });
    EXPECT_EQ(integrador.GerarNumeroSessao(), caso.Esperado) << caso.Escolhido;
    EXPECT_EQ(integrador.GetNumeroSessao(), caso.Esperado);
    EXPECT_EQ(oferecido, 499999);
  }
  // The whole range: the largest draw is 999998.
  ScopedRandom maior([] { return 0xFFFFFFFFu; });
  integrador.SetOnGetNumeroSessao(nullptr);
  EXPECT_EQ(integrador.GerarNumeroSessao(), 999998);
}

// --- The command's text ------------------------------------------------------------------

TEST(IntegradorComando, WritersGiveTheCommandLayout) {
  TGerador gerador;
  TMetodo metodo(gerador);
  EXPECT_TRUE(metodo.AdicionarParametros());
  metodo.GerarMetodo(123, "NFCE", "HNfeStatusServico4");
  TParametro(gerador).GerarParametro("versaoDados", Variant("4.00"));
  TParametro(gerador).GerarParametro("numero", Variant(35), TqmtTipoCampo::tcInt);
  metodo.FinalizarMetodo();
  EXPECT_EQ(gerador.ArquivoFormatoXML(),
            "<Integrador><Identificador><Valor>123</Valor></Identificador><Componente Nome=\"NFCE\">"
            "<Metodo Nome=\"HNfeStatusServico4\"><Parametros><Parametro><Nome>versaoDados</Nome><Valor>4.00</Valor>"
            "</Parametro><Parametro><Nome>numero</Nome><Valor>35</Valor></Parametro></Parametros></Metodo>"
            "</Componente></Integrador>");
  EXPECT_EQ(Alertas(gerador), "");
  EXPECT_EQ(gerador.TagNivel(), "");

  TGerador semParametros;
  TMetodo cabeca(semParametros);
  cabeca.SetAdicionarParametros(false);
  cabeca.GerarMetodo(0, "VFP-e", "RespostaFiscal");
  TConstrutor(semParametros).GerarConstructor("chaveAcessoValidador", "chave");
  cabeca.FinalizarMetodo();
  EXPECT_EQ(semParametros.ArquivoFormatoXML(),
            "<Integrador><Identificador><Valor>0</Valor></Identificador><Componente Nome=\"VFP-e\">"
            "<Metodo Nome=\"RespostaFiscal\"><Construtor><Parametros><Parametro><Nome>chaveAcessoValidador</Nome>"
            "<Valor>chave</Valor></Parametro></Parametros></Construtor></Metodo></Componente></Integrador>");
}

TEST(IntegradorComando, ParameterValuesAreEscapedUnlessTheyHoldCData) {
  const std::string longo(100, 'A');
  const std::string noventaENove(99, 'B');
  const struct {
    std::string Valor;
    std::string Escrito;  // the Valor element as written
    std::string Lido;     // what an XML parser reads of it
    int Alertas;
  } casos[] = {
      {"4.00", "<Valor>4.00</Valor>", "4.00", 0},
      {"a<b&c>d", "<Valor>a&lt;b&amp;c&gt;d</Valor>", "a<b&c>d", 0},
      {"aspas \"duplas\" e 'simples'", "<Valor>aspas &quot;duplas&quot; e &#39;simples&#39;</Valor>",
       "aspas \"duplas\" e 'simples'", 0},
      {"<![CDATA[<x a=\"1\">&</x>]]>", "<Valor><![CDATA[<x a=\"1\">&</x>]]></Valor>", "<x a=\"1\">&</x>", 0},
      {"  espaços   demais  ", "<Valor>espacos demais</Valor>", "espacos demais", 0},
      {noventaENove, "<Valor>" + noventaENove + "</Valor>", noventaENove, 0},
      {longo, "<Valor>" + longo + "</Valor>", longo, 1},
      {"", "<Valor/>", "", 1},
  };
  for (const auto& caso : casos) {
    TGerador gerador;
    TMetodo metodo(gerador);
    metodo.GerarMetodo(1, "C", "M");
    TParametro(gerador).GerarParametro("p", Variant(caso.Valor), TqmtTipoCampo::tcStr,
                                       caso.Valor.find("<![CDATA[") == std::string::npos);
    metodo.FinalizarMetodo();
    const std::string& xml = gerador.ArquivoFormatoXML();
    EXPECT_NE(xml.find("<Nome>p</Nome>" + caso.Escrito + "</Parametro>"), std::string::npos) << xml;
    EXPECT_EQ(gerador.ListaDeAlertas().Count(), caso.Alertas) << caso.Valor << "\n" << Alertas(gerador);
    EXPECT_EQ(ParametrosLidos(Utf8ToCp1252(xml)), std::vector<std::string>{"p=" + caso.Lido}) << xml;
  }
  TGerador gerador;
  TParametro(gerador).GerarParametro("dados", Variant(longo));
  EXPECT_EQ(Alertas(gerador),
            "TAG:<Parametro> ID:/Valor() - Tamanho maior que o máximo permitido [" + longo + "].\r\n");
}

TEST(IntegradorComando, NamesWithMarkupStayWellFormed) {
  TGerador gerador;
  TMetodo metodo(gerador);
  metodo.GerarMetodo(5, "A&B", "x\"<y");
  metodo.FinalizarMetodo();
  EXPECT_EQ(gerador.ArquivoFormatoXML(),
            "<Integrador><Identificador><Valor>5</Valor></Identificador><Componente Nome=\"A&amp;B\">"
            "<Metodo Nome=\"x&quot;&lt;y\"><Parametros></Parametros></Metodo></Componente></Integrador>");
  const RunResult lido = RunPython(
      "import sys, xml.etree.ElementTree as ET\n"
      "raiz = ET.fromstring(sys.argv[1])\n"
      "print(raiz.find('Componente').get('Nome'))\n"
      "print(raiz.find('Componente/Metodo').get('Nome'))\n",
      {gerador.ArquivoFormatoXML()});
  EXPECT_EQ(lido.Output, "A&B\nx\"<y\n");
}

// A generator that writes command after command keeps a path of the same
// depth: the groups with attributes never pile up in it.
TEST(IntegradorComando, TheGeneratorsPathDoesNotGrowFromCommandToCommand) {
  TGerador gerador;
  for (int i = 0; i < 3; ++i) {
    gerador.SetArquivoFormatoXML("");
    gerador.ListaDeAlertas().Clear();
    TMetodo metodo(gerador);
    metodo.GerarMetodo(i, "NFCE", "Metodo" + std::to_string(i));
    TParametro(gerador).GerarParametro("dados", Variant(std::string(120, 'x')));
    metodo.FinalizarMetodo();
    EXPECT_EQ(gerador.TagNivel(), "");
    ASSERT_EQ(gerador.ListaDeAlertas().Count(), 1);
    EXPECT_TRUE(gerador.ListaDeAlertas()[0].starts_with("TAG:<Integrador><Parametros><Parametro> ID:/Valor()"))
        << gerador.ListaDeAlertas()[0];
  }
}

// --- Waiting, against the test clock -------------------------------------------------

TEST_F(IntegradorTest, WaitsTheTimeOutButNeverLessThan25Seconds) {
  const struct {
    int Timeout;
    int TimeOutComando;
    int Segundos;
  } casos[] = {{10, 0, 25},  {60, 0, 60}, {60, 40, 40}, {30, 0, 30},  {25, 0, 25}, {26, 0, 26},
               {60, 10, 25}, {0, 0, 25},  {-5, 0, 25},  {10, -1, 25}, {10, 90, 90}};
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  for (const auto& caso : casos) {
    comando.SetTimeout(caso.Timeout);
    const auto inicio = Relogio.Elapsed();
    EXPECT_EQ(MessageOf<EComandoIntegradorException>(
                  [&] { comando.EnviaComando(123, "EnviarPagamento", "<Integrador/>", caso.TimeOutComando); }),
              "Sem Resposta do Integrador");
    const auto espera = Relogio.Elapsed() - inicio;
    // Polls of 150 ms each: the first after the deadline ends the wait.
    EXPECT_GE(espera, std::chrono::seconds(caso.Segundos)) << caso.Timeout << " " << caso.TimeOutComando;
    EXPECT_LT(espera, std::chrono::seconds(caso.Segundos) + std::chrono::milliseconds(150))
        << caso.Timeout << " " << caso.TimeOutComando;
    EXPECT_TRUE(comando.ErroTimeout());
    EXPECT_EQ(comando.Resposta(), "");
    EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  }
}

TEST_F(IntegradorTest, AnUntakenCommandIsWrittenAgainEveryFiveSeconds) {
  std::vector<std::string> log;
  Integrador.SetOnGravarLog([&](const std::string& linha, bool&) { log.push_back(linha); });
  // What the input folder holds at each wait, from the start.
  std::vector<std::pair<long, std::vector<std::string>>> vistos;
  Relogio.OnSleep = [&](int) { vistos.emplace_back(Relogio.Elapsed().count(), Arquivos(Entrada)); };

  Integrador.SetTimeout(12);
  EXPECT_THROW(Integrador.ComandoIntegrador().EnviaComando(123, "EnviarPagamento", "<Integrador/>", 0),
               EComandoIntegradorException);

  // The waits: 50 ms after each listing, 100 ms between polls.
  const std::vector<int>& pausas = Relogio.Sleeps();
  ASSERT_GT(pausas.size(), 2u);
  EXPECT_EQ(pausas[0], 50);
  for (size_t i = 1; i < pausas.size(); ++i) EXPECT_EQ(pausas[i], i % 2 ? 100 : 50) << i;

  const std::vector<std::string> primeiro = {"enviarpagamento-123.xml"};
  const std::vector<std::string> segundo = {"enviarpagamento-123-134505.xml"};
  const std::vector<std::string> terceiro = {"enviarpagamento-123-134510.xml"};
  for (const auto& [ms, arquivos] : vistos) {
    if (ms <= 5000) {
      EXPECT_EQ(arquivos, primeiro) << ms;
    } else if (ms > 5150 && ms <= 10150) {
      EXPECT_EQ(arquivos, segundo) << ms;
    } else if (ms > 10250 && ms <= 15250) {
      EXPECT_EQ(arquivos, terceiro) << ms;
    }
  }
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  EXPECT_EQ(Relogio.Elapsed(), std::chrono::milliseconds(25100));

  const std::vector<std::string> esperado = {
      "Criando arquivo: " + Entrada + "enviarpagamento-123.tmp",
      "Renomeando arquivo: " + Entrada + "enviarpagamento-123.tmp para: " + Entrada + "enviarpagamento-123.xml",
      "01/05/2024 13:45:00 - AguardaArqResposta, sessao: 123",
      "01/05/2024 13:45:00 - AguardaArqResposta, sessao: 123",
  };
  ASSERT_GT(log.size(), esperado.size());
  EXPECT_EQ(std::vector<std::string>(log.begin(), log.begin() + 4), esperado);
  const auto apagado =
      std::find(log.begin(), log.end(), "Apagando arquivo não processado: " + Entrada + "enviarpagamento-123.xml");
  ASSERT_NE(apagado, log.end());
  EXPECT_EQ(*(apagado + 1), "Criando arquivo: " + Entrada + "enviarpagamento-123-134505.tmp");
  EXPECT_EQ(*(apagado + 2), "Renomeando arquivo: " + Entrada + "enviarpagamento-123-134505.tmp para: " + Entrada +
                                "enviarpagamento-123-134505.xml");
  EXPECT_EQ(*(apagado - 1), "01/05/2024 13:45:05 - AguardaArqResposta, sessao: 123");
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& l) { return l.starts_with("Apagando arquivo não processado: "); }),
            4);
  EXPECT_EQ(log[log.size() - 2], "Apagando arquivo: " + Entrada + "enviarpagamento-123-134520.xml");
  EXPECT_EQ(log.back(), "EComandoIntegradorException: Sem Resposta do Integrador");
}

TEST_F(IntegradorTest, NoAnswerFailsTheSendWithTheCommandsError) {
  Integrador.SetNomeComponente("NFCE");
  Integrador.SetNomeMetodo("NfeStatusServico4", true);
  EXPECT_EQ(MessageOf<EComandoIntegradorException>([&] { Integrador.Enviar(true); }), "Sem Resposta do Integrador");
  EXPECT_TRUE(Integrador.ErroTimeout());
  EXPECT_EQ(Integrador.Respostas().Count(), 0);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  EXPECT_EQ(Relogio.Elapsed(), std::chrono::milliseconds(30050));
}

TEST_F(IntegradorTest, AMethodNameIsRequired) {
  std::vector<std::string> log;
  Integrador.SetOnGravarLog([&](const std::string& linha, bool&) { log.push_back(linha); });
  Integrador.SetNomeComponente("NFCE");
  EXPECT_EQ(MessageOf<EIntegradorException>([&] { Integrador.Enviar(true); }), "NomeMetodo não definido");
  EXPECT_EQ(log, std::vector<std::string>{"EIntegradorException: NomeMetodo não definido"});
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  EXPECT_TRUE(Relogio.Sleeps().empty());
}

TEST_F(IntegradorTest, FilesThatCannotBeWrittenOrRenamedFailTheCommand) {
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  comando.SetPastaInput(Pastas.File("naoexiste"));
  EXPECT_EQ(MessageOf<EComandoIntegradorException>([&] { comando.EnviaComando(7, "Metodo", "<Integrador/>", 0); }),
            "Erro ao criar o arquivo: " + Pastas.File("naoexiste/") + "metodo-7.tmp");

  // A folder in the way of the final name.
  comando.SetPastaInput(Entrada);
  fs::create_directories(Entrada + "metodo-7.xml/ocupado");
  EXPECT_EQ(MessageOf<EComandoIntegradorException>([&] { comando.EnviaComando(7, "Metodo", "<Integrador/>", 0); }),
            "Erro ao renomear o arquivo: " + Entrada + "metodo-7.tmp para: " + Entrada + "metodo-7.xml");
  EXPECT_TRUE(Relogio.Sleeps().empty());
}

// --- Answers already waiting in the output folder -----------------------------------------

TEST_F(IntegradorTest, TheAnswerIsTheRetornoTheRespostaOrTheWhole) {
  const std::string cabeca = "<Integrador><Identificador><Valor>77</Valor></Identificador>";
  const struct {
    std::string Arquivo;
    std::string Resultado;
    std::string Erro;
  } casos[] = {
      {cabeca + "<Resposta><retorno>a|b|c</retorno></Resposta></Integrador>", "a|b|c", ""},
      {cabeca + "<Resposta><x>1</x></Resposta></Integrador>", "<x>1</x>", ""},
      {cabeca + "<Resposta><retorno>&lt;ok&gt;</retorno></Resposta></Integrador>", "<ok>", ""},
      {cabeca + "<Erro><Codigo>9</Codigo></Erro></Integrador>", "", "<Erro><Codigo>9</Codigo></Erro>"},
      {cabeca + "<Resposta><retorno>r</retorno></Resposta><Erro>e</Erro></Integrador>", "r", "<Erro>e</Erro>"},
      {cabeca + "</Integrador>", cabeca + "</Integrador>", ""},
      // The integrator gave up: everything, whatever it holds.
      {cabeca + "<IntegradorResposta><Codigo>EE</Codigo><Valor>Falha</Valor></IntegradorResposta>"
                "<Resposta><retorno>r</retorno></Resposta></Integrador>",
       cabeca + "<IntegradorResposta><Codigo>EE</Codigo><Valor>Falha</Valor></IntegradorResposta>"
                "<Resposta><retorno>r</retorno></Resposta></Integrador>",
       ""},
      // Read as every answer is: by the mark, by the declaration, as UTF-8
      // when the bytes are (characters the ANSI code page lacks too), else
      // as the older programs' Windows-1252; lines joined with CR LF, trimmed.
      {"\xef\xbb\xbf" + cabeca + "<Resposta><retorno>ação</retorno></Resposta></Integrador>", "ação", ""},
      {cabeca + "<Resposta><retorno>Łódź ação</retorno></Resposta></Integrador>", "Łódź ação", ""},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + cabeca +
           "<Resposta><retorno>\x80\xe7</retorno></Resposta></Integrador>",
       "\u0080ç", ""},
      {"\r\n  " + cabeca + "\n<Resposta><retorno>a\xe7\xe3o \x80</retorno></Resposta>\n</Integrador>\n\n", "ação €",
       ""},
  };
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  for (const auto& caso : casos) {
    WriteFile(Saida + "qualquer.xml", caso.Arquivo);
    EXPECT_EQ(comando.EnviaComando(77, "M", "<Integrador/>", 0), caso.Resultado) << caso.Arquivo;
    EXPECT_EQ(comando.Erro(), caso.Erro);
    EXPECT_FALSE(comando.ErroTimeout());
    EXPECT_EQ(Arquivos(Saida), std::vector<std::string>{});
    EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  }
  EXPECT_EQ(comando.Resposta(), cabeca + "\r\n<Resposta><retorno>ação €</retorno></Resposta>\r\n</Integrador>");
}

// Files of another program: whatever they hold, they are either the
// answer, a whole XML document naming the command's number, or no answer
// (another command's, one not yet whole), and left alone.
TEST_F(IntegradorTest, CutShortEmptyOrHugeFilesEndInAnAnswerOrAreLeft) {
  const std::string numero = "<Integrador><Identificador><Valor>77</Valor></Identificador>";
  const std::string grande(4 << 20, 'x');
  const std::string base64(3 << 20, 'Q');
  const struct {
    std::string Arquivo;
    std::optional<std::string> Resultado;  // none: not the answer
  } casos[] = {
      // Not yet whole (still being written, or never): no answer, left.
      {numero + "<Resposta><retorno>1|2|3", std::nullopt},
      {numero + "<Resposta><retorno>1|2|3</retorno>", std::nullopt},
      {numero, std::nullopt},
      {"<Integrador><Identificador><Valor>77", std::nullopt},
      {"", std::nullopt},
      {std::string("\0\0\xff\xfe<\0", 6), std::nullopt},
      // Bytes no reader of XML takes: two marks, a declaration cut short.
      {"\xef\xbb\xbf\xef\xbb\xbf" + numero + "<Resposta><retorno>1</retorno></Resposta></Integrador>", std::nullopt},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"" + numero, std::nullopt},
      {grande, std::nullopt},
      {numero + "<Resposta><retorno>" + base64 + "</retorno></Resposta></Integrador>", base64},
      {"<Identificador><Valor>0077</Valor></Identificador>", "<Identificador><Valor>0077</Valor></Identificador>"},
      // A number is its digits: 77x names no session.
      {"<Identificador><Valor>77x</Valor></Identificador>", std::nullopt},
      // A number in a comment or a CDATA section is none.
      {"<Integrador><!-- <Identificador><Valor>77</Valor></Identificador> --><Identificador><Valor>78</Valor>"
       "</Identificador></Integrador>",
       std::nullopt},
      {"<Integrador><Identificador><Valor><![CDATA[77]]></Valor></Identificador><Resposta><retorno>1</retorno>"
       "</Resposta></Integrador>",
       "1"},
      {"<Identificador><Valor>99999999999999999977</Valor></Identificador>", std::nullopt},
  };
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  // Every wait takes two seconds more: a few polls reach the deadline.
  Relogio.OnSleep = [this](int) { Relogio.Advance(std::chrono::seconds(2)); };
  for (const auto& caso : casos) {
    WriteFile(Saida + "a.xml", caso.Arquivo);
    const auto inicio = Relogio.Elapsed();
    if (caso.Resultado) {
      EXPECT_EQ(comando.EnviaComando(77, "M", "<Integrador/>", 0), *caso.Resultado) << caso.Arquivo.substr(0, 80);
      EXPECT_EQ(Arquivos(Saida), std::vector<std::string>{});
    } else {
      EXPECT_THROW(comando.EnviaComando(77, "M", "<Integrador/>", 0), EComandoIntegradorException)
          << caso.Arquivo.substr(0, 80);
      EXPECT_EQ(Arquivos(Saida), std::vector<std::string>{"a.xml"});
      EXPECT_EQ(ReadFile(Saida + "a.xml"), caso.Arquivo);
      EXPECT_LT(Relogio.Elapsed() - inicio, std::chrono::seconds(35));
      fs::remove(Saida + "a.xml");
    }
  }
}

// What others may plant in the output folder beside the answer: a fifo no
// writer opens, links (to a fifo, to /dev/zero, to another's file holding an
// answer of this very number), a folder, a file too large to be read. None
// is read nor waited on, none is taken for the answer, all stay as they
// were; the answer among them is read at once, and without it the command
// ends at its time-out. Each send runs in a child that an alarm would end.
TEST_F(IntegradorTest, WhatIsNoRegularFileInTheOutputFolderIsNeverReadNorWaitedOn) {
  TempDir outra;
  const std::string resposta =
      "<Integrador><Identificador><Valor>77</Valor></Identificador><Resposta><retorno>ok</retorno></Resposta>"
      "</Integrador>";
  WriteFile(outra.File("alheia.xml"), resposta);
  ASSERT_EQ(::mkfifo(outra.File("fila").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((Saida + "a.xml").c_str(), 0644), 0);
  fs::create_symlink(outra.File("fila"), Saida + "b.xml");
  fs::create_symlink("/dev/zero", Saida + "c.xml");
  fs::create_symlink(outra.File("alheia.xml"), Saida + "d.xml");
  fs::create_directory(Saida + "e.xml");
  WriteFile(Saida + "f.xml", "");
  fs::resize_file(Saida + "f.xml", static_cast<uintmax_t>(kLargestFileRead) + 1);
  const std::vector<std::string> plantadas = {"a.xml", "b.xml", "c.xml", "d.xml", "e.xml", "f.xml"};
  ASSERT_EQ(Arquivos(Saida), plantadas);
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  const auto enviar = [&] {
    return InAChild([&] {
      std::string texto = comando.EnviaComando(77, "M", "<Integrador/>", 0);
      return texto + " after " + std::to_string(Relogio.Elapsed().count()) + " ms";
    });
  };
  EXPECT_EQ(enviar(), "error: Sem Resposta do Integrador");
  EXPECT_EQ(Arquivos(Saida), plantadas);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  WriteFile(Saida + "g.xml", resposta);
  // The first look finds it: no retry of a file refused, no wait on any.
  EXPECT_EQ(enviar(), "ok after " + std::to_string(TComandoIntegrador::PausaListagem) + " ms");
  EXPECT_EQ(ReadFile(outra.File("alheia.xml")), resposta);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
}

// The files the user or the configuration names, each given by a link to
// the file kept elsewhere (an INI, a document to load, a PFX, a CA bundle,
// a schema, and an answer of this very number): each is read by its reader
// as the file the link leads to. The same links planted in the fiscal
// integrator's output folder are entries found in a folder others write:
// none is read nor taken for the answer ("Is a link"), all stay, and the
// command ends without an answer; each send in a child an alarm would end.
TEST_F(IntegradorTest, TheUsersLinksAreReadAndTheSameLinksPlantedInTheOutputFolderAreNot) {
  TempDir guardados, meus;
  const std::string resposta =
      "<Integrador><Identificador><Valor>77</Valor></Identificador><Resposta><retorno>ok</retorno></Resposta>"
      "</Integrador>";
  WriteFile(guardados.File("conf.ini"), "[Geral]\r\nNome=lido pelo link\r\n");
  WriteFile(guardados.File("nota.xml"), ReadFile(SampleNFe("nfe_layout4.xml")));
  WriteFile(guardados.File("cert.pfx"), ReadFile(test::DataPfx("cert_cnpj_06157250000116_senha_minhasenha.pfx")));
  WriteFile(guardados.File("cadeia.pem"), Shell(test::OpenSSLProgram + " pkcs12 -in '" + guardados.File("cert.pfx") +
                                                "' -passin pass:minhasenha -nokeys -legacy 2>/dev/null"));
  WriteFile(guardados.File("tipos.xsd"),
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"r\" type=\"xs:int\"/>"
            "</xs:schema>");
  WriteFile(guardados.File("resposta.xml"), resposta);
  const struct {
    const char* Nome;
    std::function<std::string(const std::string&)> Ler;
    std::string Lido;
  } arquivos[] = {
      {"conf.ini",
       [](const std::string& N) {
         TMemIniFile ini(N);
         return ini.ReadString("Geral", "Nome", "-");
       },
       "lido pelo link"},
      {"nota.xml",
       [](const std::string& N) {
         TQuilNFe nfe;
         nfe.NotasFiscais().LoadFromFile(N);
         return std::to_string(nfe.NotasFiscais().Count()) + " " +
                (LerArquivoXml(N).find("<infNFe") != std::string::npos ? "infNFe" : "-");
       },
       "1 infNFe"},
      {"cert.pfx",
       [](const std::string& N) {
         TCapicomCertificate certificado;
         certificado.Load(N, "minhasenha");
         return certificado.SubjectName();
       },
       [] {
         TCapicomCertificate certificado;
         certificado.Load(test::DataPfx("cert_cnpj_06157250000116_senha_minhasenha.pfx"), "minhasenha");
         return certificado.SubjectName();
       }()},
      {"cadeia.pem", [](const std::string& N) { return ReadFileBytes(N).substr(0, 11); }, "Bag Attribu"},
      {"tipos.xsd",
       [](const std::string& N) {
         std::string erro;
         test::FacadeXml facade;
         TDFeSSLXmlSignLibXml2 provedor(facade.SSL);
         return provedor.Validar("<r>12</r>", N, erro) ? std::string("valid") : erro;
       },
       "valid"},
      {"resposta.xml", [](const std::string& N) { return Trim(LerArquivoXml(N)).substr(0, 12); }, "<Integrador>"},
  };
  for (const auto& arquivo : arquivos) {
    SCOPED_TRACE(arquivo.Nome);
    fs::create_symlink(guardados.File(arquivo.Nome), meus.File(arquivo.Nome));
    EXPECT_EQ(arquivo.Ler(meus.File(arquivo.Nome)), arquivo.Lido);
    // Planted where the integrator answers.
    const std::string plantado = Saida + arquivo.Nome + ".xml";
    fs::create_symlink(guardados.File(arquivo.Nome), plantado);
    EXPECT_EQ(MessageOf([&] { LerArquivoXml(plantado, TFileNamed::InFolder); }),
              "Cannot open file \"" + plantado + "\". Is a link");
  }
  const std::vector<std::string> plantadas = Arquivos(Saida);
  ASSERT_EQ(plantadas.size(), std::size(arquivos));
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  EXPECT_EQ(InAChild([&] { return comando.EnviaComando(77, "M", "<Integrador/>", 0); }),
            "error: Sem Resposta do Integrador");
  EXPECT_EQ(Arquivos(Saida), plantadas);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(guardados.File("resposta.xml")), resposta);
}

// Files of the output folder that cannot be read are each tried again after
// a pause, in case the integrator is still writing them; however many the
// folder holds, the tries end with the wait, never after it.
TEST_F(IntegradorTest, UnreadableFilesInTheOutputFolderDoNotStretchTheWait) {
  constexpr int kIlegiveis = 40;
  for (int i = 0; i < kIlegiveis; ++i) {
    const std::string arquivo = Saida + std::to_string(i) + ".xml";
    WriteFile(arquivo, "<Integrador/>");
    ASSERT_EQ(::chmod(arquivo.c_str(), 0), 0);
  }
  // An ordinary user's child writes its command and reads nothing there.
  for (const std::string& pasta : {Pastas.Path().string(), Entrada, Saida}) ASSERT_EQ(::chmod(pasta.c_str(), 0777), 0);
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  const std::string resultado = InAChild([&] {
    if (!DropToAnOrdinaryUser()) return std::string("no ordinary user");
    const auto inicio = Relogio.Elapsed();
    std::string erro;
    try {
      comando.EnviaComando(77, "M", "<Integrador/>", 0);
    } catch (const EComandoIntegradorException& e) {
      erro = e.Message();
    }
    const auto espera = std::chrono::duration_cast<std::chrono::milliseconds>(Relogio.Elapsed() - inicio);
    return erro + " after " + std::to_string(espera.count()) + " ms";
  });
  const std::string prefixo = "Sem Resposta do Integrador after ";
  ASSERT_EQ(resultado.substr(0, prefixo.size()), prefixo) << resultado;
  // The wait, and at most one pause of a look begun before its end.
  const int espera = std::stoi(resultado.substr(prefixo.size()));
  const int prazo = std::max(comando.Timeout(), TComandoIntegrador::EsperaMinima) * 1000;
  EXPECT_GE(espera, prazo);
  EXPECT_LE(espera, prazo + TComandoIntegrador::PausaLeitura + TComandoIntegrador::IntervaloConsulta +
                        TComandoIntegrador::PausaListagem);
  EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
}

// The backups go into a folder of the day that the library makes below the
// one the user chose, never through a link: a link there, or a file, fails
// the command before it is sent (nothing written elsewhere, nothing left in
// the input folder); the chosen folder itself may be a link.
TEST_F(IntegradorTest, TheDaysBackupFolderIsTheLibrarysAndNeverALink) {
  TempDir outra;
  TComandoIntegrador& comando = Integrador.ComandoIntegrador();
  comando.SetPastaBackup(Backup);
  fs::create_directory(Backup);
  const std::string dia = Backup + "/20240501";
  const struct {
    const char* What;
    std::function<void()> Planted;
    std::string Motivo;
  } casos[] = {
      {"a link", [&] { fs::create_directory_symlink(outra.Path(), dia); },
       "The folder \"" + dia + "\" is a link, and no link is followed below \"" + Backup + "\""},
      {"a file", [&] { WriteFile(dia, "arquivo"); }, "\"" + dia + "\" is not a folder"},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.What);
    caso.Planted();
    const std::string copia = dia + "/m-7.xml";
    EXPECT_EQ(MessageOf<EComandoIntegradorException>([&] { comando.EnviaComando(7, "M", "<Integrador/>", 0); }),
              "Erro ao criar o arquivo: " + copia + ": Cannot create file \"" + copia + "\". " + caso.Motivo);
    EXPECT_EQ(Arquivos(outra.Path()), std::vector<std::string>{});
    EXPECT_EQ(Arquivos(Entrada), std::vector<std::string>{});
    EXPECT_TRUE(Relogio.Sleeps().empty());
    fs::remove(dia);
  }
  // The chosen folder is the user's, as the system finds it.
  fs::remove(Backup);
  fs::create_directory_symlink(outra.Path(), Backup);
  WriteFile(Saida + "r.xml", "<Integrador><Identificador><Valor>7</Valor></Identificador></Integrador>");
  EXPECT_EQ(comando.EnviaComando(7, "M", "<Integrador/>", 0),
            "<Integrador><Identificador><Valor>7</Valor></Identificador></Integrador>");
  EXPECT_EQ(Arquivos(outra.File("20240501")), (std::vector<std::string>{"M-resposta-7.xml", "m-7.xml"}));
}

TEST_F(IntegradorTest, AnErrorGroupWithoutAResultFailsTheSend) {
  WriteFile(Saida + "r.xml",
            "<Integrador><Identificador><Valor>499999</Valor></Identificador><Erro><Codigo>1</Codigo></Erro>"
            "</Integrador>");
  ScopedRandom sorteio([] { return 0x80000000u; });
  Integrador.SetNomeMetodo("M");
  EXPECT_EQ(MessageOf<EIntegradorException>([&] { Integrador.Enviar(false); }), "<Erro><Codigo>1</Codigo></Erro>");
  EXPECT_EQ(Integrador.ErroResposta(), "<Erro><Codigo>1</Codigo></Erro>");

  // An empty retorno and no error group: the whole answer.
  const std::string vazio =
      "<Integrador><Identificador><Valor>499999</Valor></Identificador><Resposta><retorno> </retorno></Resposta>"
      "</Integrador>";
  WriteFile(Saida + "r.xml", vazio);
  EXPECT_EQ(Integrador.Enviar(false), vazio);
  EXPECT_EQ(Integrador.ErroResposta(), "");
}

TEST(IntegradorResposta, ReadsTheEnvelopeAndLeavesWhatIsMissing) {
  const struct {
    std::string Texto;
    int Identificador;
    std::string Codigo;
    std::string Valor;
  } casos[] = {
      {"<Integrador><Identificador><Valor>12</Valor></Identificador><IntegradorResposta><Codigo>AP</Codigo>"
       "<Valor>Ok</Valor></IntegradorResposta></Integrador>",
       12, "AP", "Ok"},
      {"<Integrador><Identificador><valor>13</valor></Identificador></Integrador>", 13, "antes", "antes"},
      {"<Integrador><IntegradorResposta><Codigo>EE</Codigo><Valor>a &amp; b</Valor></IntegradorResposta>"
       "</Integrador>",
       -1, "EE", "a & b"},
      {"<Integrador><Identificador><Valor>x</Valor></Identificador></Integrador>", 0, "antes", "antes"},
      {"<Identificador><Valor>9</Valor></Identificador>", -1, "antes", "antes"},
      {"", -1, "antes", "antes"},
      {"<Integrador>", -1, "antes", "antes"},
      {"<integrador><Identificador><Valor>9</Valor></Identificador></integrador>", -1, "antes", "antes"},
  };
  for (const auto& caso : casos) {
    TIntegradorResposta resposta;
    resposta.Identificador = -1;
    resposta.Codigo = "antes";
    resposta.Valor = "antes";
    resposta.LerResposta(caso.Texto);
    EXPECT_EQ(resposta.Identificador, caso.Identificador) << caso.Texto;
    EXPECT_EQ(resposta.Codigo, caso.Codigo) << caso.Texto;
    EXPECT_EQ(resposta.Valor, caso.Valor) << caso.Texto;
    resposta.Clear();
    EXPECT_EQ(resposta.Identificador, 0);
    EXPECT_EQ(resposta.Codigo, "");
    EXPECT_EQ(resposta.Valor, "");
  }
}
