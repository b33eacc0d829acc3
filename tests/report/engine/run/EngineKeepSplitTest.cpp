// A group kept together whose row holds a memo taller than a page: the
// group's block moves to a new page, and the memo's parts follow each other
// one a page from there, each filling its page, so that no part ends early
// on a page another part then continues on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/StrUtilsEx.h"
#include "report/engine/model/Variables.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

class EngineKeepSplit : public test::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    for (int i = 1; i <= 120; ++i) Long += "linha " + std::to_string(i) + "\r\n";
    for (int i = 0; i < 3; ++i) AddRow("A", "curta", 1);
    AddRow("B", "longa", 1);
    AddRow("B", "depois", 1);
    Memo(Band<TqdzReportTitle>("Title", 0, 100), "T", "título");
    Group = Band<TqdzGroupHeader>("GroupHeader1", 0, 20);
    Group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    Memo(Group, "G", "grupo [qdzDBDataset1.\"AD_GRUPO\"]");
    auto* master = Band<TqdzMasterData>("MasterData1", 40, 20);
    master->SetDataSet(Data);
    master->SetAllowSplit(true);
    master->SetStretched(true);
    // The long row's text, the others' own.
    Report->Variables()->SetVariable("LONGA", Variant(QuotedStr(Long)));
    Memo(master, "M", "[IIF(<qdzDBDataset1.\"AD_NOME\"> = 'longa', <LONGA>, <qdzDBDataset1.\"AD_NOME\">)]")
        ->SetStretchMode(smActualHeight);
  }

  struct TPiece {
    int Page;
    std::string Band;
    double Top, Height;
    std::string Text;
  };
  std::vector<TPiece> Pieces() {
    std::vector<TPiece> result;
    for (int i = 0; i < Pages().GetCount(); ++i)
      for (TqdzComponent* band : Pages().GetPage(i)->Objects())
        for (TqdzComponent* obj : band->Objects())
          if (obj->MemoText()) result.push_back({i, band->Name(), band->Top(), band->Height(), *obj->MemoText()});
    return result;
  }

  std::string Long;
  TqdzGroupHeader* Group = nullptr;
};

TEST_F(EngineKeepSplit, TheBlockMovesOnAndThePartsMeetWithoutAGap) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept together" : "not kept");
    Group->SetKeepTogether(keep);
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    const std::vector<TPiece> pieces = Pieces();
    // The parts of the long row: every line once, in order.
    std::vector<const TPiece*> parts;
    std::string joined;
    for (const TPiece& piece : pieces)
      if (piece.Text.find("linha ") != std::string::npos) {
        parts.push_back(&piece);
        joined += piece.Text;
      }
    ASSERT_GE(parts.size(), 2u);
    std::string lines;
    for (size_t at = joined.find("linha "); at != std::string::npos; at = joined.find("linha ", at + 1))
      lines += joined.substr(at, joined.find('\r', at) - at) + ";";
    std::string expected;
    for (int i = 1; i <= 120; ++i) expected += "linha " + std::to_string(i) + ";";
    EXPECT_EQ(lines, expected);
    // One part a page, on pages one after the other; every part but the
    // last runs to the page's end, where the next page takes over.
    const double pageEnd = (297 - 10 - 10) * qdzUnitsPerMM;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) {
        EXPECT_EQ(parts[i]->Page, parts[i - 1]->Page + 1);
        EXPECT_NEAR(parts[i]->Top, 0, 0.001);
      }
      if (i + 1 < parts.size()) {
        EXPECT_NEAR(parts[i]->Top + parts[i]->Height, pageEnd, 0.01);
      }
    }
    // Kept together, the group's header opens the page of the first part.
    const TPiece* header = nullptr;
    for (const TPiece& piece : pieces)
      if (piece.Text.find("grupo B") != std::string::npos) header = &piece;
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->Page, parts.front()->Page);
    if (keep) {
      EXPECT_NEAR(header->Top, 0, 0.001);
    }
  }
}

}  // namespace
}  // namespace quil
