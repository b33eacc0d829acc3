#pragma once
// What the fuzz targets of the libxml2 signer share: one security facade
// for the whole run, with the OpenSSL provider and the libxml2 signer and
// no certificate configured, and a check that stops the run as a crash
// does, so that libFuzzer keeps the input.
#include <cstdlib>
#include <string_view>

#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"

namespace quil::fuzz {

inline void Exigir(bool Condicao) {
  if (!Condicao) std::abort();
}

inline bool Comeca(std::string_view Texto, std::string_view Inicio) { return Texto.substr(0, Inicio.size()) == Inicio; }

// Never freed: libFuzzer ends the process from inside a run.
inline TDFeSSL& FacadeXml() {
  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL();
    InstalarDFeSSL(*s);
    s->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    s->SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    return s;
  }();
  return *ssl;
}

}  // namespace quil::fuzz
