#include "app/NotasDoMes.h"

#include "app/AppMessages.h"
#include "app/ConteudoDoArquivo.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/component/QuilNFe.h"
#include "xml/QuilXmlDocument.h"

namespace quil::app {

void TNotasDoMes::Clear() { FQuilNFe.NotasFiscais().Clear(); }

void TNotasDoMes::LoadFromFile(const std::string& Path) {
  TNotasFiscais& notas = FQuilNFe.NotasFiscais();
  const int antes = notas.Count();
  const auto desfazer = [&] {
    while (notas.Count() > antes) notas.Delete(notas.Count() - 1);
  };
  // Read once, as an entry of the month's folder, which others may write:
  // a link planted at its name is refused, never followed.
  const std::string bytes = ReadFoundFileBytes(Path);
  try {
    notas.LoadFromString(bytes, false);
    for (int i = antes; i < notas.Count(); ++i) notas.Items(i).SetNomeArq(Path);
  } catch (const EQuilXmlException& e) {
    // Told as the coupon summary tells it, the parser's words after.
    desfazer();
    throw EQuilNFeException(Format(SMotivoXmlMalformado, {Trim(e.Message())}));
  } catch (...) {
    desfazer();
    throw;
  }
  // A file the reader took without finding an invoice in it (a document
  // of another kind, or none) counts nothing the report lists, and is named
  // for what it holds.
  if (notas.Count() > antes) return;
  TQuilXmlDocument documento;
  try {
    TBytesStream lidos(bytes);
    documento.LoadFromStream(lidos);
  } catch (const std::exception&) {
    throw EQuilNFeException(std::string(SMotivoSemNFe));
  }
  throw EQuilNFeException(MotivoOutroConteudo(SMotivoSemNFe, TConteudo::NFe, documento));
}

}  // namespace quil::app
