// The value handle (bound, pending, detached) and path access.
#include <gtest/gtest.h>

#include "foundation/json/Json.h"
#include "tests/foundation/json/JsonTesting.h"

using namespace quil;

namespace {

using test::ParseObject;

// Runs fn and turns its outcome into text, so that a test can compare one string. Cast errors get
// the prefix "cast: " to tell them from path errors, and a call that succeeds gives "(no error)".
// Exceptions of unrelated types pass through and fail the test.
template <class Fn>
std::string PathError(Fn fn) {
  try {
    fn();
  } catch (const EJsonPathException& e) {
    return e.Message();
  } catch (const EJsonCastException& e) {
    return "cast: " + e.Message();
  }
  return "(no error)";
}

}  // namespace

TEST(JsonHandle, PendingHandlesCreateMembersOnlyWhenWritten) {
  TJsonObject o;
  // The handle remembers where the member would go. Reading it yields empty defaults and leaves
  // the object at zero members; the first SetValue adds "x".
  TJsonDataValueHelper x = o.Values("x");
  EXPECT_TRUE(x.IsPending());
  EXPECT_TRUE(x.IsNull());
  EXPECT_EQ(x.Typ(), jdtNone);
  EXPECT_EQ(x.AsString(), "");
  EXPECT_EQ(x.AsInt(), 0);
  EXPECT_EQ(o.Count(), 0);
  x.SetValue("text");
  EXPECT_EQ(o.ToJSON(), R"({"x":"text"})");
  // Asking a pending handle for a container creates the member.
  o.Values("list").AsArray()->Add(int32_t{1});
  o.Values("obj").AsObject()->SetBool("b", true);
  EXPECT_EQ(o.ToJSON(), R"({"x":"text","list":[1],"obj":{"b":true}})");
  o.SetValues("n", 5);
  o.SetValues("f", 2.5);
  o.SetValues("s", "str");
  o.SetValues("nul", nullptr);
  // Day zero of TDateTime is midnight on 1899-12-30, which explains the date in the expected text.
  o.SetValues("d", TJsonDataValueHelper::FromUtcDateTime(0));
  EXPECT_EQ(
      o.ToJSON(),
      R"({"x":"text","list":[1],"obj":{"b":true},"n":5,"f":2.5,"s":"str","nul":null,"d":"1899-12-30T00:00:00.000Z"})");
}

TEST(JsonHandle, DetachedRulesDifferFromCells) {
  // A detached handle gives 0 for text that is not a whole integer, while a cell of an object
  // raises for "12ab" and cuts "12.7" to 12. AsFloat raises even when detached.
  const TJsonDataValueHelper digitsAndLetters("12ab");
  EXPECT_EQ(digitsAndLetters.AsInt(), 0);
  EXPECT_EQ(digitsAndLetters.AsLong(), 0);
  EXPECT_THROW(digitsAndLetters.AsFloat(), EConvertError);
  auto o = ParseObject(R"({"v":"12ab","w":"12.7"})");
  EXPECT_THROW(o->GetInt("v"), EConvertError);
  EXPECT_EQ(o->GetInt("w"), 12);
  EXPECT_EQ(TJsonDataValueHelper("12.7").AsInt(), 0);

  struct Case {
    TJsonDataValueHelper Handle;
    const char* Text;
    int32_t Int;
    double Float;
    bool Bool;
  };
  // 4294967297 is 2^32 + 1, so its low 32 bits leave 1 as the int. 2.75 is cut to 2, not rounded.
  // The text "true" counts as true for AsBool but as 0 for AsInt.
  const Case cases[] = {
      {TJsonDataValueHelper(), "", 0, 0, false},
      {TJsonDataValueHelper(int32_t{-7}), "-7", -7, -7, true},
      {TJsonDataValueHelper(int64_t{4294967297}), "4294967297", 1, 4294967297.0, true},
      {TJsonDataValueHelper(2.75), "2.75", 2, 2.75, true},
      {TJsonDataValueHelper(true), "true", 1, 1, true},
      {TJsonDataValueHelper("true"), "true", 0, 0, true},
      {TJsonDataValueHelper(nullptr), "", 0, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.Handle.AsString(), c.Text);
    EXPECT_EQ(c.Handle.AsInt(), c.Int) << c.Text;
    // Text is left out because AsFloat can raise for it, as "12ab" did above. The Float given for
    // the "true" text is therefore not checked.
    if (c.Handle.Typ() != jdtString) {
      EXPECT_EQ(c.Handle.AsFloat(), c.Float) << c.Text;
    }
    EXPECT_EQ(c.Handle.AsBool(), c.Bool) << c.Text;
  }
  EXPECT_TRUE(TJsonDataValueHelper(nullptr).IsNull());
  EXPECT_FALSE(TJsonDataValueHelper(0).IsNull());
}

TEST(JsonHandle, StoringABoundHandleCopiesTheMember) {
  auto o = ParseObject(R"({"a":{"b":[1,2]}})");
  // The copy is deep: the 3 added to "a" afterwards does not show up in "c".
  o->SetValues("c", o->Values("a"));
  o->GetObject("a")->GetArray("b")->Add(int32_t{3});
  EXPECT_EQ(o->ToJSON(), R"({"a":{"b":[1,2,3]},"c":{"b":[1,2]}})");
  // A member stored into its own parent's cell survives the overwrite.
  o->SetValues("a", o->GetObject("a")->Values("b"));
  EXPECT_EQ(o->ToJSON(), R"({"a":[1,2,3],"c":{"b":[1,2]}})");
  // No delete is needed, as the cell owns the array once it is stored.
  TJsonArray* fresh = new TJsonArray;
  fresh->Add("owned");
  o->SetValues("c", fresh);  // a detached container passes to the cell
  EXPECT_EQ(o->ToJSON(), R"({"a":[1,2,3],"c":["owned"]})");
  TJsonArray& a = *o->GetArray("a");
  a.SetValues(0, "x");
  EXPECT_EQ(a.Values(0).AsString(), "x");
  // The array has three elements, so index 3 is the first one past its end.
  EXPECT_THROW(a.Values(3), EStringListError);
}

TEST(JsonPath, ReadingCreatesIntermediateObjects) {
  TJsonObject o;
  // Even a read creates "a" and "b" on the way. Only the last name stays pending until something
  // is written to it.
  TJsonDataValueHelper c = o.Path("a.b.c");
  EXPECT_TRUE(c.IsPending());
  EXPECT_EQ(o.ToJSON(), R"({"a":{"b":{}}})");
  o.SetPath("a.b.c", 1);
  EXPECT_EQ(o.ToJSON(), R"({"a":{"b":{"c":1}}})");
  EXPECT_EQ(o.Path("a.b.c").AsInt(), 1);
}

TEST(JsonPath, Errors) {
  auto o = ParseObject(R"({"a":[10,20],"n":null,"five":5,"objs":[{"x":1},null]})");
  EXPECT_EQ(PathError([&] { o->Path("a[2]"); }), "JSON path index out of bounds (2) \"a[2]\"");
  EXPECT_EQ(o->Path("a[1]").AsInt(), 20);
  // The message quotes the path only up to the character where parsing stopped, not the whole
  // path.
  EXPECT_EQ(PathError([&] { o->Path("a[x]"); }), "Invalid JSON path \"a[x\"");
  EXPECT_EQ(PathError([&] { o->Path("a[1"); }), "Invalid JSON path \"a[1\"");
  TJsonObject fresh;
  // Steps are carried out while the path is parsed, so "m" already exists when the second dot
  // fails, and it is not removed again.
  EXPECT_EQ(PathError([&] { fresh.Path("m..b"); }), "Invalid JSON path \"m..\"");
  EXPECT_EQ(fresh.ToJSON(), R"({"m":{}})");
  EXPECT_EQ(PathError([&] { o->Path(".a"); }), "Invalid JSON path \".\"");
  EXPECT_EQ(PathError([&] { o->Path("a[0][1]"); }), "Invalid JSON path \"a[0][\"");
  // One name below a null value gives a null handle that is not pending. A further step raises.
  TJsonDataValueHelper empty = o->Path("n.b");
  EXPECT_TRUE(empty.IsNull());
  EXPECT_FALSE(empty.IsPending());
  EXPECT_EQ(PathError([&] { o->Path("n.b.c"); }), "JSON path contains null value (\"n\")");
  EXPECT_EQ(PathError([&] { o->Path("five.b"); }), "cast: Cannot cast Integer into Object");
  EXPECT_EQ(PathError([&] { o->Path("five[0]"); }), "cast: Cannot cast Integer into Array");
  EXPECT_EQ(o->Path("objs[0].x").AsInt(), 1);
  EXPECT_TRUE(o->Path("objs[1].x").IsNull());
  // Reading this same path just gave null, but a write has no object to store into and raises.
  EXPECT_EQ(PathError([&] { o->SetPath("objs[1].x", 2); }), "JSON path contains null value (\"objs[1].x\")");
  // After "]" a name continues in the same object: a[0]five is the member five.
  EXPECT_EQ(o->Path("a[0]five").AsInt(), 5);
  // The empty path is the object itself.
  EXPECT_EQ(o->Path("").AsObject(), o.get());
}

TEST(JsonPath, IndexedWritesAndMissingArrays) {
  TJsonObject o;
  EXPECT_EQ(PathError([&] { o.SetPath("list[0]", 1); }), "JSON path index out of bounds (0) \"list[0]\"");
  EXPECT_EQ(o.ToJSON(), R"({"list":[]})");  // what the path created stays
  // Writing through a path does not make the empty list longer, as the failed write to index 0
  // showed, so the slots must exist first.
  o.GetArray("list")->SetCount(2);
  o.SetPath("list[1]", "b");
  // Ownership of the new object passes to the cell, and the next path can then step into it to set
  // "k".
  o.SetPath("list[0]", TJsonDataValueHelper(new TJsonObject));
  o.SetPath("list[0].k", true);
  EXPECT_EQ(o.ToJSON(), R"({"list":[{"k":true},"b"]})");
}
