#pragma once
// What the tests of the libxml2 signer share: a facade with the OpenSSL
// provider and the signer, loaded with a data certificate, and the document
// component over them; xmlsec1 signing
// and verifying over the same files; the signature values read back by
// python3-lxml; xmllint against the schemas of the project's data; and the
// documents signed (the NF-e samples, an event, a voiding).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "nfe/component/DFeSSL.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/writer/ini/ConversoresNFe.h"
#include "security/InstalarDFeSSL.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/common/TlsPeers.h"

namespace quil::test {

inline const std::string kEsquemasPL009 = std::string(QUIL_DATA_DIR) + "/nfe-schemas/PL_009_V4/";
inline const std::string kPfxCNPJ = DataPfx("cert_cnpj_06157250000116_senha_minhasenha.pfx");
inline const std::string kPfxCPF = DataPfx("cert_cpf_90483926086_minhasenha.pfx");

// A facade that signs through libxml2 with the OpenSSL provider and a data
// certificate.
struct FacadeXml {
  explicit FacadeXml(const std::string& APfx = kPfxCNPJ, const std::string& ASenha = "minhasenha") {
    InstalarDFeSSL(SSL);
    SSL.SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
    SSL.SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
    SSL.SetArquivoPFX(APfx);
    SSL.SetSenha(ASenha);
  }
  TDFeSSL SSL;
};

// The document component signing and checking through the libxml2 signer
// with the OpenSSL provider, the XML writer and the INI converters plugged
// in, saving nothing; with APfx, that certificate is its own.
inline void PrepararComponente(TQuilNFe& ANFe, const std::string& APfx = "") {
  InstalarConversoresNFe(ANFe);
  InstalarDFeSSL(ANFe.SSL());
  TConfiguracoesNFe& conf = *ANFe.Configuracoes();
  conf.Geral()->SetSSLCryptLib(TSSLCryptLib::cryOpenSSL);
  conf.Geral()->SetSSLXmlSignLib(TSSLXmlSignLib::xsLibXml2);
  conf.Arquivos()->SetSalvar(false);
  if (APfx.empty()) return;
  conf.Certificados()->SetArquivoPFX(APfx);
  conf.Certificados()->SetSenha("minhasenha");
}

// xmlsec1 with the element of that Id as the signed one (a plain name or
// namespace:name; none for a reference to the whole document).
inline int Xmlsec1Verifica(const std::string& Arquivo, const std::string& IdNode) {
  std::vector<std::string> argv = {"/bin/sh", "-c",       "exec \"$0\" \"$@\" 2>/dev/null",
                                   "xmlsec1", "--verify", "--insecure"};
  if (!IdNode.empty()) argv.insert(argv.end(), {"--id-attr:Id", IdNode});
  argv.push_back(Arquivo);
  return Run(argv).ExitStatus;
}

// xmlsec1 fills the template of the file with the PFX's key and certificate.
inline std::string Xmlsec1Assina(const std::string& Arquivo, const std::string& IdNode,
                                 const std::string& Pfx = kPfxCNPJ) {
  return Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--sign", "--pkcs12", Pfx, "--pwd",
              "minhasenha", "--id-attr:Id", IdNode, Arquivo})
      .Output;
}

// What xmlsec1 digests for the first reference of the file's signature:
// the canonical form of the element the reference names, as it stands.
inline std::string Xmlsec1Canonico(const std::string& Arquivo, const std::string& IdNode) {
  const std::string saida = Run({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>/dev/null", "xmlsec1", "--verify", "--insecure",
                                 "--id-attr:Id", IdNode, "--store-references", "--print-debug", Arquivo})
                                .Output;
  constexpr std::string_view inicio = "== PreDigest data - start buffer:\n", fim = "\n== PreDigest data - end buffer";
  const size_t de = saida.find(inicio);
  if (de == std::string::npos) return {};
  const size_t ate = saida.find(fim, de + inicio.size());
  return ate == std::string::npos ? std::string() : saida.substr(de + inicio.size(), ate - de - inicio.size());
}

// The values of each XML-DSig Signature, as python3-lxml reads them: the
// reference, then DigestValue, SignatureValue and X509Certificate in
// hexadecimal of their Base64-decoded bytes.
inline std::vector<std::string> ValoresDaAssinatura(const std::string& Xml) {
  return Lines(RunPython(R"(
import base64, sys
from lxml import etree
raiz = etree.fromstring(sys.stdin.buffer.read())
ns = {'ds': 'http://www.w3.org/2000/09/xmldsig#'}
for assinatura in raiz.iter('{http://www.w3.org/2000/09/xmldsig#}Signature'):
    print(assinatura.find('.//ds:Reference', ns).get('URI'))
    for nome in ('DigestValue', 'SignatureValue', 'X509Certificate'):
        print(base64.b64decode(assinatura.find('.//ds:' + nome, ns).text or '').hex())
)",
                         {}, WithInput(Xml))
                   .Output);
}

// python3-lxml's Canonical XML of the element named in the document (its
// first one), or of the whole document without a name; lxml gives the
// inherited declarations of an element whose children hold only text.
inline std::string CanonicoDoLxml(const std::string& AXml, const std::string& ANome) {
  return RunPython(R"(
import sys
from lxml import etree
raiz = etree.fromstring(sys.stdin.buffer.read())
nome = sys.argv[1]
alvo = raiz.getroottree() if not nome else next(e for e in raiz.iter() if etree.QName(e).localname == nome)
sys.stdout.buffer.write(etree.tostring(alvo, method='c14n', with_comments=False, **({} if not nome else {'with_tail': False})))
)",
                   {ANome}, WithInput(AXml))
      .Output;
}

// The text with every Signature block (unprefixed) taken out.
inline std::string SemAssinatura(const std::string& Xml) {
  static const std::regex assinatura("<Signature[ >][\\s\\S]*?</Signature>\\s*");
  return std::regex_replace(Xml, assinatura, "");
}

// The nfeProc with the digVal of its protocol made ADigest, or else the
// DigestValue of its note's signature (the first in the text). The samples'
// protocols name the notes they were issued for, whose texts the samples
// have since changed: a note signed anew here has a digest of its own, and
// the authority's protocol of that note would carry it.
inline std::string ComDigestNoProtocolo(const std::string& Xml, std::string ADigest = "") {
  static const std::regex digest("<DigestValue>([^<]*)</DigestValue>");
  std::smatch achado;
  if (ADigest.empty() && std::regex_search(Xml, achado, digest)) ADigest = achado[1].str();
  if (ADigest.empty()) return Xml;
  static const std::regex digVal("<digVal>[^<]*</digVal>");
  return std::regex_replace(Xml, digVal, "<digVal>" + ADigest + "</digVal>");
}

// The signed text as a template again: its three values emptied.
inline std::string ComoModelo(const std::string& Xml) {
  static const std::regex valores("<(DigestValue|SignatureValue|X509Certificate)>[^<]*</");
  return std::regex_replace(Xml, valores, "<$1></");
}

// xmllint against a schema of the shared package: its verdict and its
// messages without the file name, the line and the value refused.
struct VereditoXmllint {
  bool Valido = false;
  std::vector<std::string> Erros;
};
inline VereditoXmllint Xmllint(const std::string& Esquema, const std::string& Arquivo) {
  const RunResult saida = RunShell("xmllint --noout --schema '" + Esquema + "' '" + Arquivo + "' 2>&1");
  VereditoXmllint veredito{saida.ExitStatus == 0, {}};
  // A message goes on over the lines of a value that holds line breaks.
  static const std::regex lugar("^[^:]*:[0-9]+: "), valor("The value '[\\s\\S]*' is not");
  std::vector<std::string> mensagens;
  for (const std::string& linha : Lines(saida.Output)) {
    if (std::regex_search(linha, lugar) || linha.starts_with(Arquivo) || mensagens.empty())
      mensagens.push_back(std::regex_replace(linha, lugar, ""));
    else
      mensagens.back() += "\n" + linha;
  }
  for (const std::string& mensagem : mensagens)
    if (mensagem.find("Schemas validity error") != std::string::npos)
      veredito.Erros.push_back(std::regex_replace(mensagem, valor, "The value is not"));
  return veredito;
}

}  // namespace quil::test
