#include "app/NotasDoMes.h"

#include "app/AppMessages.h"
#include "nfe/component/QuilNFe.h"

namespace quil::app {

void TNotasDoMes::Clear() { FQuilNFe.NotasFiscais().Clear(); }

void TNotasDoMes::LoadFromFile(const std::string& Path) {
  TNotasFiscais& notas = FQuilNFe.NotasFiscais();
  const int antes = notas.Count();
  try {
    notas.LoadFromFile(Path, false);
  } catch (...) {
    while (notas.Count() > antes) notas.Delete(notas.Count() - 1);
    throw;
  }
  // A file the reader took without finding an invoice in it (a document
  // of another kind, or none) counts nothing the report lists.
  if (notas.Count() == antes) throw EQuilNFeException(std::string(SMotivoSemNFe));
}

}  // namespace quil::app
