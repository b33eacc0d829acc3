#pragma once
// Prepared pages made by hand for the tests of drawing, printing and
// export: a store whose pages the test builds as the engine would leave
// them rebuilt, and pages of a header, a data row and a footer.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "report/engine/model/Bands.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/PreviewPages.h"

namespace quil::test {

// A store whose pages are made by the test, as the engine would leave them
// rebuilt.
class THandPages : public TqdzPreviewPages {
public:
  using TqdzPreviewPages::TqdzPreviewPages;

  int GetCount() override { return static_cast<int>(Pages.size()); }
  TqdzComponent* GetPage(int Index) override {
    ++Reads;
    return Index >= 0 && Index < GetCount() ? Pages[static_cast<size_t>(Index)].get() : nullptr;
  }
  TPointF GetPageSize(int Index) override {
    TqdzComponent* page = GetPage(Index);
    return page ? TPointF{static_cast<float>(page->Width()), static_cast<float>(page->Height())} : TPointF{};
  }
  void ModifyPage(int Index, TqdzComponent* Page) override { Modified.push_back({Index, Page}); }

  std::vector<std::unique_ptr<TqdzReportPage>> Pages;
  std::vector<std::pair<int, TqdzComponent*>> Modified;
  int Reads = 0;
};

inline TqdzMemoView* AddMemo(TqdzComponent* Parent, const std::string& Text, double Left, double Top,
                             double Width = 200, double Height = 20) {
  auto* memo = new TqdzMemoView(nullptr);
  memo->SetParent(Parent);
  memo->SetName(Text.empty() ? "Vazio" : "M" + std::to_string(Parent->Objects().size()));
  memo->SetParentFont(false);
  memo->Font()->SetName("Liberation Sans");
  memo->Font()->SetSize(12);
  memo->SetBounds(Left, Top, Width, Height);
  memo->SetText(Text);
  return memo;
}

template <class Band>
Band* AddBand(TqdzComponent* Page, double Top, double Height = 40) {
  auto* band = new Band(nullptr);
  band->SetParent(Page);
  band->SetBounds(0, Top, 700, Height);
  return band;
}

// Page n (from 1): a header, a data row and a footer, each with a memo
// saying what it is and the page's number.
inline std::unique_ptr<TqdzReportPage> MakePage(int N, double Width = 210, double Height = 297) {
  auto page = std::make_unique<TqdzReportPage>(nullptr);
  page->SetPaperWidth(Width);
  page->SetPaperHeight(Height);
  page->SetLeftMargin(10);
  page->SetTopMargin(10);
  page->SetRightMargin(10);
  page->SetBottomMargin(10);
  const std::string n = std::to_string(N);
  AddMemo(AddBand<TqdzPageHeader>(page.get(), 0), "Cabeçalho " + n, 0, 0);
  AddMemo(AddBand<TqdzMasterData>(page.get(), 60), "Linha " + n, 0, 0);
  AddMemo(AddBand<TqdzPageFooter>(page.get(), 600), "Rodapé " + n, 0, 0);
  return page;
}

}  // namespace quil::test
