/*
 * Judges a message by a fixed sequence of checks and signs answers, leaving schema and signature
 * work to xmllint and xmlsec1. VerificarMensagem starts with plain byte scans, then picks a
 * schema, then walks the signatures, and returns at the first refusal. Both tools are run through
 * RodarPrograma, which watches output, processor time and exit in one loop, and they read the
 * message from a scratch file that must outlive the run. A run that was stopped or never started
 * is kept apart from a nonzero exit: the checks throw for the first and give a cStat for the
 * second, while AssinarRetorno reports both as text in Erro.
 */
#include "server/sefaz/SefazVerificacoes.h"

#include <fcntl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/ScratchFile.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "server/sefaz/SefazServer.h"
#include "xml/QuilXmlDocument.h"

extern char** environ;

namespace quil {

namespace {

constexpr std::string_view DsigNamespace = "http://www.w3.org/2000/09/xmldsig#";

// A scratch file of the temporary folder holding the bytes, its owner's
// alone, removed with the object; the programs run on it reach it by name.
class TArquivoTemporario {
public:
  // FNome is set only once the file exists and holds all the bytes, so an empty Nome() is the sign
  // of failure; AssinarRetorno tests for it.
  explicit TArquivoTemporario(std::string_view Conteudo) : FArquivo(Alvo(), "quil-sefaz-", ".xml", Secreto()) {
    if (FArquivo.Error() == 0 && FArquivo.Write(Conteudo) == 0) FNome = FArquivo.FileName();
  }
  TArquivoTemporario(const TArquivoTemporario&) = delete;
  TArquivoTemporario& operator=(const TArquivoTemporario&) = delete;
  const std::string& Nome() const { return FNome; }

private:
  static std::string Alvo() {
    const char* pasta = std::getenv("TMPDIR");
    // An unset and an empty TMPDIR both fall back to /tmp.
    return PathWithDelim(pasta && *pasta ? pasta : "/tmp") + "quil-sefaz";
  }
  static TWriteOptions Secreto() {
    TWriteOptions opcoes;
    opcoes.Secret = true;
    return opcoes;
  }

  TScratchFile FArquivo;
  std::string FNome;
};

// The processor time a process has used so far, in nanoseconds; -1 when
// it cannot be told (the process has ended).
int64_t TempoDeProcessador(pid_t Pid) {
  clockid_t relogio;
  timespec agora{};
  // The -1 is never greater than an earlier reading, so in RodarPrograma's loop a process that has
  // ended does not count as progress.
  if (::clock_getcpuclockid(Pid, &relogio) != 0 || ::clock_gettime(relogio, &agora) != 0) return -1;
  return static_cast<int64_t>(agora.tv_sec) * 1000000000 + agora.tv_nsec;
}

// Bytes from 0x80 up count as name characters, which keeps multi-byte UTF-8 letters whole. The
// cast matters because isalnum is undefined for a negative char. The colon is left out so that
// NomeComPrefixo stops at it.
bool CaractereDeNome(char C) {
  return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '-' || C == '.' ||
         static_cast<unsigned char>(C) >= 0x80;
}

// The first element name (start or end tag) written with a prefix; empty
// when none is.
std::string NomeComPrefixo(std::string_view Texto) {
  for (size_t i = Texto.find('<'); i != std::string_view::npos; i = Texto.find('<', i + 1)) {
    size_t j = i + 1;
    if (j < Texto.size() && Texto[j] == '/') ++j;
    const size_t inicio = j;
    while (j < Texto.size() && CaractereDeNome(Texto[j])) ++j;
    // For "<ds:Signature>" the scan stops at the colon after "ds" and the result is
    // "ds:Signature". A prefixed attribute is not matched, since the element's name ends at the
    // blank before it.
    if (j > inicio && j < Texto.size() && Texto[j] == ':') {
      size_t fim = j + 1;
      while (fim < Texto.size() && CaractereDeNome(Texto[fim])) ++fim;
      return std::string(Texto.substr(inicio, fim - inicio));
    }
  }
  return {};
}

// Edit characters at either end of the message or in the blanks between two
// tags.
bool TemCaractereDeEdicao(std::string_view Texto) {
  // True only for a piece made wholly of blanks with at least one CR, LF or tab. Plain spaces
  // pass, and so does an empty piece or a line break inside real text.
  const auto edicao = [](std::string_view Trecho) {
    return Trecho.find_first_not_of(" \r\n\t") == std::string_view::npos &&
           Trecho.find_first_of("\r\n\t") != std::string_view::npos;
  };
  const size_t primeiro = Texto.find('<');
  // With no tag at all, primeiro is npos and the whole text is tested.
  if (edicao(Texto.substr(0, primeiro))) return true;
  for (size_t fecha = Texto.find('>'); fecha != std::string_view::npos; fecha = Texto.find('>', fecha + 1)) {
    const size_t abre = Texto.find('<', fecha + 1);
    // In "<a>\n<b>" the tag closes at 2 and the next opens at 4, so the piece is the 4 - 2 - 1 = 1
    // byte between them. After the last tag the piece runs to the end of the message.
    if (edicao(Texto.substr(fecha + 1, abre == std::string_view::npos ? std::string_view::npos : abre - fecha - 1)))
      return true;
  }
  return false;
}

TDateTime DataAsn1(const ASN1_TIME* Tempo) {
  tm t{};
  // The null test comes first because ASN1_TIME_to_tm takes a null time as the current one. timegm
  // reads the fields as UTC, to match the NowUTC they are compared with.
  if (!Tempo || ASN1_TIME_to_tm(Tempo, &t) != 1) return 0;
  return UnixToDateTime(static_cast<int64_t>(timegm(&t)));
}

// Appends the descendants depth first, each parent before its children, which is document order;
// VerificarAssinaturas relies on that order to number signatures. No itself is not added, and the
// pointers stay the document's.
void Elementos(TQuilXmlNode* No, std::vector<TQuilXmlNode*>& Lista) {
  for (TQuilXmlNode* filho : No->Childrens())
    if (filho->NodeType() == ntElement) {
      Lista.push_back(filho);
      Elementos(filho, Lista);
    }
}

// Follows a path such as "KeyInfo/X509Data/X509Certificate" one level at a time, taking the first
// child element with that local name in any namespace. It does not go back to try a later sibling,
// and a missing step or a null Pai gives null.
const TQuilXmlNode* Descendente(const TQuilXmlNode* Pai, std::string_view Caminho) {
  const TQuilXmlNode* no = Pai;
  size_t inicio = 0;
  while (no && inicio <= Caminho.size()) {
    const size_t barra = Caminho.find('/', inicio);
    // On the last step barra is npos; the length is then huge and substr cuts it to the rest of
    // the path.
    const std::string_view nome = Caminho.substr(inicio, barra - inicio);
    const TQuilXmlNode* achado = nullptr;
    for (TQuilXmlNode* filho : no->Childrens())
      if (filho->NodeType() == ntElement && filho->LocalName() == nome) {
        achado = filho;
        break;
      }
    no = achado;
    if (barra == std::string_view::npos) break;
    inicio = barra + 1;
  }
  return no;
}

// A missing element and one without content both come back as an empty string.
std::string Filho(const TQuilXmlNode* Pai, std::string_view Caminho) {
  const TQuilXmlNode* no = Descendente(Pai, Caminho);
  return no ? no->Content() : std::string();
}

TSefazVerificacao Recusa(int CStat, std::string Detalhe) { return {CStat, SefazMotivo(CStat), std::move(Detalhe)}; }

// Each signature in turn: its certificate, then its digest and value.
TSefazVerificacao VerificarAssinaturas(std::string_view Mensagem, const TSefazOpcoesVerificacao& Opcoes) {
  TQuilXmlDocument documento;
  try {
    documento.LoadFromXml(Mensagem);
  } catch (const std::exception& E) {
    return Recusa(215, E.what());
  }
  if (!documento.Root()) return {};
  // Elementos leaves out its starting node, so the root is put in by hand.
  std::vector<TQuilXmlNode*> todos{documento.Root()};
  Elementos(documento.Root(), todos);
  // Written when the first signature reaches xmlsec1 and reused for the following ones, so a
  // message without signatures creates no file.
  std::unique_ptr<TArquivoTemporario> arquivo;
  int numero = 0;
  for (const TQuilXmlNode* no : todos) {
    // The same condition as in the XPath below, so that numero counts the same nodes xmlsec1 will
    // count.
    if (no->LocalName() != "Signature" || no->NamespaceURI() != DsigNamespace) continue;
    ++numero;
    const std::string der = DecodeBase64(Filho(no, "KeyInfo/X509Data/X509Certificate"));
    // d2i_X509 advances the pointer it is given, hence a variable apart from der.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    X509* x509 = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
    // Absent or undecodable certificate data ends here as 290, and so does every certificate when
    // no CertificadoConhecido was set. X509_free accepts null, so one call serves all these cases.
    if (!x509 || !Opcoes.CertificadoConhecido || !Opcoes.CertificadoConhecido(der)) {
      X509_free(x509);
      return Recusa(290, "assinatura " + std::to_string(numero) + ": certificado desconhecido");
    }
    // The two times belong to x509, so they are converted before it is freed.
    const TDateTime inicio = DataAsn1(X509_get0_notBefore(x509));
    const TDateTime fim = DataAsn1(X509_get0_notAfter(x509));
    X509_free(x509);
    const TDateTime agora = NowUTC();
    if (agora < inicio || agora > fim)
      return Recusa(291, "assinatura " + std::to_string(numero) + ": certificado fora da validade");

    // The element the reference points at, by its Id.
    std::string uri;
    if (const TQuilXmlNode* r = Descendente(no, "SignedInfo/Reference"))
      if (const TQuilXmlAttribute* a = r->Attributes().Items("URI")) uri = a->Content();
    std::string elemento;
    // A reference "#ID1" is looked up as the Id "ID1". What is needed is the element's name,
    // because xmlsec1 has to be told which element's Id attribute is an XML ID before it can
    // resolve the reference.
    if (uri.starts_with("#"))
      for (const TQuilXmlNode* e : todos)
        if (const TQuilXmlAttribute* id = e->Attributes().Items("Id"); id && id->Content() == uri.substr(1))
          elemento = e->LocalName();
    if (!arquivo) arquivo = std::make_unique<TArquivoTemporario>(Mensagem);
    // With --insecure xmlsec1 does not judge the certificate itself; that was settled above by
    // CertificadoConhecido and the dates.
    std::vector<std::string> argumentos = {"/usr/bin/xmlsec1", "--verify", "--insecure"};
    if (!elemento.empty()) argumentos.insert(argumentos.end(), {"--id-attr:Id", elemento});
    // XPath counts from 1, as numero does. The parentheses apply the index to the whole document;
    // without them it would count within each parent, and two signatures under different parents
    // would both be [1].
    argumentos.insert(argumentos.end(), {"--node-xpath",
                                         "(//*[local-name()='Signature' and namespace-uri()='" +
                                             std::string(DsigNamespace) + "'])[" + std::to_string(numero) + "]",
                                         arquivo->Nome()});
    const TSefazSaidaPrograma saida = RodarPrograma(argumentos);
    // Tested before the exit code: a stopped program leaves Codigo at -1, which would otherwise
    // pass for a bad signature.
    if (!saida.Erro.empty()) throw ESefazPrograma(saida.Erro);
    if (saida.Codigo != 0) return Recusa(297, saida.Texto);
  }
  return {};
}

// The schema of the message: its root's name and version.
std::string ArquivoSchema(std::string_view Mensagem, std::string_view Pasta) {
  TQuilXmlDocument documento;
  try {
    documento.LoadFromXml(Mensagem);
  } catch (const std::exception&) {
    // No schema is chosen for a message that does not parse; VerificarAssinaturas parses it again
    // and gives the 215.
    return {};
  }
  const TQuilXmlNode* raiz = documento.Root();
  if (!raiz) return {};
  const TQuilXmlAttribute* versao = raiz->Attributes().Items("versao");
  if (!versao) return {};
  // A root consStatServ with versao "4.00" gives "consStatServ_v4.00.xsd" in the folder. A file
  // that cannot be read gives an empty name, which skips the check.
  const std::string arquivo = PathWithDelim(Pasta) + raiz->LocalName() + "_v" + versao->Content() + ".xsd";
  return ::access(arquivo.c_str(), R_OK) == 0 ? arquivo : std::string();
}

}  // namespace

TSefazSaidaPrograma RodarPrograma(const std::vector<std::string>& Argumentos, const TSefazLimitesPrograma& Limites) {
  using Relogio = std::chrono::steady_clock;
  TSefazSaidaPrograma saida;
  const std::string nome = Argumentos.empty() ? std::string() : Argumentos[0].substr(Argumentos[0].rfind('/') + 1);
  int tubo[2];
  // O_CLOEXEC keeps both ends out of other programs started meanwhile; a stray copy of the write
  // end would hold back the end of file awaited below. dup2 clears the flag on the child's 1 and
  // 2.
  if (Argumentos.empty() || ::pipe2(tubo, O_CLOEXEC) != 0) {
    saida.Erro = nome + ": cannot run";
    return saida;
  }
  std::vector<char*> argv;
  for (const std::string& a : Argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acoes;
  posix_spawn_file_actions_init(&acoes);
  posix_spawn_file_actions_addopen(&acoes, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 1);
  posix_spawn_file_actions_adddup2(&acoes, tubo[1], 2);
  // The signals the server's threads keep to themselves are the program's
  // again.
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  sigset_t nenhum;
  sigemptyset(&nenhum);
  posix_spawnattr_setsigmask(&atributos, &nenhum);
  // Without this flag the empty mask is ignored and the child inherits the caller's.
  posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int erro = ::posix_spawn(&pid, argv[0], &acoes, &atributos, argv.data(), environ);
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acoes);
  ::close(tubo[1]);
  // posix_spawn returns its error instead of setting errno. The parent's write end is closed by
  // now, as the read below would otherwise never see the end of the output.
  if (erro != 0) {
    ::close(tubo[0]);
    saida.Erro = nome + ": cannot run";
    return saida;
  }
  // Its processor time, past which the system stops it.
  const rlimit processador{static_cast<rlim_t>(Limites.Processador), static_cast<rlim_t>(Limites.Processador) + 1};
  ::prlimit(pid, RLIMIT_CPU, &processador, nullptr);

  // Progress is output or processor time: a program that computes keeps
  // its time, one that waits on something that never comes does not.
  const auto ocioso = std::chrono::milliseconds(std::max(Limites.Ocioso, 1));
  Relogio::time_point ultimo = Relogio::now();
  int64_t tempo = TempoDeProcessador(pid);
  bool aberto = true;
  int status = 0;
  rusage uso{};
  // While the pipe is open the loop waits in poll; once it closes, the loop asks for the exit
  // every 20 ms. The idle test covers both phases, so a program that closes its output and then
  // hangs is stopped too.
  while (true) {
    if (!aberto) {
      const pid_t r = ::wait4(pid, &status, WNOHANG, &uso);
      if (r == pid || (r < 0 && errno != EINTR)) break;
    }
    const auto agora = Relogio::now();
    if (const int64_t t = TempoDeProcessador(pid); t > tempo) {
      tempo = t;
      ultimo = agora;
    }
    if (agora - ultimo >= ocioso) {
      saida.Erro = nome + " made no progress for " + std::to_string(Limites.Ocioso) + " ms and was stopped";
      break;
    }
    if (!aberto) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    pollfd espera{tubo[0], POLLIN, 0};
    // With 15000 ms allowed and 14900 gone since the last progress, poll waits 100 ms. The cap of
    // 250 keeps the processor time sampled during silence, and the floor of 1 avoids a zero wait.
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(ultimo + ocioso - agora).count();
    if (::poll(&espera, 1, static_cast<int>(std::clamp<int64_t>(resta, 1, 250))) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(tubo[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      aberto = false;
      continue;
    }
    ultimo = Relogio::now();
    saida.Texto.append(buffer, static_cast<size_t>(n));
    // Output of exactly the limit is accepted; one byte more stops the program, and Texto keeps
    // the first Limites.Saida bytes.
    if (static_cast<int64_t>(saida.Texto.size()) > Limites.Saida) {
      saida.Texto.resize(static_cast<size_t>(Limites.Saida));
      saida.Erro = nome + " wrote more than " + std::to_string(Limites.Saida) + " bytes and was stopped";
      break;
    }
  }
  ::close(tubo[0]);
  // Erro is set only on exits from the loop where the child has not been reaped, so pid still
  // names it when it is killed.
  if (!saida.Erro.empty()) {
    // Stopped: killed, and reaped at once.
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return saida;
  }
  if (WIFEXITED(status)) saida.Codigo = WEXITSTATUS(status);
  // The system stops a program at its processor time (at the hard limit,
  // a second later, for good).
  const double usado = static_cast<double>(uso.ru_utime.tv_sec + uso.ru_stime.tv_sec) +
                       static_cast<double>(uso.ru_utime.tv_usec + uso.ru_stime.tv_usec) / 1e6;
  // SIGXCPU comes from the soft limit. SIGKILL may have other senders, so it is put down to the
  // hard limit only when the time used reaches the bound; otherwise Erro stays empty and Codigo
  // -1.
  if (WIFSIGNALED(status) &&
      (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL && usado >= Limites.Processador)))
    saida.Erro = nome + " used " + std::to_string(Limites.Processador) + " s of processor time and was stopped";
  return saida;
}

TSefazVerificacao VerificarMensagem(std::string_view Mensagem, const TSefazOpcoesVerificacao& Opcoes) {
  if (!IsValidUtf8(Mensagem)) return Recusa(402, "bytes que não são UTF-8");
  if (const std::string nome = NomeComPrefixo(Mensagem); !nome.empty()) return Recusa(404, nome);
  if (TemCaractereDeEdicao(Mensagem)) return Recusa(588, "CR, LF ou tabulação entre as tags");
  if (!Opcoes.PastaSchemas.empty()) {
    const std::string schema = ArquivoSchema(Mensagem, Opcoes.PastaSchemas);
    if (!schema.empty())
      if (TSefazVerificacao verificacao = VerificarSchema(Mensagem, schema); verificacao.CStat != 0) return verificacao;
  }
  return VerificarAssinaturas(Mensagem, Opcoes);
}

TSefazVerificacao VerificarSchema(std::string_view Mensagem, const std::string& ArquivoSchema) {
  const TArquivoTemporario arquivo(Mensagem);
  const TSefazSaidaPrograma saida =
      RodarPrograma({"/usr/bin/xmllint", "--noout", "--nonet", "--schema", ArquivoSchema, arquivo.Nome()});
  if (!saida.Erro.empty()) throw ESefazPrograma(saida.Erro);
  return saida.Codigo != 0 ? Recusa(215, saida.Texto) : TSefazVerificacao{};
}

std::string AssinarRetorno(std::string_view Retorno, std::string_view Elemento, const std::string& ChavePem,
                           const std::string& CertificadoPem, std::string& Erro) {
  Erro.clear();
  const std::string abertura = "<" + std::string(Elemento);
  size_t inicio = Retorno.find(abertura);
  const auto fimDoNome = [&](size_t Posicao) {
    return Posicao < Retorno.size() && (Retorno[Posicao] == ' ' || Retorno[Posicao] == '>');
  };
  // Skips longer names that merely begin alike: for "infInut", "<infInutX" is passed over because
  // neither a space nor ">" follows.
  while (inicio != std::string_view::npos && !fimDoNome(inicio + abertura.size()))
    inicio = Retorno.find(abertura, inicio + 1);
  const size_t fimTag = inicio == std::string_view::npos ? inicio : Retorno.find('>', inicio);
  // The search is cut at the end of the start tag, so an Id of a later element is not taken. An
  // npos from an earlier step is carried along to the single test below.
  const size_t id = fimTag == std::string_view::npos ? fimTag : Retorno.substr(0, fimTag).find(" Id=\"", inicio);
  const size_t fimRaiz = Retorno.rfind("</");
  if (id == std::string_view::npos || fimRaiz == std::string_view::npos || fimRaiz < fimTag) {
    Erro = "no element " + std::string(Elemento) + " with an Id to sign";
    return {};
  }
  // 5 is the length of the searched text, from its leading space to the opening quote.
  const size_t valor = id + 5;
  const std::string_view ident = Retorno.substr(valor, Retorno.find('"', valor) - valor);
  // A signature template placed just before the last end tag, the root's. xmlsec1 fills in the
  // empty digest, signature value and certificate; the enveloped-signature transform leaves the
  // signature itself out of the digest.
  const std::string modelo =
      std::string(Retorno.substr(0, fimRaiz)) + "<Signature xmlns=\"" + std::string(DsigNamespace) +
      "\"><SignedInfo><CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
      "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/><Reference URI=\"#" +
      std::string(ident) +
      "\"><Transforms><Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
      "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
      "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue></DigestValue></Reference>"
      "</SignedInfo><SignatureValue></SignatureValue><KeyInfo><X509Data><X509Certificate></X509Certificate>"
      "</X509Data></KeyInfo></Signature>" +
      std::string(Retorno.substr(fimRaiz));
  const TArquivoTemporario entrada(modelo);
  const TArquivoTemporario saida("");
  if (entrada.Nome().empty() || saida.Nome().empty()) {
    Erro = "no scratch file";
    return {};
  }
  // The certificate follows the key after a comma, which is how xmlsec1 takes the one to write
  // into X509Certificate.
  const TSefazSaidaPrograma assinado =
      RodarPrograma({"/usr/bin/xmlsec1", "--sign", "--privkey-pem", ChavePem + "," + CertificadoPem, "--id-attr:Id",
                     std::string(Elemento), "--output", saida.Nome(), entrada.Nome()});
  if (!assinado.Erro.empty()) {
    Erro = assinado.Erro;
    return {};
  }
  std::string texto;
  if (assinado.Codigo == 0) {
    try {
      texto = ReadFileBytes(saida.Nome());
    } catch (const Exception&) {
      // A result that cannot be read is treated like an empty one and reported below.
      texto.clear();
    }
  }
  if (texto.empty()) {
    Erro = assinado.Texto.empty() ? "xmlsec1 signed nothing" : assinado.Texto;
    return {};
  }
  if (texto.starts_with("<?xml")) texto.erase(0, texto.find("?>") + 2);
  // xmlsec1 breaks the Base64 values into lines; outside what is signed, and
  // an authority's answer has none.
  for (const std::string_view nome : {"SignatureValue", "X509Certificate"}) {
    const std::string tag = "<" + std::string(nome) + ">";
    const size_t de = texto.find(tag);
    if (de == std::string::npos) continue;
    // Base64 has no "<", so the next one begins the end tag.
    const size_t ate = texto.find('<', de + tag.size());
    std::string base64 = texto.substr(de + tag.size(), ate - de - tag.size());
    std::erase_if(base64, [](char C) { return C == '\n' || C == '\r' || C == ' '; });
    texto.replace(de + tag.size(), ate - de - tag.size(), base64);
  }
  return Trim(texto);
}

}  // namespace quil
