// Any bytes as a server's dataset answer, alone or in a list: reading either
// succeeds or raises the dataset reader's own error, whatever the JSON holds.
// Every field of every row then answers each typed reader or raises one of the
// runtime's errors, and what was read is written as text that reads again
// into the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "platform/data/DataSetJson.h"

namespace {

using namespace quil;

template <class Read>
void Accessor(Read&& read) {
  try {
    read();
  } catch (const Exception&) {
    // EDatabaseError, EConvertError, EOverflow...: the readers' documented refusals.
  }
}

void ReadFields(TFDMemTable& table) {
  for (table.First(); !table.Eof(); table.Next()) {
    for (int i = 0; i < table.FieldCount(); ++i) {
      TField& f = *table.Fields(i);
      Accessor([&] { (void)f.AsString(); });
      Accessor([&] { (void)f.AsInteger(); });
      Accessor([&] { (void)f.AsLargeInt(); });
      Accessor([&] { (void)f.AsFloat(); });
      Accessor([&] { (void)f.AsCurrency(); });
      Accessor([&] { (void)f.AsDateTime(); });
      Accessor([&] { (void)f.AsBoolean(); });
      Accessor([&] { (void)VarToStr(f.Value()); });
    }
  }
}

// The text written from what was read reads back, with no error at all, into
// what writes the same text again. The first writing may refuse a value JSON
// cannot carry, with the transport's error.
template <class T, class ReadFn, class WriteFn>
void CheckRewrite(const T& read, ReadFn&& readAgain, WriteFn&& write) {
  std::string once;
  try {
    once = write(read);
  } catch (const EDataSetJsonError&) {
    return;
  }
  if (write(*readAgain(once)) != once) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<TFDMemTable> table;
  try {
    table = DataSetFromJson(text);
  } catch (const EDataSetJsonError&) {
  }
  if (table) {
    ReadFields(*table);
    CheckRewrite(
        *table, [](std::string_view again) { return DataSetFromJson(again); },
        [](const TFDMemTable& t) { return DataSetToJson(t); });
  }
  std::unique_ptr<TFDJSONDataSets> list;
  try {
    list = std::make_unique<TFDJSONDataSets>(TFDJSONDataSets::FromJson(text));
  } catch (const EDataSetJsonError&) {
  }
  if (list) {
    for (int i = 0; i < TFDJSONDataSetsReader::Count(*list); ++i) ReadFields(*TFDJSONDataSetsReader::DataSet(*list, i));
    CheckRewrite(
        *list,
        [](std::string_view again) { return std::make_unique<TFDJSONDataSets>(TFDJSONDataSets::FromJson(again)); },
        [](const TFDJSONDataSets& l) { return l.ToJson(); });
  }
  return 0;
}
