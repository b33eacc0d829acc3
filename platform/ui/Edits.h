#pragma once
// The text controls: a one-line edit and a memo of many lines.
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "platform/ui/Controls.h"

namespace quil {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

class TEdit : public TControl {
public:
  explicit TEdit(TControl& Parent) : TEdit(&Parent) {}
  // Without a parent until it is given one.
  TEdit() : TEdit(nullptr) {}
  std::string Text() const;
  // Applies the character casing to the text.
  void SetText(std::string_view Value);
  TEditCharCase CharCase() const { return FCharCase; }
  void SetCharCase(TEditCharCase Value);
  void SetReadOnly(bool Value);

  // The selection, in characters; the caret is at its end.
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  int CaretPosition() const;
  void SetCaretPosition(int Value);
  void SelectAll();
  void CopyToClipboard();
  void CutToClipboard();
  void PasteFromClipboard();
  // 0: no limit.
  int MaxLength() const;
  void SetMaxLength(int Value);

private:
  explicit TEdit(TControl* Parent);
  TEditCharCase FCharCase = ecNormal;
};

class TMemo;

// The lines of a memo: a string list that shows every change in the memo
// and picks up what the user types.
class TMemoLines final : public TStrings {
public:
  int Count() const override { return FLines.Count(); }
  std::string Get(int Index) const override { return FLines.Get(Index); }
  void Put(int Index, std::string_view S) override;
  TObject* GetObject(int Index) const override { return FLines.GetObject(Index); }
  void PutObject(int Index, TObject* AObject) override { FLines.PutObject(Index, AObject); }
  void InsertObject(int Index, std::string_view S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;

private:
  friend class TMemo;
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}
  void Refresh();
  void LoadFromWidget();

  TMemo& FMemo;
  TStringList FLines;
  bool FSyncing = false;
};

class TMemo : public TControl {
public:
  explicit TMemo(TControl& Parent) : TMemo(&Parent) {}
  TMemo() : TMemo(nullptr) {}
  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }
  // The lines, each followed by CR LF.
  std::string Text() const { return FLines.Text(); }
  void SetText(std::string_view Value) { FLines.SetText(Value); }
  void SetReadOnly(bool Value);
  void SetWordWrap(bool Value);

private:
  explicit TMemo(TControl* Parent);
  friend class TMemoLines;
  TMemoLines FLines;
};

}  // namespace quil
