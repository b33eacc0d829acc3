#pragma once
// The reading conventions every group reader of TNFeXmlReader follows: a
// field element is the first direct child of its group with exactly that
// qualified name, its trimmed text is converted to the field's kind, and an
// absent element reads as empty text, 0 or the zero date. Private to
// nfe/component/.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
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

// A node of the tree being read (TXmlReadTree), with the tree its texts are
// read through; null for an absent element.
struct TNo {
  const TXmlReadTree* Arvore = nullptr;
  const TXmlReadNode* No = nullptr;
  bool operator==(std::nullptr_t) const { return No == nullptr; }
};

// A group element, whose fields are its child elements. Lookups answer as
// TQuilXMLNodeList's Find and FindAll do, and, by local name, as FindSameNs
// and FindAllSameNs: a field of another namespace is none of the note's. A
// null element is an absent group, which has no children.
//
// A group reader looks up dozens of names among the same children, most of
// them absent: the children that answer to a name are taken once into a
// table, and the first child of each name into an index by the name's
// hash, so that a lookup costs one probe or two whatever the group's size.
// A usual group fits in a buffer of the object itself.
class TGrupo {
public:
  explicit TGrupo(TNo ANode) : FNode(ANode) {
    if (ANode == nullptr) return;
    FFilhos = {ANode.No->Children, ANode.No->ChildCount};
    if (FFilhos.size() <= PoucosFilhos || FFilhos.size() >= MuitosFilhos) return;
    size_t tamanho = 16;
    while (tamanho < 2 * FFilhos.size()) tamanho *= 2;
    FIndice.assign(tamanho, 0);
    for (size_t i = 0; i < FFilhos.size(); ++i) {
      if (FFilhos[i].Node == nullptr) continue;
      const std::string_view nome = FFilhos[i].Node->Name;
      for (size_t vaga = Espalhar(nome) & (tamanho - 1);; vaga = (vaga + 1) & (tamanho - 1)) {
        if (FIndice[vaga] == 0) {
          FIndice[vaga] = static_cast<uint16_t>(i + 1);
          break;
        }
        // A later child of a name already indexed is never the first.
        if (FFilhos[FIndice[vaga] - 1].Node->Name == nome) break;
      }
    }
  }
  TGrupo(const TGrupo&) = delete;
  TGrupo& operator=(const TGrupo&) = delete;

  TNo Node() const { return FNode; }
  explicit operator bool() const { return FNode.No != nullptr; }

  // The first child named Nome exactly, prefix included; null when none.
  TNo Filho(std::string_view Nome) const {
    if (FIndice.empty()) {
      return {FNode.Arvore, TXmlReadTree::Child(FNode.No, Nome)};
    }
    const size_t mascara = FIndice.size() - 1;
    for (size_t vaga = Espalhar(Nome) & mascara; FIndice[vaga] != 0; vaga = (vaga + 1) & mascara)
      if (const TXmlReadChild& filho = FFilhos[FIndice[vaga] - 1]; filho.Node->Name == Nome)
        return {FNode.Arvore, filho.Node};
    return {FNode.Arvore, nullptr};
  }
  std::vector<TNo> Filhos(std::string_view Nome) const {
    std::vector<TNo> result;
    for (const TXmlReadChild& filho : FFilhos)
      if (filho.Node != nullptr && filho.Node->Name == Nome) result.push_back({FNode.Arvore, filho.Node});
    return result;
  }
  // The same by local name, whatever the prefix, in the group's namespace.
  TNo FilhoAnyNs(std::string_view Nome) const { return {FNode.Arvore, TXmlReadTree::ChildSameNs(FNode.No, Nome)}; }
  std::vector<TNo> FilhosAnyNs(std::string_view Nome) const {
    std::vector<TNo> result;
    for (const TXmlReadChild& filho : FFilhos)
      if (filho.Node != nullptr && TXmlReadTree::InSameNs(FNode.No, filho.Node, Nome))
        result.push_back({FNode.Arvore, filho.Node});
    return result;
  }

private:
  // Below this many children a scan is as quick as the index; from the
  // other a group is a list (of items), looked up by a few names only.
  static constexpr size_t PoucosFilhos = 6;
  static constexpr size_t MuitosFilhos = 4096;

  static size_t Espalhar(std::string_view Nome) {
    size_t h = 14695981039346656037ull;
    for (const char c : Nome) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h ^ (h >> 29);
  }

  TNo FNode;
  std::span<const TXmlReadChild> FFilhos;
  std::array<std::byte, 512> FMemoria;
  std::pmr::monotonic_buffer_resource FRecurso{FMemoria.data(), FMemoria.size()};
  std::pmr::vector<uint16_t> FIndice{&FRecurso};
};

inline TNo Filho(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.Filho(Nome); }
inline TNo FilhoAnyNs(const TGrupo& AGrupo, std::string_view Nome) { return AGrupo.FilhoAnyNs(Nome); }

// An absent element reads as the neutral value of its type; only a host
// that reads values itself (OnObterConteudoTag) is asked about it.
inline bool Neutro(TNo ANode) { return ANode == nullptr && OnObterConteudoTag == nullptr; }

// The node's value of the type, as ObterConteudoTag reads it.
inline Variant Conteudo(TNo ANode, TQuilTipoCampo Tipo) { return ObterConteudoTag(*ANode.Arvore, ANode.No, Tipo); }

inline std::string Texto(TNo ANode, TQuilTipoCampo Tipo = tcStr) {
  return Neutro(ANode) ? std::string() : ObterTextoTag(*ANode.Arvore, ANode.No, Tipo);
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
    ErroConversao(Nome, node != nullptr ? Trim(node.Arvore->Text(node.No)) : std::string(),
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
inline std::string CNPJCPF(TNo ANode) { return ObterConteudoTagCNPJCPF(*ANode.Arvore, ANode.No); }
inline std::string CNPJCPF(const TGrupo& AGrupo) { return CNPJCPF(AGrupo.Node()); }

// The attribute of the element named Nome exactly; null when none.
inline const TXmlReadAttribute* Atributo(TNo ANode, std::string_view Nome) {
  return TXmlReadTree::Attribute(ANode.No, Nome);
}
// The attribute's trimmed value; '' for a null attribute.
inline std::string Texto(TNo ANode, const TXmlReadAttribute* AAtributo) {
  return ObterConteudoTag(*ANode.Arvore, AAtributo);
}

// The whole text as an integer, as the runtime converts it (no digit
// filtering); anything else raises EConvertError naming Onde.
inline int InteiroEstrito(std::string_view Onde, const std::string& Valor) {
  int resultado = 0;
  if (!TryStrToInt(Valor, resultado)) ErroConversao(Onde, Valor, "não é um número inteiro");
  return resultado;
}

}  // namespace quil::leitura
