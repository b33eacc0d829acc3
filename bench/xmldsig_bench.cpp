// Signing and checking enveloped XML-DSig signatures: the libxml2 signer
// through the security facade (OpenSSL provider) against libxmlsec1 (in
// bench_peers), over the sample NF-e, the 990-item invoice and a
// cancellation event. Both sides sign the same template and check the same
// signed text, taking the key from the certificate the text carries; the
// parent makes the texts with our signer before any child starts. Each
// side loads its key before the clock runs. Besides, the 990-item invoice
// signed by a fresh process of ours against the xmlsec1 command line, each
// from the start of its process to the signed text.
//
// Targets: on the 990-item invoice, the warm median within 1.2 times
// libxmlsec1's for signing and for checking; on the sample NF-e and the
// event, the first call in a process within 1.5 times. libxmlsec1 starts
// its library, libxml2 and OpenSSL before its first call; ours does so
// when the facade is given its providers, also before the clock runs.
#include <memory>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/Harness.h"
#include "bench/NFeSamples.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"

namespace {

using namespace quil::bench;

const std::string Pfx = std::string(QUIL_TEST_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";
const std::string Password = "minhasenha";

// A case: its text and the elements the signature covers.
struct TCase {
  std::string Name;
  std::string DocElement;
  std::string InfElement;
};

const std::vector<TCase> Cases = {
    {"NFe", "NFe", "infNFe"}, {"Nota990", "NFe", "infNFe"}, {"Evento", "evento", "infEvento"}};

const TCase& CaseNamed(const std::string& Name) {
  for (const TCase& c : Cases)
    if (c.Name == Name) return c;
  throw std::runtime_error("no case " + Name);
}

std::string TextOf(const std::string& Name) {
  if (Name == "NFe") return ReadSample("nfe_layout4.xml");
  if (Name == "Nota990") return LargeInvoice();
  const std::string key = "35240506157250000116550010000001231123456789";
  return "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>42</idLote>"
         "<evento versao=\"1.00\"><infEvento Id=\"ID110111" +
         key + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + key +
         "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
         "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
         "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
         "<xJust>Cancelamento por erro de digitacao do valor</xJust></detEvento></infEvento>"
         "</evento></envEvento>";
}

// A facade with the OpenSSL provider and the libxml2 signer.
std::shared_ptr<quil::TDFeSSL> Facade() {
  auto ssl = std::make_shared<quil::TDFeSSL>();
  quil::InstalarDFeSSL(*ssl);
  ssl->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
  ssl->SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
  return ssl;
}

// Per case, in its folder: texto.xml (unsigned, our side's input),
// modelo.xml (the signed text with its values emptied, libxmlsec1's input)
// and assinado.xml (what both sides check).
void WriteCases() {
  const auto ssl = Facade();
  ssl->SetArquivoPFX(Pfx);
  ssl->SetSenha(Password);
  static const std::regex signature("<Signature[ >][\\s\\S]*?</Signature>\\s*");
  // A note signed anew is no longer the one its authority's protocol names:
  // the record would be refused by every check, ours first.
  static const std::regex protocol("<protNFe[ >][\\s\\S]*?</protNFe>\\s*");
  static const std::regex values("<(DigestValue|SignatureValue|X509Certificate)>[^<]*</");
  for (const TCase& c : Cases) {
    const std::string text = std::regex_replace(std::regex_replace(TextOf(c.Name), signature, ""), protocol, "");
    const std::string signed_ = ssl->Assinar(text, c.DocElement, c.InfElement);
    WriteCaseFile(c.Name, "texto.xml", text);
    WriteCaseFile(c.Name, "assinado.xml", signed_);
    WriteCaseFile(c.Name, "modelo.xml", std::regex_replace(signed_, values, "<$1></"));
  }
}

// Our signer with the certificate loaded.
TCall Sign(const std::string& Name) {
  const TCase& c = CaseNamed(Name);
  auto ssl = Facade();
  ssl->SetArquivoPFX(Pfx);
  ssl->SetSenha(Password);
  ssl->CarregarCertificado();
  auto text = std::make_shared<std::string>(ReadFile(CaseFolder(Name) + "/texto.xml"));
  return [ssl, text, c] {
    if (ssl->Assinar(*text, c.DocElement, c.InfElement).empty()) throw std::runtime_error("nothing signed");
  };
}

// Our check, which takes the key from the text's certificate each time.
TCall Verify(const std::string& Name) {
  const TCase& c = CaseNamed(Name);
  auto ssl = Facade();
  auto text = std::make_shared<std::string>(ReadFile(CaseFolder(Name) + "/assinado.xml"));
  return [ssl, text, c] {
    std::string error;
    if (!ssl->VerificarAssinatura(*text, error, c.InfElement)) throw std::runtime_error("not verified: " + error);
  };
}

std::vector<std::string> CommandLine(const TRun& Run) {
  return {"/usr/bin/xmlsec1",
          "--sign",
          "--pkcs12",
          Pfx,
          "--pwd",
          Password,
          "--id-attr:Id",
          "infNFe",
          "--output",
          "/dev/null",
          CaseFolder(Run.Case) + "/modelo.xml"};
}

// The comparisons of one operation: the 990-item invoice with its target,
// the other cases without one.
std::vector<TComparison> Operation(const std::string& Title, const std::string& Ours, const std::string& Peer) {
  TComparison large;
  large.Title = Title + ": the 990-item invoice";
  large.Cases = {"Nota990"};
  large.WarmUp = 5;
  large.WarmCalls = 21;
  large.Ours = {"ours", {quil::bench::Ours(Ours)}};
  large.Peers = {{{"libxmlsec1", {quil::bench::Peer(Peer)}}, std::nullopt, 1.2}};
  TComparison small = large;
  small.Title = Title;
  small.Cases = {"NFe", "Evento"};
  small.Peers.front().ColdTarget = 1.5;
  small.Peers.front().WarmTarget = std::nullopt;
  return {large, small};
}

}  // namespace

int main(int argc, char** argv) {
  Register("sign", Sign);
  Register("verify", Verify);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  SetParam("pfx", Pfx);
  SetParam("pfx-password", Password);
  WriteCases();
  std::vector<TComparison> comparisons = Operation("XML-DSig sign", "sign", "xmlsec1_sign");
  for (TComparison& c : Operation("XML-DSig check", "verify", "xmlsec1_verify")) comparisons.push_back(c);

  TComparison process;
  process.Title = "XML-DSig sign of the 990-item invoice, a fresh process: ours against the xmlsec1 command line";
  process.Clock = TClock::Wall;
  process.Modes = {TMode::Cold};
  process.Cases = {"Nota990"};
  TStep ours = Ours("sign");
  ours.ColdIsProcess = true;
  process.Ours = {"ours, key loading included", {ours}};
  process.Peers = {{{"xmlsec1 --sign", {Program("xmlsec1 --sign", CommandLine, false)}}, std::nullopt, std::nullopt}};
  comparisons.push_back(process);
  return Compare(comparisons);
}
