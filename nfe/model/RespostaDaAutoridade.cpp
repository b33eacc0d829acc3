/*
 * Decides whether an answer or protocol of the tax authority belongs to the request or note it is
 * paired with. Its text-returning checks share one convention: an empty string means no
 * contradiction was found, any other text is the Portuguese message for the user. Comparisons run
 * on field accessors that take a name and return text, so the same rules serve parsed records and
 * callers with their own source of fields. The functions ending in NoTexto parse a stored record
 * first, then hand its groups to those rules. The small predicates on status codes say which
 * answers register or settle something, and the event rule depends on one of them.
 */
#include "nfe/model/RespostaDaAutoridade.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "xml/QuilXmlBase.h"
#include "xml/QuilXmlDocument.h"
#include "xml/Signature.h"
#include "xml/XmlConsts.h"
#include "xml/XmlReadTree.h"

namespace quil {

namespace {

// A value of the document quoted in a message: its first characters.
std::string Citado(std::string_view AValor) {
  constexpr int kMaximo = 60;
  // Bytes that are not valid UTF-8 are replaced by a question mark, so a damaged value cannot make
  // the whole message invalid text.
  if (!IsValidUtf8(AValor)) return "\"?\"";
  return "\"" + LeftStr(AValor, kMaximo) + (Length(AValor) > kMaximo ? "...\"" : "\"");
}

// The bytes of a Base64 value as the signature writes it, blanks between
// its characters allowed; false for any other text.
bool BytesDoBase64(std::string_view ATexto, std::string& ABytes) {
  // The blanks are removed from a copy, because a view cannot be edited and the caller's text must
  // stay as it was.
  std::string texto(ATexto);
  std::erase_if(texto, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
  return DecodeBase64Exact(texto, ABytes);
}

// Numbers are the same number whatever zeros lead them.
bool MesmoValor(std::string_view A, std::string_view B, bool ANumero) {
  // Both sides must be numeric for the lenient comparison; otherwise the texts must be identical.
  if (!ANumero || !StrIsNumber(A) || !StrIsNumber(B)) return A == B;
  // Stripping zeros from the text instead of converting it avoids overflow on long keys and
  // receipts. "007" and "7" both become "7"; "0" and "000" both become empty and so are equal.
  const auto semZeros = [](std::string_view s) {
    const size_t inicio = s.find_first_not_of('0');
    return inicio == std::string_view::npos ? std::string_view() : s.substr(inicio);
  };
  return semZeros(A) == semZeros(B);
}

// A field to compare: its name as the accessors know it, and whether leading zeros are to be
// ignored.
struct TCampo {
  std::string_view Nome;
  bool Numero;
};

// The voiding's CNPJ, or its CPF.
constexpr std::string_view kDocumento = "CNPJ/CPF";

// The first field the answer gives that differs from the request's.
std::string CampoDeOutroPedido(std::initializer_list<TCampo> ACampos, const TCampoDoGrupo& APedido,
                               const TCampoDoGrupo& ARetorno, std::string_view AInicio, std::string_view AResposta,
                               std::string_view APedidoNome) {
  for (const TCampo& campo : ACampos) {
    const std::string doRetorno = ARetorno(campo.Nome);
    // A field the answer leaves out contradicts nothing and is skipped. A rule that needs a field
    // to be present has to test for it before calling here, as the event case does.
    if (doRetorno.empty()) continue;
    const std::string doPedido = APedido(campo.Nome);
    if (MesmoValor(doPedido, doRetorno, campo.Numero)) continue;
    return std::string(AInicio) + std::string(campo.Nome) + " " + Citado(doRetorno) + " do " + std::string(AResposta) +
           " difere do " + Citado(doPedido) + " do " + std::string(APedidoNome);
  }
  return {};
}

}  // namespace

// Compares the decoded bytes, so a digest broken over two lines equals the same digest on one.
// When either side does not decode, the raw texts must match exactly.
bool MesmoDigest(std::string_view A, std::string_view B) {
  std::string a, b;
  if (BytesDoBase64(A, a) && BytesDoBase64(B, b)) return a == b;
  return A == B;
}

// Turns a status text into a number without ever throwing; 0 stands for anything unusable. " 0100
// " gives 100, while "", "-1", "10a" and a ten-digit number starting with 1 give 0.
int SituacaoDoTexto(std::string_view ATexto) {
  const std::string texto = Trim(ATexto);
  // Nine digits are an int whatever they are.
  const size_t inicio = std::min(texto.find_first_not_of('0'), texto.size());
  if (texto.empty() || !std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      texto.size() - inicio > 9)
    return 0;
  // A text of zeros only leaves nothing after inicio, and std::stoi throws on an empty string, so
  // that case returns 0 directly.
  return inicio == texto.size() ? 0 : std::stoi(texto.substr(inicio));
}

bool UsoAutorizadoOuDenegado(int ACStat) {
  return ACStat == 100 || ACStat == 150 || ACStat == 110 || (ACStat >= 301 && ACStat <= 303);
}

// Status 136 registers an event unless it is one of the two cancellation types: with "110111" it
// gives false, with any other type true. Statuses 135 and 155 count for every type.
bool EventoRegistrado(int ACStat, std::string_view AtpEvento) {
  const bool cancelamento = AtpEvento == "110111" || AtpEvento == "110112";
  return ACStat == 135 || ACStat == 155 || (ACStat == 136 && !cancelamento);
}

bool ProtocoloFinal(std::string_view AnProt, int ACStat) {
  // Without a protocol number nothing is final, whatever the status says.
  if (Trim(AnProt).empty()) return false;
  return UsoAutorizadoOuDenegado(ACStat) || ACStat == 101 || ACStat == 135 || ACStat == 151 || ACStat == 155;
}

std::string ProtocoloDeOutraNFe(std::string_view AId, std::string_view ADigestValue, std::string_view AchNFe,
                                std::string_view AdigVal) {
  // The Id attribute is the key with "NFe" in front, while chNFe holds the key alone, so the
  // prefix goes before comparing.
  const std::string_view chave = AId.starts_with("NFe") ? AId.substr(3) : AId;
  // The key is mandatory: a protocol with an empty chNFe is refused as well, even if the note has
  // no key either.
  if (AchNFe.empty() || AchNFe != chave)
    return "Protocolo de outra NF-e: chNFe " + Citado(AchNFe) + " do protNFe difere da chave " + Citado(chave) +
           " da NFe";
  // The digest is compared only when both sides have one; a missing digest leaves the decision to
  // the key.
  if (!AdigVal.empty() && !ADigestValue.empty() && !MesmoDigest(AdigVal, ADigestValue))
    return "Protocolo de outra NF-e: digVal " + Citado(AdigVal) + " do protNFe difere do DigestValue " +
           Citado(ADigestValue) + " da NFe";
  return {};
}

std::string ProtocoloDeOutraNFe(const TXmlReadTree& AArvore, const TXmlReadNode* AProc, const TXmlReadNode* ANFe) {
  const TXmlReadNode* protocolo = nullptr;
  for (uint32_t i = 0; AProc != nullptr && i < AProc->ChildCount; ++i) {
    const TXmlReadNode* filho = AProc->Children[i].Node;
    if (filho == nullptr || filho->Name != "protNFe") continue;
    // With two protocols there is no telling which one a reader would take, so the record is
    // refused before either is compared.
    if (protocolo != nullptr) return std::string(SMaisDeUmProtNFe);
    protocolo = filho;
  }
  // A record without a protocol makes no claim about any note, so it gives the same empty result
  // as a matching one.
  if (protocolo == nullptr) return {};
  // Read as the NF-e reader reads the note and its protocol.
  const auto texto = [&](const TXmlReadNode* AGrupo, std::string_view ANome) {
    const TXmlReadNode* campo = TXmlReadTree::Child(AGrupo, ANome);
    return campo == nullptr ? std::string() : ObterTextoTag(AArvore, campo, tcStr);
  };
  const TXmlReadAttribute* id = TXmlReadTree::Attribute(TXmlReadTree::Child(ANFe, "infNFe"), "Id");
  TSignature assinatura;
  if (const TXmlReadNode* no = TXmlReadTree::Child(ANFe, "{" + std::string(XmlDSigNs) + "}Signature"))
    LerSignature(AArvore, no, assinatura);
  const TXmlReadNode* infProt = TXmlReadTree::ChildSameNs(protocolo, "infProt");
  return ProtocoloDeOutraNFe(id == nullptr ? std::string() : AArvore.Text(id), assinatura.DigestValue,
                             texto(infProt, "chNFe"), texto(infProt, "digVal"));
}

std::string ProtocoloDeOutraNFeNoTexto(std::string_view ANFeProc) {
  constexpr std::string_view kNamespaceDaNFe = "http://www.portalfiscal.inf.br/nfe";
  TXmlReadTree arvore;
  // Declared outside the try because the fallback builds the tree from it, and the tree is still
  // read after the block ends.
  TQuilXmlDocument documento;
  try {
    // The tree's own parser goes first; when it declines the text, the document loads it and the
    // tree is built from that. Only an XML exception becomes a message here.
    if (!arvore.Parse(ANFeProc, kNamespaceDaNFe)) {
      documento.LoadFromXmlDeferred(ANFeProc);
      arvore.Build(documento, kNamespaceDaNFe);
    }
  } catch (const EQuilXmlException& E) {
    return "nfeProc ilegível: " + E.Message();
  }
  const TXmlReadNode* raiz = arvore.Root();
  // The root itself must be nfeProc: a bare NFe ends in the "não encontrada" message.
  const TXmlReadNode* nfe = raiz != nullptr && raiz->Name == "nfeProc" ? TXmlReadTree::Child(raiz, "NFe") : nullptr;
  if (nfe == nullptr) return "NFe não encontrada no nfeProc";
  return ProtocoloDeOutraNFe(arvore, raiz, nfe);
}

std::string RespostaDeOutroPedido(TPedidoDaAutoridade AQue, const TCampoDoGrupo& APedido,
                                  const TCampoDoGrupo& ARetorno) {
  using enum TPedidoDaAutoridade;
  switch (AQue) {
    case NFe:
      return ProtocoloDeOutraNFe(APedido("Id"), APedido("DigestValue"), ARetorno("chNFe"), ARetorno("digVal"));
    case Evento: {
      // An answer that registers the event must name key, type and sequence; any other must name
      // at least the key. With cStat 135 a missing nSeqEvento is refused, but with 136 for type
      // "110111" it is accepted, since that registers nothing.
      const bool registra = EventoRegistrado(SituacaoDoTexto(ARetorno("cStat")), APedido("tpEvento"));
      for (const std::string_view campo : {"chNFe", "tpEvento", "nSeqEvento"})
        if (ARetorno(campo).empty() && (campo == "chNFe" || registra))
          return "Retorno de nenhum evento: o retEvento não traz o " + std::string(campo) + " do evento que " +
                 (registra ? "registra" : "responde");
      return CampoDeOutroPedido({{"chNFe", false}, {"tpEvento", false}, {"nSeqEvento", true}}, APedido, ARetorno,
                                "Retorno de outro evento: ", "retEvento", "evento");
    }
    case Inutilizacao: {
      // The answer's layout has a CNPJ only: a voiding by CPF (Mato
      // Grosso's) comes back as the CPF padded to a CNPJ's width.
      const auto comDocumento = [](const TCampoDoGrupo& ACampo) -> TCampoDoGrupo {
        // The wrapper keeps a reference to the accessor it wraps, so it must not outlive it; here
        // both wrappers end with the call below.
        return [&ACampo](std::string_view ANome) {
          if (ANome != kDocumento) return ACampo(ANome);
          const std::string cnpj = ACampo("CNPJ");
          return cnpj.empty() ? ACampo("CPF") : cnpj;
        };
      };
      // The document number is compared as a number so that padding does not matter: CPF
      // "12345678901" equals the answer's "00012345678901".
      return CampoDeOutroPedido(
          {{"ano", true}, {kDocumento, true}, {"mod", true}, {"serie", true}, {"nNFIni", true}, {"nNFFin", true}},
          comDocumento(APedido), comDocumento(ARetorno), "Retorno de outra inutilização: ", "retInutNFe", "inutNFe");
    }
    case ConsultaSituacao:
      return CampoDeOutroPedido({{"chNFe", false}, {"tpAmb", true}}, APedido, ARetorno,
                                "Retorno de outra consulta: ", "retConsSitNFe", "consSitNFe");
    case ConsultaRecibo:
      return CampoDeOutroPedido({{"nRec", true}, {"tpAmb", true}}, APedido, ARetorno,
                                "Retorno de outro recibo: ", "retConsReciNFe", "consReciNFe");
    case ConsultaCadastro: {
      // The registration asked is the one identifier the request names.
      const std::string_view identificador = !APedido("IE").empty() ? "IE" : !APedido("CNPJ").empty() ? "CNPJ" : "CPF";
      // IE is preferred, then CNPJ, then CPF. An identifier that is not all digits is compared as
      // plain text.
      return CampoDeOutroPedido({{"UF", false}, {identificador, true}}, APedido, ARetorno,
                                "Retorno de outra consulta: ", "retConsCad", "ConsCad");
    }
    case StatusServico:
      return CampoDeOutroPedido({{"tpAmb", true}}, APedido, ARetorno, "Retorno de outra consulta: ", "retConsStatServ",
                                "consStatServ");
    case CodigoDeSeguranca:
      return CampoDeOutroPedido({{"tpAmb", true}, {"indOp", true}}, APedido, ARetorno,
                                "Retorno de outro pedido: ", "retAdmCscNFCe", "admCscNFCe");
  }
  return {};
}

std::string RetornoDeOutroEvento(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno) {
  return RespostaDeOutroPedido(TPedidoDaAutoridade::Evento, APedido, ARetorno);
}

std::string RetornoDeOutraInutilizacao(const TCampoDoGrupo& APedido, const TCampoDoGrupo& ARetorno) {
  return RespostaDeOutroPedido(TPedidoDaAutoridade::Inutilizacao, APedido, ARetorno);
}

namespace {

// The element of a stored record named ANome, by its local name in its
// parent's namespace, as the readers of events and voidings find it; null
// when absent.
TQuilXmlNode* GrupoDoRegistro(TQuilXmlNode* APai, std::string_view ANome) {
  // Accepting a null parent lets lookups be nested: a missing outer group simply makes the inner
  // one null too.
  return APai == nullptr ? nullptr : APai->Childrens().FindSameNs(ANome);
}

// The accessor holds a bare pointer into the document and is valid only while that document lives.
// A null group answers every name with empty text, so an event answer lacking its infEvento fails
// the chNFe requirement.
TCampoDoGrupo CamposDe(TQuilXmlNode* AGrupo) {
  return [AGrupo](std::string_view ANome) {
    TQuilXmlNode* campo = GrupoDoRegistro(AGrupo, ANome);
    return campo == nullptr ? std::string() : Trim(campo->Content());
  };
}

// Why the answers (ARespostas, each with its AInfo group) that the record of
// root ARaiz keeps beside its request (ARequisicao, with AInfo) name another
// request; the record parsed from its text.
std::string RespostaDeOutroNoRegistro(std::string_view ARegistro, std::string_view ARaiz, std::string_view ARequisicao,
                                      std::string_view ARespostas, std::string_view AInfo, TPedidoDaAutoridade AQue) {
  // Owns every node used below, so it must stay alive until the last accessor has been called.
  TQuilXmlDocument documento;
  try {
    documento.LoadFromXml(ARegistro);
  } catch (const EQuilXmlException& E) {
    return std::string(ARaiz) + " ilegível: " + E.Message();
  }
  TQuilXmlNode* raiz = documento.Root();
  // The voiding's record is written "ProcInutNFe" and read in either case.
  TQuilXmlNode* pedido = raiz != nullptr && SameText(raiz->LocalName(), ARaiz)
                             ? GrupoDoRegistro(GrupoDoRegistro(raiz, ARequisicao), AInfo)
                             : nullptr;
  // A different root, a missing request and a request without its information group all end here
  // with the same message.
  if (pedido == nullptr) return std::string(ARequisicao) + " não encontrado no " + std::string(ARaiz);
  // Every answer kept in the record is checked, and the first one that contradicts the request
  // decides the message.
  for (TQuilXmlNode* resposta : raiz->Childrens().FindAllSameNs(ARespostas))
    if (std::string erro = RespostaDeOutroPedido(AQue, CamposDe(pedido), CamposDe(GrupoDoRegistro(resposta, AInfo)));
        !erro.empty())
      return erro;
  return {};
}

}  // namespace

std::string RetornoDeOutroEventoNoTexto(std::string_view AProcEventoNFe) {
  return RespostaDeOutroNoRegistro(AProcEventoNFe, "procEventoNFe", "evento", "retEvento", "infEvento",
                                   TPedidoDaAutoridade::Evento);
}

std::string RetornoDeOutraInutilizacaoNoTexto(std::string_view AProcInutNFe) {
  return RespostaDeOutroNoRegistro(AProcInutNFe, "ProcInutNFe", "inutNFe", "retInutNFe", "infInut",
                                   TPedidoDaAutoridade::Inutilizacao);
}

}  // namespace quil
