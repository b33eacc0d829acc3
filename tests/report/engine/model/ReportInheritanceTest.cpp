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
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// The names and classes of the report's objects, in order.
std::vector<std::string> Shape(TqdzReport& Report) {
  std::vector<std::string> shape;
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
  const size_t at = xml.find("<TqdzReport ");
  return xml.substr(0, at) + "<TqdzReport ParentReport=\"" + Parent + "\" " + xml.substr(at + 12);
}

class ReportInheritance : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    auto ancestor = test::QuietReport();
    auto* page = new TqdzReportPage(ancestor.get());
    page->SetName("Page1");
    auto* header = new TqdzPageHeader(ancestor.get());
    header->SetName("PageHeader1");
    header->SetParent(page);
    header->SetHeight(40);
    ancestor->SaveToFile(Dir.File("base.qdz"));
  }

  // Loads the file into a fresh report.
  std::unique_ptr<TqdzReport> Loaded(const std::string& Name) {
    auto report = test::QuietReport();
    report->LoadFromFile(Dir.File(Name));
    return report;
  }

  test::TempDir Dir;
};

TEST_F(ReportInheritance, ADescendantAddsABandAndIsSavedAsDifferences) {
  auto report = test::QuietReport();
  report->SetParentReport(Dir.File("base.qdz"));
  ASSERT_NE(report->FindObject("PageHeader1"), nullptr);
  EXPECT_TRUE(report->FindObject("PageHeader1")->GetIsAncestor());
  ASSERT_NE(report->ParentReportObject(), nullptr);
  auto* band = new TqdzMasterData(report.get());
  band->SetName("MasterData1");
  band->SetParent(report->FindObject("Page1"));
  static_cast<TqdzBand*>(report->FindObject("PageHeader1"))->SetHeight(55);
  report->SetParentReport("base.qdz");
  EXPECT_EQ(report->FindObject("MasterData1"), nullptr);  // a new ancestor load starts over
  // Build it again, this time saved next to its ancestor.
  report->SetParentReport("");
  auto child = test::QuietReport();
  child->SaveToFile(Dir.File("child.qdz"));
  child->LoadFromFile(Dir.File("child.qdz"));
  child->SetParentReport("base.qdz");
  ASSERT_NE(child->FindObject("Page1"), nullptr);
  band = new TqdzMasterData(child.get());
  band->SetName("MasterData1");
  band->SetParent(child->FindObject("Page1"));
  static_cast<TqdzBand*>(child->FindObject("PageHeader1"))->SetHeight(55);
  child->SaveToFile(Dir.File("child.qdz"));
  const std::string xml = test::ReadFile(Dir.File("child.qdz"));
  EXPECT_NE(xml.find("ParentReport=\"base.qdz\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<inherited"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("TqdzPageHeader"), std::string::npos) << xml;

  auto back = Loaded("child.qdz");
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
  EXPECT_FALSE(report->FindObject("PageHeader1")->GetIsAncestor());
  EXPECT_FALSE(report->GetIsAncestor());
}

TEST_F(ReportInheritance, CyclesEndWithAnErrorLine) {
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
    EXPECT_NE(report->Errors().Text().find("Circular inheritance: " + Dir.File(c.Repeated)), std::string::npos)
        << c.File << ": " << report->Errors().Text();
  }
}

TEST_F(ReportInheritance, SpecialFilesAreNoAncestors) {
  const std::string fifo = Dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(Dir.File("folder"));
  for (const std::string& name : {std::string("/dev/zero"), fifo, Dir.File("folder")}) {
    test::WriteFile(Dir.File("d.qdz"), Descendant(name));
    auto report = Loaded("d.qdz");
    EXPECT_EQ(report->Errors().Text(), "Cannot load ancestor: " + name + "\r\n") << name;
    EXPECT_EQ(report->ParentReportObject(), nullptr);
  }
}

TEST_F(ReportInheritance, AMissingAncestorLoadsNothing) {
  test::WriteFile(Dir.File("d.qdz"), Descendant("nada.qdz"));
  auto report = Loaded("d.qdz");
  EXPECT_EQ(report->Errors().Count(), 0) << report->Errors().Text();
  EXPECT_EQ(report->FindObject("PageHeader1"), nullptr);
}

TEST_F(ReportInheritance, ARelativeNameIsFoundInTheApplicationFolder) {
  auto probe = test::QuietReport();
  const std::string appFile = probe->GetApplicationFolder() + "inheritance-test-" + std::to_string(::getpid()) + ".qdz";
  std::filesystem::copy_file(Dir.File("base.qdz"), appFile);
  test::WriteFile(Dir.File("d.qdz"), Descendant(std::filesystem::path(appFile).filename().string()));
  auto report = Loaded("d.qdz");
  std::filesystem::remove(appFile);
  EXPECT_NE(report->FindObject("PageHeader1"), nullptr) << report->Errors().Text();
}

}  // namespace
}  // namespace quil
