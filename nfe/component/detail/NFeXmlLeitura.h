#pragma once
// The reading conventions every group reader of TNFeXmlReader follows: a
// field element is the first direct child of its group with exactly that
// qualified name, its trimmed text is converted to the field's kind, and an
// absent element reads as empty text, 0 or the zero date. Private to
// nfe/component/.
#include <array>
#include <cmath>
#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Currency.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Types.h"
#include "xml/QuilXmlBase.h"

namespace quil::leitura {

// Raises EConvertError naming where the text was and why it does not convert.
[[noreturn]] inline void ErroConversao(std::string_view Onde, std::string_view Texto, std::string_view Motivo) {
  throw EConvertError("Conteúdo inválido em " + std::string(Onde) + ": '" + std::string(Texto) + "' (" +
                      std::string(Motivo) + ")");
}

// A node of the document being read, as libxml2 holds it, with the
// document its texts are read through; null for an absent element. The
// reader walks libxml2's tree itself: the document's objects are made only
// for a host's hook that asks for them.
struct TNo {
  const TQuilXmlDocument* Doc = nullptr;
  const xmlNode* No = nullptr;
  bool operator==(std::nullptr_t) const { return No == nullptr; }
};

// A group element with its direct children taken once: a group reader looks
// up dozens of names among the same children. Lookups answer as
// TQuilXMLNodeList's Find, FindAll, FindAnyNs and FindAllAnyNs do. A null
// element is an absent group, which has no children. The children of a
// usual group fit in a buffer of the object itself, so that reading an
// invoice of many items does not go to the heap once per group.
class TGrupo {
public:
  explicit TGrupo(TNo ANode) : FNode(ANode) {
    if (ANode == nullptr || ANode.No->type != XML_ELEMENT_NODE) return;
    // Text, CDATA and comment nodes answer to names no field has ("text",
    // "comment" or none), so only elements, processing instructions and
    // entity references, whose names are their own, can be found.
    for (const xmlNode* filho = ANode.No->children; filho != nullptr; filho = filho->next)
      if (filho->type == XML_ELEMENT_NODE || filho->type == XML_PI_NODE || filho->type == XML_ENTITY_REF_NODE)
        FFilhos.push_back(TFilho(filho));
  }
  TGrupo(const TGrupo&) = delete;
  TGrupo& operator=(const TGrupo&) = delete;

  TNo Node() const { return FNode; }
  explicit operator bool() const { return FNode.No != nullptr; }

  // The first child named Nome exactly, prefix included; null when none.
  TNo Filho(std::string_view Nome) const {
    for (const TFilho& f : FFilhos)
      if (f.Chama(Nome)) return {FNode.Doc, f.Node};
    return {FNode.Doc, nullptr};
  }
  std::vector<TNo> Filhos(std::string_view Nome) const {
    std::vector<TNo> result;
    for (const TFilho& f : FFilhos)
      if (f.Chama(Nome)) result.push_back({FNode.Doc, f.Node});
    return result;
  }
  // The same by local name, whatever the prefix.
  TNo FilhoAnyNs(std::string_view Nome) const {
    for (const TFilho& f : FFilhos)
      if (f.Local == Nome) return {FNode.Doc, f.Node};
    return {FNode.Doc, nullptr};
  }
  std::vector<TNo> FilhosAnyNs(std::string_view Nome) const {
    std::vector<TNo> result;
    for (const TFilho& f : FFilhos)
      if (f.Local == Nome) result.push_back({FNode.Doc, f.Node});
    return result;
  }

private:
  // A child with the parts of its qualified name measured once.
  struct TFilho {
    explicit TFilho(const xmlNode* ANode)
        : Node(ANode), Nome(reinterpret_cast<const char*>(ANode->name)), Local(XmlLocalName(ANode)) {
      if (ANode->type == XML_ELEMENT_NODE && ANode->ns != nullptr && ANode->ns->prefix != nullptr)
        Prefixo = reinterpret_cast<const char*>(ANode->ns->prefix);
    }
    // Whether the qualified name, Prefixo:Nome or Nome alone, is AName.
    bool Chama(std::string_view AName) const {
      if (Prefixo.empty() && (Node->type != XML_ELEMENT_NODE || Node->ns == nullptr || Node->ns->prefix == nullptr))
        return Nome == AName;
      return AName.size() == Prefixo.size() + 1 + Nome.size() && AName.starts_with(Prefixo) &&
             AName[Prefixo.size()] == ':' && AName.ends_with(Nome);
    }
    const xmlNode* Node;
    std::string_view Nome;
    std::string_view Prefixo;
    std::string_view Local;
  };

  TNo FNode;
  std::array<std::byte, 2048> FMemoria;
  std::pmr::monotonic_buffer_resource FRecurso{FMemoria.data(), FMemoria.size()};
  std::pmr::vector<TFilho> FFilhos{&FRecurso};
};

inline TNo Filho(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.Filho(Nome); }
inline TNo FilhoAnyNs(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.FilhoAnyNs(Nome); }

// An absent element reads as the neutral value of its type; only a host
// that reads values itself (OnObterConteudoTag) is asked about it.
inline bool Neutro(TNo ANode) { return ANode == nullptr && OnObterConteudoTag == nullptr; }

// The node's value of the type, as ObterConteudoTag reads it.
inline Variant Conteudo(TNo ANode, TQuilTipoCampo Tipo) { return ObterConteudoTag(*ANode.Doc, ANode.No, Tipo); }

inline std::string Texto(TNo ANode, TQuilTipoCampo Tipo = tcStr) {
  return Neutro(ANode) ? std::string() : VarToStr(Conteudo(ANode, Tipo));
}
inline std::string Texto(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo = tcStr) {
  return Texto(Filho(AGrupo, Nome), Tipo);
}

inline int Inteiro(TNo ANode) { return Neutro(ANode) ? 0 : Conteudo(ANode, tcInt).AsInteger(); }
inline int Inteiro(const TGrupo& AGrupo, std::string_view Nome) { return Inteiro(Filho(AGrupo, Nome)); }

// The decimal text of the element read as an integer ("04" gives "4", an
// absent element "0"), for the codes the layout writes as numbers.
inline std::string TextoDoInteiro(TNo ANode) { return IntToStr(Inteiro(ANode)); }
inline std::string TextoDoInteiro(const TGrupo& AGrupo, std::string_view Nome) {
  return TextoDoInteiro(Filho(AGrupo, Nome));
}

inline double Decimal(TNo ANode, TQuilTipoCampo Tipo) { return Neutro(ANode) ? 0 : Conteudo(ANode, Tipo).AsDouble(); }
inline double Decimal(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return Decimal(Filho(AGrupo, Nome), Tipo);
}

// Money and quantities keep four decimals, rounded from the number read. A
// number beyond what the fixed-point field holds is refused rather than
// wrapped or turned into a failure of the arithmetic.
inline Currency Moeda(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  constexpr double Limite = 922337203685477.0;
  const TNo node = Filho(AGrupo, Nome);
  const double valor = Decimal(node, Tipo);
  if (!(std::fabs(valor) < Limite))
    ErroConversao(Nome, node != nullptr ? Trim(node.Doc->NodeText(node.No)) : std::string(),
                  "fora do limite dos valores monetários");
  return Currency::FromDouble(valor);
}

// Dates and date-times keep the wall time written, whatever the offset; a
// text that does not convert raises the conversion error.
inline TDateTime Data(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  const TNo node = Filho(AGrupo, Nome);
  return Neutro(node) ? 0 : Conteudo(node, Tipo).AsDateTime();
}

// A code through a conversion whose success flag nobody looks at: a text
// missing from the table gives the table's fallback value.
template <class E>
E Codigo(const TGrupo& AGrupo, std::string_view Nome, E (*Conversao)(bool&, std::string_view)) {
  bool ok = false;
  return Conversao(ok, Texto(AGrupo, Nome));
}
// A code through a conversion that raises EQuilException for a text it does
// not hold; that ends the reading.
template <class E>
E Codigo(const TGrupo& AGrupo, std::string_view Nome, E (*Conversao)(std::string_view)) {
  return Conversao(Texto(AGrupo, Nome));
}

// The text of the group's child CNPJ, or of its child CPF when that is blank.
inline std::string CNPJCPF(TNo ANode) { return ObterConteudoTagCNPJCPF(*ANode.Doc, ANode.No); }
inline std::string CNPJCPF(const TGrupo& AGrupo) { return CNPJCPF(AGrupo.Node()); }

// The attribute of the element named Nome exactly; null when none.
inline const xmlAttr* Atributo(TNo ANode, std::string_view Nome) { return XmlFindAttribute(ANode.No, Nome); }
// The attribute's trimmed value; '' for a null attribute.
inline std::string Texto(TNo ANode, const xmlAttr* AAtributo) { return ObterConteudoTag(*ANode.Doc, AAtributo); }

// The whole text as an integer, as the runtime converts it (no digit
// filtering); anything else raises EConvertError naming Onde.
inline int InteiroEstrito(std::string_view Onde, const std::string& Valor) {
  int resultado = 0;
  if (!TryStrToInt(Valor, resultado)) ErroConversao(Onde, Valor, "não é um número inteiro");
  return resultado;
}

}  // namespace quil::leitura
