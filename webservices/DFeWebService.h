#pragma once
// The base of every call to a tax authority's SOAP web service. One
// exchange always runs the same way (Executar): find the address, build the
// data message, wrap it in a SOAP 1.2 envelope, save the request, send it
// through the owner's transmit hook, the fiscal integrator or the security
// facade, read the answer, log and save it, and restore what the call
// changed. A service fills in the address, namespace and action, the data
// message and the reading of the answer by overriding the virtual
// operations below; the rest is shared.
//
// A service object is made once and run again for every call; each call
// starts by clearing the previous one's texts, which stay readable until
// then. One exchange at a time per object; the facade serialises the sends
// of all services.
//
// Because C++ runs the base class's Clear from the base constructor, a
// service that overrides Clear calls it from its own constructor too.
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Object.h"

namespace quil {

class TQuilDFe;
class TConfiguracoes;
class TQuilIntegrador;
class TGeradorOpcoes;
class TQuilXmlWriterOptions;

// Whether a text taken from an answer is exactly ADigitos decimal digits,
// as the fields that name files hold them: nothing else may become a file
// name.
bool SoDigitos(std::string_view ATexto, size_t ADigitos);
// The digits of an access key, of a receipt (and an NSU), and of an
// event's Id after its "ID".
inline constexpr size_t kDigitosChave = 44;
inline constexpr size_t kDigitosRecibo = 15;
inline constexpr size_t kDigitosIdEvento = 52;
// The most marks (tags and entities) of an answer's payload its readers
// take: far more than any answer holds, far fewer than the nodes that would
// fill memory.
inline constexpr size_t kMaximoMarcasResposta = 500000;

// Shows a message to the user and waits until it is dismissed. The program
// fills it with its UI layer's message box; without one, messages that ask
// to be shown are only logged.
using TDFeMostrarMensagem = std::function<void(const std::string& Mensagem)>;
void SetDFeMostrarMensagem(TDFeMostrarMensagem AMostrar);

class TDFeWebService : public TObject {
public:
  explicit TDFeWebService(TQuilDFe* AOwner);
  ~TDFeWebService() override = default;
  TDFeWebService(const TDFeWebService&) = delete;
  TDFeWebService& operator=(const TDFeWebService&) = delete;

  // Clears the per-call texts (and the integrator, when there is one); the
  // address, namespace, action and envelope stay.
  virtual void Clear();
  // Runs one exchange; the answer's reading decides the result. Failures
  // raise EQuilDFeException unless the owner's log handler took them.
  virtual bool Executar();

  // The owner's writing options copied into a message writer's options; the
  // older generator's variant also sets the process-wide time zone from the
  // configuration.
  void AjustarOpcoes(TGeradorOpcoes& AOpcoes);
  void AjustarOpcoes(TQuilXmlWriterOptions& AOpcoes);

  const std::string& SoapVersion() const { return FPSoapVersion; }
  void SetSoapVersion(std::string_view AValue) { FPSoapVersion = AValue; }
  const std::string& SoapEnvelopeAtributtes() const { return FPSoapEnvelopeAtributtes; }
  void SetSoapEnvelopeAtributtes(std::string_view AValue) { FPSoapEnvelopeAtributtes = AValue; }
  // Empty: the envelope carries no header.
  const std::string& HeaderElement() const { return FPHeaderElement; }
  void SetHeaderElement(std::string_view AValue) { FPHeaderElement = AValue; }
  const std::string& BodyElement() const { return FPBodyElement; }
  void SetBodyElement(std::string_view AValue) { FPBodyElement = AValue; }
  const std::string& Servico() const { return FPServico; }
  void SetServico(std::string_view AValue) { FPServico = AValue; }
  const std::string& SoapAction() const { return FPSoapAction; }
  void SetSoapAction(std::string_view AValue) { FPSoapAction = AValue; }
  // Empty: the facade's default content type.
  const std::string& MimeType() const { return FPMimeType; }
  void SetMimeType(std::string_view AValue) { FPMimeType = AValue; }
  const std::string& AuthorizationHeader() const { return FPAuthorizationHeader; }
  void SetAuthorizationHeader(std::string_view AValue) { FPAuthorizationHeader = AValue; }
  const std::string& URL() const { return FPURL; }
  void SetURL(std::string_view AValue) { FPURL = AValue; }
  // "4.00"
  const std::string& VersaoServico() const { return FPVersaoServico; }
  void SetVersaoServico(std::string_view AValue) { FPVersaoServico = AValue; }
  const std::string& CabMsg() const { return FPCabMsg; }
  void SetCabMsg(std::string_view AValue) { FPCabMsg = AValue; }
  const std::string& DadosMsg() const { return FPDadosMsg; }
  void SetDadosMsg(std::string_view AValue) { FPDadosMsg = AValue; }
  const std::string& EnvelopeSoap() const { return FPEnvelopeSoap; }
  void SetEnvelopeSoap(std::string_view AValue) { FPEnvelopeSoap = AValue; }
  // The whole answer as it came (decoded to UTF-8 when it declared
  // ISO-8859-1 or its Windows extension), and the payload a service took
  // from it.
  const std::string& RetornoWS() const { return FPRetornoWS; }
  void SetRetornoWS(std::string_view AValue) { FPRetornoWS = AValue; }
  const std::string& RetWS() const { return FPRetWS; }
  void SetRetWS(std::string_view AValue) { FPRetWS = AValue; }
  const std::string& Msg() const { return FPMsg; }
  void SetMsg(std::string_view AValue) { FPMsg = AValue; }
  // Suffixes of the saved files' names; empty saves nothing.
  const std::string& ArqEnv() const { return FPArqEnv; }
  void SetArqEnv(std::string_view AValue) { FPArqEnv = AValue; }
  const std::string& ArqResp() const { return FPArqResp; }
  void SetArqResp(std::string_view AValue) { FPArqResp = AValue; }
  bool ValidateReturnCode() const { return FPValidateReturnCode; }
  void SetValidateReturnCode(bool AValue) { FPValidateReturnCode = AValue; }

protected:
  // Logs through the owner; a line it did not take is shown when Mostrar and
  // the configuration's Visualizar are set.
  virtual void FazerLog(std::string_view Msg, bool Mostrar);
  // Raises EQuilDFeException with Msg (and E's message after a line break)
  // unless the owner's log handler takes it; then it returns.
  virtual void GerarException(std::string_view Msg, const std::exception* E = nullptr);
  virtual void InicializarServico();
  virtual void DefinirServicoEAction();
  virtual void DefinirURL();
  virtual void DefinirDadosMsg();
  virtual void DefinirDadosIntegrador();
  virtual void DefinirEnvelopeSoap();
  virtual void SalvarEnvio();
  virtual void EnviarDados();
  virtual bool TratarResposta();
  virtual void SalvarResposta();
  virtual void FinalizarServico();
  // Fails when the payload is empty: "Erro ao obter resposta do
  // webservice." when nothing came; else "Resposta do webservice inválida:
  // " and why (no XML, cut short, no result element), with what came of
  // the answer (TrechoDaResposta) on the next line. A payload of more than
  // kMaximoMarcasResposta marks ('<' and '&') fails too, and is emptied.
  virtual void VerificarSemResposta();
  // After an answer's reader (ALido: its result) went over ATexto, the
  // payload whose root must be ARaiz: raises, through GerarException,
  // "Resposta do webservice inválida: " and why it cannot be taken as that
  // answer — a declaration of a document type (which SOAP forbids), the
  // parser's message, another root, no cStat, or a reader that failed on
  // it. False when the log handler took the failure, true when there was
  // none.
  bool VerificarLeitura(bool ALido, std::string_view ATexto, std::string_view ARaiz);
  // The payload as XML, the one text every answer's reader reads: as it
  // stands when it begins with an element, else (some authorities send the
  // answer as the text of the result element) that text decoded once, as
  // the XML parser decodes it. An answer is never unescaped as text before
  // it is parsed: an "&amp;" inside it is the escape its own XML needs.
  std::string TextoXmlDaResposta() const;
  // A failure that a status of the answer that is no number caused is told
  // by that status, quoted (the answer's first such cStat), in place of the
  // message the service made of the reason beside it, which may read like
  // success; the message stays when the answer holds none. Executar does it
  // when the service reports a failure; a service that judges after it,
  // once more.
  void DizerStatusQueNaoENumero();
  virtual std::string GetUrlWsd();
  // Signs XML through the facade into DadosMsg; a failure raises MsgErro
  // (when given) and the signer's message.
  virtual void AssinarXML(std::string_view AXML, std::string_view docElement, std::string_view infElement,
                          std::string_view MsgErro, std::string_view SignatureNode = "",
                          std::string_view SelectionNamespaces = "", std::string_view IdSignature = "");
  virtual std::string GerarMsgLog();
  virtual std::string GerarMsgErro(const std::exception& E);
  virtual std::string GerarCabecalhoSoap();
  virtual std::string GerarVersaoDadosSoap();
  virtual std::string GerarUFSoap();
  // The saved files' common prefix: the local time as "yyyymmddhhnnss".
  // When a file of a prefix exists already (two calls in one second, two
  // polls of one receipt, two components saving into one folder), the later
  // ones are numbered after it ("-2", "-3", ...), the name taken as the
  // file is created: no call's files take another's place.
  virtual std::string GerarPrefixoArquivo();

  // There is an owner and it refers to an integrator client.
  bool TemIntegrador() const;
  TQuilIntegrador* Integrador() const;
  TQuilDFe* DFeOwner() const { return FPDFeOwner; }
  TConfiguracoes* Configuracoes() const { return FPConfiguracoes; }

  std::string FPSoapVersion;
  std::string FPSoapEnvelopeAtributtes;
  std::string FPHeaderElement;
  std::string FPBodyElement;
  std::string FPCabMsg;
  std::string FPDadosMsg;
  std::string FPEnvelopeSoap;
  std::string FPRetornoWS;
  std::string FPRetWS;
  std::string FPMsg;
  std::string FPURL;
  std::string FPVersaoServico;
  TConfiguracoes* FPConfiguracoes = nullptr;
  TQuilDFe* FPDFeOwner = nullptr;
  std::string FPArqEnv;
  std::string FPArqResp;
  std::string FPServico;
  std::string FPSoapAction;
  std::string FPMimeType;
  std::string FPAuthorizationHeader;
  bool FPValidateReturnCode = true;

private:
  // Writes, under the call's prefix (GerarPrefixoArquivo) and through the
  // owner, Texto as prefix + "-" + Sufixo + ".xml" when the configuration
  // saves files, and TextoSoap as prefix + "-" + Sufixo + "-soap.xml" when
  // it saves the SOAP texts: both files new, numbered together when a name
  // is taken.
  void Gravar(std::string_view Sufixo, std::string_view Texto, bool TextoEhUTF8, std::string_view TextoSoap,
              bool TextoSoapEhUTF8);
  // The answer through the integrator: the envelope goes Base64-encoded in
  // the ANSI code page, the answer comes back the same way, its bytes left
  // for DecodificarResposta to read once, by the Content-Type returned. An
  // answer not in Base64 is the text the integrator's own answer held.
  std::string EnviarPeloIntegrador(TQuilIntegrador& AIntegrador);
  // "... não implementado para: " and the class name.
  void NaoImplementado(std::string_view Operacao);
  // The raw answer, byte for byte, under the answer files' names: what an
  // answer that could not be read leaves for the user to see. A failure to
  // write is logged, so that the reading's error stays the call's.
  void SalvarRespostaBruta();
  // RetornoWS decoded to UTF-8 as every reader of XML decodes it
  // (DecodificarXml), the charset of AHttpTipo, the answer's Content-Type,
  // taken when neither a mark nor the declaration names one; the bytes as
  // they came, when they were not the text, kept for SalvarRespostaBruta.
  // An answer whose encoding is not read ends the call with why, saved as
  // it came.
  void DecodificarResposta(std::string_view AHttpTipo);

  std::string FRespostaComoVeio;
};

}  // namespace quil
