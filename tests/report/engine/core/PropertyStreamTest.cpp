// The property stream: values of every kind written and read back, the
// properties a reader is not asked for, and bytes from elsewhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "foundation/runtime/Utf8.h"
#include "report/engine/core/PropertyStream.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

// Property values are held here as a variant, so that one list of them can drive both the writing
// and the checking. Write turns named properties into bytes through a TWriter, and a TReader over
// those bytes hands each property to a callback that must take its values in the order they were
// written. Lists are kept flat: begin and end are values of their own, and nesting comes from
// their order alone. The error cases cut or patch such bytes, or write properties the reader does
// not expect, and compare the message that results.
struct TListBegin {};
struct TListEnd {};
// Raw bytes get a type of their own because a variant holding std::string twice could not be asked
// for it by type.
struct TBytes {
  std::string Value;
  bool operator==(const TBytes&) const = default;
};
using TValue = std::variant<std::string, int64_t, bool, TBytes, TListBegin, TListEnd>;

// A variant holds one alternative at a time, so just one of these tests succeeds and one item is
// written. Nothing here checks that list begins and ends match; a case further down relies on that
// to write a list without its end.
void WriteValue(TWriter& Writer, const TValue& Value) {
  if (const auto* s = std::get_if<std::string>(&Value)) Writer.WriteString(*s);
  if (const auto* i = std::get_if<int64_t>(&Value)) Writer.WriteInteger(*i);
  if (const auto* b = std::get_if<bool>(&Value)) Writer.WriteBoolean(*b);
  if (const auto* bytes = std::get_if<TBytes>(&Value)) Writer.WriteBytes(bytes->Value);
  if (std::holds_alternative<TListBegin>(Value)) Writer.WriteListBegin();
  if (std::holds_alternative<TListEnd>(Value)) Writer.WriteListEnd();
}

// Reads what comes back the way it was written.
void ExpectValue(TReader& Reader, const TValue& Value) {
  if (const auto* s = std::get_if<std::string>(&Value)) {
    // NextValue only looks ahead: the ReadString after it must still find the same value.
    EXPECT_EQ(Reader.NextValue(), TPropValueType::Text);
    EXPECT_EQ(Reader.ReadString(), *s);
  }
  if (const auto* i = std::get_if<int64_t>(&Value)) {
    EXPECT_EQ(Reader.ReadInteger(), *i);
  }
  if (const auto* b = std::get_if<bool>(&Value)) {
    EXPECT_EQ(Reader.ReadBoolean(), *b);
  }
  if (const auto* bytes = std::get_if<TBytes>(&Value)) {
    EXPECT_EQ(Reader.ReadBytes(), bytes->Value);
  }
  if (std::holds_alternative<TListBegin>(Value)) Reader.ReadListBegin();
  if (std::holds_alternative<TListEnd>(Value)) {
    // The end of a list has to be seen before it is read, and asking must not consume it.
    EXPECT_TRUE(Reader.EndOfList());
    Reader.ReadListEnd();
  }
}

struct TProperty {
  std::string Name;
  std::vector<TValue> Values;
};

// The reading callback is null because this side only writes, and the final true says that the
// property has data. Without it the property would be left out, as the test of omitted properties
// shows.
std::string Write(const std::vector<TProperty>& Properties) {
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteProperties([&](TFiler& filer) {
    for (const TProperty& p : Properties)
      filer.DefineProperty(
          p.Name, nullptr,
          [&](TWriter& w) {
            for (const TValue& v : p.Values) WriteValue(w, v);
          },
          true);
  });
  return stream.Bytes();
}

TEST(PropertyStream, EveryKindOfValueRoundTrips) {
  // The values sit at the edges: both int64_t limits, 5000000000, which is too large for 32 bits,
  // and an empty text. The bytes contain a zero, hence the explicit length 8, without which the
  // string would end up empty. The list holds a list with one text, an empty list and the number
  // 7.
  const std::vector<TProperty> properties = {
      {"Text", {std::string("ação 𝄞 \"<&>\"")}},
      {"Empty", {std::string()}},
      {"Zero", {int64_t{0}}},
      {"Small", {int64_t{-1}}},
      {"Big", {std::numeric_limits<int64_t>::max()}},
      {"Least", {std::numeric_limits<int64_t>::min()}},
      {"AboveInt", {int64_t{5000000000}}},
      {"Yes", {true}},
      {"No", {false}},
      {"Bytes", {TBytes{std::string("\0\x01\xFF\xFEQDZP", 8)}}},
      {"List",
       {TListBegin{}, TListBegin{}, std::string("a"), TListEnd{}, TListBegin{}, TListEnd{}, int64_t{7}, TListEnd{}}},
      {"Several", {std::string("one"), int64_t{2}, true}},
  };
  const std::string bytes = Write(properties);
  // The mark is four letters and a byte of 1, so the properties start at offset 5; the error cases
  // below cut at that place.
  EXPECT_EQ(bytes.substr(0, 5), "QDZP\x01");

  TBytesStream stream(bytes);
  TReader reader(stream);
  std::vector<std::string> read;
  reader.ReadProperties([&](TFiler& filer) {
    for (const TProperty& p : properties)
      filer.DefineProperty(
          // Names match in any letter case.
          AnsiUpperCase(p.Name),
          [&](TReader& r) {
            // The name is noted as it was written, not in the upper case used for the lookup, so
            // comparing the lists shows that each callback ran once and in order.
            read.push_back(p.Name);
            for (const TValue& v : p.Values) ExpectValue(r, v);
          },
          nullptr, false);
  });
  std::vector<std::string> names;
  for (const TProperty& p : properties) names.push_back(p.Name);
  EXPECT_EQ(read, names);
  // Reading the properties must use up the whole stream, with nothing left over.
  EXPECT_EQ(reader.NextValue(), TPropValueType::EndOfStream);
}

TEST(PropertyStream, WhatWritersLeaveOut) {
  // No property with data: no bytes at all, not even the mark.
  TMemoryStream stream;
  TWriter writer(stream);
  // Two separate reasons to leave a property out: here there is a writing callback but the flag
  // says no data, and in the next call the flag is set but there is nothing to write with.
  writer.DefineProperty(
      "Lines", nullptr, [](TWriter& w) { w.WriteString("x"); }, false);
  writer.DefineProperty(
      "Read only", [](TReader&) {}, nullptr, true);
  EXPECT_EQ(stream.Size(), 0);

  // And nothing to read in no bytes.
  TReader reader(stream);
  bool asked = false;
  // With an empty stream the callback is not even called, so code that defines properties cannot
  // count on running.
  reader.ReadProperties([&](TFiler&) { asked = true; });
  EXPECT_FALSE(asked);
}

// One SkipValue must pass the outer list with all it contains, including the inner list. Stopping
// at the first list end would leave the reader in the middle of the data, and Kept would not be
// found.
TEST(PropertyStream, SkippingValues) {
  const std::string bytes =
      Write({{"Skipped",
              {TListBegin{}, std::string("a"), TListBegin{}, int64_t{1}, TBytes{"b"}, false, TListEnd{}, TListEnd{}}},
             {"Kept", {std::string("k")}}});
  TBytesStream stream(bytes);
  TReader reader(stream);
  std::string kept;
  reader.ReadProperties([&](TFiler& filer) {
    filer.DefineProperty(
        "Skipped", [](TReader& r) { r.SkipValue(); }, nullptr, false);
    filer.DefineProperty(
        "Kept", [&](TReader& r) { kept = r.ReadString(); }, nullptr, false);
  });
  EXPECT_EQ(kept, "k");
}

TEST(PropertyStream, BadBytesGiveOneErrorLine) {
  const auto read = [](const std::string& Bytes) {
    return test::MessageOf([&] {
      // Every case gets a new stream and reader, so an error in one leaves no state behind for the
      // next.
      TBytesStream stream(Bytes);
      TReader reader(stream);
      reader.ReadProperties([](TFiler& filer) {
        filer.DefineProperty(
            "Lines",
            [](TReader& r) {
              r.ReadListBegin();
              while (!r.EndOfList()) r.ReadString();
              r.ReadListEnd();
            },
            nullptr, false);
      });
    });
  };
  // The undamaged bytes must read without error first; only then can the failures below be put
  // down to what each case changed.
  const std::string good = Write({{"Lines", {TListBegin{}, std::string("abc"), TListEnd{}}}});
  EXPECT_EQ(read(good), "(no error)");
  struct Case {
    std::string Name, Bytes, Message;
  };
  // The first three fail on the mark itself, before any property is read. The others carry a good
  // mark and fail later, and a property the reader does not define gets a message with its name
  // instead of the one for damaged data. Most are built from good or by Write, so they follow the
  // format if it changes.
  const std::vector<Case> cases = {
      // A template from elsewhere: the runtime's own form data.
      {"foreign form data", std::string("TPF0\x0BTqdzReport", 15), "PropData: unknown format"},
      {"another version", "QDZP\x02" + good.substr(5), "PropData: unknown format"},
      {"shorter than the mark", "QD", "PropData: unknown format"},
      {"cut short", good.substr(0, good.size() - 3), "PropData: damaged data"},
      {"length beyond the end", good.substr(0, 6) + "\xFF\xFF\xFF\x7F" + "Lines", "PropData: damaged data"},
      {"unknown tag", good.substr(0, 5) + "\x09", "PropData: damaged data"},
      {"value where a name goes", good.substr(0, 5) + "\x07", "PropData: damaged data"},
      {"unknown property", Write({{"Colour", {int64_t{3}}}}), "Property Colour does not exist"},
      {"value of another kind", Write({{"Lines", {TListBegin{}, int64_t{3}, TListEnd{}}}}), "PropData: damaged data"},
      {"list never ended", Write({{"Lines", {TListBegin{}, std::string("a")}}}), "PropData: damaged data"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.Bytes), c.Message) << c.Name;
}

}  // namespace
}  // namespace quil
