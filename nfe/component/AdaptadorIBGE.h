#pragma once
// The document utilities' municipality lookup served by the library's
// TQuilIBGE, which the adapter owns. InstalarFabricaQuilIBGE makes it the
// lookup the utilities create for the process.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/http/QuilIBGE.h"
#include "nfe/component/DFeIBGE.h"

namespace quil {

class TAdaptadorIBGE : public TDFeIBGE {
public:
  explicit TAdaptadorIBGE(TComponent* AOwner = nullptr);
  ~TAdaptadorIBGE() override;

  TQuilIBGE& IBGE() { return *FIBGE; }

  std::string CacheArquivo() const override { return FIBGE->CacheArquivo(); }
  void SetCacheArquivo(std::string_view AValue) override { FIBGE->SetCacheArquivo(AValue); }
  int BuscarPorCodigo(int ACodMun) override;
  int BuscarPorNome(std::string_view ACidade, std::string_view AUF = "", bool Exata = false) override;
  const std::vector<TDFeIBGECidade>& CidadesEncontradas() const override { return FEncontradas; }

private:
  // The lookup's found list as the utilities read it.
  void CopiarEncontradas();

  std::unique_ptr<TQuilIBGE> FIBGE;
  std::vector<TDFeIBGECidade> FEncontradas;
};

// Installs the maker of the process-wide lookup (SetFabricaDFeIBGE) that
// makes a TAdaptadorIBGE.
void InstalarFabricaQuilIBGE();

}  // namespace quil
