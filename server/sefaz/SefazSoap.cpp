/*
 * Reads SOAP request envelopes and writes the envelopes of the answers, both driven by constant
 * tables. A request is parsed into a document, which decides whether it is valid and which element
 * the body holds; the names found there are then used to cut the same parts out of the original
 * text, so the raw fields keep the sender's bytes. An answer is put together as compact text from
 * the operation's row and the chosen form's row, and is indented afterwards when the form asks for
 * it. Nothing here changes shared state, so calls do not depend on each other.
 */
#include "server/sefaz/SefazSoap.h"

#include <algorithm>
#include <array>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// The operations of the authorities' services: those of layout 4.00 (the
// public lists of addresses name them), then the older ones the document
// component still speaks.
constexpr std::array<TSefazOperacao, 24> Operacoes = {{
    {"NFeStatusServico4", "nfeStatusServicoNF", "NfeStatusServico", "nfeResultMsg", false},
    {"NFeAutorizacao4", "nfeAutorizacaoLote", "NfeAutorizacao", "nfeResultMsg", false},
    {"NFeRetAutorizacao4", "nfeRetAutorizacaoLote", "NfeRetAutorizacao", "nfeResultMsg", false},
    {"NFeConsultaProtocolo4", "nfeConsultaNF", "NfeConsultaProtocolo", "nfeResultMsg", false},
    {"NFeInutilizacao4", "nfeInutilizacaoNF", "NfeInutilizacao", "nfeResultMsg", false},
    {"NFeRecepcaoEvento4", "nfeRecepcaoEvento", "RecepcaoEvento", "nfeResultMsg", false},
    {"NFeRecepcaoEvento", "nfeRecepcaoEvento", "RecepcaoEvento", "nfeResultMsg", false},
    {"CadConsultaCadastro4", "consultaCadastro", "NfeConsultaCadastro", "nfeResultMsg", false},
    {"NFeDistribuicaoDFe", "nfeDistDFeInteresse", "NFeDistribuicaoDFe", "nfeDistDFeInteresseResult", false},
    {"NfeConsultaDest", "nfeConsultaNFDest", "NfeConsultaDest", "nfeConsultaNFDestResult", true},
    {"NfeDownloadNF", "nfeDownloadNF", "NfeDownloadNF", "nfeDownloadNFResult", true},
    {"RecepcaoEvento", "nfeRecepcaoEvento", "RecepcaoEvento EventoEPEC", "nfeRecepcaoEventoResult", true},
    {"CscNFCe", "admCscNFCe", "AdministrarCSCNFCe", "admCscNFCeResult", true},
    {"NfeStatusServico2", "nfeStatusServicoNF2", "NfeStatusServico EPECStatusServico", "nfeStatusServicoNF2Result",
     true},
    {"NfeStatusServico", "NfeStatusServicoNF", "NfeStatusServico", "NfeStatusServicoNFResult", true},
    {"NfeRecepcao2", "nfeRecepcaoLote2", "NfeRecepcao", "nfeRecepcaoLote2Result", true},
    {"NfeRetRecepcao2", "nfeRetRecepcao2", "NfeRetRecepcao", "nfeRetRecepcao2Result", true},
    {"NfeAutorizacao", "nfeAutorizacaoLote", "NfeAutorizacao", "nfeAutorizacaoLoteResult", true},
    {"NfeRetAutorizacao", "nfeRetAutorizacaoLote", "NfeRetAutorizacao", "nfeRetAutorizacaoLoteResult", true},
    {"NfeConsulta2", "nfeConsultaNF2", "NfeConsultaProtocolo", "nfeConsultaNF2Result", true},
    {"NfeConsulta", "nfeConsultaNF", "NfeConsultaProtocolo", "nfeConsultaNFResult", true},
    {"NfeInutilizacao2", "nfeInutilizacaoNF2", "NfeInutilizacao", "nfeInutilizacaoNF2Result", true},
    {"NfeInutilizacao", "nfeInutilizacaoNF", "NfeInutilizacao", "nfeInutilizacaoNFResult", true},
    {"CadConsultaCadastro2", "consultaCadastro2", "NfeConsultaCadastro", "consultaCadastro2Result", true},
}};

constexpr std::string_view Declaracao = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
// The leading blank lets this be appended straight after the attribute before it.
constexpr std::string_view OutrosNamespaces =
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";

// Tells a whole tag name from the start of a longer one: a search for "<Body" must not stop at
// "<BodyExtra".
bool FimDeNome(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n' || C == '>' || C == '/'; }

// The position after the '>' that ends the tag opened at Inicio ('"' and
// '\'' quote attribute values); npos when it never ends.
size_t FimDaTag(std::string_view Texto, size_t Inicio) {
  // The quote that opened the current attribute value, 0 outside one. In <a b="x>y"> the first '>'
  // is skipped because the value is still open, and a quote of the other kind inside a value
  // counts as plain text.
  char aspas = 0;
  for (size_t i = Inicio; i < Texto.size(); ++i) {
    const char c = Texto[i];
    if (aspas) {
      if (c == aspas) aspas = 0;
    } else if (c == '"' || c == '\'') {
      aspas = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The result is a view into Texto, so it lasts no longer than the text it was cut from.
std::string_view SemBrancos(std::string_view Texto) {
  const size_t inicio = Texto.find_first_not_of(" \t\r\n");
  if (inicio == std::string_view::npos) return {};
  return Texto.substr(inicio, Texto.find_last_not_of(" \t\r\n") - inicio + 1);
}

// Accepts a null Pai, which lets LerMensagemSoap pass on a Body it did not find.
TQuilXmlNode* PrimeiroElemento(const TQuilXmlNode* Pai) {
  if (!Pai) return nullptr;
  for (TQuilXmlNode* filho : Pai->Childrens())
    if (filho->NodeType() == ntElement) return filho;
  return nullptr;
}

// Compares local name and namespace, so the sender may use whatever prefix it likes. Unlike
// PrimeiroElemento, it needs a Pai that is not null.
TQuilXmlNode* FilhoSoap(const TQuilXmlNode* Pai, std::string_view Nome) {
  for (TQuilXmlNode* filho : Pai->Childrens())
    if (filho->NodeType() == ntElement && filho->LocalName() == Nome && filho->NamespaceURI() == Soap12Namespace)
      return filho;
  return nullptr;
}

}  // namespace

// Compares whole words, case included: in "RecepcaoEvento EventoEPEC" the service EventoEPEC
// matches on the second turn, while "Evento" matches neither word.
bool TSefazOperacao::AtendidaPor(std::string_view Servico) const {
  std::string_view resto = Servicos;
  while (!resto.empty()) {
    const size_t branco = resto.find(' ');
    if (resto.substr(0, branco) == Servico) return true;
    // Without a further blank the word just compared was the last, and the emptied rest ends the
    // loop.
    resto = branco == std::string_view::npos ? std::string_view() : resto.substr(branco + 1);
  }
  return false;
}

std::span<const TSefazOperacao> SefazOperacoes() { return Operacoes; }

// The names in the table are unique, so the order of its rows does not affect the lookup. The
// pointer leads into the constant table and stays valid; the caller does not own it.
const TSefazOperacao* SefazOperacao(std::string_view Nome) {
  const auto achada =
      std::find_if(Operacoes.begin(), Operacoes.end(), [&](const TSefazOperacao& O) { return O.Nome == Nome; });
  return achada == Operacoes.end() ? nullptr : &*achada;
}

// Works on plain text rather than on the parsed document, because a document written out again
// need not have the same bytes. QName must carry the prefix exactly as the text has it.
bool ConteudoBruto(std::string_view Texto, std::string_view QName, std::string& Conteudo) {
  Conteudo.clear();
  const std::string abre = "<" + std::string(QName);
  size_t inicio = 0;
  while ((inicio = Texto.find(abre, inicio)) != std::string_view::npos) {
    const size_t depois = inicio + abre.size();
    if (depois < Texto.size() && FimDeNome(Texto[depois])) break;
    // Only a longer name was found here, so the search goes on behind it.
    inicio = depois;
  }
  if (inicio == std::string_view::npos) return false;
  const size_t fimAbertura = FimDaTag(Texto, inicio);
  if (fimAbertura == std::string_view::npos) return false;
  // A self-closing element counts as found: the result is true with an empty Conteudo.
  if (Texto[fimAbertura - 2] == '/') return true;
  const std::string fecha = "</" + std::string(QName);
  // Searching from the end keeps nested elements of the same name inside the content:
  // "<a>x<a>y</a></a>" gives "x<a>y</a>". An end tag that lies before the end of the start tag is
  // not accepted, and the test for 0 keeps fim - 1 from wrapping around.
  for (size_t fim = Texto.rfind(fecha); fim != std::string_view::npos && fim >= fimAbertura;
       fim = fim == 0 ? std::string_view::npos : Texto.rfind(fecha, fim - 1)) {
    // Blanks are allowed before the '>', as in "</Body >"; anything else there means a longer
    // name, and the search moves on to the left.
    const size_t resto = Texto.find_first_not_of(" \t\r\n", fim + fecha.size());
    if (resto == std::string_view::npos || Texto[resto] != '>') continue;
    Conteudo = std::string(Texto.substr(fimAbertura, fim - fimAbertura));
    return true;
  }
  return false;
}

// Looks at direct children only and ignores their namespace; the first match wins.
TQuilXmlNode* FilhoDoNo(const TQuilXmlNode* Pai, std::string_view Nome) {
  if (!Pai) return nullptr;
  for (TQuilXmlNode* filho : Pai->Childrens())
    if (filho->NodeType() == ntElement && filho->LocalName() == Nome) return filho;
  return nullptr;
}

std::string TextoDoFilho(const TQuilXmlNode* Pai, std::string_view Nome) {
  const TQuilXmlNode* filho = FilhoDoNo(Pai, Nome);
  return filho ? filho->Content() : std::string();
}

std::string CampoDoNo(const TQuilXmlNode* Pai, std::string_view Nome) { return Trim(TextoDoFilho(Pai, Nome)); }

// Only the value is escaped; Tag is written as given and must already be a valid name.
std::string ElementoXml(std::string_view Tag, std::string_view Valor) {
  return "<" + std::string(Tag) + ">" + EscaparValorXml(Valor) + "</" + std::string(Tag) + ">";
}

// Each early return leaves Valida false and the reason in Erro, so callers must look at Valida
// before using the other fields.
TMensagemSoap LerMensagemSoap(std::string_view Envelope) {
  TMensagemSoap m;
  // Shared because Mensagem points into this document: the result keeps it in Documento, and the
  // node is usable only as long as some copy holds it.
  auto documento = std::make_shared<TQuilXmlDocument>();
  try {
    documento->LoadFromXml(Envelope);
  } catch (const std::exception& E) {
    m.Erro = "XML mal formado: " + std::string(E.what());
    return m;
  }
  const TQuilXmlNode* envelope = documento->Root();
  if (!envelope || envelope->LocalName() != "Envelope" || envelope->NamespaceURI() != Soap12Namespace) {
    m.Erro = "A mensagem não é um envelope SOAP 1.2";
    return m;
  }
  const TQuilXmlNode* corpo = FilhoSoap(envelope, "Body");
  const TQuilXmlNode* elemento = PrimeiroElemento(corpo);
  if (!elemento) {
    // A missing Body and one without an element both end up here, and corpo tells them apart for
    // the message.
    m.Erro = corpo ? "O Body do envelope está vazio" : "O envelope não tem Body";
    return m;
  }
  m.ElementoCorpo = elemento->LocalName();
  m.NamespaceCorpo = elemento->NamespaceURI();
  std::string conteudo;
  ConteudoBruto(Envelope, corpo->Name(), conteudo);
  // Trimmed so that the text begins at the body element's own start tag.
  m.CorpoBruto = SemBrancos(conteudo);
  // Searched inside the body's text and not the whole envelope, so an element of the same name in
  // the header cannot be taken instead. The content is left untrimmed.
  ConteudoBruto(m.CorpoBruto, elemento->Name(), m.DadosBrutos);
  if (const TQuilXmlNode* cabecalho = FilhoSoap(envelope, "Header")) {
    // The header is optional, and its absence is no error. Should several "nfeCabecMsg" come, the
    // last one's values stay.
    for (TQuilXmlNode* filho : cabecalho->Childrens()) {
      if (filho->NodeType() != ntElement || filho->LocalName() != "nfeCabecMsg") continue;
      m.CabecalhoCUF = Trim(TextoDoFilho(filho, "cUF"));
      m.CabecalhoVersaoDados = Trim(TextoDoFilho(filho, "versaoDados"));
    }
  }
  // Null when the body element holds only text, such as a zipped message; the envelope is still
  // valid then, and DadosBrutos has the text.
  m.Mensagem = PrimeiroElemento(elemento);
  m.Documento = std::move(documento);
  m.Valida = true;
  return m;
}

namespace {

// The four flags follow the struct's order: declaration, other namespaces, empty header, indented.
// The first row is also the fallback of SefazFormaEnvelope, so it should stay the plain form.
constexpr std::array<TSefazFormaEnvelope, 3> FormasEnvelope = {{
    {TSefazEnvelope::Soap, "soap", "soap", true, true, false, false},
    {TSefazEnvelope::SoapIndentado, "soap-indentado", "soap", true, true, false, true},
    {TSefazEnvelope::Env, "env", "env", false, false, true, true},
}};

// The first line gets no line break before it, so the output does not open with an empty line. A
// level below zero, which surplus end tags would cause, counts as 0; converted to size_t it would
// ask for a huge number of blanks.
void NovaLinha(std::string& Saida, int Nivel) {
  if (!Saida.empty()) Saida += '\n';
  Saida.append(static_cast<size_t>(std::max(Nivel, 0)) * 4, ' ');
}

}  // namespace

std::span<const TSefazFormaEnvelope> SefazFormasEnvelope() { return FormasEnvelope; }

const TSefazFormaEnvelope& SefazFormaEnvelope(TSefazEnvelope Envelope) {
  for (const TSefazFormaEnvelope& forma : FormasEnvelope)
    if (forma.Envelope == Envelope) return forma;
  return FormasEnvelope[0];
}

const TSefazFormaEnvelope* SefazFormaEnvelope(std::string_view Nome) {
  for (const TSefazFormaEnvelope& forma : FormasEnvelope)
    if (forma.Nome == Nome) return &forma;
  return nullptr;
}

// Walks the text tag by tag without parsing it: "<a><b>1</b><c/></a>" gives <a>, then <b>1</b> and
// <c/> each behind four blanks, then </a> at the margin.
std::string IndentarXml(std::string_view Xml) {
  std::string saida;
  int nivel = 0;
  size_t i = 0;
  while (i < Xml.size()) {
    if (Xml[i] != '<') {
      // Text beside elements stays as it is, blanks between tags go.
      const size_t fim = std::min(Xml.find('<', i), Xml.size());
      const std::string_view texto = SemBrancos(Xml.substr(i, fim - i));
      if (!texto.empty()) {
        NovaLinha(saida, nivel);
        saida += texto;
      }
      i = fim;
      continue;
    }
    const size_t fim = FimDaTag(Xml, i);
    if (fim == std::string_view::npos) {
      // A tag that never ends cannot be laid out, so the rest is copied as it is.
      saida += Xml.substr(i);
      break;
    }
    const std::string_view tag = Xml.substr(i, fim - i);
    if (tag.starts_with("</")) {
      // The level drops before the line is written, which puts the end tag under its start tag.
      NovaLinha(saida, --nivel);
      saida += tag;
      i = fim;
      continue;
    }
    NovaLinha(saida, nivel);
    saida += tag;
    i = fim;
    // Declarations, comments and self-closing tags have no end tag to lower the level again, so
    // they must not raise it.
    if (tag.starts_with("<?") || tag.starts_with("<!") || tag.ends_with("/>")) continue;
    // An element holding only text: the text and its end tag on its line.
    const size_t proximo = Xml.find('<', i);
    // When the next tag is an end tag, only text or nothing lies between. It is copied with its
    // blanks, so values are not altered, and the level stays the same because both tags are
    // already written.
    if (proximo != std::string_view::npos && Xml.substr(proximo).starts_with("</")) {
      const size_t fimFecho = FimDaTag(Xml, proximo);
      if (fimFecho != std::string_view::npos) {
        saida += Xml.substr(i, fimFecho - i);
        i = fimFecho;
        continue;
      }
    }
    ++nivel;
  }
  return saida;
}

// Retorno goes in unescaped, so it must be well-formed XML without a declaration of its own. It
// should also name its own namespace, or its elements fall into the operation's, which the element
// around it sets as the default.
std::string EnvelopeResposta(const TSefazOperacao& Operacao, std::string_view CUF, std::string_view VersaoDados,
                             std::string_view Retorno, TSefazEnvelope Forma) {
  const TSefazFormaEnvelope& forma = SefazFormaEnvelope(Forma);
  const std::string p = std::string(forma.Prefixo) + ":";
  const std::string ns = "xmlns=\"" + Operacao.Namespace() + "\"";
  std::string envelope = "<" + p + "Envelope xmlns:" + std::string(forma.Prefixo) + "=\"" +
                         std::string(Soap12Namespace) + "\"" +
                         std::string(forma.OutrosNamespaces ? OutrosNamespaces : std::string_view()) + ">";
  // The operation's own header takes precedence; the form's empty one is written only for
  // operations that have none.
  if (Operacao.Cabecalho)
    envelope += "<" + p + "Header><nfeCabecMsg " + ns + "><cUF>" + ParseText(CUF, false) + "</cUF><versaoDados>" +
                ParseText(VersaoDados, false) + "</versaoDados></nfeCabecMsg></" + p + "Header>";
  else if (forma.CabecalhoVazio)
    envelope += "<" + p + "Header/>";
  envelope += "<" + p + "Body><" + std::string(Operacao.Resultado) + " " + ns + ">" + std::string(Retorno) + "</" +
              std::string(Operacao.Resultado) + "></" + p + "Body></" + p + "Envelope>";
  // Indents before the declaration is put in front, and reaches into Retorno too: blanks between
  // its tags are replaced.
  if (forma.Indentado) envelope = IndentarXml(envelope);
  if (!forma.Declaracao) return envelope;
  return std::string(Declaracao) + (forma.Indentado ? "\n" : "") + envelope;
}

// Written compactly in the "soap:" form whatever envelope the controls ask for. Codigo is copied
// as given and must use the "soap" prefix declared here, as in "soap:Receiver"; the reason may be
// free text.
std::string EnvelopeFault(std::string_view Codigo, std::string_view Motivo) {
  return std::string(Declaracao) + "<soap:Envelope xmlns:soap=\"" + std::string(Soap12Namespace) +
         "\"><soap:Body><soap:Fault><soap:Code><soap:Value>" + std::string(Codigo) +
         "</soap:Value></soap:Code><soap:Reason><soap:Text xml:lang=\"pt-BR\">" + ParseText(Motivo, false) +
         "</soap:Text></soap:Reason></soap:Fault></soap:Body></soap:Envelope>";
}

}  // namespace quil
