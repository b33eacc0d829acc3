#pragma once
// The two ways the code tables translate between an enumeration and the short
// code texts of the documents.
//
// Table style (the older enumerations): a list of (code, value) rows scanned
// whole. Value to text takes the last row holding the value ("" when none
// does); text to value compares ignoring case, takes the last matching row,
// and when nothing matches reports ok = false and answers the value of the
// table's first row, which callers rely on as the field's default.
//
// Array style (the tax-reform enumerations): one code per member, indexed by
// the ordinal. Text to value is exact, takes the first match and raises
// EQuilException on an unknown code.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/runtime/Utf8.h"

namespace quil {

// Ordinal that three enumerations hold when the document did not give the
// field; it belongs to no member and converts to and from "".
inline constexpr std::uint8_t kOrdinalNaoInformado = 255;
template <typename E>
inline constexpr E NaoInformado = static_cast<E>(kOrdinalNaoInformado);

template <typename E>
struct TCodigo {
  std::string_view Codigo;
  E Valor;
};

template <typename E, std::size_t N>
using TTabelaCodigos = std::array<TCodigo<E>, N>;

template <typename E>
constexpr std::size_t Ordinal(E valor) {
  return static_cast<std::size_t>(static_cast<std::underlying_type_t<E>>(valor));
}

// Rows pairing each code of a member-indexed array with its member.
template <typename E, std::size_t N>
constexpr TTabelaCodigos<E, N> TabelaDoArray(const std::array<std::string_view, N>& codigos) {
  TTabelaCodigos<E, N> tabela{};
  for (std::size_t i = 0; i < N; ++i) tabela[i] = {codigos[i], static_cast<E>(i)};
  return tabela;
}

template <typename E, std::size_t N>
std::string EnumeradoToStr(E valor, const TTabelaCodigos<E, N>& tabela) {
  for (auto it = tabela.rbegin(); it != tabela.rend(); ++it)
    if (it->Valor == valor) return std::string(it->Codigo);
  return {};
}

template <typename E, std::size_t N>
E StrToEnumerado(bool& ok, std::string_view texto, const TTabelaCodigos<E, N>& tabela) {
  static_assert(N > 0, "a code table needs a first row for its default");
  for (auto it = tabela.rbegin(); it != tabela.rend(); ++it) {
    if (AnsiSameText(it->Codigo, texto)) {
      ok = true;
      return it->Valor;
    }
  }
  ok = false;
  return tabela.front().Valor;
}

// The code of a member-indexed array; "" for an ordinal past its end.
template <typename E, std::size_t N>
std::string EnumeradoToStr2(E valor, const std::array<std::string_view, N>& codigos) {
  const std::size_t i = Ordinal(valor);
  return i < N ? std::string(codigos[i]) : std::string();
}

// Raises EQuilException: "Valor string inválido para <tipo>: <texto>".
[[noreturn]] void ErroValorStringInvalido(std::string_view nomeTipo, std::string_view texto);

template <typename E, std::size_t N>
E StrToEnumeradoExato(std::string_view texto, const std::array<std::string_view, N>& codigos,
                      std::string_view nomeTipo) {
  for (std::size_t i = 0; i < N; ++i)
    if (codigos[i] == texto) return static_cast<E>(i);
  ErroValorStringInvalido(nomeTipo, texto);
}

}  // namespace quil
