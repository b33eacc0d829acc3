// Templates inheriting from an ancestor file: the ancestor's objects come
// first and are written back as "inherited" differences, and hostile
// ancestors (missing, cyclic, special files) end quickly with an error line
// and a usable report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/common/RecordingHost.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// The names and classes of the report's objects, in order.
std::vector<std::string> Shape(TqdzReport& Report) {
  std::vector<std::string> shape;
  // The suffix puts ancestry into the compared text, so two equal shapes agree on order, class,
  // name and on which objects are inherited.
  for (TqdzComponent* object : Report.GetAllObjects())
    shape.push_back(object->ClassName() + " " + object->Name() + (object->GetIsAncestor() ? " (ancestor)" : ""));
  return shape;
}

// A template that names its ancestor and holds nothing else of its own.
std::string Descendant(const std::string& Parent) {
  auto report = test::QuietReport();
  // The attribute alone: the file is written, not loaded.
  TStringStream stream;
  report->SaveToStream(stream);
  std::string xml = stream.DataString();
  // The search string is 12 characters long with its trailing space, so at + 12 resumes at the
  // root's first own attribute. It relies on the saved root having at least one attribute, since
  // otherwise the space is not there to be found. Parent goes in unescaped, so it must hold no XML
  // special characters.
  const size_t at = xml.find("<TqdzReport ");
  return xml.substr(0, at) + "<TqdzReport ParentReport=\"" + Parent + "\" " + xml.substr(at + 12);
}

// A new object of the report, named, under Parent (the report for none).
template <class T>
T* Add(TqdzReport& Report, const std::string& Name, TqdzComponent* Parent = nullptr) {
  // Nothing in these tests deletes the object; the report handed to the constructor is its owner.
  auto* object = new T(&Report);
  object->SetName(Name);
  // Pages are added without a parent and bands or memos with one. The parent decides where the
  // object appears in the tree that the merge walks through and ParentName reads.
  if (Parent) object->SetParent(Parent);
  return object;
}

TqdzMemoView* AddMemo(TqdzReport& Report, const std::string& Name, TqdzComponent* Parent, const std::string& Text) {
  auto* memo = Add<TqdzMemoView>(Report, Name, Parent);
  memo->SetText(Text);
  return memo;
}

std::string MemoText(TqdzReport& Report, const std::string& Name) {
  // The cast gives null both for an unknown name and for an object of another class. Both read as
  // "(none)", which lets a table of cases list an absent memo like any other text.
  auto* memo = dynamic_cast<TqdzMemoView*>(Report.FindObject(Name));
  if (!memo) return "(none)";
  // Trailing line breaks are taken off, so the expectations can be written as plain words whether
  // or not the memo's text ends its last line.
  std::string text = memo->Text();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

std::string ParentName(TqdzReport& Report, const std::string& Name) {
  TqdzComponent* object = Report.FindObject(Name);
  // "(none)" stands for a missing object as well as for one that has no parent.
  return object && object->Parent() ? object->Parent()->Name() : "(none)";
}

// Answers the prompt of clashing names.
class TInheritHost : public test::RecordingHost {
public:
  // The host is never handed to a report. Constructing it before the merge is enough for the
  // prompt to reach it, so it has to be alive while InheritFromTemplate runs.
  explicit TInheritHost(TqdzInheritErrorChoice Answer) : FAnswer(Answer) {}
  TqdzInheritErrorChoice AskInheritError() override {
    ++Asked;
    return FAnswer;
  }
  // Counts the prompts, so a test can tell one question for the whole merge from one for each
  // clash, or from none.
  int Asked = 0;

private:
  TqdzInheritErrorChoice FAnswer;
};

// Each test gets its own fixture and with it its own Dir. The files written in one test are
// therefore unknown to the next, and names such as child.qdz or d.qdz can be used again.
class ReportInheritance : public ::testing::Test {
protected:
  void SetUp() override {
    // Scripting is started before the first report is built, here as in the other suite of report
    // tests.
    test::StartReportScripting();
    auto ancestor = test::QuietReport();
    auto* page = new TqdzReportPage(ancestor.get());
    page->SetName("Page1");
    auto* header = new TqdzPageHeader(ancestor.get());
    header->SetName("PageHeader1");
    header->SetParent(page);
    header->SetHeight(40);
    // The ancestor report ends with SetUp; what the tests inherit from is the file alone, with one
    // page and a header 40 high.
    ancestor->SaveToFile(Dir.File("base.qdz"));
  }

  // Loads the file into a fresh report.
  std::unique_ptr<TqdzReport> Loaded(const std::string& Name) {
    auto report = test::QuietReport();
    // Trouble with an ancestor does not surface as an exception but as lines in Errors(), so the
    // report is returned in either case and the callers look at the lines themselves.
    report->LoadFromFile(Dir.File(Name));
    return report;
  }

  // The template the clash cases inherit from: Memo1 and Child1 on its page.
  void WriteClashTemplate() {
    auto ancestor = test::QuietReport();
    auto* page = Add<TqdzReportPage>(*ancestor, "Page1");
    auto* header = Add<TqdzPageHeader>(*ancestor, "PageHeader1", page);
    // The text tells the two memos apart: after a merge, "ancestor" under the name Memo1 shows
    // that the template's memo kept the name, while the report's own one says "own".
    AddMemo(*ancestor, "Memo1", header, "ancestor");
    Add<TqdzChild>(*ancestor, "Child1", page);
    ancestor->SaveToFile(Dir.File("clash.qdz"));
  }

  // A report whose data band's child is its own Child1, with Memo1 and
  // Memo2 of its own: Memo1 and Child1 clash with the template's.
  std::unique_ptr<TqdzReport> ClashingReport() {
    auto report = test::QuietReport();
    auto* page = Add<TqdzReportPage>(*report, "Page1");
    auto* data = Add<TqdzMasterData>(*report, "MasterData1", page);
    AddMemo(*report, "Memo1", data, "own");
    AddMemo(*report, "Memo2", data, "second");
    // The child band lies on the page, and the data band merely refers to it. The merge has to
    // carry this reference along when Child1 is dropped or renamed, which moving the object tree
    // alone would not do.
    data->SetChild(Add<TqdzChild>(*report, "Child1", page));
    // The report is given a name but is not written. The name supplies the folder in which the
    // template lies too.
    report->SetFileName(Dir.File("own.qdz"));
    return report;
  }

  test::TempDir Dir;
};

TEST_F(ReportInheritance, InheritingPutsTheReportsBandOnTheAncestorsPage) {
  auto report = test::QuietReport();
  auto* page = Add<TqdzReportPage>(*report, "Page1");
  auto* data = Add<TqdzMasterData>(*report, "MasterData1", page);
  data->SetHeight(30);
  AddMemo(*report, "Memo1", data, "own");
  // With the report named in the template's folder, the full path passed below is kept as the bare
  // "base.qdz".
  report->SetFileName(Dir.File("child.qdz"));

  // Both files hold a Page1. The report's page is not kept beside the ancestor's: its band moves
  // over to the ancestor's page, so the shape below has a single Page1. The memo has no
  // counterpart in the template, so imDelete leaves it alone.
  ASSERT_TRUE(report->InheritFromTemplate(Dir.File("base.qdz"), imDelete)) << report->Errors().Text();
  EXPECT_EQ(report->ParentReport(), "base.qdz");
  // The ancestor's objects come first, beginning with the data page. The report's own follow
  // without the suffix, although they now lie on an inherited page.
  const std::vector<std::string> shape = {"TqdzDataPage Data (ancestor)", "TqdzReportPage Page1 (ancestor)",
                                          "TqdzPageHeader PageHeader1 (ancestor)", "TqdzMasterData MasterData1",
                                          "TqdzMemoView Memo1"};
  EXPECT_EQ(Shape(*report), shape);
  EXPECT_DOUBLE_EQ(report->FindObject("MasterData1")->Height(), 30);
  EXPECT_EQ(MemoText(*report, "Memo1"), "own");

  report->SaveToFile(Dir.File("child.qdz"));
  const std::string xml = test::ReadFile(Dir.File("child.qdz"));
  EXPECT_NE(xml.find("<inherited"), std::string::npos) << xml;
  // An inherited object is written without its class name, so the class of the header must not
  // occur in the file. Loading it again has to fetch the header from base.qdz.
  EXPECT_EQ(xml.find("TqdzPageHeader"), std::string::npos) << xml;
  auto back = Loaded("child.qdz");
  EXPECT_EQ(Shape(*back), shape);
  EXPECT_EQ(MemoText(*back, "Memo1"), "own");
  EXPECT_EQ(back->Errors().Count(), 0) << back->Errors().Text();
}

TEST_F(ReportInheritance, ClashingNamesAreDroppedOrRenamed) {
  WriteClashTemplate();
  // The modes differ in what becomes of the report's own object. Under imDelete it goes, under
  // imRename it takes another name; the template's object keeps its name in both.
  const struct {
    TqdzInheriteMode Mode;
    std::vector<std::string> Memos;  // name=text, in order of the names
    std::string Child;               // the data band's child
    std::string ChildParent;
  } cases[] = {
      {imDelete, {"Memo1=ancestor", "Memo2=second", "Memo3=(none)"}, "Child1", "Page1"},
      // Memo1 takes Memo2, which the report's own Memo2 gives up for Memo1,
      // and that clashes again: Memo3.
      {imRename, {"Memo1=ancestor", "Memo2=own", "Memo3=second"}, "Child2", "Page1"},
  };
  for (const auto& c : cases) {
    // A merge changes the report for good, so each mode starts from a newly built one.
    auto report = ClashingReport();
    ASSERT_TRUE(report->InheritFromTemplate(Dir.File("clash.qdz"), c.Mode));
    std::vector<std::string> memos;
    // The inner parentheses make a std::string first; name + "=" would try to add two character
    // pointers.
    for (const char* name : {"Memo1", "Memo2", "Memo3"}) memos.push_back(name + ("=" + MemoText(*report, name)));
    EXPECT_EQ(memos, c.Memos) << c.Mode;
    // The surviving Memo1 is the template's in both modes, so it lies on the header and not on the
    // data band.
    EXPECT_EQ(ParentName(*report, "Memo1"), "PageHeader1") << c.Mode;
    auto* data = static_cast<TqdzDataBand*>(report->FindObject("MasterData1"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->Child(), nullptr) << c.Mode;
    // Under imDelete the band's own Child1 is gone and its reference lands on the template's
    // Child1. Under imRename the reference stays with the band's own child, now called Child2.
    EXPECT_EQ(data->Child()->Name(), c.Child) << c.Mode;
    EXPECT_EQ(data->Child()->Parent()->Name(), c.ChildParent) << c.Mode;
    EXPECT_TRUE(report->FindObject("Child1")->GetIsAncestor()) << c.Mode;
    EXPECT_EQ(report->Errors().Count(), 0) << report->Errors().Text();
  }
}

TEST_F(ReportInheritance, ADefaultModeAsksOnAClashAndACancelRestoresTheReport) {
  WriteClashTemplate();
  // Memo2 alone cannot tell Delete from Cancel, as it reads "second" after both; the returned
  // value separates them. "own" appears there just when the renaming has pushed Memo1 on to that
  // name.
  const struct {
    TqdzInheritErrorChoice Answer;
    bool Result;
    std::string Memo2;
  } cases[] = {
      {TqdzInheritErrorChoice::Delete, true, "second"},
      {TqdzInheritErrorChoice::Rename, true, "own"},
      {TqdzInheritErrorChoice::Cancel, false, "second"},
  };
  for (const auto& c : cases) {
    TInheritHost host(c.Answer);
    auto report = ClashingReport();
    const std::vector<std::string> before = Shape(*report);
    // No mode is passed, and the default one leaves the choice to the host.
    EXPECT_EQ(report->InheritFromTemplate(Dir.File("clash.qdz")), c.Result);
    // Memo1 and Child1 both clash, yet the question is put once and its answer holds for the whole
    // merge.
    EXPECT_EQ(host.Asked, 1);
    EXPECT_EQ(MemoText(*report, "Memo2"), c.Memo2);
    if (c.Result) continue;
    // The load that restores it adds the data page every template has.
    std::vector<std::string> after = Shape(*report);
    // The check comes before front() and erase(), which need a list that is not empty.
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.front(), "TqdzDataPage Data");
    after.erase(after.begin());
    EXPECT_EQ(after, before);
    EXPECT_EQ(MemoText(*report, "Memo1"), "own");
    EXPECT_EQ(report->ParentReport(), "");
    // A cancelled merge leaves no trace of the template: neither its name nor its loaded report
    // stays behind, and the report does not count as an ancestor.
    EXPECT_EQ(report->ParentReportObject(), nullptr);
    EXPECT_FALSE(report->GetIsAncestor());
    // Both objects are looked up by name, because restoring loads the report anew and pointers
    // taken before the merge would be stale. The band's reference to its child must survive that
    // load.
    EXPECT_EQ(static_cast<TqdzDataBand*>(report->FindObject("MasterData1"))->Child(), report->FindObject("Child1"));
  }
  // Without a clash nobody is asked.
  TInheritHost host(TqdzInheritErrorChoice::Cancel);
  auto report = test::QuietReport();
  Add<TqdzReportPage>(*report, "Page1");
  // A Page1 on both sides is no clash, as pages of one name are merged. The host would answer
  // Cancel, so a needless question would show in the result as well as in the count.
  EXPECT_TRUE(report->InheritFromTemplate(Dir.File("clash.qdz")));
  EXPECT_EQ(host.Asked, 0);
}

TEST_F(ReportInheritance, TheTemplatesScriptStaysAsACommentInTheLanguage) {
  // Opening and closing marks by script language. BasicScript uses the same two characters, a
  // slash and a backslash, at both ends, and an unknown language gets empty lines in their place.
  const struct {
    const char* Language;
    const char* Open;
    const char* Close;
  } cases[] = {
      {"PascalScript", "{", "}"},    {"C++Script", "/*", "*/"}, {"JScript", "/*", "*/"},
      {"BasicScript", "/\\", "/\\"}, {"Other", "", ""},
  };
  for (const auto& c : cases) {
    auto ancestor = test::QuietReport();
    Add<TqdzReportPage>(*ancestor, "Page1");
    ancestor->SetScriptLanguage(c.Language);
    ancestor->ScriptText().SetText("template 1\ntemplate 2");
    ancestor->SaveToFile(Dir.File("script.qdz"));
    auto report = test::QuietReport();
    report->SetScriptLanguage(c.Language);
    report->ScriptText().SetText("own 1\nown 2");
    // An explicit mode is passed, so no host is needed to answer a prompt.
    ASSERT_TRUE(report->InheritFromTemplate(Dir.File("script.qdz"), imRename));
    // Seven lines in each case: the report's two, the opening mark, the heading, the template's
    // two and the closing mark. The report's own script stays in front and outside the comment.
    const std::vector<std::string> expected = {
        "own 1", "own 2", c.Open, "**********Script from parent report**********", "template 1", "template 2", c.Close};
    std::vector<std::string> lines;
    for (int i = 0; i < report->ScriptText().Count(); ++i) lines.push_back(report->ScriptText()[i]);
    EXPECT_EQ(lines, expected) << c.Language;
  }
}

TEST_F(ReportInheritance, AnInheritingReportCanBeRebasedOnAnotherTemplate) {
  WriteClashTemplate();
  auto report = test::QuietReport();
  report->SetFileName(Dir.File("own.qdz"));
  ASSERT_TRUE(report->InheritFromTemplate(Dir.File("base.qdz"), imRename));
  // At the second merge the objects from base.qdz count as the report's own. Its PageHeader1 meets
  // the one in clash.qdz and moves to the next free name, PageHeader2.
  ASSERT_TRUE(report->InheritFromTemplate(Dir.File("clash.qdz"), imRename)) << report->Errors().Text();
  EXPECT_EQ(report->ParentReport(), "clash.qdz");
  ASSERT_NE(report->FindObject("Child1"), nullptr);
  EXPECT_TRUE(report->FindObject("Child1")->GetIsAncestor());
  // The first template's header is the report's own now, renamed.
  EXPECT_EQ(ParentName(*report, "PageHeader2"), "Page1");
  EXPECT_FALSE(report->FindObject("PageHeader2")->GetIsAncestor());
}

TEST_F(ReportInheritance, TheOwnFileIsNoTemplate) {
  auto report = Loaded("base.qdz");
  // This gives the report the same path as the template offered to it, which is the condition for
  // the refusal.
  report->SetFileName(Dir.File("base.qdz"));
  const std::vector<std::string> before = Shape(*report);
  EXPECT_FALSE(report->InheritFromTemplate(Dir.File("base.qdz")));
  // No name names no template either.
  EXPECT_FALSE(report->InheritFromTemplate(""));
  // Both refusals happen before anything is changed: the objects, their order and their ancestry
  // are as loaded, and no parent name is left behind.
  EXPECT_EQ(Shape(*report), before);
  EXPECT_EQ(report->ParentReportObject(), nullptr);
  EXPECT_EQ(report->ParentReport(), "");
}

TEST_F(ReportInheritance, ASubreportsPageComesAlongUnderANewName) {
  auto ancestor = test::QuietReport();
  auto* basePage = Add<TqdzReportPage>(*ancestor, "Page1");
  Add<TqdzPageHeader>(*ancestor, "PageHeader1", basePage);
  // The inner Add runs first, since its result is the parent argument. Page2 therefore exists
  // before the header that is put on it.
  Add<TqdzPageHeader>(*ancestor, "PageHeader2", Add<TqdzReportPage>(*ancestor, "Page2"));
  ancestor->SaveToFile(Dir.File("pages.qdz"));

  auto report = test::QuietReport();
  auto* page = Add<TqdzReportPage>(*report, "Page1");
  auto* data = Add<TqdzMasterData>(*report, "MasterData1", page);
  auto* subreport = Add<TqdzSubreport>(*report, "Subreport1", data);
  auto* inner = Add<TqdzReportPage>(*report, "Page2");
  Add<TqdzMasterData>(*report, "MasterData2", inner);
  // The subreport refers to its page by pointer while the page itself stands beside Page1 in the
  // report, so a rename of the page must leave this link intact.
  subreport->SetPage(inner);

  ASSERT_TRUE(report->InheritFromTemplate(Dir.File("pages.qdz"), imRename)) << report->Errors().Text();
  auto* merged = static_cast<TqdzSubreport*>(report->FindObject("Subreport1"));
  ASSERT_NE(merged, nullptr);
  ASSERT_NE(merged->Page(), nullptr);
  // The ordinary Page1 is merged with the template's, but a page that belongs to a subreport stays
  // separate. Page2 is taken by the template, so it becomes Page3, and its band goes with it.
  EXPECT_EQ(merged->Page()->Name(), "Page3");
  EXPECT_EQ(ParentName(*report, "MasterData2"), "Page3");
  EXPECT_EQ(ParentName(*report, "PageHeader2"), "Page2");
  // The data page, the template's two and the subreport's.
  EXPECT_EQ(report->PagesCount(), 4);
}

TEST_F(ReportInheritance, DatasetsAreBoundAgainAfterTheMerge) {
  auto report = test::QuietReport();
  auto* dataPage = Add<TqdzDataPage>(*report, "Data");
  auto* dataSet = Add<TqdzUserDataSet>(*report, "UserDataSet1", dataPage);
  // The user name differs from the object name on purpose of the checks below: FindObject goes by
  // UserDataSet1, GetDataset by Clientes.
  dataSet->SetUserName("Clientes");
  report->DataSets()->Add(dataSet);
  auto* data = Add<TqdzMasterData>(*report, "MasterData1", Add<TqdzReportPage>(*report, "Page1"));
  data->SetDataSet(dataSet);

  ASSERT_TRUE(report->InheritFromTemplate(Dir.File("base.qdz"), imRename)) << report->Errors().Text();
  // The dataset is looked up again after the merge, and the old pointer is not used any more. The
  // report's list and the band must both lead to this same object.
  auto* merged = dynamic_cast<TqdzUserDataSet*>(report->FindObject("UserDataSet1"));
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(merged->UserName(), "Clientes");
  EXPECT_EQ(report->GetDataset("Clientes"), merged);
  EXPECT_EQ(static_cast<TqdzDataBand*>(report->FindObject("MasterData1"))->DataSet(), merged);
  EXPECT_EQ(report->Errors().Count(), 0) << report->Errors().Text();
}

TEST_F(ReportInheritance, ADescendantAddsABandAndIsSavedAsDifferences) {
  auto report = test::QuietReport();
  // The report has no file name yet, so the ancestor is given by its full path. Setting the name
  // loads it at once, as the next checks show.
  report->SetParentReport(Dir.File("base.qdz"));
  ASSERT_NE(report->FindObject("PageHeader1"), nullptr);
  EXPECT_TRUE(report->FindObject("PageHeader1")->GetIsAncestor());
  ASSERT_NE(report->ParentReportObject(), nullptr);
  auto* band = new TqdzMasterData(report.get());
  band->SetName("MasterData1");
  band->SetParent(report->FindObject("Page1"));
  // A change to an inherited object is lost along with the added band when the ancestor is set
  // again.
  static_cast<TqdzBand*>(report->FindObject("PageHeader1"))->SetHeight(55);
  report->SetParentReport("base.qdz");
  EXPECT_EQ(report->FindObject("MasterData1"), nullptr);  // a new ancestor load starts over
  // Build it again, this time saved next to its ancestor.
  report->SetParentReport("");
  auto child = test::QuietReport();
  // Saving and loading first ties the report to the folder of base.qdz, so the bare name set next
  // can be resolved there.
  child->SaveToFile(Dir.File("child.qdz"));
  child->LoadFromFile(Dir.File("child.qdz"));
  child->SetParentReport("base.qdz");
  ASSERT_NE(child->FindObject("Page1"), nullptr);
  band = new TqdzMasterData(child.get());
  band->SetName("MasterData1");
  band->SetParent(child->FindObject("Page1"));
  // The ancestor's header is 40 high. The 55 set here has to reach the file as a difference and
  // win over the 40 when the file is loaded again.
  static_cast<TqdzBand*>(child->FindObject("PageHeader1"))->SetHeight(55);
  child->SaveToFile(Dir.File("child.qdz"));
  const std::string xml = test::ReadFile(Dir.File("child.qdz"));
  EXPECT_NE(xml.find("ParentReport=\"base.qdz\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<inherited"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("TqdzPageHeader"), std::string::npos) << xml;

  auto back = Loaded("child.qdz");
  // The shapes carry the ancestor marks, so this also checks that the header comes back inherited
  // and the added band as the report's own.
  EXPECT_EQ(Shape(*back), Shape(*child));
  EXPECT_DOUBLE_EQ(static_cast<TqdzBand*>(back->FindObject("PageHeader1"))->Height(), 55);
  EXPECT_FALSE(back->FindObject("MasterData1")->GetIsAncestor());
  EXPECT_EQ(back->Errors().Count(), 0) << back->Errors().Text();
}

TEST_F(ReportInheritance, EmptyDropsTheAncestor) {
  auto report = test::QuietReport();
  report->SetParentReport(Dir.File("base.qdz"));
  report->SetParentReport("");
  EXPECT_EQ(report->ParentReportObject(), nullptr);
  // Dropping the ancestor does not remove what came from it. The header is still found, but from
  // now on as an object of the report itself.
  EXPECT_FALSE(report->FindObject("PageHeader1")->GetIsAncestor());
  EXPECT_FALSE(report->GetIsAncestor());
}

TEST_F(ReportInheritance, CyclesEndWithAnErrorLine) {
  // Circles of one, two and three files: self names itself, a and b name each other, and x leads
  // over y and z back to x.
  test::WriteFile(Dir.File("self.qdz"), Descendant("self.qdz"));
  test::WriteFile(Dir.File("a.qdz"), Descendant("b.qdz"));
  test::WriteFile(Dir.File("b.qdz"), Descendant("a.qdz"));
  test::WriteFile(Dir.File("x.qdz"), Descendant("y.qdz"));
  test::WriteFile(Dir.File("y.qdz"), Descendant("z.qdz"));
  test::WriteFile(Dir.File("z.qdz"), Descendant("x.qdz"));
  const struct {
    const char* File;
    const char* Repeated;
  } cases[] = {{"self.qdz", "self.qdz"}, {"a.qdz", "a.qdz"}, {"x.qdz", "x.qdz"}};
  for (const auto& c : cases) {
    auto report = Loaded(c.File);
    // The file named in the message is the one the load began with, met for the second time. For
    // x.qdz the chain is x, y, z, x. The message carries the full path although the templates hold
    // bare names.
    EXPECT_NE(report->Errors().Text().find("Circular inheritance: " + Dir.File(c.Repeated)), std::string::npos)
        << c.File << ": " << report->Errors().Text();
  }
}

TEST_F(ReportInheritance, SpecialFilesAreNoAncestors) {
  const std::string fifo = Dir.File("pipe");
  // Opening a pipe for reading waits until somebody writes to it, and nobody does here. A load
  // that tried to open it would hang the test instead of failing it.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Dir.File("folder"));
  // The names are absolute, so they are not searched for in any folder. Reading /dev/zero to its
  // end would never finish.
  for (const std::string& name : {std::string("/dev/zero"), fifo, Dir.File("folder")}) {
    test::WriteFile(Dir.File("d.qdz"), Descendant(name));
    auto report = Loaded("d.qdz");
    // The whole text is compared, so there must be exactly one error line.
    EXPECT_EQ(report->Errors().Text(), "Cannot load ancestor: " + name + "\r\n") << name;
    EXPECT_EQ(report->ParentReportObject(), nullptr);
  }
}

TEST_F(ReportInheritance, AGarbageAncestorLeavesAUsableReport) {
  // The binary content is built with an explicit length, because its leading zero byte would
  // otherwise end the string at once. The last case is well-formed XML, so it gets past the format
  // check and fails at the unknown class instead.
  const struct {
    const char* Name;
    std::string Content;
    std::string Error;
  } cases[] = {
      {"empty.qdz", "", "Invalid file format"},
      {"binary.qdz", std::string("\x00\xFF\xFE garbage \x01", 14), "Invalid file format"},
      {"cut.qdz", "<?xml version=\"1.0\" encoding=\"utf-8\"?><TqdzReport><TqdzReportPage Name=\"P",
       "Invalid file format"},
      {"other.qdz", "<?xml version=\"1.0\"?><html><body/></html>", "Cannot find class html"},
  };
  for (const auto& c : cases) {
    test::WriteFile(Dir.File(c.Name), c.Content);
    std::string xml = Descendant(c.Name);
    // The descendant's own page follows the ancestor's attribute.
    const size_t end = xml.rfind("/>");
    ASSERT_NE(end, std::string::npos) << xml;
    // The empty root ends in "/>". These two characters give way to ">", the page and a closing
    // tag. This works as long as the saved report has no children, so that the last "/>" is the
    // root's.
    xml.replace(end, 2, "><TqdzReportPage Name=\"Own1\"/></TqdzReport>");
    test::WriteFile(Dir.File("d.qdz"), xml);
    auto report = test::QuietReport();
    report->LoadFromFile(Dir.File("d.qdz"));
    EXPECT_NE(report->FindObject("Own1"), nullptr) << c.Name << ": " << report->Errors().Text();
    // The parent's name is kept although nothing could be loaded from it, and the descendant's own
    // page is read all the same.
    EXPECT_EQ(report->ParentReport(), c.Name);
    EXPECT_EQ(report->Errors().Text(), c.Error + "\r\n") << c.Name;
  }
}

TEST_F(ReportInheritance, AMissingAncestorLoadsNothing) {
  test::WriteFile(Dir.File("d.qdz"), Descendant("nada.qdz"));
  auto report = Loaded("d.qdz");
  // A name that leads to no file gives no error line, unlike a pipe, a device or a folder.
  EXPECT_EQ(report->Errors().Count(), 0) << report->Errors().Text();
  EXPECT_EQ(report->FindObject("PageHeader1"), nullptr);
}

TEST_F(ReportInheritance, ARelativeNameIsFoundInTheApplicationFolder) {
  auto probe = test::QuietReport();
  // The application folder is shared by test runs, so the process id keeps two of them apart. The
  // folder's name must already end in a separator, since the file name is simply appended.
  const std::string appFile = probe->GetApplicationFolder() + "inheritance-test-" + std::to_string(::getpid()) + ".qdz";
  std::filesystem::copy_file(Dir.File("base.qdz"), appFile);
  // Just the file name goes into the template. Dir holds no file of that name, so finding the
  // header proves the search in the application folder.
  test::WriteFile(Dir.File("d.qdz"), Descendant(std::filesystem::path(appFile).filename().string()));
  auto report = Loaded("d.qdz");
  // The copy lies outside Dir and has to be removed by hand. The report is loaded by now and does
  // not need it any more.
  std::filesystem::remove(appFile);
  EXPECT_NE(report->FindObject("PageHeader1"), nullptr) << report->Errors().Text();
}

}  // namespace
}  // namespace quil
