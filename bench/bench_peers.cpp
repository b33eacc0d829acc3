// The library peers of the benchmarks, in a program of their own that links
// none of our libraries: the benchmark programs start it as a child for
// every run of a peer (see Harness.h). Each function reads its case's
// documents from the scratch folder before the clock runs.
//
//   rapidjson_read         RapidJSON's DOM with what our reader does besides
//                          its defaults: UTF-8 validation and correctly
//                          rounded numbers
//   simdjson_read          simdjson's DOM, the parser reused from call to call
//   rapidjson_write        RapidJSON's Writer over a document read beforehand
//   libxml2_parse          libxml2's tree of every document, then freed
//   libxml2_text_reader    libxml2's xmlTextReader over every document,
//                          reading every text and attribute value
//   libxml2_build_invoice  libxml2 building the tree of the written invoice
//                          (<case>/0.xml) from its texts, computed
//                          beforehand, with xmlNewChild, and saving it to a
//                          buffer without declaration
//   xmlsec1_sign           libxmlsec1 over OpenSSL signing <case>/modelo.xml
//                          (a signature template) with the key of the
//                          parameter "pfx", loaded beforehand, and writing
//                          the signed text
//   xmlsec1_verify         libxmlsec1 checking <case>/assinado.xml with a
//                          keys manager that takes the key from the text's
//                          certificate without a chain of trust
//   qt_pdf_writer          Qt drawing the texts and lines of
//                          <case>/layout.tsv (page, box in points, then a
//                          text's font, alignment and text or a line's pen
//                          width), read beforehand, into a QPdfWriter
//                          writing <case>/peer.pdf, A4 pages
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <libxml/xmlsave.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <xmlsec/crypto.h>
#include <xmlsec/keysmngr.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPen>
#include <QString>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "bench/Harness.h"

namespace {

using namespace quil::bench;

// The options our XML reading passes to libxml2.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

constexpr unsigned RapidJsonEqualWork = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag;

TCall RapidJsonRead(const std::string& Case) {
  auto text = std::make_shared<std::string>(CaseTexts(Case).front());
  return [text] {
    rapidjson::Document document;
    document.Parse<RapidJsonEqualWork>(text->data(), text->size());
    if (document.HasParseError()) throw std::runtime_error("RapidJSON refused the document");
    Keep(document);
  };
}

TCall SimdJsonRead(const std::string& Case) {
  auto text = std::make_shared<simdjson::padded_string>(CaseTexts(Case).front());
  auto parser = std::make_shared<simdjson::dom::parser>();
  return [text, parser] {
    simdjson::dom::element root;
    if (parser->parse(*text).get(root) != simdjson::SUCCESS) throw std::runtime_error("simdjson refused the document");
    Keep(root);
  };
}

TCall RapidJsonWrite(const std::string& Case) {
  auto document = std::make_shared<rapidjson::Document>();
  const std::string text = CaseTexts(Case).front();
  document->Parse<RapidJsonEqualWork>(text.data(), text.size());
  if (document->HasParseError()) throw std::runtime_error("RapidJSON refused the document");
  return [document] {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document->Accept(writer);
    Keep(buffer.GetString());
  };
}

TCall LibXml2Parse(const std::string& Case) {
  auto texts = std::make_shared<std::vector<std::string>>(CaseTexts(Case));
  return [texts] {
    for (const std::string& text : *texts) {
      xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", ParseOptions);
      if (doc == nullptr) throw std::runtime_error("libxml2 refused the document");
      Keep(doc);
      xmlFreeDoc(doc);
    }
  };
}

TCall LibXml2TextReader(const std::string& Case) {
  auto texts = std::make_shared<std::vector<std::string>>(CaseTexts(Case));
  return [texts] {
    for (const std::string& text : *texts) {
      xmlTextReaderPtr reader =
          xmlReaderForMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", ParseOptions);
      if (reader == nullptr) throw std::runtime_error("libxml2 has no reader");
      size_t read = 0;
      int step;
      while ((step = xmlTextReaderRead(reader)) == 1) {
        const int type = xmlTextReaderNodeType(reader);
        if (type == XML_READER_TYPE_ELEMENT) {
          while (xmlTextReaderMoveToNextAttribute(reader) == 1)
            if (const xmlChar* value = xmlTextReaderConstValue(reader)) read += xmlStrlen(value);
          xmlTextReaderMoveToElement(reader);
        } else if (type == XML_READER_TYPE_TEXT || type == XML_READER_TYPE_CDATA) {
          if (const xmlChar* value = xmlTextReaderConstValue(reader)) read += xmlStrlen(value);
        }
      }
      xmlFreeTextReader(reader);
      if (step != 0) throw std::runtime_error("libxml2's reader refused the document");
      Keep(read);
    }
  };
}

// One element of the written tree, in document order: what libxml2 is given
// to build it.
struct TElement {
  int Depth = 0;
  std::string Name;
  std::string Namespace;  // declared here when not empty
  std::vector<std::pair<std::string, std::string>> Attributes;
  // The text as xmlNewChild takes it: with its special characters escaped
  // (a CDATA section's text as it stands).
  std::string Text;
  bool CData = false;
};

void Flatten(xmlNodePtr Node, int Depth, std::vector<TElement>& Out) {
  for (; Node != nullptr; Node = Node->next) {
    if (Node->type != XML_ELEMENT_NODE) continue;
    TElement e;
    e.Depth = Depth;
    e.Name = reinterpret_cast<const char*>(Node->name);
    if (Node->nsDef != nullptr) e.Namespace = reinterpret_cast<const char*>(Node->nsDef->href);
    for (xmlAttrPtr a = Node->properties; a != nullptr; a = a->next) {
      xmlChar* value = xmlNodeListGetString(Node->doc, a->children, 1);
      e.Attributes.emplace_back(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(value));
      xmlFree(value);
    }
    xmlNodePtr child = Node->children;
    if (child != nullptr && child->next == nullptr &&
        (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
      e.CData = child->type == XML_CDATA_SECTION_NODE;
      if (e.CData) {
        e.Text = reinterpret_cast<const char*>(child->content);
      } else {
        xmlChar* escaped = xmlEncodeSpecialChars(nullptr, child->content);
        e.Text = reinterpret_cast<const char*>(escaped);
        xmlFree(escaped);
      }
    }
    Out.push_back(std::move(e));
    Flatten(Node->children, Depth + 1, Out);
  }
}

std::string Build(const std::vector<TElement>& Elements) {
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  std::vector<xmlNodePtr> parents;
  for (const TElement& e : Elements) {
    parents.resize(static_cast<size_t>(e.Depth));
    xmlNodePtr node;
    const auto* name = reinterpret_cast<const xmlChar*>(e.Name.c_str());
    const auto* text = reinterpret_cast<const xmlChar*>(e.Text.c_str());
    if (parents.empty()) {
      node = xmlNewDocNode(doc, nullptr, name, nullptr);
      xmlDocSetRootElement(doc, node);
    } else if (e.CData) {
      node = xmlNewChild(parents.back(), nullptr, name, nullptr);
      xmlAddChild(node, xmlNewCDataBlock(doc, text, static_cast<int>(e.Text.size())));
    } else {
      node = xmlNewChild(parents.back(), nullptr, name, e.Text.empty() ? nullptr : text);
    }
    if (!e.Namespace.empty())
      xmlSetNs(node, xmlNewNs(node, reinterpret_cast<const xmlChar*>(e.Namespace.c_str()), nullptr));
    for (const auto& [attribute, value] : e.Attributes)
      xmlSetProp(node, reinterpret_cast<const xmlChar*>(attribute.c_str()),
                 reinterpret_cast<const xmlChar*>(value.c_str()));
    parents.push_back(node);
  }
  xmlBufferPtr buffer = xmlBufferCreate();
  xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_NO_EMPTY);
  xmlSaveDoc(save, doc);
  xmlSaveClose(save);
  std::string result(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                     static_cast<size_t>(xmlBufferLength(buffer)));
  xmlBufferFree(buffer);
  xmlFreeDoc(doc);
  return result;
}

TCall LibXml2BuildInvoice(const std::string& Case) {
  const std::string written = CaseTexts(Case).front();
  xmlDocPtr doc = xmlReadMemory(written.data(), static_cast<int>(written.size()), nullptr, "UTF-8", ParseOptions);
  if (doc == nullptr) throw std::runtime_error("the written invoice does not parse");
  auto elements = std::make_shared<std::vector<TElement>>();
  Flatten(xmlDocGetRootElement(doc), 0, *elements);
  xmlFreeDoc(doc);
  // Both sides must give the same text, or the comparison means nothing.
  if (Build(*elements) != written) throw std::runtime_error("libxml2's tree does not give the writer's text");
  GiveBackFreedMemory();
  return [elements] { Keep(Build(*elements)); };
}

void StartXmlSec() {
  xmlInitParser();
  if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
    throw std::runtime_error("xmlsec could not start");
}

// One signature of the text: with the key (signing) or with the keys
// manager (checking).
void XmlSecCall(const std::string& Text, xmlSecKeyPtr Key, xmlSecKeysMngrPtr Keys) {
  xmlDocPtr doc = xmlReadMemory(Text.data(), static_cast<int>(Text.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (doc == nullptr) throw std::runtime_error("libxml2 refused the document");
  const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, xmlDocGetRootElement(doc), ids);
  xmlNodePtr node = xmlSecFindNode(xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
  xmlSecDSigCtxPtr context = xmlSecDSigCtxCreate(Keys);
  bool ok = false;
  if (Key != nullptr) {
    context->signKey = xmlSecKeyDuplicate(Key);
    ok = xmlSecDSigCtxSign(context, node) >= 0;
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc, &out, &size);
    ok = ok && size > 0;
    xmlFree(out);
  } else {
    context->keyInfoReadCtx.flags |= XMLSEC_KEYINFO_FLAGS_X509DATA_DONT_VERIFY_CERTS;
    ok = xmlSecDSigCtxVerify(context, node) >= 0 && context->status == xmlSecDSigStatusSucceeded;
  }
  xmlSecDSigCtxDestroy(context);
  xmlFreeDoc(doc);
  if (!ok) throw std::runtime_error(Key != nullptr ? "xmlsec could not sign" : "xmlsec could not verify");
}

TCall XmlSecSign(const std::string& Case) {
  StartXmlSec();
  auto text = std::make_shared<std::string>(ReadFile(CaseFolder(Case) + "/modelo.xml"));
  std::shared_ptr<xmlSecKey> key(xmlSecCryptoAppKeyLoad(Param("pfx").c_str(), xmlSecKeyDataFormatPkcs12,
                                                        Param("pfx-password").c_str(), nullptr, nullptr),
                                 xmlSecKeyDestroy);
  if (!key) throw std::runtime_error("xmlsec could not load the key");
  return [text, key] { XmlSecCall(*text, key.get(), nullptr); };
}

TCall XmlSecVerify(const std::string& Case) {
  StartXmlSec();
  auto text = std::make_shared<std::string>(ReadFile(CaseFolder(Case) + "/assinado.xml"));
  std::shared_ptr<xmlSecKeysMngr> keys(xmlSecKeysMngrCreate(), xmlSecKeysMngrDestroy);
  if (!keys || xmlSecCryptoAppDefaultKeysMngrInit(keys.get()) < 0)
    throw std::runtime_error("xmlsec could not make a keys manager");
  return [text, keys] { XmlSecCall(*text, nullptr, keys.get()); };
}

// A text, or a line when Line is set (Box's top edge, Width points wide).
struct TPdfObject {
  int Page;
  QRectF Box;
  QFont Font;
  int Flags = 0;
  QString Text;
  bool Line = false;
  double Width = 0;
};

// The tab-separated fields of one line of layout.tsv, the last one the rest
// of the line (a text may hold tabs).
std::vector<std::string> LayoutFields(const std::string& Line, size_t Count) {
  std::vector<std::string> fields;
  size_t from = 0;
  while (fields.size() + 1 < Count) {
    const size_t tab = Line.find('\t', from);
    if (tab == std::string::npos) throw std::runtime_error("layout.tsv: a line with too few fields");
    fields.push_back(Line.substr(from, tab - from));
    from = tab + 1;
  }
  fields.push_back(Line.substr(from));
  return fields;
}

TCall QtPdfWriter(const std::string& Case) {
  static int argc = 1;
  static char name[] = "bench_peers";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication application(argc, argv);
  auto objects = std::make_shared<std::vector<TPdfObject>>();
  const std::string layout = ReadFile(CaseFolder(Case) + "/layout.tsv");
  size_t at = 0;
  while (at < layout.size()) {
    size_t end = layout.find('\n', at);
    if (end == std::string::npos) end = layout.size();
    const std::string line = layout.substr(at, end - at);
    at = end + 1;
    std::vector<std::string> head = LayoutFields(line, 7);
    TPdfObject object;
    object.Page = std::stoi(head[0]);
    object.Box = QRectF(std::stod(head[1]), std::stod(head[2]), std::stod(head[3]), std::stod(head[4]));
    if (head[5] == "line") {
      object.Line = true;
      object.Width = std::stod(head[6]);
      objects->push_back(std::move(object));
      continue;
    }
    if (head[5] != "text") throw std::runtime_error("layout.tsv: an object neither text nor line");
    const std::vector<std::string> fields = LayoutFields(head[6], 5);
    std::string text = fields[4];
    for (size_t n = text.find("\\n"); n != std::string::npos; n = text.find("\\n", n)) text.replace(n, 2, "\n");
    object.Font = QFont(QString::fromStdString(fields[0]));
    object.Font.setPointSizeF(std::stod(fields[1]) * 72 / 96);
    object.Font.setBold(fields[2] == "1");
    const int align = fields[3] == "2" ? Qt::AlignRight : fields[3] == "1" ? Qt::AlignHCenter : Qt::AlignLeft;
    object.Flags = align | Qt::AlignTop | Qt::TextWordWrap;
    object.Text = QString::fromStdString(text);
    objects->push_back(std::move(object));
  }
  const QString file = QString::fromStdString(CaseFolder(Case) + "/peer.pdf");
  return [objects, file] {
    QPdfWriter writer(file);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle("Relatório do mês");
    QPainter painter(&writer);
    int page = 0;
    for (const TPdfObject& object : *objects) {
      while (page < object.Page) {
        writer.newPage();
        ++page;
      }
      if (object.Line) {
        painter.setPen(QPen(Qt::black, object.Width));
        painter.drawLine(object.Box.topLeft(), object.Box.topRight());
        continue;
      }
      painter.setPen(Qt::black);
      painter.setFont(object.Font);
      painter.drawText(object.Box, object.Flags, object.Text);
    }
    painter.end();
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("rapidjson_read", RapidJsonRead);
  Register("simdjson_read", SimdJsonRead);
  Register("rapidjson_write", RapidJsonWrite);
  Register("libxml2_parse", LibXml2Parse);
  Register("libxml2_text_reader", LibXml2TextReader);
  Register("libxml2_build_invoice", LibXml2BuildInvoice);
  Register("xmlsec1_sign", XmlSecSign);
  Register("xmlsec1_verify", XmlSecVerify);
  Register("qt_pdf_writer", QtPdfWriter);
  if (const auto code = RunChild(argc, argv)) return *code;
  std::fprintf(stderr, "bench_peers runs as a child of a benchmark program\n");
  return 2;
}
