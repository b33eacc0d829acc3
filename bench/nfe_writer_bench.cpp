// Writing an invoice of 990 items, each with its tax groups (GerarXml, then
// the text of Document) against libxml2 building the same tree from the
// same texts, computed beforehand, with xmlNewChild and saving it to a
// buffer without declaration. The writer formats, checks and filters every field besides;
// the target is at least 50% of libxml2's throughput.
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchSupport.h"
#include "nfe/component/NFeXmlReader.h"
#include "nfe/writer/NFeXmlWriter.h"

namespace {

using namespace quil::bench;

// The model of the large invoice, read once.
quil::TNFe& Modelo() {
  static quil::TNFe* nfe = [] {
    auto* modelo = new quil::TNFe();
    quil::TNFeXmlReader reader(modelo);
    reader.SetArquivo(LargeInvoice());
    reader.LerXml();
    return modelo;
  }();
  return *nfe;
}

std::string Escrever() {
  quil::TNFeXmlWriter writer(&Modelo());
  writer.GerarXml();
  return writer.Document().Xml();
}

// One element of the written tree, in document order: what libxml2 is given
// to build it.
struct TElemento {
  int Profundidade = 0;
  std::string Nome;
  std::string Namespace;  // declared here when not empty
  std::vector<std::pair<std::string, std::string>> Atributos;
  // The text as xmlNewChild takes it: with its special characters escaped
  // (a CDATA section's text as it stands).
  std::string Texto;
  bool CData = false;
};

void Achatar(xmlNodePtr no, int profundidade, std::vector<TElemento>& saida) {
  for (; no != nullptr; no = no->next) {
    if (no->type != XML_ELEMENT_NODE) continue;
    TElemento e;
    e.Profundidade = profundidade;
    e.Nome = reinterpret_cast<const char*>(no->name);
    if (no->nsDef != nullptr) e.Namespace = reinterpret_cast<const char*>(no->nsDef->href);
    for (xmlAttrPtr a = no->properties; a != nullptr; a = a->next) {
      xmlChar* valor = ::xmlNodeListGetString(no->doc, a->children, 1);
      e.Atributos.emplace_back(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(valor));
      ::xmlFree(valor);
    }
    xmlNodePtr filho = no->children;
    if (filho != nullptr && filho->next == nullptr &&
        (filho->type == XML_TEXT_NODE || filho->type == XML_CDATA_SECTION_NODE)) {
      e.CData = filho->type == XML_CDATA_SECTION_NODE;
      if (e.CData) {
        e.Texto = reinterpret_cast<const char*>(filho->content);
      } else {
        xmlChar* escapado = ::xmlEncodeSpecialChars(nullptr, filho->content);
        e.Texto = reinterpret_cast<const char*>(escapado);
        ::xmlFree(escapado);
      }
    }
    saida.push_back(std::move(e));
    Achatar(no->children, profundidade + 1, saida);
  }
}

const std::vector<TElemento>& Elementos() {
  static const std::vector<TElemento> elementos = [] {
    const std::string xml = Escrever();
    xmlDocPtr doc = ::xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                                    quil::XmlSafeParseOptions(quil::XmlDefaultParseOptions));
    if (doc == nullptr) throw std::runtime_error("the written invoice does not parse");
    std::vector<TElemento> todos;
    Achatar(::xmlDocGetRootElement(doc), 0, todos);
    ::xmlFreeDoc(doc);
    return todos;
  }();
  return elementos;
}

std::string ConstruirLibXml2() {
  const std::vector<TElemento>& elementos = Elementos();
  xmlDocPtr doc = ::xmlNewDoc(BAD_CAST "1.0");
  std::vector<xmlNodePtr> pais;
  for (const TElemento& e : elementos) {
    pais.resize(static_cast<size_t>(e.Profundidade));
    xmlNodePtr no;
    const auto* nome = reinterpret_cast<const xmlChar*>(e.Nome.c_str());
    const auto* texto = reinterpret_cast<const xmlChar*>(e.Texto.c_str());
    if (pais.empty()) {
      no = ::xmlNewDocNode(doc, nullptr, nome, nullptr);
      ::xmlDocSetRootElement(doc, no);
    } else if (e.CData) {
      no = ::xmlNewChild(pais.back(), nullptr, nome, nullptr);
      ::xmlAddChild(no, ::xmlNewCDataBlock(doc, texto, static_cast<int>(e.Texto.size())));
    } else {
      no = ::xmlNewChild(pais.back(), nullptr, nome, e.Texto.empty() ? nullptr : texto);
    }
    if (!e.Namespace.empty())
      ::xmlSetNs(no, ::xmlNewNs(no, reinterpret_cast<const xmlChar*>(e.Namespace.c_str()), nullptr));
    for (const auto& [nomeAtributo, valor] : e.Atributos)
      ::xmlSetProp(no, reinterpret_cast<const xmlChar*>(nomeAtributo.c_str()),
                   reinterpret_cast<const xmlChar*>(valor.c_str()));
    pais.push_back(no);
  }
  xmlBufferPtr buffer = ::xmlBufferCreate();
  xmlSaveCtxtPtr salvar = ::xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
  ::xmlSaveDoc(salvar, doc);
  ::xmlSaveClose(salvar);
  std::string resultado(reinterpret_cast<const char*>(::xmlBufferContent(buffer)),
                        static_cast<size_t>(::xmlBufferLength(buffer)));
  ::xmlBufferFree(buffer);
  ::xmlFreeDoc(doc);
  return resultado;
}

template <std::string (*Gerar)()>
void WriteBench(benchmark::State& state) {
  const int64_t tamanho = static_cast<int64_t>(Gerar().size());
  for (auto _ : state) benchmark::DoNotOptimize(Gerar());
  state.SetBytesProcessed(state.iterations() * tamanho);
}

BENCHMARK(WriteBench<ConstruirLibXml2>)->Name("LargeInvoice990/libxml2")->Unit(benchmark::kMillisecond);
BENCHMARK(WriteBench<Escrever>)->Name("LargeInvoice990/TNFeXmlWriter")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Both sides must give the same text, or the comparison means nothing.
  quil::InitLibXml2Interface();
  if (ConstruirLibXml2() != Escrever()) {
    std::fprintf(stderr, "libxml2's tree does not give the writer's text\n");
    return 1;
  }
  return RunAgainstLibXml2(argc, argv, "TNFeXmlWriter", 50);
}
