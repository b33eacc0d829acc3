// The INI files library through scripts: what scripts write is read back by
// python3's configparser (names kept as written), string lists stored in
// sections, section values, and whole files moved through streams in the
// INI files' encoding.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/runtime/Streams.h"
#include "report/script/libraries/ClassesRTTI.h"
#include "report/script/libraries/IniRTTI.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/script/SysScripts.h"

namespace quil {
namespace {

// Each test pairs a Pascal script, run through Pas, with an independent reading of the resulting
// file through Parsed. Both follow File at the moment of the call, so a test that assigns File
// redirects the two together.
class IniRTTI : public test::SysScripts {
protected:
  // gtest calls this before each test; the override hides the base class's setup, which therefore
  // has to be called explicitly.
  void SetUp() override {
    SysScripts::SetUp();
    zkwStartClassesRTTI();
    zkwStartIniRTTI();
  }

  // Runs Text with F standing for the file's name (a string literal).
  std::string Pas(const std::string& Text) {
    std::string script = Text;
    // Every pass searches from the start until no $F is left, so the path must not contain $F
    // itself or the loop would not end. The path goes in between apostrophes unescaped, so it must
    // not hold one either.
    for (size_t at; (at = script.find("$F")) != std::string::npos;) script.replace(at, 2, "'" + File + "'");
    return Run("PascalScript", script);
  }

  // The sections and keys configparser reads, one "section key=value" a line.
  std::vector<std::string> Parsed(const std::string& Encoding = "cp1252") {
    // With strict=False a repeated key, such as the two a keys in section D below, does not stop
    // the parse. Turning interpolation off leaves percent signs alone. configparser skips a file
    // it cannot open, so a missing file shows up as an empty list and not as an error.
    return test::Lines(test::RunPython("import configparser, sys\n"
                                       "p = configparser.ConfigParser(interpolation=None, strict=False)\n"
                                       "p.optionxform = str\n"
                                       "p.read(sys.argv[1], encoding=sys.argv[2])\n"
                                       "for s in p.sections():\n"
                                       "    for k, v in p[s].items():\n"
                                       "        print(s, k + '=' + v)\n",
                                       {File, Encoding})
                           .Output);
  }

  test::TempDir Dir;
  // Must stay declared after Dir, since members are initialised in declaration order and this one
  // calls Dir.
  std::string File = Dir.File("dados.ini");
};

TEST_F(IniRTTI, StringListsInSections) {
  WriteFileBytes(File, "[S]\nOld=x\n[T]\nKeep=1\n");
  // Without a third argument WriteTStrings replaces the section, so Old=x goes; with False it adds
  // to it, so Keep=1 stays ahead of the new items.
  EXPECT_EQ(Pas("var i: TIniFile; l: TStringList;\n"
                "begin i := TIniFile.Create($F); ShowMessage(i.ClassName); l := TStringList.Create;\n"
                "l.Add('a'); l.Add('b'); i.WriteTStrings('S', l); i.WriteTStrings('T', l, False); l.Free; i.Free; "
                "end."),
            "TIniFile\n");
  // Erasing S moved it to the end.
  EXPECT_EQ(Parsed(), (std::vector<std::string>{"T Keep=1", "T Items0=a", "T Items1=b", "T Count=2", "S Items0=a",
                                                "S Items1=b", "S Count=2"}));
  // The list starts with z, which the first read clears. Passing False appends, so a,b becomes
  // a,b,a,b, and a missing section then leaves the 4 items in place. The same missing section read
  // without False empties the list. The leading 0 is the call's return value, not the number of
  // items read.
  EXPECT_EQ(Pas("var i: TMemIniFile; l: TStringList;\n"
                "begin i := TMemIniFile.Create($F); l := TStringList.Create; l.Add('z');\n"
                "ShowMessage(i.ReadTStrings('S', l)); ShowMessage(l.CommaText); i.ReadTStrings('S', l, False);\n"
                "ShowMessage(l.CommaText); i.ReadTStrings('Nothing', l, False); ShowMessage(l.Count);\n"
                "i.ReadTStrings('Nothing', l); ShowMessage(l.Count); l.Free; i.Free; end."),
            "0\na,b\na,b,a,b\n4\n0\n");
  // Count itself is one of the 2 keys the message mentions, Items0 being the other. A stored count
  // far beyond the keys present has to raise.
  WriteFileBytes(File, "[S]\nCount=2000000000\nItems0=a\n");
  EXPECT_EQ(Pas("var i: TMemIniFile; l: TStringList;\n"
                "begin i := TMemIniFile.Create($F); l := TStringList.Create; i.ReadTStrings('S', l); end."),
            "raised: Section [S] counts 2000000000 items but holds 2 keys");
}

TEST_F(IniRTTI, SectionValuesAndTypedValues) {
  WriteFileBytes(File, "[S]\na=1\nb=2\n[D]\na=1\na=3\n");
  // The Ex variant gives bare values and the plain one name=value pairs, each replacing what the
  // list held. Section D repeats the key a with 1 and 3, yet the expected result is 1,1: both
  // entries carry the first value. The last three False lines follow the key deletion, the section
  // erasure and Clear, in that order.
  EXPECT_EQ(Pas("var i: TMemIniFile; l: TStringList;\n"
                "begin i := TMemIniFile.Create($F); l := TStringList.Create; l.Add('x');\n"
                "i.ReadSectionValuesEx('S', l); ShowMessage(l.CommaText); i.ReadSectionValues('S', l);\n"
                "ShowMessage(l.CommaText); i.ReadSectionValuesEx('D', l); ShowMessage(l.CommaText);\n"
                "i.ReadSection('S', l); ShowMessage(l.CommaText); i.ReadSections(l); ShowMessage(l.CommaText);\n"
                "ShowMessage(i.FileName = $F); i.DeleteKey('S', 'a'); ShowMessage(i.ValueExists('S', 'a'));\n"
                "i.EraseSection('S'); ShowMessage(i.SectionExists('S')); i.Clear; ShowMessage(i.SectionExists('D'));\n"
                "l.Free; i.Free; end."),
            "1,2\na=1,b=2\n1,1\na,b\nS,D\nTrue\nFalse\nFalse\nFalse\n");
  // Writing AB leaves the stream at position 2, hence the rewind before it is stored. Clearing it
  // afterwards means the final size of 2 can only come from the bytes read back. The key None does
  // not exist, so its read returns the default 7.
  EXPECT_EQ(Pas("var i: TIniFile; d: TDateTime; m: TMemoryStream;\n"
                "begin i := TIniFile.Create($F); i.WriteInteger('N', 'Int', -42); i.WriteBool('N', 'Bool', True);\n"
                "i.WriteFloat('N', 'Float', 2.5); d := EncodeDate(2024, 2, 29); i.WriteDate('N', 'Date', d);\n"
                "i.WriteString('N', 'Text', 'ação'); m := TMemoryStream.Create; m.Write('AB', 2); m.Position := 0;\n"
                "i.WriteBinaryStream('N', 'Bin', m); m.Clear;\n"
                "ShowMessage(i.ReadInteger('N', 'Int', 0)); ShowMessage(i.ReadBool('N', 'Bool', False));\n"
                "ShowMessage(i.ReadFloat('N', 'Float', 0)); ShowMessage(i.ReadDate('N', 'Date', 0) = d);\n"
                "ShowMessage(i.ReadString('N', 'Text', '')); ShowMessage(i.ReadInteger('N', 'None', 7));\n"
                "ShowMessage(i.ReadBinaryStream('N', 'Bin', m)); ShowMessage(m.Size); i.Free; m.Free; end."),
            "-42\nTrue\n2,5\nTrue\nação\n7\n2\n2\n");
  const std::vector<std::string> parsed = Parsed();
  // Only the last six lines are compared, which keeps the check independent of sections standing
  // before N. Floats are stored with a decimal comma, dates as day/month/year, and the bytes of AB
  // as hexadecimal 4142.
  EXPECT_EQ(std::vector<std::string>(parsed.end() - 6, parsed.end()),
            (std::vector<std::string>{"N Int=-42", "N Bool=1", "N Float=2,5", "N Date=29/02/2024", "N Text=ação",
                                      "N Bin=4142"}));
  // The base class is known to scripts as a type but refuses to be constructed.
  EXPECT_EQ(Pas("var i: TCustomIniFile;\nbegin i := TCustomIniFile.Create($F); end."),
            "raised: Cannot create an instance of TCustomIniFile");
}

TEST_F(IniRTTI, WholeFilesThroughStreams) {
  WriteFileBytes(File, "[Disco]\nk=no disco\n");
  // The copy must hold both the section read from disk and the one only written in memory. The
  // empty expected output also shows that saving to nil raises nothing.
  const std::string copy = Dir.File("copia.ini");
  // A TMemIniFile gives its lines in memory, in Windows-1252.
  EXPECT_EQ(Pas("var i: TMemIniFile; f: TFileStream;\n"
                "begin i := TMemIniFile.Create($F); i.WriteString('Memória', 'k', 'ç'); i.SaveIniFileToStream(nil);\n"
                "f := TFileStream.Create('" +
                copy + "', fmCreate); i.SaveIniFileToStream(f); f.Free; i.Free; end."),
            "");
  // From here Parsed reads the copy and not the file the script opened.
  File = copy;
  EXPECT_EQ(Parsed(), (std::vector<std::string>{"Disco k=no disco", "Memória k=ç"}));
  // A TIniFile's file goes to the stream and comes back into another file;
  // a UTF-8 byte-order mark makes the stream UTF-8.
  File = Dir.File("utf8.ini");
  WriteFileBytes(Dir.File("fonte.ini"), "\xEF\xBB\xBF[Seção]\nchave=é\n");
  // The stream is rewound before each load, because the save and the first load both move its
  // position. The second reader has an empty file name, so its value can only come from the
  // stream. Loading from nil at the end must not raise.
  EXPECT_EQ(Pas("var a, b: TIniFile; m: TMemoryStream; n: TMemIniFile;\n"
                "begin a := TIniFile.Create('" +
                Dir.File("fonte.ini") +
                "'); m := TMemoryStream.Create; a.SaveIniFileToStream(m);\n"
                "m.Position := 0; b := TIniFile.Create($F); b.LoadIniFileFromStream(m);\n"
                "ShowMessage(b.ReadString('Seção', 'chave', '?')); m.Position := 0; n := TMemIniFile.Create('');\n"
                "n.LoadIniFileFromStream(m); ShowMessage(n.ReadString('Seção', 'chave', '?'));\n"
                "n.LoadIniFileFromStream(nil); a.Free; b.Free; m.Free; n.Free; end."),
            "é\né\n");
  // The utf-8-sig codec drops the byte-order mark; with plain utf-8 it would stay in front of the
  // first bracket and configparser would find no section header.
  EXPECT_EQ(Parsed("utf-8-sig"), (std::vector<std::string>{"Seção chave=é"}));
  // That codec also accepts a file without the mark, so the raw bytes are checked separately.
  EXPECT_EQ(ReadFileBytes(File).substr(0, 3), "\xEF\xBB\xBF");
  // The file nada.ini is never created, so a TIniFile has nothing to copy and the save raises.
  // Only the seven characters of the prefix are compared, leaving the message's wording open.
  EXPECT_EQ(Pas("var a: TIniFile; m: TMemoryStream;\nbegin a := TIniFile.Create('" + Dir.File("nada.ini") +
                "'); m := TMemoryStream.Create; a.SaveIniFileToStream(m); end.")
                .substr(0, 7),
            "raised:");
}

}  // namespace
}  // namespace quil
