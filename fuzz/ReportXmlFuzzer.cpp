// Any bytes through the engine's XML documents. The first byte picks the
// report or the core document (bit 0) and a full or a partial load (bit
// 1); the rest is the document. Whatever loads, its first items are then
// each made unloadable, unloaded and loaded back, which must give them their
// children again, and every attribute value is read. The only failures
// allowed are the documents' "Invalid file format" and, for a malformed
// numeric reference in a value, the integer conversion's error. No
// temporary file may outlive its document: they go to a folder of the run's
// own, which is checked empty after every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "fuzz/FuzzTempFolder.h"
#include "report/engine/core/CoreXML.h"
#include "report/engine/core/ReportXML.h"

namespace {

// Items unloaded and loaded back per input: each costs a write and a read
// of the item's subtree.
constexpr int kUnloadedItems = 64;

template <class Item>
void ReadAttributes(Item& item) {
  // Every name=" in the raw text, read back through the unescaping.
  const std::string& text = item.Text();
  for (size_t at = text.find("=\""); at != std::string::npos; at = text.find("=\"", at + 1)) {
    const size_t start = text.rfind(' ', at);
    const std::string name =
        text.substr(start == std::string::npos ? 0 : start + 1, at - (start == std::string::npos ? 0 : start + 1));
    try {
      item.GetProp(name);
    } catch (const quil::EConvertError&) {
    }
  }
}

template <class Document, class Invalid>
void Exercise(const std::string& bytes, bool partial) {
  quil::TStringStream stream(bytes);
  Document doc;
  try {
    doc.LoadFromStream(stream, partial);
  } catch (const Invalid&) {
  }
  using Item = std::remove_pointer_t<decltype(doc.Root())>;
  std::vector<Item*> work{doc.Root()};
  int unloaded = 0;
  while (!work.empty()) {
    Item* item = work.back();
    work.pop_back();
    ReadAttributes(*item);
    doc.LoadItem(item);
    if (unloaded++ < kUnloadedItems) {
      const int count = item->Count();
      item->SetUnloadable(true);
      doc.UnloadItem(item);
      if (item->Count() != 0 || item->Loaded()) std::abort();
      doc.LoadItem(item);
      if (item->Count() != count || !item->Loaded()) std::abort();
    }
    for (int i = 0; i < item->Count(); ++i) work.push_back(item->Items(i));
  }
  quil::TStringStream saved;
  doc.SaveToStream(saved);
}

// Escaped text reads back as it was, but for "&quot;", written "&#34;" on
// purpose, and #0, which the core writes as a space in a long text.
void CheckEscaping(const std::string& bytes) {
  std::string expected;
  size_t from = 0;
  for (size_t quot; (quot = bytes.find("&quot;", from)) != std::string::npos; from = quot + 6)
    expected += bytes.substr(from, quot - from) + "\"";
  expected += bytes.substr(from);
  if (quil::qdzXMLToStr(quil::qdzStrToXML(bytes)) != expected) std::abort();
  if (bytes.find('\0') == std::string::npos && quil::qdyXML::qdzXMLToStr(quil::qdyXML::qdzStrToXML(bytes)) != expected)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quil::fuzz::UseOwnTempFolder("report-xml-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const bool core = data[0] & 1, partial = data[0] & 2;
  if (core)
    Exercise<quil::TqdyXMLDocument, quil::TqdyInvalidXMLException>(bytes, partial);
  else
    Exercise<quil::TqdzXMLDocument, quil::TqdzInvalidXMLException>(bytes, partial);
  CheckEscaping(bytes);
  if (!quil::fuzz::TempFolderIsEmpty()) std::abort();
  return 0;
}
