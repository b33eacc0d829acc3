/*
 * Finds the aggregate calls in memo expressions and keeps their totals while the report runs.
 * AddItems walks a page's bands, FindAggregates cuts the expressions out of each memo, and FindIn,
 * Check and AddAggregate turn the calls into items; this must happen before rows are added. During
 * the run AddValue feeds the items of a data band, and GetValue reads the one that matches the
 * footer's call. Items of page and column footers can also park rows in three places, a kept
 * block, a held line and a keyed list, until it is known which page the rows print on.
 */
#include "report/engine/run/Aggregates.h"

#include <algorithm>
#include <limits>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/Variables.h"

namespace quil {

namespace {

// In upper case, because FindIn compares them with the upper-cased word. A name added here needs a
// case in FunctionOf too, which otherwise takes it for COUNT.
constexpr std::string_view kFunctions[] = {"SUM", "AVG", "MIN", "MAX", "COUNT"};

// Bytes of multi-byte UTF-8 characters fall outside this range whether char is signed or not, so
// they stay part of words.
bool IsControlOrBlank(char C) { return C >= 1 && C <= 32; }

// Characters between words: operators, separators, digits.
bool IsSkipped(char C) {
  // Digits are skipped between words but do not end one, so "Total1" stays whole while the 5 in
  // "5+Total1" is passed over.
  return IsControlOrBlank(C) || std::string_view("!#$%&*+,-./0123456789=[]^|").find(C) != std::string_view::npos;
}

// Characters that end a word.
bool EndsWord(char C) {
  return IsControlOrBlank(C) || std::string_view("!#$%&(*+,-./=[]^|").find(C) != std::string_view::npos;
}

// The bytes of the first Count characters of Text.
size_t BytesOfChars(std::string_view Text, int Count) {
  // Each round takes a lead byte and then its UTF-8 continuation bytes (10xxxxxx), so one
  // character of "é+" is 2 bytes. A Count beyond the text stops at its end.
  size_t at = 0;
  for (int i = 0; i < Count && at < Text.size(); ++i) {
    ++at;
    while (at < Text.size() && (static_cast<unsigned char>(Text[at]) & 0xC0) == 0x80) ++at;
  }
  return at;
}

// The expression between Open at byte At of Text and its matching Close;
// End receives the byte after the closing delimiter.
std::string Bracketed(std::string_view Text, size_t At, std::string_view Open, std::string_view Close, size_t& End) {
  const std::string_view rest = Text.substr(At);
  int first = 1;
  int last = 1;
  std::string inner = qdzGetBrackedVariableW(rest, Open, Close, first, last);
  // The position found counts characters, while the scanners here work in bytes, so it is
  // converted before At is added.
  End = At + BytesOfChars(rest, last);
  return inner;
}

// Expects an upper-case name; whatever is not one of the four tested names counts as COUNT.
TqdzAggregateFunction FunctionOf(std::string_view Name) {
  if (Name == "SUM") return agSum;
  if (Name == "AVG") return agAvg;
  if (Name == "MIN") return agMin;
  if (Name == "MAX") return agMax;
  return agCount;
}

}  // namespace

// --- TqdzAggregateItem ------------------------------------------------------

void TqdzAggregateItem::Combine(Variant& Into, const Variant& Value) const {
  // Null is left out so that an empty field does not spoil a sum or become the minimum. The first
  // real value is taken as it is, which gives MIN and MAX their starting point.
  if (VarIsNull(Value)) return;
  if (VarIsNull(Into)) {
    Into = Value;
    return;
  }
  switch (FAggregateFunction) {
    case agMin:
      if (Value < Into) Into = Value;
      break;
    case agMax:
      if (Value > Into) Into = Value;
      break;
    default:
      // SUM and AVG both add up here; AVG divides later, in Value. COUNT does not get this far,
      // since its rows carry Null.
      Into = Into + Value;
  }
}

bool TqdzAggregateItem::RowValue(Variant& Value, bool& Counts) {
  if (FBand && !FBand->Visible() && !FCountInvisibleBands) return false;
  // Makes the memo the report's current object before its expression is calculated.
  FReport->SetCurObject(FMemoName);
  Value = Null();
  if (FAggregateFunction != agCount) Value = FReport->Calc(FExpression);
  // True becomes 1, so a SUM over a condition adds one for each row that meets it.
  if (Value.Type() == varBoolean && Value.AsBoolean()) Value = Variant(1);
  // A Null row is left out of an average's divisor: 10, Null and 20 give 30 / 2 = 15.
  Counts = FAggregateFunction != agAvg || !VarIsNull(Value);
  return true;
}

void TqdzAggregateItem::Calc() {
  Variant value;
  bool counts = false;
  if (!RowValue(value, counts)) return;
  // The held line is asked first, as it may lie inside a kept block; ReleaseRows later passes its
  // rows on to that block.
  if (FHolding) {
    Join(FHeldCount, FHeldValue, counts ? 1 : 0, value);
  } else if (FKeeping) {
    Join(FTempItemsCount, FTempItemsValue, counts ? 1 : 0, value);
  } else {
    // The state before the row is saved for DeleteValue. Rows that go to a held line or a kept
    // block save nothing.
    FLastCount = FItemsCount;
    FLastValue = FItemsValue;
    Join(FItemsCount, FItemsValue, counts ? 1 : 0, value);
  }
}

// Goes back to the one saved state, so a second call in a row withdraws nothing more.
void TqdzAggregateItem::DeleteValue() {
  FItemsCount = FLastCount;
  FItemsValue = FLastValue;
}

// Kept, held and keyed rows are not touched. They survive the reset after a page footer is shown
// and can still join the next page's total.
void TqdzAggregateItem::Reset() {
  if (FDontReset && FItemsCount != 0) return;
  FItemsCount = 0;
  FItemsValue = Null();
}

void TqdzAggregateItem::StartKeep() {
  // A second StartKeep is ignored, as it would empty the block already gathered.
  if (!FEndsAPage || FKeeping) return;
  FKeeping = true;
  FTempItemsCount = 0;
  FTempItemsValue = Null();
}

void TqdzAggregateItem::EndKeep() {
  if (!FEndsAPage || !FKeeping) return;
  FKeeping = false;
  // Counts and sums are merged apart, which keeps averages right: 10 from one row and 50 from two
  // give 60 / 3 = 20.
  Join(FItemsCount, FItemsValue, FTempItemsCount, FTempItemsValue);
}

void TqdzAggregateItem::HoldRows() {
  if (!FEndsAPage || FHolding) return;
  FHolding = true;
  FHeldCount = 0;
  FHeldValue = Null();
}

void TqdzAggregateItem::ReleaseRows() {
  if (!FHolding) return;
  FHolding = false;
  // Where the rows go is decided at release: a block still being kept takes them, otherwise they
  // go straight into the item's totals.
  if (FKeeping)
    Join(FTempItemsCount, FTempItemsValue, FHeldCount, FHeldValue);
  else
    Join(FItemsCount, FItemsValue, FHeldCount, FHeldValue);
}

void TqdzAggregateItem::CalcAside(int32_t Key) {
  // An item of another band has no page to wait for, so it adds the row at once, and LetIn later
  // finds nothing under the key.
  if (!FEndsAPage) {
    Calc();
    return;
  }
  Variant value;
  bool counts = false;
  if (RowValue(value, counts)) FAside.push_back({Key, counts, value});
}

void TqdzAggregateItem::LetIn(int32_t Key) {
  for (auto it = FAside.begin(); it != FAside.end();)
    if (it->Key == Key) {
      if (FKeeping)
        Join(FTempItemsCount, FTempItemsValue, it->Counts ? 1 : 0, it->Value);
      else
        Join(FItemsCount, FItemsValue, it->Counts ? 1 : 0, it->Value);
      // Erasing moves the later entries down, so the loop goes on from the iterator returned. The
      // row is thereby let in once, even if the key comes again.
      it = FAside.erase(it);
    } else {
      ++it;
    }
}

void TqdzAggregateItem::Join(int32_t& IntoCount, Variant& IntoValue, int32_t Count, const Variant& Value) const {
  IntoCount += Count;
  Combine(IntoValue, Value);
}

// Rows still kept, held or set aside are not included. An average without counted rows becomes
// Null before the division and so ends as 0, as MIN and MAX without values do.
Variant TqdzAggregateItem::Value() const {
  Variant result;
  if (FAggregateFunction == agCount)
    result = Variant(FItemsCount);
  else if (FAggregateFunction == agAvg)
    result = VarIsNull(FItemsValue) || FItemsCount == 0 ? Null() : FItemsValue / Variant(FItemsCount);
  else
    result = FItemsValue;
  return VarIsNull(result) ? Variant(0) : result;
}

// --- Call syntax -------------------------------------------------------------

void Get3Params(std::string_view Text, size_t& Pos, std::string& P1, std::string& P2, std::string& P3) {
  P1.clear();
  P2.clear();
  P3.clear();
  std::string* params[] = {&P1, &P2, &P3};
  // Starts inside the call's own parenthesis, so depth 0 is its closing one and commas split at
  // depth 1. In SUM(<ds."a,b">,Band1,2) the comma within the quotes does not split, which gives
  // <ds."a,b">, Band1 and 2.
  int depth = 1;
  int number = 1;
  bool inSingle = false;
  bool inDouble = false;
  size_t start = Pos + 1;
  size_t i = start;
  for (; i < Text.size(); ++i) {
    const char c = Text[i];
    if (c == '\'' && !inDouble) {
      inSingle = !inSingle;
    } else if (c == '"' && !inSingle) {
      inDouble = !inDouble;
    } else if (!inSingle && !inDouble) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (--depth == 0) break;
      } else if (c == ',' && depth == 1) {
        // The argument a third comma ends is dropped.
        if (number <= 2) *params[number - 1] = std::string(Text.substr(start, i - start));
        ++number;
        start = i + 1;
      }
    }
  }
  // The last argument has no comma after it and ends at the closing parenthesis, or at the end of
  // the text when there is none.
  if (number <= 3 && start <= Text.size())
    *params[number - 1] = std::string(Text.substr(start, std::min(i, Text.size()) - start));
  Pos = std::min(i + 1, Text.size());
}

void TqdzAggregateList::ParseName(std::string_view ComplexName, TqdzAggregateFunction& Func, std::string& Expression,
                                  TqdzDataBand*& Band, bool& CountInvisible, bool& DontReset) {
  const size_t open = ComplexName.find('(');
  const std::string name = UpperCase(Trim(ComplexName.substr(0, open)));
  std::string p1, p2, p3;
  if (open != std::string_view::npos) {
    size_t pos = open;
    Get3Params(ComplexName, pos, p1, p2, p3);
  }
  p1 = Trim(p1);
  p2 = Trim(p2);
  p3 = Trim(p3);
  Func = FunctionOf(name);
  std::string bandName, flags;
  // COUNT has no expression, so its arguments move up by one: COUNT(Band1,2) and SUM(x,Band1,2)
  // both give band Band1 and flags 2.
  if (name == "COUNT") {
    Expression.clear();
    bandName = p1;
    flags = p2;
  } else {
    Expression = p1;
    bandName = p2;
    flags = p3;
  }
  Band = bandName.empty() ? nullptr : dynamic_cast<TqdzDataBand*>(FReport->FindObject(bandName));
  // Bit 1 counts hidden bands and bit 2 makes a running total, so 3 asks for both. Flags that are
  // not a number count as 0.
  const int bits = flags.empty() ? 0 : StrToIntDef(flags, 0);
  CountInvisible = (bits & 1) != 0;
  DontReset = (bits & 2) != 0;
}

// --- Finding the calls -------------------------------------------------------

void TqdzAggregateList::FindAggregates(TqdzCustomMemoView* Memo, TqdzDataBand* DataBand) {
  if (!Memo->AllowExpressions()) return;
  const std::string& delimiters = Memo->ExpressionDelimiters();
  // The pair is split at its comma: "[,]" gives "[" and "]".
  const size_t comma = delimiters.find(',');
  const std::string open = delimiters.substr(0, comma);
  const std::string close = comma == std::string::npos ? std::string() : delimiters.substr(comma + 1);
  if (open.empty()) return;
  // AddAggregate reads these two when a call turns up deep in the scan, so they must be set before
  // FindIn.
  FMemo = Memo;
  FDataBand = DataBand;
  const std::string text = Memo->Text();
  size_t at = text.find(open);
  while (at != std::string::npos) {
    size_t end = 0;
    const std::string expression = Bracketed(text, at, open, close, end);
    FindIn(expression);
    // Moves on by at least one byte, so the search ends even if no closing delimiter is found.
    at = text.find(open, std::max(end, at + 1));
  }
  FMemo = nullptr;
  FDataBand = nullptr;
}

void TqdzAggregateList::FindIn(std::string_view Text) {
  // The whole text is tried as one name first, because the names of variables and fields may hold
  // blanks or operators that the word scan would split.
  if (Check(Text)) return;
  size_t i = 0;
  const size_t n = Text.size();
  while (i < n) {
    while (i < n && IsSkipped(Text[i])) ++i;
    if (i >= n) break;
    const char c = Text[i];
    if (c == '\'' || c == '"') {
      // Quoted text is jumped over, so a "SUM(" inside a string makes no item. An unclosed quote
      // runs to the end.
      const size_t close = Text.find(c, i + 1);
      i = close == std::string_view::npos ? n : close + 1;
    } else if (c == '(') {
      size_t end = 0;
      const std::string inner = Bracketed(Text, i, "(", ")", end);
      // Parentheses that yield no progress are passed one byte at a time, so the loop cannot
      // stall.
      if (end > i + 1) {
        FindIn(inner);
        i = end;
      } else {
        ++i;
      }
    } else if (c == '<') {
      const size_t close = Text.find('>', i + 1);
      const size_t last = close == std::string_view::npos ? n : close;
      // The name between the angle brackets goes through FindIn, so Check sees it whole.
      FindIn(Text.substr(i + 1, last - i - 1));
      i = last + 1;
    } else {
      size_t j = i;
      while (j < n && !EndsWord(Text[j])) ++j;
      const std::string_view word = Text.substr(i, j - i);
      const std::string upper = UpperCase(word);
      const bool isFunction = std::find(std::begin(kFunctions), std::end(kFunctions), upper) != std::end(kFunctions);
      if (!isFunction) {
        // The result is not needed: the call is made to scan the value of a variable the word may
        // name.
        Check(word);
      } else if (j < n && Text[j] == '(') {
        size_t pos = j;
        std::string p1, p2, p3;
        Get3Params(Text, pos, p1, p2, p3);
        // The call is stored as a whole and its arguments are not scanned. For SUM(x)+5 the word
        // ends at 3, Get3Params moves pos to 6, and the scan goes on at the plus sign.
        AddAggregate(Text.substr(i, pos - i));
        j = pos;
      }
      i = std::max(j, i + 1);
    }
  }
}

// True means the text needs no further splitting: it names a variable, whose value is then scanned
// for calls, or a data set's field.
bool TqdzAggregateList::Check(std::string_view Text) {
  if (Text.empty()) return false;
  const int index = FReport->Variables()->IndexOf(Text);
  if (index >= 0) {
    // A value that names a variable being scanned (itself, or one that
    // leads back to it) would be scanned without end.
    if (std::find(FScanPath.begin(), FScanPath.end(), index) != FScanPath.end()) return true;
    const Variant value = FReport->Variables()->Items(index)->Value();
    // The path holds the variables being scanned now, not those already seen. With A holding "B+1"
    // and B holding "A", the second A stops the scan, while "A+A" scans A twice.
    FScanPath.push_back(index);
    try {
      FindIn(VarToStr(value));
    } catch (...) {
      FScanPath.pop_back();
      throw;
    }
    FScanPath.pop_back();
    return true;
  }
  TqdzDataSet* dataSet = nullptr;
  std::string field;
  FReport->GetDatasetAndField(Text, dataSet, field);
  return dataSet != nullptr;
}

void TqdzAggregateList::AddAggregate(std::string_view CallText) {
  auto item = std::make_unique<TqdzAggregateItem>(FReport);
  ParseName(CallText, item->FAggregateFunction, item->FExpression, item->FBand, item->FCountInvisibleBands,
            item->FDontReset);
  // Covers a call without a band as well as one whose name is not a data band.
  if (!item->FBand) item->FBand = FDataBand;
  // A memo may sit inside another object, so the climb goes on to the nearest band. GetValue and
  // Reset look items up by it.
  TqdzComponent* parent = FMemo->Parent();
  while (parent && !dynamic_cast<TqdzBand*>(parent)) parent = parent->Parent();
  item->FParentBand = static_cast<TqdzBand*>(parent);
  item->FEndsAPage = dynamic_cast<TqdzPageFooter*>(parent) || dynamic_cast<TqdzColumnFooter*>(parent);
  item->FMemoName = FMemo->Name();
  item->Reset();
  FList.push_back(std::move(item));
}

void TqdzAggregateList::AddBandMemos(TqdzBand* Band, TqdzDataBand* DataBand) {
  // A null Band ends the loop at once, which lets callers pass a missing footer without a test.
  for (TqdzBand* band = Band; band; band = band->Child()) {
    const std::vector<TqdzComponent*> objects = band->GetAllObjects();
    for (TqdzComponent* obj : objects)
      if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(obj)) FindAggregates(memo, DataBand);
  }
}

// Takes the band's own footer, the footers of its group headers and then its detail bands in turn.
// The group footers are bound to this data band, whose rows they total.
void TqdzAggregateList::AddDataBand(TqdzDataBand* DataBand) {
  AddBandMemos(DataBand->Footer(), DataBand);
  if (TqdzBand* group = DataBand->Group())
    for (int i = 0; i < group->SubBands().Count(); ++i)
      if (auto* header = dynamic_cast<TqdzBand*>(group->SubBands()[i])) AddBandMemos(header->Footer(), DataBand);
  for (int i = 0; i < DataBand->SubBands().Count(); ++i)
    if (auto* detail = dynamic_cast<TqdzDataBand*>(DataBand->SubBands()[i])) AddDataBand(detail);
}

void TqdzAggregateList::AddItems(TqdzReportPage* Page) {
  TqdzDataBand* first = nullptr;
  for (int i = 0; i < Page->SubBands().Count(); ++i)
    if (auto* master = dynamic_cast<TqdzDataBand*>(Page->SubBands()[i])) {
      if (!first) first = master;
      AddDataBand(master);
    }
  // Page-wide totals that name no band need a data band to count, so without one these footers are
  // not scanned.
  if (!first) return;
  // The first band of each kind that shows page-wide totals.
  auto firstOf = [Page](auto* Kind) -> TqdzBand* {
    for (TqdzComponent* child : Page->Objects())
      if (auto* band = dynamic_cast<std::remove_pointer_t<decltype(Kind)>*>(child)) return band;
    return nullptr;
  };
  // The null pointer carries nothing but the band type the lambda looks for.
  AddBandMemos(firstOf(static_cast<TqdzPageFooter*>(nullptr)), first);
  AddBandMemos(firstOf(static_cast<TqdzColumnFooter*>(nullptr)), first);
  AddBandMemos(firstOf(static_cast<TqdzReportSummary*>(nullptr)), first);
}

// --- The run -------------------------------------------------------------------

void TqdzAggregateList::AddValue(TqdzComponent* Band) {
  for (auto& item : FList)
    if (item->FBand == Band) item->Calc();
}

void TqdzAggregateList::DeleteValue(TqdzComponent* Band) {
  for (auto& item : FList)
    if (item->FBand == Band) item->DeleteValue();
}

// Function, expression and both flags must match what ParseName stored, with the expression's case
// ignored; a null Band accepts any. The first match is returned, so identical calls in one band
// share an item's value. Null means no such item, whereas an empty item gives 0.
Variant TqdzAggregateList::GetValue(TqdzComponent* ParentBand, std::string_view Name, std::string_view Expression,
                                    TqdzComponent* Band, int Flags) {
  const TqdzAggregateFunction function = FunctionOf(UpperCase(Name));
  const std::string expression = Trim(Expression);
  for (auto& item : FList)
    if (item->FParentBand == ParentBand && item->FAggregateFunction == function &&
        SameText(item->FExpression, expression) && (!Band || item->FBand == Band) &&
        item->FCountInvisibleBands == ((Flags & 1) != 0) && item->FDontReset == ((Flags & 2) != 0))
      return item->Value();
  return Null();
}

void TqdzAggregateList::Reset(TqdzComponent* ParentBand) {
  for (auto& item : FList)
    if (item->FParentBand == ParentBand) item->Reset();
}

void TqdzAggregateList::StartKeep() {
  for (auto& item : FList) item->StartKeep();
}

void TqdzAggregateList::EndKeep() {
  for (auto& item : FList) item->EndKeep();
}

void TqdzAggregateList::HoldRows(TqdzComponent* Band) {
  for (auto& item : FList)
    if (item->FBand == Band) item->HoldRows();
}

void TqdzAggregateList::ReleaseRows(TqdzComponent* Band) {
  for (auto& item : FList)
    if (item->FBand == Band) item->ReleaseRows();
}

void TqdzAggregateList::ReleaseAllRows() {
  for (auto& item : FList) item->ReleaseRows();
}

int32_t TqdzAggregateList::AddValueAside(TqdzComponent* Band) {
  // Numbers wrap far beyond the rows a line of columns leaves waiting.
  FLastAside = FLastAside == std::numeric_limits<int32_t>::max() ? 1 : FLastAside + 1;
  for (auto& item : FList)
    if (item->FBand == Band) item->CalcAside(FLastAside);
  // The key is returned even when no item set the row aside; LetRowIn then has nothing to do.
  return FLastAside;
}

void TqdzAggregateList::LetRowIn(TqdzComponent* Band, int32_t Key) {
  for (auto& item : FList)
    if (item->FBand == Band) item->LetIn(Key);
}

void TqdzAggregateList::ClearValues() {
  for (auto& item : FList) {
    // Set directly because Reset would spare a running total that has rows. The held count and
    // value can stay, as HoldRows empties them when it next starts.
    item->FItemsCount = 0;
    item->FItemsValue = Null();
    item->FHolding = false;
    item->FAside.clear();
  }
}

}  // namespace quil
