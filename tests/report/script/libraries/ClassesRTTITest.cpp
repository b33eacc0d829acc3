// The base-classes library through scripts: its registrations, each bound
// class's members, the objects scripts own, and the handlers' fall-backs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/FmxObject.h"
#include "report/engine/bindings/ReportRTTI.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/DialogsRTTI.h"
#include "report/script/libraries/FormsRTTI.h"
#include "report/script/libraries/GeometryWrappers.h"
#include "report/script/libraries/GraphicsRTTI.h"
#include "report/script/libraries/IniRTTI.h"
#include "report/script/libraries/ScriptLibrary.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

// Puts the base-classes library on top of the built-in functions module that SysScripts leaves
// alone in the list. Most tests hand a whole script to Pas and compare everything it showed, so an
// expected string is read as one line per ShowMessage, with a final "raised: ..." when the script
// stopped on an exception. Tests that need a host object in scope or a handler to call build the
// script themselves.
class ClassesRTTI : public test::SysScripts {
protected:
  // The base SetUp comes first because it saves the module list and then clears it: a library
  // started earlier would be both saved and thrown away. Started here, it is dropped again when
  // TearDown restores the saved list.
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
  }

  // A PascalScript program: what ShowMessage showed, or the error.
  std::string Pas(const std::string& Text) { return Run("PascalScript", Text); }
};

// Checks the registrations by asking a script for them, first the constants by value and then each
// class by its ancestor and a sample of its members.
TEST_F(ClassesRTTI, RegistersConstantsEnumerationsAndClassesInOrder) {
  // The constants must combine as bits: 65280 or 32 is 65312.
  EXPECT_EQ(Eval("fmCreate or fmShareDenyWrite").AsInteger(), 65312);
  const std::pair<const char*, int> constants[] = {
      {"fmCreate", 65280},      {"fmOpenRead", 0},        {"fmOpenWrite", 1},      {"fmOpenReadWrite", 2},
      {"fmShareExclusive", 16}, {"fmShareDenyWrite", 32}, {"fmShareDenyNone", 64}, {"soFromBeginning", 0},
      {"soFromCurrent", 1},     {"soFromEnd", 2},         {"dupIgnore", 0},        {"dupAccept", 1},
      {"dupError", 2},          {"poPortrait", 0},        {"poLandscape", 1},
  };
  // Compared as text so that a missing constant, for which Eval returns an error string, shows
  // that message in the failure.
  for (const auto& [name, value] : constants) EXPECT_EQ(VarToStr(Eval(name)), std::to_string(value)) << name;

  // The text can stay empty and uncompiled: MakeSysScript has already called AddRTTI, which fills
  // in the classes.
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  const std::pair<const char*, const char*> classes[] = {
      {"TObject", ""},
      {"TPersistent", "TObject"},
      {"TCollectionItem", "TPersistent"},
      {"TCollection", "TPersistent"},
      {"TList", "TObject"},
      {"TStrings", "TPersistent"},
      {"TStringList", "TStrings"},
      {"TStream", "TObject"},
      {"TFileStream", "TStream"},
      {"TMemoryStream", "TStream"},
      {"TComponent", "TPersistent"},
      {"TzkwRectF", "TPersistent"},
      {"TzkwMatrix", "TPersistent"},
      {"TzkwPointF", "TPersistent"},
      {"TzkwVector", "TPersistent"},
      {"TFmxObject", "TComponent"},
      {"TzkwXMLItem", "TObject"},
      {"TzkwXMLDocument", "TObject"},
  };
  for (const auto& [name, ancestor] : classes) {
    TzkwClassVariable* c = script->FindClass(name);
    // An assertion that ends the test, since the next line and the member checks further down
    // dereference what FindClass returns.
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->Ancestor, ancestor) << name;
  }
  const std::pair<const char*, const char*> members[] = {
      {"TObject", "ClassName"},      {"TPersistent", "Assign"},
      {"TCollection", "Items"},      {"TList", "Remove"},
      {"TStrings", "Values"},        {"TStrings", "SaveToStream"},
      {"TStringList", "Duplicates"}, {"TStream", "CopyFrom"},
      {"TFileStream", "Create"},     {"TMemoryStream", "SaveToFile"},
      {"TComponent", "Owner"},       {"TFmxObject", "AnimateFloatWait"},
      {"TFmxObject", "Index"},       {"TzkwXMLItem", "Prop"},
      {"TzkwXMLDocument", "Root"},
  };
  // FindClass is not checked for null here; each class named in this table must also stand in the
  // one above, whose loop has proved it present.
  for (const auto& [name, member] : members) EXPECT_NE(script->FindClass(name)->Find(member), nullptr) << member;
  EXPECT_NE(script->FindClass("TzkwRectF")->Find("Left"), nullptr);
  EXPECT_NE(script->FindClass("TzkwMatrix")->Find("m32"), nullptr);
  EXPECT_NE(script->FindClass("TzkwVector")->Find("pW"), nullptr);
}

TEST_F(ClassesRTTI, AClassTheScriptHoldsKeepsItsFirstRegistration) {
  // SetUp has already started the library. The size of 2 below is the built-in functions plus this
  // library, so the second call added nothing.
  zkwStartClassesRTTI();  // once only
  EXPECT_EQ(zkwRTTIModules()->size(), 2u);
  EXPECT_EQ(zkwRTTIModules()->front(), zkwModuleClass<TzkwSysFunctions>);
  TzkwScript script;
  // The class is added by hand, without members, before AddRTTI brings in the library's own TList.
  // The same pointer afterwards and the missing Add show that the later registration neither
  // replaces the first nor merges its members into it.
  TzkwClassVariable* first = script.AddClass(FindClassInfo("TList"), "TObject");
  script.AddRTTI();
  EXPECT_EQ(script.FindClass("TList"), first);
  EXPECT_EQ(first->Find("Add"), nullptr);
}

TEST_F(ClassesRTTI, StringLists) {
  // The list is c=3, b=2, a=1 after the insert, and setting the absent name d appends d=4. Move(0,
  // 3) takes c=3 to the end, Delete(0) drops b=2 and the assignment turns a=1 into x, which leaves
  // x,d=4,c=3.
  EXPECT_EQ(Pas("var l: TStringList;\nbegin l := TStringList.Create; ShowMessage(l.ClassName);\n"
                "l.Add('b=2'); l.Add('a=1'); l.Insert(0, 'c=3'); ShowMessage(l.Count); ShowMessage(l[0]);\n"
                "ShowMessage(l.Names[1]); ShowMessage(l.Values['a']); l.Values['d'] := '4';\n"
                "ShowMessage(l.CommaText); ShowMessage(l.IndexOf('a=1')); ShowMessage(l.IndexOfName('d'));\n"
                "l.Move(0, 3); l.Delete(0); l.Strings[0] := 'x'; ShowMessage(l.CommaText);\n"
                "l.Text := 'z' + #13#10 + 'y'; ShowMessage(l.Count); l.CommaText := 'q,\"r s\"'; ShowMessage(l[1]);\n"
                "l.Clear; ShowMessage(l.Count); l.Free; end."),
            "TStringList\n3\nc=3\nb\n1\nc=3,b=2,a=1,d=4\n2\n3\nx,d=4,c=3\n2\nr s\n0\n");
}

// A list of a million lines grown at its head, rebuilt from its text and
// read as text a few hundred times under a deadline of 200 ms: far more work
// than any machine does within the deadline, in fewer steps than a budget of
// steps would notice.
TEST_F(ClassesRTTI, StringListWorkMeetsTheDeadline) {
  // Three characters doubled 20 times make 3 * 2^20 = 3145728 characters in 2^20 = 1048576 lines.
  const std::string pascal =
      "var l: TStringList; s, t: String; i: Integer;\n"
      "begin\n  s := 'ab' + #10;\n  for i := 1 to 20 do s := s + s;\n  l := TStringList.Create;\n  l.Text := s;\n";
  // Each case repeats one costly call: inserting at the head, which shifts every line, setting
  // Text, or reading it. Few script steps hide much native work, so a check of the clock between
  // cheap statements is not what is being measured.
  const std::pair<std::string, std::string> cases[] = {
      {"PascalScript", pascal + "  for i := 1 to 480 do l.Insert(0, 'x');\n  ShowMessage('finished');\nend."},
      {"PascalScript", pascal + "  for i := 1 to 400 do l.Text := s;\n  ShowMessage('finished');\nend."},
      {"C++Script",
       "TStringList l; string s; int i;\n"
       "{ s = \"ab\" + Chr(10); for (i = 0; i < 20; i++) s = s + s; l = new TStringList; l.Text = s;\n"
       "  for (i = 0; i < 320; i++) l.Insert(0, \"x\"); ShowMessage(\"finished\"); }"},
      {"BasicScript",
       "s = \"ab\" & Chr(10)\nfor i = 1 to 20\ns = s & s\nnext\nl = new TStringList\nl.Text = s\n"
       "for i = 1 to 400\nt = l.Text\nnext\nShowMessage(\"finished\")\n"},
  };
  // Whole strings are compared, so a script that got as far as showing "finished" fails even if it
  // raised later.
  for (const auto& [language, text] : cases)
    EXPECT_EQ(RunTimed(language, text, std::chrono::milliseconds(200)), "raised: Execution limit exceeded") << text;
}

TEST_F(ClassesRTTI, SortedListsFindWritesTheInsertionIndex) {
  // For an absent text Find returns False and still writes the index where it would go: maçã falls
  // between banana and pera, so 1. Adding uva again under dupIgnore leaves the count at 3. Sorted
  // is turned off before abacate is added, so that it is Sort that brings it to the front.
  EXPECT_EQ(Pas("var l: TStringList; i: Integer;\nbegin l := TStringList.Create; l.Add('pera'); l.Add('banana');\n"
                "l.Add('uva'); l.Sorted := True; ShowMessage(l.CommaText); ShowMessage(l.Sorted);\n"
                "ShowMessage(l.Find('maçã', i)); ShowMessage(i); ShowMessage(l.Find('uva', i)); ShowMessage(i);\n"
                "l.Duplicates := dupIgnore; l.Add('uva'); ShowMessage(l.Count); ShowMessage(l.Duplicates);\n"
                "l.Duplicates := dupError; ShowMessage(l.Duplicates); l.Sorted := False; l.Add('abacate'); l.Sort;\n"
                "ShowMessage(l[0]); l.Free; end."),
            "banana,pera,uva\nTrue\nFalse\n1\nTrue\n2\n3\n0\n2\nabacate\n");
  // The modes run from 0 to 2; a number outside them is refused when it is assigned.
  EXPECT_EQ(Pas("var l: TStringList;\nbegin l := TStringList.Create; l.Duplicates := 7; end."),
            "raised: Invalid duplicates mode: 7");
}

TEST_F(ClassesRTTI, StringListObjectsAreCheckedReferences) {
  // With b inserted at the head the objects are b, a, nil. After a is also put at index 2,
  // IndexOfObject still gives 1, the first match. Freeing a makes the list's entry read as nil
  // instead of leaving a dangling pointer.
  EXPECT_EQ(Pas("var l: TStringList; a, b: TStringList;\nbegin l := TStringList.Create; a := TStringList.Create;\n"
                "b := TStringList.Create; l.AddObject('a', a); l.InsertObject(0, 'b', b); l.Add('none');\n"
                "ShowMessage(l.IndexOfObject(a)); ShowMessage(l.Objects[1] = a); ShowMessage(l.Objects[2] = nil);\n"
                "l.Objects[2] := a; ShowMessage(l.IndexOfObject(a)); a.Free; ShowMessage(l.Objects[1] = nil);\n"
                "ShowMessage(TStringList(l.Objects[0]).Count); end."),
            "1\nTrue\nTrue\n1\nTrue\n0\n");
}

TEST_F(ClassesRTTI, Lists) {
  // Remove returns the index the object had, or -1 when it is absent. The list goes from a, b to
  // c, a, b; overwriting index 0 gives a, a, b, so the same object may stand twice, and removing b
  // returns 2. A nil entry is accepted as well.
  EXPECT_EQ(Pas("var l: TList; a, b, c: TStringList;\nbegin l := TList.Create; a := TStringList.Create;\n"
                "b := TStringList.Create; c := TStringList.Create;\n"
                "ShowMessage(l.Add(a)); ShowMessage(l.Add(b)); ShowMessage(l.Remove(c)); ShowMessage(l.Count);\n"
                "l.Insert(0, c); ShowMessage(l.IndexOf(b)); ShowMessage(l[0] = c); l[0] := a;\n"
                "ShowMessage(l.IndexOf(c)); ShowMessage(l.Remove(b)); l.Delete(0); ShowMessage(l.Count);\n"
                "l.Clear; ShowMessage(l.Count); l.Add(nil); ShowMessage(l[0] = nil); end."),
            "0\n1\n-1\n2\n2\nTrue\n-1\n2\n1\n0\nTrue\n");
  EXPECT_EQ(Pas("var l: TList;\nbegin l := TList.Create; l.Delete(3); end."), "raised: List index out of bounds (3)");
}

TEST_F(ClassesRTTI, Collections) {
  // Declared before the script, so it is destroyed after it: the script only refers to the
  // collection and does not own it.
  TCollection collection;
  collection.Add();
  collection.Add();
  // Freeing an item also takes it out of its collection, so the count falls from 2 to 1 with no
  // separate delete.
  std::unique_ptr<TzkwScript> script =
      MakeSysScript("PascalScript",
                    "begin ShowMessage(Col.Count); ShowMessage(Col[1].ClassName); Col[0].Free;\n"
                    "ShowMessage(Col.Count); Col.Clear; ShowMessage(Col.Count); end.");
  script->AddObject("Col", &collection);
  Output.clear();
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  script->Execute();
  EXPECT_EQ(Output, "2\nTCollectionItem\n1\n0\n");
}

TEST_F(ClassesRTTI, MemoryStreamsAndTheByteMapping) {
  // Each character is written as one byte and the count is capped by the text's length: 4 of
  // abcdef, then 3 for xé€ although 10 were asked for, 7 in all. Reading 4 from position 1 gives
  // bcdx, and the next read gets the 2 bytes left, the first being 233 for é. LoadFromStream takes
  // all 5 bytes of n, although n stands at its end after the copy, and leaves m at 0.
  EXPECT_EQ(Pas("var m, n: TMemoryStream; s: String;\nbegin m := TMemoryStream.Create;\n"
                "ShowMessage(m.Write('abcdef', 4)); ShowMessage(m.Write('xé€', 10)); ShowMessage(m.Size);\n"
                "ShowMessage(m.Seek(0, soFromEnd)); m.Position := 1; ShowMessage(m.Read(s, 4)); ShowMessage(s);\n"
                "ShowMessage(m.Read(s, 100)); ShowMessage(Length(s)); ShowMessage(Ord(s[1]));\n"
                "ShowMessage(m.Seek(-3, soFromCurrent)); ShowMessage(m.Read(s, 1)); ShowMessage(Ord(s[1]));\n"
                "n := TMemoryStream.Create; m.Position := 0; ShowMessage(n.CopyFrom(m, 5)); ShowMessage(n.Size);\n"
                "m.Clear; ShowMessage(m.Size); m.LoadFromStream(n); ShowMessage(m.Size); ShowMessage(m.Position);\n"
                "end."),
            "4\n3\n7\n7\n4\nbcdx\n2\n2\n233\n4\n1\n120\n5\n5\n0\n5\n0\n");
  // The origins are 0, 1 and 2, so 3 is the first invalid one.
  EXPECT_EQ(Pas("var m: TMemoryStream;\nbegin m := TMemoryStream.Create; m.Seek(0, 3); end."),
            "raised: Invalid seek origin: 3");
}

TEST_F(ClassesRTTI, FileStreamsCarryPositionsPast32Bits) {
  test::TempDir dir;
  const std::string file = dir.File("big.bin");
  // 3000000000 is beyond the largest signed 32-bit integer, 2147483647, and one byte written there
  // makes the size 3000000001. VarType 20 is varInt64, so the size reaches the script unnarrowed.
  // The memory stream's position is only set, with nothing written at that distance.
  EXPECT_EQ(Pas("var f: TFileStream; m: TMemoryStream;\nbegin f := TFileStream.Create('" + file +
                "', fmCreate or fmShareDenyWrite);\n"
                "ShowMessage(f.Seek(3000000000, soFromBeginning)); f.Write('z', 1); ShowMessage(f.Size);\n"
                "ShowMessage(f.Seek(0, soFromEnd)); ShowMessage(f.Position); ShowMessage(VarType(f.Size));\n"
                "f.Free; m := TMemoryStream.Create; m.Position := 2147483648; ShowMessage(m.Position); end."),
            "3000000000\n3000000001\n3000000001\n3000000001\n20\n2147483648\n");
  // Asks the file system rather than the stream, after the script has freed the stream.
  EXPECT_EQ(std::filesystem::file_size(file), 3000000001u);
  const std::string missing = dir.File("none/x.txt");
  const std::string raised =
      Pas("var f: TFileStream;\nbegin f := TFileStream.Create('" + missing + "', fmOpenRead); end.");
  // rfind with position 0 is a starts-with test. Only the prefix and the path are checked, not the
  // rest of the message.
  EXPECT_EQ(raised.rfind("raised: ", 0), 0u) << raised;
  EXPECT_NE(raised.find(missing), std::string::npos) << raised;
}

TEST_F(ClassesRTTI, FilesThroughListsStreamsAndDocuments) {
  test::TempDir dir;
  const std::string text = dir.File("t.txt"), copy = dir.File("c.txt"), xml = dir.File("d.xml");
  // The 10 bytes are um and dois, each followed by a two-byte line break: 4 + 6. After
  // SaveToStream the stream stands at its end, so the script rewinds it before the list loads from
  // it.
  EXPECT_EQ(Pas("var l: TStringList; m: TMemoryStream; d: TzkwXMLDocument; i: TzkwXMLItem;\n"
                "begin l := TStringList.Create; l.Add('um'); l.Add('dois'); l.SaveToFile('" +
                text +
                "');\n"
                "m := TMemoryStream.Create; m.LoadFromFile('" +
                text + "'); ShowMessage(m.Size); m.SaveToFile('" + copy +
                "');\n"
                "l.Clear; l.LoadFromFile('" +
                copy +
                "'); ShowMessage(l.CommaText); m.Clear; l.SaveToStream(m);\n"
                "m.Position := 0; l.Clear; l.LoadFromStream(m); ShowMessage(l.Count);\n"
                "d := TzkwXMLDocument.Create; d.Root.Name := 'raiz'; i := d.Root.Add; i.Name := 'item';\n"
                "i.Prop['valor'] := 'a<b'; d.SaveToFile('" +
                xml +
                "'); d.Free;\n"
                "d := TzkwXMLDocument.Create; d.LoadFromFile('" +
                xml +
                "'); ShowMessage(d.Root.Name); ShowMessage(d.Root[0].Prop['valor']);\n"
                "ShowMessage(d.Root.Count); end."),
            "10\num,dois\n2\nraiz\na<b\n1\n");
  // xmllint reads what the document wrote.
  const std::string checked = test::Run({"xmllint", "--xpath", "string(/raiz/item/@valor)", xml}).Output;
  // A raw < is not allowed in an attribute value, so an independent parser reading it back proves
  // it was escaped. The line break at the end is xmllint's, not part of the value.
  EXPECT_EQ(checked, "a<b\n");
}

TEST_F(ClassesRTTI, XMLItems) {
  // Find returns an index and ignores case: with c inserted before b, looking for B gives 1.
  // FindItem creates what it does not find, so asking for novo raises the count to 3. Setting b's
  // Text to attribute source makes x readable through Prop, and freeing b detaches it from a,
  // leaving 2.
  EXPECT_EQ(Pas("var a, b, c: TzkwXMLItem;\nbegin a := TzkwXMLItem.Create; a.Name := 'a'; b := a.Add; b.Name := 'b';\n"
                "c := TzkwXMLItem.Create; c.Name := 'c'; a.InsertItem(0, c); ShowMessage(a[0].Name);\n"
                "ShowMessage(a.Find('B')); ShowMessage(a.FindItem('novo').Name); ShowMessage(a.Count);\n"
                "ShowMessage(b.Parent = a); ShowMessage(b.Root = a); a.Data := 42; ShowMessage(a.Data);\n"
                "b.Text := 'x=\"1\"'; ShowMessage(b.Prop['x']); b.Free; ShowMessage(a.Count); a.Clear;\n"
                "ShowMessage(a.Count); a.Free; end."),
            "c\n1\nnovo\n3\nTrue\nTrue\n42\n1\n2\n0\n");
  EXPECT_EQ(Pas("var a: TzkwXMLItem;\nbegin a := TzkwXMLItem.Create; ShowMessage(a[0].Name); end."),
            "raised: List index out of bounds (0)");
  // Accepting this would make a cycle, and then walks up to the root or down the tree would not
  // end.
  EXPECT_EQ(Pas("var a: TzkwXMLItem;\nbegin a := TzkwXMLItem.Create; a.AddItem(a); end."),
            "raised: An element cannot be moved into itself or its own descendants");
  // The root belongs to its document, so a script that made the document still may not free the
  // root on its own.
  EXPECT_EQ(Pas("var d: TzkwXMLDocument;\nbegin d := TzkwXMLDocument.Create; d.Root.Free; end."),
            "raised: Cannot free TzkwXMLItem: the script does not own it");
}

TEST_F(ClassesRTTI, Components) {
  // Freeing the owner frees what it owns, and the script's variable b then reads as nil.
  EXPECT_EQ(Pas("var a, b: TComponent;\nbegin a := TComponent.Create(nil); b := TComponent.Create(a);\n"
                "ShowMessage(b.Owner = a); ShowMessage(a.Owner = nil); ShowMessage(b.ClassName);\n"
                "a.Free; ShowMessage(b = nil); end."),
            "True\nTrue\nTComponent\nTrue\n");
}

TEST_F(ClassesRTTI, UIObjectTree) {
  // The children are c, a, b after the insert and a, c, b after the exchange. BringToFront moves a
  // to the last index, 2, and SendToBack to 0; b.Index := 0 then gives b, a, c. RemoveObject takes
  // an object or, through the Variant holding 0, an index, which removes b. A duration of 0 sets
  // the property at once, and b needs its own Free because DeleteChildren no longer reaches it.
  EXPECT_EQ(
      Pas("var p, a, b, c: TFmxObject; l: TList; v: Variant;\n"
          "begin p := TFmxObject.Create(nil); a := TFmxObject.Create(nil); a.Name := 'a';\n"
          "b := TFmxObject.Create(nil); b.Name := 'b'; c := TFmxObject.Create(nil); c.Name := 'c';\n"
          "p.AddObject(a); p.AddObject(b); p.InsertObject(0, c); ShowMessage(c.Index); ShowMessage(a.Parent = p);\n"
          "p.Exchange(a, c); ShowMessage(a.Index); a.BringToFront; ShowMessage(a.Index); a.SendToBack;\n"
          "ShowMessage(a.Index); b.Index := 0; ShowMessage(a.Index); l := TList.Create; p.AddObjectsToList(l);\n"
          "ShowMessage(l.Count); p.RemoveObject(c); ShowMessage(c.Parent = nil); v := 0; p.RemoveObject(v);\n"
          "ShowMessage(b.Parent = nil); ShowMessage(a.Index); c.Parent := p; ShowMessage(c.Index);\n"
          "ShowMessage(p.FindStyleResource('x') = nil); p.LoadFromStream(nil); p.SaveToBinStream(nil);\n"
          "p.Tag := 1; p.AnimateFloat('Tag', 9, 0, 0, 0); ShowMessage(p.Tag);\n"
          "p.AnimateFloatWait('Tag', 4, 0, 2, 10); ShowMessage(p.Tag); p.StopPropertyAnimation('Tag');\n"
          "p.DeleteChildren; ShowMessage(a = nil); b.Free; end."),
      "0\nTrue\n0\n2\n0\n1\n3\nTrue\nTrue\n0\n1\nTrue\n9\n4\nTrue\n");
  // Type 2 passed in the script above, so 3 is the first number refused.
  EXPECT_EQ(Pas("var p: TFmxObject;\nbegin p := TFmxObject.Create(nil); p.AnimateFloat('Tag', 9, 1, 3, 0); end."),
            "raised: Invalid animation type: 3");
  // Likewise 10 was accepted as an interpolation and 11 is the first one past the range.
  EXPECT_EQ(Pas("var p: TFmxObject;\nbegin p := TFmxObject.Create(nil); p.AnimateFloat('Tag', 9, 1, 0, 11); end."),
            "raised: Invalid interpolation type: 11");
}

TEST_F(ClassesRTTI, ClonesBelongToTheScript) {
  // The clone carries the Tag but is another object. That q.Free succeeds shows the script owns
  // it, as Free raises for objects it does not own.
  EXPECT_EQ(
      Pas("var p, q: TFmxObject;\nbegin p := TFmxObject.Create(nil); p.Tag := 7; p.AddObject(TFmxObject.Create(nil));\n"
          "q := p.Clone(nil); ShowMessage(q.Tag); ShowMessage(q = p); ShowMessage(q.ClassName); q.Free; end."),
      "7\nFalse\nTFmxObject\n");
}

TEST_F(ClassesRTTI, GeometryWrappers) {
  // A new rectangle is all zeros, so its sides sum to 0. Coordinates are single precision: 0.1
  // comes back as 0,100000001490116, while 2.5 is exact. Assign copies the values but only between
  // wrappers of the same class, and what was shown before the exception stays in the result.
  EXPECT_EQ(Pas("var r, r2: TzkwRectF; m: TzkwMatrix; p: TzkwPointF; v: TzkwVector;\n"
                "begin r := TzkwRectF.Create; ShowMessage(FloatToStr(r.Left + r.Top + r.Right + r.Bottom));\n"
                "r.Right := 2.5; ShowMessage(FloatToStr(r.Right)); m := TzkwMatrix.Create; m.m32 := 3;\n"
                "ShowMessage(FloatToStr(m.m32)); p := TzkwPointF.Create; p.pY := 0.1; ShowMessage(FloatToStr(p.pY));\n"
                "v := TzkwVector.Create; v.pW := 1; ShowMessage(v.ClassName); r2 := TzkwRectF.Create; r2.Assign(r);\n"
                "ShowMessage(FloatToStr(r2.Right)); r.Free; r2.Assign(v); end."),
            "0\n2,5\n3\n0,100000001490116\nTzkwVector\n2,5\nraised: Cannot assign a TzkwVector to a TzkwRectF");
  // A record result is a new wrapper each time, owned by the script.
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  const TRectF rect{1, 2, 3, 4};
  // Both wrappers are made from the same rectangle, so they must differ as objects while holding
  // equal values.
  const Variant first = zkwRecordResult<TzkwRectF>(*script, rect);
  const Variant second = zkwRecordResult<TzkwRectF>(*script, rect);
  auto* a = first.AsObject<TzkwRectF>();
  auto* b = second.AsObject<TzkwRectF>();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->GetRect(), b->GetRect());
  // Writes through the pointer into the first wrapper's own record; the second wrapper and the
  // source rectangle must both keep their Left of 1.
  a->GetRectP()->Left = 9;
  EXPECT_EQ(b->GetRect().Left, 1);
  EXPECT_EQ(rect.Left, 1);
  EXPECT_TRUE(script->Owns(a));
  // From here a and b dangle and must not be touched; only the Variant may still be asked, because
  // it notices that its object is gone.
  script.reset();
  EXPECT_EQ(first.AsObject(), nullptr);  // freed with the script
}

TEST_F(ClassesRTTI, NilFreedAndForeignObjects) {
  // m is declared but never assigned, so a nil argument is reported the same way as a nil or freed
  // object whose method is called.
  EXPECT_EQ(Pas("var l: TStringList; m: TMemoryStream;\nbegin l := TStringList.Create; l.LoadFromStream(m); end."),
            "raised: Object is nil or freed");
  EXPECT_EQ(Pas("var l: TStringList;\nbegin l := TStringList.Create; l.Free; l.Add('x'); end."),
            "raised: Object is nil or freed");
  // Unlike Free in Delphi, which does nothing on nil, a script's Free raises.
  EXPECT_EQ(Pas("var l: TStringList;\nbegin l := nil; l.Free; end."), "raised: Object is nil or freed");
  // TStream and TStrings are registered as types for variables and parameters, but only their
  // descendants can be created.
  EXPECT_EQ(Pas("var s: TStream;\nbegin s := TStream.Create; end."), "raised: Cannot create an instance of TStream");
  EXPECT_EQ(Pas("var s: TStrings;\nbegin s := TStrings.Create; end."), "raised: Cannot create an instance of TStrings");
  // The cast is checked against the object's real class, so a stream never gets treated as a
  // string list.
  EXPECT_EQ(Pas("var l: TStringList;\nbegin l := TStringList(TMemoryStream.Create); l.Add('x'); end."),
            "raised: Invalid class typecast");
  TStringList foreign;
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "begin Lines.Free; end.");
  script->AddObject("Lines", &foreign);
  ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
  try {
    script->Execute();
    // Without this the test would pass silently if Free raised nothing.
    ADD_FAILURE() << "freed an object it does not own";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Cannot free TStringList: the script does not own it");
  }
}

TEST_F(ClassesRTTI, UnknownMembersGiveZero) {
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  // The handler is called directly, with member names in capitals, to reach its fall-back for
  // names it does not know.
  zkw_iclassesrtti::TFunctions functions(script.get());
  TStringList list;
  list.Add("x");
  const TClassInfo* strings = FindClassInfo("TStrings");
  EXPECT_EQ(VarType(functions.GetProp(&list, strings, "NOSUCH")), varInteger);
  EXPECT_EQ(functions.GetProp(&list, strings, "NOSUCH").AsInteger(), 0);
  // The class passed in picks the members, not the object: COUNT under another class gives 0,
  // although this list holds one line.
  EXPECT_EQ(functions.GetProp(&list, FindClassInfo("TPrinter"), "COUNT").AsInteger(), 0);
  // Setting an unknown member is ignored without an exception, and the list's text is unchanged.
  functions.SetProp(&list, strings, "NOSUCH", Variant(5));
  EXPECT_EQ(list.Text(), "x\r\n");
  EXPECT_EQ(functions.GetProp(&list, strings, "COUNT").AsInteger(), 1);
}

TEST_F(ClassesRTTI, WhatAScriptNeverFreesGoesWithIt) {
  // Taken before the script exists. Pas destroys its script before returning, so the count below
  // must be the same again.
  const size_t before = LiveObjectCount();
  // Each of the 20 rounds overwrites the variables, so the earlier objects are reachable only
  // through the script's ownership. The mix covers a list that holds itself, a list that refers to
  // a stream, and children that have a parent as well as the script, which must not be freed
  // twice.
  EXPECT_EQ(Pas("var i: Integer; l: TStringList; m: TMemoryStream; r: TzkwRectF; t: TList; x: TzkwXMLItem;\n"
                "p: TFmxObject;\nbegin for i := 1 to 20 do begin l := TStringList.Create; l.AddObject('s', l);\n"
                "m := TMemoryStream.Create; m.Write('abc', 3); r := TzkwRectF.Create; t := TList.Create; t.Add(m);\n"
                "x := TzkwXMLItem.Create; x.Add; p := TFmxObject.Create(nil); p.AddObject(TFmxObject.Create(nil));\n"
                "p.Clone(nil); end; ShowMessage('done'); end."),
            "done\n");
  EXPECT_EQ(LiveObjectCount(), before);
}

// Records the messages the UI would show.
class TMessageSeam : public TDialogSeam {
public:
  std::string Shown;
  void ShowMessage(const std::string& Text) override { Shown += Text + "\n"; }
  // The remaining members answer as if the user chose nothing, so that no test waits for a window.
  TModalResult MessageDlg(const std::string&, TMsgDlgType, TMsgDlgButtons) override { return mrNone; }
  TModalResult MessageDlgWithDetails(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons) override {
    return mrNone;
  }
  void ShowException(const std::string&) override {}
  bool ExecuteSave(TSaveDialog&) override { return false; }
  bool ExecuteOpen(TOpenDialog&) override { return false; }
  bool ExecutePrint(TCommonDialog&) override { return false; }
  bool InputQuery(const std::string&, const std::string&, std::string&) override { return false; }
  std::string InputBox(const std::string&, const std::string&, const std::string& Default) override { return Default; }
  TModalResult RunModal(TForm&) override { return mrNone; }
  int ChooseItem(const std::string&, const std::string&, const std::vector<std::string>&) override { return -1; }
};

TEST_F(ClassesRTTI, TheStartUpOrdersTheModulesAndShowsMessagesInTheUI) {
  // Drops what SetUp registered, so that the start-up builds the whole list itself.
  zkwRTTIModules()->clear();
  // Already in the list before the start-up, yet it ends up second: the built-in functions are put
  // in front of it.
  zkwAddRTTIModule(zkwModuleClass<TzkwRTTIModule>);
  zkwStartLibraries();
  // A repeated start must not add anything; seven is this test's own module plus six libraries.
  zkwStartLibraries();
  ASSERT_EQ(zkwRTTIModules()->size(), 7u);
  EXPECT_EQ((*zkwRTTIModules())[0], zkwModuleClass<TzkwSysFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[1], zkwModuleClass<TzkwRTTIModule>);
  EXPECT_EQ((*zkwRTTIModules())[2], zkwModuleClass<zkw_iclassesrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[3], zkwModuleClass<zkw_igraphicsrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[4], zkwModuleClass<zkw_iformsrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[5], zkwModuleClass<zkw_idialogsrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[6], zkwModuleClass<zkw_iinirtti::TFunctions>);
  TMessageSeam seam;
  {
    // Messages go to the seam only within this block. The script is declared after it and so is
    // destroyed while the seam is still in place.
    ScopedDialogSeam scoped(seam);
    std::unique_ptr<TzkwScript> script =
        MakeSysScript("PascalScript", "begin ShowMessage(FormatFloat('#,##0.00', 1234.5)); end.");
    ASSERT_TRUE(script->Compile()) << script->ErrorMsg();
    script->Execute();
  }
  // The text arriving here shows that the start-up routes ShowMessage to the dialogs. The
  // picture's comma and point stand for the grouping and decimal signs, which come out as
  // 1.234,50.
  EXPECT_EQ(seam.Shown, "1.234,50\n");
  zkwStopLibraries();
  // One stop undoes both starts and leaves the module that the test added itself.
  ASSERT_EQ(zkwRTTIModules()->size(), 1u);
}

// What the program's start-up does: the report's own module in its place,
// and scripts made afterwards know the report classes.
TEST_F(ClassesRTTI, TheProgramsStartUpPutsTheReportClassesInTheirPlace) {
  zkwRTTIModules()->clear();
  // Must come before zkwStartLibraries, which calls the start function at the right place in the
  // order, between the forms and the dialogs.
  zkwSetReportClassesLibrary(zkwStartReportRTTI, zkwStopReportRTTI);
  zkwStartLibraries();
  // Six libraries and the report module; this time the test adds none of its own, so the list is
  // empty after the stop.
  ASSERT_EQ(zkwRTTIModules()->size(), 7u);
  EXPECT_EQ((*zkwRTTIModules())[3], zkwModuleClass<zkw_iformsrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[4], zkwModuleClass<zkw_qdzclassrtti::TFunctions>);
  EXPECT_EQ((*zkwRTTIModules())[5], zkwModuleClass<zkw_idialogsrtti::TFunctions>);
  // Made after the start, since AddRTTI gives a script only the modules registered by then.
  std::unique_ptr<TzkwScript> script = MakeSysScript("PascalScript", "");
  TzkwClassVariable* report = script->FindClass("TqdzReport");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Ancestor, "TqdzComponent");
  // The wide list stands on the base classes, which came first.
  EXPECT_NE(script->FindClass("TWideStrings"), nullptr);
  // The script goes before the libraries it was built from are stopped.
  script.reset();
  zkwStopLibraries();
  EXPECT_TRUE(zkwRTTIModules()->empty());
  // The setting is global and is not restored by TearDown; left in place it would add a module to
  // the next start-up and upset the count in the test above.
  zkwSetReportClassesLibrary(nullptr, nullptr);
}

}  // namespace
}  // namespace quil
