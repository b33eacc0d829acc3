#pragma once
// Aggregates: the SUM, AVG, MIN, MAX and COUNT calls in the memos of
// footers. Before a run the list finds every call in the memos of the bands
// that show totals and makes one item per call, bound to the data band whose
// rows it adds up and to the band that shows it; each data row adds its
// value to the items of its band, the band showing a memo reads the item's
// value through the report's aggregate functions, and the item starts again
// after that band is shown (unless it is a running total).
//
// While a block of rows is kept together the items shown by a page or a
// column footer keep the block's rows apart: if the block moves to the next
// page or column, they count on that one's footer only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Variant.h"
#include "report/engine/model/Bands.h"

namespace quil {

class TqdzCustomMemoView;
class TqdzReport;
class TqdzReportPage;

enum TqdzAggregateFunction { agSum, agAvg, agMin, agMax, agCount };

class TqdzAggregateItem : public TObject {
public:
  explicit TqdzAggregateItem(TqdzReport* AReport) : FReport(AReport) {}

  // Adds the current row: the expression's value (a row for COUNT).
  // Nothing for a band that is hidden, unless its rows count anyway.
  void Calc();
  // Withdraws the row added last.
  void DeleteValue();
  // Empty again; a running total that has rows keeps them.
  void Reset();
  // Rows from here on are held apart (items of a page or column footer
  // only).
  void StartKeep();
  // The rows held apart join the others.
  void EndKeep();
  // Rows from here on wait apart until released (items of a page or column
  // footer only): a line of a band in columns is placed row by row, and
  // moves to the next page whole when its last row finds it too low.
  void HoldRows();
  // The waiting rows join the others, or the kept block's.
  void ReleaseRows();
  // Adds the current row like Calc, apart under Key when the item ends a
  // page: a row whose first part waits for the next column or page counts
  // where LetIn(Key) lets it in, with the others or the kept block's.
  void CalcAside(int32_t Key);
  void LetIn(int32_t Key);
  // AVG divides, COUNT counts; nothing yet gives 0.
  Variant Value() const;

  TqdzAggregateFunction AggregateFunction() const { return FAggregateFunction; }
  TqdzDataBand* Band() const { return FBand; }
  bool CountInvisibleBands() const { return FCountInvisibleBands; }
  bool DontReset() const { return FDontReset; }
  const std::string& Expression() const { return FExpression; }
  // Shown by a page or a column footer: it counts the rows printed above
  // it on its page or column.
  bool EndsAPage() const { return FEndsAPage; }
  int32_t ItemsCount() const { return FItemsCount; }
  const std::string& MemoName() const { return FMemoName; }
  TqdzBand* ParentBand() const { return FParentBand; }

private:
  friend class TqdzAggregateList;
  // Value combined into Into by the item's function; Null takes no part.
  void Combine(Variant& Into, const Variant& Value) const;
  // Count rows of Value into a count and value of rows: the item's own, a
  // kept block's or the rows held apart.
  void Join(int32_t& IntoCount, Variant& IntoValue, int32_t Count, const Variant& Value) const;
  // The current row's value and whether it counts; false for a row of a
  // hidden band that takes no part.
  bool RowValue(Variant& Value, bool& Counts);

  TqdzAggregateFunction FAggregateFunction = agSum;
  TqdzDataBand* FBand = nullptr;
  bool FCountInvisibleBands = false;
  bool FDontReset = false;
  std::string FExpression;
  bool FEndsAPage = false;
  int32_t FItemsCount = 0;
  Variant FItemsValue = Null();
  bool FKeeping = false;
  int32_t FLastCount = 0;
  Variant FLastValue = Null();
  std::string FMemoName;
  TqdzBand* FParentBand = nullptr;
  TqdzReport* FReport;
  int32_t FTempItemsCount = 0;
  Variant FTempItemsValue = Null();
  bool FHolding = false;
  int32_t FHeldCount = 0;
  Variant FHeldValue = Null();
  struct TAside {
    int32_t Key;
    bool Counts;
    Variant Value;
  };
  std::vector<TAside> FAside;
};

// Up to three arguments of the call whose opening parenthesis is at byte
// Pos of Text (from 0), split at the commas outside quotes and inner
// parentheses; a fourth is dropped. Pos ends one past the closing
// parenthesis (the text's end when there is none).
void Get3Params(std::string_view Text, size_t& Pos, std::string& P1, std::string& P2, std::string& P3);

class TqdzAggregateList : public TObject {
public:
  explicit TqdzAggregateList(TqdzReport* AReport) : FReport(AReport) {}

  // Frees every item.
  void Clear() { FList.clear(); }
  int Count() const { return static_cast<int>(FList.size()); }
  TqdzAggregateItem* Items(int Index) const { return FList[static_cast<size_t>(Index)].get(); }

  // A call's text ("SUM(<ds."F">,MasterData1,2)") taken apart. The band
  // is the report's object named by its argument (null for none or for an
  // object that is no data band).
  void ParseName(std::string_view ComplexName, TqdzAggregateFunction& Func, std::string& Expression,
                 TqdzDataBand*& Band, bool& CountInvisible, bool& DontReset);
  // An item for each call in the memo's expressions; a call naming no
  // band adds up DataBand's rows.
  void FindAggregates(TqdzCustomMemoView* Memo, TqdzDataBand* DataBand);
  // The items of every band of the page's band tree that shows totals.
  void AddItems(TqdzReportPage* Page);
  // The current row of Band added to, or withdrawn from, its items.
  void AddValue(TqdzComponent* Band);
  void DeleteValue(TqdzComponent* Band);
  // The value of the item a memo of ParentBand asks for; Null for none.
  Variant GetValue(TqdzComponent* ParentBand, std::string_view Name, std::string_view Expression, TqdzComponent* Band,
                   int Flags);
  // The items shown by ParentBand start again.
  void Reset(TqdzComponent* ParentBand);
  void StartKeep();
  void EndKeep();
  // The rows of Band held apart from the page footer's items, and let in.
  void HoldRows(TqdzComponent* Band);
  void ReleaseRows(TqdzComponent* Band);
  // The rows of every band held apart let in: the page or column they
  // print on ends while their line stays there.
  void ReleaseAllRows();
  // The current row of Band added to its items, apart from those of a page
  // or a column footer until LetRowIn is given the number returned: the
  // row counts on the page and column where its first part prints.
  int32_t AddValueAside(TqdzComponent* Band);
  void LetRowIn(TqdzComponent* Band, int32_t Key);
  // Every item empty, running totals too (between two passes).
  void ClearValues();

private:
  void FindIn(std::string_view Text);
  bool Check(std::string_view Text);
  void AddAggregate(std::string_view CallText);
  // The memos of Band and of its chain of children, bound to DataBand.
  void AddBandMemos(TqdzBand* Band, TqdzDataBand* DataBand);
  void AddDataBand(TqdzDataBand* DataBand);

  std::vector<std::unique_ptr<TqdzAggregateItem>> FList;
  TqdzReport* FReport;
  // What FindAggregates is scanning for.
  TqdzCustomMemoView* FMemo = nullptr;
  TqdzDataBand* FDataBand = nullptr;
  // The variables whose values are being scanned: a value naming one of
  // them again is not scanned a second time.
  std::vector<int> FScanPath;
  int32_t FLastAside = 0;
};

}  // namespace quil
