// Signing and checking enveloped XML-DSig signatures: the libxml2 signer
// through the security facade (OpenSSL provider) against libxmlsec1 called
// in this process, over the sample NF-e, the 990-item invoice and a
// cancellation event. Keys are loaded once on both sides; each run parses
// the text, and signing writes the signed document back. Both sides sign
// the same template and check the same signed text. The xmlsec1 command
// line on the large invoice is timed for information only.
//
// Target: on the 990-item invoice, within 1.2 times libxmlsec1's time
// (83% of its throughput) for signing and for checking.
#include <xmlsec/crypto.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "bench/BenchSupport.h"
#include "nfe/component/DFeSSL.h"
#include "security/InstalarDFeSSL.h"

namespace {

using quil::TDFeSSL;

const std::string kPfx = std::string(QUIL_SHARED_DATA_DIR) + "/certs/cert_cnpj_06157250000116_senha_minhasenha.pfx";

struct Documento {
  std::string Texto;       // unsigned, as our side gets it
  std::string Assinado;    // signed by our side
  std::string Modelo;      // the signed text with its three values emptied
  std::string docElement;  // where the block goes
  std::string infElement;  // what it signs
};

TDFeSSL& Assinador() {
  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL();
    quil::InstalarDFeSSL(*s);
    s->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
    s->SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
    s->SetArquivoPFX(kPfx);
    s->SetSenha("minhasenha");
    s->CarregarCertificado();
    return s;
  }();
  return *ssl;
}

// Checking leaves the facade without a certificate: a facade of its own.
TDFeSSL& Verificador() {
  static TDFeSSL* ssl = [] {
    auto* s = new TDFeSSL();
    quil::InstalarDFeSSL(*s);
    s->SetSSLCryptLib(quil::TSSLCryptLib::cryOpenSSL);
    s->SetSSLXmlSignLib(quil::TSSLXmlSignLib::xsLibXml2);
    return s;
  }();
  return *ssl;
}

Documento Preparar(std::string Texto, std::string docElement, std::string infElement) {
  static const std::regex assinatura("<Signature[ >][\\s\\S]*?</Signature>\\s*");
  static const std::regex valores("<(DigestValue|SignatureValue|X509Certificate)>[^<]*</");
  Documento d{std::regex_replace(Texto, assinatura, ""), "", "", std::move(docElement), std::move(infElement)};
  d.Assinado = Assinador().Assinar(d.Texto, d.docElement, d.infElement);
  d.Modelo = std::regex_replace(d.Assinado, valores, "<$1></");
  return d;
}

const Documento& Amostra() {
  static const Documento d = Preparar(quil::bench::ReadSample("nfe_layout4.xml"), "NFe", "infNFe");
  return d;
}

const Documento& Nota990() {
  static const Documento d = Preparar(quil::bench::LargeInvoice(), "NFe", "infNFe");
  return d;
}

const Documento& Evento() {
  static const Documento d = [] {
    const std::string chave = "35240506157250000116550010000001231123456789";
    return Preparar(
        "<envEvento xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><idLote>42</idLote>"
        "<evento versao=\"1.00\"><infEvento Id=\"ID110111" +
            chave + "01\"><cOrgao>35</cOrgao><tpAmb>2</tpAmb><CNPJ>06157250000116</CNPJ><chNFe>" + chave +
            "</chNFe><dhEvento>2024-05-01T13:45:00-03:00</dhEvento><tpEvento>110111</tpEvento>"
            "<nSeqEvento>1</nSeqEvento><verEvento>1.00</verEvento><detEvento versao=\"1.00\">"
            "<descEvento>Cancelamento</descEvento><nProt>135240000000001</nProt>"
            "<xJust>Cancelamento por erro de digitacao do valor</xJust></detEvento></infEvento>"
            "</evento></envEvento>",
        "evento", "infEvento");
  }();
  return d;
}

// --- libxmlsec1 ------------------------------------------------------------------------

xmlSecKeyPtr ChaveXmlsec() {
  static xmlSecKeyPtr chave = [] {
    ::xmlInitParser();
    if (xmlSecInit() < 0 || xmlSecCryptoAppInit(nullptr) < 0 || xmlSecCryptoInit() < 0)
      throw std::runtime_error("xmlsec could not start");
    xmlSecKeyPtr k = xmlSecCryptoAppKeyLoad(kPfx.c_str(), xmlSecKeyDataFormatPkcs12, "minhasenha", nullptr, nullptr);
    if (!k) throw std::runtime_error("xmlsec could not load the key");
    return k;
  }();
  return chave;
}

// The text parsed, its Id attributes registered, and the signature node
// signed or checked with the key loaded once.
bool Xmlsec(const std::string& Texto, bool Assinar) {
  xmlSecKeyPtr chave = ChaveXmlsec();
  xmlDocPtr doc = ::xmlReadMemory(Texto.data(), static_cast<int>(Texto.size()), nullptr, nullptr, XML_PARSE_NONET);
  if (!doc) throw std::runtime_error("libxml2 parse failed");
  const xmlChar* ids[] = {BAD_CAST "Id", nullptr};
  xmlSecAddIDs(doc, ::xmlDocGetRootElement(doc), ids);
  xmlNodePtr no = xmlSecFindNode(::xmlDocGetRootElement(doc), xmlSecNodeSignature, xmlSecDSigNs);
  xmlSecDSigCtxPtr contexto = xmlSecDSigCtxCreate(nullptr);
  contexto->signKey = xmlSecKeyDuplicate(chave);
  bool ok = false;
  if (Assinar) {
    ok = xmlSecDSigCtxSign(contexto, no) >= 0;
    xmlChar* saida = nullptr;
    int tamanho = 0;
    ::xmlDocDumpMemory(doc, &saida, &tamanho);
    benchmark::DoNotOptimize(saida);
    ::xmlFree(saida);
  } else {
    ok = xmlSecDSigCtxVerify(contexto, no) >= 0 && contexto->status == xmlSecDSigStatusSucceeded;
  }
  xmlSecDSigCtxDestroy(contexto);
  ::xmlFreeDoc(doc);
  return ok;
}

// --- The runs --------------------------------------------------------------------------

template <const Documento& (*Doc)()>
void AssinarQuil(benchmark::State& state) {
  const Documento& d = Doc();
  for (auto _ : state) benchmark::DoNotOptimize(Assinador().Assinar(d.Texto, d.docElement, d.infElement));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.Texto.size()));
}

template <const Documento& (*Doc)()>
void AssinarXmlsec(benchmark::State& state) {
  const Documento& d = Doc();
  for (auto _ : state)
    if (!Xmlsec(d.Modelo, true)) state.SkipWithError("xmlsec could not sign");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.Texto.size()));
}

template <const Documento& (*Doc)()>
void VerificarQuil(benchmark::State& state) {
  const Documento& d = Doc();
  std::string erro;
  for (auto _ : state)
    if (!Verificador().VerificarAssinatura(d.Assinado, erro, d.infElement)) state.SkipWithError(erro.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.Texto.size()));
}

template <const Documento& (*Doc)()>
void VerificarXmlsec(benchmark::State& state) {
  const Documento& d = Doc();
  for (auto _ : state)
    if (!Xmlsec(d.Assinado, false)) state.SkipWithError("xmlsec could not verify");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(d.Texto.size()));
}

// The command line signing the large invoice's template, process start-up
// and key loading included.
void AssinarNota990Xmlsec1(benchmark::State& state) {
  const std::string arquivo = "/tmp/quil-xmldsig-bench-modelo.xml";
  {
    FILE* f = std::fopen(arquivo.c_str(), "wb");
    if (!f) return state.SkipWithError("no scratch file");
    std::fwrite(Nota990().Modelo.data(), 1, Nota990().Modelo.size(), f);
    std::fclose(f);
  }
  const std::string comando = "xmlsec1 --sign --pkcs12 '" + kPfx +
                              "' --pwd minhasenha --id-attr:Id infNFe --output /dev/null " + arquivo + " 2>/dev/null";
  for (auto _ : state)
    if (std::system(comando.c_str()) != 0) state.SkipWithError("xmlsec1 failed");
  std::remove(arquivo.c_str());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Nota990().Texto.size()));
}

BENCHMARK(AssinarXmlsec<Amostra>)->Name("AssinarNFe/libxmlsec1");
BENCHMARK(AssinarQuil<Amostra>)->Name("AssinarNFe/Quil");
BENCHMARK(AssinarXmlsec<Nota990>)->Name("AssinarNota990/libxmlsec1")->Unit(benchmark::kMillisecond);
BENCHMARK(AssinarQuil<Nota990>)->Name("AssinarNota990/Quil")->Unit(benchmark::kMillisecond);
BENCHMARK(AssinarXmlsec<Evento>)->Name("AssinarEvento/libxmlsec1");
BENCHMARK(AssinarQuil<Evento>)->Name("AssinarEvento/Quil");
BENCHMARK(VerificarXmlsec<Amostra>)->Name("VerificarNFe/libxmlsec1");
BENCHMARK(VerificarQuil<Amostra>)->Name("VerificarNFe/Quil");
BENCHMARK(VerificarXmlsec<Nota990>)->Name("VerificarNota990/libxmlsec1")->Unit(benchmark::kMillisecond);
BENCHMARK(VerificarQuil<Nota990>)->Name("VerificarNota990/Quil")->Unit(benchmark::kMillisecond);
BENCHMARK(VerificarXmlsec<Evento>)->Name("VerificarEvento/libxmlsec1");
BENCHMARK(VerificarQuil<Evento>)->Name("VerificarEvento/Quil");
BENCHMARK(AssinarNota990Xmlsec1)->Name("AssinarNota990Linha/xmlsec1")->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) { return quil::bench::RunAgainst(argc, argv, "Quil", "libxmlsec1", 83); }
