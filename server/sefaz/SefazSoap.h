#pragma once
// The SOAP side of the stand-in tax authority: the operations of the
// authorities' web services (the wsdl name that ends the namespace of a
// request's body element, the method, the services of the services INI that
// serve it and the element its answer comes in), the reading of a request
// envelope, and the answer envelopes: the two shapes of the authorities'
// answers (layout 4.00 inside "nfeResultMsg" without a header; older ones
// inside "<method>Result" with the "nfeCabecMsg" header) and the SOAP 1.2
// Fault.
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TQuilXmlDocument;
class TQuilXmlNode;

inline constexpr std::string_view Soap12Namespace = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view NFeNamespace = "http://www.portalfiscal.inf.br/nfe";
// The namespace of an operation is this followed by its name.
inline constexpr std::string_view NFeWsdlNamespace = "http://www.portalfiscal.inf.br/nfe/wsdl/";
inline constexpr std::string_view SoapContentType = "application/soap+xml; charset=utf-8";

struct TSefazOperacao {
  // "NFeStatusServico4": the end of the namespace.
  std::string_view Nome;
  // "nfeStatusServicoNF"
  std::string_view Metodo;
  // The services of the services INI ("NfeStatusServico") whose addresses
  // serve it, separated by blanks.
  std::string_view Servicos;
  // The element the answer comes in: "nfeResultMsg", or the method's
  // "...Result" in the older shape, which also carries the header.
  std::string_view Resultado;
  bool Cabecalho;

  std::string Namespace() const { return std::string(NFeWsdlNamespace) + std::string(Nome); }
  // The service (without its version) is one of Servicos.
  bool AtendidaPor(std::string_view Servico) const;
};

std::span<const TSefazOperacao> SefazOperacoes();
// Null for a name no authority serves.
const TSefazOperacao* SefazOperacao(std::string_view Nome);

// A request envelope as the stand-in reads it. Raw texts are the request's
// own bytes, as they came.
struct TMensagemSoap {
  // False, with the reason in Erro, when the text is no SOAP 1.2 envelope
  // with a body element.
  bool Valida = false;
  std::string Erro;
  // The body element: its local name, namespace and whole text.
  std::string ElementoCorpo;
  std::string NamespaceCorpo;
  std::string CorpoBruto;
  // What the body element holds, its text as it came.
  std::string DadosBrutos;
  // From the "nfeCabecMsg" header, when there is one.
  std::string CabecalhoCUF;
  std::string CabecalhoVersaoDados;
  // The envelope read, and in it the first element inside the body element
  // (null when it holds none): the message.
  std::shared_ptr<TQuilXmlDocument> Documento;
  TQuilXmlNode* Mensagem = nullptr;
};

// The text of the child element Nome (local name) of Pai; empty without one.
std::string TextoDoFilho(const TQuilXmlNode* Pai, std::string_view Nome);
// The child element Nome (local name) of Pai; null without one or without Pai.
TQuilXmlNode* FilhoDoNo(const TQuilXmlNode* Pai, std::string_view Nome);
// That text trimmed.
std::string CampoDoNo(const TQuilXmlNode* Pai, std::string_view Nome);
// <Tag>Valor</Tag>, the value escaped.
std::string ElementoXml(std::string_view Tag, std::string_view Valor);

TMensagemSoap LerMensagemSoap(std::string_view Envelope);

// The text between the end of the first start tag named QName and the last
// end tag of that name; empty (and false) without both.
bool ConteudoBruto(std::string_view Texto, std::string_view QName, std::string& Conteudo);

// How the answer envelopes are written; the authorities differ, each as a
// sample of their answers shows:
//   Soap           "soap:" prefix, XML declaration, the xsi and xsd
//                  namespaces, compact text (exemplo_retorno_sucesso_envia_
//                  lote.xml; retConsStatServ.xml with the header)
//   SoapIndentado  the same indented by four blanks a level
//                  (2017reconsrec.xml)
//   Env            "env:" prefix, no declaration nor other namespaces, an
//                  empty header when the operation has none, indented
//                  (response_inut_cnpj.xml)
// The operation decides the rest: 4.00 answers inside "nfeResultMsg"
// without a header, older ones inside "<method>Result" with "nfeCabecMsg".
enum class TSefazEnvelope { Soap, SoapIndentado, Env };

struct TSefazFormaEnvelope {
  TSefazEnvelope Envelope;
  // As the controls name it: "soap", "soap-indentado", "env".
  std::string_view Nome;
  std::string_view Prefixo;
  bool Declaracao;
  bool OutrosNamespaces;
  bool CabecalhoVazio;
  bool Indentado;
};

std::span<const TSefazFormaEnvelope> SefazFormasEnvelope();
const TSefazFormaEnvelope& SefazFormaEnvelope(TSefazEnvelope Envelope);
// Null for a name that is none of them.
const TSefazFormaEnvelope* SefazFormaEnvelope(std::string_view Nome);

// Compact XML (no mixed content) indented by four blanks a level, an
// element holding only text kept on its line.
std::string IndentarXml(std::string_view Xml);

// An answer of the operation holding Retorno, with the header (cUF,
// versaoDados) when the operation's shape has one, written in Forma.
std::string EnvelopeResposta(const TSefazOperacao& Operacao, std::string_view CUF, std::string_view VersaoDados,
                             std::string_view Retorno, TSefazEnvelope Forma = TSefazEnvelope::Soap);
// A SOAP 1.2 Fault: Code "soap:Sender" or "soap:Receiver" and its reason.
std::string EnvelopeFault(std::string_view Codigo, std::string_view Motivo);

}  // namespace quil
