#pragma once
// The text controls: a one-line edit and a memo of many lines.
//
// Positions and lengths (SelStart, SelLength, CaretPosition) count
// characters as the scripts' string functions do (code points), so that
// Copy(Text, SelStart + 1, SelLength) is SelText. In a memo they count in
// its Text, where every line ends in CR LF: a line break counts 2, and a
// position that falls between its CR and its LF is the one before the
// break.
//
// Changes and their events. A change is either set by code (Text, Lines,
// CharCase, a shorter MaxLength) or edited: typed, deleted, pasted, cut,
// dropped or undone, by the user or through the methods that edit as the
// user does (CutToClipboard, PasteFromClipboard, ClearSelection, UnDo).
// Every change, of either kind, runs OnChangeTracking first; then a change
// set by code runs OnChange, and an edit runs OnTyping. Edits are committed
// when the focus leaves the control for another control of its window (not
// when the window itself is left), and in an edit when Enter is pressed;
// the commit runs OnChange when the text differs from the one last
// committed or set by code (typing a letter and deleting it again is no
// change). Typing is true from the first edit after a commit until the next
// commit or text set by code. On leaving the control OnChange comes before
// OnExit. The handlers of what code does run when the call has made its
// change, and what they raise reaches the caller; those of the user's
// doing are reported as any handler's.
#include <optional>
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"
#include "platform/ui/Controls.h"

namespace quil {

enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };

namespace ui {

// The state both text controls keep about their changes and the events
// they run for them (see the top of this file).
class TTextChanges {
public:
  TTextChanges(TObject& Sender, TNotifyEvent& OnChange, TNotifyEvent& OnChangeTracking, TNotifyEvent* OnTyping)
      : FSender(Sender), FOnChange(OnChange), FOnChangeTracking(OnChangeTracking), FOnTyping(OnTyping) {}

  // The text as last changed.
  const std::string& Text() const { return FText; }
  bool Typing() const { return FTyping; }
  // True: the next commit runs OnChange whatever the text. False: the text
  // as it is counts as committed, without OnChange.
  void SetTyping(bool Value);

  // The control's text became Now by an edit, or by code.
  void Edited(std::string Now);
  void Set(std::string Now);
  // Code added Tail at the end of the text.
  void Appended(std::string_view Tail);
  void Commit();

  // Runs Change, which changes the text by code or edits it as the user
  // would: the events of its change run after it, in the caller's hands.
  template <class F>
  void ByCode(F&& Change) {
    const bool outer = !FByCode;
    if (outer) FPending = false;
    FByCode = true;
    try {
      Change();
    } catch (...) {
      if (outer) FByCode = false;
      throw;
    }
    if (!outer) return;
    FByCode = false;
    if (!FPending) return;
    FPending = false;
    Run(FPendingEdited);
  }

private:
  void Changed(bool Edited);
  void Run(bool Edited);

  TObject& FSender;
  TNotifyEvent& FOnChange;
  TNotifyEvent& FOnChangeTracking;
  TNotifyEvent* FOnTyping;
  std::string FText;
  bool FTyping = false;
  // While typing: the text last committed or set, none when the next
  // commit runs OnChange anyway.
  std::optional<std::string> FCommitted;
  bool FByCode = false;
  bool FPending = false;
  bool FPendingEdited = false;
};

}  // namespace ui

class TEdit : public TControl {
public:
  explicit TEdit(TControl& Parent) : TEdit(&Parent) {}
  // Without a parent until it is given one.
  TEdit() : TEdit(nullptr) {}
  ~TEdit() override;
  std::string Text() const;
  // Applies the character casing to the text (not the filter).
  void SetText(std::string_view Value);
  TEditCharCase CharCase() const { return FCharCase; }
  // Cases the text there is, and what the user enters from then on.
  void SetCharCase(TEditCharCase Value);
  bool ReadOnly() const;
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
  // Cut and paste edit the text as the user's keys do: a read-only edit
  // ignores them, and pasting admits what typing admits. Pasting nothing
  // (or nothing admitted) leaves the text and the selection as they are.
  void CutToClipboard();
  void PasteFromClipboard();
  // 0: no limit. Counted as the widget counts: a character beyond U+FFFF
  // takes two.
  int MaxLength() const;
  void SetMaxLength(int Value);

  // Paints the selection: a solid brush in the style's highlight colour at
  // first. The selection shows the brush's Color (whatever its kind but
  // bkNone, which shows no highlight); the edit owns it.
  TBrush& SelectionFill() { return FSelectionFill; }
  const TBrush& SelectionFill() const { return FSelectionFill; }
  // The characters the user may enter (empty: any). What is typed, pasted
  // or dropped keeps only the characters found here, compared after the
  // character casing; a key whose character is not here does nothing.
  // Text set by code is the program's own and is not filtered, nor is the
  // text there is when the filter is set.
  const std::string& FilterChar() const { return FFilterChar; }
  void SetFilterChar(std::string Value);
  bool Typing() const { return FChanges.Typing(); }
  void SetTyping(bool Value) { FChanges.SetTyping(Value); }

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeTracking;
  TNotifyEvent OnTyping;

private:
  explicit TEdit(TControl* Parent);
  void ShowSelectionFill();

  TEditCharCase FCharCase = ecNormal;
  std::string FFilterChar;
  TBrush FSelectionFill;
  // Whether the selection shows the brush rather than the style's colour.
  bool FSelectionFillShown = false;
  ui::TTextChanges FChanges{*this, OnChange, OnChangeTracking, &OnTyping};
  // Set by the widget's textEdited, which comes just before textChanged.
  bool FEdited = false;
  // Commits on leaving, keeps the selection colour, and is the context of
  // the widget's signals: it goes first when the edit does.
  QObject* FHooks;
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
  // One change for the whole text.
  void SetText(std::string_view Value) override;

private:
  friend class TMemo;
  explicit TMemoLines(TMemo& Memo) : FMemo(Memo) {}
  void Refresh();
  void LoadFromWidget(const std::string& Text);

  TMemo& FMemo;
  TStringList FLines;
  bool FSyncing = false;
};

class TMemo : public TControl {
public:
  explicit TMemo(TControl& Parent) : TMemo(&Parent) {}
  TMemo() : TMemo(nullptr) {}
  ~TMemo() override;
  TStrings& Lines() { return FLines; }
  const TStrings& Lines() const { return FLines; }
  // The lines, each followed by CR LF.
  std::string Text() const { return FLines.Text(); }
  void SetText(std::string_view Value) { FLines.SetText(Value); }
  bool ReadOnly() const;
  void SetReadOnly(bool Value);
  void SetWordWrap(bool Value);

  // The selection in characters of Text (see the top of this file); the
  // caret is at its end. SelText has CR LF for the line breaks.
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  void SelectAll();
  void CopyToClipboard();
  // These edit as the user does: a read-only memo ignores them. UnDo takes
  // back the last edit; text set by code (Text, Lines) cannot be undone and
  // clears what could.
  void CutToClipboard();
  void PasteFromClipboard();
  // Deletes the selected text.
  void ClearSelection();
  void UnDo();
  // The caret to the end or start of the text, or of its line (one of
  // Lines, however it wraps); the selection goes.
  void GoToTextEnd();
  void GoToTextBegin();
  void GotoLineEnd();
  void GoToLineBegin();
  bool Typing() const { return FChanges.Typing(); }

  TNotifyEvent OnChange;
  TNotifyEvent OnChangeTracking;

private:
  explicit TMemo(TControl* Parent);
  friend class TMemoLines;
  TMemoLines FLines;
  ui::TTextChanges FChanges{*this, OnChange, OnChangeTracking, nullptr};
  // As the edit's.
  QObject* FHooks;
};

}  // namespace quil
