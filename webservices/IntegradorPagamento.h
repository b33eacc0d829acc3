#pragma once
// The payment validator hosted by the fiscal integrator (the component
// "VFP-e"): the four requests with the writers of their commands, and the
// four answers with their readers. TQuilIntegrador sends them
// (EnviarPagamento, EnviarStatusPagamento, VerificarStatusValidador,
// RespostaFiscal).
//
// A command is the integrator's command head with the validator's access key
// as the component's constructor argument, then one Parametro per field.
// Writers never raise: an empty or oversized field is written all the same
// and leaves an alert, and GerarXml is then false. Readers look elements up
// by name whatever their case and wherever they are in the text.
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Component.h"
#include "webservices/QuilIntegrador.h"
#include "webservices/detail/LeituraXml.h"
#include "xml/Gerador.h"
#include "xml/Leitor.h"

namespace quil {

// --- Requests -------------------------------------------------------------------------

// Announces a card payment of a sale.
class TEnviarPagamento : public TPersistent {
public:
  TEnviarPagamento() { Clear(); }

  // Resets the number, the key, the request's texts and the two values; the
  // two switches, the currency, EmitirCupomNFCE and the origin stay.
  void Clear();
  // The command, in the ANSI code page's characters.
  std::string AsXMLString() const;
  // Reads a request: Clear, then the number, the keys, the establishment,
  // the CNPJ, the serial and the two values. EConvertError when the
  // identificador is not a number.
  void SetAsXMLString(std::string_view AValue);

  int Identificador = 0;
  std::string ChaveAcessoValidador;
  std::string ChaveRequisicao;
  std::string Estabelecimento;
  std::string SerialPOS;
  std::string CNPJ;
  double IcmsBase = 0;
  double ValorTotalVenda = 0;
  bool HabilitarMultiplosPagamentos = false;
  bool HabilitarControleAntiFraude = false;
  std::string CodigoMoeda;
  bool EmitirCupomNFCE = false;
  std::string OrigemPagamento;
};

// Reports the card transaction's result.
class TStatusPagamento : public TPersistent {
public:
  TStatusPagamento() { Clear(); }

  void Clear();
  std::string AsXMLString() const;

  int Identificador = 0;
  std::string ChaveAcessoValidador;
  std::string CodigoAutorizacao;
  std::string Bin;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string InstituicaoFinanceira;
  int Parcelas = 0;
  std::string CodigoPagamento;
  double ValorPagamento = 0;
  int IDFila = 0;
  std::string Tipo;
  int UltimosQuatroDigitos = 0;
};

// Asks for the state of a queued payment.
class TVerificarStatusValidador : public TPersistent {
public:
  TVerificarStatusValidador() { Clear(); }

  void Clear();
  std::string AsXMLString() const;

  int Identificador = 0;
  std::string ChaveAcessoValidador;
  int IDFila = 0;
  std::string CNPJ;
};

// Reports the fiscal document that closed the sale.
class TRespostaFiscal : public TPersistent {
public:
  TRespostaFiscal() { Clear(); }

  void Clear();
  std::string AsXMLString() const;

  int Identificador = 0;
  std::string ChaveAcessoValidador;
  int IDFila = 0;
  std::string ChaveAcesso;
  std::string Nsu;
  std::string NumerodeAprovacao;
  std::string Bandeira;
  std::string Adquirente;
  std::string CNPJ;
  std::string ImpressaoFiscal;
  std::string NumeroDocumento;
};

// --- Answers --------------------------------------------------------------------------

// What every answer shares: the envelope and the raw text. Setting XML (or
// AsXMLString) keeps the text and reads it; Clear empties every field but
// XML.
class TRespostaValidador : public TPersistent {
public:
  ~TRespostaValidador() override;
  TRespostaValidador(const TRespostaValidador&) = delete;
  TRespostaValidador& operator=(const TRespostaValidador&) = delete;

  TIntegradorResposta& IntegradorResposta() const { return *FIntegradorResposta; }
  const std::string& XML() const { return FXML; }
  void SetXML(std::string_view AValue);
  const std::string& AsXMLString() const { return FXML; }
  void SetAsXMLString(std::string_view AValue) { SetXML(AValue); }

  virtual void Clear();

protected:
  TRespostaValidador();
  virtual void LerXml() = 0;

private:
  std::unique_ptr<TIntegradorResposta> FIntegradorResposta;
  std::string FXML;
};

class TRespostaPagamento : public TRespostaValidador {
public:
  TRespostaPagamento() { Clear(); }
  void Clear() override;

  int IDPagamento = 0;
  std::string Mensagem;
  std::string StatusPagamento;
  std::string Retorno;

protected:
  void LerXml() override;
};

class TRespostaStatusPagamento : public TRespostaValidador {
public:
  TRespostaStatusPagamento() { Clear(); }
  void Clear() override;

  std::string Retorno;

protected:
  void LerXml() override;
};

class TRespostaVerificarStatusValidador : public TRespostaValidador {
public:
  TRespostaVerificarStatusValidador() { Clear(); }
  void Clear() override;

  std::string CodigoAutorizacao;
  std::string Bin;
  std::string DonoCartao;
  std::string DataExpiracao;
  std::string InstituicaoFinanceira;
  int Parcelas = 0;
  int UltimosQuatroDigitos = 0;
  std::string CodigoPagamento;
  double ValorPagamento = 0;
  int IDFila = 0;
  std::string Tipo;
  std::string Retorno;

protected:
  void LerXml() override;
};

class TRetornoRespostaFiscal : public TRespostaValidador {
public:
  TRetornoRespostaFiscal() { Clear(); }
  void Clear() override;

  std::string IdRespostaFiscal;

protected:
  void LerXml() override;
};

// --- Writers --------------------------------------------------------------------------

// The command of a request, written by a generator of the writer's own.
class TComandoValidadorW {
public:
  virtual ~TComandoValidadorW();
  TComandoValidadorW(const TComandoValidadorW&) = delete;
  TComandoValidadorW& operator=(const TComandoValidadorW&) = delete;

  TGerador& Gerador() const { return *FGerador; }
  TGeradorOpcoes& Opcoes() const { return FGerador->Opcoes(); }

  // The command into Gerador().ArquivoFormatoXML(), afresh; true when no
  // field left an alert.
  bool GerarXml();

protected:
  TComandoValidadorW(std::string_view NomeComando, int Identificador, std::string_view ChaveAcessoValidador);
  // One Parametro per field, in order.
  virtual void GerarParametros(TParametro& Parametro) = 0;

private:
  std::unique_ptr<TGerador> FGerador;
  std::string FNomeComando;
  int FIdentificador;
  std::string FChaveAcessoValidador;
};

class TEnviarPagamentoW : public TComandoValidadorW {
public:
  // The validator's own access key, for which the sale's total is written
  // as a plain number with a decimal comma.
  static constexpr std::string_view ChaveAcessoValidadorFixa = "7B3C9E15-4A2D-4F68-9C01-D5E8A6B2F437";

  explicit TEnviarPagamentoW(const TEnviarPagamento& AEnviarPagamento);
  const TEnviarPagamento& EnviarPagamento() const { return FEnviarPagamento; }

protected:
  void GerarParametros(TParametro& Parametro) override;

private:
  const TEnviarPagamento& FEnviarPagamento;
};

class TStatusPagamentoW : public TComandoValidadorW {
public:
  explicit TStatusPagamentoW(const TStatusPagamento& AStatusPagamento);
  const TStatusPagamento& StatusPagamento() const { return FStatusPagamento; }

protected:
  void GerarParametros(TParametro& Parametro) override;

private:
  const TStatusPagamento& FStatusPagamento;
};

class TVerificarStatusValidadorW : public TComandoValidadorW {
public:
  explicit TVerificarStatusValidadorW(const TVerificarStatusValidador& AVerificarStatusValidador);
  const TVerificarStatusValidador& VerificarStatusValidador() const { return FVerificarStatusValidador; }

protected:
  void GerarParametros(TParametro& Parametro) override;

private:
  const TVerificarStatusValidador& FVerificarStatusValidador;
};

class TRespostaFiscalW : public TComandoValidadorW {
public:
  explicit TRespostaFiscalW(const TRespostaFiscal& ARespostaFiscal);
  const TRespostaFiscal& RespostaFiscal() const { return FRespostaFiscal; }

protected:
  void GerarParametros(TParametro& Parametro) override;

private:
  const TRespostaFiscal& FRespostaFiscal;
};

// --- Readers --------------------------------------------------------------------------

// A reader of the validator's texts, read as parsed XML as every answer is:
// a field is the first element of its name (letter case aside) in the
// document, what it holds as XML when it holds elements, else its text;
// text in a comment or a CDATA section is none, and a text that is not XML
// has no field.
class TLeitorValidadorR {
public:
  TLeitorValidadorR();
  virtual ~TLeitorValidadorR();
  TLeitorValidadorR(const TLeitorValidadorR&) = delete;
  TLeitorValidadorR& operator=(const TLeitorValidadorR&) = delete;

  // Fills the target from the text.
  virtual void LerXml(std::string_view AXML) = 0;

protected:
  // The text whose fields are read next.
  void Ler(std::string_view AXML);
  std::string Texto(std::string_view Tag) const;
  int Inteiro(std::string_view Tag) const;
  double Valor(std::string_view Tag) const;
  // The text as the one to read, the answer cleared.
  void Iniciar(std::string_view AXML, TRespostaValidador& Resposta);
  // A bare message (a text that is no XML, or names neither a retorno nor
  // an Integrador), whole; otherwise the retorno, with the envelope read.
  std::string RetornoOuMensagem(std::string_view AXML, TRespostaValidador& Resposta);

private:
  std::unique_ptr<detail::TRespostaLida> FTexto;
};

class TEnviarPagamentoR : public TLeitorValidadorR {
public:
  explicit TEnviarPagamentoR(TEnviarPagamento& AEnviarPagamento) : FEnviarPagamento(AEnviarPagamento) {}
  TEnviarPagamento& EnviarPagamento() const { return FEnviarPagamento; }
  void LerXml(std::string_view AXML) override;

private:
  TEnviarPagamento& FEnviarPagamento;
};

class TRespostaPagamentoR : public TLeitorValidadorR {
public:
  explicit TRespostaPagamentoR(TRespostaPagamento& ARespostaPagamento) : FRespostaPagamento(ARespostaPagamento) {}
  TRespostaPagamento& RespostaPagamento() const { return FRespostaPagamento; }
  void LerXml(std::string_view AXML) override;

private:
  TRespostaPagamento& FRespostaPagamento;
};

class TRespostaStatusPagamentoR : public TLeitorValidadorR {
public:
  explicit TRespostaStatusPagamentoR(TRespostaStatusPagamento& ARespostaStatusPagamento)
      : FRespostaStatusPagamento(ARespostaStatusPagamento) {}
  TRespostaStatusPagamento& RespostaStatusPagamento() const { return FRespostaStatusPagamento; }
  void LerXml(std::string_view AXML) override;

private:
  TRespostaStatusPagamento& FRespostaStatusPagamento;
};

class TRespostaVerificarStatusValidadorR : public TLeitorValidadorR {
public:
  explicit TRespostaVerificarStatusValidadorR(TRespostaVerificarStatusValidador& ARespostaVerificarStatusValidador)
      : FRespostaVerificarStatusValidador(ARespostaVerificarStatusValidador) {}
  TRespostaVerificarStatusValidador& RespostaVerificarStatusValidador() const {
    return FRespostaVerificarStatusValidador;
  }
  void LerXml(std::string_view AXML) override;

private:
  TRespostaVerificarStatusValidador& FRespostaVerificarStatusValidador;
};

class TRetornoRespostaFiscalR : public TLeitorValidadorR {
public:
  explicit TRetornoRespostaFiscalR(TRetornoRespostaFiscal& ARetornoRespostaFiscal)
      : FRetornoRespostaFiscal(ARetornoRespostaFiscal) {}
  TRetornoRespostaFiscal& RetornoRespostaFiscal() const { return FRetornoRespostaFiscal; }
  void LerXml(std::string_view AXML) override;

private:
  TRetornoRespostaFiscal& FRetornoRespostaFiscal;
};

}  // namespace quil
