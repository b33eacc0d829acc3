/*
 * Answers lots of NF-e and the queries for their receipts, and keeps the documents that got a
 * protocol so that other callers can look them up. ResponderLote parses the lot, has Protocolo
 * judge its documents in order, and either returns the protocols at once or files them under a
 * receipt number for ResponderRecibo. The verdicts are settled when the lot arrives; the query
 * merely releases them. Keys, documents, receipts and the running number are shared state guarded
 * by FLock. Protocolo and NovoNumero do not lock, so their caller must already hold it.
 */
#include "server/sefaz/SefazLotes.h"

#include <openssl/x509.h>

#include <memory>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "foundation/validators/QuilCalcDigito.h"
#include "server/sefaz/SefazServer.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// Used both for a lot answered at once and for a receipt whose processing is over.
constexpr int kProcessado = 104;

std::string Atributo(const TQuilXmlNode* No, std::string_view Nome) {
  if (!No) return {};
  const TQuilXmlAttribute* atributo = No->Attributes().Items(Nome);
  return atributo ? Trim(atributo->Content()) : std::string();
}

std::string VersaoDe(const TQuilXmlNode* No) {
  const std::string versao = Atributo(No, "versao");
  // The version is copied into an attribute of the answer, so only a short text of digits and dots
  // is accepted. "3.10" is kept; an absent, longer or otherwise written one becomes "4.00".
  const bool valida =
      !versao.empty() && versao.size() <= 5 && versao.find_first_not_of("0123456789.") == std::string::npos;
  return valida ? versao : "4.00";
}

std::string Zeros(std::string_view Digitos, size_t Tamanho) {
  std::string texto(Digitos);
  // Pads on the left but does not cut: "1" at size 3 gives "001", while "1234" at size 3 stays
  // whole.
  if (texto.size() < Tamanho) texto.insert(0, Tamanho - texto.size(), '0');
  return texto;
}

// The digits of the CN of the certificate (Base64 of its DER) that signed a
// document; empty when it cannot be read.
std::string DigitosDoCertificado(std::string_view Base64) {
  std::string der = DecodeBase64(Base64);
  // d2i_X509 moves the pointer it is given past what it read, hence a variable apart from der,
  // which must stay alive during the call.
  const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
  X509* x509 = d2i_X509(nullptr, &bytes, static_cast<long>(der.size()));
  if (!x509) return {};
  std::string cn;
  const X509_NAME* sujeito = X509_get_subject_name(x509);
  const int indice = X509_NAME_get_index_by_NID(sujeito, NID_commonName, -1);
  if (indice >= 0) {
    const ASN1_STRING* valor = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(sujeito, indice));
    // The bytes belong to the certificate and carry their own length, so they are copied by length
    // before X509_free.
    cn.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(valor)),
              static_cast<size_t>(ASN1_STRING_length(valor)));
  }
  X509_free(x509);
  return OnlyNumber(cn);
}

// The 44 digits the fields of the document make.
std::string ChaveDosCampos(const TQuilXmlNode* InfNFe) {
  const TQuilXmlNode* ide = FilhoDoNo(InfNFe, "ide");
  const TQuilXmlNode* emit = FilhoDoNo(InfNFe, "emit");
  std::string emissao = CampoDoNo(ide, "dhEmi");
  // dEmi is the fallback when dhEmi is missing; both start with year and month, which is all the
  // key needs.
  if (emissao.empty()) emissao = CampoDoNo(ide, "dEmi");
  std::string emitente = CampoDoNo(emit, "CNPJ");
  if (emitente.empty()) emitente = CampoDoNo(emit, "CPF");
  if (emissao.size() < 7) return {};
  // From a date such as 2025-03-10 the key takes "25" and "03". A CPF of 11 digits is padded to
  // the 14 of a CNPJ.
  const std::string base = Zeros(CampoDoNo(ide, "cUF"), 2) + emissao.substr(2, 2) + emissao.substr(5, 2) +
                           Zeros(OnlyNumber(emitente), 14) + Zeros(CampoDoNo(ide, "mod"), 2) +
                           Zeros(CampoDoNo(ide, "serie"), 3) + Zeros(CampoDoNo(ide, "nNF"), 9) +
                           CampoDoNo(ide, "tpEmis") + Zeros(CampoDoNo(ide, "cNF"), 8);
  // The widths add up to 2+2+2+14+2+3+9+1+8 = 43, and the check digit makes 44. Since Zeros does
  // not shorten, a field that is too long, or a missing tpEmis, gives another length and so an
  // empty key, which matches no document.
  return base.size() == 43 ? base + Modulo11(base, 2, 9) : std::string();
}

std::string RetEnviNFe(std::string_view Versao, std::string_view TpAmb, int CStat, std::string_view XMotivo,
                       std::string_view CUF, std::string_view Resto) {
  return "<retEnviNFe versao=\"" + std::string(Versao) + "\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
         ElementoXml("tpAmb", TpAmb) + ElementoXml("verAplic", SefazVerAplic) +
         ElementoXml("cStat", std::to_string(CStat)) + ElementoXml("xMotivo", XMotivo) + ElementoXml("cUF", CUF) +
         ElementoXml("dhRecbto", SefazAgora()) + std::string(Resto) + "</retEnviNFe>";
}

std::string RetConsReci(std::string_view Versao, std::string_view TpAmb, std::string_view NRec, int CStat,
                        std::string_view XMotivo, std::string_view CUF, std::string_view Protocolos) {
  return "<retConsReciNFe versao=\"" + std::string(Versao) + "\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
         ElementoXml("tpAmb", TpAmb) + ElementoXml("verAplic", SefazVerAplic) + ElementoXml("nRec", NRec) +
         ElementoXml("cStat", std::to_string(CStat)) + ElementoXml("xMotivo", XMotivo) + ElementoXml("cUF", CUF) +
         ElementoXml("dhRecbto", SefazAgora()) + std::string(Protocolos) + "</retConsReciNFe>";
}

// The environment and state an answer states: the address's, else the
// message's.
std::string TpAmbDe(const TSefazPedido& Pedido, std::string_view DaMensagem) {
  return Pedido.TpAmb.empty() ? std::string(DaMensagem) : Pedido.TpAmb;
}
std::string CUFDe(const TSefazPedido& Pedido, std::string_view DaMensagem) {
  // Order of preference: the state of the address, the one found in the message body, then the one
  // in the message's header.
  if (!Pedido.CUF.empty()) return Pedido.CUF;
  return DaMensagem.empty() ? Pedido.Mensagem.CabecalhoCUF : std::string(DaMensagem);
}

// The message of the request, unpacked when it came zipped; null when it is
// no XML.
std::unique_ptr<TQuilXmlDocument> Documento(const TSefazPedido& Pedido) {
  auto documento = std::make_unique<TQuilXmlDocument>();
  try {
    documento->LoadFromXml(Pedido.Dados);
  } catch (const std::exception&) {
    return nullptr;
  }
  // A document that parses but has no root counts as unreadable too, so callers need to test the
  // result only for null.
  return documento->Root() ? std::move(documento) : nullptr;
}

// The lot's first document, for the state an answer states.
std::string CUFDoLote(const TQuilXmlNode* Lote) {
  return CampoDoNo(FilhoDoNo(FilhoDoNo(FilhoDoNo(Lote, "NFe"), "infNFe"), "ide"), "cUF");
}

}  // namespace

std::string TSefazLotes::NovoNumero(std::string_view Prefixo) {
  // The number has 15 digits in all: prefix "135" with the counter going from 41 to 42 gives
  // 135000000000042. Protocols and receipts draw on the same counter, so neither series is
  // consecutive by itself.
  return std::string(Prefixo) + Zeros(std::to_string(++FSequencia), 15 - Prefixo.size());
}

std::vector<TSefazDocumento> TSefazLotes::Documentos() {
  std::lock_guard lock(FLock);
  // Returns a copy made under the lock; a later SetSituacao does not show in it.
  return FDocumentos;
}

bool TSefazLotes::DocumentoDaChave(std::string_view Chave, TSefazDocumento& Saida) {
  std::lock_guard lock(FLock);
  for (const TSefazDocumento& documento : FDocumentos)
    if (documento.Chave == Chave) {
      // Saida is written only on a match, so on false it keeps what the caller had in it.
      Saida = documento;
      return true;
    }
  return false;
}

// Changes the stored status alone. The key stays in FAutorizadas, so a document cancelled this way
// is still a duplicate when sent again, and a key that is not stored changes nothing.
void TSefazLotes::SetSituacao(std::string_view Chave, int CStat) {
  std::lock_guard lock(FLock);
  for (TSefazDocumento& documento : FDocumentos)
    if (documento.Chave == Chave) documento.CStat = CStat;
}

std::string TSefazLotes::Protocolo(const TSefazPedido& Pedido, const TQuilXmlNode& NFe, std::string_view Versao,
                                   int Posicao, std::string_view ATexto) {
  const TQuilXmlNode* inf = FilhoDoNo(&NFe, "infNFe");
  const TQuilXmlNode* ide = FilhoDoNo(inf, "ide");
  // The Id carries letters before the key, as in "NFe" plus 44 digits; keeping the digits leaves
  // the key.
  const std::string chave = OnlyNumber(Atributo(inf, "Id"));
  const TQuilXmlNode* assinatura = FilhoDoNo(&NFe, "Signature");
  const std::string digest = CampoDoNo(FilhoDoNo(FilhoDoNo(assinatura, "SignedInfo"), "Reference"), "DigestValue");
  const std::string certificado =
      DigitosDoCertificado(CampoDoNo(FilhoDoNo(FilhoDoNo(assinatura, "KeyInfo"), "X509Data"), "X509Certificate"));
  const std::string emitente = OnlyNumber(CampoDoNo(FilhoDoNo(inf, "emit"), "CNPJ"));

  // The first test that fails decides the code, so the order is part of the behaviour: a known key
  // is 204 even at the position marked for denial. For an issuer with a CNPJ, the certificate's
  // name must yield exactly 14 digits and share the first 8, the root common to a company's
  // branches. An unsigned document yields none and gets 213.
  int cStat = 100;
  if (!Pedido.TpAmb.empty() && CampoDoNo(ide, "tpAmb") != Pedido.TpAmb)
    cStat = 252;
  else if (!Pedido.CUF.empty() && CampoDoNo(ide, "cUF") != Pedido.CUF)
    cStat = 226;
  else if (!emitente.empty() && (certificado.size() != 14 || certificado.substr(0, 8) != emitente.substr(0, 8)))
    cStat = 213;
  else if (chave.size() != 44 || chave != ChaveDosCampos(inf))
    cStat = 502;
  else if (FAutorizadas.contains(chave))
    cStat = 204;
  else if (Pedido.Controles.Denegar == Posicao)
    cStat = 302;

  const bool comProtocolo = cStat == 100 || cStat == 302;
  // A denied document (302) takes its key as an authorised one does. Recording it at once also
  // makes a second copy within the same lot a 204.
  if (comProtocolo) FAutorizadas.insert(chave);
  std::string infProt = ElementoXml("tpAmb", TpAmbDe(Pedido, CampoDoNo(ide, "tpAmb"))) +
                        ElementoXml("verAplic", SefazVerAplic) + ElementoXml("chNFe", chave) +
                        ElementoXml("dhRecbto", SefazAgora());
  if (comProtocolo) infProt += ElementoXml("nProt", NovoNumero("1" + Zeros(CampoDoNo(ide, "cUF"), 2)));
  if (!digest.empty()) infProt += ElementoXml("digVal", digest);
  infProt += ElementoXml("cStat", std::to_string(cStat)) + ElementoXml("xMotivo", SefazMotivo(cStat));
  std::string protocolo =
      "<protNFe versao=\"" + std::string(Versao) + "\"><infProt>" + infProt + "</infProt></protNFe>";
  // The stored status is 100 for an authorised document and 110 for a denied one, while the
  // protocol text keeps 302. Rejected documents are not stored.
  if (comProtocolo) FDocumentos.push_back({chave, std::string(ATexto), protocolo, cStat == 100 ? 100 : 110});
  return protocolo;
}

TSefazResposta TSefazLotes::ResponderLote(const TSefazPedido& Pedido) {
  const std::unique_ptr<TQuilXmlDocument> documento = Documento(Pedido);
  const TQuilXmlNode* lote = documento ? documento->Root() : nullptr;
  if (!lote || lote->LocalName() != "enviNFe") return Autorizacao().Rejeitar(Pedido, 225, SefazMotivo(225));
  const std::string versao = VersaoDe(lote);
  const std::string tpAmb =
      TpAmbDe(Pedido, CampoDoNo(FilhoDoNo(FilhoDoNo(FilhoDoNo(lote, "NFe"), "infNFe"), "ide"), "tpAmb"));
  const std::string cUF = CUFDe(Pedido, CUFDoLote(lote));
  const auto responder = [&](int CStat, std::string_view Resto) {
    return TSefazResposta{
        200, CStat,
        EnvelopeResposta(Pedido.Operacao, cUF, versao, RetEnviNFe(versao, tpAmb, CStat, SefazMotivo(CStat), cUF, Resto),
                         Pedido.Envelope)};
  };

  std::vector<const TQuilXmlNode*> documentos;
  for (const TQuilXmlNode* filho : lote->Childrens())
    if (filho->NodeType() == ntElement && filho->LocalName() == "NFe") documentos.push_back(filho);
  const bool sincrono = CampoDoNo(lote, "indSinc") == "1";
  // Refused before the lock and before any document is judged, so no key is taken and no number is
  // used.
  if (sincrono && documentos.size() > 1) return responder(452, "");

  // Held over the whole lot, so its documents are judged and its receipt filed without another lot
  // stepping in between.
  std::lock_guard lock(FLock);
  std::string protocolos;
  size_t posicao = 0;
  for (size_t i = 0; i < documentos.size(); ++i) {
    // Each document as it came, for the distribution of what was authorised.
    std::string texto;
    // The search resumes after the previous document, which keeps the raw text in step with the
    // parsed nodes. When a tag is not found, the text stays empty and the document is judged all
    // the same.
    const size_t inicio = Pedido.Dados.find("<NFe", posicao);
    const size_t fim = inicio == std::string::npos ? inicio : Pedido.Dados.find("</NFe>", inicio);
    if (fim != std::string::npos) {
      // The 6 is the length of the closing tag, so the copy includes it.
      texto = Pedido.Dados.substr(inicio, fim + 6 - inicio);
      posicao = fim + 6;
    }
    // Positions count from 1, to compare with Controles.Denegar: a value of 2 denies the second
    // document.
    protocolos += Protocolo(Pedido, *documentos[i], versao, static_cast<int>(i) + 1, texto);
  }
  // An immediate answer needs both the lot's request for it and the control that allows it;
  // otherwise even a synchronous lot gets a receipt.
  if (sincrono && Pedido.Controles.Sincrono) return responder(kProcessado, protocolos);

  const std::string recibo = NovoNumero(Zeros(cUF, 2) + "1");
  // The version, environment and state are kept with the protocols, but the query's answer uses
  // its own version and only the stored environment and state.
  FRecibos[recibo] = {versao, tpAmb, cUF, Pedido.Controles.Processando, protocolos};
  return responder(103, "<infRec>" + ElementoXml("nRec", recibo) + "<tMed>1</tMed></infRec>");
}

TSefazResposta TSefazLotes::ResponderRecibo(const TSefazPedido& Pedido) {
  const TQuilXmlNode* consulta = Pedido.Mensagem.Mensagem;
  const std::string versao = VersaoDe(consulta);
  const std::string nRec = CampoDoNo(consulta, "nRec");
  const auto responder = [&](const std::string& TpAmb, const std::string& CUF, int CStat, std::string_view Protocolos) {
    return TSefazResposta{200, CStat,
                          EnvelopeResposta(Pedido.Operacao, CUF, versao,
                                           RetConsReci(versao, TpAmb, nRec, CStat, SefazMotivo(CStat), CUF, Protocolos),
                                           Pedido.Envelope)};
  };
  std::lock_guard lock(FLock);
  const auto achado = FRecibos.find(nRec);
  if (achado == FRecibos.end())
    return responder(TpAmbDe(Pedido, CampoDoNo(consulta, "tpAmb")), CUFDe(Pedido, ""), 106, "");
  TRecibo& recibo = achado->second;
  // Processando counts the queries still to be put off: with 2, the first two get 105 and the
  // third gets the protocols. The receipt is not removed, so later queries get them again.
  if (recibo.Processando > 0) {
    --recibo.Processando;
    return responder(recibo.TpAmb, recibo.CUF, 105, "");
  }
  return responder(recibo.TpAmb, recibo.CUF, kProcessado, recibo.Protocolos);
}

TSefazTratamento TSefazLotes::Autorizacao() {
  return {[this](const TSefazPedido& Pedido) { return ResponderLote(Pedido); },
          [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
            // A lot that fails its schema is refused as a lot.
            const int cStat = CStat == 215 ? 225 : CStat;
            // The text changes along with the code; otherwise a 225 would carry the wording meant
            // for 215.
            const std::string motivo = CStat == 215 ? SefazMotivo(225) : std::string(XMotivo);
            std::string versao = "4.00";
            std::string cUF = CUFDe(Pedido, "");
            // The lot is parsed again here because a refusal can come without ResponderLote having
            // run. If it does not read, the defaults above stand.
            if (const std::unique_ptr<TQuilXmlDocument> documento = Documento(Pedido)) {
              versao = VersaoDe(documento->Root());
              cUF = CUFDe(Pedido, CUFDoLote(documento->Root()));
            }
            const std::string tpAmb = TpAmbDe(Pedido, "2");
            return TSefazResposta{200, cStat,
                                  EnvelopeResposta(Pedido.Operacao, cUF, versao,
                                                   RetEnviNFe(versao, tpAmb, cStat, motivo, cUF, ""), Pedido.Envelope)};
          }};
}

TSefazTratamento TSefazLotes::RetAutorizacao() {
  return {[this](const TSefazPedido& Pedido) { return ResponderRecibo(Pedido); },
          [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
            // Unlike a lot, which is parsed from Dados, the query is read from the node already
            // held in the request, so the refusal can repeat its nRec.
            const TQuilXmlNode* consulta = Pedido.Mensagem.Mensagem;
            const std::string versao = VersaoDe(consulta);
            const std::string cUF = CUFDe(Pedido, "");
            return TSefazResposta{200, CStat,
                                  EnvelopeResposta(Pedido.Operacao, cUF, versao,
                                                   RetConsReci(versao, TpAmbDe(Pedido, CampoDoNo(consulta, "tpAmb")),
                                                               CampoDoNo(consulta, "nRec"), CStat, XMotivo, cUF, ""),
                                                   Pedido.Envelope)};
          }};
}

}  // namespace quil
