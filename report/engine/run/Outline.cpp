/*
 * Records and walks an outline tree held in XML elements through one shared cursor, CurItem.
 * Adding an item moves the cursor into it, so siblings need a LevelUp between them. Moving a kept
 * block takes two steps: GetCurPosition notes the level and its last child before the block's
 * items are added, and ShiftItems later moves what came after that child. SetDocument clears both
 * the cursor and the noted level, since their elements may be gone.
 */
#include "report/engine/run/Outline.h"

#include <functional>

#include "foundation/runtime/NumberText.h"

namespace quil {

namespace {

// Numbers of a hand-made file that are no numbers count as 0.
int OutlineIntProp(const TqdzXMLItem& Item, std::string_view Name) { return StrToIntDef(Item.Prop(Name), 0); }

}  // namespace

void TqdzOutline::SetDocument(TqdzXMLDocument* Value) {
  FDocument = Value;
  CurItem = nullptr;
  FKeepLevel = nullptr;
}

TqdzXMLItem* TqdzOutline::Root() { return FDocument ? FDocument->Root()->FindItem("outline") : nullptr; }

int TqdzOutline::GetCount() { return CurItem ? CurItem->Count() : 0; }

void TqdzOutline::AddItem(const std::string& Text, int Top) {
  if (!CurItem) LevelRoot();
  if (!CurItem) return;
  TqdzXMLItem* item = CurItem->Add("item");
  item->SetProp("text", Text);
  item->SetProp("page", IntToStr(PreviewPages()->CurPage));
  item->SetProp("top", IntToStr(Top));
  CurItem = item;
}

void TqdzOutline::LevelDown(int Index) {
  if (CurItem) CurItem = CurItem->Items(Index);
}

void TqdzOutline::LevelRoot() { CurItem = Root(); }

void TqdzOutline::LevelUp() {
  // Stopping at the root keeps the cursor inside the outline however often this is called.
  if (CurItem && CurItem != Root() && CurItem->Parent()) CurItem = CurItem->Parent();
}

void TqdzOutline::GetItem(int Index, std::string& Text, int& Page, int& Top) {
  if (!CurItem) return;
  const TqdzXMLItem* item = CurItem->Items(Index);
  Text = item->Prop("text");
  if (item->PropExists("page")) Page = OutlineIntProp(*item, "page");
  if (item->PropExists("top")) Top = OutlineIntProp(*item, "top");
}

TqdzXMLItem* TqdzOutline::GetCurPosition() {
  FKeepLevel = CurItem;
  return CurItem && CurItem->Count() > 0 ? CurItem->Items(CurItem->Count() - 1) : nullptr;
}

void TqdzOutline::ShiftItems(TqdzXMLItem* From, int NewTop) {
  TqdzXMLItem* level = From ? From->Parent() : FKeepLevel;
  if (!level) return;
  // When From is the level's last child, start equals Count and nothing moves.
  const int start = From ? level->IndexOf(From) + 1 : 0;
  if (start <= 0 && From) return;
  if (start >= level->Count()) return;
  // Taken before the first item's top is overwritten: with that top at 700 and NewTop 40, delta is
  // -660, and a sibling at 750 lands at 90.
  const int delta = NewTop - OutlineIntProp(*level->Items(start), "top");
  // The block is on the store's current page now: the next page, or the
  // same one when it went to the next column.
  const std::string page = IntToStr(PreviewPages()->CurPage);
  const std::function<void(TqdzXMLItem*)> shift = [&](TqdzXMLItem* Item) {
    Item->SetProp("page", page);
    Item->SetProp("top", IntToStr(OutlineIntProp(*Item, "top") + delta));
    for (int i = 0; i < Item->Count(); ++i) shift(Item->Items(i));
  };
  for (int i = start; i < level->Count(); ++i) shift(level->Items(i));
}

}  // namespace quil
