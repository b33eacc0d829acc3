// The engine's band tree: the bands of a page nested by level with their
// headers, footers and groups, and the walk over the rows of their datasets.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "report/engine/run/Engine.h"

namespace quil {

namespace {

// Band numbers of the classes the tree is made of.
constexpr int kHeaderNumber = 4;
constexpr int kMasterNumber = 6;
constexpr int kGroupFooterNumber = 13;

// Pads to nine characters with two decimals, so that comparing the texts orders the tops as
// numbers. 9.5 gives five spaces and 9.50, 113.4 gives three spaces and 113.40, and a space sorts
// before a digit. This holds for tops from zero up to 999999.99.
std::string TopKey(double Top) {
  char text[64];
  std::snprintf(text, sizeof text, "%9.2f", Top);
  return text;
}

TqdzBand* BandAt(TList& List, int Index) { return dynamic_cast<TqdzBand*>(List[Index]); }

// The bands of the tree with their slots: a band leaving it leaves a null
// slot, and the slots are closed up after each step.
class TBandList {
public:
  std::vector<TqdzBand*> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  // An index out of range, an empty slot and a band of another class all give null, so callers can
  // look at i - 1 or i + 1 without a range test.
  template <class T>
  T* At(int Index) const {
    return Index >= 0 && Index < Count() ? dynamic_cast<T*>(Items[static_cast<size_t>(Index)]) : nullptr;
  }
  // Only empties the slot. Indexes held by a loop in progress stay valid until Compact closes the
  // gaps.
  void Remove(int Index) { Items[static_cast<size_t>(Index)] = nullptr; }
  void Compact() { std::erase(Items, nullptr); }
};

void AddError(TStrings& ErrorList, std::string_view Key, const TqdzComponent* Band) {
  ErrorList.Add(qdzResources().Get(Key) + " " + Band->Name());
}

// A page's or a band's list of sub-bands.
TList* SubBandsOf(TqdzComponent* Obj) {
  if (auto* page = dynamic_cast<TqdzReportPage*>(Obj)) return &page->SubBands();
  if (auto* band = dynamic_cast<TqdzBand*>(Obj)) return &band->SubBands();
  return nullptr;
}

// Hangs under Band the following bands whose number is exactly one higher, each first taking its
// own sub-bands by recursion. The first band with the same or a lower number ends the walk. With
// numbers 6, 7, 8, 7, the 8 goes under the first 7, and the second 7 ends that inner walk and goes
// under the 6. A band that skips a level stays in the list, for the caller to report.
void MakeTree(TBandList& List, TqdzBand* Band, int From) {
  const int number = Band->BandNumber();
  for (int i = From; i < List.Count(); ++i) {
    TqdzBand* b = List.Items[static_cast<size_t>(i)];
    if (!b) continue;
    const int n = b->BandNumber();
    if (n == number + 1) {
      Band->SubBands().Add(b);
      List.Remove(i);
      if (!dynamic_cast<TqdzDataBand6*>(b)) MakeTree(List, b, i + 1);
    } else if (n <= number) {
      break;
    }
  }
}

}  // namespace

// --- The tree -----------------------------------------------------------------------

void TqdzEngine::PreparePage(TStrings& ErrorList) {
  qdzRunLooks();
  FPage->AlignChildren();
  FPage->SubBands().Clear();

  std::vector<std::pair<std::string, TqdzBand*>> keyed;
  std::unordered_set<std::string> tops;
  for (TqdzComponent* c : FPage->Objects()) {
    auto* band = dynamic_cast<TqdzBand*>(c);
    if (!band) continue;
    // A template kept between runs may have lost objects since the last
    // one: the tree is made again from the objects it has now.
    band->ShiftChildren().Clear();
    PrepareShiftTree(band);
    band->SubBands().Clear();
    band->SetHeader(nullptr);
    band->SetFooter(nullptr);
    band->SetGroup(nullptr);
    // The tree walk passes over data bands without a dataset, so a band given only a row count
    // gets its virtual dataset here.
    if (auto* data = dynamic_cast<TqdzDataBand*>(band); data && !data->DataSet() && data->RowCount() > 0) {
      data->SetDataSet(data->VirtualDataSet());
      data->VirtualDataSet()->Initialize();
    }
    const int number = band->BandNumber();
    // Bands outside this range stay out of the tree, but their old links have been cleared above
    // all the same.
    if (number < kHeaderNumber || number > kGroupFooterNumber) continue;
    // Of two bands at the same top only the first takes part.
    std::string key = TopKey(band->Top());
    // Tops are the same when their keys are: 10.001 and 10.004 both read 10.00, so the second band
    // is left out.
    if (tops.insert(key).second) keyed.emplace_back(std::move(key), band);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  TBandList list;
  for (const auto& k : keyed) list.Items.push_back(k.second);

  // Groups: a group header with the group headers right after it nests
  // them, outermost first, over the next data band.
  for (int i = 0; i < list.Count(); ++i) {
    auto* group = list.At<TqdzGroupHeader>(i);
    if (!group) continue;
    // The outermost header is the first entry of its own list. Index 0 is thus the outermost
    // level, and the group methods can treat all levels alike.
    group->SubBands().Add(group);
    int j = i + 1;
    for (; list.At<TqdzGroupHeader>(j); ++j) group->SubBands().Add(list.Items[static_cast<size_t>(j)]);
    while (j < list.Count() && !list.At<TqdzDataBand>(j)) ++j;
    // The data band knows only the outermost header and reaches the inner ones through that
    // header's list.
    if (j < list.Count())
      list.Items[static_cast<size_t>(j)]->SetGroup(group);
    else
      AddError(ErrorList, "enUnconnGroup", group);
    // Goes on after the data band, so the inner headers just nested do not start groups of their
    // own.
    i = j;
  }
  for (int i = 0; i < list.Count(); ++i) {
    if (!list.At<TqdzGroupFooter>(i)) continue;
    // Each footer takes the nearest header above that has none yet, and both leave the list. For
    // headers A, B, a data band and footers X, Y in that order, X goes to B and Y then finds A.
    for (int k = i - 1; k >= 0; --k)
      if (auto* group = list.At<TqdzGroupHeader>(k)) {
        group->SetFooter(list.Items[static_cast<size_t>(i)]);
        list.Remove(k);
        list.Remove(i);
        break;
      }
  }
  for (int i = 0; i < list.Count(); ++i) {
    // A header still here simply has no footer, which is allowed. It stays reachable through the
    // group of its data band. A footer still here has no header and is an error.
    if (list.At<TqdzGroupHeader>(i)) {
      list.Remove(i);
    } else if (auto* footer = list.At<TqdzGroupFooter>(i)) {
      AddError(ErrorList, "enUnconnGFooter", footer);
      list.Remove(i);
    }
  }
  // The next step looks only at direct neighbours. A header above a group header touches its data
  // band only once the emptied slots are gone.
  list.Compact();

  // Headers and footers right above and below their data bands.
  for (int i = 0; i < list.Count(); ++i) {
    auto* data = list.At<TqdzDataBand>(i);
    if (!data) continue;
    if (auto* header = list.At<TqdzHeader>(i - 1)) {
      data->SetHeader(header);
      list.Remove(i - 1);
    }
    if (auto* footer = list.At<TqdzFooter>(i + 1)) {
      data->SetFooter(footer);
      list.Remove(i + 1);
    }
  }
  for (int i = 0; i < list.Count(); ++i) {
    TqdzBand* band = list.Items[static_cast<size_t>(i)];
    if (dynamic_cast<TqdzHeader*>(band) || dynamic_cast<TqdzFooter*>(band)) {
      AddError(ErrorList, "enUnconnHeader", band);
      list.Remove(i);
    }
  }
  list.Compact();

  for (int i = 0; i < list.Count(); ++i) {
    TqdzBand* band = list.Items[static_cast<size_t>(i)];
    if (!band || band->BandNumber() != kMasterNumber) continue;
    FPage->SubBands().Add(band);
    list.Remove(i);
    // Slots emptied by this call stay in place as nulls, so i remains right and the loop passes
    // over bands already placed.
    MakeTree(list, band, i + 1);
  }
  list.Compact();

  // What is left has no master band above it or skips a level.
  for (TqdzBand* band : list.Items) ErrorList.Add(qdzResources().Get("enBandPos") + " " + band->Name());
}

void TqdzEngine::ForgetBandTree() {
  // Without a report there are no pages to clear, but the run pointers are still forgotten at the
  // end.
  if (TqdzReport* report = Report())
    for (int i = 0; i < report->PagesCount(); ++i) {
      auto* page = dynamic_cast<TqdzReportPage*>(report->Pages(i));
      if (!page) continue;
      page->SubBands().Clear();
      for (TqdzComponent* c : page->Objects()) {
        auto* band = dynamic_cast<TqdzBand*>(c);
        if (!band) continue;
        band->SubBands().Clear();
        band->SetHeader(nullptr);
        band->SetFooter(nullptr);
        band->SetGroup(nullptr);
        band->ShiftChildren().Clear();
        for (TqdzComponent* obj : band->Objects())
          if (auto* view = dynamic_cast<TqdzReportComponent*>(obj)) view->ShiftChildren().Clear();
      }
    }
  ForgetRunPointers();
}

bool TqdzEngine::CanShow(TqdzComponent* Obj, bool PrintIfDetailEmpty) {
  // Tells whether Obj has anything to print. A band without sub-bands does. Otherwise some
  // sub-band needs a row that can itself be shown, tested by recursion down the tree. The search
  // moves the datasets of the sub-bands and leaves them where it stopped, so ShowBandTree calls
  // First on each of them again before walking it.
  if (PrintIfDetailEmpty) return true;
  qdzRunLooks();
  TList* subBands = SubBandsOf(Obj);
  const bool isPage = dynamic_cast<TqdzReportPage*>(Obj) != nullptr;
  bool result = subBands && subBands->Count() == 0 && !isPage;
  if (!subBands) return result;
  for (int i = 0; i < subBands->Count(); ++i) {
    auto* band = dynamic_cast<TqdzDataBand*>(subBands->Items(i));
    if (!band || !band->DataSet()) continue;
    Report()->DoNotifyEvent(band, band->OnMasterDetail());
    TqdzDataSet* data = band->DataSet();
    data->First();
    while (!data->Eof()) {
      if (CanShow(band, band->PrintIfDetailEmpty())) {
        result = true;
        // Leaves only the row loop. The remaining sub-bands are still searched and their events
        // raised.
        break;
      }
      data->Next();
    }
  }
  return result;
}

// --- The row walk -------------------------------------------------------------------

void TqdzEngine::ShowBandTree(TqdzComponent* Obj) {
  TqdzReport* report = Report();
  report->AppHandleMessage();
  CheckLimits();
  if (report->Terminated()) return;
  TList* subBands = SubBandsOf(Obj);
  if (!subBands) return;
  qdzRunLooks();

  double saveCurY = CurY;
  int columnKeepPos = 0;
  int footerKeepPos = 0;
  for (int i = 0; i < subBands->Count(); ++i) {
    auto* band = dynamic_cast<TqdzDataBand*>(subBands->Items(i));
    if (!band || !band->DataSet()) continue;
    TqdzDataSet* data = band->DataSet();
    data->First();
    band->SetLineN(1);
    band->SetLineThrough(1);
    band->SetCurColumn(1);
    ResetSuppressValues(band);
    bool firstTime = true;
    const bool keepsHeader = band->KeepHeader() && band->Header();

    while (!data->Eof()) {
      // A row that cannot be shown uses up no line number. The header waits for the first row that
      // can, and a band with no such row prints neither header nor footer.
      if (CanShow(band, band->PrintIfDetailEmpty())) {
        if (firstTime) {
          if (keepsHeader) {
            // The first data band of a run keeps its header with its first
            // row only after a report title.
            if (FIsFirstBand) FIsFirstBand = !FTitlePrinted;
            // StartKeep does nothing while FIsFirstBand is set, so this flag has to follow the
            // same condition.
            FKeepHeader = !FIsFirstBand;
            StartKeep(band, 0);
          }
          AddToHeaderList(band->Header());
          ShowBand(band->Header());
          if (band->KeepTogether()) StartKeep(band, 0);
        } else if (!band->Group() && band->KeepTogether()) {
          // Without a group, each row is kept together with its sub-bands, and the keep ends
          // before the next row is fetched. With a group, the keep asked for at the first row may
          // last until the band's footer is done.
          StartKeep(band, 0);
        }
        // The first row opens all group levels. Later rows close and reopen levels only where a
        // condition has changed.
        if (band->Group()) {
          if (firstTime)
            InitGroups(band, band->Group(), 0, true);
          else
            CheckGroups(band, band->Group(), columnKeepPos, saveCurY);
        }
        // Taken again before each row shown, so after the loop it marks the start of the last one.
        // A kept footer then takes that row along when it moves.
        if (band->KeepFooter()) footerKeepPos = Store().GetCurPosition();
        if (band->Columns() > 1 && band->CurColumn() == 1) {
          // Marks where the line's first cell begins in the store, so that CheckBandColumns can
          // cut out the whole line and move it.
          columnKeepPos = Store().GetCurPosition();
          // The line's rows count on the page the line ends up on.
          FAggregates->HoldRows(band);
        }

        // The top of this row, read before ShowBand moves CurY. The next column of the same line
        // starts at this height.
        const double y = CurY;
        CurLine = band->LineN();
        CurLineThrough = band->LineThrough();
        ShowBand(band);
        FKeepHeader = false;
        NotifyObjects(band);
        if (firstTime && keepsHeader) EndKeep(band);

        // Records the row's path for the sub-bands: CheckDrill builds the drill names from it. The
        // line number goes in before it is raised, and the entry is taken off on an exception too.
        FHBandNamesTree.emplace_back(band->Name(), band->LineThrough());
        band->SetLineN(band->LineN() + 1);
        band->SetLineThrough(band->LineThrough() + 1);
        saveCurY = y;
        CheckBandColumns(band, columnKeepPos, saveCurY);
        AddBandOutline(band);
        try {
          ShowBandTree(band);
        } catch (...) {
          FHBandNamesTree.pop_back();
          throw;
        }
        FHBandNamesTree.pop_back();
        OutlineUp(band);
        FIsFirstBand = false;
        if (band->FooterAfterEach()) ShowBand(band->Footer());
        firstTime = false;
      }
      if (!band->Group() && band->KeepTogether()) EndKeep(band);
      data->Next();
      CheckLimits();
      // LineN is already one past the last row shown. With a row count of 3 it is 4 after the
      // third row, and 3 < 4 ends the loop. A count of 0 sets no limit.
      if ((band->RowCount() != 0 && band->RowCount() < band->LineN()) || report->Terminated()) break;
    }

    // Makes the current column count as the last, so a line left unfinished, say at column 2 of 3,
    // is closed and CurY goes below its tallest cell.
    band->SetCurColumn(band->Columns());
    CheckBandColumns(band, columnKeepPos, saveCurY);
    if (!firstTime) {
      if (band->Group()) ShowGroupFooters(band->Group(), 0, band);
      if (FKeeping) RemoveFromHeaderList(band->Header());
      if (!band->FooterAfterEach()) {
        if (band->KeepFooter()) StartKeep(band, footerKeepPos);
        // Set only while the footer is being shown, and taken back on an exception as well.
        FKeepFooter = true;
        try {
          ShowBand(band->Footer());
        } catch (...) {
          FKeepFooter = false;
          throw;
        }
        if (band->KeepFooter()) EndKeep(band);
        FKeepFooter = false;
      }
      RemoveFromHeaderList(band->Header());
      if (band->Group() && band->KeepTogether()) EndKeep(band);
    }
    if (report->Terminated()) break;
    FIsFirstBand = false;
  }
}

// --- Groups ---------------------------------------------------------------------------

void TqdzEngine::InitGroups(TqdzDataBand* Master, TqdzBand* Band, int Index, bool ResetLineN) {
  // Opens the levels from Index inward. The first row comes with index 0 and a full reset, a later
  // change with the outermost level that changed.
  TList& groups = Band->SubBands();
  for (int i = Index; i < groups.Count(); ++i) {
    TqdzBand* header = BandAt(groups, i);
    if (ResetLineN) {
      header->SetLineN(1);
      header->SetLineThrough(1);
      ResetSuppressValues(header);
    } else {
      header->SetLineN(header->LineN() + 1);
      header->SetLineThrough(header->LineThrough() + 1);
      // The next turn of the loop raises this 0 to 1, so an inner level counts from 1 again inside
      // its new outer group. Its LineThrough is not reset: if the outer level goes from 1 to 2, an
      // inner LineThrough of 3 becomes 4.
      if (i + 1 < groups.Count()) BandAt(groups, i + 1)->SetLineN(0);
    }
  }
  // Has to come after the line numbers, which are part of the drill names, and before the headers
  // are shown, since it sets what is visible.
  CheckDrill(Master, Band);
  for (int i = Index; i < groups.Count(); ++i) {
    auto* header = dynamic_cast<TqdzGroupHeader*>(groups[i]);
    if (!header) continue;
    CurLine = header->LineN();
    CurLineThrough = header->LineThrough();
    Report()->SetCurObject(header->Name());
    // Kept for CheckGroups, which works out the condition for each later row and compares it with
    // this value.
    header->SetLastValue(header->Condition().empty() ? Null() : Report()->Calc(header->Condition()));
    if (header->KeepTogether()) StartKeep(header, 0);
    ShowBand(header);
    AddBandOutline(header);
    // Joins the list only once shown, so a page change during its own ShowBand does not find it
    // there.
    AddToHeaderList(header);
  }
}

void TqdzEngine::CheckGroups(TqdzDataBand* Master, TqdzBand* Band, int ColumnKeepPos, double SaveCurY) {
  CheckDrill(Master, Band);
  TList& groups = Band->SubBands();
  // Finds the outermost level whose condition changed. That level and those inside it are closed
  // and opened again, even where an inner value is the same.
  int changed = -1;
  for (int i = 0; i < groups.Count() && changed < 0; ++i) {
    auto* header = dynamic_cast<TqdzGroupHeader*>(groups[i]);
    if (!header) continue;
    Report()->SetCurObject(header->Name());
    const Variant value = header->Condition().empty() ? Null() : Report()->Calc(header->Condition());
    if (!VarSameValue(value, header->LastValue())) changed = i;
  }
  if (changed < 0) return;

  // Closes a line of columns left unfinished, so the group footers start below it.
  Master->SetCurColumn(Master->Columns());
  CheckBandColumns(Master, ColumnKeepPos, SaveCurY);
  // The footers show the group's last row; a dataset that cannot step back
  // shows them with the current one.
  TqdzDataSet* data = Master->DataSet();
  bool steppedBack = false;
  try {
    data->Prior();
    steppedBack = true;
  } catch (const EzkwRunAbort&) {
    // A run stopped meanwhile (its events freed what it uses) stops here.
    throw;
  } catch (const Exception&) {
  }
  ShowGroupFooters(Band, changed, Master);
  // The row that began the new group must be current again before InitGroups works out the
  // conditions.
  if (steppedBack) data->Next();
  InitGroups(Master, Band, changed, false);
  // Reset only after the footers, because ShowGroupFooters reads LineN to tell a group of one row.
  // LineThrough runs on across groups.
  Master->SetLineN(1);
  ResetSuppressValues(Master);
}

void TqdzEngine::ShowGroupFooters(TqdzBand* Band, int Index, TqdzDataBand* Master) {
  TList& groups = Band->SubBands();
  // Goes from the innermost level out to Index, the reverse of the order in which the headers were
  // opened.
  for (int i = groups.Count() - 1; i >= Index; --i) {
    auto* header = dynamic_cast<TqdzGroupHeader*>(groups[i]);
    if (!header) continue;
    if (TqdzBand* footer = header->Footer()) {
      auto* groupFooter = dynamic_cast<TqdzGroupFooter*>(footer);
      // LineN is one past the last row, so a group of one row has LineN 2 here. ShowBand is not
      // called for the hidden footer, so its aggregates are reset directly.
      if (groupFooter && groupFooter->HideIfSingleDataRecord() && Master->LineN() <= 2)
        FAggregates->Reset(footer);
      else
        ShowBand(footer);
    }
    OutlineUp(header);
    RemoveFromHeaderList(header);
    if (header->KeepTogether()) EndKeep(header);
  }
}

void TqdzEngine::CheckDrill(TqdzDataBand* Master, TqdzBand* Band) {
  TList& groups = Band->SubBands();
  auto* outer = dynamic_cast<TqdzGroupHeader*>(Band);
  for (int i = 0; i < groups.Count(); ++i) {
    auto* header = dynamic_cast<TqdzGroupHeader*>(groups[i]);
    if (!header || !header->DrillDown()) continue;
    std::string name;
    // The path of outer rows makes the name differ for each place the group appears. Under row 2
    // of a band M, the third group of header G is named M.2.G.3.
    for (const auto& [bandName, line] : FHBandNamesTree) name += bandName + "." + std::to_string(line) + ".";
    name += header->Name() + "." + std::to_string(header->LineThrough());
    header->SetDrillName(name);
    // Being listed in the drill state turns the default around. A group closed by default is open
    // when listed, and one with ExpandDrillDown is open when not listed.
    const bool expanded = (Report()->DrillState().IndexOf(name) >= 0) != header->ExpandDrillDown();

    if (header->Child() && !(outer && outer->ShowChildIfDrillDown())) header->Child()->SetVisible(expanded);
    for (int j = i + 1; j < groups.Count(); ++j) {
      TqdzBand* inner = BandAt(groups, j);
      inner->SetVisible(expanded);
      if (inner->Footer()) inner->Footer()->SetVisible(expanded);
    }
    Master->SetVisible(expanded);
    if (header->Footer() && !header->ShowFooterIfDrillDown()) header->Footer()->SetVisible(expanded);
    // A closed level has already hidden everything inside it. Going on could let an open inner
    // level make the data band visible again.
    if (!expanded) break;
  }
}

// --- Columns, suppressed values, notification ---------------------------------------

void TqdzEngine::CheckBandColumns(TqdzDataBand* Band, int ColumnKeepPos, double SaveCurY) {
  if (Band->Columns() < 2) return;
  // Collects the lowest point reached by the cells of the line, since the tallest cell decides
  // where the line ends.
  Band->SetMaxY(std::max(Band->MaxY(), CurY));
  if (Band->CurColumn() < Band->Columns()) {
    // More columns follow, so the next cell starts at the top of this line.
    CurY = SaveCurY;
  } else {
    const auto ofBand = [Band](const TCellRest& Rest) { return Rest.Band == Band; };
    if (std::any_of(FCellRests.begin(), FCellRests.end(), ofBand)) {
      // Cells cut at the page's end: the line counts where it starts, and
      // goes on at the top of the next page or column, each cell's rest in
      // its column, as long as a rest is left; it ends below the lowest.
      FAggregates->ReleaseRows(Band);
      CurY = Band->MaxY();
      while (std::any_of(FCellRests.begin(), FCellRests.end(), ofBand)) {
        // The rests of this band are taken out of the shared list before drawing. What still does
        // not fit is put back and drawn on the next turn of the outer loop.
        std::vector<TCellRest> rests;
        for (auto it = FCellRests.begin(); it != FCellRests.end();)
          if (ofBand(*it)) {
            rests.push_back(std::move(*it));
            it = FCellRests.erase(it);
          } else {
            ++it;
          }
        FCurBand = Band;
        NewColumn();
        const double top = CurY;
        double bottom = top;
        for (TCellRest& rest : rests) {
          // Each cell's rest starts at the same top, whatever height the one before it took.
          CurY = top;
          TCellRest next;
          DrawCellRest(Band, rest, next);
          bottom = std::max(bottom, CurY);
          if (!next.Objects.empty()) FCellRests.push_back(std::move(next));
        }
        CurY = bottom;
      }
    } else if (qdzFits(Band->MaxY(), GetPageHeight() - FooterHeight()) || FPage->EndlessHeight()) {
      CurY = Band->MaxY();
    } else if (FKeeping) {
      const TqdzScopedValue<bool> moving(FLineMoving, true);
      NewColumn();
    } else {
      // The row does not fit: all its columns move on together, to the
      // first column or page with room for them. A fresh page without room
      // for the row is passed over; a second in a row ends the run naming
      // the band: the row would lie below the paper there as well.
      const double line = Band->MaxY() - SaveCurY;
      int32_t page = Store().CurPage;
      const TqdzScopedValue<bool> moving(FLineMoving, true);
      int position = ColumnKeepPos;
      double top = SaveCurY;
      int withoutRoom = 0;
      for (;;) {
        // The line is cut from the store, put down again at the new column's place, and tested
        // there. With a top of 700 and a lowest point of 760 it is 60 high, and CurY ends 60 below
        // its new top.
        Store().CutObjects(position);
        // The line taken away, what ends the column stands where it began.
        CurY = top;
        FNewPageRoom = std::numeric_limits<double>::infinity();
        NewColumn();
        const bool freshPage = Store().CurPage != page;
        const bool holds = freshPage && NewPageHolds(Band, line, withoutRoom);
        // Read before pasting, so that another turn of the loop cuts the line from its new place.
        position = Store().GetCurPosition();
        top = CurY;
        Store().PasteObjects(CurX, CurY);
        if (holds || qdzFits(line, FreeSpace())) break;
        page = Store().CurPage;
      }
      CurY = top + line;
    }
    // The line stands where it ends: its rows count there.
    FAggregates->ReleaseRows(Band);
  }
  // A hidden band takes up no column.
  if (Band->Visible()) Band->SetCurColumn(Band->CurColumn() + 1);
}

void TqdzEngine::ResetSuppressValues(TqdzBand* Band) {
  if (!Band) return;
  // With no last value left, the next row's memos have no earlier value to be compared with.
  for (TqdzComponent* c : Band->Objects())
    if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(c)) memo->SetLastValue(Null());
}

void TqdzEngine::NotifyObjects(TqdzBand* Band) {
  TList& list = NotifyList();
  for (int i = 0; i < list.Count(); ++i)
    if (auto* c = dynamic_cast<TqdzComponent*>(list[i])) c->OnNotify(Band);
}

// --- Keep-together ---------------------------------------------------------------------

void TqdzEngine::StartKeep(TqdzBand* Band, int Position) {
  // Only one keep runs at a time. A request made inside it changes nothing, and EndKeep ignores
  // bands that did not start it, so the outer keep stays in force.
  if (FKeeping || FIsFirstBand) return;
  FKeepCurY = CurY;
  FKeeping = true;
  FKeepBand = Band;
  // Position 0 means from here on. A kept footer passes an earlier position, so that its last row
  // belongs to the keep.
  FKeepPosition = Position != 0 ? Position : Store().GetCurPosition();
  FKeepOutline = Outline().GetCurPosition();
  FKeepAnchor = Store().GetAnchorCurPosition();
  FAggregates->StartKeep();
}

void TqdzEngine::EndKeep(TqdzBand* Band) {
  if (Band != FKeepBand) return;
  FKeepCurY = 0;
  FKeeping = false;
  FKeepBand = nullptr;
  FAggregates->EndKeep();
  FKeepHeader = false;
}

// Passing the keep's own band satisfies the owner test in EndKeep, whichever band started it.
void TqdzEngine::BreakAllKeep() { EndKeep(FKeepBand); }

// --- Header list and band outline ------------------------------------------------------

void TqdzEngine::AddToHeaderList(TqdzBand* Band) {
  // A null band passes both casts as null and is not listed.
  const auto* header = dynamic_cast<TqdzHeader*>(Band);
  const auto* group = dynamic_cast<TqdzGroupHeader*>(Band);
  if ((header && header->ReprintOnNewPage()) || (group && group->ReprintOnNewPage()))
    FHeaderList.AddItem(Band, FPageCurX, FKeeping && !header);
}

void TqdzEngine::RemoveFromHeaderList(TqdzBand* Band) {
  if (Band) FHeaderList.RemoveItem(Band);
}

void TqdzEngine::AddBandOutline(TqdzBand* Band) {
  if (!Band || Band->OutlineText().empty()) return;
  Report()->SetCurObject(Band->Name());
  // CurY is read after the band is shown, so its height is taken off to get back to its top: 300
  // with a height of 40 gives 260.
  const double top = Band->Stretched() ? CurY - Band->StretchedHeight() : CurY - Band->Height();
  if (Band->Visible())
    Outline().AddItem(VarToStr(Report()->Calc(Band->OutlineText())), static_cast<int>(std::lround(top)));
}

void TqdzEngine::OutlineUp(TqdzBand* Band) {
  if (Band && !Band->OutlineText().empty()) Outline().LevelUp();
}

}  // namespace quil
