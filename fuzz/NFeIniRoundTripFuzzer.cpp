// Any INI text as an NF-e to import, exported again and read back: what the
// writer writes reads back as the same document. A text the reader or the
// first export refuses is left out; from then on nothing may fail, the
// export read into a new document must export the same INI text, and the
// documents read from exports must write the same XML. The XML is compared
// from the first export on (the document read from the first export against
// the one read from the second), not with the document read from the text
// itself: writing a number keeps 15 significant digits, so a value with more
// comes back rounded, once.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/NFeIniWriter.h"

namespace {

struct TExportacao {
  std::string Xml;
  std::string Ini;
};

// The document read from Texto, written as XML (which gives it its access
// key) and as INI.
TExportacao Exportar(std::string_view Texto) {
  quil::TNFe nfe;
  quil::TNFeIniReader leitor(nfe);
  if (!leitor.LerIni(Texto)) std::abort();
  quil::TNFeXmlWriter xml(&nfe);
  xml.GerarXml();
  quil::TNFeIniWriter ini(nfe);
  return {xml.Document().Xml(), ini.GravarIni()};
}

// An export read back: it must not fail.
TExportacao ExportarDeNovo(const std::string& Ini) {
  try {
    return Exportar(Ini);
  } catch (const quil::Exception& e) {
    std::fprintf(stderr, "the export does not read back: %s\n%s\n", e.Message().c_str(), Ini.c_str());
    std::abort();
  }
}

[[noreturn]] void Divergencia(const char* Oque, const std::string& Primeira, const std::string& Segunda) {
  std::fprintf(stderr, "the export read back gives another %s\n--- first\n%s\n--- second\n%s\n", Oque, Primeira.c_str(),
               Segunda.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  // Bytes that are no INI text would be taken as a file name.
  if (!quil::StringIsINI(texto)) return 0;
  TExportacao primeira;
  try {
    primeira = Exportar(texto);
  } catch (const quil::Exception&) {
    return 0;
  }
  const TExportacao segunda = ExportarDeNovo(primeira.Ini);
  if (segunda.Ini != primeira.Ini) Divergencia("INI text", primeira.Ini, segunda.Ini);
  const TExportacao terceira = ExportarDeNovo(segunda.Ini);
  if (terceira.Ini != segunda.Ini) Divergencia("INI text", segunda.Ini, terceira.Ini);
  if (terceira.Xml != segunda.Xml) Divergencia("XML", segunda.Xml, terceira.Xml);
  return 0;
}
