#pragma once
// The municipality lookup as the document utilities use it: cities by code
// or by name and state, kept in a local cache file. The networking layer
// provides the lookup; a program installs a maker for it (the one of
// AdaptadorIBGE.h serves it with the networking layer's lookup), and the
// utilities create one instance for the whole process on first use.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/util/QuilBase.h"

namespace quil {

struct TDFeIBGECidade {
  std::string UF;
  std::string Municipio;
  int CodMunicipio = 0;
};

class TDFeIBGE : public TQuilComponent {
public:
  using TQuilComponent::TQuilComponent;

  // The cache file; a name without a folder reads back with the
  // application's folder in front.
  virtual std::string CacheArquivo() const = 0;
  virtual void SetCacheArquivo(std::string_view AValue) = 0;

  // The number of cities found (0 or 1); code 0 raises.
  virtual int BuscarPorCodigo(int ACodMun) = 0;
  // The number of cities found: exact names (the first hit) or names
  // starting with ACidade, of state AUF (of every state when AUF is blank).
  virtual int BuscarPorNome(std::string_view ACidade, std::string_view AUF = "", bool Exata = false) = 0;
  virtual const std::vector<TDFeIBGECidade>& CidadesEncontradas() const = 0;
};

using TFabricaDFeIBGE = std::function<std::unique_ptr<TDFeIBGE>()>;

// The maker of the process-wide lookup. Installing one drops the instance
// made by the previous maker, so the next lookup uses the new one.
void SetFabricaDFeIBGE(TFabricaDFeIBGE AFabrica);

}  // namespace quil
