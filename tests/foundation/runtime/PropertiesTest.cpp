/*
 * Checks the property registry: classes are published by name with typed properties, and are then
 * listed, looked up, read, written and created through that name alone. TShape and TCircle are the
 * main models, one field per property kind, with inheritance, redeclared properties and stored
 * rules between them. TShape is registered while the program starts, whereas TCircle waits for
 * PublishCircle, so tests that need the circle call it first. Registrations go into one registry
 * shared by the tests. Errors are compared as text, through Try with a leading exclamation mark or
 * through MessageOf.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Properties.h"
#include "tests/common/Errors.h"
#include "tests/foundation/runtime/VariantTesting.h"

using namespace quil;
using namespace quil::testing;

namespace {

// The ordinals 0 to 2 index the name list in PublishedType, so both must keep the same order.
enum class TAlign { alNone, alTop, alClient };

// The parameter only selects this overload by its type; its value is never used. Align is
// published without a Type call, so its names have to be found from the C++ type. The static makes
// each call return the same type object.
PTypeInfo PublishedType(TAlign) {
  static const PTypeInfo type = EnumType("TAlign", {"alNone", "alTop", "alClient"});
  return type;
}

// A member's position is its bit: fsBold is 1, fsItalic 2 and fsUnderline 4. It must be defined
// before kShapePublished, whose initializer uses it, because objects of one source file are
// initialized in order.
const PTypeInfo kFontStyles = SetType("TFontStyles", {"fsBold", "fsItalic", "fsUnderline"});

class TShape : public TObject {
public:
  std::string FName;
  int FWidth = 10;
  bool FVisible = true;
  TAlign FAlign = TAlign::alNone;
  TDateTime FIssued = 0;
  uint32_t FStyles = 0;
  Currency FPrice;
  std::string FNotes;
  Variant FTag;
  int64_t FBig = 0;
  char FLetter = 'a';
  uint8_t FSmall = 0;
  // Not owned: the tests point it at local objects and nothing here deletes it.
  TShape* FChild = nullptr;
  std::string FSecret;

  int Height() const { return FHeight; }
  // Stores twice the value, so a test can tell a write through the setter from one straight to the
  // field: 4 written reads back as 8.
  void SetHeight(int value) { FHeight = value * 2; }
  bool HasNotes() const { return !FNotes.empty(); }

private:
  int FHeight = 0;
};

// Declares no Width or Visible of its own; PublishCircle publishes the inherited fields again
// under this class with other rules.
class TCircle : public TShape {
public:
  double FRadius = 1;
};

// Never registered, so that lookups from an instance have to climb to TCircle.
class TUnpublishedCircle : public TCircle {};
// Neither this class nor an ancestor of it is registered here, which makes it the case where no
// class information is found.
class TStranger : public TObject {};

// Type, Default and Stored modify the property named just before them, so their order in the chain
// matters. Area has a getter and no setter, which makes it read-only, and OnChange is given no
// field, so it is listed but holds nothing. The chain converts to bool, which lets the
// registration run as the initializer of a constant.
const bool kShapePublished = PublishedClass<TShape>("TShape")
                                 .Property("Name", &TShape::FName)
                                 .Property("Width", &TShape::FWidth)
                                 .Default(10)
                                 .Property("Height", &TShape::Height, &TShape::SetHeight)
                                 .Property("Visible", &TShape::FVisible)
                                 .Default(true)
                                 .Property("Align", &TShape::FAlign)
                                 .Default(0)
                                 .Property("Issued", &TShape::FIssued)
                                 .Type(DateTimeType())
                                 .Property("Styles", &TShape::FStyles)
                                 .Type(kFontStyles)
                                 .Property("Price", &TShape::FPrice)
                                 .Property("Notes", &TShape::FNotes)
                                 .Stored(&TShape::HasNotes)
                                 .Property("Tag", &TShape::FTag)
                                 .Property("Big", &TShape::FBig)
                                 .Property("Letter", &TShape::FLetter)
                                 .Property("Small", &TShape::FSmall)
                                 .Property("Child", &TShape::FChild)
                                 .Type(ClassType("TShape"))
                                 .Property("Area", [](const TShape& s) { return s.FWidth * s.Height(); })
                                 .Property("Secret", &TShape::FSecret)
                                 .Stored(false)
                                 .Event("OnChange");

// Registered from a function, as a class's static registration would be;
// a second call updates the entry instead of adding to it.
void PublishCircle() {
  // Width gets a default of 20 where TShape has 10, and Visible a stored rule that TShape lacks,
  // so the two declarations can be told apart.
  PublishedClass<TCircle>("TCircle", "TShape")
      .Property("Radius", &TCircle::FRadius)
      .Property("Width", &TCircle::FWidth)
      .Default(20)
      .Property("Visible", &TCircle::FVisible)
      .Stored([](const TCircle& c) { return c.FRadius > 0; });
}

std::vector<std::string> Names(const std::vector<const TPropInfo*>& list) {
  std::vector<std::string> names;
  for (const TPropInfo* p : list) names.push_back(p->Name);
  return names;
}

}  // namespace

TEST(Properties, PublishedOrderAndKinds) {
  ASSERT_TRUE(kShapePublished);
  const TClassInfo* info = FindClassInfo("tshape");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ClassName(), "TShape");
  // TShape was published without a parent name, so the chain ends here.
  EXPECT_EQ(info->Parent(), nullptr);

  struct Row {
    const char* name;
    TTypeKind kind;
    const char* typeName;
    bool readable, writable;
  };
  // The rows follow the order of registration. FSmall reports the kind Integer although it is a
  // uint8_t, and an event is neither readable nor writable, because it is not a value.
  const std::vector<Row> rows = {
      {"Name", tkUString, "string", true, true},
      {"Width", tkInteger, "Integer", true, true},
      {"Height", tkInteger, "Integer", true, true},
      {"Visible", tkEnumeration, "Boolean", true, true},
      {"Align", tkEnumeration, "TAlign", true, true},
      {"Issued", tkFloat, "TDateTime", true, true},
      {"Styles", tkSet, "TFontStyles", true, true},
      {"Price", tkFloat, "Currency", true, true},
      {"Notes", tkUString, "string", true, true},
      {"Tag", tkVariant, "Variant", true, true},
      {"Big", tkInt64, "Int64", true, true},
      {"Letter", tkChar, "Char", true, true},
      {"Small", tkInteger, "Integer", true, true},
      {"Child", tkClass, "TShape", true, true},
      {"Area", tkInteger, "Integer", true, false},
      {"Secret", tkUString, "string", true, true},
      {"OnChange", tkMethod, "TNotifyEvent", false, false},
  };
  const std::vector<const TPropInfo*> list = GetPropList(*info);
  // Stops on a length mismatch, since the loop indexes both lists with the same i.
  ASSERT_EQ(list.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(list[i]->Name, rows[i].name);
    EXPECT_EQ(list[i]->Kind(), rows[i].kind);
    EXPECT_EQ(list[i]->PropType->Name, rows[i].typeName);
    EXPECT_EQ(list[i]->IsReadable(), rows[i].readable);
    EXPECT_EQ(list[i]->IsWritable(), rows[i].writable);
    EXPECT_EQ(list[i]->Owner, info);
  }
  EXPECT_TRUE(GetPropInfo(*info, "visible")->PropType->IsBoolean);
  EXPECT_EQ(GetPropInfo(*info, "ALIGN")->PropType->Names, (std::vector<std::string>{"alNone", "alTop", "alClient"}));
  EXPECT_EQ(GetPropInfo(*info, "Issued")->PropType->FloatKind, fkDateTime);
  EXPECT_TRUE(GetPropInfo(*info, "Issued")->PropType->IsDateTime());
  EXPECT_EQ(GetPropInfo(*info, "Price")->PropType->FloatKind, fkCurrency);
  EXPECT_EQ(GetPropInfo(*info, "Missing"), nullptr);
  EXPECT_EQ(GetPropInfo("TNoSuchClass", "Name"), nullptr);
}

TEST(Properties, InheritanceAndRedeclaration) {
  PublishCircle();
  // The repeat must leave the entry as it was; duplicates would show up in the count of three
  // below.
  PublishCircle();
  const TClassInfo* circle = FindClassInfo("TCircle");
  ASSERT_NE(circle, nullptr);
  EXPECT_EQ(circle->OwnProperties().size(), 3u);
  EXPECT_EQ(circle->Parent(), FindClassInfo("TShape"));
  EXPECT_TRUE(circle->InheritsFrom("tshape"));
  EXPECT_FALSE(FindClassInfo("TShape")->InheritsFrom("TCircle"));

  // Inherited properties come first, in the parent's order, and new ones follow. Width and Visible
  // keep their inherited places despite being declared again, so only Radius is added at the end.
  const std::vector<std::string> expected = {"Name",   "Width", "Height", "Visible", "Align",    "Issued",
                                             "Styles", "Price", "Notes",  "Tag",     "Big",      "Letter",
                                             "Small",  "Child", "Area",   "Secret",  "OnChange", "Radius"};
  const std::vector<const TPropInfo*> list = GetPropList(*circle);
  EXPECT_EQ(Names(list), expected);
  // The redeclared property sits where the inherited one was, with its own default.
  EXPECT_EQ(list[1]->Owner, circle);
  EXPECT_TRUE(list[1]->Default == Variant(20));
  EXPECT_EQ(GetPropInfo(*circle, "name")->Owner, FindClassInfo("TShape"));
  EXPECT_EQ(GetPropInfo("TCircle", "RADIUS")->Owner, circle);

  // A parent published after its child is found all the same.
  class TLateParent : public TObject {
  public:
    int FA = 0;
  };
  class TLateChild : public TLateParent {
  public:
    int FB = 0;
  };
  // The parent is resolved by name when the list is asked for, not at registration. Until
  // TLateParent exists the child lists only B; afterwards the same query gives A, B.
  PublishedClass<TLateChild>("TLateChild", "TLateParent").Property("B", &TLateChild::FB);
  EXPECT_EQ(Names(GetPropList(*FindClassInfo("TLateChild"))), (std::vector<std::string>{"B"}));
  PublishedClass<TLateParent>("TLateParent").Property("A", &TLateParent::FA);
  EXPECT_EQ(Names(GetPropList(*FindClassInfo("TLateChild"))), (std::vector<std::string>{"A", "B"}));

  EXPECT_THROW(PublishedClass<TLateParent>("TCircle"), EPropertyError);  // the name belongs to another type
}

// The order of steps is the point: a lookup that misses, then a registration, then the same lookup
// succeeding. Results remembered from before a registration must not outlive it.
TEST(Properties, LookupByNameFollowsCaseRulesAndLaterRegistrations) {
  class TBase : public TObject {
  public:
    int FA = 0, FB = 0, FC = 0;
    std::string FAction;
  };
  class TDerived : public TBase {
  public:
    int FD = 0;
  };
  // Published before its parent and with its own B, which is also declared in the base, to show
  // that the nearest declaration wins.
  PublishedClass<TDerived>("TLookupDerived", "TLookupBase").Property("D", &TDerived::FD).Property("B", &TDerived::FB);
  const TClassInfo* derived = FindClassInfo("TLookupDerived");
  ASSERT_NE(derived, nullptr);
  // Looked up before its parent is published, and again after.
  EXPECT_EQ(GetPropInfo(*derived, "A"), nullptr);
  PublishedClass<TBase>("TLookupBase")
      .Property("A", &TBase::FA)
      .Property("B", &TBase::FB)
      .Property("A\xc3\xa7\xc3\xa3o", &TBase::FAction);
  const TClassInfo* base = FindClassInfo("TLookupBase");
  ASSERT_NE(base, nullptr);
  struct Row {
    const char* name;
    const TClassInfo* owner;  // nullptr: not found
  };
  // The escaped bytes are the UTF-8 form of Ação. Changing the case of A or o still matches, but
  // the uppercase forms of ç and ã are different bytes and do not.
  const std::vector<Row> rows = {
      {"A", base},
      {"a", base},
      {"B", derived},  // the nearest declaration
      {"b", derived},
      {"d", derived},
      {"A\xc3\xa7\xc3\xa3o", base},
      {"a\xc3\xa7\xc3\xa3O", base},
      {"A\xc3\x87\xc3\x83O", nullptr},  // only ASCII letters match in any case
      {"A ", nullptr},
      {"", nullptr},
      {"C", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TPropInfo* prop = GetPropInfo(*derived, row.name);
    EXPECT_EQ(prop ? prop->Owner : nullptr, row.owner);
  }
  // A property published after the lookups is found by them.
  PublishedClass<TBase>("TLookupBase").Property("C", &TBase::FC);
  ASSERT_NE(GetPropInfo(*derived, "c"), nullptr);
  EXPECT_EQ(GetPropInfo(*derived, "c")->Owner, base);
  // Lookup climbs towards the parent and never goes down to a child.
  EXPECT_EQ(GetPropInfo(*base, "D"), nullptr);
}

// The dynamic type of the instance decides, and where it is not registered the search goes up to
// the nearest ancestor that is. Without one there is no class information, the property list is
// empty, and reading a property raises an error.
TEST(Properties, ClassOfAnInstance) {
  PublishCircle();
  TShape shape;
  TCircle circle;
  TUnpublishedCircle unpublished;
  TStranger stranger;
  EXPECT_EQ(ClassInfoOf(shape), FindClassInfo("TShape"));
  EXPECT_EQ(ClassInfoOf(circle), FindClassInfo("TCircle"));
  EXPECT_EQ(ClassInfoOf(unpublished), FindClassInfo("TCircle"));  // the nearest published ancestor
  EXPECT_EQ(ClassInfoOf(stranger), nullptr);
  EXPECT_TRUE(GetPropList(stranger).empty());
  EXPECT_TRUE(IsPublishedProp(unpublished, "radius"));
  EXPECT_FALSE(IsPublishedProp(shape, "Radius"));
  EXPECT_EQ(Try([&] { return Show(GetPropValue(stranger, "Name")); }), "!Property Name does not exist");
}

// Writes a value through the registry and reads it back, as names and as ordinals.
TEST(Properties, GetAndSetTable) {
  // The rows with 1,5 and 15/03/2024 can be parsed and shown only with these separators.
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  struct Row {
    const char* prop;
    Variant value;
    // The first text is the read with names for enumerations and sets, the second the read as
    // ordinals. When the write itself fails, the first holds the error text and the second goes
    // unused.
    std::string read, readOrdinal;
  };
  // Some rows change the value on its way through. Height runs the doubling setter, Letter keeps
  // the first character of xyz, and Styles turns names into bits, where fsBold and fsUnderline
  // make 1 + 4 = 5. The .5 in 45366.5 is half a day, so it reads as noon. Small accepts 255 and
  // refuses 256, the limit of its uint8_t field.
  const std::vector<Row> rows = {
      {"Name", "abc", "UnicodeString:abc", "UnicodeString:abc"},
      {"Width", 5, "Integer:5", "Integer:5"},
      {"Width", "7", "Integer:7", "Integer:7"},
      {"Width", "x", "!Could not convert variant of type (UnicodeString) into type (Integer)", ""},
      {"Height", 4, "Integer:8", "Integer:8"},
      {"Visible", "False", "Boolean:False", "Boolean:False"},
      {"Visible", 1, "Boolean:True", "Boolean:True"},
      {"Align", "ALCLIENT", "UnicodeString:alClient", "Integer:2"},
      {"Align", 1, "UnicodeString:alTop", "Integer:1"},
      {"Align", "alBogus", "!Invalid property element: alBogus", ""},
      {"Issued", "15/03/2024", "Date:15/03/2024", "Date:15/03/2024"},
      {"Issued", 45366.5, "Date:15/03/2024 12:00:00", "Date:15/03/2024 12:00:00"},
      {"Styles", "fsBold, fsUnderline", "UnicodeString:fsBold,fsUnderline", "LongWord:5"},
      {"Styles", "[fsItalic]", "UnicodeString:fsItalic", "LongWord:2"},
      {"Styles", "[]", "UnicodeString:", "LongWord:0"},
      {"Styles", 3, "UnicodeString:fsBold,fsItalic", "LongWord:3"},
      {"Styles", "fsBold,fsBad", "!Invalid property element: fsBad", ""},
      {"Price", "1,5", "Currency:1,5", "Currency:1,5"},
      {"Tag", Null(), "Null", "Null"},
      {"Tag", "x", "UnicodeString:x", "UnicodeString:x"},
      {"Big", "5000000000", "Int64:5000000000", "Int64:5000000000"},
      {"Letter", "xyz", "UnicodeString:x", "UnicodeString:x"},
      {"Small", 255, "Byte:255", "Byte:255"},
      {"Small", 256, "!Variant overflow", ""},
      {"Area", 1, "!Property Area is read-only", ""},
      {"OnChange", 1, "!Invalid property type: TNotifyEvent", ""},
      {"Missing", 1, "!Property Missing does not exist", ""},
  };
  for (const Row& row : rows) {
    // A fresh object per row keeps one write from affecting the next.
    TShape shape;
    // Empty when the write went through; otherwise the error text, which ends the row, as there is
    // nothing to read back.
    const std::string written = Try([&] {
      SetPropValue(shape, row.prop, row.value);
      return std::string();
    });
    if (!written.empty()) {
      EXPECT_EQ(written, row.read) << row.prop << " := " << Show(row.value);
      continue;
    }
    EXPECT_EQ(Try([&] { return Show(GetPropValue(shape, row.prop)); }), row.read) << row.prop;
    EXPECT_EQ(Try([&] { return Show(GetPropValue(shape, row.prop, false)); }), row.readOrdinal) << row.prop;
  }

  TShape shape;
  shape.FWidth = 3;
  shape.SetHeight(2);
  // SetHeight(2) stores 4, so the computed area is 3 * 4 = 12.
  EXPECT_EQ(GetPropValue(shape, "Area").AsInteger(), 12);
  EXPECT_EQ(Try([&] { return Show(GetPropValue(shape, "OnChange")); }), "!Invalid property type: TNotifyEvent");
}

TEST(Properties, ObjectProperties) {
  TShape shape;
  TCircle child;
  TStranger stranger;
  // A TCircle is accepted where the property is typed TShape, because it derives from it. The
  // stranger below is also a TObject but no shape, and has to be refused before it is stored in a
  // TShape pointer.
  SetPropValue(shape, "Child", Variant::FromObject(&child));
  EXPECT_EQ(shape.FChild, &child);
  EXPECT_EQ(GetPropValue(shape, "Child").AsObject(), &child);
  EXPECT_EQ(Try([&] {
              SetPropValue(shape, "Child", Variant::FromObject(&stranger));
              return std::string();
            }),
            "!Invalid class typecast");
  // Zero stands for nil and clears the reference.
  SetPropValue(shape, "Child", Variant(0));
  EXPECT_EQ(shape.FChild, nullptr);
  EXPECT_EQ(Show(GetPropValue(shape, "Child")), "Object:nil");
}

// A property without a rule counts as stored. A rule can be a member function, a constant or a
// callable, and it is evaluated on the instance at each query, so filling FNotes changes the
// answer for Notes.
TEST(Properties, StoredRulesAndDefaults) {
  PublishCircle();
  TShape shape;
  EXPECT_FALSE(IsStoredProp(shape, "Notes"));
  shape.FNotes = "note";
  EXPECT_TRUE(IsStoredProp(shape, "notes"));
  EXPECT_TRUE(IsStoredProp(shape, "Name"));
  EXPECT_FALSE(IsStoredProp(shape, "Secret"));
  EXPECT_THROW(IsStoredProp(shape, "Missing"), EPropertyError);

  TCircle circle;
  // True because the radius starts at 1; setting it to 0 turns the rule on the redeclared Visible.
  // The second query passes the property record in place of its name.
  EXPECT_TRUE(IsStoredProp(circle, "Visible"));
  circle.FRadius = 0;
  EXPECT_FALSE(IsStoredProp(circle, *GetPropInfo(circle, "Visible")));

  const TPropInfo& width = *GetPropInfo("TShape", "Width");
  // HasDefault tells a declared default from none at all, as for Name.
  EXPECT_TRUE(width.HasDefault);
  EXPECT_TRUE(width.Default == Variant(10));
  EXPECT_TRUE(GetPropInfo("TShape", "Visible")->Default == Variant(true));
  EXPECT_FALSE(GetPropInfo("TShape", "Name")->HasDefault);
}

// Lookups by ordinal answer an empty name when out of range, and lookups by name answer -1,
// without raising. Only parsing a set raises, on an empty or unknown element between commas.
// Brackets and spaces are optional when reading a set; writing adds brackets on request.
TEST(Properties, EnumerationAndSetText) {
  const TTypeInfo& align = *PublishedType(TAlign{});
  EXPECT_EQ(GetEnumName(align, 2), "alClient");
  EXPECT_EQ(GetEnumName(align, 3), "");
  EXPECT_EQ(GetEnumName(align, -1), "");
  EXPECT_EQ(GetEnumValue(align, "altop"), 1);
  EXPECT_EQ(GetEnumValue(align, "alLeft"), -1);
  EXPECT_EQ(GetEnumValue(*BooleanType(), "TRUE"), 1);

  EXPECT_EQ(SetToString(*kFontStyles, 0b101), "fsBold,fsUnderline");
  EXPECT_EQ(SetToString(*kFontStyles, 0b101, true), "[fsBold,fsUnderline]");
  EXPECT_EQ(SetToString(*kFontStyles, 0), "");
  EXPECT_EQ(SetToString(*kFontStyles, 0b1000), "");  // no member for the bit
  EXPECT_EQ(StringToSet(*kFontStyles, " [ fsUnderline , fsBold ] "), 0b101u);
  EXPECT_EQ(StringToSet(*kFontStyles, ""), 0u);
  EXPECT_THROW(StringToSet(*kFontStyles, "fsBold,,x"), EPropertyConvertError);
}

// Aliases widen the lookup by name and leave the name given for an ordinal alone: 2 is still
// Client. They belong to one type, so TOtherKind does not know them although its elements have the
// same names.
TEST(Properties, EnumerationAliasesOnlyAddLookups) {
  const PTypeInfo layout = EnumType("TLayoutKind", {"None", "Top", "Client"});
  const PTypeInfo other = EnumType("TOtherKind", {"None", "Top", "Client"});
  AddEnumElementAliases(layout, {"lkNone", "lkTop"});
  // The last argument is the ordinal of the first alias, so lkClient means 2; without it the
  // aliases count from 0.
  AddEnumElementAliases(layout, {"lkClient"}, 2);
  EXPECT_EQ(GetEnumValue(*layout, "lkTop"), 1);
  EXPECT_EQ(GetEnumValue(*layout, " LKCLIENT "), 2);
  EXPECT_EQ(GetEnumValue(*layout, "Client"), 2);
  EXPECT_EQ(GetEnumName(*layout, 2), "Client");
  EXPECT_EQ(GetEnumValue(*other, "lkTop"), -1);

  RemoveEnumElementAliases(layout);
  EXPECT_EQ(GetEnumValue(*layout, "lkTop"), -1);
  EXPECT_EQ(GetEnumValue(*layout, "Top"), 1);
}

namespace {

// The pure virtual function makes it impossible to construct, so publishing it cannot supply a
// factory.
class TAbstractShape : public TObject {
public:
  virtual int Sides() const = 0;
};

// The two handlers differ in signature, which lets a test offer one event the other's handler
// type.
class TSquare : public TAbstractShape {
public:
  int Sides() const override { return 4; }
  std::function<void(TObject*)> FOnClick;
  std::function<void(TObject*, int)> FOnResize;
};

// Its only declared constructor needs an argument, so there is no default one to build a factory
// from.
class TNeedsArgument : public TObject {
public:
  explicit TNeedsArgument(int size) : FSize(size) {}
  int FSize;
};

// The && operators convert each registration to bool and run them from left to right, the abstract
// parent before TSquare. OnListedOnly names no field, so it has nowhere to keep a handler.
const bool kFactoriesPublished = PublishedClass<TAbstractShape>("TAbstractShape") &&
                                 PublishedClass<TSquare>("TSquare", "TAbstractShape")
                                     .Event("OnClick", &TSquare::FOnClick)
                                     .Event("OnResize", &TSquare::FOnResize, "TResizeEvent")
                                     .Event("OnListedOnly") &&
                                 PublishedClass<TNeedsArgument>("TNeedsArgument");

}  // namespace

// A class known only by name is made through its factory: a default
// constructor gives one, an abstract class or one without a default
// constructor has none until one is supplied.
TEST(Properties, FactoriesMakeInstancesByName) {
  ASSERT_TRUE(kFactoriesPublished);
  const TClassInfo* square = FindClassInfo("tsquare");
  ASSERT_NE(square, nullptr);
  ASSERT_TRUE(square->CanCreate());
  // The factory hands back a TObject that the caller must delete; the cast below confirms its real
  // type.
  std::unique_ptr<TObject> made(square->CreateInstance());
  ASSERT_NE(dynamic_cast<TSquare*>(made.get()), nullptr);
  EXPECT_EQ(ClassInfoOf(*made), square);

  const TClassInfo* abstract = FindClassInfo("TAbstractShape");
  EXPECT_FALSE(abstract->CanCreate());
  EXPECT_EQ(quil::test::MessageOf([&] { abstract->CreateInstance(); }), "Cannot create an instance of TAbstractShape");
  EXPECT_FALSE(FindClassInfo("TNeedsArgument")->CanCreate());
  // Publishing the same class again only adds the factory to its entry. The 7 shows that the
  // supplied function made the object.
  PublishedClass<TNeedsArgument>("TNeedsArgument").Factory([] { return new TNeedsArgument(7); });
  std::unique_ptr<TObject> sized(FindClassInfo("TNeedsArgument")->CreateInstance());
  EXPECT_EQ(dynamic_cast<TNeedsArgument&>(*sized).FSize, 7);
}

// An event property takes a handler of its own type, or none to clear it;
// it is listed with its kind and never read or written as a value.
TEST(Properties, EventsTakeAndClearHandlers) {
  TSquare square;
  int clicks = 0;
  // std::any matches on the exact type held, so the lambda is wrapped in the event's std::function
  // type first; the bare lambda would be another type.
  SetMethodProp(square, "OnClick", std::any(std::function<void(TObject*)>([&clicks](TObject*) { ++clicks; })));
  ASSERT_TRUE(static_cast<bool>(square.FOnClick));
  square.FOnClick(&square);
  EXPECT_EQ(clicks, 1);
  // An empty std::any clears the handler, and the event name matches in any case.
  SetMethodProp(square, "onclick", std::any());
  EXPECT_FALSE(static_cast<bool>(square.FOnClick));

  // The signature is checked even though the handler is empty: OnResize expects a second int
  // parameter.
  EXPECT_EQ(
      quil::test::MessageOf([&] { SetMethodProp(square, "OnResize", std::any(std::function<void(TObject*)>())); }),
      "Invalid property type: TResizeEvent");
  // With no field behind it, the event refuses even a request to clear it.
  EXPECT_EQ(quil::test::MessageOf([&] { SetMethodProp(square, "OnListedOnly", std::any()); }),
            "Property OnListedOnly is read-only");
  TShape shape;
  // Name exists but is no event, so the complaint is about its type; an unknown name has its own
  // message.
  EXPECT_EQ(quil::test::MessageOf([&] { SetMethodProp(shape, "Name", std::any()); }), "Invalid property type: string");
  EXPECT_EQ(quil::test::MessageOf([&] { SetMethodProp(shape, "OnNothing", std::any()); }),
            "Property OnNothing does not exist");
  const TPropInfo* click = GetPropInfo(square, "OnClick");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->Kind(), tkMethod);
  EXPECT_THROW(GetPropValue(square, *click), EPropertyError);
}
