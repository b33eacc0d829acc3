// What the engine's tests share: a report over a memory table behind a
// database dataset, the real engine, store and outline, and readers of the
// prepared pages.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Streams.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"
#include "report/script/Script.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil::test {

class EngineFixture : public ::testing::Test {
public:
  // The engine every report of the test is made with.
  virtual void RegisterEngine() { qdzRegisterEngine(); }

  void SetUp() override {
    StartReportScripting();
    qdzRegisterPreviewPages();
    RegisterEngine();

    Table = std::make_unique<TFDMemTable>();
    Table->SetName("memVendas");
    Table->FieldDefs().Add("AD_GRUPO", ftString, 10);
    Table->FieldDefs().Add("AD_NOME", ftString, 40);
    Table->FieldDefs().Add("AD_VALOR", ftCurrency);
    Table->FieldDefs().Add("AD_DATA", ftDate);
    Table->FieldDefs().Add("AD_DOC", ftInteger);
    Table->FieldDefs().Add("AD_QTD", ftFloat);
    Table->Open();
    Report = QuietReport();
    Report->SetName("Report1");
    Report->EngineOptions()->SetEnableThreadSafe(true);
    // The test holds on to the template's objects.
    Report->EngineOptions()->SetDestroyForms(false);
    Data = new TqdzDBDataset(Report.get());
    Data->SetName("qdzDBDataset1");
    Data->SetDataSet(Table.get());
    Report->DataSets()->Add(Data);
    Page = NewPage("Page1");
  }
  void TearDown() override {
    if (Report && !HasFatalFailure()) ExpectPagesSurviveAPreparedFile();
    Report.reset();
    Table.reset();
    qdzRegisterEngine();
  }

  // An A4 page with 10 mm margins.
  TqdzReportPage* NewPage(const std::string& Name) {
    auto* page = new TqdzReportPage(Report.get());
    page->SetName(Name);
    page->SetLeftMargin(10);
    page->SetTopMargin(10);
    page->SetRightMargin(10);
    page->SetBottomMargin(10);
    return page;
  }

  // A page 60 mm high: 151 units inside its margins, room for seven rows
  // of 20.
  static void ShortPage(TqdzReportPage* Page) { Page->SetPaperHeight(60); }

  template <class T>
  T* Band(const std::string& Name, double Top, double Height, TqdzReportPage* On = nullptr) {
    auto* band = new T(On ? On : Page);
    band->SetName(Name);
    band->SetTop(Top);
    band->SetHeight(Height);
    return band;
  }

  TqdzMemoView* Memo(TqdzBand* Parent, const std::string& Name, const std::string& Text, double Left = 0,
                     double Width = 100) {
    auto* memo = new TqdzMemoView(Parent);
    memo->SetName(Name);
    memo->SetBounds(Left, 0, Width, Parent->Height());
    memo->SetMemoText(Text);
    return memo;
  }

  static TqdzMemoView* Formatted(TqdzMemoView* Memo, TqdzFormatKind Kind, const std::string& Format) {
    Memo->DisplayFormat()->SetKind(Kind);
    Memo->DisplayFormat()->SetFormatStr(Format);
    return Memo;
  }

  // Shows its numbers as "###,##0.00".
  static TqdzMemoView* Money(TqdzMemoView* Memo) { return Formatted(Memo, TqdzFormatKind::fkNumeric, "###,##0.00"); }

  // Cents, exactly.
  void AddRow(const std::string& Group, const std::string& Name, int64_t Cents) {
    Table->Append();
    Table->FieldByName("AD_GRUPO")->SetAsString(Group);
    Table->FieldByName("AD_NOME")->SetAsString(Name);
    Table->FieldByName("AD_VALOR")->SetAsCurrency(Currency::FromRaw(Cents * 100));
    Table->Post();
  }

  // The template's script compiled, as a host that runs it has it.
  void CompileScript(const std::string& Text) {
    Report->ScriptText().SetText(Text);
    ASSERT_TRUE(Report->PrepareScript());
    ASSERT_TRUE(Report->Script()->Compile()) << Report->Script()->ErrorMsg();
  }

  bool Prepare() {
    Page->AlignChildren();
    return Report->PrepareReport();
  }

  TqdzPreviewPages& Pages() { return *dynamic_cast<TqdzPreviewPages*>(Report->PreviewPages()); }
  TqdzEngine& Engine() { return *dynamic_cast<TqdzEngine*>(Report->Engine()); }

  // The bands of each prepared page, as "name@top" (top rounded).
  std::vector<std::vector<std::string>> Layout() {
    std::vector<std::vector<std::string>> result;
    for (int i = 0; i < Pages().GetCount(); ++i) {
      std::vector<std::string>& page = result.emplace_back();
      TqdzComponent* prepared = Pages().GetPage(i);
      if (!prepared) continue;
      for (TqdzComponent* obj : prepared->Objects())
        if (dynamic_cast<TqdzBand*>(obj)) page.push_back(obj->Name() + "@" + std::to_string(std::lround(obj->Top())));
    }
    return result;
  }

  // Each prepared page's memo texts in order, joined by "|".
  std::vector<std::string> Texts() {
    std::vector<std::string> result;
    for (int i = 0; i < Pages().GetCount(); ++i) {
      std::string& page = result.emplace_back();
      TqdzComponent* prepared = Pages().GetPage(i);
      if (!prepared) continue;
      for (TqdzComponent* obj : prepared->GetAllObjects())
        if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj)) {
          std::string text = memo->Text();
          while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
          if (!page.empty()) page += "|";
          page += text;
        }
    }
    return result;
  }

  // Whatever a run made reads back from its prepared file as it was, and
  // saves to the same bytes again.
  void ExpectPagesSurviveAPreparedFile() {
    auto* pages = dynamic_cast<TqdzPreviewPages*>(Report->PreviewPages());
    // What a stopped run made is saved as no report.
    if (!pages || pages->GetCount() == 0 || pages->Stopped()) return;
    SCOPED_TRACE("prepared file");
    const std::vector<std::string> texts = Texts();
    const std::vector<std::vector<std::string>> layout = Layout();
    const int count = pages->GetCount();
    TMemoryStream first;
    pages->SaveToStream(first);
    pages->Clear();
    first.SetPosition(0);
    pages->LoadFromStream(first);
    EXPECT_EQ(pages->GetCount(), count);
    EXPECT_EQ(Texts(), texts);
    EXPECT_EQ(Layout(), layout);
    TMemoryStream second;
    pages->SaveToStream(second);
    EXPECT_EQ(second.Bytes(), first.Bytes());
  }

  ScopedFormatSettings FPtBR{TFormatSettings::PtBR()};
  ScopedTmpDir Temp;
  std::unique_ptr<TFDMemTable> Table;
  std::unique_ptr<TqdzReport> Report;
  TqdzDBDataset* Data = nullptr;
  TqdzReportPage* Page = nullptr;
};

}  // namespace quil::test
