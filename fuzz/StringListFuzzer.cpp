// Any bytes as the text of a string list, with the quote, delimiter and
// name-value separator taken from the first bytes: every parse ends with at
// most one line per byte and one more, the joined forms read back into the
// same lines, name=value access agrees with itself, sorting the lines leaves
// them where a custom sort with the list's comparison does (case counting or
// not), and the text as a Variant converts to every type or raises the
// variant's errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/runtime/Variant.h"

namespace {

using namespace quil;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

using TSetText = void (TStrings::*)(std::string_view);
using TGetText = std::string (TStrings::*)() const;

// Parses the text into at most one line per byte and one more; when asked,
// the text written back from the lines (with the list's settings) parses
// into the same lines.
void Parse(TStringList& list, std::string_view text, TSetText set, TGetText get, bool readsBack = true) {
  (list.*set)(text);
  if (list.Count() > static_cast<int>(text.size()) + 1) std::abort();
  if (!readsBack) return;
  TStringList back;
  back.Assign(list);
  (back.*set)((list.*get)());
  if (!back.Equals(list)) std::abort();
}

void Delimited(TStringList& list, std::string_view text, char quote, char delimiter, bool strict) {
  list.SetQuoteChar(quote);
  list.SetDelimiter(delimiter);
  list.SetStrictDelimiter(strict);
  // Blanks around items are skipped unless strict, so only then may a blank
  // quote or delimiter read back; NUL ends the text.
  const bool readsBack =
      quote != delimiter && quote != '\0' && delimiter != '\0' && (strict || (!IsBlank(quote) && !IsBlank(delimiter)));
  Parse(list, text, &TStrings::SetDelimitedText, &TStrings::DelimitedText, readsBack);
}

void NamesAndValues(TStringList& list, char separator) {
  list.SetNameValueSeparator(separator);
  for (int i = 0; i < list.Count(); ++i) {
    const std::string line = list[i];
    const std::string name = list.Names(i);
    if (line.find(separator) == std::string::npos) {
      if (!name.empty() || !list.ValueFromIndex(i).empty()) std::abort();
      continue;
    }
    if (name + separator + list.ValueFromIndex(i) != line) std::abort();
    const int first = list.IndexOfName(name);
    if (first < 0 || first > i) std::abort();
    if (list.Values(name) != list.ValueFromIndex(first)) std::abort();
  }
  if (list.Count() > 0) {
    const std::string name = list.Names(0);
    list.SetValues(name, "v");
    if (list.Values(name) != "v") std::abort();
  }
}

void Sorts(const TStringList& lines) {
  for (const bool caseSensitive : {false, true}) {
    TStringList sorted;
    sorted.Assign(lines);
    sorted.SetCaseSensitive(caseSensitive);
    TStringList custom;
    custom.Assign(sorted);
    sorted.Sort();
    custom.CustomSort([caseSensitive](const TStringList& l, int i, int j) {
      return caseSensitive ? CompareStr(l[i], l[j]) : AnsiCompareText(l[i], l[j]);
    });
    if (!sorted.Equals(custom)) std::abort();
  }
}

template <class Convert>
void Conversion(Convert&& convert) {
  try {
    convert();
  } catch (const EVariantError&) {
  } catch (const EConvertError&) {
  }
}

void VariantFromText(std::string_view text) {
  const Variant v(text);
  Conversion([&] { (void)v.AsInteger(); });
  Conversion([&] { (void)v.AsInt64(); });
  Conversion([&] { (void)v.AsUInt64(); });
  Conversion([&] { (void)v.AsDouble(); });
  Conversion([&] { (void)v.AsDateTime(); });
  Conversion([&] { (void)v.AsBoolean(); });
  Conversion([&] {
    // A text that reads as a Currency reads as that same amount.
    const Currency c = v.AsCurrency();
    Currency exact;
    if (TryStrToCurr(text, exact) && exact != c) std::abort();
  });
  for (const TVarType type : {varSmallint, varInteger, varSingle, varDouble, varCurrency, varDate, varBoolean,
                              varShortInt, varByte, varWord, varLongWord, varInt64, varUInt64, varString})
    Conversion([&] { (void)VarToStr(VarAsType(v, type)); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const char quote = static_cast<char>(data[0]);
  const char delimiter = static_cast<char>(data[1]);
  const bool strict = (data[2] & 1) != 0;
  const char separator = static_cast<char>(data[3]);
  const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);

  TStringList list;
  Parse(list, text, &TStrings::SetText, &TStrings::Text);
  Sorts(list);
  NamesAndValues(list, separator);
  Delimited(list, text, quote, delimiter, strict);
  NamesAndValues(list, separator);
  Parse(list, text, &TStrings::SetCommaText, &TStrings::CommaText);
  VariantFromText(text);
  return 0;
}
