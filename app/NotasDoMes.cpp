#include "app/NotasDoMes.h"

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
}

}  // namespace quil::app
