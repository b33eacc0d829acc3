#pragma once
// What the fuzz targets of the libxml2 signer share: one security facade
// for the whole run, with the OpenSSL provider and the libxml2 signer and
// no certificate configured, and a check that stops the run as a crash
// does, so that libFuzzer keeps the input.
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FuzzCheck.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"
#include "xml/CodificacaoXml.h"

namespace quil::fuzz {

// What a check of the facade answered: its verdict and its message.
struct TVeredicto {
  bool Valida = false;
  std::string Erro;
  bool operator==(const TVeredicto&) const = default;
};

// A check judges the text the XML layer reads of the bytes as it judged the
// bytes (ABruto): the same verdict for the same reason, so that what it
// approves is what every reader of the bytes takes. Bytes the layer cannot
// read it refused, for the layer's reason. AVerificar checks a text.
template <class FVerificar>
void ComoOTextoLido(std::string_view ABytes, const TVeredicto& ABruto, FVerificar&& AVerificar) {
  std::string lido;
  try {
    lido = DecodificarXml(ABytes);
  } catch (const EQuilXmlException& E) {
    Exigir(!ABruto.Valida && ABruto.Erro == E.Message());
    return;
  }
  Exigir(AVerificar(std::string_view(lido)) == ABruto);
}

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
