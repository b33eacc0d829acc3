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

std::string Texto(TLeitor& ALeitor, std::string_view ATag) {
  return VarToStr(ALeitor.rCampo(TqmtTipoCampo::tcStr, ATag));
}
int Inteiro(TLeitor& ALeitor, std::string_view ATag) { return ALeitor.rCampo(TqmtTipoCampo::tcInt, ATag).AsInteger(); }
TDateTime DataHora(TLeitor& ALeitor, std::string_view ATag) {
  return ALeitor.rCampo(TqmtTipoCampo::tcDatHor, ATag).AsDateTime();
}
// Names and reasons read as the XML parser reads them, as every field of
// an answer is: its character references, the five entities of XML and
// its CDATA sections decoded once; an entity XML does not know makes the
// document unreadable, as it makes it for every parser. None of them is
// longer than a thousand characters in the layouts: one past
// kTamanhoMaximoTextoLivre bytes is no field, and is not decoded.
std::string TextoLivre(TLeitor& ALeitor, std::string_view ATag) {
  const std::string texto = VarToStr(ALeitor.rCampo(TqmtTipoCampo::tcEsp, ATag));
  if (texto.size() > kTamanhoMaximoTextoLivre)
    throw Exception("campo " + std::string(ATag) + " maior que " + std::to_string(kTamanhoMaximoTextoLivre) + " bytes");
  std::string conteudo;
  try {
    if (detail::ConteudoDoTexto(texto, conteudo)) return conteudo;
  } catch (const EQuilXmlException& E) {
    throw Exception("campo " + std::string(ATag) + " ilegível: " + TextExcerpt(E.Message(), 200));
  }
  throw Exception("campo " + std::string(ATag) + " com elementos");
}
// An event's sequence as the layout writes it and a file's name holds it:
// a number of 0 to 99, in digits alone. Anything else (a sign, letters, a
// number past an int) names no event, and the document that says it is not
// read; one without a sequence neither, unless it may leave it out (an
// answer's).
int Sequencia(TLeitor& ALeitor, bool APodeFaltar = false) {
  const std::string texto = Texto(ALeitor, "nSeqEvento");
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
TqmtTipoAmbiente Ambiente(TLeitor& ALeitor) {
  bool ok = false;
  return StrToTpAmb(ok, Texto(ALeitor, "tpAmb"));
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
    cStat = detail::Inteiro(resposta, "cStat");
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
    for (TQuilXmlNode* doc : (lote != nullptr ? lote : resposta)->Childrens().FindAllAnyNs("docZip")) {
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
    TLeitor documento;
    documento.SetArquivo(DecodificarXml(std::exchange(conteudo, {})));
    LerDocumento(AItem, documento);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& E) {
    AItem.Erro = "documento inválido: " + Motivo(E.what());
    AItem.XML.clear();
  }
}

void TRetDistDFeInt::LerDocumento(TdocZipCollectionItem& AItem, TLeitor& ALeitor) {
  const auto guardar = [&](const std::string& AGrupo) { AItem.XML = InserirDeclaracaoXMLSeNecessario(AGrupo); };
  const auto evento = [&] {
    bool ok = false;
    return StrToTpEventoDFe(ok, Texto(ALeitor, "tpEvento"), tpDFe);
  };

  if (const std::string grupo = ALeitor.rExtrai(1, "res" + tpDFe); !grupo.empty()) {
    guardar(grupo);
    TresDFe& res = AItem.resDFe;
    res.chDFe = Texto(ALeitor, "ch" + tpDFe);
    res.CNPJCPF = ALeitor.rCampoCNPJCPF();
    res.xNome = TextoLivre(ALeitor, "xNome");
    res.IE = Texto(ALeitor, "IE");
    res.dhEmi = DataHora(ALeitor, "dhEmi");
    bool ok = false;
    res.tpNF = StrToTpNF(ok, Texto(ALeitor, "tpNF"));
    res.vNF = Currency::FromDouble(ALeitor.rCampo(TqmtTipoCampo::tcDe2, "vNF").AsDouble());
    res.digVal = Texto(ALeitor, "digVal");
    res.dhRecbto = DataHora(ALeitor, "dhRecbto");
    res.nProt = Texto(ALeitor, "nProt");
    res.cSitDFe = StrToSituacaoDFe(ok, Texto(ALeitor, "cSit" + tpDFe));
  }

  if (const std::string grupo = ALeitor.rExtrai(1, "resEvento"); !grupo.empty()) {
    guardar(grupo);
    TresEvento& res = AItem.resEvento;
    res.cOrgao = Inteiro(ALeitor, "cOrgao");
    res.CNPJCPF = ALeitor.rCampoCNPJCPF();
    res.chDFe = Texto(ALeitor, "chNFe");
    res.dhEvento = DataHora(ALeitor, "dhEvento");
    res.tpEvento = evento();
    res.nSeqEvento = Sequencia(ALeitor);
    res.xEvento = TextoLivre(ALeitor, "xEvento");
    res.dhRecbto = DataHora(ALeitor, "dhRecbto");
    res.nProt = Texto(ALeitor, "nProt");
  }

  const std::string minusculo = LowerCase(tpDFe);
  std::string proc;
  for (const std::string& nome :
       {minusculo + "Proc", minusculo + "OSProc", minusculo + "SimpProc", std::string("GTVeProc")}) {
    proc = ALeitor.rExtrai(1, nome);
    if (!proc.empty()) break;
  }
  if (!proc.empty()) {
    guardar(proc);
    TresDFe& res = AItem.resDFe;
    const std::string inf = ALeitor.rExtrai(2, tpDFe == "CTe" ? "infCte" : "inf" + tpDFe);
    const std::string marca = "Id=\"" + tpDFe;
    if (const size_t pos = inf.find(marca); pos != std::string::npos) res.chDFe = inf.substr(pos + marca.size(), 44);
    if (!ALeitor.rExtrai(3, "emit").empty()) {
      res.CNPJCPF = ALeitor.rCampoCNPJCPF();
      res.xNome = TextoLivre(ALeitor, "xNome");
      res.IE = Texto(ALeitor, "IE");
    }
    if (!ALeitor.rExtrai(3, "ide").empty()) {
      res.dhEmi = DataHora(ALeitor, "dhEmi");
      if (res.dhEmi == 0) res.dhEmi = ALeitor.rCampo(TqmtTipoCampo::tcDat, "dEmi").AsDateTime();
      bool ok = false;
      res.tpNF = StrToTpNF(ok, Texto(ALeitor, "tpNF"));
    }
    if (!ALeitor.rExtrai(3, "total").empty())
      res.vNF = Currency::FromDouble(ALeitor.rCampo(TqmtTipoCampo::tcDe2, "vNF").AsDouble());
    if (res.vNF == Currency() && !ALeitor.rExtrai(3, "vPrest").empty())
      res.vNF = Currency::FromDouble(ALeitor.rCampo(TqmtTipoCampo::tcDe2, "vTPrest").AsDouble());
    // The document is what its protocol says it is, and only when the
    // protocol is its own (RespostaDaAutoridade.h, judged on the parsed
    // record as every reader and check judges it): a record without one, or
    // with another's, or with an answer that gives the document no
    // situation (a rejection), is not read as any.
    if (tpDFe == "NFe")
      if (const std::string outra = ProtocoloDeOutraNFeNoTexto(proc); !outra.empty()) throw Exception(outra);
    if (ALeitor.rExtrai(2, "infProt").empty()) throw Exception(minusculo + "Proc sem protocolo (infProt)");
    const int situacao = Inteiro(ALeitor, "cStat");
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
        throw Exception("protocolo de cStat " + IntToStr(situacao) + ", que não autoriza nem denega o documento");
    }
    res.digVal = Texto(ALeitor, "digVal");
    res.dhRecbto = DataHora(ALeitor, "dhRecbto");
    res.nProt = Texto(ALeitor, "nProt");
  }

  if (const std::string grupo = ALeitor.rExtrai(1, "procEvento" + tpDFe); !grupo.empty()) {
    // An event kept beside another event's answer is no registered event.
    if (tpDFe == "NFe")
      if (const std::string outro = RetornoDeOutroEventoNoTexto(grupo); !outro.empty()) throw Exception(outro);
    guardar(grupo);
    TprocEvento& evt = AItem.procEvento;
    evt.Id = ALeitor.rAtributo("Id");
    evt.cOrgao = Inteiro(ALeitor, "cOrgao");
    evt.tpAmb = Ambiente(ALeitor);
    evt.CNPJ = Texto(ALeitor, "CNPJ");
    evt.chDFe = Texto(ALeitor, "chNFe");
    evt.dhEvento = DataHora(ALeitor, "dhEvento");
    evt.tpEvento = evento();
    evt.nSeqEvento = Sequencia(ALeitor);
    evt.verEvento = Texto(ALeitor, "verEvento");

    if (!ALeitor.rExtrai(2, "detEvento").empty()) {
      TprocEvento_DetEvento& det = evt.detEvento;
      det.versao = ALeitor.rAtributo("versao", "detEvento");
      det.nProt = Texto(ALeitor, "nProt");
      det.xJust = TextoLivre(ALeitor, "xJust");
      det.xCorrecao = TextoLivre(ALeitor, "xCorrecao");
      det.descEvento = TextoLivre(ALeitor, "descEvento");
      det.tpAutor = Inteiro(ALeitor, "tpAutor");
      det.verAplic = Texto(ALeitor, "verAplic");
      if (!ALeitor.rExtrai(3, "CTe").empty()) {
        det.CTe.chCTe = Texto(ALeitor, "chCTe");
        bool ok = false;
        det.CTe.modal = StrToTpModal(ok, Texto(ALeitor, "modal"));
        det.CTe.dhEmi = DataHora(ALeitor, "dhEmi");
        det.CTe.nProt = Texto(ALeitor, "nProt");
        det.CTe.dhRecbto = DataHora(ALeitor, "dhRecbto");
      }
      if (!ALeitor.rExtrai(3, "emit").empty()) {
        det.emit.CNPJ = Texto(ALeitor, "CNPJ");
        det.emit.IE = Texto(ALeitor, "IE");
        det.emit.xNome = TextoLivre(ALeitor, "xNome");
      }
      for (int i = 1; !ALeitor.rExtrai(3, "itensAverbados", "", i).empty(); ++i) {
        TitensAverbadosCollectionItem& averbado = det.itensAverbados.emplace_back();
        averbado.dhEmbarque = DataHora(ALeitor, "dhEmbarque");
        averbado.dhAverbacao = DataHora(ALeitor, "dhAverbacao");
        averbado.nDue = Texto(ALeitor, "nDue");
        averbado.nItem = Inteiro(ALeitor, "nItem");
        averbado.nItemDue = Inteiro(ALeitor, "nItemDue");
        averbado.qItem = Inteiro(ALeitor, "qItem");
        averbado.motAlteracao = Inteiro(ALeitor, "motAlteracao");
      }
    }

    std::string retorno = ALeitor.rExtrai(2, "retEvento");
    if (retorno.empty()) retorno = ALeitor.rExtrai(2, "retEvento" + tpDFe);
    if (!retorno.empty()) {
      TprocEvento_RetInfEvento& ret = evt.RetinfEvento;
      ret.Id = ALeitor.rAtributo("Id");
      ret.tpAmb = Ambiente(ALeitor);
      ret.verAplic = Texto(ALeitor, "verAplic");
      ret.cOrgao = Inteiro(ALeitor, "cOrgao");
      ret.cStat = Inteiro(ALeitor, "cStat");
      ret.xMotivo = TextoLivre(ALeitor, "xMotivo");
      ret.chDFe = Texto(ALeitor, "chNFe");
      ret.tpEvento = evento();
      ret.xEvento = TextoLivre(ALeitor, "xEvento");
      ret.nSeqEvento = Sequencia(ALeitor, true);
      ret.CNPJDest = Texto(ALeitor, "CNPJDest");
      ret.dhRegEvento = DataHora(ALeitor, "dhRegEvento");
      ret.nProt = Texto(ALeitor, "nProt");
    }
  }
}

}  // namespace quil
