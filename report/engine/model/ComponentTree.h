#pragma once
// The report object tree. Every object of a template (the report, its
// pages, bands, views, dialog components and datasets) is a TqdzComponent:
// a named node with floating-point bounds relative to its parent, a font
// that can follow the parent's, and the difference text that prepared pages
// store it as. TqdzReportComponent adds what every printable object has:
// script event names, the template bounds saved across a print, and the
// printing hooks the engine calls.
//
// Ownership has two sides: the report owns every object of its tree in the
// framework's sense (TComponent), and each parent frees its children
// (Clear, the destructor). An object changes parent only through SetParent.
//
// The report, pages, bands, memos and dialog pages are later classes; the
// tree and the template serializer reach what is special about them only
// through the virtual hooks below (IsReport, IsPage, MemoText...), whose
// defaults describe a plain object.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/List.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "platform/canvas/Canvas.h"
#include "report/engine/core/PropertyStream.h"
#include "report/engine/core/ReportFont.h"
#include "report/engine/core/ReportTypes.h"

namespace quil {

class TqdzComponent;
class TqdzDataSet;
class TqdzXMLSerializer;

// Who may change an object in a designer.
enum TqdzRestriction { rfDontModify, rfDontSize, rfDontMove, rfDontDelete, rfDontEdit };
// Bit n is TqdzRestriction n.
using TqdzRestrictions = unsigned;
constexpr TqdzRestrictions qdzRestriction(TqdzRestriction R) { return 1u << R; }
PTypeInfo qdzRestrictionsType();

// How the prepared-page store treats an object.
enum TqdzComponentStyle { csContainer, csPreviewVisible, csDefaultDiff };
// Bit n is TqdzComponentStyle n.
using TqdzComponentStyles = unsigned;
constexpr TqdzComponentStyles qdzStyle(TqdzComponentStyle S) { return 1u << S; }

// Where a view goes among its siblings (AlignChildren).
enum TqdzAlign { baNone, baLeft, baRight, baCenter, baWidth, baBottom, baClient };
PTypeInfo PublishedType(TqdzAlign);

// The types script event names are published with: strings that name a
// procedure of the report's script.
PTypeInfo qdzNotifyEventType();
PTypeInfo qdzPreviewClickEventType();

// An ancestor report's object of a name, or null (template inheritance).
using TqdzGetAncestorEvent = std::function<void(const std::string& Name, TPersistent*& Ancestor)>;

// The text of "prDupl": a name another object of the report has.
QUIL_DECLARE_EXCEPTION(EDuplicateName, EComponentError)

// A run under way on this thread, for its time: the report it prepares
// hears of every object freed meanwhile (ObjectFreedDuringRun), except the
// objects the run makes for itself (TqdzRunMakes) and those no run has
// seen (qdzRunLooks). Runs nest: a report prepared from an event of
// another's run runs inside it.
class TqdzRunScope {
public:
  explicit TqdzRunScope(TqdzComponent* Report);
  ~TqdzRunScope();
  TqdzRunScope(const TqdzRunScope&) = delete;
  TqdzRunScope& operator=(const TqdzRunScope&) = delete;
};

// While it lives, the objects made on this thread are the innermost run's
// own, which it frees itself as it goes on: the runs are not told of their
// end. Everything else made during a run, by a program's event above all,
// is as much the template's as what was there before the run, and freeing
// it while the run uses it stops the run.
class TqdzRunMakes {
public:
  TqdzRunMakes();
  ~TqdzRunMakes();
  TqdzRunMakes(const TqdzRunMakes&) = delete;
  TqdzRunMakes& operator=(const TqdzRunMakes&) = delete;
};

// The runs under way on this thread look at their templates again: the
// engine takes what a template holds (a band's objects, its sub-bands, a
// page's bands), or goes on after code of the program's that may have
// changed it. An object a program's code made during a run and frees
// before the next look (a helper made, given a parent and freed in one
// statement) was never seen by a run, which does not hear of its end;
// anything older, or seen since, stops the run when freed.
void qdzRunLooks();

// Where code the engine does not control returns to a run (a program's
// handler, a dataset's or a table's events, the user interface's
// messages): every run under way on this thread raises when what it uses
// was freed meanwhile (CheckRunIntact), so that nothing freed is used.
void qdzCheckRunsIntact();

class TqdzComponent : public TComponent {
public:
  // The framework's component state, as far as the tree reads it.
  enum TState : unsigned { csLoading = 1, csAncestor = 2 };

  // Under AOwner (see SetOwnerAndParent); a default-constructed object has
  // neither owner nor parent, as the class registry's factory makes it.
  explicit TqdzComponent(TComponent* AOwner = nullptr);
  // Tells the runs under way of its end (TellRunsFreed), leaves the
  // parent, then frees every child.
  ~TqdzComponent() override;

  // The second half of creation, for an object made by class name: when
  // AOwner is a TqdzComponent the framework owner is its report (none
  // without one) and the object becomes AOwner's last child; any other
  // owner owns the object, which gets no parent.
  void SetOwnerAndParent(TComponent* AOwner);
  // A new object of a registered class under AOwner; null when the class
  // makes no TqdzComponent. EPropertyError for a class that cannot be made.
  static TqdzComponent* CreateByClass(const TClassInfo& Class, TComponent* AOwner);
  // As a designer makes one: in design mode from the start, then the
  // class's own use of Flags (shape kind, line kind).
  static TqdzComponent* DesignCreate(const TClassInfo& Class, TComponent* AOwner, int Flags);

  // Frees every child, except that a child of an ancestor form stays (and
  // is cleared itself).
  virtual void Clear();

  // Tree and lookup.
  TqdzComponent* Parent() const { return FParent; }
  // EComponentError when freeing this object would free Value (Value is
  // this object, one of its descendants, or one they own): each would free
  // the other.
  virtual void SetParent(TqdzComponent* Value);
  const std::vector<TqdzComponent*>& Objects() const { return FObjects; }
  // Grows whenever a child comes or leaves: what was worked out of the
  // children (the engine's shift tree) holds while it stays the same.
  uint64_t ChildrenChanges() const { return FChildrenChanges; }
  // Calls Call while the object's children list holds Shown alone (children
  // of it, in its order), without any of the others leaving it: nothing is
  // moved, renamed or told. Its list is as before afterwards, but for
  // children made or taken away meanwhile.
  // InTheirOrder: Shown stands in the children's order already, and the
  // list is lent and given back without walking every child (but when
  // children came or left meanwhile).
  void WithChildrenShown(const std::vector<TqdzComponent*>& Shown, const std::function<void()>& Call,
                         bool InTheirOrder = false);
  // The position among the parent's children; moving it shifts the others.
  int Index() const;
  void SetIndex(int Value);
  // Every descendant, depth first, a child before its children. The list
  // is the object's scratch space: the next call refills it.
  const std::vector<TqdzComponent*>& GetAllObjects();
  // The first descendant of that name (ignoring case), or null. A report
  // answers through an index of its tree's names, made at the first
  // question and kept as objects are named, moved and freed.
  TqdzComponent* FindObject(std::string_view AName);
  // The object itself or its nearest ancestor that is a page (a report),
  // or null.
  TqdzComponent* GetPage();
  TqdzComponent* GetReport();
  virtual const std::vector<TqdzComponent*>& GetContainerObjects() { return FObjects; }
  // The framework's streaming of children: every direct child, none from a
  // report that is not stored with its form.
  void GetChildren(const std::function<void(TComponent* Child)>& Proc, TComponent* Root);
  TComponent* GetChildOwner() { return nullptr; }
  virtual std::string GetDescription() { return ClassName(); }
  // The dataset a template names DSName, as the object's report (the
  // object itself, when it is one) resolves it: through the global dataset
  // list when the report uses it or there is no report (DataSet when that
  // finds none), else among the report's own datasets (null when none).
  TqdzDataSet* FindDataSet(TqdzDataSet* DataSet, std::string_view DSName);

  // Names.
  // Nothing for the same name in other letter case; EDuplicateName when
  // another object of the report has the name; an exception with
  // "clCantRen" for an inherited object outside a load; then the
  // framework's rename.
  void SetName(std::string_view Value) override;
  // The base name followed by the first number that no object of the
  // report (of the parent, without a report) has.
  void CreateUniqueName();
  // Set by a class, or its class name without the first "Tqdz" and then
  // the first BaseNameSuffix (TqdzMemoView: Memo).
  std::string BaseName() const;
  virtual std::string_view BaseNameSuffix() const { return "View"; }
  void SetBaseName(std::string_view Value) { FBaseName = Value; }
  bool GetIsAncestor() const { return (FComponentState & csAncestor) != 0 || FAncestor; }
  bool GetIsLoading() const { return FIsLoading || (FComponentState & csLoading) != 0; }

  // Bounds, in report units relative to the parent.
  double Left() const { return FLeft; }
  double Top() const { return FTop; }
  double Width() const { return FWidth; }
  double Height() const { return FHeight; }
  virtual void SetLeft(double Value);
  virtual void SetTop(double Value);
  virtual void SetWidth(double Value);
  virtual void SetHeight(double Value);
  void SetBounds(double ALeft, double ATop, double AWidth, double AHeight);
  // Summed up the parents, up to (not including) the root or a window of
  // its own (IsAbsoluteRoot).
  double AbsLeft() const;
  double AbsTop() const;
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value) { FVisible = Value; }

  // Font.
  TqdzFont* Font() const { return FFont.get(); }
  // Copies Value and stops following the parent.
  virtual void SetFont(const TqdzFont* Value);
  bool ParentFont() const { return FParentFont; }
  // True takes the parent's font first.
  virtual void SetParentFont(bool Value);
  // The Font property's stored test.
  bool IsFontStored() const { return !FParentFont; }

  // Plain fields.
  int32_t GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int32_t Value) { FGroupIndex = Value; }
  TqdzRestrictions Restrictions() const { return FRestrictions; }
  void SetRestrictions(TqdzRestrictions Value) { FRestrictions = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string_view Value) { FDescription = Value; }
  bool Ancestor() const { return FAncestor; }
  void SetAncestor(bool Value) { FAncestor = Value; }
  unsigned ComponentState() const { return FComponentState; }
  void SetComponentState(unsigned Value) { FComponentState = Value; }
  TqdzComponentStyles ComponentStyle() const { return FComponentStyle; }
  void SetComponentStyle(TqdzComponentStyles Value) { FComponentStyle = Value; }
  const std::string& AliasName() const { return FAliasName; }
  void SetAliasName(std::string_view Value) { FAliasName = Value; }
  // The template object and its source copy in the prepared pages point at
  // each other; either forgets the other when it is freed.
  TqdzComponent* OriginalComponent() const { return FOriginalComponent; }
  void SetOriginalComponent(TqdzComponent* Value) { SetLink(FOriginalComponent, Value); }
  const TqdzRect& OriginalRect() const { return FOriginalRect; }
  void SetOriginalRect(const TqdzRect& Value) { FOriginalRect = Value; }
  TqdzComponent* OriginalBand() const { return FOriginalBand; }
  void SetOriginalBand(TqdzComponent* Value) { SetLink(FOriginalBand, Value); }

  // Modes.
  bool IsDesigning() const { return FIsDesigning; }
  void SetIsDesigning(bool Value) { FIsDesigning = Value; }
  bool IsLoading() const { return FIsLoading; }
  void SetIsLoading(bool Value) { FIsLoading = Value; }
  bool IsPrinting() const { return FIsPrinting; }
  void SetIsPrinting(bool Value) { FIsPrinting = Value; }
  bool IsWriting() const { return FIsWriting; }
  void SetIsWriting(bool Value) { FIsWriting = Value; }

  // Places the direct children that are views by their Align.
  virtual void AlignChildren();

  // Designer and engine hooks: nothing here.
  virtual void AddSourceObjects() {}
  virtual void BeforeStartReport() {}
  virtual void OnNotify(TObject* Sender) { (void)Sender; }
  virtual void OnPaste() {}
  virtual bool ContainerAdd(TqdzComponent* Obj) {
    (void)Obj;
    return false;
  }
  virtual bool ContainerMouseDown(TObject* Sender, int X, int Y) {
    (void)Sender, (void)X, (void)Y;
    return false;
  }
  virtual void ContainerMouseMove(TObject* Sender, int X, int Y) { (void)Sender, (void)X, (void)Y; }
  virtual void ContainerMouseUp(TObject* Sender, int X, int Y) { (void)Sender, (void)X, (void)Y; }

  // Difference texts: attributes (a space, name="value") without element.
  // The compact bounds, visibility, font and tag that differ from
  // AComponent's.
  std::string InternalDiff(TqdzComponent* AComponent);
  // The font attributes that differ, with this object's values.
  std::string DiffFont(TqdzComponent* AComponent);
  // InternalDiff here; subclasses append their own.
  virtual std::string Diff(TqdzComponent* AComponent) { return InternalDiff(AComponent); }
  // Every stored property, then InternalDiff against AComponent when given.
  std::string AllDiff(TqdzComponent* AComponent);

  // The object as report XML, and back (Clear first).
  virtual void SaveToStream(TStream& Stream, bool SaveChildren = true, bool SaveDefaultValues = false,
                            bool Streaming = false);
  virtual void LoadFromStream(TStream& Stream);
  // From another TqdzComponent only: its stored properties (with their
  // default values), without children; AssignAll with them.
  void Assign(const TPersistent* Source) override;
  void AssignAll(TqdzComponent* Source, bool Streaming = false);

  // --- What later classes tell the tree and the serializer ---------------

  // The report: root of the tree for GetReport; keeps its own name when a
  // template is read; gets no Loaded call from the serializer.
  virtual bool IsReport() const { return false; }
  // A report stored with its form (StoreInDFM); others store children.
  virtual bool StoresChildren() const { return true; }
  virtual bool IsPage() const { return false; }
  // A dialog page: its window is the origin of its objects' AbsLeft/AbsTop.
  virtual bool IsAbsoluteRoot() const { return false; }
  // A band writes its top into every difference.
  virtual bool DiffsTopAlways() const { return false; }
  // A memo that sizes its width itself writes none.
  virtual bool DiffsWidth() const { return true; }
  // The null band: AllDiff ends with its left and top.
  virtual bool AllDiffAddsPosition() const { return false; }
  // A view: its Align; null for other objects.
  virtual std::optional<TqdzAlign> ViewAlign() const { return std::nullopt; }
  // A memo's text (its lines joined by line breaks): null when the object
  // holds none.
  virtual const std::string* MemoText() const { return nullptr; }
  virtual void SetMemoText(std::string_view Value) { (void)Value; }
  // Whether MemoText gives a text, without joining its lines.
  virtual bool HoldsMemoText() const { return MemoText() != nullptr; }
  // A memo: the name of the report style it follows; null for objects
  // that follow none.
  virtual const std::string* StyleName() const { return nullptr; }
  // A memo: follows the style of that name again, taking its colour, font
  // and frame; "" follows none.
  virtual void SetStyleName(std::string_view Value) { (void)Value; }
  // The report: the serializer reading into it, null after the read.
  virtual void SetCurrentSerializer(TqdzXMLSerializer* Serializer) { (void)Serializer; }
  // The report: the errors of a load, added to its own.
  virtual void AddLoadErrors(const TStrings& Errors) { (void)Errors; }
  // The report: where its template's ancestor objects come from.
  virtual TqdzGetAncestorEvent AncestorLookup() { return nullptr; }
  // Data without a published property, as the property stream defines it.
  virtual void DefineProperties(TFiler& Filer) { (void)Filer; }
  // After the serializer has read the object and every reference.
  virtual void Loaded() {}
  // The report, while it runs: Object (a Kind: "page", "band", "dataset",
  // "object") made before the run is being freed; whether it was one the
  // run uses is the report's to judge.
  virtual void ObjectFreedDuringRun(TqdzComponent* Object, std::string_view Kind) { (void)Object, (void)Kind; }
  // The report, while it runs: raises when something the run uses was
  // freed.
  virtual void CheckRunIntact() {}

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The runs under way are told of the object's end, once, as the first
  // destructor of its kind begins (a later class calls it with its Kind,
  // while the object is still one); not when no run has seen the object.
  void TellRunsFreed(std::string_view Kind);
  // Made by a program's code during the runs under way, which have not
  // looked at their templates since (qdzRunLooks).
  bool UnseenByRuns() const;
  // A parent frees its children.
  void AppendFreedWith(std::vector<TComponent*>& List) const override;
  // Own font changed: stop following the parent, and let every child that
  // follows this object take the new font.
  virtual void FontChanged();
  // A designer's flags for the new object; nothing here.
  virtual void DesignFlags(int Flags) { (void)Flags; }

private:
  static void DestroyTree(TqdzComponent* Root);
  // AlignChildren's views aligned to the left, the right or the width,
  // each against the nearest sibling beside it.
  void AlignChildrenToSides();
  // The names of Subtree (the object and its descendants) counted Delta
  // times (1 or -1) in the indexes of From and its ancestors.
  static void IndexNames(TqdzComponent* From, TqdzComponent* Subtree, int Delta);
  // The index of this object's tree, made when missing.
  using TNameIndex = std::unordered_map<std::string, std::vector<TqdzComponent*>>;
  TNameIndex& NameIndex();

  std::unique_ptr<TqdzFont> FFont;
  std::vector<TqdzComponent*> FObjects;
  uint64_t FChildrenChanges = 0;
  // While the children list shows only some (WithChildrenShown), the
  // others that left it meanwhile.
  std::unique_ptr<std::unordered_set<const TqdzComponent*>> FLeftUnseen;
  std::vector<TqdzComponent*> FAllObjects;
  TqdzComponent* FParent = nullptr;
  double FLeft = 0;
  double FTop = 0;
  double FWidth = 0;
  double FHeight = 0;
  bool FParentFont = false;
  int32_t FGroupIndex = 0;
  bool FIsDesigning = false;
  bool FIsLoading = false;
  bool FIsPrinting = false;
  bool FIsWriting = false;
  TqdzRestrictions FRestrictions = 0;
  bool FVisible = false;
  std::string FDescription;
  bool FAncestor = false;
  TqdzComponentStyles FComponentStyle = 0;
  std::string FAliasName;
  std::string FBaseName;
  TqdzComponent* FOriginalComponent = nullptr;
  TqdzRect FOriginalRect;
  TqdzComponent* FOriginalBand = nullptr;
  unsigned FComponentState = 0;
  // A report's index: the descendants that have a name, by the name in
  // upper case (names are ASCII identifiers).
  std::unique_ptr<TNameIndex> FNameIndex;
  // The serial of the run that made the object for itself (TqdzRunMakes;
  // 0 for any other object); the runs have heard of its end.
  uint64_t FMadeInRun = 0;
  // The runs' look (qdzRunLooks) the object was made in, by code other
  // than a run's own, while one was under way; 0 when none was.
  uint64_t FMadeAtLook = 0;
  bool FToldFreed = false;
};

class TqdzReportComponent : public TqdzComponent {
public:
  explicit TqdzReportComponent(TComponent* AOwner = nullptr);

  virtual void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                    long double OffsetY) = 0;
  // Saves the bounds into OriginalRect.
  virtual void BeforePrint();
  virtual void GetData() {}
  // Puts the bounds saved by BeforePrint back.
  virtual void AfterPrint();
  virtual std::string GetComponentText() { return {}; }
  // Absolute left and top, and those plus the width and the height.
  virtual TqdzRect GetRealBounds();

  const std::string& OnAfterData() const { return FOnAfterData; }
  void SetOnAfterData(std::string_view Value) { FOnAfterData = Value; }
  const std::string& OnAfterPrint() const { return FOnAfterPrint; }
  void SetOnAfterPrint(std::string_view Value) { FOnAfterPrint = Value; }
  const std::string& OnBeforePrint() const { return FOnBeforePrint; }
  void SetOnBeforePrint(std::string_view Value) { FOnBeforePrint = Value; }
  const std::string& OnPreviewClick() const { return FOnPreviewClick; }
  void SetOnPreviewClick(std::string_view Value) { FOnPreviewClick = Value; }
  const std::string& OnPreviewDblClick() const { return FOnPreviewDblClick; }
  void SetOnPreviewDblClick(std::string_view Value) { FOnPreviewDblClick = Value; }
  double ShiftAmount() const { return FShiftAmount; }
  void SetShiftAmount(double Value) { FShiftAmount = Value; }
  // The objects the engine shifts with this one; not owned.
  TList& ShiftChildren() { return FShiftChildren; }
  // The children's changes (ChildrenChanges) the shift tree was made at:
  // made again once a child came or left since.
  uint64_t ShiftTreeChanges() const { return FShiftTreeChanges; }
  void SetShiftTreeChanges(uint64_t Value) { FShiftTreeChanges = Value; }

private:
  std::string FOnAfterData;
  std::string FOnAfterPrint;
  std::string FOnBeforePrint;
  std::string FOnPreviewClick;
  std::string FOnPreviewDblClick;
  double FShiftAmount = 0;
  TList FShiftChildren;
  uint64_t FShiftTreeChanges = 0;
};

}  // namespace quil
