// The report's template storage: save and load round trips as report XML
// that outside readers accept, the password's stored form, the settings a
// load keeps, the data page every loaded report has, the compressor and
// crypter hooks, and the template kept across a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// Collects the template in memory, so tests can compare whole templates byte for byte. The
// parameter is not const because saving touches the report: the password test below finds
// PrevPassword filled after a save.
std::string Saved(TqdzReport& Report) {
  TStringStream stream;
  Report.SaveToStream(stream);
  return stream.DataString();
}

// Returns nothing and checks nothing. A load that goes wrong shows in the report's Errors and in
// the pages it is left with, so each caller has to look there.
void Load(TqdzReport& Report, const std::string& Bytes) {
  TStringStream stream(Bytes);
  Report.LoadFromStream(stream);
}

// The shape of the month report: a data page with the database dataset
// over the program's table, a report page, variables, a style, options and
// a dialog page.
std::unique_ptr<TqdzReport> MonthShapedReport(TFDMemTable* Table) {
  // Pages and the dataset are created with the report as owner and are not deleted here. The data
  // page is made before the dialog page, and tests rely on that order: Pages(0) is "Data", and it
  // is the first child element in the saved XML.
  auto report = test::QuietReport();
  auto* data = new TqdzDataPage(report.get());
  data->SetName("Data");
  auto* dataset = new TqdzDBDataset(report.get());
  dataset->SetName("qdzDBDataset1");
  // The parent is the page the dataset sits on, separate from its owner, the report. The dataset
  // is also added to the DataSets list below, which is saved on its own: one test removes the
  // element and still finds the list entry.
  dataset->SetParent(data);
  dataset->SetLeft(60);
  dataset->SetTop(20);
  dataset->SetDataSet(Table);
  dataset->FieldAliases().SetText("AD_VALOR=AD_VALOR\r\n");
  report->DataSets()->Add(dataset);
  report->SetDataSet(dataset);
  auto* page = new TqdzDialogPage(report.get());
  page->SetName("DialogPage1");
  page->SetCaption("Per\xC3\xADodo");
  page->OnActivate = "DialogPage1OnActivate";
  // The inner single quotes belong to the value, which is stored as a script string literal. The
  // ampersand and the double quotes must be escaped inside an XML attribute, so this one value
  // tests both on the round trip.
  report->Variables()->SetVariable("EMPRESA_NOME", "'ACME & Filhos \"Ltda\"'");
  report->Variables()->SetVariable("MES", "'03/2026'");
  report->Styles()->Add()->SetName("Titulo");
  report->ReportOptions()->Author = "Escrit\xC3\xB3rio";
  report->ReportOptions()->Description().SetText("Notas do m\xC3\xAAs\r\n");
  // The fractions .5 and .25 are exact in binary floating point, so a difference after a round
  // trip comes from how the number is written or read, not from the sample value.
  report->ReportOptions()->CreateDate = 46000.5;
  report->ReportOptions()->LastChange = 46001.25;
  report->EngineOptions()->SetDoublePass(true);
  report->PreviewOptions()->OutlineVisible = true;
  report->SetScriptLanguage("C++Script");
  return report;
}

// Gives each test an open table with one currency field. Table is a fixture member, so it outlives
// the reports, which are locals of the test bodies and hold only a pointer to it.
class ReportStorage : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    Table.FieldDefs().Add("AD_VALOR", ftCurrency);
    Table.Open();
  }
  TFDMemTable Table;
};

TEST_F(ReportStorage, TheMonthShapedTemplateSavesLoadsAndSavesAgainByteIdentical) {
  auto report = MonthShapedReport(&Table);
  const std::string first = Saved(*report);
  auto loaded = test::QuietReport();
  Load(*loaded, first);
  EXPECT_EQ(loaded->Errors().Text(), "");
  // Equal bytes cover whatever the template stores, including attribute order and escaping. The
  // checks after it look at single values, since a value dropped by both saves could still give
  // equal bytes.
  EXPECT_EQ(Saved(*loaded), first);
  ASSERT_EQ(loaded->DataSets()->Count(), 1);
  EXPECT_EQ(loaded->DataSets()->Items(0)->DataSetName(), "qdzDBDataset1");
  // The cast shows that the object was rebuilt as the database dataset class and not merely as
  // some dataset with the right name.
  EXPECT_NE(dynamic_cast<TqdzDBDataset*>(loaded->GetDataset("qdzDBDataset1")), nullptr);
  EXPECT_EQ(VarToStr(loaded->Variables()->Variables("EMPRESA_NOME")), "'ACME & Filhos \"Ltda\"'");
  EXPECT_EQ(loaded->Pages(0)->Name(), "Data");
  EXPECT_TRUE(loaded->EngineOptions()->DoublePass());
  EXPECT_EQ(loaded->ReportOptions()->Author, "Escrit\xC3\xB3rio");
}

TEST_F(ReportStorage, WithoutAPasswordOutsideXmlReadersReadTheTemplate) {
  auto report = MonthShapedReport(&Table);
  test::TempDir dir;
  const std::string file = dir.File("mes.qdz");
  report->SaveToFile(file);
  // Only the exit status counts: xmllint returns 0 when the file is well formed. The path is
  // quoted because the command goes through a shell.
  EXPECT_EQ(test::RunShell("xmllint --noout '" + file + "'").ExitStatus, 0);
  // The script prints two lines: the root's tag with two of its attributes, then each child as
  // tag:name in document order. The file path travels in the environment, so it needs no quoting
  // inside the script.
  const std::vector<std::string> lines = test::PythonLines(R"(
import os, lxml.etree as et
root = et.parse(os.environ['FILE']).getroot()
print(root.tag, root.get('ScriptLanguage'), root.get('Name'))
print(' '.join(child.tag + ':' + child.get('Name') for child in root))
)",
                                                           {"FILE=" + file});
  // "None" is what Python prints for an absent attribute, so the first line also states that the
  // root element carries no Name.
  EXPECT_EQ(lines,
            (std::vector<std::string>{"TqdzReport C++Script None", "TqdzDataPage:Data TqdzDialogPage:DialogPage1"}));
}

// The shift works on UTF-16 code units modulo 65536, not on bytes or whole characters. For example
// "a" is 97 and becomes 87, "W", while U+0009 becomes 9 - 10 = -1, which wraps to U+FFFF. Decoding
// must undo this even where the stored form holds a NUL or a lone surrogate.
TEST_F(ReportStorage, PasswordsAreStoredTenCodeUnitsLowerAndComeBackExactly) {
  struct Case {
    std::string Password;
    std::string Stored;
  };
  // Cases with a NUL are built with an explicit length, because a plain C string would end at the
  // NUL and turn the case into an empty string.
  const std::vector<Case> cases = {
      {"abc", "WXY"},
      {"\xC3\xA7", "\xC3\x9D"},                                  // U+00E7 to U+00DD
      {std::string("\x00\x09", 2), "\xEF\xBF\xB6\xEF\xBF\xBF"},  // wraps to U+FFF6, U+FFFF
      {"\n", std::string("\x00", 1)},
      {"\xF0\x9F\x98\x80", "\xF0\x9C\xB7\xB6"},          // D83D DE00 to D833 DDF6, still a pair
      {"\xF0\x90\x80\x80", "\xED\x9F\xB6\xED\xAF\xB6"},  // D800 DC00 to D7F6 and a lone DBF6
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodePwd(c.Password), c.Stored) << c.Password;
    EXPECT_EQ(DecodePwd(c.Stored), c.Password) << c.Password;
    // No crypter is installed in this test, so the file carries the shifted form. A save must
    // leave the password in memory as it was typed and copy it to PrevPassword.
    auto report = test::QuietReport();
    report->ReportOptions()->Password = c.Password;
    const std::string bytes = Saved(*report);
    EXPECT_EQ(report->ReportOptions()->Password, c.Password);
    EXPECT_EQ(report->ReportOptions()->PrevPassword, c.Password);
    auto loaded = test::QuietReport();
    // HiddenPassword supplies the password from the program's side, so the load can accept the
    // template without asking a user.
    loaded->ReportOptions()->HiddenPassword = c.Password;
    Load(*loaded, bytes);
    EXPECT_EQ(loaded->ReportOptions()->Password, c.Password) << c.Password;
    EXPECT_EQ(loaded->Errors().Count(), 0);
  }
}

// Stands in for the user at the password prompt. Asked counts every prompt, refused ones included,
// and an empty Answer acts as a cancelled prompt.
class PasswordHost : public test::RecordingHost {
public:
  // Password is written only when the result is true, so a refused prompt leaves the caller's
  // string as it was.
  bool AskPassword(std::string& Password) override {
    ++Asked;
    if (Answer.empty()) return false;
    Password = Answer;
    return true;
  }
  std::string Answer;
  int Asked = 0;
};

TEST_F(ReportStorage, AProtectedTemplateAsksUnlessTheProgramKnowsThePassword) {
  auto report = MonthShapedReport(&Table);
  report->ReportOptions()->Password = "s3nh@";
  const std::string bytes = Saved(*report);
  // The host is not handed to any report. Its existence is enough for loads to reach it, so it
  // must be alive before the first Load.
  PasswordHost host;

  // The hidden password matches, so the prompt must not appear at all. The dialog page shows that
  // the template's content was really loaded.
  auto hidden = test::QuietReport();
  hidden->ReportOptions()->HiddenPassword = "s3nh@";
  Load(*hidden, bytes);
  EXPECT_EQ(host.Asked, 0);
  EXPECT_NE(hidden->FindObject("DialogPage1"), nullptr);

  // Without a hidden password the load asks exactly once. The accepted answer also ends up in
  // PrevPassword.
  auto typed = test::QuietReport();
  host.Answer = "s3nh@";
  Load(*typed, bytes);
  EXPECT_EQ(host.Asked, 1);
  EXPECT_NE(typed->FindObject("DialogPage1"), nullptr);
  EXPECT_EQ(typed->ReportOptions()->PrevPassword, "s3nh@");

  // The answer differs from the password only in letter case, which must be enough to refuse it.
  // Asked rises from 1 to 2, so a wrong answer is not followed by a second prompt. Nothing of the
  // template remains: no dialog page and an empty Password, only the error line.
  auto wrong = test::QuietReport();
  host.Answer = "S3NH@";
  Load(*wrong, bytes);
  EXPECT_EQ(host.Asked, 2);
  EXPECT_EQ(wrong->FindObject("DialogPage1"), nullptr);
  EXPECT_EQ(wrong->Errors().Text(), "Invalid password\r\n");
  EXPECT_EQ(wrong->ReportOptions()->Password, "");
}

TEST_F(ReportStorage, ALoadTakesSomeOptionsFromTheTemplateAndKeepsTheProgramsOthers) {
  // The template's values are chosen to differ from what the loading report has, so each check
  // below can tell which side won.
  auto report = test::QuietReport();
  report->EngineOptions()->SetConvertNulls(false);
  report->EngineOptions()->SetDoublePass(true);
  report->EngineOptions()->SetIgnoreDevByZero(true);
  report->EngineOptions()->SetMaxMemSize(99);
  report->EngineOptions()->SetPrintIfEmpty(false);
  report->EngineOptions()->SetTempDir("/template");
  report->EngineOptions()->SetUseFileCache(true);
  report->PreviewOptions()->OutlineVisible = true;
  report->PreviewOptions()->PagesInCache = 7;
  report->PreviewOptions()->Modal = false;
  report->PreviewOptions()->Maximized = false;
  report->PreviewOptions()->Zoom = 3;
  report->PreviewOptions()->Buttons = 1;
  report->SetIniFile("/template.ini");
  const std::string bytes = Saved(*report);

  auto loaded = test::QuietReport();
  // These are set before the load, as a program would do. MaxMemSize is 99 in the template and 12
  // here, and 12 must survive.
  loaded->EngineOptions()->SetMaxMemSize(12);
  loaded->EngineOptions()->SetTempDir("/program");
  loaded->SetIniFile("/program.ini");
  loaded->SetShowProgress(false);
  // Buttons and Zoom are left at their initial values here, so they are noted before the load and
  // compared with themselves afterwards instead of with fixed numbers.
  const TqdzPreviewButtons buttons = loaded->PreviewOptions()->Buttons;
  const double zoom = loaded->PreviewOptions()->Zoom;
  Load(*loaded, bytes);
  const TqdzEngineOptions& engine = *loaded->EngineOptions();
  // The template decides ConvertNulls, DoublePass, IgnoreDevByZero, OutlineVisible and
  // PagesInCache. The other options checked here stay with the program. PrintIfEmpty and
  // UseFileCache were not set on the loading report, so their initial values must hold against the
  // template's opposite ones.
  EXPECT_FALSE(engine.ConvertNulls());
  EXPECT_TRUE(engine.DoublePass());
  EXPECT_TRUE(engine.IgnoreDevByZero());
  EXPECT_EQ(engine.MaxMemSize(), 12);
  EXPECT_TRUE(engine.PrintIfEmpty());
  EXPECT_EQ(engine.TempDir(), "/program");
  EXPECT_FALSE(engine.UseFileCache());
  EXPECT_TRUE(loaded->PreviewOptions()->OutlineVisible);
  EXPECT_EQ(loaded->PreviewOptions()->PagesInCache, 7);
  EXPECT_TRUE(loaded->PreviewOptions()->Modal);
  EXPECT_TRUE(loaded->PreviewOptions()->Maximized);
  EXPECT_EQ(loaded->PreviewOptions()->Zoom, zoom);
  EXPECT_EQ(loaded->PreviewOptions()->Buttons, buttons);
  EXPECT_EQ(loaded->IniFile(), "/program.ini");
  EXPECT_FALSE(loaded->ShowProgress());
}

// Datasets placed on a dialog page are moved to a data page that the load creates and puts first.
// The three dataset classes are mixed on purpose, since the move must take each of them and keep
// their order.
TEST_F(ReportStorage, ALoadedReportWithoutADataPageGetsOneHoldingItsDialogComponents) {
  auto report = test::QuietReport();
  auto* page = new TqdzDialogPage(report.get());
  page->SetName("Data");
  auto* first = new TqdzDataSet(report.get());
  first->SetName("A");
  first->SetParent(page);
  auto* second = new TqdzUserDataSet(report.get());
  second->SetName("B");
  second->SetParent(page);
  auto* third = new TqdzDBDataset(report.get());
  third->SetName("C");
  third->SetParent(page);
  // The argument is finished before Load starts, so the report can safely be read back from its
  // own saved bytes.
  Load(*report, Saved(*report));
  // The two pages are the new data page and the dialog page, which stays even though its datasets
  // have moved.
  ASSERT_EQ(report->PagesCount(), 2);
  TqdzComponent* data = report->Pages(0);
  EXPECT_EQ(data->ClassName(), "TqdzDataPage");
  // "Data" is taken by the dialog page.
  EXPECT_EQ(data->Name(), "DataPage1");
  ASSERT_EQ(data->Objects().size(), 3u);
  EXPECT_EQ(data->Objects()[0]->Name(), "A");
  EXPECT_EQ(data->Objects()[2]->Name(), "C");
  // The moved datasets stand in one row, 64 apart from a start of 60, so their left edges are 60,
  // 124 and 188.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(data->Objects()[i]->Left(), 60 + 64 * static_cast<double>(i));
    EXPECT_EQ(data->Objects()[i]->Top(), 20);
    EXPECT_EQ(data->Objects()[i]->Width(), 28);
  }

  // With no page to hold the name, the new data page is simply called "Data". An empty report thus
  // has one page after a load.
  auto empty = test::QuietReport();
  Load(*empty, Saved(*empty));
  ASSERT_EQ(empty->PagesCount(), 1);
  EXPECT_EQ(empty->Pages(0)->Name(), "Data");
}

// The report starts out full, so the checks show that a failed load clears it and does not keep
// the old template. Without the second argument a missing file is only a false result; with it,
// the same file raises an exception.
TEST_F(ReportStorage, AMissingFileLeavesAnEmptyReport) {
  auto report = MonthShapedReport(&Table);
  test::TempDir dir;
  EXPECT_FALSE(report->LoadFromFile(dir.File("nada.qdz")));
  EXPECT_EQ(report->PagesCount(), 0);
  EXPECT_EQ(report->FileName(), "");
  EXPECT_THROW(report->LoadFromFile(dir.File("nada.qdz"), true), Exception);
}

// A template the user names is read through a link at its name, to the
// file it leads to, and the report names the link as its file, and saved
// again through it; one that
// cannot be read (a fifo no writer opens, a folder) is no missing template
// but an error that names it and says what it is, at once; a link that
// leads nowhere is a missing template.
TEST_F(ReportStorage, ATemplateIsReadThroughTheUsersLink) {
  namespace fs = std::filesystem;
  auto original = MonthShapedReport(&Table);
  // Two folders keep the link and its target apart, so a file written beside the link cannot be
  // mistaken for one written through it.
  test::TempDir mine, elsewhere;
  test::WriteFile(elsewhere.File("mes.qdz"), Saved(*original));
  fs::create_symlink(elsewhere.File("mes.qdz"), mine.File("mes.qdz"));
  auto report = test::QuietReport();
  EXPECT_TRUE(report->LoadFromFile(mine.File("mes.qdz"), true));
  EXPECT_EQ(report->FileName(), mine.File("mes.qdz"));
  EXPECT_EQ(report->PagesCount(), original->PagesCount());
  EXPECT_EQ(Saved(*report), Saved(*original));
  // Saved again through the link: the shared template takes the new
  // version, its mode kept, and the link stays.
  ASSERT_EQ(::chmod(elsewhere.File("mes.qdz").c_str(), 0640), 0);
  // The rename makes the new bytes differ from the old ones, so a save that wrote nothing would be
  // noticed.
  report->Pages(0)->SetName("Alterada");
  const std::string changed = Saved(*report);
  report->SaveToFile(mine.File("mes.qdz"));
  // A save that replaced the name with a new file would turn the link into a plain file and leave
  // the target old. These checks exclude both, and also a target recreated with another mode than
  // 0640.
  EXPECT_TRUE(fs::is_symlink(mine.File("mes.qdz")));
  EXPECT_EQ(test::ReadFile(elsewhere.File("mes.qdz")), changed);
  EXPECT_EQ(fs::status(elsewhere.File("mes.qdz")).permissions(), fs::perms(0640));
  EXPECT_EQ(test::ReadFile(mine.File("mes.qdz")), changed);
  // A symbolic link can be created without its target existing, so this call succeeds and the
  // failure belongs to the load.
  fs::create_symlink(elsewhere.File("nada.qdz"), mine.File("perdido.qdz"));
  EXPECT_FALSE(report->LoadFromFile(mine.File("perdido.qdz")));
  EXPECT_THROW(report->LoadFromFile(mine.File("perdido.qdz"), true), EFNotFound);
  // Opening a fifo for reading normally blocks until a writer appears, and none does here. A load
  // that opened it that way would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(elsewhere.File("fila").c_str(), 0644), 0);
  fs::create_symlink(elsewhere.File("fila"), mine.File("fila.qdz"));
  fs::create_directory(mine.File("pasta.qdz"));
  // The second argument is left out on purpose: these loads must throw even where a missing file
  // would only return false.
  for (const auto& [nome, motivo] : {std::pair{"fila.qdz", "Is a fifo"}, std::pair{"pasta.qdz", "Is a directory"}}) {
    try {
      report->LoadFromFile(mine.File(nome));
      // Reached only if the load did not throw. It records the failure and lets the loop go on to
      // the other case.
      ADD_FAILURE() << nome;
    } catch (const EFReadRefused& e) {
      // The message carries the name the user gave, the link in the fifo's case, and not the file
      // behind it.
      EXPECT_EQ(e.Message(), "Cannot open file \"" + mine.File(nome) + "\". " + motivo);
    }
  }
}

TEST_F(ReportStorage, UnreadableBytesEndAsAnErrorLine) {
  auto report = test::QuietReport();
  // The failure becomes one line in Errors and no exception leaves the load. The report still gets
  // its data page, hence the single page.
  Load(*report, "not a template");
  EXPECT_EQ(report->Errors().Text(), "Invalid file format\r\n");
  ASSERT_EQ(report->PagesCount(), 1);

  auto partial = MonthShapedReport(&Table);
  const std::string bytes = Saved(*partial);
  auto cut = test::QuietReport();
  // The searched text is 15 characters long, so the cut falls 5 characters after it, inside the
  // dialog page's tag. The data page element before it is complete, which makes this a template
  // that is readable up to the cut.
  Load(*cut, bytes.substr(0, bytes.find("<TqdzDialogPage") + 20));
  // The document is read whole before any object is made: nothing of it.
  EXPECT_EQ(cut->Errors().Text(), "Invalid file format\r\n");
  ASSERT_EQ(cut->PagesCount(), 1);
  EXPECT_EQ(cut->Pages(0)->Name(), "Data");
}

TEST_F(ReportStorage, ATemplateNamingADatasetTheProgramLacksLoadsAndTheRunNamesIt) {
  test::RegisterRecordingEngine();
  auto report = MonthShapedReport(&Table);
  std::string bytes = Saved(*report);
  auto loaded = test::QuietReport();
  // The dataset itself is gone from the template; its name stays in the list.
  const size_t from = bytes.find("<TqdzDBDataset");
  // Removes the element up to and including its "/>": the 2 covers those two characters, and
  // subtracting from turns the end position into a length. This relies on the dataset being
  // written as an element without children.
  bytes.erase(from, bytes.find("/>", from) + 2 - from);
  Load(*loaded, bytes);
  // The list entry survives with its name but no object behind it. The load accepts that, and only
  // the run, which needs the dataset, reports it.
  ASSERT_EQ(loaded->DataSets()->Count(), 1);
  EXPECT_EQ(loaded->DataSets()->Items(0)->DataSet(), nullptr);
  EXPECT_FALSE(loaded->PrepareReport());
  EXPECT_EQ(loaded->Errors().Text(), "Dataset \"qdzDBDataset1\" does not exist\r\n");
}

// A compressor that marks what it wrote, and a crypter that adds the key.
class TMarkingCompressor : public TqdzCustomCompressor {
public:
  // The base class receives the factory along with the owner. Make has the signature that the
  // global compressor hook stores.
  explicit TMarkingCompressor(TComponent* AOwner) : TqdzCustomCompressor(AOwner, &Make) {}
  static TqdzCustomCompressor* Make(TComponent* AOwner) { return new TMarkingCompressor(AOwner); }
  // Shows the three results a load must handle: an exception for damaged data, false for data that
  // is not compressed, and true with the unpacked bytes in Stream(). Before returning false it
  // rewinds Source, because testing the mark has read it to the end and the caller still has to
  // read the template.
  bool Decompress(TStream& Source) override {
    const std::string bytes = Source.ReadToEnd();
    if (bytes == "broken") throw Exception("bad data");
    if (bytes.rfind("Z:", 0) != 0) {
      Source.SetPosition(0);
      return false;
    }
    Stream()->WriteBytes(bytes.substr(2));
    return true;
  }
  // Stream() holds the finished template at this point. The mark goes out first, and the count of
  // 0 asks CopyFrom for the whole stream.
  void Compress(TStream& Dest) override {
    Dest.WriteBytes("Z:");
    Dest.CopyFrom(*Stream(), 0);
  }
};

// Writes the key in front of the content as "C[key]", so tests can see which bytes were passed as
// the key and a different key fails on the prefix.
class TKeyCrypter : public TqdzCustomCrypter {
public:
  explicit TKeyCrypter(TComponent* AOwner) : TqdzCustomCrypter(AOwner, &Make) {}
  static TqdzCustomCrypter* Make(TComponent* AOwner) { return new TKeyCrypter(AOwner); }
  bool Decrypt(TStream& Source, const std::string& Key) override {
    const std::string bytes = Source.ReadToEnd();
    if (bytes.rfind("C[" + Key + "]", 0) != 0) {
      Source.SetPosition(0);
      return false;
    }
    // The 3 stands for "C[" and "]" around the key. With a one-byte key the content starts at
    // offset 4.
    Stream()->WriteBytes(bytes.substr(Key.size() + 3));
    return true;
  }
  void Crypt(TStream& Dest, const std::string& Key) override {
    Dest.WriteBytes("C[" + Key + "]");
    Dest.CopyFrom(*Stream(), 0);
  }
};

// Installs both test hooks for one scope. The hooks are global, so the destructor must put the
// earlier values back, even when a failed ASSERT leaves the test early; otherwise later tests
// would save and load through these classes.
class HookScope {
public:
  // The initialiser list reads the old hooks before the body overwrites them.
  HookScope() : FCompressor(qdzCompressorClass()), FCrypter(qdzCrypterClass()) {
    qdzCompressorClass() = &TMarkingCompressor::Make;
    qdzCrypterClass() = &TKeyCrypter::Make;
  }
  ~HookScope() {
    qdzCompressorClass() = FCompressor;
    qdzCrypterClass() = FCrypter;
  }
  // A copy would restore the hooks a second time, at the end of its own life, so copying is ruled
  // out.
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

private:
  TqdzCompressorClass FCompressor;
  TqdzCrypterClass FCrypter;
};

TEST_F(ReportStorage, TheCompressorAndCrypterWrapTheTemplateAndUnwrapIt) {
  HookScope hooks;
  auto report = MonthShapedReport(&Table);
  report->ReportOptions()->Compressed = true;
  report->ReportOptions()->Password = "\xC3\xA7";
  const std::string bytes = Saved(*report);
  // The order of the prefixes gives the order of the work: the crypter wraps the XML first and the
  // compressor wraps that result. A load therefore decompresses before it decrypts.
  ASSERT_EQ(bytes.rfind("Z:C[\xC3\xA7]<?xml", 0), 0u) << bytes.substr(0, 20);
  // With a crypter the password is stored as it is.
  EXPECT_NE(bytes.find("ReportOptions.Password=\"\xC3\xA7\""), std::string::npos);

  auto loaded = test::QuietReport();
  // The key goes to the crypter in the 8-bit code page.
  loaded->ReportOptions()->HiddenPassword = "\xC3\xA7";
  // The prefix is built by hand with U+00E7 as the single byte E7, while the XML after it comes
  // unchanged from the saved bytes.
  TStringStream stream("Z:C[\xE7]" + bytes.substr(bytes.find("<?xml")));
  loaded->LoadFromStream(stream);
  EXPECT_EQ(loaded->Errors().Text(), "");
  EXPECT_EQ(loaded->ReportOptions()->Password, "\xC3\xA7");
  EXPECT_NE(loaded->FindObject("DialogPage1"), nullptr);

  auto broken = test::QuietReport();
  // This content makes the test compressor throw. The load turns that into its own error line, and
  // unlike an invalid format it leaves no page at all.
  Load(*broken, "broken");
  EXPECT_EQ(broken->Errors().Text(), "Stream decompress error\r\n");
  EXPECT_EQ(broken->PagesCount(), 0);

  auto wrongKey = test::QuietReport();
  // The key in the prefix matches, so the crypter succeeds, but what it unpacks is not XML. Once a
  // crypter is involved, unreadable content is reported as a wrong password and not as an invalid
  // format.
  TStringStream garbage("Z:C[\xE7]garbage");
  wrongKey->ReportOptions()->HiddenPassword = "\xC3\xA7";
  wrongKey->LoadFromStream(garbage);
  EXPECT_EQ(wrongKey->Errors().Text(), "Invalid password\r\n");
}

TEST_F(ReportStorage, DestroyFormsPutsTheSameTemplateBackAndLeavesNoTemporaryFile) {
  // Comes before the report is made, because the cast below relies on the report's engine being
  // the recording one.
  test::RegisterRecordingEngine();
  test::TReportHost host;
  auto report = MonthShapedReport(&Table);
  report->ReportOptions()->Password = "segredo";
  report->EngineOptions()->SetUseFileCache(true);
  const std::string before = Saved(*report);
  // Set up after the reference save and before the run, so a file left in it can only come from
  // the run.
  test::ScopedTmpDir dir;
  // Changes a page name and a variable and then fails in the middle of the run. The final
  // comparison proves that both changes are undone even though the run did not end normally.
  static_cast<test::TRecordingEngine*>(report->Engine())->DuringRun = [](TqdzReport& R) {
    R.FindObject("DialogPage1")->SetName("Mudado");
    R.Variables()->SetVariable("MES", "'x'");
    throw Exception("falhou");
  };
  const bool prepared = report->PrepareReport();
  EXPECT_FALSE(prepared);
  EXPECT_EQ(report->Errors().Text(), "falhou\r\n");
  EXPECT_EQ(report->ReportOptions()->Password, "segredo");
  EXPECT_EQ(Saved(*report), before);
  EXPECT_TRUE(dir.IsEmpty());
}

TEST_F(ReportStorage, AReloadThatFailsStillRestoresThePasswordAndRemovesTheTemporaryFile) {
  test::RegisterRecordingEngine();
  auto report = MonthShapedReport(&Table);
  report->ReportOptions()->Password = "segredo";
  report->EngineOptions()->SetUseFileCache(true);
  // In this mode errors leave PrepareReport as an exception, which is why the call below is
  // wrapped in a try.
  report->EngineOptions()->SetNewSilentMode(simReThrow);
  test::ScopedTmpDir dir;
  // The hook is shared by all reports and fires after any load. Testing Reloading() limits the
  // failure to the load that puts the template back after the run.
  qdzConverter().OnAfterLoad = [](TqdzReport* R) {
    if (R->Reloading()) throw Exception("recarga falhou");
  };
  // Kept outside the try so that the hook can be cleared before anything is checked. If nothing is
  // thrown it stays empty and the comparison fails.
  std::string message;
  try {
    report->PrepareReport();
  } catch (const Exception& e) {
    message = e.Message();
  }
  // Must be cleared because the converter is global, and the hook would otherwise remain in force
  // for later tests.
  qdzConverter().OnAfterLoad = nullptr;
  EXPECT_EQ(message, "The following error(s) have occured:\r\nrecarga falhou\r\n");
  EXPECT_EQ(report->ReportOptions()->Password, "segredo");
  // The flag has to fall back even on failure, or the report would go on taking itself to be in a
  // reload.
  EXPECT_FALSE(report->Reloading());
  EXPECT_TRUE(dir.IsEmpty());
}

}  // namespace
}  // namespace quil
