/*
 * Builds the request texts sent to the tax authority, joins a document to its protocol in one
 * record, and reads the answers into fields. The writers concatenate escaped elements, except the
 * receipt query, which goes through a generator and reports its alerts. TProcDFe::GerarXML takes
 * the document and protocol from its kept texts or else from files, and checks the joined result
 * before returning it. The answer readers share LerResposta, which parses the stored text and
 * hands the root to a lambda; the text must therefore be set before reading.
 */
#include "webservices/MensagensNFe.h"

#include <memory>
#include <vector>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/component/DFeUtil.h"
#include "nfe/model/ProcNFe.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/detail/LeituraXml.h"
#include "webservices/detail/TextosServico.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/QuilXmlDocument.h"
#include "xml/XmlConsts.h"

namespace quil {

using detail::Codigo;
using detail::Data;
using detail::DataHora;
using detail::Filho;
using detail::Inteiro;
using detail::Texto;

namespace {

constexpr std::string_view kArquivoNaoEncontrado = "Arquivo não encontrado";

// The namespace of the record's group: the URI its declaration names
// (xmlns="..."), that of the national layout without one.
std::string NamespaceDoGrupo(std::string_view ADeclaracao) {
  // The declaration arrives as a whole attribute, so the URI is what lies between its first two
  // quotes. When the opening quote is missing, fecha takes the same npos, and the single test
  // below covers both cases.
  const size_t abre = ADeclaracao.find('"');
  const size_t fecha = abre == std::string_view::npos ? abre : ADeclaracao.find('"', abre + 1);
  if (fecha == std::string_view::npos) return "http://www.portalfiscal.inf.br/nfe";
  return std::string(ADeclaracao.substr(abre + 1, fecha - abre - 1));
}

using detail::Elemento;
using detail::Zeros;

// A value as element content.
std::string Campo(std::string_view Tag, std::string_view Valor) { return Elemento(Tag, EscaparValorXml(Valor)); }

// The quotes are part of the result, so callers write versao= with none of their own.
std::string Atributo(std::string_view Valor) { return "\"" + EscaparValorXml(Valor, true) + "\""; }

// Gives the opening tag only; each caller appends the matching closing tag itself.
std::string Raiz(std::string_view Nome, std::string_view Versao) {
  return "<" + std::string(Nome) + " " + std::string(NAME_SPACE_NFE_ATRIBUTO) + " versao=" + Atributo(Versao) + ">";
}

// A file named is there (a link leading to one too); what it is, the
// reading judges.
bool ArquivoExiste(const std::string& Caminho) { return !Caminho.empty() && !FileIsMissing(Caminho); }

// Padded on the left with zeros to Tamanho when shorter than Minimo.
std::string Preenchido(std::string Numero, size_t Tamanho, size_t Minimo) {
  // An empty number stays empty, so an absent field does not turn into a row of zeros. With 14 and
  // 14, a 12-character text gains two zeros. Tamanho must not be below Minimo, because the
  // subtraction is unsigned.
  if (!Numero.empty() && Numero.size() < Minimo) Numero.insert(0, Tamanho - Numero.size(), '0');
  return Numero;
}

TqmtTipoAmbiente Ambiente(std::string_view Texto) {
  // The flag is needed for the call but not passed on, so callers cannot tell an unrecognised code
  // from a recognised one.
  bool ok = false;
  return StrToTpAmb(ok, Texto);
}

}  // namespace

// --- Requests --------------------------------------------------------------------------

TConsStatServ::TConsStatServ(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg,
                             bool AGerarcUF)
    : Versao(AVersao), NameSpace(ANameSpace), tagGrupoMsg(AtagGrupoMsg), GerarcUF(AGerarcUF) {}

// tagGrupoMsg is a suffix of the element name, in the opening and the closing tag alike, and
// NameSpace goes in unescaped as a complete attribute. Both must therefore already be valid XML
// pieces when the constructor receives them.
std::string TConsStatServ::GerarXML() const {
  std::string xml = "<consStatServ" + tagGrupoMsg + " " + NameSpace + " versao=" + Atributo(Versao) + ">" +
                    Elemento("tpAmb", TpAmbToStr(tpAmb));
  if (GerarcUF) xml += Elemento("cUF", IntToStr(cUF));
  return xml + "<xServ>STATUS</xServ></consStatServ" + tagGrupoMsg + ">";
}

// In this format mm is the month and nn the minutes. The name is 14 digits of the current time, so
// two requests within the same second get the same name, and two calls for one request may differ.
std::string TConsStatServ::ObterNomeArquivo() const { return FormatDateTime("yyyymmddhhnnss", Now()) + "-ped-sta.xml"; }

TConsReciDFe::TConsReciDFe(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg)
    : Versao(AVersao), NameSpace(ANameSpace), tagGrupoMsg(AtagGrupoMsg) {}

// The text is left in the generator, and the result only tells whether the fields passed without
// an alert. The generator outlives the call, so its alerts and text are emptied first; otherwise
// an earlier alert would make a good request return false.
bool TConsReciDFe::GerarXML() {
  TGerador& gerador = Gerador();
  gerador.ListaDeAlertas().Clear();
  gerador.SetArquivoFormatoXML({});
  gerador.wGrupo("consReci" + tagGrupoMsg + " " + NameSpace + " versao=" + Atributo(Versao));
  gerador.wCampo(TqmtTipoCampo::tcStr, "BP03", "tpAmb", 1, 1, 1, Variant(TpAmbToStr(tpAmb)),
                 "Identificação do Ambiente");
  gerador.wCampo(TqmtTipoCampo::tcEsp, "BP04", "nRec", 15, 15, 1, Variant(nRec), "Numero do recibo");
  gerador.wGrupo("/consReci" + tagGrupoMsg);
  return gerador.ListaDeAlertas().Count() == 0;
}

std::string TConsReciDFe::ObterNomeArquivo() const { return OnlyNumber(nRec) + "-ped-rec.xml"; }

std::string TConsSitNFe::GerarXML() const {
  return Raiz("consSitNFe", Versao) + Elemento("tpAmb", TpAmbToStr(tpAmb)) + "<xServ>CONSULTAR</xServ>" +
         Campo("chNFe", chNFe) + "</consSitNFe>";
}

std::string TConsSitNFe::ObterNomeArquivo() const { return OnlyNumber(chNFe) + "-ped-sit.xml"; }

std::string TConsCad::GerarXML() const {
  // Exactly one identification is written: IE wins over CNPJ, and CNPJ over CPF. With IE and CNPJ
  // both filled, the CNPJ is ignored; with all three empty, the CPF branch is taken.
  std::string identificacao;
  if (!IE.empty())
    identificacao = Campo("IE", IE);
  else if (!CNPJ.empty())
    identificacao = Campo("CNPJ", CNPJ);
  else
    identificacao = Campo("CPF", CPF);
  return Raiz("ConsCad", Versao) + "<infCons><xServ>CONS-CAD</xServ>" + Campo("UF", UF) + identificacao +
         "</infCons></ConsCad>";
}

std::string TAdmCSCNFCe::GerarXML() const {
  std::string xml = Raiz("admCscNFCe", Versao) + Elemento("tpAmb", TpAmbToStr(tpAmb)) +
                    Elemento("indOp", IndOperacaoToStr(indOP)) + Campo("raizCNPJ", raizCNPJ);
  // The code's data go along only when one is being revoked; for the other operations idCsc and
  // codigoCsc are ignored. The id is padded to six digits, so 1 is written as 000001.
  if (indOP == TqmtIndOperacao::ioRevogaCSC)
    xml += "<dadosCsc>" + Elemento("idCsc", Zeros(idCsc, 6)) + Campo("codigoCsc", codigoCsc) + "</dadosCsc>";
  return xml + "</admCscNFCe>";
}

std::string TAdmCSCNFCe::ObterNomeArquivo() const { return FormatDateTime("yyyymmddhhnnss", Now()) + "-ped-csc.xml"; }

// --- TProcDFe --------------------------------------------------------------------------------

TProcDFe::TProcDFe(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupo,
                   std::string_view AtagDFe)
    : pVersao(AVersao), pNameSpace(ANameSpace), ptagGrupo(AtagGrupo), ptagDFe(AtagDFe) {}

// Copies the paths, the protocol's fields and the two kept texts. The version, namespace and tag
// names given to the constructor are not copied, so the target goes on writing its own envelope.
// If a text comes along, the target's GerarXML will not read the files.
void TProcDFe::Assign(const TProcDFe& Source) {
  if (&Source == this) return;
  PathDFe = Source.PathDFe;
  PathRetConsReciDFe = Source.PathRetConsReciDFe;
  PathRetConsSitDFe = Source.PathRetConsSitDFe;
  Id = Source.Id;
  tpAmb = Source.tpAmb;
  verAplic = Source.verAplic;
  chDFe = Source.chDFe;
  dhRecbto = Source.dhRecbto;
  nProt = Source.nProt;
  digVal = Source.digVal;
  cStat = Source.cStat;
  xMotivo = Source.xMotivo;
  cMsg = Source.cMsg;
  xMsg = Source.xMsg;
  XML_DFe = Source.XML_DFe;
  XML_prot = Source.XML_prot;
}

// Looks up the protocol by chDFe, which GerarXML must have taken from the document beforehand. No
// match gives an empty text and leaves nProt alone; a match with a blank number raises, since a
// record without a protocol number proves nothing.
std::string TProcDFe::ProtocoloDoRecibo(std::string_view Resposta) {
  std::string numero;
  std::string protocolo = ProtocoloDoReciboGuardado(Resposta, ptagDFe, chDFe, numero);
  if (protocolo.empty()) return {};
  nProt = numero;
  if (Trim(nProt).empty()) throw EQuilException(std::string(ERR_MSG_VAZIO));
  return protocolo;
}

// Builds the protocol anew from the fields of a stored situation answer, forming its Id as "ID"
// plus the protocol number. No member changes here: unlike the receipt's path, nProt keeps what it
// had.
std::string TProcDFe::ProtocoloDaSituacao(std::string_view Resposta) const {
  const auto campos = CamposDaSituacaoGuardada(Resposta, ptagDFe);
  const auto campo = [&](const std::string& ANome) { return Campo(ANome, campos.find(ANome)->second); };
  return "<prot" + ptagDFe + " versao=" + Atributo(pVersao) +
         "><infProt Id=" + Atributo("ID" + campos.find("nProt")->second) + ">" + campo("tpAmb") + campo("verAplic") +
         campo("ch" + ptagDFe) + campo("dhRecbto") + campo("nProt") + campo("digVal") + campo("cStat") +
         campo("xMotivo") + campo("cMsg") + campo("xMsg") + "</infProt></prot" + ptagDFe + ">";
}

std::string TProcDFe::ProtocoloDosCampos() const {
  // The state is needed only for the time offset that GetUTC appends to dhRecbto. It comes from
  // the first two digits of the key, so a key starting with 35 is looked up as state 35, and a
  // prefix that is no number as 0. A verAplic starting with SV overrides the key.
  const std::string uf = StartsStr("SV", verAplic) ? "SV" : CUFtoUF(StrToIntDef(Copy(chDFe, 1, 2), 0));
  return "<prot" + ptagDFe + " versao=" + Atributo(pVersao) + "><infProt Id=" + Atributo("ID" + nProt) + ">" +
         Elemento("tpAmb", TpAmbToStr(tpAmb)) + Campo("verAplic", verAplic) + Campo("ch" + ptagDFe, chDFe) +
         Elemento("dhRecbto", FormatDateTime("yyyy-mm-dd\"T\"hh:nn:ss", dhRecbto) + GetUTC(uf, dhRecbto)) +
         Campo("nProt", nProt) + Campo("digVal", digVal) + Elemento("cStat", IntToStr(cStat)) +
         Campo("xMotivo", xMotivo) + Elemento("cMsg", IntToStr(cMsg)) + Campo("xMsg", xMsg) + "</infProt></prot" +
         ptagDFe + ">";
}

// Works in two phases: collect the document and protocol, then join them. The files are read only
// when both kept texts are empty; with just one of them filled, the result is an empty text. A
// missing file, a blank key or a document not found in its text raises instead.
std::string TProcDFe::GerarXML() {
  if (XML_DFe.empty() && XML_prot.empty()) {
    nProt = OnlyNumber(nProt);
    if (!ArquivoExiste(PathDFe)) throw EQuilException(std::string(kArquivoNaoEncontrado));
    std::string documento = LerArquivoXml(PathDFe);
    // The key of the document its reader reads, never a text searched for.
    chDFe = AtributoDoElementoLido(documento, ptagDFe, "inf" + ptagDFe, "Id", NamespaceDoGrupo(pNameSpace), ptagGrupo);
    // The Id attribute carries the document's tag before the key, as in "NFe" followed by the
    // digits. chDFe must hold the bare key, because the receipt search and the rebuilt protocol
    // both use it.
    if (chDFe.starts_with(ptagDFe)) chDFe.erase(0, ptagDFe.size());
    if (Trim(chDFe).empty()) throw EQuilException("Numero da chave da DFe:" + std::string(ERR_MSG_VAZIO));

    std::string protocolo;
    // The protocol has one source: the receipt's file, the situation's file or, with neither path
    // given, the object's own fields. When both paths are given no source is chosen, and the
    // result is an empty text.
    const bool recibo = !PathRetConsReciDFe.empty();
    const bool situacao = !PathRetConsSitDFe.empty();
    if (recibo && !situacao) {
      if (!ArquivoExiste(PathRetConsReciDFe)) throw EQuilException(std::string(kArquivoNaoEncontrado));
      protocolo = ProtocoloDoRecibo(LerArquivoXml(PathRetConsReciDFe));
    } else if (situacao && !recibo) {
      if (!ArquivoExiste(PathRetConsSitDFe)) throw EQuilException(std::string(kArquivoNaoEncontrado));
      protocolo = ProtocoloDaSituacao(LerArquivoXml(PathRetConsSitDFe));
    } else if (!recibo && !situacao) {
      protocolo = ProtocoloDosCampos();
    }
    // Stored only once the reads above have succeeded, so an exception leaves both texts empty and
    // the next call starts over. Once stored they are reused: changing a path afterwards has no
    // effect until both texts are emptied.
    XML_DFe = std::move(documento);
    XML_prot = std::move(protocolo);
  }
  if (XML_DFe.empty() || XML_prot.empty()) return {};
  // The document its reader reads, as parsed (whatever its namespace's
  // spelling), never a text cut out: a copy in a comment or a CDATA
  // section is no element.
  const std::string espaco = NamespaceDoGrupo(pNameSpace);
  const std::string documento = ElementoLido(XML_DFe, ptagDFe, espaco, ptagGrupo);
  if (documento.empty()) throw EQuilException(ptagDFe + " não encontrada no XML");
  const std::string abertura = "<" + ptagGrupo + " " + pNameSpace + " versao=" + Atributo(pVersao) + ">";
  const std::string fim = "</" + ptagGrupo + ">";
  // This form from the parsed document is the fallback. The signature's digest is computed over
  // canonical XML, which can take in namespace declarations from the enclosing element, so a new
  // envelope may alter it. The byte form below is used only when that canonical form proves equal.
  std::string registro = abertura + documento + XML_prot + fim;
  // The document as the bytes it was signed as, where the envelope asked
  // for keeps it as it stood (its canonical form unchanged); else as it
  // stood in place.
  if (const TElementoEmBytes bytes = ElementoLidoEmBytes(XML_DFe, ptagDFe, espaco, ptagGrupo); !bytes.Bytes.empty())
    if (std::string comBytes = abertura + bytes.Bytes + XML_prot + fim;
        CanonicoDoElementoLido(comBytes, ptagDFe, espaco, ptagGrupo) == bytes.Canonico)
      registro = std::move(comBytes);
  // An NF-e is joined to its own protocol only: the record of another
  // note's would be refused by every check, and read as not authorized.
  if (ptagDFe == "NFe")
    if (const std::string outra = ProtocoloDeOutraNFeNoTexto(registro); !outra.empty()) throw EQuilException(outra);
  return registro;
}

// --- Answers -----------------------------------------------------------------------------

namespace {

// Reads the answer's root with Ler: false for an empty text, a text that is
// no XML or has no root, and when Ler raises; what it read stays.
template <class TLer>
bool LerResposta(const std::string& Texto, TLer&& Ler) {
  // Ler may return early, as when a group is missing, and the answer still counts as read. The
  // nodes belong to the local document and die with it, so Ler must copy out the texts it keeps.
  if (Texto.empty()) return false;
  try {
    TQuilXmlDocument documento;
    documento.LoadFromXml(Texto);
    TQuilXmlNode* raiz = documento.Root();
    if (raiz == nullptr) return false;
    Ler(raiz);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// The fields are assigned one by one, so when a value raises midway, those before it are already
// new and those after it are still the old ones, with false returned.
bool TRetConsStatServ::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    tpAmb = Codigo(raiz, "tpAmb", StrToTpAmb);
    verAplic = Texto(raiz, "verAplic");
    cStat = detail::Situacao(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    cUF = Inteiro(raiz, "cUF");
    dhRecbto = DataHora(raiz, "dhRecbto");
    TMed = Inteiro(raiz, "tMed");
    dhRetorno = DataHora(raiz, "dhRetorno");
    xObs = Texto(raiz, "xObs");
  });
}

bool TretEnvDFe::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    tpAmb = Codigo(raiz, "tpAmb", StrToTpAmb);
    cUF = Inteiro(raiz, "cUF");
    verAplic = Texto(raiz, "verAplic");
    cStat = detail::Situacao(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    // The layout puts the reception's date at the root; an answer that puts
    // it in infRec is read there too.
    infRec.dhRecbto = DataHora(raiz, "dhRecbto");
    // Without this group, nRec and tMed keep their earlier values and the answer still counts as
    // read.
    if (TQuilXmlNode* recibo = Filho(raiz, "infRec")) {
      infRec.nRec = Texto(recibo, "nRec");
      // The test is for the element's presence, not its value: a date at the root wins even if it
      // could not be read as one.
      if (Filho(raiz, "dhRecbto") == nullptr) infRec.dhRecbto = DataHora(recibo, "dhRecbto");
      infRec.tMed = Inteiro(recibo, "tMed");
    }
  });
}

bool TRetConsReciDFe::LerXML() {
  // Parsed as every answer is read: its elements by their local names,
  // whatever their prefix; text in a comment or a CDATA section is none.
  bool daRaiz = false;
  const bool lido = LerResposta(FLeitor.Arquivo(), [&](TQuilXmlNode* raiz) {
    // Leaving the lambda still makes LerResposta return true, so daRaiz is what tells the caller
    // that the root was another message's. The name includes the suffix and is compared with its
    // letter case.
    if (raiz->LocalName() != "retConsReci" + tagGrupoMsg) return;
    daRaiz = true;
    versao = detail::Versao(raiz);
    tpAmb = Ambiente(Texto(raiz, "tpAmb"));
    verAplic = Texto(raiz, "verAplic");
    nRec = Texto(raiz, "nRec");
    cStat = detail::Situacao(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    cUF = Inteiro(raiz, "cUF");
    cMsg = Inteiro(raiz, "cMsg");
    xMsg = Texto(raiz, "xMsg");
    // Only a processed batch, status 104, carries the protocols. At another status the header
    // fields are filled, ProtDFe is left untouched and the reading still succeeds.
    if (cStat != 104) return;
    for (TQuilXmlNode* protocolo : raiz->Childrens().FindAllSameNs("prot" + tagGrupoMsg)) {
      // One item per document in the batch, added to whatever ProtDFe already holds. The element's
      // text is stored first, so a protocol without infProt still leaves an item with its text.
      TProtDFeCollectionItem& item = *ProtDFe.New();
      item.XMLprotDFe = DFeUtil::TextoDoElemento(protocolo);
      TQuilXmlNode* inf = Filho(protocolo, "infProt");
      if (inf == nullptr) continue;
      item.Id = ObterConteudoTag(inf->Attributes()["Id"]);
      item.tpAmb = Ambiente(Texto(inf, "tpAmb"));
      item.verAplic = Texto(inf, "verAplic");
      item.chDFe = Texto(inf, "ch" + tagGrupoMsg);
      item.dhRecbto = DataHora(inf, "dhRecbto");
      item.nProt = Texto(inf, "nProt");
      item.digVal = Texto(inf, "digVal");
      item.cStat = detail::Situacao(inf, "cStat");
      item.xMotivo = Texto(inf, "xMotivo");
      item.cMsg = Inteiro(inf, "cMsg");
      item.xMsg = Texto(inf, "xMsg");
    }
  });
  return lido && daRaiz;
}

// The guard holds the item until Add has returned, so an Add that raises does not leak it.
// Releasing afterwards keeps the guard from deleting an item the list now points to.
TRetEventoNFeCollectionItem* TRetEventoNFeCollection::New() {
  auto item = std::make_unique<TRetEventoNFeCollectionItem>();
  Add(item.get());
  return item.release();
}

// These names make protNFe work with nfeProc as the envelope and NFe as the document, from which
// TProcDFe derives protNFe, infNFe and chNFe.
TRetConsSitNFe::TRetConsSitNFe(std::string_view AVersao)
    : protNFe(AVersao, NAME_SPACE_NFE_ATRIBUTO, "nfeProc", "NFe") {}

bool TRetConsSitNFe::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    verAplic = Texto(raiz, "verAplic");
    tpAmb = Codigo(raiz, "tpAmb", StrToTpAmb);
    cUF = Inteiro(raiz, "cUF");
    nRec = Texto(raiz, "nRec");
    // The receipt number may stand at the root or inside infRec; the root's is preferred.
    if (nRec.empty()) nRec = Texto(Filho(raiz, "infRec"), "nRec");
    cStat = detail::Situacao(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    dhRecbto = DataHora(raiz, "dhRecbto");
    chNFe = Texto(raiz, "chNFe");

    // A denial's protocol (110, 301 to 303) is the authority's final word
    // on the note, as an authorization's is.
    const bool comProtocolo = cStat == 100 || cStat == 101 || cStat == 104 || cStat == 150 || cStat == 151 ||
                              cStat == 155 || cStat == 110 || (cStat >= 301 && cStat <= 303);
    // Status 302 passes and 304 does not, even if its answer holds a protNFe. When the test fails,
    // XMLprotNFe and protNFe keep their earlier contents, so cStat must be looked at before they
    // are used.
    if (TQuilXmlNode* prot = Filho(raiz, "protNFe"); comProtocolo && prot != nullptr) {
      XMLprotNFe = DFeUtil::TextoDoElemento(prot);
      if (TQuilXmlNode* inf = Filho(prot, "infProt")) {
        protNFe.tpAmb = Codigo(inf, "tpAmb", StrToTpAmb);
        protNFe.verAplic = Texto(inf, "verAplic");
        protNFe.chDFe = Texto(inf, "chNFe");
        protNFe.dhRecbto = DataHora(inf, "dhRecbto");
        protNFe.nProt = Texto(inf, "nProt");
        protNFe.digVal = Texto(inf, "digVal");
        protNFe.cStat = detail::Situacao(inf, "cStat");
        protNFe.xMotivo = Texto(inf, "xMotivo");
        protNFe.cMsg = Inteiro(inf, "cMsg");
        protNFe.xMsg = Texto(inf, "xMsg");
      }
    }

    // Zero marks that no cancellation was read. It is reset on each reading, so an earlier
    // answer's cancellation does not seem to belong to this one; the other fields of retCancNFe
    // are not reset.
    retCancNFe.cStat = 0;
    const bool cancelada = cStat == 101 || cStat == 151 || cStat == 155;
    if (TQuilXmlNode* canc = Filho(raiz, "infCanc"); cancelada && canc != nullptr) {
      retCancNFe.tpAmb = Codigo(canc, "tpAmb", StrToTpAmb);
      retCancNFe.verAplic = Texto(canc, "verAplic");
      retCancNFe.cStat = detail::Situacao(canc, "cStat");
      retCancNFe.xMotivo = Texto(canc, "xMotivo");
      retCancNFe.cUF = Inteiro(canc, "cUF");
      retCancNFe.chNFe = Texto(canc, "chNFe");
      retCancNFe.dhRecbto = DataHora(canc, "dhRecbto");
      retCancNFe.nProt = Texto(canc, "nProt");
    }

    // Emptied first, so reading the same object again does not list its events twice.
    procEventoNFe.Clear();
    for (TQuilXmlNode* evento : raiz->Childrens().FindAllSameNs("procEventoNFe")) {
      TRetEventoNFe& retorno = procEventoNFe.New()->RetEventoNFe;
      const std::string texto = evento->OuterXml();
      // The event reads its own stored text, so this must come before its LerXml. That call's
      // result is not checked: an event that cannot be read stays in the list and does not fail
      // the whole answer.
      retorno.SetXmlRetorno(texto);
      retorno.SetXML(texto);
      retorno.LerXml();
    }
  });
}

bool TRetInutNFe::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    // Accepts the bare answer, whose root holds infInut, and the processed record, where infInut
    // lies one level deeper inside retInutNFe. In the record, versao is that of the outer element.
    // Without infInut only versao is set, and the result is still true.
    TQuilXmlNode* retorno = Filho(raiz, "retInutNFe");
    TQuilXmlNode* inf = Filho(retorno != nullptr ? retorno : raiz, "infInut");
    if (inf == nullptr) return;
    Id = ObterConteudoTag(inf->Attributes()["Id"]);
    tpAmb = Codigo(inf, "tpAmb", StrToTpAmb);
    verAplic = Texto(inf, "verAplic");
    cStat = detail::Situacao(inf, "cStat");
    xMotivo = Texto(inf, "xMotivo");
    cUF = Inteiro(inf, "cUF");
    ano = Inteiro(inf, "ano");
    CNPJ = ObterConteudoTagCNPJCPF(inf);
    Modelo = Inteiro(inf, "mod");
    Serie = Inteiro(inf, "serie");
    nNFIni = Inteiro(inf, "nNFIni");
    nNFFin = Inteiro(inf, "nNFFin");
    dhRecbto = DataHora(inf, "dhRecbto");
    nProt = Texto(inf, "nProt");
    xJust = Texto(inf, "xJust");
  });
}

bool TRetConsCad::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    // Everything but the version lies inside infCons. An answer without it returns true with the
    // other fields untouched, so true alone does not mean that a taxpayer was found.
    TQuilXmlNode* consulta = Filho(raiz, "infCons");
    if (consulta == nullptr) return;
    // Restores leading zeros to a number sent short: 13 digits gain one zero here, and a CPF of 9
    // gains two below.
    CNPJ = Preenchido(Texto(consulta, "CNPJ"), 14, 14);
    CPF = Preenchido(Texto(consulta, "CPF"), 11, 11);
    verAplic = Texto(consulta, "verAplic");
    cStat = detail::Situacao(consulta, "cStat");
    xMotivo = Texto(consulta, "xMotivo");
    UF = Texto(consulta, "UF");
    IE = Texto(consulta, "IE");
    dhCons = DataHora(consulta, "dhCons");
    cUF = Inteiro(consulta, "cUF");
    // One query can return several registrations, each becoming an item of its own, added to those
    // InfCad already holds.
    for (TQuilXmlNode* cadastro : consulta->Childrens().FindAllSameNs("infCad")) {
      TInfCadCollectionItem& item = *InfCad.New();
      item.CNPJ = Preenchido(Texto(cadastro, "CNPJ"), 14, 14);
      item.CPF = Preenchido(Texto(cadastro, "CPF"), 11, 11);
      item.IE = Texto(cadastro, "IE");
      item.UF = Texto(cadastro, "UF");
      item.cSit = Inteiro(cadastro, "cSit");
      item.indCredNFe = Inteiro(cadastro, "indCredNFe");
      item.indCredCTe = Inteiro(cadastro, "indCredCTe");
      item.xNome = Texto(cadastro, "xNome");
      item.xFant = Texto(cadastro, "xFant");
      item.xRegApur = Texto(cadastro, "xRegApur");
      item.CNAE = Inteiro(cadastro, "CNAE");
      item.dIniAtiv = Data(cadastro, "dIniAtiv");
      item.dUltSit = Data(cadastro, "dUltSit");
      item.dBaixa = Data(cadastro, "dBaixa");
      item.IEUnica = Texto(cadastro, "IEUnica");
      item.IEAtual = Texto(cadastro, "IEAtual");
      // The address is optional; without it the new item's address fields stay as they were
      // created.
      if (TQuilXmlNode* endereco = Filho(cadastro, "ender")) {
        item.xLgr = Texto(endereco, "xLgr");
        item.nro = Texto(endereco, "nro");
        item.xCpl = Texto(endereco, "xCpl");
        item.xBairro = Texto(endereco, "xBairro");
        item.cMun = Inteiro(endereco, "cMun");
        item.xMun = Texto(endereco, "xMun");
        item.CEP = Texto(endereco, "CEP");
      }
    }
  });
}

bool TRetAdmCSCNFCe::LerXml() {
  return LerResposta(XmlRetorno, [&](TQuilXmlNode* raiz) {
    versao = detail::Versao(raiz);
    tpAmb = Codigo(raiz, "tpAmb", StrToTpAmb);
    indOP = Codigo(raiz, "indOp", StrToIndOperacao);
    cStat = detail::Situacao(raiz, "cStat");
    xMotivo = Texto(raiz, "xMotivo");
    // Each code in the answer gets an item. The id is read as a number, so 000001 becomes 1, and
    // TAdmCSCNFCe pads it to six digits again when writing a revocation.
    for (TQuilXmlNode* dados : raiz->Childrens().FindAllSameNs("dadosCsc")) {
      TRetdadosCscCollectionItem& item = *dadosCsc.New();
      item.idCsc = Inteiro(dados, "idCsc");
      item.codigoCsc = Texto(dados, "codigoCsc");
    }
  });
}

}  // namespace quil
