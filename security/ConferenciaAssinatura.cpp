#include "security/detail/ConferenciaAssinatura.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <ctime>
#include <initializer_list>
#include <span>
#include <vector>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "nfe/component/DFeException.h"
#include "nfe/component/QuilNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "security/detail/XmlAssinatura.h"
#include "xml/QuilXmlDocument.h"

namespace quil::detail {

namespace {

constexpr std::string_view kC14N = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315";
constexpr std::string_view kC14NComComentarios = "http://www.w3.org/TR/2001/REC-xml-c14n-20010315#WithComments";
constexpr std::string_view kEnveloped = "http://www.w3.org/2000/09/xmldsig#enveloped-signature";
constexpr std::string_view kXmlDSigMore = "http://www.w3.org/2001/04/xmldsig-more#";
constexpr std::string_view kTransformsDoLayout = "Transforms devem ser enveloped-signature e Canonical XML 1.0";

struct TAlgoritmo {
  std::string_view Uri;
  TSSLDgst Digest;
};

constexpr TAlgoritmo kMetodosAssinatura[] = {
    {"http://www.w3.org/2000/09/xmldsig#rsa-sha1", TSSLDgst::dgstSHA1},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256", TSSLDgst::dgstSHA256},
    {"http://www.w3.org/2001/04/xmldsig-more#rsa-sha512", TSSLDgst::dgstSHA512},
};
constexpr TAlgoritmo kMetodosDigest[] = {
    {"http://www.w3.org/2000/09/xmldsig#sha1", TSSLDgst::dgstSHA1},
    {"http://www.w3.org/2001/04/xmlenc#sha256", TSSLDgst::dgstSHA256},
    {"http://www.w3.org/2001/04/xmlenc#sha512", TSSLDgst::dgstSHA512},
};

size_t TamanhoDoDigest(TSSLDgst ADigest) {
  switch (ADigest) {
    case TSSLDgst::dgstSHA256:
      return 32;
    case TSSLDgst::dgstSHA512:
      return 64;
    default:
      return 20;
  }
}

const TAlgoritmo* Algoritmo(std::span<const TAlgoritmo> ALista, std::string_view AUri) {
  for (const TAlgoritmo& algoritmo : ALista)
    if (algoritmo.Uri == AUri) return &algoritmo;
  return nullptr;
}

bool Elemento(const xmlNode* ANo) { return ANo && ANo->type == XML_ELEMENT_NODE; }

bool Chamado(const xmlNode* ANo, std::string_view ANome) { return Elemento(ANo) && XmlLocalName(ANo) == ANome; }

bool DoXmlDSig(const xmlNode* ANo, std::string_view ANome) {
  return Chamado(ANo, ANome) && ANo->ns && Texto(ANo->ns->href) == kNamespaceXmlDSig;
}

std::vector<xmlNodePtr> Elementos(xmlNodePtr APai) {
  std::vector<xmlNodePtr> elementos;
  for (xmlNodePtr no = APai->children; no; no = no->next)
    if (Elemento(no)) elementos.push_back(no);
  return elementos;
}

// The elements of APai, of the XML-DSig namespace, named as listed, in this
// order and no others.
bool Sequencia(xmlNodePtr APai, std::initializer_list<std::string_view> ANomes, std::vector<xmlNodePtr>& AFilhos) {
  AFilhos = Elementos(APai);
  if (AFilhos.size() != ANomes.size()) return false;
  size_t i = 0;
  for (std::string_view nome : ANomes)
    if (!DoXmlDSig(AFilhos[i++], nome)) return false;
  return true;
}

// The attribute's value, an empty text when it is not there; APresente
// says which.
std::string Atributo(xmlNodePtr ANo, const char* ANome, bool* APresente = nullptr) {
  xmlChar* valor = quil::xmlGetNoNsProp(ANo, reinterpret_cast<const xmlChar*>(ANome));
  if (APresente) *APresente = valor != nullptr;
  std::string texto(Texto(valor));
  if (valor) quil::xmlFree(valor);
  return texto;
}

std::string Aspas(std::string_view ATexto) { return "\"" + std::string(ATexto) + "\""; }

std::string EstruturaInvalida(std::string_view AEsperado) {
  return "Estrutura da assinatura inválida: " + std::string(AEsperado);
}

// The bytes of the element's Base64 text, which may have blanks between its
// characters (line breaks every so many, as some signers write it) and
// nothing else; false for any other text.
bool Base64(xmlNodePtr ANo, std::string& ABytes) {
  std::string texto = Conteudo(ANo);
  std::erase_if(texto, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  return DecodeBase64Exact(texto, ABytes);
}

std::string Base64Invalido(std::string_view AElemento) {
  return "Base64 inválido em " + std::string(AElemento) + " da assinatura";
}

// What lies below the root that a check must see: the Signature elements
// (any namespace), the processing instructions, and the elements that an
// Id of the value looked for names.
struct TVarredura {
  std::vector<xmlNodePtr> Assinaturas;
  std::vector<xmlNodePtr> Instrucoes;
  std::vector<xmlNodePtr> ComId;
};

bool TemId(xmlNodePtr ANo, std::string_view AId) {
  for (xmlAttrPtr a = ANo->properties; a; a = a->next) {
    if (LowerCase(Texto(a->name)) != "id") continue;
    if (Conteudo(reinterpret_cast<xmlNodePtr>(a)) == AId) return true;
  }
  return false;
}

void Varrer(xmlNodePtr ARaiz, std::string_view AId, TVarredura& AVarredura) {
  xmlNodePtr no = ARaiz;
  while (no) {
    if (no->type == XML_PI_NODE) AVarredura.Instrucoes.push_back(no);
    if (Elemento(no)) {
      if (XmlLocalName(no) == "Signature") AVarredura.Assinaturas.push_back(no);
      if (!AId.empty() && TemId(no, AId)) AVarredura.ComId.push_back(no);
      if (no->children) {
        no = no->children;
        continue;
      }
    }
    while (no != ARaiz && !no->next) no = no->parent;
    if (no == ARaiz) break;
    no = no->next;
  }
}

// The authority's answer that a stored record keeps beside the signed
// element (procEventoNFe: evento and retEvento; procInutNFe: inutNFe and
// retInutNFe; nfeProc: NFe and protNFe). It may hold an element of the
// signed element's name and a signature of its own, both the authority's:
// the document element only when nothing else holds that name (a check
// of the authority's own protocol).
bool RespostaDaAutoridade(const xmlNode* ANo) {
  return Chamado(ANo, "retEvento") || Chamado(ANo, "retInutNFe") || Chamado(ANo, "protNFe");
}

// The trimmed text of the first child of AGrupo named ANome, as the reader
// of the record finds it: the NF-e reader by the local name in the
// layout's namespace or in none, the event and voiding readers by the local
// name alone. Empty when absent.
std::string CampoDoGrupo(xmlNodePtr AGrupo, std::string_view ANome, bool ADoLeiaute) {
  if (!AGrupo) return {};
  for (xmlNodePtr no : Elementos(AGrupo)) {
    if (!Chamado(no, ANome)) continue;
    if (ADoLeiaute && no->ns && Texto(no->ns->href) != NAME_SPACE_NFE) continue;
    return Trim(Conteudo(no));
  }
  return {};
}

// Every answer of the authority that a stored record keeps beside the
// signed element names that element (RespostaDaAutoridade.h): an nfeProc's
// protNFe its NFe, a procEventoNFe's retEvento its evento, a procInutNFe's
// retInutNFe its inutNFe. Empty when they do, or when the element signed is
// none of those.
std::string RespostaDeOutroDocumento(xmlNodePtr ARaiz, xmlNodePtr ADocumento, xmlNodePtr AAssinado,
                                     const TAssinaturaLida& AAssinatura) {
  if (ADocumento == ARaiz || !AAssinado) return {};
  const std::string_view assinado = XmlLocalName(AAssinado);
  const bool nfe = assinado == "infNFe";
  const std::string_view resposta = nfe                       ? "protNFe"
                                    : assinado == "infEvento" ? "retEvento"
                                    : assinado == "infInut"   ? "retInutNFe"
                                                              : "";
  if (resposta.empty()) return {};
  const auto grupo = [](xmlNodePtr APai, std::string_view ANome) -> xmlNodePtr {
    for (xmlNodePtr no : Elementos(APai))
      if (Chamado(no, ANome)) return no;
    return nullptr;
  };
  const TCampoDoGrupo pedido = [&](std::string_view ANome) { return CampoDoGrupo(AAssinado, ANome, false); };
  if (nfe) {
    // The reader takes an nfeProc's one protocol in the layout's namespace
    // or in none; of two, neither.
    int protocolos = 0;
    for (xmlNodePtr filho : Elementos(ARaiz))
      if (filho != ADocumento && Chamado(filho, resposta) && (!filho->ns || Texto(filho->ns->href) == NAME_SPACE_NFE))
        ++protocolos;
    if (protocolos > 1) return std::string(SMaisDeUmProtNFe);
  }
  for (xmlNodePtr filho : Elementos(ARaiz)) {
    if (filho == ADocumento || !Chamado(filho, resposta)) continue;
    std::string erro;
    if (nfe) {
      xmlNodePtr infProt = grupo(filho, "infProt");
      erro = ProtocoloDeOutraNFe(Atributo(AAssinado, "Id"), EncodeBase64(AAssinatura.DigestValue),
                                 CampoDoGrupo(infProt, "chNFe", true), CampoDoGrupo(infProt, "digVal", true));
    } else {
      xmlNodePtr inf = grupo(filho, assinado);
      const TCampoDoGrupo retorno = [&](std::string_view ANome) { return CampoDoGrupo(inf, ANome, false); };
      erro =
          assinado == "infEvento" ? RetornoDeOutroEvento(pedido, retorno) : RetornoDeOutraInutilizacao(pedido, retorno);
    }
    if (!erro.empty()) return erro;
  }
  return {};
}

// The document element and the signed element for the element named
// ANome: the root when it has a child of that name, else the one child of
// the root that has (an answer of the authority only when no other child
// has); in it, its one child of that name.
std::string LocalizarDocumento(xmlNodePtr ARaiz, std::string_view ANome, xmlNodePtr& ADocumento,
                               xmlNodePtr& AAssinado) {
  const auto assinados = [ANome](xmlNodePtr APai) {
    std::vector<xmlNodePtr> filhos;
    for (xmlNodePtr no : Elementos(APai))
      if (Chamado(no, ANome)) filhos.push_back(no);
    return filhos;
  };
  std::vector<xmlNodePtr> documentos;
  if (!assinados(ARaiz).empty()) documentos.push_back(ARaiz);
  std::vector<xmlNodePtr> respostas;
  for (xmlNodePtr filho : Elementos(ARaiz))
    if (!assinados(filho).empty()) (RespostaDaAutoridade(filho) ? respostas : documentos).push_back(filho);
  if (documentos.empty()) documentos = std::move(respostas);
  if (documentos.empty()) return std::string(kErroNoAssinatura);
  const std::string repetido = "Mais de um elemento " + Aspas(ANome) + " no XML: não se sabe qual foi assinado";
  if (documentos.size() > 1) return repetido;
  const std::vector<xmlNodePtr> filhos = assinados(documentos.front());
  if (filhos.size() > 1) return repetido;
  // A reader looks the element up in its document's namespace: one of
  // another is not the one it reads.
  const auto espaco = [](xmlNodePtr ANo) { return ANo->ns ? Texto(ANo->ns->href) : std::string_view(); };
  if (espaco(filhos.front()) != espaco(documentos.front()))
    return "Elemento " + Aspas(ANome) + " fora do namespace do documento";
  ADocumento = documentos.front();
  AAssinado = filhos.front();
  return {};
}

// The signature of the document element: its last child, after the signed
// element (when there is one). Any other Signature is refused, save the
// enveloped one of another child of the root.
std::string LocalizarSignature(xmlNodePtr ARaiz, xmlNodePtr ADocumento, xmlNodePtr AAssinado,
                               const TVarredura& AVarredura, xmlNodePtr& ASignature) {
  const std::vector<xmlNodePtr> filhos = Elementos(ADocumento);
  xmlNodePtr ultimo = filhos.empty() ? nullptr : filhos.back();
  if (!Chamado(ultimo, "Signature")) {
    for (xmlNodePtr filho : filhos)
      if (Chamado(filho, "Signature"))
        return "Assinatura fora do lugar: deve ser o último elemento de " + Aspas(XmlQualifiedName(ADocumento));
    return std::string(kErroNoAssinatura);
  }
  if (AAssinado && AAssinado == ultimo) return std::string(kErroNoAssinatura);
  for (xmlNodePtr outra : AVarredura.Assinaturas) {
    if (outra == ultimo) continue;
    const bool deOutroDocumento = ADocumento != ARaiz && outra->parent != ADocumento && outra->parent->parent == ARaiz;
    if (!deOutroDocumento) return "Mais de uma assinatura no XML";
  }
  if (!DoXmlDSig(ultimo, "Signature")) return std::string(kErroNoAssinatura);
  ASignature = ultimo;
  return {};
}

// "Digest Algorithm, ... não suportado" names the algorithm as the
// signature method's text has it: the name after the namespace of the
// XML-DSig methods, or the whole of any other.
std::string MetodoDeAssinaturaNaoSuportado(std::string_view AUri) {
  if (AUri.empty()) return "Não foi possivel recuperar o \"Digest Algorithm\" do XML";
  std::string nome(AUri);
  for (std::string_view espaco : {kNamespaceXmlDSig, kXmlDSigMore}) {
    if (!AUri.starts_with(espaco)) continue;
    const std::string sufixo = LowerCase(AUri.substr(espaco.size()));
    if (sufixo != "rsa-sha1" && sufixo != "rsa-sha256" && sufixo != "rsa-sha512") nome = sufixo;
  }
  return "Digest Algorithm, " + Aspas(nome) + " não suportado";
}

// Enveloped-signature, then Canonical XML 1.0: the two the layout's schema
// allows, and the two a document read and written again carries (its
// signature record keeps no others). Another list, however sound, would
// not verify once the document is written again.
std::string LerTransforms(xmlNodePtr ATransforms) {
  const std::vector<xmlNodePtr> transforms = Elementos(ATransforms);
  for (xmlNodePtr transform : transforms) {
    if (!DoXmlDSig(transform, "Transform")) return EstruturaInvalida("Transforms deve ter só elementos Transform");
    const std::string algoritmo = Atributo(transform, "Algorithm");
    if (algoritmo != kEnveloped && algoritmo != kC14N) return "Transform não suportado: " + Aspas(algoritmo);
    if (!Elementos(transform).empty()) return "Transform com parâmetros não suportado: " + Aspas(algoritmo);
  }
  if (transforms.size() != 2 || Atributo(transforms.front(), "Algorithm") != kEnveloped ||
      Atributo(transforms.back(), "Algorithm") != kC14N)
    return std::string(kTransformsDoLayout);
  return {};
}

// The block's elements and algorithms, and its Reference's URI.
std::string LerBloco(xmlNodePtr ASignature, TAssinaturaLida& AAssinatura, std::string& AURI, bool& ATemURI) {
  std::vector<xmlNodePtr> bloco, info, referencia, chave, dados;
  if (!Sequencia(ASignature, {"SignedInfo", "SignatureValue", "KeyInfo"}, bloco))
    return EstruturaInvalida("esperados SignedInfo, SignatureValue e KeyInfo");
  int referencias = 0;
  for (xmlNodePtr filho : Elementos(bloco[0])) referencias += DoXmlDSig(filho, "Reference") ? 1 : 0;
  if (referencias > 1) return "Mais de uma Reference na assinatura";
  if (!Sequencia(bloco[0], {"CanonicalizationMethod", "SignatureMethod", "Reference"}, info))
    return EstruturaInvalida("esperados CanonicalizationMethod, SignatureMethod e Reference em SignedInfo");
  if (!Sequencia(bloco[2], {"X509Data"}, chave) || !Sequencia(chave[0], {"X509Certificate"}, dados))
    return EstruturaInvalida("esperado um X509Data com um X509Certificate em KeyInfo");

  const std::string canonicalizacao = Atributo(info[0], "Algorithm");
  if (canonicalizacao != kC14N && canonicalizacao != kC14NComComentarios)
    return "CanonicalizationMethod não suportado: " + Aspas(canonicalizacao);
  const std::string metodo = Atributo(info[1], "Algorithm");
  const TAlgoritmo* assinatura = Algoritmo(kMetodosAssinatura, metodo);
  if (!assinatura) return MetodoDeAssinaturaNaoSuportado(metodo);

  const std::vector<xmlNodePtr> filhosReferencia = Elementos(info[2]);
  if (filhosReferencia.empty() || !DoXmlDSig(filhosReferencia.front(), "Transforms"))
    return std::string(kTransformsDoLayout);
  if (!Sequencia(info[2], {"Transforms", "DigestMethod", "DigestValue"}, referencia))
    return EstruturaInvalida("esperados Transforms, DigestMethod e DigestValue em Reference");
  if (std::string erro = LerTransforms(referencia[0]); !erro.empty()) return erro;
  const std::string metodoDigest = Atributo(referencia[1], "Algorithm");
  const TAlgoritmo* digest = Algoritmo(kMetodosDigest, metodoDigest);
  if (!digest) return "DigestMethod não suportado: " + Aspas(metodoDigest);

  AAssinatura.SignedInfo = bloco[0];
  AAssinatura.SignedInfoComComentarios = canonicalizacao == kC14NComComentarios;
  AAssinatura.DigestAssinatura = assinatura->Digest;
  AAssinatura.DigestReferencia = digest->Digest;
  std::string certificado;
  if (!Base64(referencia[2], AAssinatura.DigestValue)) return Base64Invalido("DigestValue");
  if (!Base64(bloco[1], AAssinatura.SignatureValue)) return Base64Invalido("SignatureValue");
  if (!Base64(dados[0], certificado)) return Base64Invalido("X509Certificate");
  if (AAssinatura.DigestValue.empty()) return "DigestValue vazio na assinatura";
  if (AAssinatura.SignatureValue.empty()) return "SignatureValue vazio na assinatura";
  AAssinatura.X509Certificate = EncodeBase64(certificado);
  AURI = Atributo(info[2], "URI", &ATemURI);
  return {};
}

// The bytes are one DER certificate, nothing after it, whose dates read as
// dates (they are not checked against the clock); ARSA says whether its key
// is an RSA key (PKCS#1 signatures).
bool CertificadoInteiro(std::string_view ADer, bool& ARSA) {
  const auto* p = reinterpret_cast<const unsigned char*>(ADer.data());
  X509* certificado = d2i_X509(nullptr, &p, static_cast<long>(ADer.size()));
  if (!certificado) return false;
  const EVP_PKEY* chave = X509_get0_pubkey(certificado);
  ARSA = chave && EVP_PKEY_get_base_id(chave) == EVP_PKEY_RSA;
  tm data{};
  const bool datas = ASN1_TIME_to_tm(X509_get0_notBefore(certificado), &data) == 1 &&
                     ASN1_TIME_to_tm(X509_get0_notAfter(certificado), &data) == 1;
  X509_free(certificado);
  return datas && p == reinterpret_cast<const unsigned char*>(ADer.data()) + ADer.size();
}

}  // namespace

std::string LerAssinatura(xmlDocPtr ADoc, std::string_view infElement, TAssinaturaLida& AAssinatura) {
  AAssinatura = {};
  xmlNodePtr raiz = quil::xmlDocGetRootElement(ADoc);
  if (!raiz) return std::string(kErroNoRaiz);
  if (ADoc->intSubset || ADoc->extSubset) return "XML com declaração de tipo de documento (DOCTYPE) não é aceito";

  std::string nome(Trim(infElement));
  if (const size_t doisPontos = nome.find(':'); doisPontos != std::string::npos) nome.erase(0, doisPontos + 1);
  xmlNodePtr documento = raiz, assinado = nullptr, signature = nullptr;
  if (!nome.empty())
    if (std::string erro = LocalizarDocumento(raiz, nome, documento, assinado); !erro.empty()) return erro;
  TVarredura varredura;
  Varrer(raiz, {}, varredura);
  if (!varredura.Instrucoes.empty())
    return "Instrução de processamento " + Aspas(Texto(varredura.Instrucoes.front()->name)) + " no XML";
  if (std::string erro = LocalizarSignature(raiz, documento, assinado, varredura, signature); !erro.empty())
    return erro;

  std::string uri;
  bool temURI = false;
  if (std::string erro = LerBloco(signature, AAssinatura, uri, temURI); !erro.empty()) return erro;
  AAssinatura.Signature = signature;
  const std::string naoAponta = "Reference " + Aspas(uri) + " não aponta para o elemento " +
                                Aspas(nome.empty() ? XmlQualifiedName(raiz) : nome) + " do documento";
  if (!temURI || (!uri.empty() && (uri.front() != '#' || uri.size() == 1 || uri.starts_with("#xpointer("))))
    return "URI da Reference não suportada: " + Aspas(uri);
  if (uri.empty()) {
    // The whole document: only the root's own signature covers it all.
    if (documento != raiz) return naoAponta;
    AAssinatura.Assinado = nullptr;
    return {};
  }

  const std::string id = uri.substr(1);
  TVarredura comId;
  Varrer(raiz, id, comId);
  if (comId.ComId.empty()) return "Nenhum elemento com Id " + Aspas(id) + " no XML";
  if (comId.ComId.size() > 1) return "Mais de um elemento com Id " + Aspas(id) + " no XML";
  xmlNodePtr referido = comId.ComId.front();
  if (nome.empty()) {
    // The element the reference names, where the layout would put it.
    nome = XmlLocalName(referido);
    xmlNodePtr outra = nullptr;
    if (std::string erro = LocalizarDocumento(raiz, nome, documento, assinado); !erro.empty()) return erro;
    if (std::string erro = LocalizarSignature(raiz, documento, assinado, varredura, outra); !erro.empty()) return erro;
    if (outra != signature) return "Mais de uma assinatura no XML";
  }
  if (referido != assinado || Atributo(assinado, "Id") != id)
    return "Reference " + Aspas(uri) + " não aponta para o elemento " + Aspas(nome) + " do documento";
  AAssinatura.Assinado = assinado;
  AAssinatura.Documento = documento;
  return {};
}

std::string ConferirAssinatura(TDFeSSL& ASSL, xmlDocPtr ADoc, const TAssinaturaLida& AAssinatura,
                               std::string_view infElement, std::string_view ACertificado) {
  // A document libxml2 cannot put in canonical form (a relative namespace
  // URI, say) is the document's fault: an answer, not an exception.
  std::string canonico, signedInfo;
  try {
    canonico = CanonC14n(ADoc, AAssinatura.Assinado, AAssinatura.Signature);
    signedInfo = CanonC14n(ADoc, AAssinatura.SignedInfo, nullptr, AAssinatura.SignedInfoComComentarios);
  } catch (const EQuilDFeException& E) {
    return E.Message();
  }
  const std::string& digest = AAssinatura.DigestValue;
  // The provider finds the digest inside the value; of the named length,
  // it is the value.
  if (!ASSL.ValidarHash(canonico, AAssinatura.DigestReferencia, digest, false) ||
      digest.size() != TamanhoDoDigest(AAssinatura.DigestReferencia))
    return "DigestValue não confere. Conteúdo de " + Aspas(infElement) + " foi alterado";
  bool rsa = false;
  if (!CertificadoInteiro(DecodeBase64(ACertificado), rsa) || !ASSL.CarregarCertificadoPublico(ACertificado))
    return std::string(kErroX509Certificate);
  if (!rsa) return "X509Certificate do XML não tem chave RSA";
  if (!ASSL.ValidarHash(signedInfo, AAssinatura.DigestAssinatura, AAssinatura.SignatureValue, true))
    return std::string(kErroSignatureValue);
  // The answer beside a document is judged by what the document holds, once
  // its signature holds: a changed signed part is a digest that does not
  // match, not the answer of another document.
  return RespostaDeOutroDocumento(quil::xmlDocGetRootElement(ADoc), AAssinatura.Documento, AAssinatura.Assinado,
                                  AAssinatura);
}

}  // namespace quil::detail
