/*
 * Reads and rewrites XML and HTML as flat UTF-8 text by searching for markers, without building a
 * tree. Element extraction runs from SeparaDados through CutElement down to FindOpeningTag and
 * FindTag; when the plain name is missing, it is tried again with a namespace prefix taken from
 * the text. Removing and inserting a declaration both rest on what ObtemDeclaracaoXML finds.
 * Entities are handled in two ways: by successive passes over the whole text, where the order of
 * the pairs matters, or by one pass from left to right, where a produced character is not read
 * again. Nothing is remembered between calls, and a missing element, tag or declaration shows as
 * an empty or unchanged result.
 */
#include "foundation/util/QuilUtilXml.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/StrUtilsEx.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilMath.h"
#include "foundation/util/QuilUtilStrings.h"

namespace quil {

// An entity and its character share one index, so an entry added, moved or removed here needs the
// same change in HTML_SYMBOLS_ARRAY; index 9, for example, holds "&euro;" here and "€" there. The
// "&#39;" entry serves direct calls of GetNamedEntity, as DecodeHTMLEntities sends everything
// starting with "&#" to its numeric branch.
const std::array<std::string_view, 58> HTML_ENTITIES_ARRAY = {
    "&nbsp;",   "&amp;",    "&lt;",     "&gt;",     "&quot;",   "&#39;",    "&cent;",   "&pound;",  "&yen;",
    "&euro;",   "&copy;",   "&reg;",    "&Agrave;", "&Aacute;", "&Acirc;",  "&Atilde;", "&Auml;",   "&Ccedil;",
    "&Egrave;", "&Eacute;", "&Ecirc;",  "&Euml;",   "&Igrave;", "&Iacute;", "&Icirc;",  "&Iuml;",   "&Ograve;",
    "&Oacute;", "&Ocirc;",  "&Otilde;", "&Ouml;",   "&Ugrave;", "&Uacute;", "&Ucirc;",  "&Uuml;",   "&agrave;",
    "&aacute;", "&acirc;",  "&atilde;", "&auml;",   "&ccedil;", "&egrave;", "&eacute;", "&ecirc;",  "&euml;",
    "&igrave;", "&iacute;", "&icirc;",  "&iuml;",   "&ograve;", "&oacute;", "&ocirc;",  "&otilde;", "&ouml;",
    "&ugrave;", "&uacute;", "&ucirc;",  "&uuml;"};

const std::array<std::string_view, 58> HTML_SYMBOLS_ARRAY = {
    " ", "&", "<", ">", "\"", "'", "¢", "£", "¥", "€", "©", "®", "À", "Á", "Â", "Ã", "Ä", "Ç", "È", "É",
    "Ê", "Ë", "Ì", "Í", "Î",  "Ï", "Ò", "Ó", "Ô", "Õ", "Ö", "Ù", "Ú", "Û", "Ü", "à", "á", "â", "ã", "ä",
    "ç", "è", "é", "ê", "ë",  "ì", "í", "î", "ï", "ò", "ó", "ô", "õ", "ö", "ù", "ú", "û", "ü"};

namespace {

constexpr size_t npos = std::string_view::npos;

// Each pair replaced everywhere, in the order given.
std::string ReplaceEach(std::string text, std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
  // Each pass reads the output of the one before, so a later pair can match what an earlier one
  // wrote.
  for (const auto& [from, to] : pairs) text = InternalStringReplace(text, from, to);
  return text;
}

// "&amp;" goes first, so "&amp;lt;" becomes "&lt;" and then "<": two levels of escaping are
// undone, unlike in ParseText.
std::string UnescapeXmlEntities(std::string_view text) {
  return ReplaceEach(std::string(text),
                     {{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}});
}

// Whether Text holds Key at At, ASCII letters of either case matching when
// IgnoreCase.
bool MatchesAt(std::string_view Text, size_t At, std::string_view Key, bool IgnoreCase) {
  // The position is tested first because the subtraction is unsigned and would wrap for an At past
  // the end.
  if (At > Text.size() || Text.size() - At < Key.size()) return false;
  if (!IgnoreCase) return Text.compare(At, Key.size(), Key) == 0;
  // Only a to z are folded; the bytes of multi-byte UTF-8 characters have to match exactly.
  const auto upper = [](char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 'a' + 'A') : C; };
  for (size_t i = 0; i < Key.size(); ++i)
    if (Text[At + i] != Key[i] && upper(Text[At + i]) != upper(Key[i])) return false;
  return true;
}

// The first Key (which starts with '<') in Text from From on. Each '<' is
// compared in place, no copy of the text made: a search is linear in the
// text, however large, in either case.
size_t FindTag(std::string_view Text, std::string_view Key, size_t From, bool IgnoreCase) {
  for (size_t at = Text.find('<', From); at != npos; at = Text.find('<', at + 1))
    if (MatchesAt(Text, at, Key, IgnoreCase)) return at;
  return npos;
}

// The first blank or '>' right behind "<" + key decides: "<ab>" is not a key "a".
size_t FindOpeningTag(std::string_view text, std::string_view key, bool IgnoreCase) {
  const std::string open = "<" + std::string(key);
  for (size_t at = FindTag(text, open, 0, IgnoreCase); at != npos; at = FindTag(text, open, at + 1, IgnoreCase)) {
    const size_t next = at + open.size();
    // The size test guards a text that ends right behind the name. A name followed by anything
    // other than a blank or '>' is passed over and the search goes on.
    if (next < text.size() && (text[next] == ' ' || text[next] == '>')) return at;
  }
  return npos;
}

// The element without a namespace prefix; nothing when its opening or its
// closing tag is missing (an element that is there but empty gives '').
std::optional<std::string> CutElement(std::string_view AString, std::string_view Chave, bool MantemChave,
                                      bool AIgnoreCase) {
  const size_t open = FindOpeningTag(AString, Chave, AIgnoreCase);
  if (open == npos) return std::nullopt;
  const size_t start = AString.find('>', open);
  if (start == npos) return std::nullopt;
  // The element's own closing tag: "</IPI" also begins "</IPITrib>".
  const std::string closing = "</" + std::string(Chave) + ">";
  // The first closing tag of that name ends the element, nested or not: in "<a>1<a>2</a></a>" the
  // content of "a" is "1<a>2".
  const size_t close = FindTag(AString, closing, start + 1, AIgnoreCase);
  if (close == npos) return std::nullopt;
  // For "<a>xy</a>", open is 0, start 2 and close 5: the kept form is 5 + 4 - 0 = 9 bytes from 0,
  // the content 5 - 2 - 1 = 2 bytes from 3.
  if (MantemChave) return std::string(AString.substr(open, close + closing.size() - open));
  return std::string(AString.substr(start + 1, close - start - 1));
}

// The code of a numeric reference's digits, or -1 when they are none.
int64_t ReferenceCode(std::string_view digits, int base) {
  int64_t code = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
  // The end pointer must reach the last digit, so "12x" is refused, and so is a number too large
  // for 64 bits. A leading minus is accepted by from_chars, which is why the caller tests for
  // negative codes.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return -1;
  return code;
}

}  // namespace

// --- Encoding and declaration ---------------------------------------------------

bool XmlEhUTF8(std::string_view AXML) {
  const std::string head = LowerCase(Copy(AXML, 1, 50));
  const size_t encoding = head.find("encoding");
  const size_t utf8 = head.find("utf-8");
  // Only the first hit of each word is compared, so a "utf-8" standing before "encoding" gives
  // false even if another one follows.
  return encoding != npos && utf8 != npos && utf8 > encoding;
}

bool XmlEhUTF8BOM(std::string_view AXML) {
  if (AXML.starts_with("\xEF\xBB\xBF")) return true;
  const std::u32string head = Utf8ToU32(Copy(AXML, 1, 3));
  // Only the low eight bits of each character code are compared.
  return head.size() == 3 && (head[0] & 0xFF) == 0xEF && (head[1] & 0xFF) == 0xBB && (head[2] & 0xFF) == 0xBF;
}

std::string ObtemDeclaracaoXML(std::string_view AXML) {
  // Looked for by its '?', which markup hardly has elsewhere.
  size_t start = AXML.find('?');
  while (start != npos && (start == 0 || AXML[start - 1] != '<')) start = AXML.find('?', start + 1);
  if (start == npos) return {};
  // The loop leaves start on a '?' that has '<' before it, so stepping back cannot pass the
  // beginning. The search for the end begins behind both characters, so in "<?>" the one '?'
  // cannot serve as opening and closing.
  --start;
  const size_t end = AXML.find("?>", start + 2);
  if (end == npos) return {};
  return std::string(AXML.substr(start, end + 2 - start));
}

std::string RemoverDeclaracaoXML(std::string_view AXML, bool aTodas) {
  const std::string declaracao = ObtemDeclaracaoXML(AXML);
  if (declaracao.empty()) return std::string(AXML);
  // What is removed is the exact text of the first block, so with aTodas a further block worded
  // differently stays.
  return FastStringReplace(AXML, declaracao, "", aTodas ? TReplaceFlags{rfReplaceAll} : TReplaceFlags{});
}

std::string InserirDeclaracaoXMLSeNecessario(std::string_view AXML, std::string_view ADeclaracao) {
  // Any "<?" ... "?>" block counts as a declaration here, so a text that holds only another
  // processing instruction gets nothing inserted.
  if (ADeclaracao.starts_with("<?") && ADeclaracao.ends_with("?>") && ObtemDeclaracaoXML(AXML).empty())
    return std::string(ADeclaracao) + std::string(AXML);
  return std::string(AXML);
}

std::string ConverteXMLtoNativeString(std::string_view AXML) {
  if (!XmlEhUTF8(AXML)) return std::string(AXML);
  return RemoverDeclaracaoXML(UTF8ToNativeString(AXML));
}

// --- Element extraction -------------------------------------------------------------

std::string SeparaDados(std::string_view AString, std::string_view Chave, bool MantemChave, bool PermitePrefixo,
                        bool AIgnoreCase) {
  // An element that is present but empty ends the search here with ''; only a missing one goes on
  // to the prefix attempt.
  if (std::optional<std::string> element = CutElement(AString, Chave, MantemChave, AIgnoreCase))
    return std::move(*element);
  if (!PermitePrefixo) return {};

  // For "<ns:a>1</ns:a>" and the key "a", the colon is at 3 and the '<' at 0, so the prefix is
  // "ns" and the second attempt looks for "ns:a". A colon at 0 is refused because colon - 1 would
  // wrap.
  const size_t colon = AString.find(":" + std::string(Chave));
  if (colon == npos || colon == 0) return {};
  const size_t lt = AString.rfind('<', colon - 1);
  const size_t prefixStart = lt == npos ? 0 : lt + 1;
  const std::string_view prefix = AString.substr(prefixStart, colon - prefixStart);
  // A prefix is a name: what holds markup or blanks is none.
  if (prefix.find_first_of("<>/ \t\r\n") != npos) return {};
  const std::string prefixed = std::string(prefix) + ":" + std::string(Chave);
  // PermitePrefixo is false in this call, which keeps the recursion to one level.
  return SeparaDados(AString, prefixed, MantemChave, false, AIgnoreCase);
}

std::string SeparaDadosArray(const std::vector<std::string>& AArray, std::string_view AString, bool MantemChave,
                             bool PermitePrefixo, bool AIgnoreCase) {
  for (const std::string& key : AArray) {
    std::string result = SeparaDados(AString, key, MantemChave, PermitePrefixo, AIgnoreCase);
    // The test comes before the trimming, so an element holding only blanks counts as found: it
    // ends the loop and gives ''.
    if (!result.empty()) return Trim(result);
  }
  return {};
}

// --- Entities and tags ------------------------------------------------------------------

std::string EscaparValorXml(std::string_view Texto, bool Atributo) {
  std::string resultado;
  resultado.reserve(Texto.size());
  // Going byte by byte is enough because the escaped characters are ASCII, which never occurs
  // inside a multi-byte UTF-8 character. Text that is already escaped is escaped again: "&lt;"
  // becomes "&amp;lt;".
  for (const char c : Texto) {
    switch (c) {
      case '&':
        resultado += "&amp;";
        break;
      case '<':
        resultado += "&lt;";
        break;
      case '>':
        resultado += "&gt;";
        break;
      case '"':
        resultado += Atributo ? "&quot;" : "\"";
        break;
      default:
        resultado += c;
    }
  }
  return resultado;
}

std::string ParseText(std::string_view Texto, bool Decode, bool IsUTF8) {
  if (!Decode) {
    // '&' has to be the first pair; later it would also escape the ampersands that the other pairs
    // have just written.
    return ReplaceEach(UTF8ToNativeString(Texto),
                       {{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&#39;"}});
  }
  // One decoding: each reference is replaced where it stands, and what it
  // yields is not read again ("&amp;lt;" is the text "&lt;", not "<").
  static constexpr std::pair<std::string_view, std::string_view> kReferencias[] = {
      {"&amp;", "&"},    {"&lt;", "<"},     {"&gt;", ">"},     {"&quot;", "\""},  {"&#39;", "'"},    {"&apos;", "'"},
      {"&#45;", "-"},    {"&aacute;", "á"}, {"&Aacute;", "Á"}, {"&acirc;", "â"},  {"&Acirc;", "Â"},  {"&atilde;", "ã"},
      {"&Atilde;", "Ã"}, {"&agrave;", "à"}, {"&Agrave;", "À"}, {"&eacute;", "é"}, {"&Eacute;", "É"}, {"&ecirc;", "ê"},
      {"&Ecirc;", "Ê"},  {"&iacute;", "í"}, {"&Iacute;", "Í"}, {"&oacute;", "ó"}, {"&Oacute;", "Ó"}, {"&otilde;", "õ"},
      {"&Otilde;", "Õ"}, {"&ocirc;", "ô"},  {"&Ocirc;", "Ô"},  {"&uacute;", "ú"}, {"&Uacute;", "Ú"}, {"&uuml;", "ü"},
      {"&Uuml;", "Ü"},   {"&ccedil;", "ç"}, {"&Ccedil;", "Ç"}};
  const std::string texto = DecodeToString(Texto, IsUTF8);
  std::string resultado;
  resultado.reserve(texto.size());
  for (size_t i = 0; i < texto.size();) {
    const size_t amp = texto.find('&', i);
    resultado.append(texto, i, amp == npos ? npos : amp - i);
    if (amp == npos) break;
    const std::string_view resto = std::string_view(texto).substr(amp);
    // Each reference ends in its only ';', so none is the beginning of another and the order of
    // the table does not affect the match. The comparison is case-sensitive, as "&aacute;" and
    // "&Aacute;" differ.
    const auto* referencia = std::find_if(std::begin(kReferencias), std::end(kReferencias),
                                          [resto](const auto& R) { return resto.starts_with(R.first); });
    // An unknown reference loses nothing: its '&' is copied and reading goes on right behind it,
    // so "&foo;&lt;" gives "&foo;<".
    if (referencia == std::end(kReferencias)) {
      resultado += '&';
      i = amp + 1;
    } else {
      resultado += referencia->second;
      i = amp + referencia->first.size();
    }
  }
  return resultado;
}

std::string ReverterFiltroTextoXML(std::string_view aTexto) {
  std::string text(aTexto);
  // Only the first opening and the first closing mark are removed. Entities in such a text stay as
  // they are, since this branch returns before any decoding.
  if (text.find("<![CDATA[") != npos) {
    text = FastStringReplace(text, "<![CDATA[", "", {});
    text = FastStringReplace(text, "]]>", "", {});
    return Trim(text);
  }
  // The named entities are undone before the loop, so "&amp;#xE1;" turns into "&#xE1;" and is then
  // decoded by it too.
  text = UnescapeXmlEntities(text);
  // Every replacement is shorter in characters than its reference, so this ends.
  for (size_t at; (at = text.find("&#x")) != npos;) {
    // A reference without a semicolon runs to the end of the text.
    const size_t semicolon = text.find(';', at);
    const std::string reference = text.substr(at, semicolon == npos ? npos : semicolon + 1 - at);
    const std::string digits = text.substr(at + 3, semicolon == npos ? npos : semicolon - at - 3);
    TByteString bytes;
    // The digits are read as Windows-1252 bytes, not as a Unicode code: "E1" is the byte E1, which
    // is "á". Digits that are not valid hexadecimal stay as text without their "&#x" and ';'.
    const std::string replacement = TryHexToAscii(digits, bytes) ? Cp1252ToUtf8(bytes) : digits;
    text = InternalStringReplace(text, reference, replacement);
  }
  return Trim(text);
}

std::string GetNamedEntity(std::string_view Entity) {
  const auto found = std::find(HTML_ENTITIES_ARRAY.begin(), HTML_ENTITIES_ARRAY.end(), Entity);
  if (found == HTML_ENTITIES_ARRAY.end()) return std::string(Entity);
  return std::string(HTML_SYMBOLS_ARRAY[found - HTML_ENTITIES_ARRAY.begin()]);
}

std::string DecodeHTMLEntities(std::string_view S) {
  std::string result;
  result.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    const size_t amp = S.find('&', i);
    const size_t semicolon = amp == npos ? npos : S.find(';', amp);
    // With no '&' left, or no ';' behind it, the loop stops and the rest is appended unchanged
    // below.
    if (semicolon == npos) break;
    result.append(S.substr(i, amp - i));
    const std::string_view entity = S.substr(amp, semicolon + 1 - amp);
    if (!entity.starts_with("&#") || entity.size() <= 2) {
      result += GetNamedEntity(entity);
    } else {
      // "&#xE1;" has 6 bytes, so its digits are 6 - 4 = 2 bytes from index 3; "&#225;" has 6 as
      // well, with 6 - 3 = 3 digits from index 2. Both give 225. Without digits, as in "&#x;",
      // ReferenceCode returns -1 and the reference is kept.
      const bool hex = entity.size() > 3 && (entity[2] == 'x' || entity[2] == 'X');
      const std::string_view digits = entity.substr(hex ? 3 : 2, entity.size() - (hex ? 4 : 3));
      const int64_t code = ReferenceCode(digits, hex ? 16 : 10);
      // A code that names no character stays as written.
      if (code < 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        result += entity;
      else
        AppendUtf8(result, static_cast<char32_t>(code));
    }
    i = semicolon + 1;
  }
  result.append(S.substr(std::min(i, S.size())));
  return result;
}

void AcharProximaTag(std::string_view ABinaryString, int PosIni, std::string& ATag, int& PosTag) {
  ATag.clear();
  PosTag = 0;
  // A PosIni below 1 searches from the beginning.
  const size_t from = static_cast<size_t>(std::max(PosIni, 1) - 1);
  size_t open = ABinaryString.find('<', from);
  if (open == npos) return;
  const size_t close = ABinaryString.find('>', open + 1);
  if (close == npos) return;
  // An unclosed '<' before the tag is text.
  open = ABinaryString.rfind('<', close);
  // In "a < b <i>" the first '<' is at 2 and the '>' at 8; searching back from there finds the '<'
  // at 6, so PosTag is 7 and ATag is "<i>".
  PosTag = static_cast<int>(open + 1);
  ATag = LowerCase(ABinaryString.substr(open, close + 1 - open));
}

std::string StripHTML(std::string_view AHTMLString) {
  std::string text(AHTMLString);
  std::string tag;
  int pos = 1;
  // pos can be both input and output because PosIni is taken by value before PosTag is reset.
  // After a deletion the same position holds the text that followed the tag: "a<b>c" becomes "ac"
  // and the search resumes at position 2. The erased length is that of the lower-case copy, so it
  // has to match the tag in the text.
  for (AcharProximaTag(text, pos, tag, pos); pos > 0; AcharProximaTag(text, pos, tag, pos))
    text.erase(static_cast<size_t>(pos - 1), tag.size());
  return text;
}

std::string InternalStringReplace(std::string_view S, std::string_view OldPatern, std::string_view NewPattern) {
  return FastStringReplace(S, OldPatern, NewPattern, {rfReplaceAll});
}

}  // namespace quil
