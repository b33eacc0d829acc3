#pragma once
// What DOM-based document writers and readers share: the field types, the
// typed reading of an element's text (a host may take it over), the text
// filter writers apply, the reading of a signature block and the
// environment codes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "foundation/runtime/Variant.h"
#include "xml/QuilXmlDocument.h"
#include "xml/Signature.h"
#include "xml/XmlReadTree.h"

namespace quil {

enum TQuilTipoCampo : uint8_t {
  tcStr,
  tcInt,
  tcInt64,
  tcDat,
  tcDatHor,
  tcEsp,
  tcDe2,
  tcDe3,
  tcDe4,
  tcDe5,
  tcDe6,
  tcDe7,
  tcDe8,
  tcDe10,
  tcHor,
  tcDatCFe,
  tcHorCFe,
  tcDatVcto,
  tcDatHorCFe,
  tcBool,
  tcStrOrig,
  tcNumStr,
  tcDatUSA,
};

enum TQuilTipoAmbiente : uint8_t { taProducao, taHomologacao };

// The implied decimals of tcDe2 .. tcDe10; 0 for any other type.
int CasasDecimais(TQuilTipoCampo Tipo);

// The hook a host may set to read values itself: it sets Tratado when it
// filled Result. ANode may be null; Conteudo is the node's trimmed text.
using TObterConteudoTagProc = void (*)(TQuilXmlNode* ANode, TQuilTipoCampo Tipo, const std::string& Conteudo,
                                       Variant& Result, bool& Tratado);
extern TObterConteudoTagProc OnObterConteudoTag;

// The element's trimmed text as a value of the type; neutral values (0, '',
// false) for a null node or an empty text.
Variant ObterConteudoTag(TQuilXmlNode* ANode, TQuilTipoCampo Tipo);
// The attribute's trimmed value; '' for a null attribute.
std::string ObterConteudoTag(const TQuilXmlAttribute* AAtt);
// The text of child "CNPJ", or of child "CPF" when that is blank.
std::string ObterConteudoTagCNPJCPF(TQuilXmlNode* ANode);

// Fills the four values from a signature element, whatever its prefix,
// each from the element of the signature's namespace (FindSameNs).
void LerSignature(TQuilXmlNode* ASignatureNode, TSignature& Signature);

// The same reads on the nodes of ADoc's libxml2 tree, for readers that walk
// it without the objects: the answers are those of the node's object, and
// a host's hook, or a document whose objects exist, gets the object.
Variant ObterConteudoTag(const TQuilXmlDocument& ADoc, const xmlNode* ANode, TQuilTipoCampo Tipo);
std::string ObterConteudoTag(const TQuilXmlDocument& ADoc, const xmlAttr* AAtt);
std::string ObterConteudoTagCNPJCPF(const TQuilXmlDocument& ADoc, const xmlNode* ANode);
void LerSignature(const TQuilXmlDocument& ADoc, const xmlNode* ASignatureNode, TSignature& Signature);

// The same reads on the nodes of a read tree. A tree built from a document
// reads through it (a host's hook included); a parsed tree, which a reader
// makes only when no hook is set, reads its own texts.
Variant ObterConteudoTag(const TXmlReadTree& ATree, const TXmlReadNode* ANode, TQuilTipoCampo Tipo);
// ObterConteudoTag(ATree, ANode, Tipo) as text, for the text types (tcStr,
// tcEsp, tcStrOrig, tcNumStr) without the detour through a Variant.
std::string ObterTextoTag(const TXmlReadTree& ATree, const TXmlReadNode* ANode, TQuilTipoCampo Tipo);
std::string ObterConteudoTag(const TXmlReadTree& ATree, const TXmlReadAttribute* AAtt);
std::string ObterConteudoTagCNPJCPF(const TXmlReadTree& ATree, const TXmlReadNode* ANode);
void LerSignature(const TXmlReadTree& ATree, const TXmlReadNode* ASignatureNode, TSignature& Signature);

// The text prepared for XML: accents and control characters removed, runs of
// spaces collapsed and line breaks replaced, each when asked; always trimmed.
std::string FiltrarTextoXML(bool RetirarEspacos, std::string_view aTexto, bool RetirarAcentos = true,
                            bool SubstituirQuebrasLinha = true, std::string_view QuebraLinha = ";");

// "True" when aBool is "true" in any letter case, else "False".
std::string NormatizarBoolean(std::string_view aBool);

// The value whose code equals s ignoring case (the last when several do);
// with none, ok is false and the result is the FIRST value.
template <class E>
E StrToEnumerado(bool& ok, std::string_view s, std::span<const std::string_view> AString,
                 std::span<const E> AEnumerados) {
  ok = false;
  E result = AEnumerados.front();
  for (size_t i = 0; i < AString.size() && i < AEnumerados.size(); ++i) {
    if (AnsiSameText(AString[i], s)) {
      ok = true;
      result = AEnumerados[i];
    }
  }
  return result;
}

// The code of the value (the last entry when several hold it); '' when none.
template <class E>
std::string EnumeradoToStr(E t, std::span<const std::string_view> AString, std::span<const E> AEnumerados) {
  std::string result;
  for (size_t i = 0; i < AString.size() && i < AEnumerados.size(); ++i)
    if (AEnumerados[i] == t) result = AString[i];
  return result;
}

std::string TipoAmbienteToStr(TQuilTipoAmbiente t);
TQuilTipoAmbiente StrToTipoAmbiente(bool& ok, std::string_view s);

}  // namespace quil
