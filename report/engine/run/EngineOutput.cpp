// Band output: every band the engine shows gets its data, grows to fit it,
// moves the objects below grown ones, and is placed where the output stands
// when it fits; else it moves to the next column or page, or is cut into
// parts that continue on the following pages. Subreports run their pages at
// their place in the band.
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/runtime/Properties.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DotMatrix.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Aggregates.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {

namespace {

// The height of a dot-matrix character row: a bottom frame line takes one.
constexpr double kDotMatrixRow = 17;

double Bottom(const TqdzComponent* C) { return C->Top() + C->Height(); }
double Right(const TqdzComponent* C) { return C->Left() + C->Width(); }

bool OverlapHorizontally(double ALeft, double ARight, double BLeft, double BRight) {
  return ALeft < BRight - qdzRoomTolerance && ARight > BLeft + qdzRoomTolerance;
}

bool OverlapVertically(double ATop, double ABottom, double BTop, double BBottom) {
  return ATop < BBottom - qdzRoomTolerance && ABottom > BTop + qdzRoomTolerance;
}

// A dot-matrix memo whose frame draws its bottom line.
bool HasDotMatrixBottomLine(const TqdzComponent* C) {
  const auto* memo = dynamic_cast<const TqdzDMPMemoView*>(C);
  return memo && (memo->Frame()->Typ() & qdzFrameType(ftBottom)) != 0;
}

TqdzStretcheable* Stretchable(TqdzComponent* C) { return dynamic_cast<TqdzStretcheable*>(C); }

// The visible subreports of the band, with their pages, that run where the
// band is output (OnParent) or on their own; with All, every one of them.
std::vector<TqdzSubreport*> Subreports(TqdzBand* Band, bool OnParent, bool All = false) {
  qdzRunLooks();
  std::vector<TqdzSubreport*> result;
  for (TqdzComponent* obj : Band->Objects())
    if (auto* sub = dynamic_cast<TqdzSubreport*>(obj))
      if (sub->Visible() && (All || sub->PrintOnParent() == OnParent) && sub->Page()) result.push_back(sub);
  return result;
}

// An object and every object below it, in the same class and with the same
// stored values.
void CopyInto(TqdzComponent* Source, TqdzComponent* Parent) {
  const TClassInfo* info = FindClassInfo(Source->ClassName());
  if (!info) return;
  // The copies a subreport prints on its parent band are freed by the run
  // when the band is done.
  const TqdzRunMakes own;
  TqdzComponent* copy = TqdzComponent::CreateByClass(*info, Parent);
  if (copy) copy->AssignAll(Source);
}

// The stretches of a band's width that the objects a move reaches cover,
// each from the top of the first object over it: an object lower than that
// top, across one of them, lies below one of those objects, and the move
// reaches it too. Stretches that overlap (by more than the tolerance on
// each side) or hold one another are one; what is left is in order of left
// and right edges alike, and found by a search.
class TReach {
public:
  // Covers Left to Right from Top down; false when a stretch covered it
  // already (so nothing new lies below it).
  bool Add(double Top, double Left, double Right) {
    if (std::isnan(Top) || std::isnan(Left) || std::isnan(Right)) return false;
    if (const auto it = FCovered.lower_bound({Right, -std::numeric_limits<double>::infinity()});
        it != FCovered.end() && it->second <= Left)
      return false;
    FPending.push_back({Top, Left, Right});
    return true;
  }
  // Whether an object at Top across Left to Right lies below what was
  // added (lower by more than the tolerance).
  bool Below(double Top, double Left, double Right) {
    if (std::isnan(Top) || std::isnan(Left) || std::isnan(Right)) return false;
    for (; FSettled < FPending.size() && Top > FPending[FSettled].Top + qdzRoomTolerance; ++FSettled)
      Cover(FPending[FSettled].Left, FPending[FSettled].Right);
    const auto it = FCovered.upper_bound({Left + qdzRoomTolerance, std::numeric_limits<double>::infinity()});
    return it != FCovered.end() && it->second < Right - qdzRoomTolerance;
  }

private:
  struct TStretch {
    double Top, Left, Right;
  };
  void Cover(double Left, double Right) {
    for (auto it = FCovered.lower_bound({Left, -std::numeric_limits<double>::infinity()});
         it != FCovered.end() && it->second <= Right;) {
      const double left = it->second;
      const double right = it->first;
      const bool holds = (left >= Left && right <= Right) || (left <= Left && right >= Right);
      if (holds || std::min(right, Right) - std::max(left, Left) > 2 * qdzRoomTolerance) {
        Left = std::min(Left, left);
        Right = std::max(Right, right);
        it = FCovered.erase(it);
      } else {
        ++it;
      }
    }
    FCovered.emplace(Right, Left);
  }
  // Added in the order of their tops; those before FSettled are covered.
  std::vector<TStretch> FPending;
  size_t FSettled = 0;
  // By right edge, then left.
  std::set<std::pair<double, double>> FCovered;
};

}  // namespace

void TqdzEngine::ShowBand(TqdzComponent* Band) {
  // The band, then its child, the child's child and so on; after the last,
  // each band's keep-together block ends, the innermost first. A data
  // band's aggregates take its row where DoShow places it. Walked rather than nested: a chain of children is
  // as long as its template makes it.
  std::vector<TqdzBand*> chain;
  for (auto* band = dynamic_cast<TqdzBand*>(Band); band;) {
    if (band->KeepChild()) StartKeep(band, 0);
    DoShow(band);
    chain.push_back(band);
    auto* dataBand = dynamic_cast<TqdzDataBand*>(band);
    const bool child = (band->Visible() || band->PrintChildIfInvisible()) && !(dataBand && dataBand->CurColumn() > 1);
    band = child ? band->Child() : nullptr;
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    if ((*it)->KeepChild()) EndKeep(*it);
}

void TqdzEngine::ShowBand(const TClassInfo* BandClass) {
  if (BandClass) ShowBand(FindBand(*BandClass));
}

void TqdzEngine::DoShow(TqdzBand* Band) {
  auto* dataBand = dynamic_cast<TqdzDataBand*>(Band);
  auto* groupHeader = dynamic_cast<TqdzGroupHeader*>(Band);
  // The row counts on the page where it is placed: before its subreports
  // or the rest of a split run on to the next page, whose footer it is not.
  const TqdzScopedValue<TqdzBand*> rowToCount(FRowToCount, dataBand);
  // No new page before the first row of a data band or group.
  if (!FCallFromAddPage && Band->Visible() && Band->StartNewPage() && !FOutputTo &&
      ((!dataBand && !groupHeader) || Band->LineN() != 1)) {
    FStartNewPageBand = Band;
    if (groupHeader && groupHeader->ResetPageNumbers()) Store().ResetLogicalPageNumber();
    NewPage();
    FStartNewPageBand = nullptr;
  }

  const bool multiColumn = dataBand && dataBand->Columns() > 1;
  // A cell of a line of band columns that may be cut holds what its
  // subreports print: cut at the page's end, their rows go on with the
  // cell's rest in its column, below its text, and nothing of the line runs
  // over a page before the line's cells are placed and its rows counted.
  const bool cellHoldsSubreports = multiColumn && Band->AllowSplit() && !FKeeping && !FOutputTo;
  {
    const TqdzScopedValue<bool> onBand(FSubreportsOnParent, FSubreportsOnParent || cellHoldsSubreports);
    Stretch(Band);
  }
  if (cellHoldsSubreports && Band->Visible()) {
    // Its height covers what they printed, as a band's whose subreports
    // run on their own is followed below their rows.
    double bottom = Band->Height();
    for (TqdzComponent* obj : Band->Objects()) bottom = std::max(bottom, Bottom(obj));
    Band->SetHeight(bottom);
  }
  Band->SetStretchedHeight(Band->Height());
  // Where the band's subreports that run on their own start, as it grew.
  std::vector<TSubreportStart> starts;
  try {
    if (Band->Visible()) {
      const bool ownPlace = dynamic_cast<TqdzOverlay*>(Band) || dynamic_cast<TqdzNullBand*>(Band);
      bool split = false;
      // A cell of a line of band columns that may be cut and finds too
      // little room: its first part goes here, the rest once the line's
      // other cells are placed, at the top of the next page or column.
      const bool cellSplits =
          multiColumn && Band->AllowSplit() && !FKeeping && !FOutputTo && !qdzFits(Band->Height(), FreeSpace());
      if (!multiColumn && !ownPlace && !qdzFits(Band->Height(), FreeSpace()) && !FOutputTo) {
        const bool fitsOnEmptyPage = qdzFits(Band->Height(), GetPageHeight() - FooterHeight());
        if ((!Band->AllowSplit() || FKeeping) && fitsOnEmptyPage) {
          if (!FKeeping) CheckSuppress(Band);
          // The page header's child moves with the header.
          if (!(FCallFromPHeader && dynamic_cast<TqdzChild*>(Band))) {
            // A band of the start of a page made for a band that found no
            // room, finding none itself: the next page would start alike.
            if (FCallFromAddPage && FWaitingBand) NoRoomOnNewPage(Band, Band->Height(), FreeSpace());
            MoveOnUntilItFits(Band);
          }
        } else {
          if (!Band->AllowSplit() && Band->LineThrough() > 1 && !Band->StartNewPage()) {
            FCurBand = Band;
            NewColumn();
          }
          if (FKeeping) EndKeep(Band);
          if (FKeeping) {
            // The block kept together with a band that is cut into parts
            // moves on first, when anything stands above it; the parts then
            // follow each other from there, each as tall as its page lets
            // it, with nothing left between them.
            if (FKeepCurY > FFirstColumnY + qdzRoomTolerance) {
              FCurBand = Band;
              NewColumn();
            }
            if (FKeeping) BreakAllKeep();
          }
          split = true;
        }
      }
      if (split) {
        DrawSplit(Band, nullptr, false, FSubreportsOnParent ? nullptr : &starts);
      } else if (cellSplits) {
        TCellRest rest;
        DrawSplit(Band, &rest);
        if (!rest.Objects.empty()) {
          // Its first part placed nothing here: the row counts where its
          // rest starts to print.
          if (FRowToCount == Band) {
            FRowToCount = nullptr;
            rest.AsideRow = FAggregates->AddValueAside(Band);
          }
          FCellRests.push_back(std::move(rest));
        }
      } else {
        if (!cellHoldsSubreports) starts = SubreportStarts(Band, multiColumn ? Band->Left() : 0);
        if (!dynamic_cast<TqdzNullBand*>(Band)) {
          Band->SetLeft(multiColumn ? Band->Left() + CurX : CurX);
          Band->SetTop(CurY);
        }
        if (FOutputTo)
          CopyInto(Band, FOutputTo);
        else if (!(FCallFromAddPage && Store().BandExists(Band)))
          Store().AddObject(Band);
        CurY += Band->Height();
        CountRow(Band);
      }
    }
  } catch (...) {
    UnStretch(Band);
    throw;
  }
  UnStretch(Band);
  CountRow(Band);
  FAggregates->Reset(Band);
  if (!Band->Visible() || FStartRunningOver) return;
  if (FTitleStarting)
    FDeferredSubreports.insert(FDeferredSubreports.end(), starts.begin(), starts.end());
  else
    CheckSubReports(starts, -std::numeric_limits<double>::infinity());
}

void TqdzEngine::MoveOnUntilItFits(TqdzBand* Band) {
  const double height = Band->Height();
  int32_t page = Store().CurPage;
  // The first move takes a kept block along, which may leave the band too
  // little room below it: the band then goes on alone.
  bool blockMoved = FKeeping;
  int withoutRoom = 0;
  for (;;) {
    FNewPageRoom = std::numeric_limits<double>::infinity();
    {
      const TqdzScopedValue<TqdzBand*> waiting(FWaitingBand, Band);
      NewColumn();
    }
    if (qdzFits(height, FreeSpace())) return;
    // A fresh column of the page starts where the page's columns do: the
    // next ones are tried, then a fresh page.
    if (Store().CurPage == page) continue;
    page = Store().CurPage;
    // What this page starts with leaves it no room: placed here it would
    // lie below the page. The next page is tried.
    if (!NewPageHolds(Band, height, withoutRoom)) continue;
    if (!std::exchange(blockMoved, false)) return;
  }
}

void TqdzEngine::CountRow(TqdzBand* Band) {
  if (!Band || Band != FRowToCount) return;
  FRowToCount = nullptr;
  FAggregates->AddValue(Band);
}

void TqdzEngine::Stretch(TqdzBand* Band) {
  // What the band holds now is what the run uses.
  qdzRunLooks();
  FCurBand = Band;
  PrepareShiftTree(Band);
  TqdzReport* report = Report();
  report->SetCurObject(Band->Name());
  Band->BeforePrint();
  report->DoBeforePrint(Band);
  bool grown = false;
  bool subreports = false;
  const std::vector<TqdzComponent*> objects = Band->Objects();
  TqdzChildrenHeld held(Band);
  for (TqdzComponent* obj : objects) {
    if (!held.Holds(obj)) continue;
    auto* view = dynamic_cast<TqdzReportComponent*>(obj);
    if (!view) continue;
    if (auto* sub = dynamic_cast<TqdzSubreport*>(obj); sub && (sub->PrintOnParent() || FSubreportsOnParent))
      subreports = true;
    report->SetCurObject(obj->Name());
    view->BeforePrint();
    if (Band->Visible()) {
      report->DoBeforePrint(view);
      if (obj->Visible()) {
        view->GetData();
        report->DoNotifyEvent(obj, view->OnAfterData());
      }
    }
    TqdzStretcheable* stretchable = Stretchable(obj);
    if (Band->Visible() && obj->Visible() && stretchable && stretchable->StretchMode() != smDontStretch) {
      stretchable->SetFastCanvas(FastCanvas());
      const double h = stretchable->CalcHeight();
      if (h > stretchable->Height()) {
        stretchable->SetShiftAmount(h - stretchable->Height());
        stretchable->SetHeight(h);
        grown = true;
      } else {
        stretchable->SetShiftAmount(0);
      }
    }
  }
  if (!Band->Visible()) return;
  if (grown) ShiftObjects(Band, 0);
  // What subreports printed straight into the output of an outer one lies
  // outside the band's objects, down to here.
  const double printedBottom = subreports ? DoSubReports(Band) : 0;

  double maxBottom = 0;
  TqdzComponent* lowest = nullptr;
  for (TqdzComponent* obj : Band->Objects())
    if (!lowest || Bottom(obj) > maxBottom) {
      maxBottom = Bottom(obj);
      lowest = obj;
    }
  if (HasDotMatrixBottomLine(lowest)) maxBottom += kDotMatrixRow;
  maxBottom = std::max(maxBottom, printedBottom);
  if (Band->Stretched()) {
    Band->SetHeight(maxBottom);
  } else if (printedBottom > Band->Height()) {
    // Printed inside an outer subreport's rows, the band's subreports'
    // rows end where they end: the row after the band starts below them,
    // as it would below subreports run on their own.
    Band->SetHeight(printedBottom);
  }
  report->SetCurObject(Band->Name());
  report->DoNotifyEvent(Band, Band->OnAfterCalcHeight());
  for (TqdzComponent* obj : Band->Objects())
    if (TqdzStretcheable* stretchable = Stretchable(obj); stretchable && stretchable->StretchMode() == smMaxHeight)
      stretchable->SetHeight(maxBottom - obj->Top() - (HasDotMatrixBottomLine(obj) ? kDotMatrixRow : 0));
}

void TqdzEngine::ShiftObjects(TqdzComponent* Parent, double Amount) {
  auto* parent = dynamic_cast<TqdzReportComponent*>(Parent);
  if (!parent) return;
  // The tree is a graph where an object may hang from several above it (a
  // line under a row of cells): each object moves once, after everything
  // it hangs from, as far as the furthest of them takes it. Walked, not
  // nested: a column of objects is as long as its template makes it.
  struct TState {
    int Waiting = 0;
    double In = 0;
    bool Below = false;
    double Bottom = 0;
  };
  std::unordered_map<TqdzReportComponent*, TState> states;
  std::vector<TqdzReportComponent*> pending{parent};
  states[parent];
  // The tree was made as the band was taken up: what left it since (a
  // program's code may have freed it) is no part of it.
  TqdzChildrenHeld held(parent, parent->ShiftTreeChanges());
  while (!pending.empty()) {
    TqdzReportComponent* node = pending.back();
    pending.pop_back();
    TList& children = node->ShiftChildren();
    for (int i = 0; i < children.Count(); ++i) {
      auto* child = static_cast<TqdzReportComponent*>(children[i]);
      if (!held.Holds(child)) continue;
      const auto [it, added] = states.try_emplace(child);
      ++it->second.Waiting;
      if (added) pending.push_back(child);
    }
  }
  std::vector<std::pair<TqdzReportComponent*, double>> ready{{parent, Amount}};
  while (!ready.empty()) {
    const auto [node, passed] = ready.back();
    ready.pop_back();
    const bool nodeIsBand = dynamic_cast<TqdzBand*>(node) != nullptr;
    TList& children = node->ShiftChildren();
    for (int i = 0; i < children.Count(); ++i) {
      auto* child = static_cast<TqdzReportComponent*>(children[i]);
      if (!held.Holds(child)) continue;
      TState& state = states[child];
      state.In = std::max(state.In, passed);
      if (!nodeIsBand) {
        state.Bottom = state.Below ? std::max(state.Bottom, Bottom(node)) : Bottom(node);
        state.Below = true;
      }
      if (--state.Waiting > 0) continue;
      auto* view = dynamic_cast<TqdzView*>(child);
      const TqdzShiftMode mode = view ? view->ShiftMode() : smAlways;
      double out = 0;
      switch (mode) {
        case smAlways:
          child->SetTop(child->Top() + state.In);
          out = state.In + child->ShiftAmount();
          break;
        case smWhenOverlapped:
          if (state.Below && child->Top() < state.Bottom) {
            out = (state.Bottom - child->Top()) + child->ShiftAmount();
            child->SetTop(state.Bottom);
          } else {
            out = child->ShiftAmount();
          }
          break;
        case smDontShift:
          out = state.In + child->ShiftAmount();
          break;
      }
      child->SetShiftAmount(0);
      ready.emplace_back(child, out);
    }
  }
}

void TqdzEngine::PrepareShiftTree(TqdzBand* Band) {
  // Made once for the band's objects; again when one came or left since
  // (a program's code may take one out and free it).
  if (Band->ShiftChildren().Count() > 0 && Band->ShiftTreeChanges() == Band->ChildrenChanges()) return;
  Band->ShiftChildren().Clear();
  Band->SetShiftTreeChanges(Band->ChildrenChanges());
  // The tree holds the band's objects until the run ends.
  qdzRunLooks();
  struct TEntry {
    long long Key;
    TqdzReportComponent* Obj;
    double Left, Top, Right, Bottom;
  };
  // A coordinate that is no number stands at 0: the sets below order by them.
  const auto number = [](double Value) { return std::isnan(Value) ? 0.0 : Value; };
  // The tops to the cent, equal ones in the band's order.
  std::vector<TEntry> list;
  for (TqdzComponent* obj : Band->Objects())
    if (auto* view = dynamic_cast<TqdzReportComponent*>(obj)) {
      view->ShiftChildren().Clear();
      const double top = number(obj->Top());
      list.push_back({std::llround(std::clamp(top, -1e15, 1e15) * 100), view, number(obj->Left()), top,
                      number(Right(obj)), number(Bottom(obj))});
    }
  std::stable_sort(list.begin(), list.end(), [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; });
  // A line just above the band, across it: whatever has nothing above it
  // hangs from it, and so from the band.
  list.insert(list.begin(), TEntry{0, nullptr, 0, -2, Band->Width(), -1});

  // B hangs from A when A is before it in the list, above it, beside it,
  // and nothing between them in the list lies between them and across the
  // stretch they share. One pass down the list sets each object against
  // the objects above it (their bottom at most its top) that may still
  // take objects below, and looks for what lies between among those above
  // it alone; an object that covers another's whole width, once the pass
  // is below it, stands between that one and all further down, which is
  // dropped. Objects less high than the tolerance also meet those whose
  // tops lie within it. Columns and rows of cells keep a row or two; a
  // layout that would cost more than many passes over the band ends the
  // run naming it.
  const size_t count = list.size();
  const double limit = FShiftTreeLimit + 200.0 * static_cast<double>(count);
  double& steps = FShiftTreeSteps;
  steps = 0;
  const auto step = [&] {
    if (++steps > limit)
      throw Exception("The objects of the band " + Band->Name() +
                      " lie too tangled to work out which move with which (" + std::to_string(count - 1) + " objects)");
  };
  using TAt = std::pair<double, size_t>;
  using TMinHeap = std::priority_queue<TAt, std::vector<TAt>, std::greater<>>;
  // Objects of the list before the pass, not yet above it, by bottom.
  TMinHeap waiting;
  // Every object above the pass, by its place in the list: what may lie
  // between.
  std::set<size_t> above;
  // Those that may still take objects below, by top; and those that no
  // object has covered yet, by left.
  std::set<TAt> open;
  std::multimap<double, size_t> uncovered;
  // The objects before the pass not yet above it, by top.
  std::multimap<double, size_t> byTop;
  std::vector<std::multimap<double, size_t>::iterator> topOf(count, byTop.end());
  // When the pass reaches a key, the object is dropped.
  TMinHeap drops;
  std::vector<char> dropped(count, 0);
  waiting.emplace(list[0].Bottom, 0);
  topOf[0] = byTop.emplace(list[0].Top, 0);
  std::vector<size_t> low;
  for (size_t b = 1; b < count; ++b) {
    const TEntry& B = list[b];
    while (!drops.empty() && drops.top().first <= static_cast<double>(B.Key)) {
      const size_t a = drops.top().second;
      drops.pop();
      if (dropped[a]) continue;
      dropped[a] = 1;
      open.erase({list[a].Top, a});
    }
    while (!waiting.empty() && waiting.top().first <= B.Top + qdzRoomTolerance) {
      const size_t a = waiting.top().second;
      waiting.pop();
      above.insert(a);
      byTop.erase(topOf[a]);
      if (dropped[a]) continue;
      open.emplace(list[a].Top, a);
      uncovered.emplace(list[a].Left, a);
    }
    // An object about as high as the tolerance or less is also apart from
    // those, not above it, whose tops lie at its bottom or below (and, as
    // they come before it, within a cent of its top).
    low.clear();
    if (B.Bottom - qdzRoomTolerance <= B.Top + 0.02)
      for (auto it = byTop.lower_bound(B.Bottom - qdzRoomTolerance); it != byTop.end() && it->first <= B.Top + 0.02;
           ++it) {
        step();
        low.push_back(it->second);
      }

    const auto hangs = [&](size_t a) {
      const TEntry& A = list[a];
      step();
      if (OverlapVertically(A.Top, A.Bottom, B.Top, B.Bottom) || A.Top >= B.Top ||
          !OverlapHorizontally(A.Left, A.Right, B.Left, B.Right))
        return;
      const double spanLeft = std::max(A.Left, B.Left);
      const double spanRight = std::min(A.Right, B.Right);
      const auto between = [&](size_t k) {
        step();
        const TEntry& K = list[k];
        return !OverlapVertically(K.Top, K.Bottom, A.Top, A.Bottom) &&
               !OverlapVertically(K.Top, K.Bottom, B.Top, B.Bottom) &&
               OverlapHorizontally(K.Left, K.Right, spanLeft, spanRight);
      };
      // The nearest first: a row just above is found at once.
      for (auto it = above.lower_bound(b); it != above.begin();) {
        const size_t k = *--it;
        if (k <= a) break;
        if (between(k)) return;
      }
      for (size_t k : low)
        if (k > a && between(k)) return;
      TList& children = A.Obj ? A.Obj->ShiftChildren() : Band->ShiftChildren();
      children.Add(B.Obj);
    };
    for (auto it = open.begin(); it != open.end() && it->first < B.Top; ++it) hangs(it->second);
    for (size_t a : low)
      if (!dropped[a] && list[a].Top < B.Top) hangs(a);

    // What B covers, apart from it, is dropped once the pass is below B.
    const double dropAt = std::ceil(std::clamp(B.Bottom, -1e15, 1e15) * 100) + 1;
    for (auto it = uncovered.lower_bound(B.Left); it != uncovered.end() && it->first <= B.Right;) {
      const TEntry& A = list[it->second];
      step();
      if (A.Right <= B.Right && A.Right - A.Left > qdzRoomTolerance &&
          !OverlapVertically(A.Top, A.Bottom, B.Top, B.Bottom)) {
        drops.emplace(dropAt, it->second);
        it = uncovered.erase(it);
      } else {
        ++it;
      }
    }
    waiting.emplace(B.Bottom, b);
    topOf[b] = byTop.emplace(B.Top, b);
  }
}

void TqdzEngine::UnStretch(TqdzBand* Band) {
  TqdzReport* report = Report();
  // Freed by an event, which stopped the run: nothing of it to put back.
  if (report->FreedDuringRun(Band)) return;
  qdzRunLooks();
  const std::vector<TqdzComponent*> objects = Band->Objects();
  TqdzChildrenHeld held(Band);
  if (Band->Visible()) {
    for (TqdzComponent* obj : objects) {
      auto* view = held.Holds(obj) ? dynamic_cast<TqdzReportComponent*>(obj) : nullptr;
      if (!view) continue;
      report->SetCurObject(obj->Name());
      report->DoAfterPrint(view);
    }
  }
  for (TqdzComponent* obj : objects)
    if (auto* view = dynamic_cast<TqdzReportComponent*>(obj); view && held.Holds(obj)) view->AfterPrint();
  report->DoAfterPrint(Band);
  Band->AfterPrint();
  if (Band->OriginalObjectsCount() != -1) {
    // The copies of the subreports printed on the band.
    for (size_t i = objects.size(); i-- > static_cast<size_t>(std::max(Band->OriginalObjectsCount(), 0));)
      if (held.Holds(objects[i])) delete objects[i];
    Band->SetOriginalObjectsCount(-1);
  }
}

void TqdzEngine::CheckSuppress(TqdzBand* Band) {
  bool reset = false;
  for (TqdzComponent* obj : Band->Objects())
    if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj); memo && memo->SuppressRepeated()) {
      memo->ResetSuppress();
      reset = true;
    }
  if (!reset) return;
  // Shown again, so that the repeated value opens the new page.
  const int32_t line = CurLine;
  const int32_t lineThrough = CurLineThrough;
  CurLine = Band->LineN();
  CurLineThrough = Band->LineThrough();
  SecondScriptCall = true;
  try {
    UnStretch(Band);
    Stretch(Band);
    Band->SetStretchedHeight(Band->Height());
  } catch (...) {
    CurLine = line;
    CurLineThrough = lineThrough;
    SecondScriptCall = false;
    throw;
  }
  CurLine = line;
  CurLineThrough = lineThrough;
  SecondScriptCall = false;
}

bool TqdzEngine::DrawSplit(TqdzBand* Band, TCellRest* Rest, bool FreshPage, std::vector<TSubreportStart>* Starts) {
  // Each part sets the band's height, and a page start may show the band
  // again meanwhile.
  const double fullHeight = Band->Height();
  qdzRunLooks();
  // A cell of band columns stands at its column's offset.
  auto* dataBand = dynamic_cast<TqdzDataBand*>(Band);
  const double columnLeft = dataBand && dataBand->Columns() > 1 ? Band->Left() : 0;
  const std::vector<TqdzComponent*> all = Band->Objects();
  // The subreports that run on their own go along with the parts, moved
  // down by what grows above them and up with each page, and start in the
  // part that reaches their top; they are output by none.
  std::unordered_set<const TqdzComponent*> subreports;
  if (Starts && !Rest)
    for (TqdzSubreport* sub : Subreports(Band, false)) subreports.insert(sub);
  const auto waits = [&subreports](const TqdzComponent* Obj) { return subreports.count(Obj) != 0; };
  // The band's parts in its order, by their place in that order.
  std::vector<TqdzReportComponent*> parts;
  for (TqdzComponent* obj : all)
    if (auto* view = dynamic_cast<TqdzReportComponent*>(obj);
        view && (!dynamic_cast<TqdzSubreport*>(obj) || waits(obj)))
      parts.push_back(view);
  for (TqdzReportComponent* obj : parts)
    if (TqdzStretcheable* stretchable = Stretchable(obj)) {
      stretchable->SetFastCanvas(FastCanvas());
      stretchable->InitPart();
      stretchable->SetSaveHeight(stretchable->Height());
    }
  // The parts still to place that each turn walks, in the band's order.
  std::set<size_t> active;
  for (size_t i = 0; i < parts.size(); ++i) active.insert(i);
  // Once the band has begun to go out, the parts that lie below the page
  // being filled wait in lanes, one for each stretch of the band's width
  // (and kind), where nothing of a turn touches them one by one: a turn
  // moves a whole lane down (what grows above it) and up (the page's
  // room), and the parts a page reaches join the turns in order. A band
  // of many parts is then not walked whole for each page.
  struct TLane {
    double Left = 0, Right = 0;
    // Not stretchable: it must fit a page to wait (a taller one goes out
    // wherever it stands).
    bool Sized = false;
    double MaxHeight = 0;
    // By their place, top down; those before Next have joined the turns.
    std::vector<size_t> Members;
    size_t Next = 0;
    // Added to the members' tops as they join.
    double Delta = 0;
    double TurnDelta = 0;
    // Moved down already this turn by a part split above it.
    bool Moved = false;
  };
  std::vector<TLane> lanes;
  size_t waiting = 0;
  // The parts moved down this turn by a part split above them.
  std::set<size_t> moved;
  bool lanesMade = false;
  const auto join = [&](TLane& Lane, double Limit) {
    for (; Lane.Next < Lane.Members.size(); ++Lane.Next) {
      TqdzReportComponent* obj = parts[Lane.Members[Lane.Next]];
      if (obj->Top() + Lane.Delta > Limit) break;
      obj->SetTop(obj->Top() + Lane.Delta);
      active.insert(Lane.Members[Lane.Next]);
      if (Lane.Moved) moved.insert(Lane.Members[Lane.Next]);
      --waiting;
    }
  };
  const auto joinAll = [&] {
    for (TLane& lane : lanes) join(lane, std::numeric_limits<double>::infinity());
    lanes.clear();
  };
  const auto makeLanes = [&](double Limit, double Room) {
    std::map<std::tuple<double, double, int>, size_t> byPlace;
    for (auto it = active.begin(); it != active.end();) {
      TqdzReportComponent* obj = parts[*it];
      const bool stretchable = Stretchable(obj) != nullptr;
      const bool sized = !stretchable && !waits(obj);
      if (!(obj->Top() > Limit) || !(obj->Height() >= 0) || (sized && !qdzFits(obj->Height(), Room)) ||
          std::isnan(obj->Left()) || std::isnan(Right(obj))) {
        ++it;
        continue;
      }
      const auto key = std::make_tuple(obj->Left(), Right(obj), stretchable ? 0 : sized ? 1 : 2);
      const auto [place, added] = byPlace.try_emplace(key, lanes.size());
      if (added) {
        TLane& made = lanes.emplace_back();
        made.Left = obj->Left();
        made.Right = Right(obj);
        made.Sized = sized;
      }
      TLane& lane = lanes[place->second];
      lane.Members.push_back(*it);
      if (sized) lane.MaxHeight = std::max(lane.MaxHeight, obj->Height());
      ++waiting;
      it = active.erase(it);
    }
    for (TLane& lane : lanes)
      std::stable_sort(lane.Members.begin(), lane.Members.end(),
                       [&parts](size_t A, size_t B) { return parts[A]->Top() < parts[B]->Top(); });
    lanesMade = true;
  };
  double free = FreeSpace();
  bool splitDone = false;
  bool anyLeft = false;
  bool placed = false;
  // The parts after the first start on a page or column of their own.
  bool freshPage = FreshPage;
  // Fresh pages in a row that took nothing.
  int stuckPages = 0;
  std::vector<TqdzComponent*> output;
  // What leaves the parts in a turn is taken out of them once the turn is
  // over.
  std::set<size_t> leaving;
  auto leaveParts = [&](size_t Index) {
    leaving.insert(Index);
    anyLeft = true;
  };
  // Every part below Obj and across it moved down by Amount, and every part
  // below and across one of those, and so on: each keeps its distance below
  // everything it lies below. With Once, only those no part split above
  // them moved this turn. The parts of the turn are walked top down; a
  // lane is reached from its first member below a part across it, and
  // what follows in it is reached with it: a lane reached below its first
  // waiting member is cut there, so that each lane moves as one.
  const auto moveBelow = [&](TqdzComponent* Obj, double Amount, bool Once) {
    const double top = Obj->Top();
    std::vector<std::pair<double, size_t>> below;
    for (const size_t i : active) {
      TqdzReportComponent* other = parts[i];
      if (other != Obj && !leaving.count(i) && other->Top() > top + qdzRoomTolerance)
        below.emplace_back(other->Top(), i);
    }
    std::sort(below.begin(), below.end());
    constexpr size_t kNone = std::numeric_limits<size_t>::max();
    // Each lane's first member reached. The first part across a lane finds
    // it (a later one lies lower): the lanes not yet across one are
    // walked.
    std::vector<size_t> entry(lanes.size(), kNone);
    std::vector<size_t> across;
    for (size_t k = 0; k < lanes.size(); ++k)
      if (lanes[k].Next < lanes[k].Members.size()) across.push_back(k);
    using TAt = std::pair<double, size_t>;
    std::priority_queue<TAt, std::vector<TAt>, std::greater<>> lanesReached;
    TReach reach;
    const auto add = [&](double Top, double Left, double Right) {
      if (!reach.Add(Top, Left, Right)) return;
      for (size_t n = 0; n < across.size();) {
        const size_t k = across[n];
        TLane& lane = lanes[k];
        if (!OverlapHorizontally(Left, Right, lane.Left, lane.Right)) {
          ++n;
          continue;
        }
        across[n] = across.back();
        across.pop_back();
        const auto at = std::partition_point(
            lane.Members.begin() + static_cast<std::ptrdiff_t>(lane.Next), lane.Members.end(),
            [&](size_t Index) { return !(parts[Index]->Top() + lane.Delta > Top + qdzRoomTolerance); });
        if (at == lane.Members.end()) continue;
        entry[k] = static_cast<size_t>(at - lane.Members.begin());
        lanesReached.emplace(parts[*at]->Top() + lane.Delta, k);
      }
    };
    add(top, Obj->Left(), Right(Obj));
    std::vector<size_t> reached;
    for (size_t next = 0;;) {
      const double partTop = next < below.size() ? below[next].first : std::numeric_limits<double>::infinity();
      if (next == below.size() && lanesReached.empty()) break;
      if (lanesReached.empty() || partTop <= lanesReached.top().first) {
        TqdzReportComponent* other = parts[below[next++].second];
        if (!reach.Below(partTop, other->Left(), Right(other))) continue;
        reached.push_back(below[next - 1].second);
        add(partTop, other->Left(), Right(other));
      } else {
        const auto [laneTop, k] = lanesReached.top();
        lanesReached.pop();
        add(laneTop, lanes[k].Left, lanes[k].Right);
      }
    }
    for (const size_t i : reached)
      if (!Once || moved.insert(i).second) parts[i]->SetTop(parts[i]->Top() + Amount);
    const size_t laneCount = lanes.size();
    for (size_t k = 0; k < laneCount; ++k) {
      if (entry[k] == kNone) continue;
      size_t target = k;
      if (entry[k] > lanes[k].Next) {
        TLane rest = lanes[k];
        rest.Members.assign(lanes[k].Members.begin() + static_cast<std::ptrdiff_t>(entry[k]), lanes[k].Members.end());
        rest.Next = 0;
        lanes[k].Members.resize(entry[k]);
        target = lanes.size();
        lanes.push_back(std::move(rest));
      }
      TLane& lane = lanes[target];
      if (!Once || !std::exchange(lane.Moved, true)) lane.Delta += Amount;
    }
  };
  // The page's part reaches down to Limit.
  double limit = 0;
  // Out in this part, cut at the page's end; what was below it comes up
  // (and joins the turn, when the page reaches it now).
  auto clip = [&](size_t Index, double FullHeight) {
    TqdzReportComponent* obj = parts[Index];
    const double kept = free - obj->Top();
    moveBelow(obj, -(FullHeight - kept), false);
    for (TLane& lane : lanes) join(lane, limit);
    obj->SetHeight(kept);
    output.push_back(obj);
    leaveParts(Index);
  };

  // The band's children as the parts were taken from them: a program's
  // code run meanwhile may take some away (and free them).
  uint64_t children = Band->ChildrenChanges();
  const auto forgetGone = [&] {
    const std::unordered_set<const TqdzComponent*> here(Band->Objects().begin(), Band->Objects().end());
    std::erase_if(active, [&](size_t Index) { return here.count(parts[Index]) == 0; });
    for (TLane& lane : lanes) {
      lane.Members.erase(lane.Members.begin(), lane.Members.begin() + static_cast<std::ptrdiff_t>(lane.Next));
      lane.Next = 0;
      waiting -=
          static_cast<size_t>(std::erase_if(lane.Members, [&](size_t Index) { return here.count(parts[Index]) == 0; }));
    }
  };

  // After what may run a program's code: the interface's messages, a page
  // ending and starting.
  const auto checkGone = [&] {
    if (Band->ChildrenChanges() == children) return;
    forgetGone();
    children = Band->ChildrenChanges();
  };

  while (!active.empty() || waiting > 0) {
    Report()->AppHandleMessage();
    if (Report()->Terminated()) break;
    checkGone();
    moved.clear();
    output.clear();
    const double room = GetPageHeight() - FooterHeight();
    limit = std::max(free, 0.0) + 2 * qdzRoomTolerance;
    if (!lanesMade && (splitDone || anyLeft)) makeLanes(limit, room);
    if (freshPage && free <= qdzRoomTolerance) joinAll();
    for (TLane& lane : lanes) {
      join(lane, lane.Sized && !qdzFits(lane.MaxHeight, room) ? std::numeric_limits<double>::infinity() : limit);
      lane.TurnDelta = lane.Delta;
      lane.Moved = false;
    }
    std::erase_if(lanes, [](const TLane& Lane) { return Lane.Next == Lane.Members.size(); });
    const size_t before = active.size() + waiting;
    // Where the parts stand as a fresh page takes them.
    std::vector<std::pair<size_t, double>> tops;
    if (freshPage)
      for (const size_t i : active) tops.emplace_back(i, parts[i]->Top());
    if (freshPage && free <= qdzRoomTolerance) {
      // A page with no room at all: what is left goes out once, clipped
      // by the page, rather than on endless empty pages.
      for (auto it = active.begin(); it != active.end();) {
        TqdzReportComponent* obj = parts[*it];
        if (waits(obj)) {
          obj->SetTop(0);
          ++it;
          continue;
        }
        if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj)) memo->SetText(memo->PartMemo());
        output.push_back(obj);
        it = active.erase(it);
      }
    }
    // Each part in the band's order, those that join the turn meanwhile
    // too.
    for (size_t next = 0;;) {
      const auto at = active.lower_bound(next);
      if (at == active.end()) break;
      const size_t index = *at;
      next = index + 1;
      TqdzReportComponent* obj = parts[index];
      if (waits(obj)) continue;
      double partHeight = 0;
      double h = obj->Height();
      bool more = false;
      TqdzStretcheable* stretchable = Stretchable(obj);
      if (stretchable) {
        stretchable->SetSavedTop(obj->Top());
        obj->SetHeight(free - obj->Top());
        if (free > obj->Top()) partHeight = stretchable->DrawPart();
        h = stretchable->SaveHeight();
        more = stretchable->HasNextDataPart();
      }
      // On a fresh page an object at the top that places nothing never
      // will: it goes out clipped here.
      const bool atTop = freshPage && obj->Top() <= qdzRoomTolerance;
      if (qdzFits(obj->Top() + h, free) && !more) {
        obj->SetHeight(h);
        output.push_back(obj);
        leaveParts(index);
      } else if (stretchable) {
        if (free > obj->Top()) {
          const bool nothingFit = std::fabs(partHeight - obj->Height()) < qdzRoomTolerance;
          if (nothingFit && atTop) {
            if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj)) {
              memo->SetText(memo->PartMemo());
              memo->SetPartMemo("");
            }
            clip(index, h);
            continue;
          }
          moveBelow(obj, partHeight, true);
          if (nothingFit) {
            obj->SetTop(free);
            obj->SetHeight(h);
          } else {
            output.push_back(obj);
            splitDone = true;
            stretchable->SetSaveHeight(h - obj->Height() + partHeight);
          }
        }
      } else if (qdzFits(h, room)) {
        if (free > obj->Top()) {
          if (atTop) {
            clip(index, h);
          } else {
            moveBelow(obj, free - obj->Top(), false);
            obj->SetTop(free);
          }
        }
      } else {
        output.push_back(obj);
        leaveParts(index);
      }
    }
    for (const size_t i : leaving) active.erase(i);
    leaving.clear();

    // A subreport whose top this part reaches, all above it placed, starts
    // here, once the band has begun to print: with nothing of it placed
    // yet, it moves on with the band.
    const bool begun = placed || !output.empty();
    for (auto it = active.begin(); it != active.end();)
      if (begun && waits(parts[*it]) && parts[*it]->Top() <= std::max(free, 0.0) + qdzRoomTolerance) {
        auto* sub = static_cast<TqdzSubreport*>(parts[*it]);
        Starts->push_back(
            {sub, Store().CurPage, CurColumn, columnLeft + CurX + sub->Left(), CurY + sub->Top(), columnLeft});
        it = active.erase(it);
      } else {
        ++it;
      }
    const bool done = active.empty() && waiting == 0;
    double height = 0;
    for (TqdzComponent* obj : output) height = std::max(height, Bottom(obj));
    if (done)
      for (TqdzComponent* obj : output) {
        if (auto* view = dynamic_cast<TqdzView*>(obj); view && view->Align() == baBottom)
          obj->SetTop(height - obj->Height());
        if (TqdzStretcheable* stretchable = Stretchable(obj); stretchable && stretchable->StretchMode() == smMaxHeight)
          obj->SetHeight(height - obj->Top());
      }
    Band->SetHeight(height);
    Band->SetLeft(columnLeft + CurX);
    Band->SetTop(CurY);
    // A part with nothing in it (the first line of the text waits for the
    // next page) leaves no band behind and no row counted on this page.
    if (!output.empty()) {
      // The band goes out holding this part's objects only, which stand
      // in its order.
      Band->WithChildrenShown(
          output, [&] { Store().AddObject(Band); }, true);
      CurY += height;
      // The row is on this page from its first part on.
      CountRow(Band);
      placed = true;
    }
    FCurBand = Band;
    if (!done && !Rest) {
      NewColumn();
      checkGone();
    }

    for (const size_t i : active) {
      TqdzReportComponent* obj = parts[i];
      const double top = obj->Top();
      // A page with no room moves nothing up.
      obj->SetTop(obj->Top() - std::max(free, 0.0));
      if (TqdzStretcheable* stretchable = Stretchable(obj)) {
        if (!splitDone && !anyLeft) obj->SetTop(stretchable->SavedTop());
        if (obj->Top() < 0) obj->SetTop(0);
        obj->SetHeight(stretchable->SaveHeight());
      } else if (waits(obj) && !splitDone && !anyLeft) {
        // Where the texts above it stay, it stays below them.
        obj->SetTop(top);
      }
    }
    // The lanes are made once the band has begun to go out: they move up
    // with the page (below it, no part of them is less than the room).
    for (TLane& lane : lanes) lane.Delta -= std::max(free, 0.0);
    // A fresh page took nothing and left every part where it stood: each
    // page after it would do the same, once two in a row did (a page's
    // start may differ by page, a notice on one page only). A cell's rest
    // takes one page at a time, and stops at the first.
    bool stuck = freshPage && output.empty() && active.size() + waiting == before;
    for (size_t i = 0; i < tops.size() && stuck; ++i)
      stuck = std::fabs(parts[tops[i].first]->Top() - tops[i].second) < qdzRoomTolerance;
    for (size_t i = 0; i < lanes.size() && stuck; ++i)
      stuck = std::fabs(lanes[i].Delta - lanes[i].TurnDelta) < qdzRoomTolerance;
    stuckPages = stuck ? stuckPages + 1 : 0;
    if (stuck && (Rest || stuckPages >= 2)) NoRoomOnNewPage(Band, fullHeight, free);
    if (Rest) {
      // One part only: what is left waits, as copies standing where the
      // next page takes them, the memos holding the text still to place.
      joinAll();
      Rest->Band = Band;
      Rest->Left = columnLeft;
      for (const size_t i : active) {
        TqdzReportComponent* obj = parts[i];
        const TClassInfo* info = FindClassInfo(obj->ClassName());
        if (!info) continue;
        std::unique_ptr<TqdzComponent> copy(TqdzComponent::CreateByClass(*info, nullptr));
        if (!copy) continue;
        copy->AssignAll(obj);
        if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj))
          static_cast<TqdzCustomMemoView*>(copy.get())->SetText(memo->PartMemo());
        Rest->Objects.push_back(std::move(copy));
      }
      return placed;
    }
    freshPage = true;
    free = FreeSpace();
  }
  return placed;
}

void TqdzEngine::DrawCellRest(TqdzDataBand* Band, TCellRest& Rest, TCellRest& Next) {
  // The band shows the rest's copies in place of its own objects, which
  // hold the line's last row, for the time of this part: they wait in a
  // band of the run's own.
  qdzRunLooks();
  const std::vector<TqdzComponent*> own = Band->Objects();
  const double left = Band->Left();
  const double top = Band->Top();
  const double height = Band->Height();
  const auto aside = std::make_unique<TqdzNullBand>();
  for (TqdzComponent* obj : own) obj->SetParent(aside.get());
  for (const auto& obj : Rest.Objects) obj->SetParent(Band);
  // What a program's code run meanwhile took away (and freed) is not put
  // back.
  TqdzChildrenHeld ownHeld(aside.get());
  TqdzChildrenHeld restHeld(Band);
  const auto giveBack = [&] {
    if (Report()->FreedDuringRun(Band)) {
      // The messages processed meanwhile freed the band, and the rest's
      // copies with it; what was its own is freed too, or goes with the
      // report.
      for (auto& obj : Rest.Objects) (void)obj.release();
      for (TqdzComponent* obj : own)
        if (ownHeld.Holds(obj)) obj->SetParent(nullptr);
      return;
    }
    for (auto& obj : Rest.Objects)
      if (restHeld.Holds(obj.get()))
        obj->SetParent(nullptr);
      else
        (void)obj.release();
    for (TqdzComponent* obj : own)
      if (!Report()->FreedDuringRun(obj) && ownHeld.Holds(obj)) obj->SetParent(Band);
    Band->SetLeft(left);
    Band->SetTop(top);
    Band->SetHeight(height);
  };
  try {
    Band->SetLeft(Rest.Left);
    Band->SetHeight(0);
    for (const auto& obj : Rest.Objects) Band->SetHeight(std::max(Band->Height(), Bottom(obj.get())));
    // The row of a first part that placed nothing counts where its rest
    // starts to print.
    const bool placed = DrawSplit(Band, &Next, true);
    if (Rest.AsideRow != 0) {
      if (placed || Next.Objects.empty())
        FAggregates->LetRowIn(Band, Rest.AsideRow);
      else
        Next.AsideRow = Rest.AsideRow;
      Rest.AsideRow = 0;
    }
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

double TqdzEngine::DoSubReports(TqdzBand* Band) {
  const bool ownsOutput = FOutputTo == nullptr;
  std::unique_ptr<TqdzNullBand> output;
  if (ownsOutput) {
    Band->SetOriginalObjectsCount(static_cast<int32_t>(Band->Objects().size()));
    output = std::make_unique<TqdzNullBand>();
    FOutputTo = output.get();
  }
  const double saveCurX = CurX;
  const double saveCurY = CurY;
  const double savePageCurX = FPageCurX;
  // The output this call makes has the band's corner for its origin; an
  // outer subreport's output has its own, and the band is about to be
  // placed in it where the output stands.
  const double originX = ownsOutput ? 0 : saveCurX;
  const double originY = ownsOutput ? 0 : saveCurY;
  double bottom = 0;
  auto restore = [&] {
    CurX = saveCurX;
    CurY = saveCurY;
    FPageCurX = savePageCurX;
    if (ownsOutput) FOutputTo = nullptr;
  };
  try {
    for (TqdzSubreport* sub : Subreports(Band, true, FSubreportsOnParent)) {
      FPageCurX = savePageCurX + sub->Left();
      CurX = originX + sub->Left();
      CurY = originY + sub->Top();
      RunSubreportPage(sub);
      bottom = std::max(bottom, CurY - originY);
    }
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (!ownsOutput) return bottom;
  // The views the subreports printed become objects of the band, where
  // they were printed; they are freed when the band is unstretched.
  std::vector<TqdzComponent*> views;
  for (TqdzComponent* obj : output->GetAllObjects())
    if (dynamic_cast<TqdzView*>(obj) && !dynamic_cast<TqdzSubreport*>(obj)) views.push_back(obj);
  for (TqdzComponent* view : views) {
    const double left = view->AbsLeft();
    const double top = view->AbsTop();
    view->SetParentFont(false);
    view->SetParent(Band);
    view->SetLeft(left);
    view->SetTop(top);
    if (TqdzStretcheable* stretchable = Stretchable(view)) stretchable->SetStretchMode(smDontStretch);
  }
  // They are the band's objects now: its own bottom covers them.
  return 0;
}

void TqdzEngine::RunSubreportPage(TqdzSubreport* Sub) {
  TqdzReportPage* SubPage = Sub->Page();
  if (std::find(FSubreportPages.begin(), FSubreportPages.end(), SubPage) != FSubreportPages.end()) {
    // A page that holds, at any depth, the subreport showing it would show
    // itself without end. Else the page runs already, paused where it broke
    // a page (a subreport that a page's start shows, beside one among the
    // rows): it may not run again before that run is done.
    const auto* holder = dynamic_cast<const TqdzReportPage*>(Sub->GetPage());
    bool holds = holder == SubPage;
    std::set<const TqdzReportPage*> seen{SubPage};
    for (std::vector<TqdzReportPage*> next{SubPage}; !next.empty() && !holds;) {
      TqdzReportPage* page = next.back();
      next.pop_back();
      for (TqdzComponent* obj : page->GetAllObjects())
        if (auto* inner = dynamic_cast<TqdzSubreport*>(obj);
            inner && inner->Page() && seen.insert(inner->Page()).second) {
          holds = holds || inner->Page() == holder;
          next.push_back(inner->Page());
        }
    }
    if (holds)
      throw Exception("The subreport " + Sub->Name() + " shows the page " + SubPage->Name() + ", which holds it");
    throw Exception("The subreport " + Sub->Name() + " shows the page " + SubPage->Name() +
                    " while a run of it goes on over pages: a page does not run twice at once");
  }
  FSubreportPages.push_back(SubPage);
  struct TLeave {
    std::vector<TqdzReportPage*>& Pages;
    ~TLeave() { Pages.pop_back(); }
  } leave{FSubreportPages};
  // The subreport's bands are its own rows, not the page start that showed
  // the band holding it: each of them is output, and may start a page.
  const bool savedAddPage = FCallFromAddPage;
  const bool savedPHeader = FCallFromPHeader;
  FCallFromAddPage = false;
  FCallFromPHeader = false;
  try {
    RunPage(SubPage);
  } catch (...) {
    FCallFromAddPage = savedAddPage;
    FCallFromPHeader = savedPHeader;
    throw;
  }
  FCallFromAddPage = savedAddPage;
  FCallFromPHeader = savedPHeader;
}

std::vector<TqdzEngine::TSubreportStart> TqdzEngine::SubreportStarts(TqdzBand* Band, double ColumnLeft) {
  std::vector<TSubreportStart> result;
  if (FSubreportsOnParent) return result;
  for (TqdzSubreport* sub : Subreports(Band, false))
    result.push_back({sub, Store().CurPage, CurColumn, ColumnLeft + CurX + sub->Left(), CurY + sub->Top(), ColumnLeft});
  return result;
}

void TqdzEngine::CheckSubReports(const std::vector<TSubreportStart>& Starts, double Floor) {
  // Printed on the band already when every subreport prints there.
  if (FSubreportsOnParent || Starts.empty()) return;
  const int32_t savePage = Store().CurPage;
  const int32_t saveColumn = CurColumn;
  const double savePageCurX = FPageCurX;
  // The band's own bottom is where the output stands now: a subreport that
  // ends above it (a short list at the top of a tall band) leaves the row
  // after the band below the band's lower part.
  int32_t endPage = savePage;
  int32_t endColumn = saveColumn;
  double endY = CurY;
  const TqdzScopedValue<TOutputPoint> reached(FSubreportsEnd,
                                              TOutputPoint::Furthest(FSubreportsEnd, {endPage, endColumn, endY}));
  for (const TSubreportStart& start : Starts) {
    Store().CurPage = start.Page;
    CurColumn = start.Column;
    FPageCurX = savePageCurX + start.ColumnLeft + start.Subreport->Left();
    CurX = start.X;
    CurY = std::max(start.Y, Floor);
    RunSubreportPage(start.Subreport);
    // The furthest end wins: a later page, a later column, a lower line.
    const int32_t atPage = Store().CurPage;
    if (atPage > endPage || (atPage == endPage && CurColumn > endColumn) ||
        (atPage == endPage && CurColumn == endColumn && CurY > endY)) {
      endPage = atPage;
      endColumn = CurColumn;
      endY = CurY;
    }
    FSubreportsEnd = TOutputPoint::Furthest(FSubreportsEnd, {endPage, endColumn, endY});
  }
  Store().CurPage = endPage;
  CurColumn = endColumn;
  CurY = endY;
  CurX = savePageCurX + ColumnOffset(CurColumn);
  FPageCurX = savePageCurX;
}

}  // namespace quil
