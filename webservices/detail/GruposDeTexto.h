#pragma once
// Groups cut out of an answer's text one after another, as the older text
// reader finds them, but each search going on from where the last ended:
// reading every group of a name is linear in the text, however many there
// are.
#include <initializer_list>
#include <string>
#include <string_view>

namespace quil::detail {

// The first of Textos found in S from De on, in the order they are given
// (not the earliest in S); npos when none is.
inline size_t PrimeiroDe(std::string_view S, std::initializer_list<std::string_view> Textos, size_t De = 0) {
  for (std::string_view texto : Textos)
    if (const size_t at = S.find(texto, De); at != std::string_view::npos) return at;
  return std::string_view::npos;
}

// The group ATag of S from ADe on: found by the first of its closing tags
// ("</tag>", else "</tag:"), then the first of its start tags ("<tag>",
// "<tag ", "<tag:") before that; ADepois is left after the closing tag.
// Empty when there is none.
inline std::string_view GrupoDeTexto(std::string_view S, std::string_view ATag, size_t ADe, size_t& ADepois) {
  const std::string tag(ATag);
  const std::string fecha = "</" + tag + ">";
  const size_t fim = PrimeiroDe(S, {fecha, "</" + tag + ":"}, ADe);
  if (fim == std::string_view::npos) return {};
  ADepois = fim + fecha.size();
  const size_t inicio = PrimeiroDe(S.substr(0, fim), {"<" + tag + ">", "<" + tag + " ", "<" + tag + ":"}, ADe);
  if (inicio == std::string_view::npos) return {};
  return S.substr(inicio, ADepois - inicio);
}

}  // namespace quil::detail
