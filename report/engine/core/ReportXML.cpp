/*
 * Escapes attribute values, reads them back, and fixes the generic XML templates to the report
 * dialect. qdzStrToXML and qdzXMLToStr form the round trip: the first writes numeric references,
 * the second also accepts the common named ones. The dialect's static members give the templates
 * their name matching, errors and temporary folder, and the explicit instantiations at the end
 * produce the code that users of the header link against.
 */
#include "report/engine/core/ReportXML.h"

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/NumberText.h"
#include "report/engine/core/CoreText.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/detail/EngineXMLImpl.h"
#include "report/script/ScriptXML.h"

namespace quil {

namespace detail {

std::string EscapeXMLText(std::string_view S, bool EscapeNul) {
  // The script documents' escaping, but "&quot;" is taken as a whole.
  std::string out;
  // Each "&quot;" is cut out and the text around it goes through StrToXML, so "a&quot;b&c" becomes
  // "a&#34;b&#38;c". Passed through whole, the ampersand of "&quot;" would itself be escaped.
  size_t from = 0;
  for (size_t quot; (quot = S.find("&quot;", from)) != std::string_view::npos; from = quot + 6) {
    out += StrToXML(S.substr(from, quot - from));
    out += "&#34;";
  }
  out += StrToXML(S.substr(from));
  // NULs are replaced after the escaping, since the "&" of "&#0;" would otherwise be escaped too.
  // The length that decides is that of S, not of out.
  if (EscapeNul && out.find('\0') != std::string::npos) {
    // #0 is the one character the two lengths write differently.
    const std::string_view nul = Length(S) < 32 ? "&#0;" : " ";
    std::string escaped;
    for (const char c : out) c == '\0' ? escaped.append(nul) : escaped.append(1, c);
    out.swap(escaped);
  }
  return out;
}

}  // namespace detail

namespace {

// A numeric reference between S[From] (after "&#") and S[Semicolon].
int ReferenceCode(std::string_view S, size_t From, size_t Semicolon) {
  return StrToInt(S.substr(From, Semicolon - From));
}

}  // namespace

std::string qdzStrToXML(std::string_view S) { return detail::EscapeXMLText(S, false); }

std::string qdzXMLToStr(std::string_view S) {
  std::string out;
  out.reserve(S.size());
  const size_t n = S.size();
  size_t i = 0;
  while (i < n) {
    if (S[i] != '&' || i + 1 == n) {
      out += S[i++];
      continue;
    }
    if (n - i - 1 >= 3 && S[i + 1] == '#') {
      const size_t semicolon = S.find(';', i + 3);
      if (semicolon != std::string_view::npos) {
        const int code = ReferenceCode(S, i + 2, semicolon);
        size_t next = semicolon + 1;
        if (code < 0 || code > 0x10FFFF) {
          out.append(S.substr(i, next - i));
        } else if (code >= 0xD800 && code <= 0xDBFF) {
          // A pair of references to the two halves of one character.
          int low = 0;
          // For "&#55357;&#56832;" the halves are 0xD83D and 0xDE00, giving 0x10000 + 0xF400 +
          // 0x200 = U+1F600. TryStrToInt keeps a bad second reference from raising here; next then
          // stays in front of it and the main loop reads it by itself.
          const size_t lowEnd =
              next + 3 <= n && S.compare(next, 2, "&#") == 0 ? S.find(';', next + 3) : std::string_view::npos;
          if (lowEnd != std::string_view::npos && TryStrToInt(S.substr(next + 2, lowEnd - next - 2), low) &&
              low >= 0xDC00 && low <= 0xDFFF) {
            AppendUtf8(
                out, 0x10000 + ((static_cast<char32_t>(code) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00));
            next = lowEnd + 1;
          } else {
            AppendUtf8(out, 0xFFFD);
          }
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          AppendUtf8(out, 0xFFFD);
        } else {
          AppendUtf8(out, static_cast<char32_t>(code));
        }
        i = next;
        continue;
      }
    }
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&quot;", '"'}, {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&apos;", '\''}};
    bool named = false;
    for (const auto& [reference, character] : kNamed) {
      if (S.compare(i, reference.size(), reference) == 0) {
        out += character;
        i += reference.size();
        named = true;
        break;
      }
    }
    // An unknown reference loses nothing: its "&" is copied and what follows is read as ordinary
    // text.
    if (!named) out += S[i++];
  }
  return out;
}

std::string qdzValueToXML(const Variant& Value) {
  switch (Value.Type()) {
    case varSmallint:
    case varInteger:
    case varByte:
      return IntToStr(Value.AsInteger());
    case varSingle:
    case varDouble:
      return FloatToStr(Value.AsDouble());
    case varCurrency:
      return FloatToStr(Value.AsCurrency().ToLongDouble());
    case varDate:
      return DateToStr(Value.AsDateTime());
    case varOleStr:
    case varString:
    case varUString:
      return qdzStrToXML(Value.AsString());
    case varBoolean:
      return Value.AsBoolean() ? "1" : "0";
    // A type without a case gives the same "" as an empty value, so the output does not tell them
    // apart.
    default:
      return {};
  }
}

std::string qdzUppercase(std::string_view S) { return AnsiUpperCase(S); }

bool TqdzXMLDialect::SameName(std::string_view A, std::string_view B) { return SameText(A, B); }

void TqdzXMLDialect::RaiseInvalid() { throw TqdzInvalidXMLException(std::string(SqdzInvalidFileFormat)); }

void TqdzXMLDialect::RaiseInvalid(std::string_view Detail) {
  throw TqdzInvalidXMLException(std::string(SqdzInvalidFileFormat) + ": " + std::string(Detail));
}

std::string TqdzXMLDialect::TempFolder(const std::string&) { return qdyGetTemporaryFolder(); }

// The header declares these extern, so dropping a line here leaves its users with undefined
// symbols at link time.
template class TEngineXMLItem<TqdzXMLDialect>;
template class TEngineXMLReader<TqdzXMLDialect>;
template class TEngineXMLWriter<TqdzXMLDialect>;
template class TEngineXMLDocument<TqdzXMLDialect>;

}  // namespace quil
