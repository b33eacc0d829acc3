#include "webservices/DistDFe.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <utility>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "webservices/detail/LeituraXml.h"
#include "xml/Auxiliar.h"
#include "xml/CodificacaoXml.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// An NSU has 15 digits; a text that is no number asks from the start.
std::string NSUComZeros(std::string_view ANSU) {
  int64_t valor = 0;
  if (!TryStrToInt64(Trim(ANSU), valor) || valor < 0) valor = 0;
  return IntToStrZero(valor, 15);
}

// The fields of a document are its parsed elements, found by their local
// names whatever their prefix, each in its own group and in its group's
// namespace (detail::Filho): text in a comment or a CDATA section, a
// processing instruction and an element of another namespace are none, and
// no group is cut out of the text.
using TNo = TQuilXmlNode*;

TNo FilhoDe(TNo AGrupo, std::string_view ANome) { return detail::Filho(AGrupo, ANome); }
std::string TextoDe(TNo AGrupo, std::string_view ANome) { return detail::Texto(AGrupo, ANome); }
int InteiroDe(TNo AGrupo, std::string_view ANome) { return detail::Inteiro(AGrupo, ANome); }
TDateTime DataHoraDe(TNo AGrupo, std::string_view ANome) { return detail::DataHora(AGrupo, ANome); }
Currency ValorDe(TNo AGrupo, std::string_view ANome) { return detail::Valor(AGrupo, ANome); }
std::string AtributoDe(TNo ANo, std::string_view ANome) {
  return ANo != nullptr ? ObterConteudoTag(ANo->Attributes()[std::string(ANome)]) : std::string();
}
// Names and reasons, read as the XML parser reads them, as every field of
// an answer is (their character references, the five entities of XML and
// their CDATA sections decoded once). None of them is longer than a
// thousand characters in the layouts: one past kTamanhoMaximoTextoLivre
// bytes, or one that holds elements, is no field.
std::string TextoLivreDe(TNo AGrupo, std::string_view ANome) {
  const TNo campo = FilhoDe(AGrupo, ANome);
  if (campo == nullptr) return {};
  for (const TQuilXmlNode* filho : campo->Childrens())
    if (filho->NodeType() == TQuilXmlNodeType::ntElement)
      throw Exception("campo " + std::string(ANome) + " com elementos");
  const std::string texto = Trim(campo->Content());
  if (texto.size() > kTamanhoMaximoTextoLivre)
    throw Exception("campo " + std::string(ANome) + " maior que " + std::to_string(kTamanhoMaximoTextoLivre) +
                    " bytes");
  return texto;
}
// An event's sequence as the layout writes it and a file's name holds it:
// a number of 0 to 99, in digits alone. Anything else (a sign, letters, a
// number past an int) names no event, and the document that says it is not
// read; one without a sequence neither, unless it may leave it out (an
// answer's).
int SequenciaDe(TNo AGrupo, bool APodeFaltar = false) {
  const std::string texto = TextoDe(AGrupo, "nSeqEvento");
  if (texto.empty()) {
    if (APodeFaltar) return 0;
    throw Exception("sequência do evento ausente");
  }
  const size_t inicio = texto.find_first_not_of('0');
  const std::string digitos = inicio == std::string::npos ? std::string("0") : texto.substr(inicio);
  if (!StrIsNumber(texto) || digitos.size() > 2)
    throw Exception("sequência do evento " + TextExcerpt(texto, 20) + " inválida");
  return std::stoi(digitos);
}
TqmtTipoAmbiente AmbienteDe(TNo AGrupo) {
  bool ok = false;
  return StrToTpAmb(ok, TextoDe(AGrupo, "tpAmb"));
}
// The CNPJ of a group, or its CPF when that is blank.
std::string CNPJCPFDe(TNo AGrupo) {
  const std::string cnpj = TextoDe(AGrupo, "CNPJ");
  return cnpj.empty() ? TextoDe(AGrupo, "CPF") : cnpj;
}
// The first child of the group whose local name is one of ANomes.
TNo UmDosFilhos(TNo AGrupo, std::initializer_list<std::string> ANomes) {
  for (const std::string& nome : ANomes)
    if (TNo no = FilhoDe(AGrupo, nome)) return no;
  return nullptr;
}

}  // namespace

// --- TDistDFeInt -----------------------------------------------------------------------------

TDistDFeInt::TDistDFeInt(std::string_view AVersao, std::string_view ANameSpace, std::string_view AtagGrupoMsg,
                         std::string_view AtagconsChDFe, std::string_view AtagchDFe, bool AGerarcUFAutor)
    : FGerador(std::make_unique<TGerador>()),
      Versao(AVersao),
      NameSpace(ANameSpace),
      tagGrupoMsg(AtagGrupoMsg),
      tagconsChDFe(AtagconsChDFe),
      tagchDFe(AtagchDFe),
      GerarcUFAutor(AGerarcUFAutor) {}

bool TDistDFeInt::GerarXML() {
  TGerador& gerador = *FGerador;
  gerador.ListaDeAlertas().Clear();
  gerador.SetArquivoFormatoXML({});
  if (!tagGrupoMsg.empty()) gerador.wGrupo(tagGrupoMsg);
  gerador.wGrupo("distDFeInt " + NameSpace + " versao=\"" + Versao + "\"");
  gerador.wCampo(TqmtTipoCampo::tcStr, "A03", "tpAmb", 1, 1, 1, Variant(TpAmbToStr(tpAmb)),
                 "Identificação do Ambiente");
  if (GerarcUFAutor) gerador.wCampo(TqmtTipoCampo::tcInt, "A04", "cUFAutor", 2, 2, 0, Variant(cUFAutor), "Sigla da UF");
  gerador.wCampoCNPJCPF("A05", "A06", CNPJCPF);
  if (!NSU.empty()) {
    gerador.wGrupo("consNSU");
    gerador.wCampo(TqmtTipoCampo::tcStr, "A10", "NSU", 1, 15, 1, Variant(NSUComZeros(NSU)), "NSU específico");
    gerador.wGrupo("/consNSU");
  } else if (!Chave.empty()) {
    gerador.wGrupo(tagconsChDFe);
    gerador.wCampo(TqmtTipoCampo::tcStr, "A12", tagchDFe, 44, 44, 1, Variant(Chave), "Chave do DFe");
    if (!qmt::ValidarChave(Chave)) gerador.wAlerta("A12", tagchDFe, "Chave do DFe", "Chave do DFe inválida");
    gerador.wGrupo("/" + tagconsChDFe);
  } else {
    gerador.wGrupo("distNSU");
    gerador.wCampo(TqmtTipoCampo::tcStr, "A08", "ultNSU", 1, 15, 1, Variant(NSUComZeros(ultNSU)),
                   "Último NSU recebido pela Empresa");
    gerador.wGrupo("/distNSU");
  }
  gerador.wGrupo("/distDFeInt");
  if (!tagGrupoMsg.empty()) gerador.wGrupo("/" + tagGrupoMsg);
  return gerador.ListaDeAlertas().Count() == 0;
}

std::string TDistDFeInt::ObterNomeArquivo() const {
  return FormatDateTime("yyyymmddhhnnss", Now()) + "-con-dist-dfe.xml";
}

// --- TdocZipCollection -----------------------------------------------------------------------

TdocZipCollectionItem& TdocZipCollection::New() {
  FItens.push_back(std::make_unique<TdocZipCollectionItem>());
  return *FItens.back();
}

TdocZipCollectionItem& TdocZipCollection::Items(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return *FItens[static_cast<size_t>(Index)];
}

// --- TRetDistDFeInt ----------------------------------------------------------------------------

TRetDistDFeInt::TRetDistDFeInt(std::string_view AtpDFe)
    : FdocZip(std::make_unique<TdocZipCollection>()), tpDFe(AtpDFe) {}

bool TRetDistDFeInt::LerXMLFromFile(const std::string& CaminhoArquivo) {
  FLeitor.CarregarArquivo(CaminhoArquivo);
  return LerXml();
}

namespace {

// A reason quoted in a message, however long the error's text.
std::string Motivo(std::string_view ATexto) { return Trim(TextExcerpt(ATexto, 200)); }

}  // namespace

bool TRetDistDFeInt::LerXml() {
  XML = FLeitor.Arquivo();
  NaoLidos = 0;
  PrimeiroNSUNaoLido.clear();
  UltimoNSUNaoLido.clear();
  try {
    // The answer parsed as every answer is read: its fields and its
    // documents are its elements, whatever their prefix; text in a comment
    // or a CDATA section is none.
    TQuilXmlDocument documento;
    try {
      documento.LoadFromXml(XML);
    } catch (const EQuilXmlException&) {
      return false;
    }
    TQuilXmlNode* resposta = documento.Root();
    if (resposta == nullptr || resposta->LocalName() != "retDistDFeInt") return false;
    versao = detail::Versao(resposta);
    bool ok = false;
    tpAmb = StrToTpAmb(ok, detail::Texto(resposta, "tpAmb"));
    verAplic = detail::Texto(resposta, "verAplic");
    cStat = detail::Situacao(resposta, "cStat");
    xMotivo = detail::Texto(resposta, "xMotivo");
    if (xMotivo.size() > kTamanhoMaximoTextoLivre)
      throw Exception("campo xMotivo maior que " + std::to_string(kTamanhoMaximoTextoLivre) + " bytes");
    dhResp = detail::DataHora(resposta, "dhResp");
    ultNSU = detail::Texto(resposta, "ultNSU");
    maxNSU = detail::Texto(resposta, "maxNSU");

    // Each document on its own: one that cannot be read is marked so and
    // the others are read all the same. What they unpack to is bounded for
    // each and for the answer, and so is their number.
    TQuilXmlNode* lote = detail::Filho(resposta, "loteDistDFeInt");
    size_t restante = kTamanhoMaximoDistribuicao;
    size_t lidos = 0;
    for (TQuilXmlNode* doc : (lote != nullptr ? lote : resposta)->Childrens().FindAllSameNs("docZip")) {
      const std::string nsu = ObterConteudoTag(doc->Attributes()["NSU"]);
      if (lidos++ >= kMaximoDocZip) {
        if (NaoLidos++ == 0) PrimeiroNSUNaoLido = LeftStr(nsu, 20);
        UltimoNSUNaoLido = LeftStr(nsu, 20);
        continue;
      }
      TdocZipCollectionItem& item = FdocZip->New();
      item.NSU = nsu;
      item.schema = StrToSchemaDFe(ObterConteudoTag(doc->Attributes()["schema"]));
      item.InfZip = doc->Content();
      LerDocZip(item, restante);
    }
    return true;
  } catch (const std::bad_alloc&) {
    throw Exception(std::string(SOutOfMemory));
  } catch (const std::exception& E) {
    throw Exception(E.what());
  }
}

void TRetDistDFeInt::LerDocZip(TdocZipCollectionItem& AItem, size_t& ARestante) {
  std::string compactado = AItem.InfZip;
  std::erase_if(compactado, [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; });
  std::string bytes;
  if (!DecodeBase64Exact(compactado, bytes) || bytes.empty()) {
    AItem.Erro = "conteúdo não está em Base64";
    return;
  }
  compactado.clear();
  compactado.shrink_to_fit();
  const size_t limite = std::min(kTamanhoMaximoDocZip, ARestante);
  std::string conteudo;
  try {
    conteudo = UnZip(bytes, limite);
  } catch (const EZLimitExceeded&) {
    AItem.Erro =
        limite < kTamanhoMaximoDocZip
            ? "a resposta excede o total de " + std::to_string(kTamanhoMaximoDistribuicao) + " bytes descompactados"
            : "documento descompactado excede " + std::to_string(kTamanhoMaximoDocZip) + " bytes";
    return;
  } catch (const EZCheckError&) {
    AItem.Erro = "conteúdo compactado danificado: CRC-32 ou tamanho não confere";
    return;
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    AItem.Erro = "conteúdo não está compactado em gzip";
    return;
  }
  ARestante -= conteudo.size();
  try {
    // The document's bytes read as every reader of XML reads them: the
    // text read and the text kept are what it says it is.
    LerDocumento(AItem, DecodificarXml(std::exchange(conteudo, {})));
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& E) {
    AItem.Erro = "documento inválido: " + Motivo(E.what());
    AItem.XML.clear();
    AItem.resDFe.cSitDFe = TSituacaoDFe::snNaoLido;
  }
}

void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& AItem, const std::string& ATexto) {
  // The document parsed as every answer is read: what it is is its root,
  // whatever the root's prefix, and its fields are elements of their own
  // groups.
  TQuilXmlDocument documento;
  documento.LoadFromXml(ATexto);
  const TNo raiz = documento.Root();
  if (raiz == nullptr) throw Exception("documento sem elemento raiz");
  const std::string nome = raiz->LocalName();
  const std::string minusculo = LowerCase(tpDFe);
  const auto evento = [&](TNo AGrupo) {
    bool ok = false;
    return StrToTpEventoDFe(ok, TextoDe(AGrupo, "tpEvento"), tpDFe);
  };
  const auto guardar = [&] { AItem.XML = InserirDeclaracaoXMLSeNecessario(ATexto); };

  if (nome == "res" + tpDFe) {
    TresDFe& res = AItem.resDFe;
    res.chDFe = TextoDe(raiz, "ch" + tpDFe);
    res.CNPJCPF = CNPJCPFDe(raiz);
    res.xNome = TextoLivreDe(raiz, "xNome");
    res.IE = TextoDe(raiz, "IE");
    res.dhEmi = DataHoraDe(raiz, "dhEmi");
    bool ok = false;
    res.tpNF = StrToTpNF(ok, TextoDe(raiz, "tpNF"));
    res.vNF = ValorDe(raiz, "vNF");
    res.digVal = TextoDe(raiz, "digVal");
    res.dhRecbto = DataHoraDe(raiz, "dhRecbto");
    res.nProt = TextoDe(raiz, "nProt");
    // A situation that is not one of the layout's numbers is none, and the
    // summary that gives none is not read: it would read as authorized.
    const std::string campo = "cSit" + tpDFe;
    const std::string texto = TextoDe(raiz, campo);
    const int situacao = SituacaoDoTexto(texto);
    res.cSitDFe = StrToSituacaoDFe(ok, situacao > 0 ? IntToStr(situacao) : std::string());
    if (!ok) {
      res.cSitDFe = TSituacaoDFe::snNaoLido;
      throw Exception(texto.empty() ? "res" + tpDFe + " sem situação (" + campo + ")"
                                    : "situação (" + campo + ") \"" + TextExcerpt(texto, 20) + "\" desconhecida");
    }
    guardar();
    return;
  }

  if (nome == "resEvento") {
    TresEvento& res = AItem.resEvento;
    res.cOrgao = InteiroDe(raiz, "cOrgao");
    res.CNPJCPF = CNPJCPFDe(raiz);
    res.chDFe = TextoDe(raiz, "chNFe");
    res.dhEvento = DataHoraDe(raiz, "dhEvento");
    res.tpEvento = evento(raiz);
    res.nSeqEvento = SequenciaDe(raiz);
    res.xEvento = TextoLivreDe(raiz, "xEvento");
    res.dhRecbto = DataHoraDe(raiz, "dhRecbto");
    res.nProt = TextoDe(raiz, "nProt");
    guardar();
    return;
  }

  if (nome == minusculo + "Proc" || nome == minusculo + "OSProc" || nome == minusculo + "SimpProc" ||
      nome == "GTVeProc") {
    // The signed document and its protocol, children of the record: the
    // protocol is the record's own element, never one the issuer put
    // inside the document.
    TNo assinado = nullptr;
    TNo protocolo = nullptr;
    for (TQuilXmlNode* filho : raiz->Childrens()) {
      if (filho->NodeType() != TQuilXmlNodeType::ntElement) continue;
      // A note's record holds its note and its protocol, in the record's
      // namespace: the two the check of the protocol below judges, and no
      // other element that could be read in their place.
      if (tpDFe == "NFe" && ((filho->LocalName() != "NFe" && filho->LocalName() != "protNFe") ||
                             filho->NamespaceURI() != raiz->NamespaceURI()))
        throw Exception(minusculo + "Proc com elemento que não é NFe nem protNFe: " + filho->LocalName());
      if (filho->LocalName().starts_with("prot")) {
        if (protocolo != nullptr) throw Exception(minusculo + "Proc com mais de um protocolo");
        protocolo = filho;
      } else if (assinado == nullptr) {
        assinado = filho;
      }
    }
    TresDFe& res = AItem.resDFe;
    const TNo inf = UmDosFilhos(assinado, {"infCte", "inf" + tpDFe});
    const std::string id = AtributoDe(inf, "Id");
    if (id.starts_with(tpDFe)) res.chDFe = id.substr(tpDFe.size(), 44);
    if (const TNo emit = FilhoDe(inf, "emit")) {
      res.CNPJCPF = CNPJCPFDe(emit);
      res.xNome = TextoLivreDe(emit, "xNome");
      res.IE = TextoDe(emit, "IE");
    }
    if (const TNo ide = FilhoDe(inf, "ide")) {
      res.dhEmi = DataHoraDe(ide, "dhEmi");
      if (res.dhEmi == 0) res.dhEmi = detail::Data(ide, "dEmi");
      bool ok = false;
      res.tpNF = StrToTpNF(ok, TextoDe(ide, "tpNF"));
    }
    if (const TNo total = FilhoDe(inf, "total")) res.vNF = ValorDe(FilhoDe(total, "ICMSTot"), "vNF");
    if (res.vNF == Currency()) res.vNF = ValorDe(FilhoDe(inf, "vPrest"), "vTPrest");
    // The document is what its protocol says it is, and only when the
    // protocol is its own (RespostaDaAutoridade.h, judged on the parsed
    // record as every reader and check judges it): a record without one, or
    // with another's, or with an answer that gives the document no
    // situation (a rejection), is not read as any.
    if (tpDFe == "NFe")
      if (const std::string outra = ProtocoloDeOutraNFeNoTexto(ATexto); !outra.empty()) throw Exception(outra);
    const TNo infProt = FilhoDe(protocolo, "infProt");
    if (infProt == nullptr) throw Exception(minusculo + "Proc sem protocolo (infProt)");
    const int situacao = detail::Situacao(infProt, "cStat");
    switch (situacao) {
      case 100:
      case 150:
        res.cSitDFe = TSituacaoDFe::snAutorizado;
        break;
      case 101:
      case 151:
      case 155:
        res.cSitDFe = TSituacaoDFe::snCancelado;
        break;
      case 110:
      case 301:
      case 302:
      case 303:
        res.cSitDFe = TSituacaoDFe::snDenegado;
        break;
      case 132:
        res.cSitDFe = TSituacaoDFe::snEncerrado;
        break;
      default:
        throw Exception("protocolo de cStat " + TextExcerpt(TextoDe(infProt, "cStat"), 20) +
                        ", que não autoriza nem denega o documento");
    }
    res.digVal = TextoDe(infProt, "digVal");
    res.dhRecbto = DataHoraDe(infProt, "dhRecbto");
    res.nProt = TextoDe(infProt, "nProt");
    guardar();
    return;
  }

  if (nome == "procEvento" + tpDFe) {
    // An event kept beside another event's answer is no registered event.
    if (tpDFe == "NFe")
      if (const std::string outro = RetornoDeOutroEventoNoTexto(ATexto); !outro.empty()) throw Exception(outro);
    TprocEvento& evt = AItem.procEvento;
    const TNo infEvento = FilhoDe(FilhoDe(raiz, "evento"), "infEvento");
    evt.Id = AtributoDe(infEvento, "Id");
    evt.cOrgao = InteiroDe(infEvento, "cOrgao");
    evt.tpAmb = AmbienteDe(infEvento);
    evt.CNPJ = TextoDe(infEvento, "CNPJ");
    evt.chDFe = TextoDe(infEvento, "chNFe");
    evt.dhEvento = DataHoraDe(infEvento, "dhEvento");
    evt.tpEvento = evento(infEvento);
    evt.nSeqEvento = SequenciaDe(infEvento);
    evt.verEvento = TextoDe(infEvento, "verEvento");

    if (const TNo detalhe = FilhoDe(infEvento, "detEvento")) {
      TprocEvento_DetEvento& det = evt.detEvento;
      det.versao = AtributoDe(detalhe, "versao");
      det.nProt = TextoDe(detalhe, "nProt");
      det.xJust = TextoLivreDe(detalhe, "xJust");
      det.xCorrecao = TextoLivreDe(detalhe, "xCorrecao");
      det.descEvento = TextoLivreDe(detalhe, "descEvento");
      det.tpAutor = InteiroDe(detalhe, "tpAutor");
      det.verAplic = TextoDe(detalhe, "verAplic");
      if (const TNo cte = FilhoDe(detalhe, "CTe")) {
        det.CTe.chCTe = TextoDe(cte, "chCTe");
        bool ok = false;
        det.CTe.modal = StrToTpModal(ok, TextoDe(cte, "modal"));
        det.CTe.dhEmi = DataHoraDe(cte, "dhEmi");
        det.CTe.nProt = TextoDe(cte, "nProt");
        det.CTe.dhRecbto = DataHoraDe(cte, "dhRecbto");
      }
      if (const TNo emit = FilhoDe(detalhe, "emit")) {
        det.emit.CNPJ = TextoDe(emit, "CNPJ");
        det.emit.IE = TextoDe(emit, "IE");
        det.emit.xNome = TextoLivreDe(emit, "xNome");
      }
      for (TQuilXmlNode* item : detalhe->Childrens().FindAllSameNs("itensAverbados")) {
        TitensAverbadosCollectionItem& averbado = det.itensAverbados.emplace_back();
        averbado.dhEmbarque = DataHoraDe(item, "dhEmbarque");
        averbado.dhAverbacao = DataHoraDe(item, "dhAverbacao");
        averbado.nDue = TextoDe(item, "nDue");
        averbado.nItem = InteiroDe(item, "nItem");
        averbado.nItemDue = InteiroDe(item, "nItemDue");
        averbado.qItem = InteiroDe(item, "qItem");
        averbado.motAlteracao = InteiroDe(item, "motAlteracao");
      }
    }

    if (const TNo retorno = FilhoDe(UmDosFilhos(raiz, {"retEvento", "retEvento" + tpDFe}), "infEvento")) {
      TprocEvento_RetInfEvento& ret = evt.RetinfEvento;
      ret.Id = AtributoDe(retorno, "Id");
      ret.tpAmb = AmbienteDe(retorno);
      ret.verAplic = TextoDe(retorno, "verAplic");
      ret.cOrgao = InteiroDe(retorno, "cOrgao");
      ret.cStat = detail::Situacao(retorno, "cStat");
      ret.xMotivo = TextoLivreDe(retorno, "xMotivo");
      ret.chDFe = TextoDe(retorno, "chNFe");
      ret.tpEvento = evento(retorno);
      ret.xEvento = TextoLivreDe(retorno, "xEvento");
      ret.nSeqEvento = SequenciaDe(retorno, true);
      ret.CNPJDest = TextoDe(retorno, "CNPJDest");
      ret.dhRegEvento = DataHoraDe(retorno, "dhRegEvento");
      ret.nProt = TextoDe(retorno, "nProt");
    }
    guardar();
    return;
  }

  // A document of no kind the distribution brings is not dropped unread.
  throw Exception("documento de raiz desconhecida: " + TextExcerpt(nome, 60));
}

}  // namespace quil
