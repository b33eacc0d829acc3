// Objects with published properties to JSON objects and back: every property
// kind, stored rules, name matching and the errors.
#include <gtest/gtest.h>

#include "foundation/json/Json.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Properties.h"
#include "tests/common/Errors.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;
using quil::test::MessageOf;

namespace {

enum class TPaymentKind { pkCash, pkCard, pkPix };

// The parameter is unnamed because only its type matters, for picking this overload. The names
// stand in the order of the enumerators, so pkPix is ordinal 2, the number the tests expect for
// Kind.
PTypeInfo PublishedType(TPaymentKind) {
  static const PTypeInfo type = EnumType("TPaymentKind", {"pkCash", "pkCard", "pkPix"});
  return type;
}

// A name's place in the list is its bit: ifPaid is bit 0, ifSent bit 1 and ifVoid bit 2. This has
// to be defined above kBridgeInvoicePublished, whose initializer uses it, because globals of one
// file are initialized in order of definition.
const PTypeInfo kInvoiceFlags = SetType("TInvoiceFlags", {"ifPaid", "ifSent", "ifVoid"});

// Holds a field for each property kind under test. The defaults differ from what FilledInvoice
// sets, so a property that was not carried over shows up in a comparison.
class TBridgeInvoice : public TObject {
public:
  std::string FName;
  bool FActive = false;
  bool FByteFlag = false;
  double FTotal = 0;
  float FRatio = 0;
  Currency FPrice;
  int FCount = 0;
  uint16_t FSmall = 0;
  char FLetter = ' ';
  char32_t FWide = U' ';
  TPaymentKind FKind = TPaymentKind::pkCash;
  // The three date fields share one C++ type. Only the type given at registration tells date-time,
  // date and time apart.
  TDateTime FIssued = 0;
  TDateTime FDay = 0;
  TDateTime FHour = 0;
  uint32_t FFlags = 0;
  Variant FTag;
  int64_t FBig = 0;
  // A plain pointer that nothing here sets or deletes. Class properties have no JSON form, so it
  // is left out of the output.
  TBridgeInvoice* FChild = nullptr;
  std::string FRecord;
  std::string FOverview;
  std::string FNotes;
  std::string FSecret;

  // The stored rule of Notes, asked when an object is written: empty notes produce no member at
  // all, not an empty string.
  bool HasNotes() const { return !FNotes.empty(); }
  // Published through a getter alone. It is written like a field, and when JSON that contains it
  // is read back, as in the round trip, it raises no error.
  int Doubled() const { return FCount * 2; }
};

// The initializer registers the class as a side effect before the tests run; the bool itself
// carries nothing. Type and Stored apply to the property named just before them, so they must stay
// directly below it. The order here is also the order of the JSON members, which the tests check.
// The literal with the umlaut is split because a hex escape takes in every hex digit that follows,
// and the "be" of "bersicht" would be swallowed by \x9C.
const bool kBridgeInvoicePublished = PublishedClass<TBridgeInvoice>("TBridgeInvoice")
                                         .Property("Name", &TBridgeInvoice::FName)
                                         .Property("Active", &TBridgeInvoice::FActive)
                                         .Property("ByteFlag", &TBridgeInvoice::FByteFlag)
                                         .Type(BooleanType("ByteBool"))
                                         .Property("Total", &TBridgeInvoice::FTotal)
                                         .Property("Ratio", &TBridgeInvoice::FRatio)
                                         .Property("Price", &TBridgeInvoice::FPrice)
                                         .Property("Count", &TBridgeInvoice::FCount)
                                         .Property("Small", &TBridgeInvoice::FSmall)
                                         .Property("Letter", &TBridgeInvoice::FLetter)
                                         .Property("Wide", &TBridgeInvoice::FWide)
                                         .Property("Kind", &TBridgeInvoice::FKind)
                                         .Property("Issued", &TBridgeInvoice::FIssued)
                                         .Type(DateTimeType())
                                         .Property("Day", &TBridgeInvoice::FDay)
                                         .Type(DateType())
                                         .Property("Hour", &TBridgeInvoice::FHour)
                                         .Type(TimeType())
                                         .Property("Flags", &TBridgeInvoice::FFlags)
                                         .Type(kInvoiceFlags)
                                         .Property("Tag", &TBridgeInvoice::FTag)
                                         .Property("Big", &TBridgeInvoice::FBig)
                                         .Property("Child", &TBridgeInvoice::FChild)
                                         .Type(ClassType("TBridgeInvoice"))
                                         .Property("Record", &TBridgeInvoice::FRecord)
                                         .Type(OtherType(tkRecord, "TPoint"))
                                         .Property(
                                             "\xC3\x9C"
                                             "bersicht",
                                             &TBridgeInvoice::FOverview)
                                         .Property("Notes", &TBridgeInvoice::FNotes)
                                         .Stored(&TBridgeInvoice::HasNotes)
                                         .Property("Secret", &TBridgeInvoice::FSecret)
                                         .Stored(false)
                                         .Property("Doubled", &TBridgeInvoice::Doubled)
                                         .Event("OnChange");

// Deliberately left unregistered, to exercise the refusal in both directions.
class TBridgeStranger : public TObject {};

// Sets everything except FNotes and FChild, so Notes stays unstored in tests that use this
// invoice.
TBridgeInvoice FilledInvoice() {
  TBridgeInvoice invoice;
  invoice.FName = "Nota 1";
  invoice.FActive = true;
  invoice.FByteFlag = true;
  invoice.FTotal = 1234.5;
  // 0.25 is exact in binary, so it survives the way from float to double to text and back, and can
  // be compared with EXPECT_EQ.
  invoice.FRatio = 0.25f;
  // The raw value counts ten-thousandths: 19900 is 1.99.
  invoice.FPrice = Currency::FromRaw(19900);
  invoice.FCount = 7;
  // The largest value of the field, which would turn negative if it passed through a signed 16-bit
  // type.
  invoice.FSmall = 65535;
  invoice.FLetter = 'A';
  invoice.FWide = U'\u00E9';
  invoice.FKind = TPaymentKind::pkPix;
  invoice.FIssued = EncodeDateTime(2021, 1, 15, 10, 20, 30, 0);
  invoice.FDay = EncodeDate(2021, 1, 15);
  invoice.FHour = EncodeTime(8, 30, 0, 0);
  invoice.FFlags = 0b101;
  invoice.FTag = Variant(42);
  // Needs more than 32 bits, so the member has to be jdtLong and not jdtInt.
  invoice.FBig = int64_t{1} << 40;
  // Filled although records are skipped, so that a record leaking into the JSON or into the copy
  // would be noticed.
  invoice.FRecord = "skipped";
  invoice.FOverview = "geral";
  invoice.FSecret = "never";
  return invoice;
}

}  // namespace

TEST(JsonObjectBridge, EveryKindHasItsForm) {
  test::ScopedJsonConfig config;
  const TBridgeInvoice invoice = FilledInvoice();
  TJsonObject o;
  // FromSimpleObject must clear what the object held before; otherwise this member would make the
  // count below one too high.
  o.SetInt("stale", 1);
  o.FromSimpleObject(&invoice);
  struct Case {
    const char* Name;
    TJsonDataType Kind;
  };
  // In published order; class, record and method properties and those not
  // stored are left out (Notes is stored only when it has text).
  const Case cases[] = {{"Name", jdtString},
                        {"Active", jdtBool},
                        {"ByteFlag", jdtBool},
                        {"Total", jdtFloat},
                        {"Ratio", jdtFloat},
                        {"Price", jdtFloat},
                        {"Count", jdtInt},
                        {"Small", jdtInt},
                        {"Letter", jdtInt},
                        {"Wide", jdtInt},
                        {"Kind", jdtInt},
                        {"Issued", jdtDateTime},
                        {"Day", jdtDateTime},
                        {"Hour", jdtDateTime},
                        {"Flags", jdtString},
                        {"Tag", jdtInt},
                        {"Big", jdtLong},
                        {"\xC3\x9C"
                         "bersicht",
                         jdtString},
                        {"Doubled", jdtInt}};
  // Of the 24 published entries 19 remain: Child, Record, Notes, Secret and OnChange drop out. The
  // check stops the test on a mismatch because the loop indexes cases by o.Count().
  ASSERT_EQ(o.Count(), static_cast<int32_t>(std::size(cases)));
  for (int32_t i = 0; i < o.Count(); ++i) {
    EXPECT_EQ(o.Names(i), cases[i].Name);
    EXPECT_EQ(o.Items(i)->Typ(), cases[i].Kind) << cases[i].Name;
  }
  EXPECT_EQ(o.GetString("Name"), "Nota 1");
  EXPECT_TRUE(o.GetBool("ByteFlag"));
  EXPECT_EQ(o.GetFloat("Total"), 1234.5);
  EXPECT_EQ(o.GetFloat("Ratio"), 0.25);
  EXPECT_EQ(o.GetFloat("Price"), 1.99);
  EXPECT_EQ(o.GetInt("Small"), 65535);
  // Characters are written as their code numbers, not as text: 'A' is 65.
  EXPECT_EQ(o.GetInt("Letter"), 65);
  EXPECT_EQ(o.GetInt("Wide"), 0xE9);
  EXPECT_EQ(o.GetInt("Kind"), 2);
  EXPECT_EQ(o.GetDateTime("Issued"), invoice.FIssued);
  EXPECT_EQ(o.GetDateTime("Hour"), invoice.FHour);
  // The set 0b101 has bits 0 and 2, written in bit order with commas and no blanks.
  EXPECT_EQ(o.GetString("Flags"), "ifPaid,ifVoid");
  EXPECT_EQ(o.GetLong("Big"), int64_t{1} << 40);
  EXPECT_EQ(o.GetInt("Doubled"), 14);

  TBridgeInvoice noted;
  noted.FNotes = "x";
  // The same object is filled again. HasNotes now returns true, so the member appears.
  o.FromSimpleObject(&noted);
  EXPECT_TRUE(o.Contains("Notes"));
  // A null source is no error, but it still clears the target.
  o.FromSimpleObject(nullptr);
  EXPECT_EQ(o.Count(), 0);
}

TEST(JsonObjectBridge, LowerCamelCaseNames) {
  const TBridgeInvoice invoice = FilledInvoice();
  TJsonObject o;
  // Only the first letter is lowered: ByteFlag becomes byteFlag. This holds beyond ASCII too,
  // where the UTF-8 bytes C3 9C become C3 BC.
  o.FromSimpleObject(&invoice, true);
  EXPECT_EQ(o.Names(0), "name");
  EXPECT_EQ(o.Names(1), "active");
  EXPECT_EQ(o.Names(2), "byteFlag");
  EXPECT_TRUE(
      o.Contains("\xC3\xBC"
                 "bersicht"));
  EXPECT_TRUE(o.ToJSON().starts_with(R"({"name":"Nota 1","active":true,"byteFlag":true,"total":1234.5,)"));
}

TEST(JsonObjectBridge, VariantPropertiesByType) {
  struct Case {
    Variant Value;
    const char* Json;
  };
  // An empty variant and Null both become null. The uint64_t value lies above the largest signed
  // 64-bit number, 9223372036854775807, and is written as a quoted string.
  const Case cases[] = {
      {Variant(), "null"},
      {Null(), "null"},
      {Variant(static_cast<short>(-3)), "-3"},
      {Variant(static_cast<signed char>(-4)), "-4"},
      {Variant(static_cast<unsigned char>(200)), "200"},
      {Variant(static_cast<unsigned short>(60000)), "60000"},
      {Variant(5), "5"},
      {Variant(1.5f), "1.5"},
      {Variant(2.25), "2.25"},
      {Variant(Currency::FromRaw(12345)), "1.2345"},
      {Variant(true), "true"},
      {Variant(4000000000u), "4000000000"},
      {Variant(int64_t{-5000000000}), "-5000000000"},
      {Variant(uint64_t{18000000000000000000u}), "\"18000000000000000000\""},
      {Variant("texto"), "\"texto\""},
  };
  for (const Case& c : cases) {
    TBridgeInvoice invoice;
    invoice.FTag = c.Value;
    TJsonObject o;
    o.FromSimpleObject(&invoice);
    // Big follows Tag in published order, so a comma always comes after the value. Including it in
    // the search keeps "5" from matching the start of a longer number.
    EXPECT_NE(o.ToJSON().find(std::string("\"Tag\":") + c.Json + ","), std::string::npos) << o.ToJSON();
  }
  // Back by the member's kind.
  struct Back {
    const char* Json;
    TVarType Type;
  };
  // The variant type is not the smallest that fits: 1234567890 would fit in 32 bits but comes back
  // as varInt64. Arrays and objects have no variant form and give varNull.
  const Back back[] = {{"1", varInteger},  {"1234567890", varInt64}, {"18446744073709551615", varUInt64},
                       {"1.5", varDouble}, {"true", varBoolean},     {"[1]", varNull},
                       {"{}", varNull},    {"null", varNull},        {"\"x\"", varUString}};
  for (const Back& b : back) {
    auto parsed = TJsonBaseObject::Parse(std::string(R"({"Tag":)") + b.Json + "}");
    TBridgeInvoice invoice;
    static_cast<TJsonObject&>(*parsed).ToSimpleObject(&invoice);
    EXPECT_EQ(invoice.FTag.Type(), b.Type) << b.Json;
  }
  TJsonObject dates;
  const TDateTime moment = EncodeDateTime(2021, 1, 15, 10, 0, 0, 0);
  dates.SetUtcDateTime("Tag", moment);
  TBridgeInvoice invoice;
  dates.ToSimpleObject(&invoice);
  EXPECT_EQ(invoice.FTag.Type(), varDate);
  EXPECT_EQ(invoice.FTag.AsDateTime(), moment);  // the UTC value itself
  // Replaces the UTC member of the same name. A local date-time reaches the variant unshifted as
  // well.
  dates.SetDateTime("Tag", moment);
  dates.ToSimpleObject(&invoice);
  EXPECT_EQ(invoice.FTag.AsDateTime(), moment);
}

TEST(JsonObjectBridge, RoundTripIntoAnotherObject) {
  const TBridgeInvoice invoice = FilledInvoice();
  TJsonObject o;
  o.FromSimpleObject(&invoice);
  // Through text: the date-times come back as text and are read as such.
  auto parsed = TJsonBaseObject::Parse(o.ToJSON());
  TBridgeInvoice copy;
  // Set beforehand, so that reading would be caught if it overwrote a property that is not stored.
  copy.FSecret = "kept";
  static_cast<TJsonObject&>(*parsed).ToSimpleObject(&copy);
  EXPECT_EQ(copy.FName, invoice.FName);
  EXPECT_EQ(copy.FActive, true);
  EXPECT_EQ(copy.FByteFlag, true);
  EXPECT_EQ(copy.FTotal, invoice.FTotal);
  EXPECT_EQ(copy.FRatio, invoice.FRatio);
  EXPECT_EQ(copy.FPrice, invoice.FPrice);
  EXPECT_EQ(copy.FCount, invoice.FCount);
  EXPECT_EQ(copy.FSmall, invoice.FSmall);
  EXPECT_EQ(copy.FLetter, 'A');
  EXPECT_EQ(copy.FWide, U'\u00E9');
  EXPECT_EQ(copy.FKind, TPaymentKind::pkPix);
  // Compared exactly, so the text form has to restore the very same day count and not merely a
  // close one.
  EXPECT_EQ(copy.FIssued, invoice.FIssued);
  EXPECT_EQ(copy.FDay, invoice.FDay);
  EXPECT_EQ(copy.FHour, invoice.FHour);
  EXPECT_EQ(copy.FFlags, invoice.FFlags);
  EXPECT_EQ(copy.FTag.AsInteger(), 42);
  EXPECT_EQ(copy.FBig, invoice.FBig);
  EXPECT_EQ(copy.FOverview, "geral");
  EXPECT_EQ(copy.FRecord, "");      // no JSON form
  EXPECT_EQ(copy.FSecret, "kept");  // not stored
}

TEST(JsonObjectBridge, NamesMatchExactlyOrIgnoringCase) {
  auto parsed = TJsonBaseObject::Parse(R"({"NAME":"upper","name":"lower","\u00fcBERSICHT":"u","count":3})");
  auto& o = static_cast<TJsonObject&>(*parsed);
  TBridgeInvoice exact;
  exact.FName = "unchanged";
  o.ToSimpleObject(&exact, true);
  EXPECT_EQ(exact.FName, "unchanged");
  EXPECT_EQ(exact.FCount, 0);
  TBridgeInvoice anyCase;
  o.ToSimpleObject(&anyCase, false);
  EXPECT_EQ(anyCase.FName, "upper");  // the first member of that name
  EXPECT_EQ(anyCase.FOverview, "u");
  EXPECT_EQ(anyCase.FCount, 3);
  // A null target is accepted and does nothing.
  o.ToSimpleObject(nullptr, false);
}

TEST(JsonObjectBridge, ConversionsStopAtTheFirstError) {
  // Name comes before the bad Count and Big after it, in the text as well as in published order.
  // What was assigned before the error stays, so a failed call leaves the object half filled.
  auto parsed = TJsonBaseObject::Parse(R"({"Name":"set","Count":"abc","Big":5})");
  TBridgeInvoice invoice;
  EXPECT_THROW(static_cast<TJsonObject&>(*parsed).ToSimpleObject(&invoice), EConvertError);
  EXPECT_EQ(invoice.FName, "set");
  EXPECT_EQ(invoice.FBig, 0);
  auto array = TJsonBaseObject::Parse(R"({"Total":[1]})");
  EXPECT_EQ(MessageOf([&] { static_cast<TJsonObject&>(*array).ToSimpleObject(&invoice); }),
            "Cannot cast Array into Float");
  // Reading allows a blank after the comma, which writing does not produce. ifSent and ifVoid are
  // bits 1 and 2, hence 0b110.
  auto flags = TJsonBaseObject::Parse(R"({"Flags":"ifSent, ifVoid"})");
  static_cast<TJsonObject&>(*flags).ToSimpleObject(&invoice);
  EXPECT_EQ(invoice.FFlags, 0b110u);
}

TEST(JsonObjectBridge, ClassesWithoutPublishedPropertiesAreRefused) {
  TBridgeStranger stranger;
  TJsonObject o;
  const std::string expected = "Class \"TBridgeStranger\" doesn't have type information. {$M+} was not specified";
  EXPECT_EQ(MessageOf([&] { o.FromSimpleObject(&stranger); }), expected);
  // The JSON object has no members at this point, so the refusal depends on the class alone and
  // not on a property being looked up.
  EXPECT_EQ(MessageOf([&] { o.ToSimpleObject(&stranger); }), expected);
  EXPECT_THROW(o.ToSimpleObject(&stranger), EJsonException);
}
