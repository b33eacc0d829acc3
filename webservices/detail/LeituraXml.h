#pragma once
// How the answer readers of the services find their fields: a field is the
// first child element of its group with the field's local name, whatever
// its prefix, in the group's namespace (FindSameNs): a processing
// instruction or an element of another namespace is no field. An absent one
// reads as empty text, 0 or the zero date.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Utf8.h"
#include "nfe/model/RespostaDaAutoridade.h"
#include "xml/QuilXmlBase.h"
#include "xml/QuilXmlDocument.h"

namespace quil::detail {

inline TQuilXmlNode* Filho(TQuilXmlNode* Grupo, std::string_view Nome) {
  return Grupo != nullptr ? Grupo->Childrens().FindSameNs(Nome) : nullptr;
}
inline std::string Texto(TQuilXmlNode* Grupo, std::string_view Nome) {
  return ObterConteudoTag(Filho(Grupo, Nome), tcStr).AsString();
}
inline int Inteiro(TQuilXmlNode* Grupo, std::string_view Nome) {
  return ObterConteudoTag(Filho(Grupo, Nome), tcInt).AsInteger();
}
// A status (cStat and the like), read strictly (SituacaoDoTexto): a text
// that is no number is no status, 0.
inline int Situacao(TQuilXmlNode* Grupo, std::string_view Nome) { return SituacaoDoTexto(Texto(Grupo, Nome)); }
inline double Numero(TQuilXmlNode* Grupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return ObterConteudoTag(Filho(Grupo, Nome), Tipo).AsDouble();
}
inline Currency Valor(TQuilXmlNode* Grupo, std::string_view Nome) {
  return Currency::FromDouble(Numero(Grupo, Nome, tcDe2));
}
inline TDateTime DataHora(TQuilXmlNode* Grupo, std::string_view Nome) {
  return ObterConteudoTag(Filho(Grupo, Nome), tcDatHor).AsDateTime();
}
inline TDateTime Data(TQuilXmlNode* Grupo, std::string_view Nome) {
  return ObterConteudoTag(Filho(Grupo, Nome), tcDat).AsDateTime();
}
// The versao attribute of an element; empty without the element.
inline std::string Versao(TQuilXmlNode* No) {
  return No != nullptr ? ObterConteudoTag(No->Attributes()["versao"]) : std::string();
}
// A code through its conversion, whose verdict does not matter: a text
// that is no code gives the type's first value.
template <class E>
E Codigo(TQuilXmlNode* Grupo, std::string_view Nome, E (*Conversao)(bool&, std::string_view)) {
  bool ok = false;
  return Conversao(ok, Texto(Grupo, Nome));
}

// The fields of a group of a parsed answer as the one judge of answers
// reads them (RespostaDeOutroPedido): trimmed, empty when absent.
inline TCampoDoGrupo Campos(TQuilXmlNode* Grupo) {
  return [Grupo](std::string_view Nome) { return Texto(Grupo, Nome); };
}
// The fields of what was asked, by name.
inline TCampoDoGrupo Campos(std::initializer_list<std::pair<std::string_view, std::string>> Valores) {
  return [valores = std::vector<std::pair<std::string_view, std::string>>(Valores)](std::string_view Nome) {
    for (const auto& [nome, valor] : valores)
      if (nome == Nome) return valor;
    return std::string();
  };
}

// Text as the XML parser reads it as the content of an element, decoded
// once: its character references, the five entities of XML and its CDATA
// sections. The one unescaping of an answer's text: false when it holds
// elements (it is XML already), EQuilXmlException when XML refuses it (an
// entity XML does not know, a '<' or '&' that opens nothing).
inline bool ConteudoDoTexto(std::string_view Texto, std::string& Conteudo) {
  TQuilXmlDocument documento;
  documento.LoadFromXml("<r>" + std::string(Texto) + "</r>");
  const TQuilXmlNode* raiz = documento.Root();
  if (raiz == nullptr) return false;
  for (const TQuilXmlNode* filho : raiz->Childrens())
    if (filho->NodeType() == TQuilXmlNodeType::ntElement) return false;
  Conteudo = raiz->Content();
  return true;
}

// The fiscal integrator's answers, parsed: the first element at or under
// ANo whose local name is ANome, letter case aside (its files name their
// fields either way), in the order of the document; null when none. Text
// in a comment or a CDATA section holds no element.
inline TQuilXmlNode* ElementoDoIntegrador(TQuilXmlNode* ANo, std::string_view ANome) {
  if (ANo == nullptr || ANo->NodeType() != TQuilXmlNodeType::ntElement) return nullptr;
  if (SameText(ANo->LocalName(), ANome)) return ANo;
  for (TQuilXmlNode* filho : ANo->Childrens())
    if (TQuilXmlNode* achado = ElementoDoIntegrador(filho, ANome)) return achado;
  return nullptr;
}
// A group of the integrator's answer: the same by its exact local name.
inline TQuilXmlNode* GrupoDoIntegrador(TQuilXmlNode* ANo, std::string_view ANome) {
  if (ANo == nullptr || ANo->NodeType() != TQuilXmlNodeType::ntElement) return nullptr;
  if (ANo->LocalName() == ANome) return ANo;
  for (TQuilXmlNode* filho : ANo->Childrens())
    if (TQuilXmlNode* achado = GrupoDoIntegrador(filho, ANome)) return achado;
  return nullptr;
}
// A field of the integrator's answer: what it holds as XML when it holds
// elements, else its text as the parser decodes it; trimmed, empty for
// none.
inline std::string ConteudoDoIntegrador(TQuilXmlNode* ACampo) {
  if (ACampo == nullptr) return {};
  for (const TQuilXmlNode* filho : ACampo->Childrens())
    if (filho->NodeType() == TQuilXmlNodeType::ntElement) return Trim(ACampo->InnerXml());
  return Trim(ACampo->Content());
}

// An answer's payload parsed as XML once more, for the judge: its root, or
// null when it is not XML (its reader then refused it already).
class TRespostaLida {
public:
  TRespostaLida() = default;
  explicit TRespostaLida(std::string_view Texto) { Ler(Texto); }
  // The text parsed anew; no root when it is not XML.
  void Ler(std::string_view Texto) {
    FDocumento.Clear();
    try {
      FDocumento.LoadFromXml(Texto);
    } catch (const std::exception&) {
      FDocumento.Clear();
    }
  }
  TQuilXmlNode* Raiz() const { return FDocumento.Root(); }

private:
  TQuilXmlDocument FDocumento;
};

}  // namespace quil::detail
