// Any bytes as a received document whose signature the security facade
// checks through the libxml2 signer and the OpenSSL provider. The check
// answers true, or false with one of its messages, and never raises:
// whatever a document carries (an unknown signature method, a missing
// element, a canonical form libxml2 refuses, an empty value) is an answer.
// The facade holds no certificate afterwards and never falls back to a
// configured one (it has none). Nothing may escape, and nothing may leak.
//
// Input: the first byte picks the signed element, the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/FacadeXmlFuzz.h"

namespace {

using quil::fuzz::Comeca;
using quil::fuzz::Exigir;

// What a refused document is told: that it cannot be read, that its
// signature is not where the layout puts it or says what it does in another
// way (each refusal names what it found), or that a value does not match.
bool MensagemDaVerificacao(std::string_view Mensagem) {
  static constexpr std::string_view inicios[] = {
      "Erro: Falha ao interpretar o XML \"xmlParseDoc\"",
      "Mais de um elemento \"",
      "Instrução de processamento \"",
      "Assinatura fora do lugar: deve ser o último elemento de \"",
      "Estrutura da assinatura inválida: ",
      "CanonicalizationMethod não suportado: \"",
      "Transform não suportado: \"",
      "Transform com parâmetros não suportado: \"",
      "DigestMethod não suportado: \"",
      "URI da Reference não suportada: \"",
      "Nenhum elemento com Id \"",
      "Reference \"",
      "DigestValue não confere. Conteúdo de \"",
      "Base64 inválido em ",
      "Digest Algorithm, \"",
      "Elemento \"",
  };
  static constexpr std::string_view inteiras[] = {
      "Erro: Falha ao localizar o nó Raiz",
      "Erro: Falha ao localizar o nó de Assinatura",
      "XML com declaração de tipo de documento (DOCTYPE) não é aceito",
      "Mais de uma assinatura no XML",
      "Mais de uma Reference na assinatura",
      "Transforms devem ser enveloped-signature e Canonical XML 1.0",
      "SignatureValue não confere com o certificado do XML",
      "X509Certificate do XML inválido",
      "X509Certificate do XML não tem chave RSA",
      "Não foi possivel recuperar o \"Digest Algorithm\" do XML",
      "Erro ao aplicar transformação C14N",
      "DigestValue vazio na assinatura",
      "SignatureValue vazio na assinatura",
  };
  for (std::string_view inicio : inicios)
    if (Comeca(Mensagem, inicio)) return true;
  for (std::string_view inteira : inteiras)
    if (Mensagem == inteira) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string elementos[] = {"infNFe", "infEvento", "infInut", "infProt", ""};
  const std::string_view entrada(reinterpret_cast<const char*>(data), size);
  const std::string& elemento = entrada.empty() ? elementos[0] : elementos[static_cast<uint8_t>(entrada[0]) % 5];
  const std::string_view xml = entrada.empty() ? entrada : entrada.substr(1);
  quil::TDFeSSL& ssl = quil::fuzz::FacadeXml();
  try {
    std::string erro = "erro anterior";
    const bool valida = ssl.VerificarAssinatura(xml, erro, elemento);
    Exigir(valida ? erro.empty() : MensagemDaVerificacao(erro));
  } catch (...) {
    std::abort();
  }
  Exigir(!ssl.CertificadoLido() && ssl.DadosCertificado().NumeroSerie().empty() &&
         ssl.DadosCertificado().DER64base().empty());
  return 0;
}
