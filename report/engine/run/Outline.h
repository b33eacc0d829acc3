// The outline of prepared pages: a tree of named positions, kept as nested
// "item" elements of the prepared-report document's "outline" element.
#pragma once

#include <string>

#include "report/engine/core/ReportXML.h"
#include "report/engine/model/ReportBases.h"

namespace quil {

class TqdzOutline : public TqdzCustomOutline {
public:
  explicit TqdzOutline(TqdzCustomPreviewPages* APreviewPages) : TqdzCustomOutline(APreviewPages) {}

  int GetCount() override;
  // A child of the current item on the store's current page; later items
  // nest inside it until LevelUp.
  void AddItem(const std::string& Text, int Top) override;
  void LevelDown(int Index) override;
  void LevelRoot() override;
  void LevelUp() override;
  // Page and Top stay as they are where the item has none.
  void GetItem(int Index, std::string& Text, int& Page, int& Top) override;
  // A kept block moved on: every item added at From's level after From
  // (every item of the level the block began at when From is null), with
  // all under them, goes to the store's current page, the first of them
  // with its top at NewTop and the others by as much.
  void ShiftItems(TqdzXMLItem* From, int NewTop) override;
  // The current item's last child, null without one; where a kept block
  // begins, whose items ShiftItems moves.
  TqdzXMLItem* GetCurPosition() override;

  // The document whose "outline" element is the root; the store hands
  // over its own, and again whenever it removes items.
  void SetDocument(TqdzXMLDocument* Value);
  // The "outline" element, made on first use; null without a document.
  TqdzXMLItem* Root();

private:
  TqdzXMLDocument* FDocument = nullptr;
  // The current item when GetCurPosition was last asked; forgotten by
  // SetDocument, which the store calls whenever it removes items.
  TqdzXMLItem* FKeepLevel = nullptr;
};

}  // namespace quil
