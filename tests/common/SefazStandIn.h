#pragma once
// The stand-in tax authority (server/sefaz/) for the tests that talk to it:
// started on a free port of 127.0.0.1 knowing the three test certificates,
// stopped with the object; the certificates' pieces as files; and the
// status request of each layout. A test executable that includes this
// links server_sefaz.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/sefaz/SefazServer.h"
#include "tests/common/Oracle.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

// A client certificate and its key as PEM files, with the certificate's
// SHA-1 as openssl gives it (upper-case hexadecimal, no separators).
struct ClientCertificate {
  explicit ClientCertificate(const PfxPieces& Pieces) : CertPem(Pieces.CertPem), KeyPem(Pieces.KeyPem) {}
  explicit ClientCertificate(const SelfSignedCert& Made) : CertPem(Made.Cert), KeyPem(Made.Key) {}
  std::string Fingerprint() const {
    std::string text = Shell(OpenSSLProgram + " x509 -in '" + CertPem + "' -noout -fingerprint -sha1");
    text = text.substr(text.find('=') + 1);
    std::string hex;
    for (const char c : text)
      if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
    return hex;
  }
  std::string CertPem;
  std::string KeyPem;
};

// The pieces of the data PFX files, made once for the test program.
struct TestCertificateSet {
  TestCertificateSet()
      : CnpjPieces(CurrentPfxFiles()[0]),
        CpfPieces(CurrentPfxFiles()[1]),
        ExpiredPieces(LegacyPfxFile()),
        Cnpj(CnpjPieces),
        Cpf(CpfPieces),
        Expired(ExpiredPieces) {}
  PfxPieces CnpjPieces, CpfPieces, ExpiredPieces;
  ClientCertificate Cnpj, Cpf, Expired;
};

inline const TestCertificateSet& TestCertificates() {
  static const TestCertificateSet set;
  return set;
}

// The stand-in on a free port, knowing the three test certificates.
class StandIn {
public:
  StandIn() {
    for (const ClientCertificate* c : {&TestCertificates().Cnpj, &TestCertificates().Cpf, &TestCertificates().Expired})
      Server.AdicionarCertificado(ReadFile(c->CertPem));
    Server.Start();
  }
  std::string Url(const std::string& Path) const { return "https://127.0.0.1:" + std::to_string(Server.Port()) + Path; }

  TSefazServer Server;
};

// A status request as the document library writes it: layout 4.00 without
// a header; older layouts with the nfeCabecMsg header. Operation names the
// namespace of the body element (by default the layout's status service).
inline std::string StatusEnvelope(const std::string& Versao, std::string Operation = "") {
  const bool v4 = Versao == "4.00";
  if (Operation.empty()) Operation = v4 ? "NFeStatusServico4" : "NfeStatusServico2";
  const std::string ns = "http://www.portalfiscal.inf.br/nfe/wsdl/" + Operation;
  std::string envelope =
      "<soap12:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:soap12=\"http://www.w3.org/2003/05/soap-envelope\">";
  if (!v4)
    envelope += "<soap12:Header><nfeCabecMsg xmlns=\"" + ns + "\"><cUF>35</cUF><versaoDados>" + Versao +
                "</versaoDados></nfeCabecMsg></soap12:Header>";
  return envelope + "<soap12:Body><nfeDadosMsg xmlns=\"" + ns + "\"><consStatServ versao=\"" + Versao +
         "\" xmlns=\"http://www.portalfiscal.inf.br/nfe\"><tpAmb>2</tpAmb><cUF>35</cUF><xServ>STATUS</xServ>"
         "</consStatServ></nfeDadosMsg></soap12:Body></soap12:Envelope>";
}

}  // namespace quil::test
