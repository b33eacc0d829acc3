#pragma once
// What the event tests share: access keys whose check digits and issuers
// are valid, the clock of the events, and the schema and signing oracles.
#include <gtest/gtest.h>

#include <string>

#include "foundation/runtime/DateTime.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "webservices/EventoNFe.h"

namespace quil::test {

// An NF-e and an NFC-e of the test certificate's CNPJ, series 1.
inline const std::string kChave55 = "35240506157250000116550010000001231123456789";
inline const std::string kChave65 = "35240506157250000116650010000001231123456781";
// An NF-e of series 920, whose issuer is the CPF 123.456.789-09.
inline const std::string kChave920 = "35240500012345678909559200000001231123456784";
// Another NFC-e, the substitute of a cancellation.
inline const std::string kChaveRef = "35240506157250000116650010000001241123456789";

inline const std::string kCNPJEmitente = "06157250000116";
inline const std::string kCNPJDestinatario = "11222333000181";
inline const std::string kCPF = "12345678909";

inline TDateTime Momento(int Dia, int Hora) { return EncodeDateTime(2024, 5, Dia, Hora, 45, 0, 0); }

// One event of the request, in the test environment, of the first
// sequence number.
inline TInfEvento& NovoEvento(TEventoNFe& Pedido, TqmtTpEvento Tipo, const std::string& Chave, int cOrgao,
                              const std::string& Autor) {
  TInfEvento& inf = Pedido.Evento().New().InfEvento();
  inf.SettpEvento(Tipo);
  inf.SetchNFe(Chave);
  inf.SetcOrgao(cOrgao);
  inf.SetCNPJ(Autor);
  inf.SettpAmb(TqmtTipoAmbiente::taHomologacao);
  inf.SetdhEvento(Momento(1, 13));
  inf.SetnSeqEvento(1);
  inf.SetversaoEvento("1.00");
  return inf;
}

// Offsets from the state table whatever the machine's zone.
class EventoTest : public ::testing::Test {
protected:
  void SetUp() override { TimeZoneConf().SetModoDeteccao(tzQMT); }
  void TearDown() override { TimeZoneConf().SetModoDeteccao(tzSistema); }
};

inline const std::string kEsquemas = std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/";

// xmllint's verdict of the file against the schema, with its messages.
inline RunResult ValidarNoEsquema(const std::string& Esquema, const std::string& Arquivo) {
  return RunShell("xmllint --noout --schema '" + kEsquemas + Esquema + "' '" + Arquivo + "' 2>&1");
}

// An empty signature block for the element whose Id is Id, as the
// authorities' layout wants it.
inline std::string ModeloAssinatura(const std::string& Id) {
  return "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
         "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
         "<SignatureMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#rsa-sha1\"/>"
         "<Reference URI=\"#" +
         Id +
         "\"><Transforms>"
         "<Transform Algorithm=\"http://www.w3.org/2000/09/xmldsig#enveloped-signature\"/>"
         "<Transform Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/></Transforms>"
         "<DigestMethod Algorithm=\"http://www.w3.org/2000/09/xmldsig#sha1\"/><DigestValue></DigestValue>"
         "</Reference></SignedInfo><SignatureValue></SignatureValue>"
         "<KeyInfo><X509Data><X509Certificate></X509Certificate></X509Data></KeyInfo></Signature>";
}

}  // namespace quil::test
