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
    // The search goes on from the byte after a replaced escape, and 4 bytes
    // further past a backslash-'x' pair that is no escape.
    size_t p = FBytes.empty() ? kFim : 0;
    while (p != kFim) {
      while (p != kFim && !(FBytes[p] == '\\' && Em(FProximo[p]) == 'x')) p = FProximo[p];
      if (p == kFim) break;
      const int escape = EscapeEm(p);
      if (escape >= 0) {
        SubstituirTodos(escape);
        p = FProximo[p];
      } else {
        for (int k = 0; k < 4 && p != kFim; ++k) p = FProximo[p];
      }
    }
    std::string resultado;
    for (size_t i = 0; i != kFim && !FBytes.empty(); i = FProximo[i]) resultado += FBytes[i];
    return resultado;
  }

private:
  static constexpr size_t kFim = static_cast<size_t>(-1);
  // The hexadecimal digits as they are written: an escape is replaced only
  // where it is written the same way ("\x4a" is not "\x4A").
  static constexpr std::string_view kDigitos = "0123456789ABCDEFabcdef";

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

  static int ValorDigito(size_t d) { return d < 16 ? static_cast<int>(d) : static_cast<int>(d) - 6; }

  // Every occurrence of the escape becomes its byte; the escapes that the
  // new bytes form with their neighbours are found by later searches.
  void SubstituirTodos(int Escape) {
    std::vector<size_t> lugares;
    lugares.swap(FLugares[static_cast<size_t>(Escape)]);
    const auto n = static_cast<size_t>(Escape);
    const char byte = static_cast<char>(ValorDigito(n / kDigitos.size()) * 16 + ValorDigito(n % kDigitos.size()));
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
  }

  std::string FBytes;
  std::vector<size_t> FProximo;
  std::vector<size_t> FAnterior;
  std::vector<bool> FVivo;
  std::array<std::vector<size_t>, kDigitos.size() * kDigitos.size()> FLugares;
};

}  // namespace

TByteString StringToBinaryString(std::string_view AString) {
  TByteString s = Utf8ToCp1252(AString);
  if (s.find("\\x") == std::string::npos) return s;
  return TDecodificadorEscapes(std::move(s)).Decodificar();
}

}  // namespace quil
