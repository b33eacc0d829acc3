/*
 * Turns the text of XML nodes into typed values, for three ways of holding a document: node
 * objects, bare libxml2 nodes and read trees. A hook held in one global pointer may answer first;
 * otherwise the trimmed text goes to Converter, which picks the conversion by field type. The
 * signature readers work alike: one template walks the block, and each overload hands it the
 * lookups for its kind of node. The text filter for writers and the environment code mapping stand
 * apart from that path.
 */
#include "xml/QuilXmlBase.h"

#include <array>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/util/QuilUtilBase.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

TObterConteudoTagProc OnObterConteudoTag = nullptr;

int CasasDecimais(TQuilTipoCampo Tipo) {
  switch (Tipo) {
    case tcDe2:
      return 2;
    case tcDe3:
      return 3;
    case tcDe4:
      return 4;
    case tcDe5:
      return 5;
    case tcDe6:
      return 6;
    case tcDe7:
      return 7;
    case tcDe8:
      return 8;
    case tcDe10:
      return 10;
    default:
      return 0;
  }
}

namespace {

// Hours and minutes must be numbers; seconds that are not count as 0.
TDateTime HoraDosCaracteres(std::string_view Texto, int PosHora, int PosMinuto, int PosSegundo) {
  // Positions count from 1. With 1, 4, 7 the text "14:30:05" gives 14, 30 and 05; with 1, 3, 5 so
  // does "143005". A text that ends after the minutes leaves an empty seconds part, which becomes
  // 0.
  return EncodeTime(StrToInt(Copy(Texto, PosHora, 2)), StrToInt(Copy(Texto, PosMinuto, 2)),
                    StrToIntDef(Copy(Texto, PosSegundo, 2), 0), 0);
}

// The trimmed text of a node as a value of the type; Nome gives the node's
// name for the failure.
template <class FNome>
Variant Converter(const std::string& texto, bool floatIsIntString, TQuilTipoCampo Tipo, FNome Nome) {
  // An empty text is answered with date 0 here, so EncodeDataHora is never asked to parse it.
  const auto data = [&](std::string_view formato) {
    return Variant::FromDate(texto.empty() ? 0 : EncodeDataHora(texto, formato));
  };
  switch (Tipo) {
    case tcStr:
    case tcEsp:
    case tcStrOrig:
    case tcNumStr:
      return Variant(texto);
    case tcInt:
      // Only what OnlyNumber keeps is converted, and a text that still does not convert gives 0
      // instead of an exception.
      return Variant(texto.empty() ? 0 : StrToIntDef(OnlyNumber(texto), 0));
    case tcInt64:
      return Variant(texto.empty() ? int64_t{0} : StrToInt64Def(OnlyNumber(texto), 0));
    case tcDe2:
    case tcDe3:
    case tcDe4:
    case tcDe5:
    case tcDe6:
    case tcDe7:
    case tcDe8:
    case tcDe10:
      // A digit string carries no decimal point, so the type supplies its place: "1050" read as
      // tcDe2 stands for 10.50. Otherwise the text holds its own separator and the number of
      // decimals in the type plays no part.
      return Variant(floatIsIntString ? StringDecimalToFloat(texto, CasasDecimais(Tipo)) : StringToFloatDef(texto, 0));
    case tcHor:
      return Variant::FromDate(texto.empty() ? 0 : HoraDosCaracteres(texto, 1, 4, 7));
    case tcHorCFe:
      return Variant::FromDate(texto.empty() ? 0 : HoraDosCaracteres(texto, 1, 3, 5));
    case tcDatVcto:
      return data("DD/MM/YYYY");
    case tcDatUSA:
      return data("MM/DD/YYYY");
    case tcDat:
    case tcDatHor:
    case tcDatCFe:
    case tcDatHorCFe:
      return data("YYYY/MM/DD");
    case tcBool:
      // Only "true", in any letter case, counts: "1" reads as false.
      return Variant(!texto.empty() && NormatizarBoolean(texto) == "True");
  }
  // Each enumerator returns above, so only a Tipo outside the enumeration gets here. Nome is a
  // callable so that the name is built for this message alone.
  throw Exception("Node <" + Nome() + "> com conteúdo inválido. " + texto);
}

// The signature's values through the lookups of a kind of node: Filho(node,
// local name), Texto(node) and Atributo(node, name), the trimmed value of
// an attribute of a node that may be null.
template <class N, class FFilho, class FTexto, class FAtributo>
void LerSignatureCom(N ASignatureNode, TSignature& Signature, FFilho Filho, FTexto Texto, FAtributo Atributo) {
  // Signature is left as it was, so values from an earlier read stay in it.
  if (ASignatureNode == nullptr) return;
  // A missing step yields null, which the later lookups receive in turn. A block without KeyInfo
  // therefore ends with an empty X509Certificate instead of failing, and the other fields are
  // still filled.
  N signedInfo = Filho(ASignatureNode, "SignedInfo");
  N reference = Filho(signedInfo, "Reference");
  N x509Data = Filho(Filho(ASignatureNode, "KeyInfo"), "X509Data");
  Signature.URI = Atributo(reference, "URI");
  Signature.DigestValue = Texto(Filho(reference, "DigestValue"));
  Signature.SignatureValue = Texto(Filho(ASignatureNode, "SignatureValue"));
  Signature.X509Certificate = Texto(Filho(x509Data, "X509Certificate"));
  Signature.CanonicalizationMethod = Atributo(Filho(signedInfo, "CanonicalizationMethod"), "Algorithm");
  Signature.SignatureMethod = Atributo(Filho(signedInfo, "SignatureMethod"), "Algorithm");
  Signature.DigestMethod = Atributo(Filho(reference, "DigestMethod"), "Algorithm");
}

// The trimmed text of a node of a parsed tree; most hold one text, trimmed
// where it lies.
std::string TrimmedText(const TXmlReadTree& ATree, const TXmlReadNode* ANode) {
  if (ANode->ChildCount == 0) return Trim(ANode->Content);
  return Trim(ATree.Text(ANode));
}

}  // namespace

// The hook sees each read, null nodes included, with the text already trimmed. Unless it sets
// tratado, whatever it put in result is dropped and Converter decides.
Variant ObterConteudoTag(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) {
  const std::string texto = ANode != nullptr ? Trim(ANode->Content()) : std::string();
  const bool floatIsIntString = ANode != nullptr && ANode->FloatIsIntString();
  if (OnObterConteudoTag != nullptr) {
    Variant result;
    bool tratado = false;
    OnObterConteudoTag(ANode, Tipo, texto, result, tratado);
    if (tratado) return result;
  }
  return Converter(texto, floatIsIntString, Tipo, [&] { return ANode != nullptr ? ANode->Name() : std::string(); });
}

// With a hook set, even a document whose objects are not made yet gets them, because NodeObject
// goes through Root. A null node takes the object path too, so the hook hears of it. A node for
// which no object is found falls through to the direct read.
Variant ObterConteudoTag(const TQuilXmlDocument& ADoc, const xmlNode* ANode, TQuilTipoCampo Tipo) {
  // A node of a document whose objects exist may have been told to read
  // numbers as digit strings, and a hook is handed the object.
  if (ANode == nullptr || OnObterConteudoTag != nullptr || ADoc.Mirrored())
    if (TQuilXmlNode* objeto = ADoc.NodeObject(ANode); objeto != nullptr || ANode == nullptr)
      return ObterConteudoTag(objeto, Tipo);
  // The digit-string setting lives on the node object, so a direct read always takes numbers as
  // written.
  return Converter(Trim(ADoc.NodeText(ANode)), false, Tipo, [&] { return XmlQualifiedName(ANode); });
}

std::string ObterConteudoTag(const TQuilXmlAttribute* AAtt) {
  return AAtt != nullptr ? Trim(AAtt->Content()) : std::string();
}

std::string ObterConteudoTag(const TQuilXmlDocument& ADoc, const xmlAttr* AAtt) {
  // libxml2 gives xmlAttr the same leading fields as xmlNode, and NodeText looks at the type
  // before reading, so the cast is enough to read an attribute.
  return AAtt != nullptr ? Trim(ADoc.NodeText(reinterpret_cast<const xmlNode*>(AAtt))) : std::string();
}

// ANode must not be null here, unlike in the libxml2 overload, where XmlFindChild accepts null.
// Find compares the qualified name, so a child written with a prefix does not match.
std::string ObterConteudoTagCNPJCPF(TQuilXmlNode* ANode) {
  std::string result = VarToStr(ObterConteudoTag(ANode->Childrens().Find("CNPJ"), tcStr));
  // Trimmed again because a hook may have returned blanks of its own.
  if (Trim(result).empty()) result = VarToStr(ObterConteudoTag(ANode->Childrens().Find("CPF"), tcStr));
  return result;
}

std::string ObterConteudoTagCNPJCPF(const TQuilXmlDocument& ADoc, const xmlNode* ANode) {
  std::string result = VarToStr(ObterConteudoTag(ADoc, XmlFindChild(ANode, "CNPJ"), tcStr));
  if (Trim(result).empty()) result = VarToStr(ObterConteudoTag(ADoc, XmlFindChild(ANode, "CPF"), tcStr));
  return result;
}

void LerSignature(TQuilXmlNode* ASignatureNode, TSignature& Signature) {
  LerSignatureCom(
      ASignatureNode, Signature,
      [](TQuilXmlNode* node, std::string_view nome) -> TQuilXmlNode* {
        return node != nullptr ? node->Childrens().FindSameNs(nome) : nullptr;
      },
      [](TQuilXmlNode* node) { return VarToStr(ObterConteudoTag(node, tcStr)); },
      [](TQuilXmlNode* node, std::string_view nome) {
        return node != nullptr ? ObterConteudoTag(node->Attributes()[nome]) : std::string();
      });
}

void LerSignature(const TQuilXmlDocument& ADoc, const xmlNode* ASignatureNode, TSignature& Signature) {
  LerSignatureCom(
      ASignatureNode, Signature,
      [](const xmlNode* node, std::string_view nome) -> const xmlNode* { return XmlFindChildSameNs(node, nome); },
      [&](const xmlNode* node) { return VarToStr(ObterConteudoTag(ADoc, node, tcStr)); },
      [&](const xmlNode* node, std::string_view nome) {
        return node != nullptr ? ObterConteudoTag(ADoc, XmlFindAttribute(node, nome)) : std::string();
      });
}

Variant ObterConteudoTag(const TXmlReadTree& ATree, const TXmlReadNode* ANode, TQuilTipoCampo Tipo) {
  // A tree built from a document goes back to the libxml2 node behind its own, which keeps the
  // hook and the settings of the node objects in force.
  if (const TQuilXmlDocument* doc = ATree.Document())
    return ObterConteudoTag(*doc, ANode != nullptr ? ANode->Source : nullptr, Tipo);
  if (ANode == nullptr) return ObterConteudoTag(static_cast<TQuilXmlNode*>(nullptr), Tipo);
  return Converter(TrimmedText(ATree, ANode), false, Tipo, [&] { return std::string(ANode->Name); });
}

std::string ObterTextoTag(const TXmlReadTree& ATree, const TXmlReadNode* ANode, TQuilTipoCampo Tipo) {
  const bool texto = Tipo == tcStr || Tipo == tcEsp || Tipo == tcStrOrig || Tipo == tcNumStr;
  // Converter would only wrap this same text in a Variant for these types. A tree with a document
  // must take the long way, since a hook may answer there.
  if (texto && ATree.Document() == nullptr && ANode != nullptr) return TrimmedText(ATree, ANode);
  return VarToStr(ObterConteudoTag(ATree, ANode, Tipo));
}

std::string ObterConteudoTag(const TXmlReadTree& ATree, const TXmlReadAttribute* AAtt) {
  return AAtt != nullptr ? Trim(ATree.Text(AAtt)) : std::string();
}

std::string ObterConteudoTagCNPJCPF(const TXmlReadTree& ATree, const TXmlReadNode* ANode) {
  std::string result = ObterTextoTag(ATree, TXmlReadTree::Child(ANode, "CNPJ"), tcStr);
  if (Trim(result).empty()) result = ObterTextoTag(ATree, TXmlReadTree::Child(ANode, "CPF"), tcStr);
  return result;
}

void LerSignature(const TXmlReadTree& ATree, const TXmlReadNode* ASignatureNode, TSignature& Signature) {
  LerSignatureCom(
      ASignatureNode, Signature,
      [](const TXmlReadNode* node, std::string_view nome) { return TXmlReadTree::ChildSameNs(node, nome); },
      [&](const TXmlReadNode* node) { return ObterTextoTag(ATree, node, tcStr); },
      [&](const TXmlReadNode* node, std::string_view nome) {
        return ObterConteudoTag(ATree, TXmlReadTree::Attribute(node, nome));
      });
}

// The steps run in a fixed order: accents, spaces, line breaks, trim. Spaces on the two sides of a
// line break are not adjacent when runs are collapsed, so one may remain on each side of
// QuebraLinha.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos,
                            bool SubstituirQuebrasLinha, std::string_view QuebraLinha) {
  std::string texto(aTexto);
  if (RetirarAcentos) texto = TiraAcentos(texto);
  // One pass only halves a run, so it repeats until no pair is left: four spaces become two, then
  // one.
  if (RetirarEspacos)
    while (texto.find("  ") != std::string::npos) texto = FastStringReplace(texto, "  ", " ", {rfReplaceAll});
  if (SubstituirQuebrasLinha) texto = ChangeLineBreak(texto, QuebraLinha);
  return Trim(texto);
}

std::string NormatizarBoolean(std::string_view aBool) { return AnsiSameText(aBool, "true") ? "True" : "False"; }

namespace {
// Paired by index with ValoresAmbiente: "1" is taProducao and "2" is taHomologacao. A new entry
// must go in the same position of both arrays.
constexpr std::array<std::string_view, 2> CodigosAmbiente{"1", "2"};
constexpr std::array<TQuilTipoAmbiente, 2> ValoresAmbiente{taProducao, taHomologacao};
}  // namespace

std::string TipoAmbienteToStr(TQuilTipoAmbiente t) {
  return EnumeradoToStr<TQuilTipoAmbiente>(t, CodigosAmbiente, ValoresAmbiente);
}

// An unknown code such as "3" returns taProducao with ok false, so the result means nothing until
// ok has been checked.
TQuilTipoAmbiente StrToTipoAmbiente(bool& ok, std::string_view s) {
  return StrToEnumerado<TQuilTipoAmbiente>(ok, s, CodigosAmbiente, ValoresAmbiente);
}

}  // namespace quil
