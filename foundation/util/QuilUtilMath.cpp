#include "foundation/util/QuilUtilMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

// Nine decimal places: the resolution below which two amounts are the same.
constexpr int NoiseDigit = -9;

}  // namespace

long double SimpleRoundToEX(long double AValue, int ADigit) { return RoundHalfAwayFromZero(AValue, ADigit); }

int64_t TruncFix(long double X) {
  const long double r = std::trunc(SimpleRoundToEX(X, NoiseDigit));
  if (!(r >= -0x1p63L && r < 0x1p63L)) throw EInvalidOperation("Invalid floating point operation");
  return static_cast<int64_t>(r);
}

int ComparaValor(double ValorUm, double ValorDois, double Tolerancia) {
  // Both sides are counted in whole units of the ninth decimal, so a
  // tolerance such as 0.03, stored a hair below 0.03, still admits a
  // difference of exactly 0.03.
  const auto units = [](long double v) { return SimpleRoundToEX(v * 1e9L, 0); };
  if (units(std::fabs(static_cast<long double>(ValorUm) - ValorDois)) <= units(Tolerancia)) return 0;
  return ValorUm < ValorDois ? -1 : 1;
}

TByteString HexToAscii(std::string_view HexStr) {
  const std::u32string text = Utf8ToU32(Trim(HexStr));
  TByteString out;
  for (size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(StrToInt("$" + U32ToUtf8(text.substr(i, 2))));
  }
  return out;
}

bool TryHexToAscii(std::string_view HexStr, TByteString& Value) {
  try {
    Value = HexToAscii(HexStr);
    return true;
  } catch (const EConvertError&) {
    Value.clear();
    return false;
  }
}

TByteString HexToAsciiDef(std::string_view HexStr, std::string_view Default) {
  TByteString value;
  return TryHexToAscii(HexStr, value) ? value : TByteString(Default);
}

std::string AsciiToHex(std::string_view ABinaryString) {
  std::string out;
  out.reserve(ABinaryString.size() * 2);
  for (const unsigned char b : ABinaryString) out += IntToHex(static_cast<int>(b), 2);
  return out;
}

namespace {

// The hexadecimal digits as they are written: an escape is replaced only
// where it is written the same way ("\x4a" is not "\x4A"). An escape is
// known by the indexes of its two digits here.
constexpr std::string_view kDigitos = "0123456789ABCDEFabcdef";
constexpr size_t kEscapes = kDigitos.size() * kDigitos.size();

int ValorDigito(size_t d) { return d < 16 ? static_cast<int>(d) : static_cast<int>(d) - 6; }

char ByteDoEscape(int Escape) {
  const auto n = static_cast<size_t>(Escape);
  return static_cast<char>(ValorDigito(n / kDigitos.size()) * 16 + ValorDigito(n % kDigitos.size()));
}

// The escapes of a byte string decoded as the search-and-replace-all of
// StringToBinaryString does it, without copying the text for every escape:
// the text is a list of bytes, each escape replaced in place by its byte,
// with the places of the escapes not yet replaced kept per escape text, so
// that replacing every occurrence of one costs only those occurrences.
class TDecodificadorEscapes {
public:
  explicit TDecodificadorEscapes(std::string Texto)
      : FBytes(std::move(Texto)), FProximo(FBytes.size()), FAnterior(FBytes.size()), FVivo(FBytes.size(), true) {
    for (size_t i = 0; i < FBytes.size(); ++i) {
      FProximo[i] = i + 1 < FBytes.size() ? i + 1 : kFim;
      FAnterior[i] = i > 0 ? i - 1 : kFim;
    }
    for (size_t i = 0; i < FBytes.size(); ++i) Anotar(i);
  }

  std::string Decodificar() {
    // The search goes on 1 byte after the place of a replaced escape, and 4
    // bytes past a backslash-'x' pair that is no escape, counted in the text
    // as it is after the replacement: each occurrence replaced ahead of the
    // place moved the text 3 bytes back, and the search 3 bytes further on.
    size_t p = FBytes.empty() ? kFim : 0;
    while (p != kFim) {
      while (p != kFim && !(FBytes[p] == '\\' && Em(FProximo[p]) == 'x')) p = FProximo[p];
      if (p == kFim) break;
      const int escape = EscapeEm(p);
      const size_t passos = escape >= 0 ? 1 + 3 * SubstituirTodos(escape, p) : 4;
      for (size_t k = 0; k < passos && p != kFim; ++k) p = FProximo[p];
    }
    std::string resultado;
    for (size_t i = 0; i != kFim && !FBytes.empty(); i = FProximo[i]) resultado += FBytes[i];
    return resultado;
  }

private:
  static constexpr size_t kFim = static_cast<size_t>(-1);
  char Em(size_t i) const { return i == kFim ? '\0' : FBytes[i]; }

  // The escape text at i (the index of its two digits), or -1.
  int EscapeEm(size_t i) const {
    if (i == kFim || !FVivo[i] || FBytes[i] != '\\') return -1;
    const size_t x = FProximo[i];
    if (Em(x) != 'x') return -1;
    const size_t h1 = FProximo[x];
    const size_t h2 = h1 == kFim ? kFim : FProximo[h1];
    if (h2 == kFim) return -1;
    const size_t d1 = kDigitos.find(FBytes[h1]);
    const size_t d2 = kDigitos.find(FBytes[h2]);
    if (d1 == std::string_view::npos || d2 == std::string_view::npos) return -1;
    return static_cast<int>(d1 * kDigitos.size() + d2);
  }

  void Anotar(size_t i) {
    const int escape = EscapeEm(i);
    if (escape >= 0) FLugares[static_cast<size_t>(escape)].push_back(i);
  }

  // Every occurrence of the escape becomes its byte; the escapes that the
  // new bytes form with their neighbours are found by later searches. The
  // number of occurrences ahead of Lugar, the one the search found.
  size_t SubstituirTodos(int Escape, size_t Lugar) {
    std::vector<size_t> lugares;
    lugares.swap(FLugares[static_cast<size_t>(Escape)]);
    const char byte = ByteDoEscape(Escape);
    // A place noted twice, or no longer an occurrence, is left out: an
    // escape formed by this very replacement waits for a later search.
    std::erase_if(lugares, [&](size_t i) { return EscapeEm(i) != Escape; });
    std::sort(lugares.begin(), lugares.end());
    lugares.erase(std::unique(lugares.begin(), lugares.end()), lugares.end());
    for (const size_t i : lugares) {
      size_t ultimo = i;
      for (int k = 0; k < 3; ++k) {
        ultimo = FProximo[ultimo];
        FVivo[ultimo] = false;
      }
      FBytes[i] = byte;
      FProximo[i] = FProximo[ultimo];
      if (FProximo[i] != kFim) FAnterior[FProximo[i]] = i;
    }
    for (size_t i : lugares)
      for (int k = 0; k < 4 && i != kFim; ++k, i = FAnterior[i]) Anotar(i);
    return static_cast<size_t>(std::lower_bound(lugares.begin(), lugares.end(), Lugar) - lugares.begin());
  }

  std::string FBytes;
  std::vector<size_t> FProximo;
  std::vector<size_t> FAnterior;
  std::vector<bool> FVivo;
  std::array<std::vector<size_t>, kEscapes> FLugares;
};

// The escape written at i of the text, or -1.
int EscapeEscritoEm(std::string_view Texto, size_t i) {
  if (i + 3 >= Texto.size() || Texto[i] != '\\' || Texto[i + 1] != 'x') return -1;
  const size_t d1 = kDigitos.find(Texto[i + 2]);
  const size_t d2 = kDigitos.find(Texto[i + 3]);
  if (d1 == std::string_view::npos || d2 == std::string_view::npos) return -1;
  return static_cast<int>(d1 * kDigitos.size() + d2);
}

// A byte that can be part of an escape.
bool FormaEscape(char c) { return c == '\\' || c == 'x' || kDigitos.find(c) != std::string_view::npos; }

// The decoding of a text none of whose escapes gives a backslash, an 'x' or
// a digit, in three walks over the text and no memory beside the result.
// No replacement then forms a new escape: the escapes are those of the text,
// and an escape is replaced where it stands when the search meets it or
// another of its occurrences, whichever comes first, or not at all. False
// for a text with an escape that would form others.
bool DecodificarEscapesIsolados(const std::string& Texto, std::string& Resultado) {
  for (size_t i = 0; i < Texto.size(); ++i) {
    const int escape = EscapeEscritoEm(Texto, i);
    if (escape >= 0 && FormaEscape(ByteDoEscape(escape))) return false;
  }
  // The searches, in the text as it stands at each one: an escape already
  // replaced is one byte. The search goes on 1 byte after the place of an
  // escape it replaces, plus 3 for every occurrence of that escape ahead of
  // it (the pairs that were no escape hid them from the search, and their
  // replacement moved the text back), and 4 bytes past such a pair. Landing
  // inside an escape still to be replaced, it goes on at the end of that
  // escape, whose other bytes hold no backslash.
  std::array<bool, kEscapes> trocado{};
  std::array<size_t, kEscapes> vistos{};
  // The place Bytes bytes of the text as it stands further than i.
  const auto avancar = [&](size_t i, size_t Bytes) {
    while (Bytes > 0 && i < Texto.size()) {
      const int escape = EscapeEscritoEm(Texto, i);
      if (escape < 0) {
        ++i;
        --Bytes;
        continue;
      }
      ++vistos[static_cast<size_t>(escape)];
      i += 4;
      Bytes = trocado[static_cast<size_t>(escape)] ? Bytes - 1 : Bytes - std::min<size_t>(Bytes, 4);
    }
    return i;
  };
  for (size_t i = 0; i < Texto.size();) {
    const int escape = EscapeEscritoEm(Texto, i);
    if (escape >= 0 && !trocado[static_cast<size_t>(escape)]) {
      trocado[static_cast<size_t>(escape)] = true;
      i = avancar(i, 1 + 3 * vistos[static_cast<size_t>(escape)]);
    } else if (escape < 0 && Texto[i] == '\\' && i + 1 < Texto.size() && Texto[i + 1] == 'x') {
      i = avancar(i, 4);
    } else {
      i = avancar(i, 1);
    }
  }
  Resultado.clear();
  Resultado.reserve(Texto.size());
  for (size_t i = 0; i < Texto.size();) {
    const int escape = EscapeEscritoEm(Texto, i);
    if (escape >= 0 && trocado[static_cast<size_t>(escape)]) {
      Resultado += ByteDoEscape(escape);
      i += 4;
    } else {
      Resultado += Texto[i++];
    }
  }
  return true;
}

}  // namespace

TByteString StringToBinaryString(std::string_view AString) {
  TByteString s = Utf8ToCp1252(AString);
  if (s.find("\\x") == std::string::npos) return s;
  std::string decodificado;
  if (DecodificarEscapesIsolados(s, decodificado)) return decodificado;
  return TDecodificadorEscapes(std::move(s)).Decodificar();
}

}  // namespace quil
