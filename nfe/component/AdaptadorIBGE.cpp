/*
 * Serves the municipality lookup by running each search on an owned TQuilIBGE and copying the
 * cities it found into the adapter's own list. That list is emptied before the search, so an
 * exception leaves no earlier results behind. The installed factory makes a new, ownerless adapter
 * on each call.
 */
#include "nfe/component/AdaptadorIBGE.h"

namespace quil {

TAdaptadorIBGE::TAdaptadorIBGE(TComponent* AOwner) : TDFeIBGE(AOwner), FIBGE(std::make_unique<TQuilIBGE>()) {}

TAdaptadorIBGE::~TAdaptadorIBGE() = default;

void TAdaptadorIBGE::CopiarEncontradas() {
  FEncontradas.clear();
  for (const TQuilIBGECidade* cidade : FIBGE->Cidades())
    FEncontradas.push_back({cidade->UF(), cidade->Municipio(), cidade->CodMunicipio()});
}

int TAdaptadorIBGE::BuscarPorCodigo(int ACodMun) {
  // A search that fails has found nothing.
  FEncontradas.clear();
  const int encontradas = FIBGE->BuscarPorCodigo(ACodMun);
  CopiarEncontradas();
  return encontradas;
}

int TAdaptadorIBGE::BuscarPorNome(std::string_view ACidade, std::string_view AUF, bool Exata) {
  FEncontradas.clear();
  const int encontradas = FIBGE->BuscarPorNome(ACidade, AUF, Exata);
  CopiarEncontradas();
  return encontradas;
}

void InstalarFabricaQuilIBGE() {
  SetFabricaDFeIBGE([] { return std::make_unique<TAdaptadorIBGE>(); });
}

}  // namespace quil
