// The wide string list: line breaks, the replacing Insert and quiet
// indexes, the byte-order mark of streams and files (python3 reads the
// files as UTF-16), and its property-stream form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/core/WideStrings.h"
#include "tests/common/Errors.h"
#include "tests/common/FileTraps.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

using Lines = std::vector<std::string>;

TEST(WideStrings, LineBreaks) {
  struct Case {
    std::string Text;
    Lines Expected;
  };
  const std::vector<Case> cases = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\n", {"a"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\u2028b", {"a", "b"}},
      {"a\r\n\u2028b", {"a", "b"}},
      {"a\u2028\r\nb", {"a", "", "b"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {std::string("\0x", 2), {""}},
      {"", {}},
      {"ação\npreço", {"ação", "preço"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.Text));
    TqdzWideStrings list;
    list.Add("old");
    list.SetTextStr(c.Text);
    EXPECT_EQ(list.ToVector(), c.Expected);
  }
  TqdzWideStrings list;
  list.SetText("a\r\nb");
  EXPECT_EQ(list.GetTextStr(), "a\r\nb\r\n");
  list.Clear();
  EXPECT_EQ(list.GetTextStr(), "");
}

TEST(WideStrings, IndexesInsertAndObjects) {
  TObject first, second;
  TqdzWideStrings list;
  EXPECT_EQ(list.AddObject("zero", &first), 0);
  EXPECT_EQ(list.Add("one"), 1);
  EXPECT_EQ(list.Add("two"), 2);
  EXPECT_EQ(list.GetObject(1), nullptr);

  // Insert replaces in place, the object stays; at Count it appends.
  list.Insert(0, "ZERO");
  EXPECT_EQ(list.ToVector(), (Lines{"ZERO", "one", "two"}));
  EXPECT_EQ(list.GetObject(0), &first);
  list.Put(2, "TWO");
  list.Insert(3, "three");
  EXPECT_EQ(list.ToVector(), (Lines{"ZERO", "one", "TWO", "three"}));
  list.InsertObject(1, "ONE", &second);
  EXPECT_EQ(list.GetObject(1), &second);
  for (const int index : {5, -1}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(test::MessageOf([&] { list.Insert(index, "x"); }), "Wide String Out of Bounds");
    EXPECT_EQ(test::MessageOf([&] { list.Put(index, "x"); }), "Wide String Out of Bounds");
  }
  TStrings& base = list;
  base.Insert(0, "through the base");
  EXPECT_EQ(list.Get(0), "through the base");
  EXPECT_EQ(list.GetObject(0), &first);

  // Out of range, quietly nothing.
  EXPECT_EQ(list.Get(-1), "");
  EXPECT_EQ(list.Get(4), "");
  EXPECT_EQ(list.GetObject(10), nullptr);
  list.PutObject(10, &first);
  EXPECT_EQ(list.Count(), 4);
  EXPECT_THROW(list.Delete(4), EListError);
  list.Delete(0);
  EXPECT_EQ(list.ToVector(), (Lines{"ONE", "TWO", "three"}));

  // IndexOf minds letter case.
  EXPECT_EQ(list.IndexOf("TWO"), 1);
  EXPECT_EQ(list.IndexOf("two"), -1);
  // Values come from the base list.
  list.Add("Name=Value");
  EXPECT_EQ(list.Values("name"), "Value");
}

TEST(WideStrings, AssignBothWays) {
  TObject object;
  TStringList plain;
  plain.SetDelimiter(';');
  plain.AddObject("a", &object);
  plain.Add("ç");
  TqdzWideStrings wide;
  wide.Add("old");
  wide.Assign(plain);
  EXPECT_EQ(wide.ToVector(), (Lines{"a", "ç"}));
  EXPECT_EQ(wide.GetObject(0), &object);
  EXPECT_EQ(wide.Delimiter(), ',');

  TqdzWideStrings other;
  other.Assign(wide);
  EXPECT_EQ(other.ToVector(), wide.ToVector());
  other.Assign(other);
  EXPECT_EQ(other.Count(), 2);

  TStringList back;
  back.Add("old");
  wide.AssignTo(back);
  EXPECT_EQ(back.ToVector(), (Lines{"a", "ç"}));
  EXPECT_EQ(back.GetObject(0), &object);
}

std::string Utf16(std::u16string_view Text) {
  std::string bytes;
  for (const char16_t unit : Text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(WideStrings, StreamsAndTheByteOrderMark) {
  struct Case {
    std::string Name;
    std::string Bytes;
    bool Wide;  // LoadFromWStream rather than LoadFromStream
    Lines Expected;
  };
  const std::string abc = Utf16(u"abc");
  const std::vector<Case> cases = {
      {"mark", "\xFF\xFE" + Utf16(u"a\u00E7\u00E3o\r\nx"), false, {"ação", "x"}},
      {"mark, odd last byte", "\xFF\xFE" + Utf16(u"ab") + "\x01", false, {"ab"}},
      {"8-bit branch", "A\xE7\xE3o", false, {"Ação"}},
      {"8-bit branch of UTF-16 without mark", abc, false, {"a"}},
      {"two bytes only", "\xFF\xFE", false, {"ÿþ"}},
      {"wide reader without mark", abc, true, {"abc"}},
      {"wide reader, mark kept", "\xFF\xFE" + abc, true, {"\uFEFFabc"}},
      {"beyond the first plane", Utf16(u"\U0001D11E!"), true, {"𝄞!"}},
      {"lone surrogate", Utf16(u"a") + std::string("\x00\xD8", 2), true, {"a\uFFFD"}},
      {"empty", "", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBytesStream stream(c.Bytes);
    TqdzWideStrings list;
    list.Add("old");
    c.Wide ? list.LoadFromWStream(stream) : list.LoadFromStream(stream);
    EXPECT_EQ(list.ToVector(), c.Expected);
  }
  // Reading starts at the position.
  TBytesStream stream("head\xFF\xFE" + Utf16(u"tail"));
  stream.SetPosition(4);
  TqdzWideStrings list;
  list.LoadFromStream(stream);
  EXPECT_EQ(list.ToVector(), (Lines{"tail"}));

  // Saved to a stream: UTF-16LE with no mark, each line ending in CR LF.
  list.SetText("ação\r\nb");
  TMemoryStream saved;
  list.SaveToStream(saved);
  EXPECT_EQ(saved.Bytes(), Utf16(u"a\u00E7\u00E3o\r\nb\r\n"));
  saved.SetPosition(0);
  TqdzWideStrings back;
  back.LoadFromWStream(saved);
  EXPECT_EQ(back.ToVector(), list.ToVector());
}

TEST(WideStrings, FilesReadBackWhatWasSaved) {
  // Without the mark SaveToFile once wrote, "abc" read back as "a".
  test::TempDir dir;
  for (const Lines& lines : std::vector<Lines>{{"abc"}, {"ação"}, {"first", "segunda ç", "third 𝄞"}}) {
    SCOPED_TRACE(lines[0]);
    TqdzWideStrings list;
    for (const std::string& line : lines) list.Add(line);
    const std::string file = dir.File("lines.txt");
    list.SaveToFile(file);
    TqdzWideStrings back;
    back.LoadFromFile(file);
    EXPECT_EQ(back.ToVector(), lines);

    const test::RunResult python = test::RunPython(
        "import sys\nsys.stdout.buffer.write(open(sys.argv[1], encoding='utf-16').read().encode())\n", {file});
    ASSERT_EQ(python.ExitStatus, 0);
    std::string expected;
    for (const std::string& line : lines) expected += line + "\n";
    EXPECT_EQ(python.Output, expected);
    EXPECT_EQ(test::ReadFile(file).substr(0, 2), "\xFF\xFE");
  }
  TqdzWideStrings list;
  EXPECT_THROW(list.LoadFromFile(dir.File("missing.txt")), EFOpenError);
  EXPECT_THROW(list.SaveToFile(dir.File("no/such/folder/x.txt")), EFCreateError);
}

std::string WriteForm(TqdzWideStrings& List) {
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteProperties([&](TFiler& filer) { List.DefineProperties(filer); });
  return stream.Bytes();
}

void ReadForm(TqdzWideStrings& List, const std::string& Bytes) {
  TBytesStream stream(Bytes);
  TReader reader(stream);
  reader.ReadProperties([&](TFiler& filer) { List.DefineProperties(filer); });
}

TEST(WideStrings, PropertyStreamForm) {
  TqdzWideStrings empty;
  EXPECT_EQ(WriteForm(empty), "");

  TqdzWideStrings list;
  for (const std::string line : {"a", "", "ação 𝄞", "x=y"}) list.Add(line);
  const std::string form = WriteForm(list);
  EXPECT_EQ(form.substr(0, 5), "QDZP\x01");
  EXPECT_NE(form.find("UTF8W"), std::string::npos);
  TqdzWideStrings back;
  back.Add("old");
  ReadForm(back, form);
  EXPECT_EQ(back.ToVector(), list.ToVector());

  // The older properties, read and never written.
  auto older = [](const char* Name, auto&& Values) {
    TMemoryStream stream;
    TWriter writer(stream);
    writer.DefineProperty(Name, nullptr, Values, true);
    return stream.Bytes();
  };
  TqdzWideStrings strings;
  ReadForm(strings, older("Strings", [](TWriter& w) {
             w.WriteListBegin();
             w.WriteString("texto ç");
             w.WriteBytes("A\xE7\xE3o");
             w.WriteListEnd();
           }));
  EXPECT_EQ(strings.ToVector(), (Lines{"texto ç", "Ação"}));
  TqdzWideStrings utf8;
  ReadForm(utf8, older("UTF8", [](TWriter& w) {
             w.WriteListBegin();
             w.WriteString("aÃ§Ã£o");  // UTF-8 bytes stored one a character
             w.WriteBytes("pre\xC3\xA7o");
             w.WriteListEnd();
           }));
  EXPECT_EQ(utf8.ToVector(), (Lines{"ação", "preço"}));
}

// A file of 6 GiB (sparse: none of it on the disk), in a child whose
// address space is capped at 3 GiB: the wide strings, which read a file
// whole, refuse it by the bound of a whole read before a byte of it is
// read; the template document, which reads in parts, stops at the first
// byte that can start no document of its format ("Invalid file format"),
// without reading the rest; a template with its header before the junk
// is refused all the same.
TEST(TqdzWideStrings, AFileOfSixGiBIsRefusedAtOnce) {
  test::TempDir folder;
  const std::string big = folder.File("grande.txt");
  ASSERT_TRUE(test::MakeSparseFile(big, "\xFF\xFEx\0", off_t{6} << 30));
  test::TCappedRead read = test::UnderAnAddressSpaceCap([&] {
    TqdzWideStrings lines;
    lines.LoadFromFile(big);
    return std::string("read");
  });
  EXPECT_EQ(read.Result, "error: Cannot open file \"" + big +
                             "\". File too large: it holds 6442450944 bytes, more than the 268435456 bytes a file "
                             "read may hold");
  EXPECT_LT(read.BytesRead, 1 << 20);
  for (const std::string& head : {std::string("x"), std::string("  \r\n\xEF\xBB\xBFjunk"), std::string(1, '\0')}) {
    SCOPED_TRACE(head);
    const std::string junk = folder.File("lixo.qdz");
    ASSERT_TRUE(test::MakeSparseFile(junk, head, off_t{6} << 30));
    read = test::UnderAnAddressSpaceCap([&] {
      TqdzXMLDocument document;
      document.LoadFromFile(junk);
      return std::string("read");
    });
    EXPECT_EQ(read.Result, "error: Invalid file format");
    EXPECT_LT(read.BytesRead, 1 << 20);
  }
  // The honest neighbour: blanks and a byte-order mark before the header.
  const std::string small = folder.File("modelo.qdz");
  WriteFileBytes(small,
                 "\xEF\xBB\xBF \r\n<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<a b=\"1\"/>");
  TqdzXMLDocument document;
  document.LoadFromFile(small);
  EXPECT_EQ(document.Root()->Name(), "a");
}

}  // namespace
}  // namespace quil
