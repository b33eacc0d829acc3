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

// A group element with the qualified names of its direct children taken
// once: a group reader looks up dozens of names among the same children.
// Lookups answer as TQuilXMLNodeList's Find, FindAll, FindAnyNs and
// FindAllAnyNs do. A null element is an absent group, which has no children.
// The names of a usual group fit in a buffer of the object itself, so that
// reading an invoice of many items does not go to the heap once per group.
class TGrupo {
public:
  explicit TGrupo(TQuilXmlNode* ANode) : FNode(ANode) {
    if (ANode == nullptr) return;
    FFilhos.reserve(static_cast<size_t>(ANode->Childrens().Count()));
    // Text, CDATA and comment nodes answer to names no field has ("text",
    // "comment" or none), so only elements, processing instructions and
    // entity references, whose names are their own, can be found.
    for (TQuilXmlNode* filho : ANode->Childrens()) {
      const TQuilXmlNodeType tipo = filho->NodeType();
      if (tipo == ntElement || tipo == ntProcessingInstr || tipo == ntEntityRef)
        FFilhos.emplace_back(filho->Name(), filho);
    }
  }
  TGrupo(const TGrupo&) = delete;
  TGrupo& operator=(const TGrupo&) = delete;

  TQuilXmlNode* Node() const { return FNode; }
  explicit operator bool() const { return FNode != nullptr; }

  // The first child named Nome exactly, prefix included; null when none.
  TQuilXmlNode* Filho(std::string_view Nome) const {
    for (const TFilho& f : FFilhos)
      if (f.Nome == Nome) return f.Node;
    return nullptr;
  }
  TQuilXmlNodeArray Filhos(std::string_view Nome) const {
    TQuilXmlNodeArray result;
    for (const TFilho& f : FFilhos)
      if (f.Nome == Nome) result.push_back(f.Node);
    return result;
  }
  // The same by local name, whatever the prefix.
  TQuilXmlNode* FilhoAnyNs(std::string_view Nome) const {
    for (const TFilho& f : FFilhos)
      if (Local(f.Nome) == Nome) return f.Node;
    return nullptr;
  }
  TQuilXmlNodeArray FilhosAnyNs(std::string_view Nome) const {
    TQuilXmlNodeArray result;
    for (const TFilho& f : FFilhos)
      if (Local(f.Nome) == Nome) result.push_back(f.Node);
    return result;
  }

private:
  struct TFilho {
    using allocator_type = std::pmr::polymorphic_allocator<char>;
    TFilho(std::string_view ANome, TQuilXmlNode* ANode, const allocator_type& Alocador)
        : Nome(ANome, Alocador), Node(ANode) {}
    TFilho(TFilho&& Outro, const allocator_type& Alocador) : Nome(std::move(Outro.Nome), Alocador), Node(Outro.Node) {}
    std::pmr::string Nome;
    TQuilXmlNode* Node;
  };
  static std::string_view Local(std::string_view Nome) {
    const size_t dois = Nome.find(':');
    return dois == std::string_view::npos ? Nome : Nome.substr(dois + 1);
  }

  TQuilXmlNode* FNode;
  std::array<std::byte, 2048> FMemoria;
  std::pmr::monotonic_buffer_resource FRecurso{FMemoria.data(), FMemoria.size()};
  std::pmr::vector<TFilho> FFilhos{&FRecurso};
};

inline TQuilXmlNode* Filho(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.Filho(Nome); }
inline TQuilXmlNode* FilhoAnyNs(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.FilhoAnyNs(Nome); }

// An absent element reads as the neutral value of its type; only a host
// that reads values itself (OnObterConteudoTag) is asked about it.
inline bool Neutro(TQuilXmlNode* ANode) { return ANode == nullptr && OnObterConteudoTag == nullptr; }

inline std::string Texto(TQuilXmlNode* ANode, TQuilTipoCampo Tipo = tcStr) {
  return Neutro(ANode) ? std::string() : VarToStr(ObterConteudoTag(ANode, Tipo));
}
inline std::string Texto(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo = tcStr) {
  return Texto(Filho(AGrupo, Nome), Tipo);
}

inline int Inteiro(TQuilXmlNode* ANode) { return Neutro(ANode) ? 0 : ObterConteudoTag(ANode, tcInt).AsInteger(); }
inline int Inteiro(const TGrupo& AGrupo, std::string_view Nome) { return Inteiro(Filho(AGrupo, Nome)); }

// The decimal text of the element read as an integer ("04" gives "4", an
// absent element "0"), for the codes the layout writes as numbers.
inline std::string TextoDoInteiro(TQuilXmlNode* ANode) { return IntToStr(Inteiro(ANode)); }
inline std::string TextoDoInteiro(const TGrupo& AGrupo, std::string_view Nome) {
  return TextoDoInteiro(Filho(AGrupo, Nome));
}

inline double Decimal(TQuilXmlNode* ANode, TQuilTipoCampo Tipo) {
  return Neutro(ANode) ? 0 : ObterConteudoTag(ANode, Tipo).AsDouble();
}
inline double Decimal(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  return Decimal(Filho(AGrupo, Nome), Tipo);
}

// Money and quantities keep four decimals, rounded from the number read. A
// number beyond what the fixed-point field holds is refused rather than
// wrapped or turned into a failure of the arithmetic.
inline Currency Moeda(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  constexpr double Limite = 922337203685477.0;
  TQuilXmlNode* node = Filho(AGrupo, Nome);
  const double valor = Decimal(node, Tipo);
  if (!(std::fabs(valor) < Limite))
    ErroConversao(Nome, node != nullptr ? Trim(node->Content()) : std::string(),
                  "fora do limite dos valores monetários");
  return Currency::FromDouble(valor);
}

// Dates and date-times keep the wall time written, whatever the offset; a
// text that does not convert raises the conversion error.
inline TDateTime Data(const TGrupo& AGrupo, std::string_view Nome, TQuilTipoCampo Tipo) {
  TQuilXmlNode* node = Filho(AGrupo, Nome);
  return Neutro(node) ? 0 : ObterConteudoTag(node, Tipo).AsDateTime();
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
inline std::string CNPJCPF(TQuilXmlNode* ANode) { return ObterConteudoTagCNPJCPF(ANode); }
inline std::string CNPJCPF(const TGrupo& AGrupo) { return CNPJCPF(AGrupo.Node()); }

// The whole text as an integer, as the runtime converts it (no digit
// filtering); anything else raises EConvertError naming Onde.
inline int InteiroEstrito(std::string_view Onde, const std::string& Valor) {
  int resultado = 0;
  if (!TryStrToInt(Valor, resultado)) ErroConversao(Onde, Valor, "não é um número inteiro");
  return resultado;
}

}  // namespace quil::leitura
