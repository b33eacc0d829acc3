/*
 * Builds the commands sent to the payment validator through the fiscal integrator and reads back
 * its answers. A request object is turned into XML by its writer, which frames the command through
 * TComandoValidadorW and adds only its own parameters. TQuilIntegrador numbers the request, sends
 * that text and hands the reply to an answer object, whose SetXML stores it and lets the matching
 * reader fill the fields. Readers share one parsed tree, so the text must be parsed before any tag
 * is asked for. The properties of requests and answers are also published by name during static
 * initialisation.
 */
#include "webservices/IntegradorPagamento.h"

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

namespace {

// The component name GerarXml hands to GerarMetodo for every command of this family; the command
// name beside it is what tells the requests apart.
constexpr std::string_view kComponenteValidador = "VFP-e";

using T = TqmtTipoCampo;

// Adds the two properties shared by the answer classes. The reference returned is to the caller's
// temporary, which lives until the end of the full expression: go on chaining from it, but do not
// store it for later.
template <class C>
PublishedClass<C>& PublicarResposta(PublishedClass<C>&& Classe) {
  // The nested answer is published by address, so a reader of the property sees the object the
  // answer owns and not a copy. XML goes through SetXML, so assigning it by name also parses the
  // text and refills the answer.
  return Classe.Property("IntegradorResposta", [](const C& o) { return &o.IntegradorResposta(); })
      .Property("XML", &C::XML, &C::SetXML);
}

// One constant carries all the registrations, so that they run when it is initialised. The chain
// is evaluated from left to right, and a class whose registration converts to false keeps those
// after it from being registered. A field added to a class becomes reachable by name only with a
// line here.
const bool kPagamentoPublicado =
    PublishedClass<TEnviarPagamento>("TEnviarPagamento", "TPersistent")
        .Property("Identificador", &TEnviarPagamento::Identificador)
        .Property("ChaveAcessoValidador", &TEnviarPagamento::ChaveAcessoValidador)
        .Property("ChaveRequisicao", &TEnviarPagamento::ChaveRequisicao)
        .Property("Estabelecimento", &TEnviarPagamento::Estabelecimento)
        .Property("SerialPOS", &TEnviarPagamento::SerialPOS)
        .Property("CNPJ", &TEnviarPagamento::CNPJ)
        .Property("IcmsBase", &TEnviarPagamento::IcmsBase)
        .Property("ValorTotalVenda", &TEnviarPagamento::ValorTotalVenda)
        .Property("HabilitarMultiplosPagamentos", &TEnviarPagamento::HabilitarMultiplosPagamentos)
        .Property("HabilitarControleAntiFraude", &TEnviarPagamento::HabilitarControleAntiFraude)
        .Property("CodigoMoeda", &TEnviarPagamento::CodigoMoeda)
        .Property("EmitirCupomNFCE", &TEnviarPagamento::EmitirCupomNFCE)
        .Property("OrigemPagamento", &TEnviarPagamento::OrigemPagamento) &&
    PublishedClass<TStatusPagamento>("TStatusPagamento", "TPersistent")
        .Property("Identificador", &TStatusPagamento::Identificador)
        .Property("ChaveAcessoValidador", &TStatusPagamento::ChaveAcessoValidador)
        .Property("CodigoAutorizacao", &TStatusPagamento::CodigoAutorizacao)
        .Property("Bin", &TStatusPagamento::Bin)
        .Property("DonoCartao", &TStatusPagamento::DonoCartao)
        .Property("DataExpiracao", &TStatusPagamento::DataExpiracao)
        .Property("InstituicaoFinanceira", &TStatusPagamento::InstituicaoFinanceira)
        .Property("Parcelas", &TStatusPagamento::Parcelas)
        .Property("CodigoPagamento", &TStatusPagamento::CodigoPagamento)
        .Property("ValorPagamento", &TStatusPagamento::ValorPagamento)
        .Property("IDFila", &TStatusPagamento::IDFila)
        .Property("Tipo", &TStatusPagamento::Tipo)
        .Property("UltimosQuatroDigitos", &TStatusPagamento::UltimosQuatroDigitos) &&
    PublishedClass<TVerificarStatusValidador>("TVerificarStatusValidador", "TPersistent")
        .Property("Identificador", &TVerificarStatusValidador::Identificador)
        .Property("ChaveAcessoValidador", &TVerificarStatusValidador::ChaveAcessoValidador)
        .Property("IDFila", &TVerificarStatusValidador::IDFila)
        .Property("CNPJ", &TVerificarStatusValidador::CNPJ) &&
    PublishedClass<TRespostaFiscal>("TRespostaFiscal", "TPersistent")
        .Property("Identificador", &TRespostaFiscal::Identificador)
        .Property("ChaveAcessoValidador", &TRespostaFiscal::ChaveAcessoValidador)
        .Property("IDFila", &TRespostaFiscal::IDFila)
        .Property("ChaveAcesso", &TRespostaFiscal::ChaveAcesso)
        .Property("Nsu", &TRespostaFiscal::Nsu)
        .Property("NumerodeAprovacao", &TRespostaFiscal::NumerodeAprovacao)
        .Property("Bandeira", &TRespostaFiscal::Bandeira)
        .Property("Adquirente", &TRespostaFiscal::Adquirente)
        .Property("CNPJ", &TRespostaFiscal::CNPJ)
        .Property("ImpressaoFiscal", &TRespostaFiscal::ImpressaoFiscal)
        .Property("NumeroDocumento", &TRespostaFiscal::NumeroDocumento) &&
    PublicarResposta(PublishedClass<TRespostaPagamento>("TRespostaPagamento", "TPersistent"))
        .Property("IDPagamento", &TRespostaPagamento::IDPagamento)
        .Property("Mensagem", &TRespostaPagamento::Mensagem)
        .Property("StatusPagamento", &TRespostaPagamento::StatusPagamento)
        .Property("Retorno", &TRespostaPagamento::Retorno) &&
    PublicarResposta(PublishedClass<TRespostaStatusPagamento>("TRespostaStatusPagamento", "TPersistent"))
        .Property("Retorno", &TRespostaStatusPagamento::Retorno) &&
    PublicarResposta(
        PublishedClass<TRespostaVerificarStatusValidador>("TRespostaVerificarStatusValidador", "TPersistent"))
        .Property("CodigoAutorizacao", &TRespostaVerificarStatusValidador::CodigoAutorizacao)
        .Property("Bin", &TRespostaVerificarStatusValidador::Bin)
        .Property("DonoCartao", &TRespostaVerificarStatusValidador::DonoCartao)
        .Property("DataExpiracao", &TRespostaVerificarStatusValidador::DataExpiracao)
        .Property("InstituicaoFinanceira", &TRespostaVerificarStatusValidador::InstituicaoFinanceira)
        .Property("Parcelas", &TRespostaVerificarStatusValidador::Parcelas)
        .Property("UltimosQuatroDigitos", &TRespostaVerificarStatusValidador::UltimosQuatroDigitos)
        .Property("CodigoPagamento", &TRespostaVerificarStatusValidador::CodigoPagamento)
        .Property("ValorPagamento", &TRespostaVerificarStatusValidador::ValorPagamento)
        .Property("IDFila", &TRespostaVerificarStatusValidador::IDFila)
        .Property("Tipo", &TRespostaVerificarStatusValidador::Tipo)
        .Property("Retorno", &TRespostaVerificarStatusValidador::Retorno) &&
    PublicarResposta(PublishedClass<TRetornoRespostaFiscal>("TRetornoRespostaFiscal", "TPersistent"))
        .Property("IdRespostaFiscal", &TRetornoRespostaFiscal::IdRespostaFiscal);

// The command of a request, as the integrator's files carry it.
template <class TWriter, class TRequest>
std::string Comando(const TRequest& Request) {
  // The writer takes the identifier and the access key in its constructor, so both must be in the
  // request before this point.
  TWriter writer(Request);
  // Switched off before GerarXml so that the command is generated without indentation.
  writer.Opcoes().IdentarXML = false;
  // The result is not consulted: a command with alerts is still returned, and the alerts go away
  // with the local writer.
  writer.GerarXml();
  // The conversion comes last, on the finished text, so callers get the ANSI form and must not
  // convert it again.
  return QuilStrToAnsi(writer.Gerador().ArquivoFormatoXML());
}

}  // namespace

// --- Requests -------------------------------------------------------------------------

void TEnviarPagamento::Clear() {
  (void)kPagamentoPublicado;
  // Only the data of one sale is reset. The switches for multiple payments, fraud control and the
  // NFC-e coupon, the currency code and the payment origin keep their values, so settings made
  // once survive a Clear and also a load through SetAsXMLString.
  Identificador = 0;
  ChaveAcessoValidador.clear();
  ChaveRequisicao.clear();
  Estabelecimento.clear();
  SerialPOS.clear();
  CNPJ.clear();
  IcmsBase = 0;
  ValorTotalVenda = 0;
}

// The command carries the Identificador held at this moment. Sending assigns a fresh session
// number first, so a text obtained beforehand differs from the one sent in that number.
std::string TEnviarPagamento::AsXMLString() const { return Comando<TEnviarPagamentoW>(*this); }

// The reader works on this very object and clears it before parsing, so a tag missing from the
// text does not leave the value of an earlier request behind.
void TEnviarPagamento::SetAsXMLString(std::string_view AValue) { TEnviarPagamentoR(*this).LerXml(AValue); }

// Covers every published field, unlike the Clear of TEnviarPagamento. A field added to the class
// needs its line here, or its value carries over when the object is reused.
void TStatusPagamento::Clear() {
  Identificador = 0;
  ChaveAcessoValidador.clear();
  CodigoAutorizacao.clear();
  Bin.clear();
  DonoCartao.clear();
  DataExpiracao.clear();
  InstituicaoFinanceira.clear();
  Parcelas = 0;
  CodigoPagamento.clear();
  ValorPagamento = 0;
  IDFila = 0;
  Tipo.clear();
  UltimosQuatroDigitos = 0;
}

std::string TStatusPagamento::AsXMLString() const { return Comando<TStatusPagamentoW>(*this); }

void TVerificarStatusValidador::Clear() {
  Identificador = 0;
  ChaveAcessoValidador.clear();
  IDFila = 0;
  CNPJ.clear();
}

std::string TVerificarStatusValidador::AsXMLString() const { return Comando<TVerificarStatusValidadorW>(*this); }

void TRespostaFiscal::Clear() {
  Identificador = 0;
  ChaveAcessoValidador.clear();
  IDFila = 0;
  ChaveAcesso.clear();
  Nsu.clear();
  NumerodeAprovacao.clear();
  Bandeira.clear();
  Adquirente.clear();
  CNPJ.clear();
  ImpressaoFiscal.clear();
  NumeroDocumento.clear();
}

std::string TRespostaFiscal::AsXMLString() const { return Comando<TRespostaFiscalW>(*this); }

// --- Answers --------------------------------------------------------------------------

TRespostaValidador::TRespostaValidador() : FIntegradorResposta(std::make_unique<TIntegradorResposta>()) {}

// Defaulted in this file, where TIntegradorResposta is a complete type, as the unique_ptr needs in
// order to delete it.
TRespostaValidador::~TRespostaValidador() = default;

// The text is stored before LerXml runs because the overrides take their input from XML() and not
// from a parameter. Swapping the two lines would parse the previous answer.
void TRespostaValidador::SetXML(std::string_view AValue) {
  FXML = AValue;
  LerXml();
}

// Leaves FXML alone: the readers call Clear while handling the text SetXML has just stored, and
// that text must remain available through XML().
void TRespostaValidador::Clear() { FIntegradorResposta->Clear(); }

// The base part goes first so that the nested integrator answer is emptied along with the fields.
// Each answer class repeats this call; without it, details of an earlier reply would stay in
// IntegradorResposta.
void TRespostaPagamento::Clear() {
  TRespostaValidador::Clear();
  IDPagamento = 0;
  Mensagem.clear();
  StatusPagamento.clear();
  Retorno.clear();
}

void TRespostaPagamento::LerXml() { TRespostaPagamentoR(*this).LerXml(XML()); }

void TRespostaStatusPagamento::Clear() {
  TRespostaValidador::Clear();
  Retorno.clear();
}

void TRespostaStatusPagamento::LerXml() { TRespostaStatusPagamentoR(*this).LerXml(XML()); }

void TRespostaVerificarStatusValidador::Clear() {
  TRespostaValidador::Clear();
  CodigoAutorizacao.clear();
  Bin.clear();
  DonoCartao.clear();
  DataExpiracao.clear();
  InstituicaoFinanceira.clear();
  Parcelas = 0;
  UltimosQuatroDigitos = 0;
  CodigoPagamento.clear();
  ValorPagamento = 0;
  IDFila = 0;
  Tipo.clear();
  Retorno.clear();
}

void TRespostaVerificarStatusValidador::LerXml() { TRespostaVerificarStatusValidadorR(*this).LerXml(XML()); }

void TRetornoRespostaFiscal::Clear() {
  TRespostaValidador::Clear();
  IdRespostaFiscal.clear();
}

void TRetornoRespostaFiscal::LerXml() { TRetornoRespostaFiscalR(*this).LerXml(XML()); }

// --- Writers --------------------------------------------------------------------------

TComandoValidadorW::TComandoValidadorW(std::string_view NomeComando, int Identificador,
                                       std::string_view ChaveAcessoValidador)
    : FGerador(std::make_unique<TGerador>()),
      FNomeComando(NomeComando),
      FIdentificador(Identificador),
      FChaveAcessoValidador(ChaveAcessoValidador) {}

TComandoValidadorW::~TComandoValidadorW() = default;

// Template for every command: this method fixes the frame, and the subclass supplies the
// parameters through GerarParametros. The result is true only when the generator collected no
// alert; the XML is there to fetch either way.
bool TComandoValidadorW::GerarXml() {
  // The generator lives as long as the writer, so a second call must start from empty texts and an
  // empty alert list. An alert left from the first run would make the second one return false.
  FGerador->SetArquivoFormatoXML("");
  FGerador->SetArquivoFormatoTXT("");
  FGerador->ListaDeAlertas().Clear();
  TMetodo metodo(*FGerador);
  // The flag is off while the method is opened, because the Parametros group is opened by hand
  // further down, after the constructor element. It is turned on again just before
  // FinalizarMetodo, which ends the method; nothing here closes the group itself.
  metodo.SetAdicionarParametros(false);
  metodo.GerarMetodo(FIdentificador, kComponenteValidador, FNomeComando);
  // Written ahead of the Parametros group, so the access key stands beside the parameters and not
  // among them.
  TConstrutor(*FGerador).GerarConstructor("chaveAcessoValidador", FChaveAcessoValidador);
  FGerador->wGrupo("Parametros");
  TParametro parametro(*FGerador);
  GerarParametros(parametro);
  metodo.SetAdicionarParametros(true);
  metodo.FinalizarMetodo();
  return FGerador->ListaDeAlertas().Count() == 0;
}

// The command name must stay the same as the one TQuilIntegrador::EnviarPagamento passes for the
// log and the send; the two literals are not tied together by the compiler.
TEnviarPagamentoW::TEnviarPagamentoW(const TEnviarPagamento& AEnviarPagamento)
    : TComandoValidadorW("EnviarPagamento", AEnviarPagamento.Identificador, AEnviarPagamento.ChaveAcessoValidador),
      FEnviarPagamento(AEnviarPagamento) {}

// The names are those of the command's XML and differ in case from the published properties, such
// as SerialPos for SerialPOS and Cnpj for CNPJ. The order of the calls is the order in which the
// parameters are generated.
void TEnviarPagamentoW::GerarParametros(TParametro& Parametro) {
  const TEnviarPagamento& p = FEnviarPagamento;
  Parametro.GerarParametro("ChaveRequisicao", Variant(p.ChaveRequisicao), T::tcStr);
  Parametro.GerarParametro("Estabelecimento", Variant(p.Estabelecimento), T::tcStr);
  Parametro.GerarParametro("SerialPos", Variant(p.SerialPOS), T::tcStr);
  Parametro.GerarParametro("Cnpj", Variant(p.CNPJ), T::tcStr);
  Parametro.GerarParametro("IcmsBase", Variant(p.IcmsBase), T::tcDe2);
  // With the fixed access key the total goes out as text with a comma as decimal separator, so
  // 10.5 has a comma after the 10. With another key it is a two-decimal number formatted by the
  // generator. IcmsBase above takes the numeric form in both cases.
  if (p.ChaveAcessoValidador == ChaveAcessoValidadorFixa)
    Parametro.GerarParametro("ValorTotalVenda", Variant(FloatToString(p.ValorTotalVenda, ',')), T::tcStr);
  else
    Parametro.GerarParametro("ValorTotalVenda", Variant(p.ValorTotalVenda), T::tcDe2);
  // These last five parameters come from the fields that Clear keeps and TEnviarPagamentoR does
  // not read, so they reflect what the caller configured, even on a request loaded from XML.
  Parametro.GerarParametro("HabilitarMultiplosPagamentos", Variant(p.HabilitarMultiplosPagamentos), T::tcBoolStr);
  Parametro.GerarParametro("HabilitarControleAntiFraude", Variant(p.HabilitarControleAntiFraude), T::tcBoolStr);
  Parametro.GerarParametro("CodigoMoeda", Variant(p.CodigoMoeda), T::tcStr);
  Parametro.GerarParametro("EmitirCupomNFCE", Variant(p.EmitirCupomNFCE), T::tcBoolStr);
  Parametro.GerarParametro("OrigemPagamento", Variant(p.OrigemPagamento), T::tcStr);
}

TStatusPagamentoW::TStatusPagamentoW(const TStatusPagamento& AStatusPagamento)
    : TComandoValidadorW("EnviarStatusPagamento", AStatusPagamento.Identificador,
                         AStatusPagamento.ChaveAcessoValidador),
      FStatusPagamento(AStatusPagamento) {}

void TStatusPagamentoW::GerarParametros(TParametro& Parametro) {
  const TStatusPagamento& s = FStatusPagamento;
  Parametro.GerarParametro("CodigoAutorizacao", Variant(s.CodigoAutorizacao), T::tcStr);
  Parametro.GerarParametro("Bin", Variant(s.Bin), T::tcStr);
  Parametro.GerarParametro("DonoCartao", Variant(s.DonoCartao), T::tcStr);
  Parametro.GerarParametro("DataExpiracao", Variant(s.DataExpiracao), T::tcStr);
  Parametro.GerarParametro("InstituicaoFinanceira", Variant(s.InstituicaoFinanceira), T::tcStr);
  Parametro.GerarParametro("Parcelas", Variant(s.Parcelas), T::tcInt);
  Parametro.GerarParametro("CodigoPagamento", Variant(s.CodigoPagamento), T::tcStr);
  Parametro.GerarParametro("ValorPagamento", Variant(s.ValorPagamento), T::tcDe2);
  Parametro.GerarParametro("idFila", Variant(s.IDFila), T::tcInt);
  Parametro.GerarParametro("Tipo", Variant(s.Tipo), T::tcStr);
  Parametro.GerarParametro("UltimosQuatroDigitos", Variant(s.UltimosQuatroDigitos), T::tcInt);
}

TVerificarStatusValidadorW::TVerificarStatusValidadorW(const TVerificarStatusValidador& AVerificarStatusValidador)
    : TComandoValidadorW("VerificarStatusValidador", AVerificarStatusValidador.Identificador,
                         AVerificarStatusValidador.ChaveAcessoValidador),
      FVerificarStatusValidador(AVerificarStatusValidador) {}

void TVerificarStatusValidadorW::GerarParametros(TParametro& Parametro) {
  Parametro.GerarParametro("idFila", Variant(FVerificarStatusValidador.IDFila), T::tcInt);
  // Lower case in this command, while the payment command writes Cnpj and the fiscal answer CNPJ:
  // the spelling belongs to each command and is not shared.
  Parametro.GerarParametro("cnpj", Variant(FVerificarStatusValidador.CNPJ), T::tcStr);
}

TRespostaFiscalW::TRespostaFiscalW(const TRespostaFiscal& ARespostaFiscal)
    : TComandoValidadorW("RespostaFiscal", ARespostaFiscal.Identificador, ARespostaFiscal.ChaveAcessoValidador),
      FRespostaFiscal(ARespostaFiscal) {}

void TRespostaFiscalW::GerarParametros(TParametro& Parametro) {
  const TRespostaFiscal& r = FRespostaFiscal;
  Parametro.GerarParametro("idFila", Variant(r.IDFila), T::tcInt);
  Parametro.GerarParametro("ChaveAcesso", Variant(r.ChaveAcesso), T::tcStr);
  Parametro.GerarParametro("Nsu", Variant(r.Nsu), T::tcStr);
  Parametro.GerarParametro("NumerodeAprovacao", Variant(r.NumerodeAprovacao), T::tcStr);
  Parametro.GerarParametro("Bandeira", Variant(r.Bandeira), T::tcStr);
  Parametro.GerarParametro("Adquirente", Variant(r.Adquirente), T::tcStr);
  Parametro.GerarParametro("CNPJ", Variant(r.CNPJ), T::tcStr);
  Parametro.GerarParametro("ImpressaoFiscal", Variant(r.ImpressaoFiscal), T::tcStr);
  Parametro.GerarParametro("NumeroDocumento", Variant(r.NumeroDocumento), T::tcStr);
}

// --- Readers --------------------------------------------------------------------------

TLeitorValidadorR::TLeitorValidadorR() : FTexto(std::make_unique<detail::TRespostaLida>()) {}

TLeitorValidadorR::~TLeitorValidadorR() = default;

// Replaces the tree that Texto, Inteiro and Valor search, so it has to run before any of them.
void TLeitorValidadorR::Ler(std::string_view AXML) { FTexto->Ler(AXML); }

// An absent tag gives a null element, which is passed straight on; Inteiro and Valor do the same,
// so what a missing tag yields is decided by the functions that extract the content.
std::string TLeitorValidadorR::Texto(std::string_view Tag) const {
  return detail::ConteudoDoIntegrador(detail::ElementoDoIntegrador(FTexto->Raiz(), Tag));
}

int TLeitorValidadorR::Inteiro(std::string_view Tag) const {
  return ObterConteudoTag(detail::ElementoDoIntegrador(FTexto->Raiz(), Tag), tcInt).AsInteger();
}

double TLeitorValidadorR::Valor(std::string_view Tag) const {
  return ObterConteudoTag(detail::ElementoDoIntegrador(FTexto->Raiz(), Tag), tcDe2).AsDouble();
}

// Parses before clearing, so if the parse raises, the fields of the previous answer are still in
// place. Clearing here also means that a reader must call this before it assigns its first field.
void TLeitorValidadorR::Iniciar(std::string_view AXML, TRespostaValidador& Resposta) {
  Ler(AXML);
  Resposta.Clear();
}

// For answers whose single value is either the retorno element or a bare message. Also resets the
// answer, so the caller assigns the result afterwards.
std::string TLeitorValidadorR::RetornoOuMensagem(std::string_view AXML, TRespostaValidador& Resposta) {
  Iniciar(AXML, Resposta);
  // Either element is enough to treat the text as a structured reply. With neither, the whole text
  // is returned as the message and IntegradorResposta stays empty: a reply made only of an Erro
  // element comes back complete, tags included.
  if (detail::ElementoDoIntegrador(FTexto->Raiz(), "retorno") == nullptr &&
      detail::ElementoDoIntegrador(FTexto->Raiz(), "Integrador") == nullptr)
    return std::string(AXML);
  // Receives the original text and not the tree parsed above, since the nested answer does its own
  // reading.
  Resposta.IntegradorResposta().LerResposta(AXML);
  return Texto("retorno");
}

void TEnviarPagamentoR::LerXml(std::string_view AXML) {
  TEnviarPagamento& p = FEnviarPagamento;
  // Cleared before the parse, the reverse of Iniciar: if the parse raises, the request is left
  // empty rather than with its old data.
  p.Clear();
  Ler(AXML);
  // Goes through StrToInt without a default, not through Inteiro as the numbers of the answers do,
  // so the tag is expected to hold a whole number.
  p.Identificador = StrToInt(Texto("identificador"));
  p.ChaveAcessoValidador = Texto("chaveAcessoValidador");
  p.ChaveRequisicao = Texto("chaveRequisicao");
  p.Estabelecimento = Texto("Estabelecimento");
  p.CNPJ = Texto("CNPJ");
  p.SerialPOS = Texto("SerialPOS");
  p.IcmsBase = Valor("IcmsBase");
  p.ValorTotalVenda = Valor("ValorTotalVenda");
}

void TRespostaPagamentoR::LerXml(std::string_view AXML) {
  TRespostaPagamento& r = FRespostaPagamento;
  // No fallback to a bare message here, unlike the readers built on RetornoOuMensagem: the fields
  // come from their tags alone, and the raw reply is found in XML().
  Iniciar(AXML, r);
  r.IDPagamento = Inteiro("IDPagamento");
  r.Mensagem = Texto("Mensagem");
  r.StatusPagamento = Texto("StatusPagamento");
  r.Retorno = Texto("retorno");
  r.IntegradorResposta().LerResposta(AXML);
}

void TRespostaStatusPagamentoR::LerXml(std::string_view AXML) {
  // The call clears the answer before it returns, and the assignment follows, so the new value is
  // not wiped.
  FRespostaStatusPagamento.Retorno = RetornoOuMensagem(AXML, FRespostaStatusPagamento);
}

void TRespostaVerificarStatusValidadorR::LerXml(std::string_view AXML) {
  TRespostaVerificarStatusValidador& r = FRespostaVerificarStatusValidador;
  // Resets the nested answer too, which is then filled by LerResposta at the end from the same
  // text.
  Iniciar(AXML, r);
  r.CodigoAutorizacao = Texto("CodigoAutorizacao");
  r.Bin = Texto("Bin");
  r.DonoCartao = Texto("DonoCartao");
  r.DataExpiracao = Texto("DataExpiracao");
  r.InstituicaoFinanceira = Texto("InstituicaoFinanceira");
  r.Parcelas = Inteiro("Parcelas");
  r.UltimosQuatroDigitos = Inteiro("UltimosQuatroDigitos");
  r.CodigoPagamento = Texto("CodigoPagamento");
  r.ValorPagamento = Valor("ValorPagamento");
  r.IDFila = Inteiro("idFila");
  r.Tipo = Texto("Tipo");
  r.Retorno = Texto("retorno");
  r.IntegradorResposta().LerResposta(AXML);
}

void TRetornoRespostaFiscalR::LerXml(std::string_view AXML) {
  // When the reply has neither retorno nor Integrador, this field holds the whole reply text, so a
  // caller cannot take a filled value as proof of an identifier.
  FRetornoRespostaFiscal.IdRespostaFiscal = RetornoOuMensagem(AXML, FRetornoRespostaFiscal);
}

// --- Sending --------------------------------------------------------------------------

template <class TResposta, class TPedido>
std::unique_ptr<TResposta> TQuilIntegrador::EnviarAoValidador(std::string_view NomeComando, TPedido& Pedido) {
  // Defined in this file and instantiated by the four methods below, which is where a new command
  // has to be added. The answer is owned by the unique_ptr from the start, so an exception while
  // sending or parsing frees it.
  auto resposta = std::make_unique<TResposta>();
  const int numero = GerarNumeroSessao();
  // Writes into the caller's request, replacing any identifier it had. It must come before
  // AsXMLString so that the number inside the XML equals the one given to EnviaComando.
  Pedido.Identificador = numero;
  const std::string comando = Pedido.AsXMLString();
  DoLog(std::string(NomeComando) + "( " + comando + " )");
  FComandoIntegrador->EnviaComando(numero, NomeComando, comando, 0);
  // Storing the reply also parses it, so the object returned is already filled. An exception
  // raised by the parse leaves through this method, and the caller gets no answer object.
  resposta->SetXML(FComandoIntegrador->Resposta());
  return resposta;
}

// The template argument pairs the request with its answer class, whose reader decides how the
// reply is understood; a wrong pair would still compile. The request is not const because sending
// stamps its identifier.
std::unique_ptr<TRespostaPagamento> TQuilIntegrador::EnviarPagamento(TEnviarPagamento& Pagamento) {
  return EnviarAoValidador<TRespostaPagamento>("EnviarPagamento", Pagamento);
}

std::unique_ptr<TRespostaStatusPagamento> TQuilIntegrador::EnviarStatusPagamento(TStatusPagamento& StatusPagamento) {
  return EnviarAoValidador<TRespostaStatusPagamento>("EnviarStatusPagamento", StatusPagamento);
}

std::unique_ptr<TRespostaVerificarStatusValidador> TQuilIntegrador::VerificarStatusValidador(
    TVerificarStatusValidador& AVerificarStatusValidador) {
  return EnviarAoValidador<TRespostaVerificarStatusValidador>("VerificarStatusValidador", AVerificarStatusValidador);
}

// The reply goes into TRetornoRespostaFiscal, as TRespostaFiscal is the request here despite its
// name.
std::unique_ptr<TRetornoRespostaFiscal> TQuilIntegrador::RespostaFiscal(TRespostaFiscal& ARespostaFiscal) {
  return EnviarAoValidador<TRetornoRespostaFiscal>("RespostaFiscal", ARespostaFiscal);
}

}  // namespace quil
