/*
 * Registers events on invoices, hands out documents and events by sequence number, and answers
 * queries on an invoice's situation. Recepcao checks a lot, registers its events one by one and
 * may change a document's situation in FLotes; Distribuicao serves the list FItens, and
 * ConsultaProtocolo reads the situation back with the event records. AcompanharDocumentos first
 * brings new documents of FLotes into FItens, where an item's position gives its number. FLock
 * guards the events, the items and the schema folder, and the object must outlive the functions it
 * returns.
 */
#include "server/sefaz/SefazEventos.h"

#include <memory>

#include "foundation/codecs/Codecs.h"
#include "foundation/codecs/QuilCompress.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/QuilUtilXml.h"
#include "server/sefaz/SefazServer.h"
#include "xml/QuilXmlDocument.h"

namespace quil {

namespace {

// The lot has a status of its own: a lot that was processed is 128 even when its events were
// refused, and each event carries its result in its own retEvento.
constexpr int kLoteProcessado = 128;
constexpr int kRegistrado = 135;
// The most items one distNSU answer carries; the client asks again from the last number it got.
constexpr size_t kMaximoItens = 50;

std::string MotivoEventos(int CStat) {
  switch (CStat) {
    case 128:
      return "Lote de Evento Processado";
    case 135:
      return "Evento registrado e vinculado a NF-e";
    case 137:
      return "Nenhum documento localizado para o Destinatário";
    case 138:
      return "Documento localizado para o Destinatário";
    case 101:
      return "Cancelamento de NF-e homologado";
    case 217:
      return "Rejeição: NF-e não consta na base de dados da SEFAZ";
    case 494:
      return "Rejeição: Chave de Acesso inexistente";
    case 573:
      return "Rejeição: Duplicidade de Evento";
    default:
      return SefazMotivo(CStat);
  }
}

// Null both for text that does not parse and for a document without a root, so a caller holding a
// result may use Root() unchecked. Nodes taken from it are borrowed and need the document kept
// alive.
std::unique_ptr<TQuilXmlDocument> Ler(std::string_view Texto) {
  auto documento = std::make_unique<TQuilXmlDocument>();
  try {
    documento->LoadFromXml(Texto);
  } catch (const std::exception&) {
    return nullptr;
  }
  return documento->Root() ? std::move(documento) : nullptr;
}

// The lot schema of an event type; empty for a type the stand-in does not know.
std::string SchemaDoTipo(std::string_view TpEvento) {
  static const std::pair<std::string_view, std::string_view> tipos[] = {
      {"110110", "envCCe_v1.00.xsd"},
      {"110111", "envEventoCancNFe_v1.00.xsd"},
      {"110112", "envEventoCancSubst_v1.00.xsd"},
      {"110140", "envEPEC_v1.00.xsd"},
      {"210200", "envConfRecebto_v1.00.xsd"},
      {"210210", "envConfRecebto_v1.00.xsd"},
      {"210220", "envConfRecebto_v1.00.xsd"},
      {"210240", "envConfRecebto_v1.00.xsd"},
      {"110130", "envComprovanteEntregaNFe_v1.00.xsd"},
      {"110131", "envEventoCancEntregaNFe_v1.00.xsd"},
      {"110150", "envEventoAtorInteressado_v1.00.xsd"},
      {"110192", "envEventoInsucessoNFe_v1.00.xsd"},
      {"110193", "envEventoCancInsucessoNFe_v1.00.xsd"},
      {"110750", "envEventoEConf_v1.00.xsd"},
      {"110751", "envEventoCancEConf_v1.00.xsd"},
  };
  for (const auto& [tipo, arquivo] : tipos)
    if (tipo == TpEvento) return std::string(arquivo);
  // An empty name makes Recepcao skip the schema check; it does not refuse the event.
  return {};
}

// Sequence numbers are written with 15 digits: 7 becomes 000000000000007. Recepcao cuts its
// protocol numbers from the same form.
std::string Nsu(int64_t Valor) { return IntToStrZero(Valor, 15); }

// Used by Recepcao and Distribuicao. ConsultaProtocolo calls EnvelopeResposta itself, as its
// version follows the request.
std::string Envelope(const TSefazPedido& Pedido, std::string_view Retorno) {
  return EnvelopeResposta(Pedido.Operacao, Pedido.CUF, "1.00", Retorno, Pedido.Envelope);
}

// Retornos is the signed retEvento texts joined together and goes in unescaped; a refused lot
// passes it empty.
std::string RetEnvEvento(std::string_view TpAmb, std::string_view COrgao, int CStat, std::string_view XMotivo,
                         std::string_view IdLote, std::string_view Retornos) {
  return "<retEnvEvento versao=\"1.00\" xmlns=\"" + std::string(NFeNamespace) + "\">" + ElementoXml("idLote", IdLote) +
         ElementoXml("tpAmb", TpAmb) + ElementoXml("verAplic", SefazVerAplic) + ElementoXml("cOrgao", COrgao) +
         ElementoXml("cStat", std::to_string(CStat)) + ElementoXml("xMotivo", XMotivo) + std::string(Retornos) +
         "</retEnvEvento>";
}

std::string RetDist(std::string_view TpAmb, int CStat, std::string_view UltNSU, std::string_view MaxNSU,
                    std::string_view Itens) {
  std::string texto = "<retDistDFeInt versao=\"1.01\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
                      ElementoXml("tpAmb", TpAmb) + ElementoXml("verAplic", SefazVerAplic) +
                      ElementoXml("cStat", std::to_string(CStat)) + ElementoXml("xMotivo", MotivoEventos(CStat)) +
                      ElementoXml("dhResp", SefazAgora()) + ElementoXml("ultNSU", UltNSU) +
                      ElementoXml("maxNSU", MaxNSU);
  // With no items the lot element is left out altogether instead of being sent empty.
  if (!Itens.empty()) texto += "<loteDistDFeInt>" + std::string(Itens) + "</loteDistDFeInt>";
  return texto + "</retDistDFeInt>";
}

}  // namespace

// Assinar receives a whole retEvento as text; what it returns is what goes into the answer and the
// event's record.
TSefazEventos::TSefazEventos(TSefazLotes& Lotes, std::function<std::string(std::string_view)> Assinar)
    : FLotes(Lotes), FAssinar(std::move(Assinar)) {}

// An empty folder turns schema checks off. Recepcao copies the value once per lot, so a change
// does not touch a lot already past that point.
void TSefazEventos::SetPastaSchemas(std::string_view Pasta) {
  std::lock_guard lock(FLock);
  FPastaSchemas = Pasta;
}

// The caller must hold FLock. Calling it again is harmless: documents already seen are passed
// over.
void TSefazEventos::AcompanharDocumentos() {
  const std::vector<TSefazDocumento> documentos = FLotes.Documentos();
  // FDocumentosVistos lasts between calls, so this relies on FLotes adding documents at the end of
  // its list: with 3 seen and 5 listed, those at index 3 and 4 are taken.
  for (; FDocumentosVistos < documentos.size(); ++FDocumentosVistos) {
    const TSefazDocumento& d = documentos[FDocumentosVistos];
    const std::unique_ptr<TQuilXmlDocument> nfe = Ler(d.NFe);
    const std::unique_ptr<TQuilXmlDocument> prot = Ler(d.ProtNFe);
    const TQuilXmlNode* inf = nfe ? FilhoDoNo(nfe->Root(), "infNFe") : nullptr;
    const TQuilXmlNode* emit = FilhoDoNo(inf, "emit");
    const TQuilXmlNode* ide = FilhoDoNo(inf, "ide");
    const TQuilXmlNode* infProt = prot ? FilhoDoNo(prot->Root(), "infProt") : nullptr;
    const std::string cnpj = CampoDoNo(emit, "CNPJ");
    // The summary is text fixed at this moment. Its cSitNFe is 1 for status 100 and 2 for anything
    // else, and a later change of situation does not rewrite it.
    const std::string resumo =
        "<resNFe versao=\"1.01\" xmlns=\"" + std::string(NFeNamespace) + "\">" + ElementoXml("chNFe", d.Chave) +
        (cnpj.empty() ? ElementoXml("CPF", CampoDoNo(emit, "CPF")) : ElementoXml("CNPJ", cnpj)) +
        ElementoXml("xNome", CampoDoNo(emit, "xNome")) + ElementoXml("IE", CampoDoNo(emit, "IE")) +
        ElementoXml("dhEmi", CampoDoNo(ide, "dhEmi")) + ElementoXml("tpNF", CampoDoNo(ide, "tpNF")) +
        ElementoXml("vNF", CampoDoNo(FilhoDoNo(FilhoDoNo(inf, "total"), "ICMSTot"), "vNF")) +
        ElementoXml("digVal", CampoDoNo(infProt, "digVal")) + ElementoXml("dhRecbto", CampoDoNo(infProt, "dhRecbto")) +
        ElementoXml("nProt", CampoDoNo(infProt, "nProt")) + ElementoXml("cSitNFe", d.CStat == 100 ? "1" : "2") +
        "</resNFe>";
    // Each document takes two consecutive numbers, the summary and then the full record. Since a
    // number is a position in FItens, items may only be appended: removing or reordering one would
    // renumber what clients have already fetched.
    FItens.push_back({"resNFe_v1.01.xsd", resumo});
    // The invoice and its protocol are joined as the texts they came as, not written out again
    // from the parsed tree, so that signatures over them still hold.
    FItens.push_back({"procNFe_v4.00.xsd", "<nfeProc versao=\"4.00\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
                                               d.NFe + d.ProtNFe + "</nfeProc>"});
  }
}

TSefazTratamento TSefazEventos::Recepcao() {
  // Refuses the lot as a whole, with no retEvento in it. The lot's identifier is read again from
  // the request, and stays empty when the request does not parse.
  const auto rejeitar = [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
    std::string idLote, tpAmb = Pedido.TpAmb.empty() ? "2" : Pedido.TpAmb;
    if (const std::unique_ptr<TQuilXmlDocument> lote = Ler(Pedido.Dados)) idLote = CampoDoNo(lote->Root(), "idLote");
    const std::string retorno = RetEnvEvento(tpAmb, Pedido.CUF.empty() ? "91" : Pedido.CUF, CStat,
                                             XMotivo.empty() ? MotivoEventos(CStat) : std::string(XMotivo), idLote, "");
    return TSefazResposta{200, CStat, Envelope(Pedido, retorno)};
  };
  return {[this, rejeitar](const TSefazPedido& Pedido) {
            const std::unique_ptr<TQuilXmlDocument> documento = Ler(Pedido.Dados);
            const TQuilXmlNode* lote = documento ? documento->Root() : nullptr;
            // These point into documento, which must live until the answer is built.
            std::vector<const TQuilXmlNode*> eventos;
            if (lote)
              for (const TQuilXmlNode* filho : lote->Childrens())
                if (filho->NodeType() == ntElement && filho->LocalName() == "evento") eventos.push_back(filho);
            // Also catches a request that did not parse, as lote is then null and nothing was
            // collected.
            if (eventos.empty()) return rejeitar(Pedido, 215, SefazMotivo(215));

            std::string pasta;
            {
              // Only the copy is made under the lock. The schema check then runs without holding
              // up others, and the scope must end before FLock is taken again below, because a
              // std::mutex locked twice by one thread does not work.
              std::lock_guard lock(FLock);
              pasta = FPastaSchemas;
            }
            // The lot schema of the first event's type holds every event to it.
            const std::string tipoLote = CampoDoNo(FilhoDoNo(eventos.front(), "infEvento"), "tpEvento");
            // SP's EPEC of an NFC-e has its own lot schema.
            const std::string chave = CampoDoNo(FilhoDoNo(eventos.front(), "infEvento"), "chNFe");
            // In the 44-digit key, state (2), year and month (4) and the issuer's number (14) come
            // first, so the model is the two digits at offset 20. The length is tested before, as
            // substr throws on an offset past the end.
            const std::string schema = tipoLote == "110140" && chave.size() == 44 && chave.substr(20, 2) == "65"
                                           ? std::string("eventoEPEC_v1.00.xsd")
                                           : SchemaDoTipo(tipoLote);
            // With no folder set, or a type without a schema in the table, the lot goes on
            // unchecked.
            if (!pasta.empty() && !schema.empty()) {
              const TSefazVerificacao verificacao = VerificarSchema(Pedido.Dados, PathWithDelim(pasta) + schema);
              if (verificacao.CStat != 0) return rejeitar(Pedido, verificacao.CStat, verificacao.Motivo);
            }
            // A lot of 110111, 110111 and 110110 is refused whole. This runs before anything is
            // registered, so that a refused lot leaves no trace.
            for (const TQuilXmlNode* evento : eventos)
              if (CampoDoNo(FilhoDoNo(evento, "infEvento"), "tpEvento") != tipoLote)
                return rejeitar(Pedido, 215, SefazMotivo(215));

            // Held to the end of the lot, so that the search for duplicates and the registration
            // are one step: two threads sending the same event cannot both register it.
            std::lock_guard lock(FLock);
            // Before the events, so that a document's items are numbered ahead of those of the
            // events registered on it here.
            AcompanharDocumentos();
            const std::string tpAmbLote = Pedido.TpAmb.empty() ? "2" : Pedido.TpAmb;
            std::string retornos;
            size_t posicao = 0;
            for (const TQuilXmlNode* evento : eventos) {
              const TQuilXmlNode* inf = FilhoDoNo(evento, "infEvento");
              // Filled by position, so it depends on the order of TEvento's fields. The last
              // three, the time of receipt, the protocol number and the processed record, stay
              // empty unless the event is registered.
              TEvento e{CampoDoNo(inf, "chNFe"),
                        CampoDoNo(inf, "tpEvento"),
                        CampoDoNo(inf, "nSeqEvento"),
                        CampoDoNo(inf, "CNPJ"),
                        CampoDoNo(inf, "cOrgao"),
                        CampoDoNo(inf, "dhEvento"),
                        CampoDoNo(FilhoDoNo(inf, "detEvento"), "descEvento"),
                        {},
                        {},
                        {}};
              // The event as it came, for its processed record.
              std::string texto;
              // The search goes on from the end of the previous event, which pairs each node with
              // its own text. The event is cut from the request as sent because its signature
              // covers that text; 9 is the length of the closing tag.
              const size_t inicio = Pedido.Dados.find("<evento", posicao);
              // Without an opening tag this is npos as well, so the one test below covers both
              // tags.
              const size_t fim = inicio == std::string::npos ? inicio : Pedido.Dados.find("</evento>", inicio);
              if (fim != std::string::npos) {
                texto = Pedido.Dados.substr(inicio, fim + 9 - inicio);
                posicao = fim + 9;
              }

              int cStat = kRegistrado;
              TSefazDocumento documentoNFe;
              // The first reason found decides: the environment, then an unknown invoice, then a
              // duplicate. The environment is compared only when the request brings one.
              if (!Pedido.TpAmb.empty() && CampoDoNo(inf, "tpAmb") != Pedido.TpAmb) {
                cStat = 252;
              } else if (!FLotes.DocumentoDaChave(e.Chave, documentoNFe)) {
                cStat = 494;
              } else {
                // Key, type and sequence together identify an event. Accepted events join FEventos
                // before the next is looked at, so a repeat within one lot is found too: the first
                // gets 135, the second 573.
                for (const TEvento& anterior : FEventos)
                  if (anterior.Chave == e.Chave && anterior.TpEvento == e.TpEvento && anterior.NSeq == e.NSeq)
                    cStat = 573;
              }
              std::string infRet = ElementoXml("tpAmb", tpAmbLote) + ElementoXml("verAplic", SefazVerAplic) +
                                   ElementoXml("cOrgao", e.COrgao) + ElementoXml("cStat", std::to_string(cStat)) +
                                   ElementoXml("xMotivo", MotivoEventos(cStat)) + ElementoXml("chNFe", e.Chave);
              // A refused event has no protocol number, so its Id is made from the event's own
              // identity; a registered one replaces it below.
              std::string id = "ID" + e.TpEvento + e.Chave + e.NSeq;
              if (cStat == kRegistrado) {
                e.DhRecbto = SefazAgora();
                // 15 digits: a 1, the key's two state digits and the last 12 of the sequence.
                // Sequence 7 on a key starting with 35 gives 135000000000007. Refused events use
                // up no number.
                e.NProt = "1" + std::string(e.Chave.substr(0, 2)) + Nsu(++FSequencia).substr(3);
                id = "ID" + e.NProt;
                infRet += ElementoXml("tpEvento", e.TpEvento) + ElementoXml("xEvento", e.XEvento) +
                          ElementoXml("nSeqEvento", e.NSeq) + ElementoXml("dhRegEvento", e.DhRecbto) +
                          ElementoXml("nProt", e.NProt);
              }
              // The same signed text serves the answer and the processed record, so the two agree
              // to the byte.
              const std::string ret =
                  FAssinar("<retEvento versao=\"1.00\" xmlns=\"" + std::string(NFeNamespace) + "\"><infEvento Id=\"" +
                           id + "\">" + infRet + "</infEvento></retEvento>");
              retornos += ret;
              // A refused event is told in the answer but leaves no record and no items; the rest
              // of the lot goes on.
              if (cStat != kRegistrado) continue;

              // From here ConsultaProtocolo sees the invoice as 101 and adds its event records to
              // the answer.
              if (e.TpEvento == "110111") FLotes.SetSituacao(e.Chave, 101);
              e.Proc = "<procEventoNFe versao=\"1.00\" xmlns=\"" + std::string(NFeNamespace) + "\">" + texto + ret +
                       "</procEventoNFe>";
              const std::string resumo = "<resEvento versao=\"1.01\" xmlns=\"" + std::string(NFeNamespace) + "\">" +
                                         ElementoXml("cOrgao", e.COrgao) + ElementoXml("CNPJ", e.CNPJ) +
                                         ElementoXml("chNFe", e.Chave) + ElementoXml("dhEvento", e.DhEvento) +
                                         ElementoXml("tpEvento", e.TpEvento) + ElementoXml("nSeqEvento", e.NSeq) +
                                         ElementoXml("xEvento", e.XEvento) + ElementoXml("dhRecbto", e.DhRecbto) +
                                         ElementoXml("nProt", e.NProt) + "</resEvento>";
              FItens.push_back({"resEvento_v1.01.xsd", resumo});
              FItens.push_back({"procEventoNFe_v1.00.xsd", e.Proc});
              // Last, because e is emptied by the move and the items above still needed its
              // fields.
              FEventos.push_back(std::move(e));
            }
            const std::string cOrgao = Pedido.CUF.empty() ? "91" : Pedido.CUF;
            return TSefazResposta{
                200, kLoteProcessado,
                Envelope(Pedido, RetEnvEvento(tpAmbLote, cOrgao, kLoteProcessado, MotivoEventos(kLoteProcessado),
                                              CampoDoNo(lote, "idLote"), retornos))};
          },
          rejeitar};
}

TSefazTratamento TSefazEventos::Distribuicao() {
  // The wording passed in is not used: RetDist words the status itself. Both sequence numbers are
  // answered as zero.
  const auto rejeitar = [](const TSefazPedido& Pedido, int CStat, std::string_view) {
    const std::string tpAmb = Pedido.TpAmb.empty() ? "2" : Pedido.TpAmb;
    return TSefazResposta{200, CStat, Envelope(Pedido, RetDist(tpAmb, CStat, Nsu(0), Nsu(0), ""))};
  };
  return {[this, rejeitar](const TSefazPedido& Pedido) {
            const std::unique_ptr<TQuilXmlDocument> documento = Ler(Pedido.Dados);
            const TQuilXmlNode* pedido = documento ? documento->Root() : nullptr;
            if (!pedido || pedido->LocalName() != "distDFeInt") return rejeitar(Pedido, 215, "");
            const std::string tpAmb = Pedido.TpAmb.empty() ? CampoDoNo(pedido, "tpAmb") : Pedido.TpAmb;
            // Shifts the whole numbering for this request: the item at index 0 is number base + 1.
            const int64_t base = Pedido.Controles.BaseNSU;

            std::lock_guard lock(FLock);
            AcompanharDocumentos();
            const auto item = [&](size_t Indice) {
              const TItem& i = FItens[Indice];
              // The content is compressed with gzip and then written as Base64, the form in which
              // a docZip carries its document.
              return "<docZip NSU=\"" + Nsu(base + static_cast<int64_t>(Indice) + 1) + "\" schema=\"" + i.Schema +
                     "\">" + EncodeBase64(GZipCompress(i.Xml)) + "</docZip>";
            };
            // The number of the last item, or base itself while there is none.
            const int64_t maximo = base + static_cast<int64_t>(FItens.size());
            std::string itens;
            int64_t ultimo = 0;
            if (const TQuilXmlNode* cons = FilhoDoNo(pedido, "consNSU")) {
              // One number exactly. With base 100 and four items, 103 gives index 2, while 100 or
              // 105 is outside and is answered 137. A missing or unreadable number becomes -1 and
              // finds nothing either when base is not negative.
              const int64_t nsu = StrToInt64Def(CampoDoNo(cons, "NSU"), -1);
              ultimo = nsu;
              if (nsu > base && nsu <= maximo) itens = item(static_cast<size_t>(nsu - base - 1));
            } else if (const TQuilXmlNode* chave = FilhoDoNo(pedido, "consChNFe")) {
              const std::string procurada = CampoDoNo(chave, "chNFe");
              ultimo = maximo;
              for (size_t i = 0; i < FItens.size(); ++i) {
                // Summaries are passed over; full records match by the chNFe they hold or by the
                // invoice's Id. The second test is an else, so a record with both is not added
                // twice.
                const bool inteiro = FItens[i].Schema.starts_with("proc");
                if (inteiro && FItens[i].Xml.find("<chNFe>" + procurada + "</chNFe>") != std::string::npos)
                  itens += item(i);
                else if (inteiro && FItens[i].Xml.find("Id=\"NFe" + procurada + "\"") != std::string::npos)
                  itens += item(i);
              }
            } else {
              // Everything after the client's last number, at most 50 items. With base 0 and 120
              // items, asking from 0 gives 1 to 50 with ultNSU 50, and asking from 50 gives 51 to
              // 100. With nothing new, ultNSU is the client's own number again.
              ultimo = StrToInt64Def(CampoDoNo(FilhoDoNo(pedido, "distNSU"), "ultNSU"), 0);
              size_t quantos = 0;
              // Starting at base at least keeps the index from going negative when a client asks
              // from 0 under a higher base.
              for (int64_t nsu = std::max(ultimo, base) + 1; nsu <= maximo && quantos < kMaximoItens;
                   ++nsu, ++quantos) {
                itens += item(static_cast<size_t>(nsu - base - 1));
                ultimo = nsu;
              }
            }
            const int cStat = itens.empty() ? 137 : 138;
            return TSefazResposta{200, cStat, Envelope(Pedido, RetDist(tpAmb, cStat, Nsu(ultimo), Nsu(maximo), itens))};
          },
          rejeitar};
}

TSefazTratamento TSefazEventos::ConsultaProtocolo() {
  const auto responder = [](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo, std::string_view Chave,
                            std::string_view Resto) {
    // The answer repeats the version of the query; 4.00 serves when the query does not parse or
    // names none.
    std::string versao = "4.00";
    std::string tpAmb = Pedido.TpAmb;
    if (const std::unique_ptr<TQuilXmlDocument> consulta = Ler(Pedido.Dados)) {
      if (const TQuilXmlAttribute* atributo = consulta->Root()->Attributes().Items("versao"))
        versao = atributo->Content();
      if (tpAmb.empty()) tpAmb = CampoDoNo(consulta->Root(), "tpAmb");
    }
    // The key's first two digits are its state. An empty key gives an empty code, as substr at
    // offset 0 does not throw.
    const std::string cUF = Pedido.CUF.empty() ? std::string(Chave.substr(0, 2)) : Pedido.CUF;
    const std::string retorno = "<retConsSitNFe versao=\"" + versao + "\" xmlns=\"" + std::string(NFeNamespace) +
                                "\">" + ElementoXml("tpAmb", tpAmb.empty() ? "2" : tpAmb) +
                                ElementoXml("verAplic", SefazVerAplic) + ElementoXml("cStat", std::to_string(CStat)) +
                                ElementoXml("xMotivo", XMotivo.empty() ? MotivoEventos(CStat) : std::string(XMotivo)) +
                                ElementoXml("cUF", cUF) + ElementoXml("dhRecbto", SefazAgora()) +
                                (Chave.empty() ? std::string() : ElementoXml("chNFe", Chave)) + std::string(Resto) +
                                "</retConsSitNFe>";
    return TSefazResposta{200, CStat, EnvelopeResposta(Pedido.Operacao, cUF, versao, retorno, Pedido.Envelope)};
  };
  return {[this, responder](const TSefazPedido& Pedido) {
            const std::unique_ptr<TQuilXmlDocument> consulta = Ler(Pedido.Dados);
            const std::string chave = consulta ? CampoDoNo(consulta->Root(), "chNFe") : std::string();
            // Only the length is checked, which also catches a query that did not parse, as the
            // key is then empty.
            if (chave.size() != 44) return responder(Pedido, 215, "", "", "");
            TSefazDocumento documento;
            // An invoice without a protocol is answered like an unknown one.
            if (!FLotes.DocumentoDaChave(chave, documento) || documento.ProtNFe.empty())
              return responder(Pedido, 217, "", chave, "");
            std::string resto = documento.ProtNFe;
            // Recepcao sets 101 and stores the event under one hold of FLock, so a query that sees
            // 101 in between waits here and then finds the record. The records of every registered
            // event on the key are added, whatever their type.
            if (documento.CStat == 101) {
              std::lock_guard lock(FLock);
              for (const TEvento& e : FEventos)
                if (e.Chave == chave) resto += e.Proc;
            }
            return responder(Pedido, documento.CStat, "", chave, resto);
          },
          [responder](const TSefazPedido& Pedido, int CStat, std::string_view XMotivo) {
            // For a status decided by the caller: it carries no key, so chNFe is left out of the
            // answer.
            return responder(Pedido, CStat, XMotivo, "", "");
          }};
}

}  // namespace quil
