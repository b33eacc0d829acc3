/*
 * Exercises reading, changing and writing INI text, both in memory and on disk. Most tests load
 * lines into a TMemIniFile through SetStrings or WriteString, query them by section and ident,
 * then read the rebuilt text back to check order and spelling. Typed values are stored as text, so
 * numbers, dates and binary data are checked both as strings and as read back. TMemIniFile touches
 * its file only on UpdateFile, while TIniFile writes each change at once and sees what others
 * wrote.
 */
#include <gtest/gtest.h>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/Streams.h"
#include "tests/common/TempDir.h"

using namespace quil;

namespace {

// Copies the list into a vector so that one comparison covers count, order and spelling.
std::vector<std::string> Lines(const TStrings& list) { return list.ToVector(); }

// Each line is a case of its own: a key before any section, a comment, padding around names, a key
// repeated in another case, an empty value, a line without '=', a second '=' in a value, a section
// repeated in another case and a section with no keys.
const char* const kSample =
    "orphan=ignored\r\n"
    "; a comment\r\n"
    "[Geral]\r\n"
    "  Nome  =  Ação Ltda  \r\n"
    "nome=second\r\n"
    "Vazio=\r\n"
    "solto\r\n"
    "\r\n"
    "[ Outra ]\r\n"
    "k=v=w\r\n"
    "[GERAL]\r\n"
    "Extra=1\r\n"
    "[Empty]\r\n";

void LoadText(TMemIniFile& ini, const char* text) {
  TStringList lines;
  lines.SetText(text);
  ini.SetStrings(lines);
}

}  // namespace

TEST(MemIniFile, ParsesTextFirstDuplicateWinning) {
  TMemIniFile ini("");
  LoadText(ini, kSample);
  struct Case {
    const char* section;
    const char* ident;
    const char* value;
  };
  // The fallback "default" tells a missing key from an empty one: Vazio exists and reads as empty,
  // while solto has no '=' and orphan stands before the first section, so both fall back.
  for (const auto& c : std::vector<Case>{{"geral", "NOME", "Ação Ltda"},
                                         {"Geral", "Vazio", ""},
                                         {"Geral", "Extra", "1"},  // a repeated section continues the first
                                         {"outra", "k", "v=w"},
                                         {"Geral", "solto", "default"},
                                         {"Geral", "orphan", "default"},
                                         {"Nenhuma", "k", "default"}})
    EXPECT_EQ(ini.ReadString(c.section, c.ident, "default"), c.value) << c.section << "/" << c.ident;

  TStringList out;
  ini.ReadSections(out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"Geral", "Outra", "Empty"}));
  // ReadSection lists key names, repeated ones included, and leaves out solto; ReadSectionValues
  // below keeps solto as a bare line. Each call replaces what out held before.
  ini.ReadSection("GERAL", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"Nome", "nome", "Vazio", "Extra"}));
  ini.ReadSectionValues("geral", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"Nome=Ação Ltda", "nome=second", "Vazio=", "solto", "Extra=1"}));
  // The rebuilt text is normalized: the comment and the orphan are gone, padding is trimmed, Extra
  // has moved under the first Geral and a blank line closes each section.
  ini.GetStrings(out);
  EXPECT_EQ(out.Text(),
            "[Geral]\r\nNome=Ação Ltda\r\nnome=second\r\nVazio=\r\nsolto\r\nExtra=1\r\n\r\n"
            "[Outra]\r\nk=v=w\r\n\r\n[Empty]\r\n\r\n");
}

TEST(MemIniFile, ExistenceEraseAndDelete) {
  TMemIniFile ini("");
  LoadText(ini, kSample);
  EXPECT_TRUE(ini.SectionExists("OUTRA"));
  EXPECT_FALSE(ini.SectionExists("Empty"));  // no keys
  EXPECT_FALSE(ini.SectionExists("Nenhuma"));
  EXPECT_TRUE(ini.ValueExists("geral", "VAZIO"));
  EXPECT_FALSE(ini.ValueExists("geral", "solto"));
  ini.DeleteKey("Geral", "NOME");  // the first one goes; the second shows
  EXPECT_EQ(ini.ReadString("Geral", "Nome", ""), "second");
  // Deleting a key or naming a section that does not exist must pass quietly.
  ini.DeleteKey("Geral", "absent");
  ini.DeleteKey("Nenhuma", "x");
  ini.EraseSection("geral");
  EXPECT_FALSE(ini.SectionExists("Geral"));
  EXPECT_EQ(ini.ReadString("Geral", "Extra", "gone"), "gone");
  ini.Clear();
  TStringList out;
  ini.ReadSections(out);
  EXPECT_EQ(out.Count(), 0);
}

// Sections and keys are found by an index: names in any case, accented
// letters included, the first of repeated names, and the right entries
// after others were erased or deleted before them.
TEST(MemIniFile, IndexFindsWhatTheOrderHolds) {
  TMemIniFile ini("");
  // The last section name is the lone byte C3, which is not valid UTF-8 and must still work as a
  // name.
  LoadText(ini,
           "[Seção]\nAção=1\nAÇÃO=2\n=vazio\nsolto\n[A]\nk=a\n[B]\nk=b\nx=1\ny=2\nz=3\n[C]\nk=c\n"
           "[\xC3]\nk=invalid\n");
  struct Case {
    const char* section;
    const char* ident;
    const char* value;
  };
  const auto check = [&](const std::vector<Case>& cases) {
    for (const Case& c : cases)
      EXPECT_EQ(ini.ReadString(c.section, c.ident, "-"), c.value) << c.section << "/" << c.ident;
  };
  // The entry "=vazio" has an empty name and is found by an empty ident. E3 is the lower case of
  // C3 in Windows-1252, but as invalid UTF-8 the two must not match.
  check({{"SEÇÃO", "ação", "1"},
         {"seção", "", "vazio"},
         {"Seção", "solto", "-"},
         {"b", "Y", "2"},
         {"\xC3", "k", "invalid"},
         {"\xE3", "k", "-"}});
  EXPECT_TRUE(ini.ValueExists("SEÇÃO", "AçãO"));
  EXPECT_FALSE(ini.ValueExists("Seção", "solto"));

  // Erasing A shifts B and C, and deleting x shifts y and z, so an index still holding the old
  // positions would return a neighbour's value or miss the key.
  ini.EraseSection("a");
  ini.DeleteKey("B", "X");
  check({{"B", "k", "b"}, {"B", "y", "2"}, {"b", "z", "3"}, {"b", "x", "-"}, {"C", "k", "c"}, {"A", "k", "-"}});
  // C and k exist, so the value is replaced in place and the key takes the new spelling K, while
  // the section stays C. A was erased, so the next write adds it again after the last section.
  ini.WriteString("c", "K", "novo");
  ini.WriteString("A", "k", "de novo");
  // An ident holding '=' is no key's name: the line is added, named by
  // what comes before its '='.
  ini.WriteString("C", "j=1", "v");
  // The first write is stored as "j=1=v", whose name is j. Looking for "j=1" therefore finds
  // nothing, and this write adds a second line instead of replacing the first; reading j gives
  // "1=v".
  ini.WriteString("C", "j=1", "w");
  check({{"C", "k", "novo"}, {"C", "j", "1=v"}, {"A", "k", "de novo"}});
  TStringList out;
  ini.ReadSections(out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"Seção", "B", "C", "\xC3", "A"}));
  ini.ReadSectionValues("C", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"K=novo", "j=1=v", "j=1=w"}));
}

// How one line reads, for every reader of INI text.
TEST(IniLine, KindNameAndValue) {
  struct TCase {
    const char* Line;
    TIniLine::TKind Kind;
    const char* Name;
    const char* Value;
  };
  // Trimming also takes control characters such as \x01. A section needs '[' first and ']' last
  // after trimming, so "[a] x" is ilOther and "[a=b]" is a section despite its '='. Otherwise the
  // first '=' splits the line, which leaves "v=w" as the value of k.
  const TCase cases[] = {
      {"", TIniLine::ilNothing, "", ""},
      {" \t\x01 ", TIniLine::ilNothing, "", ""},
      {"  ; [A]=b", TIniLine::ilNothing, "", ""},
      {"[ Seção ] ", TIniLine::ilSection, "Seção", ""},
      {"[]", TIniLine::ilSection, "", ""},
      {"[a=b]", TIniLine::ilSection, "a=b", ""},
      {"[", TIniLine::ilOther, "[", ""},
      {"[a] x", TIniLine::ilOther, "[a] x", ""},
      {"  solto  ", TIniLine::ilOther, "solto", ""},
      {" Nome =  Ação Ltda ", TIniLine::ilEntry, "Nome", "Ação Ltda"},
      {"k=v=w", TIniLine::ilEntry, "k", "v=w"},
      {"=x", TIniLine::ilEntry, "", "x"},
      {"x=", TIniLine::ilEntry, "x", ""},
      {"x=[y]", TIniLine::ilEntry, "x", "[y]"},
  };
  for (const TCase& c : cases) {
    const TIniLine line = ParseIniLine(c.Line);
    EXPECT_EQ(line.Kind, c.Kind) << c.Line;
    EXPECT_EQ(line.Name, c.Name) << c.Line;
    EXPECT_EQ(line.Value, c.Value) << c.Line;
  }
}

TEST(MemIniFile, ManySectionsAndKeysKeepTheirOrder) {
  TStringList lines;
  for (int s = 0; s < 5000; ++s) {
    lines.Add("[S" + std::to_string(s) + "]");
    for (int k = 0; k < 3; ++k) lines.Add("k" + std::to_string(k) + "=" + std::to_string(s * 10 + k));
  }
  // This continues S7 rather than opening a section, so the count stays at 5000. K1 repeats k1,
  // and the first one still wins: 7 * 10 + 1 gives 71.
  lines.Add("[s7]");
  lines.Add("K1=repeated");
  TMemIniFile ini("");
  ini.SetStrings(lines);
  for (int s = 0; s < 5000; s += 499)
    EXPECT_EQ(ini.ReadString("s" + std::to_string(s), "K2", ""), std::to_string(s * 10 + 2));
  EXPECT_EQ(ini.ReadString("S7", "k1", ""), "71");
  TStringList out;
  ini.ReadSections(out);
  ASSERT_EQ(out.Count(), 5000);
  EXPECT_EQ(out[4999], "S4999");
  ini.ReadSection("S7", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"k0", "k1", "k2", "K1"}));
}

TEST(MemIniFile, WritesKeepOrderAndCase) {
  TMemIniFile ini("");
  ini.WriteString("B", "x", "1");
  ini.WriteString("A", "y", "2");
  // The value is replaced where it stands; the key takes the latest spelling, X, while the section
  // keeps its first, B.
  ini.WriteString("b", "X", "3");  // same section and key
  ini.WriteString("B", "z", "");
  TStringList out;
  ini.GetStrings(out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"[B]", "X=3", "z=", "", "[A]", "y=2", ""}));
}

TEST(MemIniFile, TypedValues) {
  TMemIniFile ini("");
  ini.WriteInteger("S", "i", -42);
  ini.WriteBool("S", "t", true);
  ini.WriteBool("S", "f", false);
  EXPECT_EQ(ini.ReadString("S", "i", ""), "-42");
  EXPECT_EQ(ini.ReadString("S", "t", ""), "1");
  EXPECT_EQ(ini.ReadString("S", "f", ""), "0");
  struct IntCase {
    const char* text;
    int32_t value;
  };
  // Leading spaces are accepted, trailing ones are not. Hexadecimal may fill all 32 bits, so
  // $FFFFFFFF wraps to -1, but $100000000 needs a 33rd bit and gives the default 99. Decimal must
  // fit the signed range: 2147483648 is one too many.
  for (const auto& c : std::vector<IntCase>{{"12", 12},
                                            {"  12", 12},
                                            {"+7", 7},
                                            {"-2147483648", INT32_MIN},
                                            {"2147483647", INT32_MAX},
                                            {"$1F", 31},
                                            {"0x1f", 31},
                                            {"0X10", 16},
                                            {"$FFFFFFFF", -1},
                                            {"-$10", -16},
                                            {"2147483648", 99},
                                            {"12 ", 99},
                                            {"12a", 99},
                                            {"", 99},
                                            {"$", 99},
                                            {"0x", 99},
                                            {"$100000000", 99},
                                            {"1.5", 99}}) {
    ini.WriteString("N", "v", c.text);
    EXPECT_EQ(ini.ReadInteger("N", "v", 99), c.value) << c.text;
  }
  struct BoolCase {
    const char* text;
    bool fromFalse;
    bool fromTrue;
  };
  // The text is read as an integer and anything but zero is true. The words True and False are not
  // numbers, so they give the caller's default: "False" read with a default of true is true.
  for (const auto& c : std::vector<BoolCase>{{"0", false, false},
                                             {"1", true, true},
                                             {"-1", true, true},
                                             {"2", true, true},
                                             {"$10", true, true},
                                             {"False", false, true},
                                             {"True", false, true},
                                             {"", false, true}}) {
    ini.WriteString("B", "v", c.text);
    EXPECT_EQ(ini.ReadBool("B", "v", false), c.fromFalse) << c.text;
    EXPECT_EQ(ini.ReadBool("B", "v", true), c.fromTrue) << c.text;
  }
  EXPECT_TRUE(ini.ReadBool("B", "absent", true));
}

TEST(MemIniFile, FloatsAndDatesFollowTheFormatSettings) {
  // A date and time is a day number plus a fraction of a day; 13:05:07 is 47107 of 86400 seconds,
  // about 0.5452.
  const TDateTime when = EncodeDate(2024, 2, 29) + EncodeTime(13, 5, 7, 0);
  struct Case {
    TFormatSettings settings;
    const char* floatText;
    const char* dateText;
    const char* dateTimeText;
    const char* timeText;
  };
  for (const auto& c :
       std::vector<Case>{{TFormatSettings::PtBR(), "-2,5", "29/02/2024", "29/02/2024 13:05:07", "13:05:07"},
                         {TFormatSettings::EnUS(), "-2.5", "2/29/2024", "2/29/2024 1:05:07 PM", "1:05:07 PM"}}) {
    // The settings must stay in force for the whole round trip, because the values are stored as
    // locale text: "-2,5" written under PtBR has to be read under PtBR.
    ScopedFormatSettings scoped(c.settings);
    TMemIniFile ini("");
    ini.WriteFloat("S", "f", -2.5);
    ini.WriteDate("S", "d", when);
    ini.WriteDateTime("S", "dt", when);
    ini.WriteTime("S", "t", when);
    EXPECT_EQ(ini.ReadString("S", "f", ""), c.floatText);
    EXPECT_EQ(ini.ReadString("S", "d", ""), c.dateText);
    EXPECT_EQ(ini.ReadString("S", "dt", ""), c.dateTimeText);
    EXPECT_EQ(ini.ReadString("S", "t", ""), c.timeText);
    EXPECT_EQ(ini.ReadFloat("S", "f", 0), -2.5);
    EXPECT_EQ(ini.ReadDate("S", "d", 0), EncodeDate(2024, 2, 29));
    // Going through text can change the last bits of the fraction, so times are compared within
    // 1e-9 of a day, under a tenth of a millisecond.
    EXPECT_NEAR(ini.ReadDateTime("S", "dt", 0), when, 1e-9);
    EXPECT_NEAR(ini.ReadTime("S", "t", 0), EncodeTime(13, 5, 7, 0), 1e-9);
    ini.WriteString("S", "bad", "x1");
    EXPECT_EQ(ini.ReadFloat("S", "bad", 7.5), 7.5);
    EXPECT_EQ(ini.ReadDate("S", "bad", 1.0), 1.0);
    EXPECT_EQ(ini.ReadDateTime("S", "absent", 2.0), 2.0);
    EXPECT_EQ(ini.ReadTime("S", "bad", 0.5), 0.5);
  }
}

TEST(MemIniFile, BinaryStreams) {
  TMemIniFile ini("");
  // The length is given because the data holds a zero byte, which would otherwise end the string
  // after "skip".
  TStringStream source(std::string("skip\x00\xFF\x10", 7));
  // Writing starts at the stream's current position, so "skip" is left out and the three bytes
  // after it become six hexadecimal digits.
  source.SetPosition(4);
  ini.WriteBinaryStream("S", "b", source);
  EXPECT_EQ(ini.ReadString("S", "b", ""), "00FF10");
  TStringStream dest("ab");
  dest.SetPosition(2);
  EXPECT_EQ(ini.ReadBinaryStream("S", "b", dest), 3);
  // The bytes went in at position 2, after "ab", and the position is back there, ready for reading
  // them.
  EXPECT_EQ(dest.Position(), 2);
  EXPECT_EQ(dest.DataString(), std::string("ab\x00\xFF\x10", 5));
  ini.WriteString("S", "bad", "41zz42");
  TMemoryStream m;
  // Decoding stops at the first pair that is not hexadecimal: 41 gives one byte, and the 42 after
  // "zz" is not reached.
  EXPECT_EQ(ini.ReadBinaryStream("S", "bad", m), 1);
  EXPECT_EQ(ini.ReadBinaryStream("S", "absent", m), 0);
}

TEST(MemIniFile, FilesInWindows1252AndUtf8) {
  test::TempDir dir;
  const std::string file = dir.File("conf.ini");
  // In Windows-1252 the bytes E7, E3 and 80 are ç, ã and €; ReadString hands them out as UTF-8.
  test::WriteFile(file, "[Empresa]\r\nNome=A\xE7\xE3o \x80\r\n");
  {
    TMemIniFile ini(file);
    EXPECT_EQ(ini.FileName(), file);
    EXPECT_EQ(ini.ReadString("empresa", "nome", ""), "Ação €");
    ini.WriteString("Empresa", "Cidade", "São Paulo");
    EXPECT_EQ(test::ReadFile(file), "[Empresa]\r\nNome=A\xE7\xE3o \x80\r\n");  // nothing written yet
    ini.UpdateFile();
  }
  // The file goes back in the encoding it was read in, so the new ã is the single byte E3.
  EXPECT_EQ(test::ReadFile(file), "[Empresa]\r\nNome=A\xE7\xE3o \x80\r\nCidade=S\xE3o Paulo\r\n\r\n");

  // The byte order mark makes this file UTF-8. Saving keeps the mark but turns the bare line feeds
  // into CR LF.
  test::WriteFile(file, "\xEF\xBB\xBF[S]\nk=ação\n");
  {
    TMemIniFile ini(file);
    EXPECT_EQ(ini.Encoding(), TTextEncoding::UTF8);
    EXPECT_EQ(ini.ReadString("S", "k", ""), "ação");
    ini.UpdateFile();
  }
  EXPECT_EQ(test::ReadFile(file), "\xEF\xBB\xBF[S]\r\nk=ação\r\n\r\n");

  TMemIniFile utf8(file, TTextEncoding::UTF8);
  // With false the contents in memory stay and only the name changes; with true they are loaded
  // anew from the named file.
  utf8.Rename(dir.File("other.ini"), false);
  EXPECT_EQ(utf8.ReadString("S", "k", ""), "ação");
  utf8.Rename(dir.File("absent.ini"), true);  // no such file: empty
  EXPECT_EQ(utf8.ReadString("S", "k", "none"), "none");

  // A path that cannot be created causes no error on construction or on a change in memory, only
  // when UpdateFile writes.
  TMemIniFile missing(dir.File("no/such/file.ini"));
  missing.WriteString("S", "k", "v");
  EXPECT_THROW(missing.UpdateFile(), EFCreateError);
}

TEST(IniFile, WritesThroughAndSeesChangesOnDisk) {
  test::TempDir dir;
  const std::string file = dir.File("live.ini");
  TIniFile ini(file);
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "none");
  ini.WriteString("S", "k", "é");
  EXPECT_EQ(test::ReadFile(file), "[S]\r\nk=\xE9\r\n\r\n");
  ini.WriteInteger("S", "n", 5);
  EXPECT_EQ(test::ReadFile(file), "[S]\r\nk=\xE9\r\nn=5\r\n\r\n");

  test::WriteFile(file, "[S]\r\nk=changed elsewhere, longer\r\n");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "changed elsewhere, longer");
  // n was in the text this object wrote, so its absence shows that the replaced file is what gets
  // read.
  EXPECT_FALSE(ini.ValueExists("S", "n"));
  ini.DeleteKey("S", "k");
  // Deleting the last key leaves the section header in place; EraseSection below removes that as
  // well.
  EXPECT_EQ(test::ReadFile(file), "[S]\r\n\r\n");
  ini.WriteString("T", "a", "1");
  ini.EraseSection("S");
  EXPECT_EQ(test::ReadFile(file), "[T]\r\na=1\r\n\r\n");
  TStringList out;
  ini.ReadSections(out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"T"}));
  ini.ReadSection("T", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"a"}));
  ini.ReadSectionValues("T", out);
  EXPECT_EQ(Lines(out), (std::vector<std::string>{"a=1"}));

  const std::string bad = dir.File("no/such/dir.ini");
  TIniFile unwritable(bad);
  // Here the change itself throws, since it is written at once, and the message must name the
  // path. FAIL catches a write that returns normally.
  try {
    unwritable.WriteString("S", "k", "v");
    FAIL();
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + bad);
  }
  EXPECT_EQ(unwritable.ReadString("S", "k", "none"), "none");  // the failed change is dropped
}
