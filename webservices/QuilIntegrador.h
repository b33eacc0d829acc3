#pragma once
// The fiscal integrator client. The integrator is a program of its own on
// the same machine, reached only through two folders: a command goes into
// its input folder as an XML file named after the method and the command's
// number, and the answer comes back as any .xml file of its output folder
// whose Identificador/Valor carries the same number. The web services send
// NFC-e requests through it; the payment validator it hosts takes the four
// commands of IntegradorPagamento.h.
//
// TQuilIntegrador builds a command from a component name, a method name and
// name=value parameters and sends it; TComandoIntegrador carries one command
// through the folders (written as .tmp and renamed, so the integrator never
// reads half a file; written again under a new name every 5 s while nobody
// takes it; the answer awaited no less than 25 s; every command and answer
// copied into a backup folder per day); TIntegradorResposta reads the
// envelope of an answer; TMetodo, TParametro and TConstrutor write the
// command's parts.
//
// Command files, their backups, the answers' backups and the log file are
// written in the ANSI code page (Windows-1252): a character the code page
// lacks is written as '?'. An answer file is read as every answer and
// stored document is (CodificacaoXml.h): by its mark, its declaration, else
// as UTF-8 when its bytes are, else as Windows-1252; one no reader of XML
// takes is no answer. Everything else is UTF-8 text. The folders default to
// $HOME/Integrador/Input/ and $HOME/Integrador/Output/.
//
// One command at a time: sending blocks the calling thread while it polls.
// Its waits go through SleepFor and its times through the clock (Clock.h),
// so that tests wait without waiting.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Variant.h"
#include "foundation/util/QuilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "nfe/component/DFeIntegrador.h"
#include "xml/Gerador.h"
#include "xml/TipoCampo.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EIntegradorException, Exception)
QUIL_DECLARE_EXCEPTION(EComandoIntegradorException, Exception)

class TQuilIntegrador;
class TEnviarPagamento;
class TRespostaPagamento;
class TStatusPagamento;
class TRespostaStatusPagamento;
class TVerificarStatusValidador;
class TRespostaVerificarStatusValidador;
class TRespostaFiscal;
class TRetornoRespostaFiscal;

// The envelope of an answer: the command's number and the integrator's own
// code and value. Code "EE" marks an answer the integrator itself gave up on.
class TIntegradorResposta : public TPersistent {
public:
  TIntegradorResposta();
  ~TIntegradorResposta() override;
  TIntegradorResposta(const TIntegradorResposta&) = delete;
  TIntegradorResposta& operator=(const TIntegradorResposta&) = delete;

  void Clear();
  // Integrador/Identificador/Valor into Identificador, and the Codigo and
  // Valor of Integrador/IntegradorResposta, read from the parsed text as
  // every answer is (a text that is not XML holds none of them); a group
  // the text lacks leaves its fields as they were.
  void LerResposta(std::string_view AResposta);

  int Identificador = 0;
  std::string Codigo;
  std::string Valor;
};

// The head of a command: Integrador, its Identificador, the Componente and
// the Metodo, and the Parametros group when AdicionarParametros; then, after
// the parameters, the closing tags.
class TMetodo {
public:
  explicit TMetodo(TGerador& AGerador) : FGerador(AGerador) {}

  bool AdicionarParametros() const { return FAdicionarParametros; }
  void SetAdicionarParametros(bool AValue) { FAdicionarParametros = AValue; }

  void GerarMetodo(int Valor, std::string_view Componente, std::string_view Metodo);
  void FinalizarMetodo();

private:
  TGerador& FGerador;
  bool FAdicionarParametros = true;
};

// One Parametro with its Nome and Valor, each of 1 to 99 characters: a
// longer or an empty one is written all the same and leaves an alert in the
// generator's list. Without ParseTextoXML the value goes in as it is (a
// CDATA section); otherwise it is filtered and escaped as every field is.
class TParametro {
public:
  explicit TParametro(TGerador& AGerador) : FGerador(AGerador) {}

  void GerarParametro(std::string_view Nome, const Variant& Valor, TqmtTipoCampo Tipo = TqmtTipoCampo::tcStr,
                      bool ParseTextoXML = true);

private:
  TGerador& FGerador;
};

// The argument a command's component is built with:
// Construtor/Parametros/Parametro with its Nome and Valor.
class TConstrutor {
public:
  explicit TConstrutor(TGerador& AGerador) : FGerador(AGerador) {}

  void GerarConstructor(std::string_view Nome, std::string_view Valor);

private:
  TGerador& FGerador;
};

// One command through the folders.
class TComandoIntegrador : public TObject {
public:
  // The least wait for an answer, in seconds, whatever the time-out says.
  static constexpr int EsperaMinima = 25;
  // A command file nobody takes is written again under a new name this
  // often, in seconds.
  static constexpr int IntervaloRecriacao = 5;
  static constexpr int IntervaloConsulta = 100;  // milliseconds between polls
  static constexpr int PausaListagem = 50;       // milliseconds after each listing
  static constexpr int PausaLeitura = 500;       // milliseconds before each read retry
  static constexpr int TentativasLeitura = 5;    // read retries of an answer file

  // Owner, when given, logs and is not owned.
  explicit TComandoIntegrador(TQuilIntegrador* AOwner);
  ~TComandoIntegrador() override;
  TComandoIntegrador(const TComandoIntegrador&) = delete;
  TComandoIntegrador& operator=(const TComandoIntegrador&) = delete;

  TQuilIntegrador* Owner() const { return FOwner; }

  // A different folder is kept trimmed and ending in '/'.
  const std::string& PastaInput() const { return FPastaInput; }
  void SetPastaInput(std::string_view AValue);
  const std::string& PastaOutput() const { return FPastaOutput; }
  void SetPastaOutput(std::string_view AValue);
  // Kept as given; empty (the default) keeps no backups.
  const std::string& PastaBackup() const { return FPastaBackup; }
  void SetPastaBackup(std::string_view AValue) { FPastaBackup = AValue; }
  // Seconds; 30 by default.
  int Timeout() const { return FTimeout; }
  void SetTimeout(int AValue) { FTimeout = AValue; }

  // The Erro group of the last answer, with its tags.
  const std::string& Erro() const { return FErro; }
  // No answer came in time.
  bool ErroTimeout() const { return FErroTimeout; }
  // The last answer file's whole text.
  const std::string& Resposta() const { return FResposta; }
  TIntegradorResposta& IntegradorResposta() const { return *FIntegradorResposta; }

  // Erro, ErroTimeout, Resposta and IntegradorResposta back to nothing.
  void Clear();

  // Writes Comando as PastaInput + Nome in lower case + "-" + numeroSessao
  // + ".xml" and waits for the answer of that number: TimeOutComando
  // seconds, or Timeout when it is 0 or less, and never less than 25. The
  // result is the answer's retorno (else its Resposta) text; the whole
  // answer when it has neither and no Erro group, or when its code is "EE".
  // The answer is read as parsed XML: text in a comment or a CDATA section
  // holds none of its groups.
  // EComandoIntegradorException when a file cannot be written or renamed,
  // or no answer came ("Sem Resposta do Integrador", ErroTimeout set).
  std::string EnviaComando(int numeroSessao, std::string_view Nome, std::string_view Comando, int TimeOutComando);

private:
  // Base + ".tmp" written and renamed to Base + ".xml", the name returned.
  std::string CriarXml(const std::string& Base, std::string_view Comando);
  // The trimmed text of the answer file of that number, which is deleted;
  // '' when none has come. A file is the answer when it is an XML document
  // whose Identificador's Valor is that number, in digits: one not yet
  // whole (being written) or of another number is left alone. A look that reaches Limite ends there: the
  // folder is another program's, and what it holds (files that cannot be
  // read, each tried again after a pause) must not stretch the wait.
  std::string AguardaArqResposta(int numeroSessao, std::chrono::system_clock::time_point Limite);
  // The file's text (LerArquivoXml), read again after a pause while it
  // cannot be read and Limite leaves time for the pause; '' when the last
  // try fails too, or at once for bytes no reader of XML takes.
  std::string LerArquivoResposta(const std::string& Arquivo, std::chrono::system_clock::time_point Limite);
  std::string PegaResposta(const std::string& AResposta);
  // Bytes written as Nome's file in the backup folder's folder of the day,
  // when there is a backup folder.
  void BackupArquivo(std::string_view Nome, std::string_view Bytes);
  void DoLog(std::string_view AString) const;
  [[noreturn]] void DoException(std::string_view AMessage) const;

  TQuilIntegrador* FOwner;
  std::string FPastaInput;
  std::string FPastaOutput;
  int FTimeout = 30;
  std::string FErro;
  bool FErroTimeout = false;
  std::string FResposta;
  std::unique_ptr<TIntegradorResposta> FIntegradorResposta;
  std::string FPastaBackup;
};

// Lets the caller choose a command's number: called with the number drawn,
// it may change it; 0 or less keeps the drawn one.
using TQuilGetNumeroSessao = std::function<void(int& NumeroSessao)>;

class TQuilIntegrador : public TDFeIntegrador {
public:
  explicit TQuilIntegrador(TComponent* AOwner = nullptr);
  ~TQuilIntegrador() override;

  TGerador& Gerador() const { return *FGerador; }
  TComandoIntegrador& ComandoIntegrador() const { return *FComandoIntegrador; }

  const std::string& NomeMetodo() const { return FNomeMetodo; }
  void SetNomeMetodo(std::string_view AValue) { FNomeMetodo = AValue; }
  // AValue with "H" in front for the test environment.
  void SetNomeMetodo(std::string_view AValue, bool Homologacao);
  const std::string& NomeComponente() const { return FNomeComponente; }
  void SetNomeComponente(std::string_view AValue) { FNomeComponente = AValue; }
  // The number of the last command.
  int NumeroSessao() const { return FNumeroSessao; }
  int GetNumeroSessao() const { return FNumeroSessao; }
  const TQuilGetNumeroSessao& OnGetNumeroSessao() const { return FOnGetNumeroSessao; }
  void SetOnGetNumeroSessao(TQuilGetNumeroSessao AValue) { FOnGetNumeroSessao = std::move(AValue); }

  TParametro& Parametro() const { return *FParametro; }
  TMetodo& Metodo() const { return *FMetodo; }
  // name=value lines: the parameters of the next command, in order.
  TStringList& Parametros() const { return *FParametros; }
  // The pieces of the last answer, split at every '|'.
  TStringList& Respostas() const { return *FRespostas; }

  // No log file when empty.
  const std::string& ArqLOG() const { return FArqLOG; }
  void SetArqLOG(std::string_view AValue) { FArqLOG = AValue; }
  // A handler that sets Tratado keeps the line out of the log file.
  const TQuilGravarLog& OnGravarLog() const { return FOnGravarLog; }
  void SetOnGravarLog(TQuilGravarLog AValue) { FOnGravarLog = std::move(AValue); }

  // Those of ComandoIntegrador.
  const std::string& PastaInput() const { return FComandoIntegrador->PastaInput(); }
  void SetPastaInput(std::string_view AValue) { FComandoIntegrador->SetPastaInput(AValue); }
  const std::string& PastaOutput() const { return FComandoIntegrador->PastaOutput(); }
  void SetPastaOutput(std::string_view AValue) { FComandoIntegrador->SetPastaOutput(AValue); }
  const std::string& PastaBackup() const { return FComandoIntegrador->PastaBackup(); }
  void SetPastaBackup(std::string_view AValue) { FComandoIntegrador->SetPastaBackup(AValue); }
  int Timeout() const { return FComandoIntegrador->Timeout(); }
  void SetTimeout(int AValue) { FComandoIntegrador->SetTimeout(AValue); }
  bool ErroTimeout() const { return FComandoIntegrador->ErroTimeout(); }
  const std::string& ErroResposta() const { return FComandoIntegrador->Erro(); }
  const std::string& UltimaResposta() const { return FComandoIntegrador->Resposta(); }

  // NumeroSessao 0, no names, no parameters.
  void Clear();
  // Sends the command of NomeComponente, NomeMetodo and Parametros (with
  // numeroSessao as the first parameter when AdicionarNumeroSessao) under a
  // new number and returns the answer, split into Respostas too; a leading
  // backslash and double quote are dropped. EIntegradorException without a
  // method name or without an answer; what EnviaComando raises passes on.
  std::string Enviar(bool AdicionarNumeroSessao);
  // A new number for the next command: drawn from 0 to 999998, then offered
  // to OnGetNumeroSessao.
  int GerarNumeroSessao();
  // Asks the integrator about the command of that number.
  std::string ConsultarNumeroSessaoIntegrador(int ANumeroSessao);

  // The payment validator's commands (IntegradorPagamento.h): each is sent
  // under a new number, which becomes the request's Identificador, and its
  // answer comes back as a new object of the caller's. NomeMetodo,
  // NomeComponente, Parametros and Respostas are left alone.
  std::unique_ptr<TRespostaPagamento> EnviarPagamento(TEnviarPagamento& Pagamento);
  std::unique_ptr<TRespostaStatusPagamento> EnviarStatusPagamento(TStatusPagamento& StatusPagamento);
  std::unique_ptr<TRespostaVerificarStatusValidador> VerificarStatusValidador(
      TVerificarStatusValidador& AVerificarStatusValidador);
  std::unique_ptr<TRetornoRespostaFiscal> RespostaFiscal(TRespostaFiscal& ARespostaFiscal);

  // To OnGravarLog, and unless it handled the line, to the log file.
  void DoLog(std::string_view AString);
  // Appends the bytes to the log file behind the current time.
  void GravaLog(std::string_view AString);
  // Logs the message and raises EIntegradorException with it.
  [[noreturn]] void DoException(std::string_view AMessage);

private:
  std::string GerarArquivo();
  // Sends the request's command under a new number, which becomes its
  // Identificador; the answer read from the raw text.
  template <class TResposta, class TPedido>
  std::unique_ptr<TResposta> EnviarAoValidador(std::string_view NomeComando, TPedido& Pedido);

  std::unique_ptr<TGerador> FGerador;
  std::unique_ptr<TComandoIntegrador> FComandoIntegrador;
  std::string FNomeMetodo;
  std::string FNomeComponente;
  int FNumeroSessao = 0;
  TQuilGetNumeroSessao FOnGetNumeroSessao;
  std::unique_ptr<TParametro> FParametro;
  std::unique_ptr<TMetodo> FMetodo;
  std::unique_ptr<TStringList> FParametros;
  std::unique_ptr<TStringList> FRespostas;
  std::string FArqLOG;
  TLogFile FLog;
  TQuilGravarLog FOnGravarLog;
};

}  // namespace quil
