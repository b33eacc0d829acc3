#pragma once
// The list controls: a list box and a drop-down combo box, whose items are
// texts one of which may be selected.
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "platform/ui/Controls.h"

namespace quil {

// The items of a list control: a string list whose every change the
// control shows.
class TListItems final : public TStrings {
public:
  explicit TListItems(std::function<void()> AChanged) : FChanged(std::move(AChanged)) {}
  int Count() const override { return FItems.Count(); }
  std::string Get(int Index) const override { return FItems.Get(Index); }
  void Put(int Index, std::string_view S) override;
  TObject* GetObject(int Index) const override { return FItems.GetObject(Index); }
  void PutObject(int Index, TObject* AObject) override { FItems.PutObject(Index, AObject); }
  void InsertObject(int Index, std::string_view S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;

private:
  TStringList FItems;
  std::function<void()> FChanged;
};

// What list boxes and combo boxes share: texts, one of which may be
// selected (ItemIndex -1: none).
class TListControl : public TControl {
public:
  TStrings& Items() { return FItems; }
  void SetItems(const TStrings& Value) { FItems.Assign(Value); }
  int Count() const { return FItems.Count(); }
  void Clear() { FItems.Clear(); }
  virtual int ItemIndex() const = 0;
  // Outside the items: none selected.
  void SetItemIndex(int Value) { Select(Value >= 0 && Value < Count() ? Value : -1); }

  // The user selected another item.
  TNotifyEvent OnChange;

protected:
  TListControl(TControl* Parent, QWidget* Widget);
  // The widget shows Items; then Index (or -1) is selected.
  virtual void ShowItems() = 0;
  virtual void Select(int Index) = 0;
  // After the widget's selection changed.
  void SelectionChanged();

private:
  void Refresh();
  TListItems FItems;
  bool FSyncing = false;
};

class TListBox : public TListControl {
public:
  explicit TListBox(TControl& Parent) : TListBox(&Parent) {}
  TListBox() : TListBox(nullptr) {}
  int ItemIndex() const override;

protected:
  void ShowItems() override;
  void Select(int Index) override;

private:
  explicit TListBox(TControl* Parent);
};

// A drop-down list.
class TComboBox : public TListControl {
public:
  explicit TComboBox(TControl& Parent) : TComboBox(&Parent) {}
  TComboBox() : TComboBox(nullptr) {}
  int ItemIndex() const override;
  // Opens the list.
  void DropDown();

protected:
  void ShowItems() override;
  void Select(int Index) override;

private:
  explicit TComboBox(TControl* Parent);
};

}  // namespace quil
