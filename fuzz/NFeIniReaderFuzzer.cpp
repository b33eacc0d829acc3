// Any INI text as an NF-e to import: reading either fills the document or
// raises one of the reader's failures (a bad value, a bad code); what was
// read is written as XML and as INI again without a crash. Bytes that are no
// INI text would be taken as a file name, so they are left out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/writer/NFeXmlWriter.h"
#include "nfe/writer/ini/NFeIniReader.h"
#include "nfe/writer/ini/NFeIniWriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view texto(reinterpret_cast<const char*>(data), size);
  if (!quil::StringIsINI(texto)) return 0;
  quil::TNFe nfe;
  quil::TNFeIniReader leitor(nfe);
  try {
    if (!leitor.LerIni(texto)) std::abort();
  } catch (const quil::Exception&) {
    return 0;
  }
  try {
    quil::TNFeXmlWriter xml(&nfe);
    xml.GerarXml();
    quil::TNFeIniWriter ini(nfe);
    ini.GravarIni();
  } catch (const quil::Exception&) {
  }
  return 0;
}
