#include "webservices/QuilIntegrador.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "webservices/detail/LeituraXml.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace fs = std::filesystem;

namespace {

// Every field of a command holds 1 to 99 characters.
constexpr int16_t kTamanhoMinimo = 1;
constexpr int16_t kTamanhoMaximo = 99;

// The user's home folder: $HOME, or the account's entry when it is unset.
std::string PastaPessoal() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  std::vector<char> buffer(16384);
  passwd entrada{};
  passwd* achada = nullptr;
  if (getpwuid_r(getuid(), &entrada, buffer.data(), buffer.size(), &achada) == 0 && achada != nullptr &&
      achada->pw_dir != nullptr)
    return achada->pw_dir;
  return {};
}

std::string PastaIntegrador(std::string_view Sub) {
  return PathWithDelim(PathWithDelim(PastaPessoal()) + "Integrador/" + std::string(Sub));
}

bool Existe(const std::string& Arquivo) {
  std::error_code erro;
  return fs::exists(fs::symlink_status(Arquivo, erro));
}

void Apagar(const std::string& Arquivo) {
  std::error_code erro;
  fs::remove(Arquivo, erro);
}

// The session number an answer names (its Identificador's Valor), read
// from the parsed text: -1 for a text that is not XML (an answer not yet
// whole), names none, or names it otherwise than in digits.
int64_t NumeroDaResposta(std::string_view ATexto) {
  const detail::TRespostaLida resposta(ATexto);
  TQuilXmlNode* identificador = detail::GrupoDoIntegrador(resposta.Raiz(), "Identificador");
  const std::string valor = identificador != nullptr
                                ? Trim(detail::ElementoDoIntegrador(identificador, "Valor") != nullptr
                                           ? detail::ElementoDoIntegrador(identificador, "Valor")->Content()
                                           : std::string())
                                : std::string();
  const size_t inicio = std::min(valor.find_first_not_of('0'), valor.size());
  if (valor.empty() || !std::all_of(valor.begin(), valor.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      valor.size() - inicio > 18)
    return -1;
  return inicio == valor.size() ? 0 : std::stoll(valor.substr(inicio));
}

// Keeps the group tags beginning with Tag out of the generator's path.
void ForaDoNivel(TGerador& Gerador, std::string_view Tag) {
  if (SubStrEmSubStr(Tag, Gerador.IgnorarTagNivel())) return;
  std::string lista = Gerador.IgnorarTagNivel();
  if (!lista.ends_with('|')) lista += '|';
  Gerador.SetIgnorarTagNivel(lista + std::string(Tag) + "|");
}

// A group tag with one attribute, its value escaped.
std::string GrupoComNome(std::string_view Tag, std::string_view Nome) {
  return std::string(Tag) + " Nome=\"" + ParseText(Nome, false) + "\"";
}

const bool kIntegradorPublicado =
    PublishedClass<TIntegradorResposta>("TIntegradorResposta", "TPersistent")
        .Property("Identificador", &TIntegradorResposta::Identificador)
        .Default(0)
        .Property("Codigo", &TIntegradorResposta::Codigo)
        .Property("Valor", &TIntegradorResposta::Valor) &&
    PublishedClass<TQuilIntegrador>("TQuilIntegrador", "TQuilComponent")
        .Property("ComandoIntegrador", [](const TQuilIntegrador& o) { return &o.ComandoIntegrador(); })
        .Property("ArqLOG", &TQuilIntegrador::ArqLOG, &TQuilIntegrador::SetArqLOG)
        .Default("")
        .EventAs<TQuilGetNumeroSessao>(
            "OnGetNumeroSessao", "TQuilGetNumeroSessao",
            [](TQuilIntegrador& o, TQuilGetNumeroSessao h) { o.SetOnGetNumeroSessao(std::move(h)); })
        .EventAs<TQuilGravarLog>("OnGravarLog", "TQuilGravarLog",
                                 [](TQuilIntegrador& o, TQuilGravarLog h) { o.SetOnGravarLog(std::move(h)); })
        .Property("PastaInput", &TQuilIntegrador::PastaInput, &TQuilIntegrador::SetPastaInput)
        .Property("PastaOutput", &TQuilIntegrador::PastaOutput, &TQuilIntegrador::SetPastaOutput)
        .Property("PastaBackup", &TQuilIntegrador::PastaBackup, &TQuilIntegrador::SetPastaBackup)
        .Default("")
        .Property("Timeout", &TQuilIntegrador::Timeout, &TQuilIntegrador::SetTimeout)
        .Default(30)
        .Property("ErroTimeout", &TQuilIntegrador::ErroTimeout);

}  // namespace

// --- TIntegradorResposta -------------------------------------------------------------

TIntegradorResposta::TIntegradorResposta() { (void)kIntegradorPublicado; }

TIntegradorResposta::~TIntegradorResposta() = default;

void TIntegradorResposta::Clear() {
  Identificador = 0;
  Codigo.clear();
  Valor.clear();
}

void TIntegradorResposta::LerResposta(std::string_view AResposta) {
  const detail::TRespostaLida resposta(AResposta);
  TQuilXmlNode* integrador = detail::GrupoDoIntegrador(resposta.Raiz(), "Integrador");
  if (integrador == nullptr) return;
  if (TQuilXmlNode* identificador = detail::GrupoDoIntegrador(integrador, "Identificador"))
    Identificador = ObterConteudoTag(detail::ElementoDoIntegrador(identificador, "valor"), tcInt).AsInteger();
  if (TQuilXmlNode* retorno = detail::GrupoDoIntegrador(integrador, "IntegradorResposta")) {
    Codigo = detail::ConteudoDoIntegrador(detail::ElementoDoIntegrador(retorno, "Codigo"));
    Valor = detail::ConteudoDoIntegrador(detail::ElementoDoIntegrador(retorno, "Valor"));
  }
}

// --- Writers --------------------------------------------------------------------------

void TMetodo::GerarMetodo(int Valor, std::string_view Componente, std::string_view Metodo) {
  // Their closing tags name no attribute, so these two groups could never
  // leave the generator's path again: they stay out of it, or a generator
  // that writes command after command would pile them up in every alert.
  ForaDoNivel(FGerador, "Componente ");
  ForaDoNivel(FGerador, "Metodo ");
  FGerador.wGrupo("Integrador");
  FGerador.wGrupo("Identificador");
  FGerador.wCampo(TqmtTipoCampo::tcInt, "", "Valor", kTamanhoMinimo, kTamanhoMaximo, 1, Variant(Valor));
  FGerador.wGrupo("/Identificador");
  FGerador.wGrupo(GrupoComNome("Componente", Componente));
  FGerador.wGrupo(GrupoComNome("Metodo", Metodo));
  if (FAdicionarParametros) FGerador.wGrupo("Parametros");
}

void TMetodo::FinalizarMetodo() {
  if (FAdicionarParametros) FGerador.wGrupo("/Parametros");
  FGerador.wGrupo("/Metodo");
  FGerador.wGrupo("/Componente");
  FGerador.wGrupo("/Integrador");
}

void TParametro::GerarParametro(std::string_view Nome, const Variant& Valor, TqmtTipoCampo Tipo, bool ParseTextoXML) {
  FGerador.wGrupo("Parametro");
  FGerador.wCampo(TqmtTipoCampo::tcStr, "", "Nome", kTamanhoMinimo, kTamanhoMaximo, 1, Variant(Nome));
  FGerador.wCampo(Tipo, "", "Valor", kTamanhoMinimo, kTamanhoMaximo, 1, Valor, "", ParseTextoXML);
  FGerador.wGrupo("/Parametro");
}

void TConstrutor::GerarConstructor(std::string_view Nome, std::string_view Valor) {
  FGerador.wGrupo("Construtor");
  FGerador.wGrupo("Parametros");
  TParametro(FGerador).GerarParametro(Nome, Variant(Valor));
  FGerador.wGrupo("/Parametros");
  FGerador.wGrupo("/Construtor");
}

// --- TComandoIntegrador ---------------------------------------------------------------

TComandoIntegrador::TComandoIntegrador(TQuilIntegrador* AOwner)
    : FOwner(AOwner),
      FPastaInput(PastaIntegrador("Input")),
      FPastaOutput(PastaIntegrador("Output")),
      FIntegradorResposta(std::make_unique<TIntegradorResposta>()) {}

TComandoIntegrador::~TComandoIntegrador() = default;

void TComandoIntegrador::SetPastaInput(std::string_view AValue) {
  if (AValue != FPastaInput) FPastaInput = PathWithDelim(AValue);
}

void TComandoIntegrador::SetPastaOutput(std::string_view AValue) {
  if (AValue != FPastaOutput) FPastaOutput = PathWithDelim(AValue);
}

void TComandoIntegrador::Clear() {
  FErro.clear();
  FErroTimeout = false;
  FResposta.clear();
  FIntegradorResposta->Clear();
}

void TComandoIntegrador::DoLog(std::string_view AString) const {
  if (FOwner != nullptr) FOwner->DoLog(AString);
}

void TComandoIntegrador::DoException(std::string_view AMessage) const {
  DoLog("EComandoIntegradorException: " + std::string(AMessage));
  throw EComandoIntegradorException(std::string(AMessage));
}

std::string TComandoIntegrador::EnviaComando(int numeroSessao, std::string_view Nome, std::string_view Comando,
                                             int TimeOutComando) {
  using std::chrono::seconds;
  Clear();
  const std::string base = FPastaInput + LowerCase(Nome) + "-" + IntToStr(numeroSessao);
  std::string arquivo = CriarXml(base, Comando);
  // Whatever ends the wait, the command does not stay for the integrator
  // to run after the caller has given it up.
  struct TComandoPendente {
    std::string& Arquivo;
    ~TComandoPendente() {
      if (!Arquivo.empty() && Existe(Arquivo)) Apagar(Arquivo);
    }
  } pendente{arquivo};

  auto agora = CurrentInstant();
  auto recriacao = agora + seconds(IntervaloRecriacao);
  const int espera = std::max(TimeOutComando > 0 ? TimeOutComando : FTimeout, EsperaMinima);
  const auto limite = agora + seconds(espera);

  std::string resposta = AguardaArqResposta(numeroSessao, limite);
  while (resposta.empty() && limite > agora) {
    SleepFor(IntervaloConsulta);
    resposta = AguardaArqResposta(numeroSessao, limite);
    agora = CurrentInstant();
    if (agora > recriacao) {
      recriacao = agora + seconds(IntervaloRecriacao);
      // Still there: the integrator has not taken it.
      if (Existe(arquivo)) {
        DoLog("Apagando arquivo não processado: " + arquivo);
        Apagar(arquivo);
        arquivo.clear();
        arquivo = CriarXml(base + "-" + FormatDateTime("hhnnss", InstantToLocal(agora)), Comando);
      }
    }
  }

  if (Existe(arquivo)) {
    DoLog("Apagando arquivo: " + arquivo);
    Apagar(arquivo);
  }
  arquivo.clear();
  if (resposta.empty()) {
    FErroTimeout = true;
    DoException("Sem Resposta do Integrador");
  }

  // Kept before its backup is written, so that a backup folder that fails
  // does not lose an answer the integrator has already given.
  FResposta = resposta;
  // The text as read (UTF-8, any declaration naming UTF-8), so that the
  // copy reads as the answer did.
  BackupArquivo(std::string(Nome) + "-resposta-" + IntToStr(numeroSessao) + ".xml", resposta);
  DoLog("RespostaIntegrador: " + resposta);
  FIntegradorResposta->LerResposta(resposta);
  if (FIntegradorResposta->Codigo == "EE") return resposta;
  return PegaResposta(resposta);
}

std::string TComandoIntegrador::CriarXml(const std::string& Base, std::string_view Comando) {
  const std::string temporario = Base + ".tmp";
  DoLog("Criando arquivo: " + temporario);
  // The integrator reads its commands in the ANSI code page; the copy holds
  // the same bytes.
  const std::string bytes = Utf8ToCp1252(Comando);
  try {
    WriteToFile(temporario, bytes);
  } catch (const Exception&) {
    DoException("Erro ao criar o arquivo: " + temporario);
  }
  if (!Existe(temporario)) DoException("Erro ao criar o arquivo: " + temporario);
  try {
    BackupArquivo(temporario, bytes);
  } catch (...) {
    // A command whose copy could not be kept is not sent.
    Apagar(temporario);
    throw;
  }

  const std::string final = fs::path(temporario).replace_extension(".xml").string();
  DoLog("Renomeando arquivo: " + temporario + " para: " + final);
  try {
    RenameReplacing(temporario, final);
  } catch (const Exception&) {
    Apagar(temporario);
    DoException("Erro ao renomear o arquivo: " + temporario + " para: " + final);
  }
  return final;
}

std::string TComandoIntegrador::LerArquivoResposta(const std::string& Arquivo,
                                                   std::chrono::system_clock::time_point Limite) {
  for (int tentativa = 0;; ++tentativa) {
    try {
      // Read as every answer and stored document is; an entry found in the
      // integrator's folder, which others write, is never a link.
      return LerArquivoXml(Arquivo, TFileNamed::InFolder);
    } catch (const EQuilXmlException& E) {
      // Bytes no reader of XML takes: no answer, until they change.
      DoLog("Resposta ilegível: " + Arquivo + ": " + E.Message());
      return {};
    } catch (const EFReadRefused& E) {
      // A link, no regular file, or one too large to be an answer, planted
      // where the integrator writes: no answer, and no looking again.
      DoLog("Resposta recusada: " + E.Message());
      return {};
    } catch (const Exception&) {
      // Perhaps still being written: another look after a pause.
      if (tentativa == TentativasLeitura) return {};
      if (CurrentInstant() + std::chrono::milliseconds(PausaLeitura) > Limite) return {};
    }
    SleepFor(PausaLeitura);
  }
}

std::string TComandoIntegrador::AguardaArqResposta(int numeroSessao, std::chrono::system_clock::time_point Limite) {
  DoLog(DateTimeToStr(Now()) + " - AguardaArqResposta, sessao: " + IntToStr(numeroSessao));
  TStringList arquivos;
  // Files only: a folder, a link, a fifo or a device others put there is
  // no answer to read.
  FindFiles(FPastaOutput + "*.xml", arquivos, true, fstNone, fsdAscending, TFindEntries::RegularFiles);
  SleepFor(PausaListagem);
  for (const std::string& arquivo : arquivos) {
    if (CurrentInstant() > Limite) break;
    const std::string texto = LerArquivoResposta(arquivo, Limite);
    // Anything else is the answer to another command, or one not yet
    // whole: it stays.
    if (NumeroDaResposta(texto) != numeroSessao) continue;
    Apagar(arquivo);
    return Trim(texto);
  }
  return {};
}

std::string TComandoIntegrador::PegaResposta(const std::string& AResposta) {
  const detail::TRespostaLida resposta(AResposta);
  std::string resultado;
  if (TQuilXmlNode* retorno = detail::GrupoDoIntegrador(resposta.Raiz(), "retorno"))
    resultado = detail::ConteudoDoIntegrador(retorno);
  else if (TQuilXmlNode* grupo = detail::GrupoDoIntegrador(resposta.Raiz(), "Resposta"))
    resultado = detail::ConteudoDoIntegrador(grupo);
  if (TQuilXmlNode* erro = detail::GrupoDoIntegrador(resposta.Raiz(), "Erro")) FErro = erro->OuterXml();
  if (resultado.empty() && FErro.empty()) resultado = AResposta;
  return resultado;
}

void TComandoIntegrador::BackupArquivo(std::string_view Nome, std::string_view Bytes) {
  if (FPastaBackup.empty()) return;
  std::string pasta = FPastaBackup;
  if (!pasta.ends_with(PathDelim)) pasta += PathDelim;
  const std::string arquivo = pasta + FormatDateTime("yyyymmdd", Now()) + PathDelim +
                              fs::path(Nome).filename().replace_extension(".xml").string();
  // The day's folder is the library's, below the one the user chose: made
  // there, never through a link.
  TWriteOptions opcoes;
  opcoes.Chosen = FPastaBackup;
  try {
    WriteToFile(arquivo, Bytes, true, opcoes);
  } catch (const Exception& E) {
    DoException("Erro ao criar o arquivo: " + arquivo + ": " + E.Message());
  }
}

// --- TQuilIntegrador ------------------------------------------------------------------

TQuilIntegrador::TQuilIntegrador(TComponent* AOwner)
    : TDFeIntegrador(AOwner),
      FGerador(std::make_unique<TGerador>()),
      FComandoIntegrador(std::make_unique<TComandoIntegrador>(this)),
      FParametro(std::make_unique<TParametro>(*FGerador)),
      FMetodo(std::make_unique<TMetodo>(*FGerador)),
      FParametros(std::make_unique<TStringList>()),
      FRespostas(std::make_unique<TStringList>()) {
  Clear();
}

TQuilIntegrador::~TQuilIntegrador() = default;

void TQuilIntegrador::Clear() {
  FNumeroSessao = 0;
  FNomeMetodo.clear();
  FNomeComponente.clear();
  FParametros->Clear();
}

void TQuilIntegrador::SetNomeMetodo(std::string_view AValue, bool Homologacao) {
  FNomeMetodo = (Homologacao ? "H" : "") + std::string(AValue);
}

int TQuilIntegrador::GerarNumeroSessao() {
  const int sorteado = Random(999999);
  FNumeroSessao = sorteado;
  if (FOnGetNumeroSessao) {
    FOnGetNumeroSessao(FNumeroSessao);
    if (FNumeroSessao <= 0) FNumeroSessao = sorteado;
  }
  return FNumeroSessao;
}

std::string TQuilIntegrador::GerarArquivo() {
  FGerador->SetArquivoFormatoXML("");
  FGerador->SetArquivoFormatoTXT("");
  // The alerts of one command only.
  FGerador->ListaDeAlertas().Clear();
  FMetodo->GerarMetodo(FNumeroSessao, FNomeComponente, FNomeMetodo);
  for (int i = 0; i < FParametros->Count(); ++i) {
    const std::string valor = FParametros->ValueFromIndex(i);
    FParametro->GerarParametro(FParametros->Names(i), Variant(valor), TqmtTipoCampo::tcStr,
                               !ContainsStr(valor, "<![CDATA["));
  }
  FMetodo->FinalizarMetodo();
  return FGerador->ArquivoFormatoXML();
}

std::string TQuilIntegrador::Enviar(bool AdicionarNumeroSessao) {
  FRespostas->Clear();
  FComandoIntegrador->Clear();
  const int numero = GerarNumeroSessao();
  const std::string sessao = IntToStr(numero);
  if (AdicionarNumeroSessao) FParametros->Insert(0, "numeroSessao=" + sessao);

  const std::string comando = GerarArquivo();
  if (FNomeMetodo.empty()) DoException("NomeMetodo não definido");
  const std::string nome = FNomeMetodo + "-" + FormatDateTime("yyyymmddhhnnss", Now());

  DoLog("Sessão: " + sessao + ", Dados: " + comando);
  std::string resposta = FComandoIntegrador->EnviaComando(numero, nome, comando, 0);
  DoLog("Sessão: " + sessao + ", Resposta: " + resposta);
  if (resposta.empty())
    DoException(FComandoIntegrador->Erro().empty() ? std::string("Sem resposta do Integrador")
                                                   : FComandoIntegrador->Erro());

  if (resposta.starts_with("\\\"")) resposta.erase(0, 2);
  // The pieces are never quoted: every '|' splits.
  AddDelimitedTextToList(resposta, U'|', *FRespostas, U'\0');
  return resposta;
}

std::string TQuilIntegrador::ConsultarNumeroSessaoIntegrador(int ANumeroSessao) {
  const std::string numero = IntToStr(ANumeroSessao);
  DoLog("ConsultarNumeroSessaoIntegrador( " + numero + " )");
  Clear();
  FNomeComponente = "ConsultaNumeroSessao";
  FNomeMetodo = "numeroSessao";
  FParametros->SetValues("numeroSessao", numero);
  return Enviar(false);
}

void TQuilIntegrador::DoLog(std::string_view AString) {
  bool tratado = false;
  if (FOnGravarLog) FOnGravarLog(std::string(AString), tratado);
  if (!tratado) GravaLog(Utf8ToCp1252(AString));
}

void TQuilIntegrador::GravaLog(std::string_view AString) {
  if (FArqLOG.empty()) return;
  // A log file that takes no line is told once to the handler, and the
  // command goes on.
  FLog.Write(FArqLOG, FormatDateTime("dd/mm/yy hh:nn:ss:zzz", Now()) + " - " + std::string(AString), FOnGravarLog);
}

void TQuilIntegrador::DoException(std::string_view AMessage) {
  DoLog("EIntegradorException: " + std::string(AMessage));
  throw EIntegradorException(std::string(AMessage));
}

}  // namespace quil
