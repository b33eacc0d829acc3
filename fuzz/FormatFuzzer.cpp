// Hostile format texts (report templates and scripts read them from files)
// over the Format family, with values taken from the first bytes: each call
// answers or raises EConvertError, and no directive writes more than its
// bounded width or its value's own text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"

namespace {

using namespace quil;

template <class T>
T Take(const uint8_t*& data, size_t& size) {
  T value{};
  const size_t n = size < sizeof value ? size : sizeof value;
  std::memcpy(&value, data, n);
  data += n;
  size -= n;
  return value;
}

template <class Call>
void Formatting(Call&& call) {
  try {
    call();
  } catch (const EConvertError&) {
  }
}

// Widths and precisions stop at 1024, and no value's own text is longer than
// a few hundred characters (a double's 309 integer digits with separators)
// or the text argument: each directive, of one byte at least, writes at most
// 1024 plus that text; an empty format writes one value at most.
void CheckSize(const std::string& out, std::string_view format, size_t textArgument) {
  if (out.size() > (format.size() + 1) * (1024 + textArgument)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t settingsByte = Take<uint8_t>(data, size);
  const double real = Take<double>(data, size);
  const int64_t whole = Take<int64_t>(data, size);
  const int small = Take<int8_t>(data, size);
  const std::string_view format(reinterpret_cast<const char*>(data), size);
  const TFormatSettings settings = settingsByte & 1 ? TFormatSettings::EnUS() : TFormatSettings::PtBR();
  const Currency money = Currency::FromRaw(whole);

  const std::string text = "texto ação €";
  const std::vector<FormatArg> args = {small,
                                       real,
                                       money,
                                       std::string_view(text),
                                       static_cast<long long>(whole),
                                       'c',
                                       static_cast<int>(whole),
                                       static_cast<const void*>(nullptr),
                                       real,
                                       small};
  Formatting([&] { CheckSize(Format(format, args, settings), format, text.size()); });
  Formatting([&] { CheckSize(FormatFloat(format, real, settings), format, 0); });
  Formatting([&] { CheckSize(FormatCurr(format, money, settings), format, 0); });
  for (const TFloatFormat f : {ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency}) {
    Formatting([&] { (void)FloatToStrF(real, f, small, small, settings); });
    Formatting([&] { (void)CurrToStrF(money, f, small, settings); });
  }
  Formatting([&] { CheckSize(FormatDateTime(format, real, settings), format, 0); });
  return 0;
}
