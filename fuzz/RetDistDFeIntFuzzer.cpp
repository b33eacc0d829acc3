// Any bytes as the distribution's answer, which carries documents of other
// parties: the reader answers true or false, or raises the library's
// exception with the items read so far kept, and nothing else. With the
// first byte odd, the rest is packed (gzip in Base64) as the one docZip of a
// well-formed answer, so that the document readers get the bytes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Exceptions.h"
#include "webservices/DistDFe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view resto(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string texto(resto);
  if (data[0] % 2 == 1)
    texto =
        "<retDistDFeInt versao=\"1.01\"><cStat>138</cStat><loteDistDFeInt><docZip NSU=\"000000000000001\" "
        "schema=\"resNFe_v1.01.xsd\">" +
        quil::EncodeBase64(quil::GZipCompress(resto)) + "</docZip></loteDistDFeInt></retDistDFeInt>";
  quil::TRetDistDFeInt leitor("NFe");
  leitor.Leitor().SetArquivo(texto);
  try {
    leitor.LerXml();
  } catch (const quil::Exception&) {
    // The reader's refusal; the items before the broken one stay readable.
  } catch (...) {
    std::abort();
  }
  for (int i = 0; i < leitor.docZip().Count(); ++i)
    if (leitor.docZip().Items(i).XML.size() > quil::kTamanhoMaximoDocZip + 64) std::abort();
  return 0;
}
