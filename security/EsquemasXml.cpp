#include "security/detail/EsquemasXml.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/Utf8.h"
#include "security/detail/XmlAssinatura.h"

namespace quil::detail {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kNamespaceXsd = "http://www.w3.org/2001/XMLSchema";

struct TArquivoLido {
  std::string Caminho;
  fs::file_time_type Data;
};

std::optional<TArquivoLido> Lido(const fs::path& ACaminho) {
  std::error_code erro;
  const fs::file_time_type data = fs::last_write_time(ACaminho, erro);
  if (erro) return std::nullopt;
  return TArquivoLido{ACaminho.string(), data};
}

bool Atuais(const std::vector<TArquivoLido>& AArquivos) {
  for (const TArquivoLido& arquivo : AArquivos) {
    const std::optional<TArquivoLido> agora = Lido(arquivo.Caminho);
    if (!agora || agora->Data != arquivo.Data) return false;
  }
  return true;
}

// The file's bytes, read as a file the configuration names is (through a
// link at its name); none when it cannot be read, and then in AMotivo the
// file and why ("\"/x/a.xsd\". Is a fifo"), and in ARecusado whether the
// reading rule refused it (no regular file, one past the bound).
std::optional<std::string> Bytes(const fs::path& ACaminho, std::string* AMotivo = nullptr, bool* ARecusado = nullptr) {
  std::string bytes;
  TFileError erro;
  if (TryReadFileBytes(ACaminho.string(), bytes, erro, std::numeric_limits<int>::max())) return bytes;
  if (AMotivo) *AMotivo = FileErrorText(ACaminho.string(), erro.Reason);
  if (ARecusado) *ARecusado = IsRefusal(erro);
  return std::nullopt;
}

// The file a schema location names, relative to the folder of the schema
// that names it; none when it names anything but a local file.
std::optional<fs::path> ArquivoLocal(std::string_view ALocal, const fs::path& APasta) {
  std::string_view caminho = ALocal;
  size_t esquema = 0;
  while (esquema < ALocal.size() && (std::isalnum(static_cast<unsigned char>(ALocal[esquema])) ||
                                     ALocal[esquema] == '+' || ALocal[esquema] == '-' || ALocal[esquema] == '.'))
    ++esquema;
  if (esquema > 0 && esquema < ALocal.size() && ALocal[esquema] == ':' &&
      std::isalpha(static_cast<unsigned char>(ALocal[0]))) {
    if (LowerCase(ALocal.substr(0, esquema)) != "file") return std::nullopt;
    caminho = ALocal.substr(esquema + 1);
    if (caminho.starts_with("//")) {
      caminho.remove_prefix(2);
      if (caminho.starts_with("localhost/")) caminho.remove_prefix(9);
      if (!caminho.starts_with('/')) return std::nullopt;
    }
  }
  // %XX escapes decoded, as libxml2 does before it opens a file.
  fs::path arquivo(DecodePercentEscapes(caminho));
  if (arquivo.is_relative()) arquivo = APasta / arquivo;
  return arquivo.lexically_normal();
}

// libxml2 substitutes entities in schema files and would fetch an external
// one from wherever it points.
bool DeclaraEntidadeExterna(xmlDocPtr ADoc) {
  if (!ADoc->intSubset) return false;
  for (xmlNodePtr no = ADoc->intSubset->children; no; no = no->next) {
    if (no->type != XML_ENTITY_DECL) continue;
    const xmlEntityType tipo = reinterpret_cast<xmlEntityPtr>(no)->etype;
    if (tipo == XML_EXTERNAL_GENERAL_PARSED_ENTITY || tipo == XML_EXTERNAL_PARAMETER_ENTITY) return true;
  }
  return false;
}

// Every file the schema document names, to any depth, added to AArquivos;
// false when one is not a local file, is one the reading rule refuses (a
// fifo there would hold libxml2's own reading: then AMotivo names it and
// says what it is), or a schema file declares an external entity. A file
// that cannot be read otherwise (a missing one) is left to libxml2 to
// report.
bool SoArquivosLocais(xmlDocPtr ADoc, const fs::path& AArquivo, std::set<std::string>& AVistos,
                      std::vector<TArquivoLido>& AArquivos, std::string& AMotivo) {
  if (DeclaraEntidadeExterna(ADoc)) return false;
  std::vector<xmlNodePtr> pendentes{quil::xmlDocGetRootElement(ADoc)};
  while (!pendentes.empty()) {
    xmlNodePtr no = pendentes.back();
    pendentes.pop_back();
    if (!no) continue;
    for (xmlNodePtr filho = no->last; filho; filho = filho->prev)
      if (filho->type == XML_ELEMENT_NODE) pendentes.push_back(filho);
    if (!NoConfere(no, "include", kNamespaceXsd) && !NoConfere(no, "import", kNamespaceXsd) &&
        !NoConfere(no, "redefine", kNamespaceXsd))
      continue;
    xmlChar* local = quil::xmlGetNoNsProp(no, reinterpret_cast<const xmlChar*>("schemaLocation"));
    if (!local) continue;
    const std::optional<fs::path> arquivo = ArquivoLocal(reinterpret_cast<const char*>(local), AArquivo.parent_path());
    quil::xmlFree(local);
    if (!arquivo) return false;
    if (!AVistos.insert(arquivo->string()).second) continue;
    const std::optional<TArquivoLido> lido = Lido(*arquivo);
    bool recusado = false;
    const std::optional<std::string> bytes = lido ? Bytes(*arquivo, &AMotivo, &recusado) : std::nullopt;
    if (recusado) return false;
    AMotivo.clear();
    if (!bytes) continue;
    const TDocumentoXml incluido = LerDocumentoXml(*bytes, lido->Caminho.c_str());
    if (!incluido) continue;
    AArquivos.push_back(*lido);
    if (!SoArquivosLocais(incluido.get(), *arquivo, AVistos, AArquivos, AMotivo)) return false;
  }
  return true;
}

}  // namespace

struct TEsquemasXml::TEntrada {
  TDocumentoXml Documento;
  xmlSchemaPtr Esquema = nullptr;
  std::vector<TArquivoLido> Arquivos;
  // The schema may point into its document.
  ~TEntrada() { quil::xmlSchemaFree(Esquema); }
};

TEsquemasXml::TEsquemasXml() = default;

TEsquemasXml::~TEsquemasXml() = default;

xmlSchemaPtr TEsquemasXml::Esquema(std::string_view AArquivo, std::string& AMsgErro) {
  std::error_code erro;
  const fs::path caminho = fs::absolute(fs::path(std::string(AArquivo)), erro).lexically_normal();
  const std::string chave = caminho.string();
  if (const auto it = FEntradas.find(chave); it != FEntradas.end()) {
    if (Atuais(it->second->Arquivos)) return it->second->Esquema;
    FEntradas.erase(it);
  }

  auto entrada = std::make_unique<TEntrada>();
  constexpr std::string_view semContexto = "Error: não foi possivel criar um contexto de validação para o Schema";
  // The schema named, and why it cannot be read: the one look the reading
  // takes (a link at its name leads to the schema).
  std::string motivo;
  const std::optional<std::string> bytes = Bytes(caminho, &motivo);
  if (!bytes) {
    AMsgErro = std::string(semContexto) + ": " + motivo;
    return nullptr;
  }
  const std::optional<TArquivoLido> lido = Lido(caminho);
  quil::xmlResetLastError();
  if (lido) entrada->Documento = LerDocumentoXml(*bytes, chave.c_str());
  xmlSchemaParserCtxtPtr contexto =
      entrada->Documento ? quil::xmlSchemaNewDocParserCtxt(entrada->Documento.get()) : nullptr;
  if (!contexto) {
    AMsgErro = MensagemErroDetalhada(semContexto);
    return nullptr;
  }
  quil::xmlSchemaSetParserStructuredErrors(contexto, SemImpressao, nullptr);
  std::set<std::string> vistos{chave};
  entrada->Arquivos.push_back(*lido);
  const bool locais = SoArquivosLocais(entrada->Documento.get(), caminho, vistos, entrada->Arquivos, motivo);
  quil::xmlResetLastError();
  if (locais) entrada->Esquema = quil::xmlSchemaParse(contexto);
  quil::xmlSchemaFreeParserCtxt(contexto);
  if (!entrada->Esquema) {
    // An included file that cannot be read is named; libxml2 tells the rest.
    AMsgErro = motivo.empty() ? MensagemErroDetalhada("Erro: Schema inválido") : "Erro: Schema inválido: " + motivo;
    return nullptr;
  }
  return FEntradas.emplace(chave, std::move(entrada)).first->second->Esquema;
}

}  // namespace quil::detail
