#pragma once
// A list view whose items all share one appearance: a set of named objects
// (texts and buttons) placed in the item's rectangle. Items carry one text
// per object; a click reports the object it hit.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/canvas/Geometry.h"
#include "platform/ui/Controls.h"

namespace quil {

enum class TListItemObjectKind { Text, TextButton };

// One object of the item appearance, placed relative to the item's
// rectangle.
struct TListItemObjectDef {
  std::string Name{};
  std::string Text{};  // what new items show (a button's caption)
  TListItemObjectKind Kind = TListItemObjectKind::Text;
  int Left = 0;  // from the item's left edge, or its right edge when FromRight
  int Top = 0;
  int Width = 0;  // 0: up to the item's right edge
  int Height = 0;
  bool FromRight = false;
  TTextAlign TextAlign = TTextAlign::Leading;
  TFont Font{};
};

class TListViewItem;

// An object of one item: its definition and its data.
class TListItemObject {
public:
  const std::string& Name() const { return FDef->Name; }
  TListItemObjectKind Kind() const { return FDef->Kind; }
  const std::string& Data() const { return FData; }

private:
  friend class TListViewItem;
  friend class TListView;
  friend class ListViewDelegate;
  explicit TListItemObject(const TListItemObjectDef& Def) : FDef(&Def), FData(Def.Text) {}
  const TListItemObjectDef* FDef;
  std::string FData;
};

class TListView;

class TListViewItem {
public:
  int Index() const { return FIndex; }
  // The data of the named object; EListError when the appearance has no
  // such object.
  const std::string& Data(std::string_view Name) const;
  void SetData(std::string_view Name, std::string Value);
  // Null when the appearance has no such object.
  TListItemObject* FindObject(std::string_view Name);
  const std::vector<TListItemObject>& Objects() const { return FObjects; }

private:
  friend class TListView;
  TListViewItem(TListView& Owner, int Index);
  TListItemObject& ObjectNamed(std::string_view Name) const;

  TListView& FOwner;
  int FIndex;
  std::vector<TListItemObject> FObjects;
};

// ItemObject is the object under the click, null for the item's bare
// background.
using TListItemClickEventEx =
    std::function<void(TObject* Sender, int ItemIndex, const TPointF& LocalClickPos, TListItemObject* ItemObject)>;

class TListView : public TControl {
public:
  explicit TListView(TControl& Parent);
  ~TListView() override;

  // The objects every item holds and the items' height. Only while the
  // list is empty (EInvalidOperation otherwise); names must be unique.
  // A braced list, copied once: g++ 12 at -O3 takes the fonts of a vector
  // built from one for maybe uninitialized.
  void SetItemAppearance(int ItemHeight, std::initializer_list<TListItemObjectDef> Objects);

  class TItems {
  public:
    TListViewItem& Add();
    void Clear();
    int Count() const { return static_cast<int>(FItems.size()); }
    // EListError outside 0..Count-1.
    TListViewItem& operator[](int Index) const;

  private:
    friend class TListView;
    explicit TItems(TListView& Owner) : FOwner(Owner) {}
    TListView& FOwner;
    std::vector<std::unique_ptr<TListViewItem>> FItems;
  };
  TItems& Items() { return FItems; }
  const TItems& Items() const { return FItems; }

  // The selected item's index, -1 for none; setting -1 clears the
  // selection, other values outside the items raise EListError.
  int ItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  TListViewItem* Selected() const { return FItemIndex >= 0 ? &FItems[FItemIndex] : nullptr; }

  // Repainting waits until the outermost EndUpdate.
  void BeginUpdate();
  void EndUpdate();

  // A search box over the list showing only the items with a text that
  // contains what is typed, ignoring case.
  bool SearchVisible() const { return FSearchVisible; }
  void SetSearchVisible(bool Value);
  // What the search box holds; setting it filters the items at once.
  std::string SearchText() const;
  void SetSearchText(std::string_view Value);
  // Whether the selected item is painted as such.
  void SetShowSelection(bool Value);

  // Where the named object of an item lies, in Widget() coordinates (an
  // empty rectangle when the item is hidden or scrolled away).
  TBounds ObjectBounds(int ItemIndex, std::string_view Name) const;

  TListItemClickEventEx OnItemClickEx;

private:
  friend class TListViewItem;
  friend class ListViewWidget;
  friend class ListViewDelegate;
  void ItemChanged(int Index);
  void ApplyFilter(int Index);
  // A click at X, Y of the item whose rectangle is Item.
  void ItemClicked(int Index, const TBounds& Item, int X, int Y);
  // Where an object lies in the rectangle of an item.
  TBounds ObjectRect(const TListItemObjectDef& Def, const TBounds& Item) const;

  std::vector<TListItemObjectDef> FAppearance;
  int FItemHeight = 44;
  TItems FItems;
  int FItemIndex = -1;
  int FUpdateCount = 0;
  bool FSearchVisible = false;
  bool FShowSelection = true;
  class ListViewWidget* FList;
  QWidget* FSearch;
};

}  // namespace quil
