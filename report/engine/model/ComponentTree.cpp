#include "report/engine/model/ComponentTree.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "foundation/runtime/Format.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Rounding.h"
#include "foundation/runtime/Utf8.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Bounds closer than this are the same.
constexpr double kBoundsEpsilon = 0.0001;

const bool kComponentPublished = PublishedClass<TqdzComponent>("TqdzComponent", "TComponent")
                                     // The element carries the name itself, so the property is not stored.
                                     .Property(
                                         "Name", [](const TqdzComponent& c) { return c.Name(); },
                                         [](TqdzComponent& c, std::string v) { c.SetName(v); })
                                     .Type(StringType("TComponentName"))
                                     .Stored(false)
                                     .Property(
                                         "Tag", [](const TqdzComponent& c) { return static_cast<int32_t>(c.Tag()); },
                                         [](TqdzComponent& c, int32_t v) { c.SetTag(v); })
                                     .Default(0);

const bool kReportComponentPublished =
    PublishedClass<TqdzReportComponent>("TqdzReportComponent", "TqdzComponent")
        .Property(
            "Description", [](const TqdzReportComponent& c) { return c.Description(); },
            [](TqdzReportComponent& c, std::string v) { c.SetDescription(v); });

std::string FloatText(double Value) { return FloatToStr(Value); }

bool Differs(double A, double B) { return std::fabs(A - B) > kBoundsEpsilon; }

// AlignChildren's sort key: negative lefts first, by magnitude, then the
// others; both to the cent, as "%9.2f" shows them.
struct TAlignKey {
  int Group;
  long double Cents;

  bool operator<(const TAlignKey& B) const { return Group != B.Group ? Group < B.Group : Cents < B.Cents; }
};

TAlignKey AlignKey(double Left) {
  if (Left >= 0) return {1, RoundDecimalExpansion(Left, -2)};
  return {0, RoundDecimalExpansion(-static_cast<long double>(Left), -2)};
}

// The key of a name in a report's index: names are ASCII identifiers,
// compared ignoring the case of their letters.
std::string NameKey(std::string_view Name) {
  std::string key(Name);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return key;
}

bool OverlapsVertically(const TqdzComponent& A, const TqdzComponent& B) {
  return A.AbsTop() < B.AbsTop() + B.Height() - kBoundsEpsilon && B.AbsTop() < A.AbsTop() + A.Height() - kBoundsEpsilon;
}

// The runs under way on this thread, the innermost last, each with its
// serial; serials grow across threads.
struct TRunUnderWay {
  TqdzComponent* Report;
  uint64_t Serial;
};
thread_local std::vector<TRunUnderWay> tRuns;
// How many TqdzRunMakes live on this thread.
thread_local int tRunMakes = 0;
// How many times the runs under way on this thread have looked at their
// templates (qdzRunLooks); a run's start is a look.
thread_local uint64_t tRunLooks = 0;
std::atomic<uint64_t> gRunSerials{0};

}  // namespace

TqdzRunScope::TqdzRunScope(TqdzComponent* Report) {
  tRuns.push_back({Report, ++gRunSerials});
  qdzRunLooks();
}

TqdzRunScope::~TqdzRunScope() {
  tRuns.pop_back();
  // An outer run goes on after the inner one.
  qdzRunLooks();
}

void qdzRunLooks() { ++tRunLooks; }

TqdzRunMakes::TqdzRunMakes() { ++tRunMakes; }

TqdzRunMakes::~TqdzRunMakes() { --tRunMakes; }

void qdzCheckRunsIntact() {
  // Each report looks again as it is asked (CheckRunIntact). Copied: a
  // report told may raise.
  const std::vector<TRunUnderWay> runs = tRuns;
  for (const TRunUnderWay& run : runs) run.Report->CheckRunIntact();
}

PTypeInfo qdzRestrictionsType() {
  static const PTypeInfo type =
      SetType("TqdzRestrictions", {"rfDontModify", "rfDontSize", "rfDontMove", "rfDontDelete", "rfDontEdit"});
  return type;
}

PTypeInfo PublishedType(TqdzAlign) {
  static const PTypeInfo type =
      EnumType("TqdzAlign", {"baNone", "baLeft", "baRight", "baCenter", "baWidth", "baBottom", "baClient"});
  return type;
}

PTypeInfo qdzNotifyEventType() {
  static const PTypeInfo type = StringType("TqdzNotifyEvent");
  return type;
}

PTypeInfo qdzPreviewClickEventType() {
  static const PTypeInfo type = StringType("TqdzPreviewClickEvent");
  return type;
}

// TqdzComponent

TqdzComponent::TqdzComponent(TComponent* AOwner) : FFont(std::make_unique<TqdzFont>()) {
  (void)kComponentPublished;
  if (!tRuns.empty()) {
    if (tRunMakes > 0)
      FMadeInRun = tRuns.back().Serial;
    else
      FMadeAtLook = tRunLooks;
  }
  FFont->OnChange = [this](TObject*) { FontChanged(); };
  FVisible = true;
  SetParentFont(true);
  FComponentStyle = qdzStyle(csPreviewVisible);
  if (AOwner) SetOwnerAndParent(AOwner);
}

TqdzComponent::~TqdzComponent() {
  TellRunsFreed("object");
  FFont->OnChange = nullptr;
  SetParent(nullptr);
  TqdzComponent::Clear();
  // What Clear kept (children of an ancestor form) goes with its parent.
  while (!FObjects.empty()) DestroyTree(FObjects.back());
}

bool TqdzComponent::UnseenByRuns() const { return !tRuns.empty() && FMadeAtLook != 0 && FMadeAtLook == tRunLooks; }

void TqdzComponent::TellRunsFreed(std::string_view Kind) {
  if (FToldFreed || tRuns.empty()) return;
  FToldFreed = true;
  // Made and freed between two looks: no run holds it.
  if (UnseenByRuns()) return;
  // The innermost first; a run hears only of what is older than it.
  for (size_t i = tRuns.size(); i-- > 0;)
    if (i < tRuns.size() && FMadeInRun < tRuns[i].Serial && tRuns[i].Report != this)
      tRuns[i].Report->ObjectFreedDuringRun(this, Kind);
}

void TqdzComponent::DestroyTree(TqdzComponent* Root) {
  // Leaves first, so that no destructor frees a subtree of its own: a
  // template may nest as deep as its reader allows.
  std::vector<TqdzComponent*> stack{Root};
  while (!stack.empty()) {
    TqdzComponent* node = stack.back();
    if (!node->FObjects.empty()) {
      // The last child first: every list is left from its end.
      stack.push_back(node->FObjects.back());
      continue;
    }
    stack.pop_back();
    delete node;
  }
}

void TqdzComponent::SetOwnerAndParent(TComponent* AOwner) {
  if (auto* parent = dynamic_cast<TqdzComponent*>(AOwner)) {
    if (TqdzComponent* report = parent->GetReport()) report->InsertComponent(this);
    SetParent(parent);
  } else if (AOwner) {
    AOwner->InsertComponent(this);
  }
}

TqdzComponent* TqdzComponent::CreateByClass(const TClassInfo& Class, TComponent* AOwner) {
  std::unique_ptr<TObject> object(Class.CreateInstance());
  auto* component = dynamic_cast<TqdzComponent*>(object.get());
  if (!component) return nullptr;
  object.release();
  component->SetOwnerAndParent(AOwner);
  return component;
}

TqdzComponent* TqdzComponent::DesignCreate(const TClassInfo& Class, TComponent* AOwner, int Flags) {
  std::unique_ptr<TObject> object(Class.CreateInstance());
  auto* component = dynamic_cast<TqdzComponent*>(object.get());
  if (!component) return nullptr;
  object.release();
  component->FIsDesigning = true;
  component->SetOwnerAndParent(AOwner);
  component->DesignFlags(Flags);
  return component;
}

void TqdzComponent::Clear() {
  // From the end: a freed child leaves the list without moving the others.
  for (size_t i = FObjects.size(); i-- > 0;) {
    if (i >= FObjects.size()) continue;
    TqdzComponent* child = FObjects[i];
    if (child->FComponentState & csAncestor)
      child->Clear();
    else
      DestroyTree(child);
  }
}

void TqdzComponent::AppendFreedWith(std::vector<TComponent*>& List) const {
  List.insert(List.end(), FObjects.begin(), FObjects.end());
}

void TqdzComponent::SetParent(TqdzComponent* Value) {
  if (Value != FParent && Value && Frees(Value)) {
    const auto named = [](const TComponent* C) { return C->Name().empty() ? C->ClassName() : C->Name(); };
    throw EComponentError(named(this) + " cannot be put in " + named(Value) + ", which it frees");
  }
  if (Value != FParent) {
    if (FParent) {
      ++FParent->FChildrenChanges;
      IndexNames(FParent, this, -1);
      // Trees are freed and taken apart from their ends: look there first.
      // A child the list does not show for a moment (WithChildrenShown) is
      // not in it.
      auto& siblings = FParent->FObjects;
      if (const auto it = std::find(siblings.rbegin(), siblings.rend(), this); it != siblings.rend())
        siblings.erase(it.base() - 1);
      else if (FParent->FLeftUnseen)
        FParent->FLeftUnseen->insert(this);
    }
    if (Value) {
      ++Value->FChildrenChanges;
      Value->FObjects.push_back(this);
      IndexNames(Value, this, 1);
    }
  }
  FParent = Value;
  if (Value) SetParentFont(FParentFont);
}

void TqdzComponent::WithChildrenShown(const std::vector<TqdzComponent*>& Shown, const std::function<void()>& Call,
                                      bool InTheirOrder) {
  // Already lent: what it shows stays shown.
  if (FLeftUnseen) return Call();
  std::vector<TqdzComponent*> whole = std::move(FObjects);
  const std::unordered_set<const TqdzComponent*> shown(Shown.begin(), Shown.end());
  FObjects.clear();
  if (InTheirOrder) {
    for (TqdzComponent* c : Shown)
      if (c->FParent == this) FObjects.push_back(c);
  } else {
    for (TqdzComponent* c : whole)
      if (shown.count(c)) FObjects.push_back(c);
  }
  const uint64_t changes = FChildrenChanges;
  // The children the list does not show that leave meanwhile are told here
  // (SetParent), so that none comes back.
  FLeftUnseen = std::make_unique<std::unordered_set<const TqdzComponent*>>();
  const auto restore = [&] {
    // No child came or left: the list is the one lent.
    if (FChildrenChanges == changes && FLeftUnseen->empty()) {
      FObjects = std::move(whole);
      FLeftUnseen.reset();
      return;
    }
    // Each child where it stood, but those that left; the children made
    // meanwhile (all that the list holds beyond the shown) last.
    const std::unordered_set<const TqdzComponent*> stayed(FObjects.begin(), FObjects.end());
    std::vector<TqdzComponent*> back;
    back.reserve(whole.size() + FObjects.size());
    for (TqdzComponent* c : whole)
      if (shown.count(c) ? stayed.count(c) != 0 && !FLeftUnseen->count(c) : !FLeftUnseen->count(c)) back.push_back(c);
    for (TqdzComponent* c : FObjects)
      if (!shown.count(c)) back.push_back(c);
    FObjects = std::move(back);
    FLeftUnseen.reset();
  };
  try {
    Call();
  } catch (...) {
    restore();
    throw;
  }
  restore();
}

void TqdzComponent::IndexNames(TqdzComponent* From, TqdzComponent* Subtree, int Delta) {
  // The named objects first: a tree is built and freed an unnamed leaf at
  // a time, which then costs nothing however deep it stands.
  std::vector<TqdzComponent*> named;
  if (Subtree->FObjects.empty()) {
    if (!Subtree->Name().empty()) named.push_back(Subtree);
  } else {
    std::vector<TqdzComponent*> stack{Subtree};
    while (!stack.empty()) {
      TqdzComponent* node = stack.back();
      stack.pop_back();
      stack.insert(stack.end(), node->FObjects.begin(), node->FObjects.end());
      if (!node->Name().empty()) named.push_back(node);
    }
  }
  if (named.empty()) return;
  std::vector<TNameIndex*> indexes;
  for (TqdzComponent* p = From; p; p = p->FParent)
    if (p->FNameIndex) indexes.push_back(p->FNameIndex.get());
  for (TqdzComponent* node : named) {
    const std::string key = NameKey(node->Name());
    for (TNameIndex* index : indexes) {
      if (Delta > 0) {
        (*index)[key].push_back(node);
        continue;
      }
      const auto it = index->find(key);
      if (it == index->end()) continue;
      std::erase(it->second, node);
      if (it->second.empty()) index->erase(it);
    }
  }
}

TqdzComponent::TNameIndex& TqdzComponent::NameIndex() {
  if (!FNameIndex) {
    FNameIndex = std::make_unique<TNameIndex>();
    for (TqdzComponent* c : GetAllObjects())
      if (!c->Name().empty()) (*FNameIndex)[NameKey(c->Name())].push_back(c);
  }
  return *FNameIndex;
}

int TqdzComponent::Index() const {
  if (!FParent) return -1;
  const auto& siblings = FParent->FObjects;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TqdzComponent::SetIndex(int Value) {
  if (!FParent) return;
  auto& siblings = FParent->FObjects;
  siblings.erase(std::find(siblings.begin(), siblings.end(), this));
  const size_t at = std::min(static_cast<size_t>(std::max(Value, 0)), siblings.size());
  siblings.insert(siblings.begin() + static_cast<std::ptrdiff_t>(at), this);
}

const std::vector<TqdzComponent*>& TqdzComponent::GetAllObjects() {
  FAllObjects.clear();
  std::vector<std::pair<TqdzComponent*, size_t>> stack{{this, 0}};
  while (!stack.empty()) {
    TqdzComponent* node = stack.back().first;
    const size_t next = stack.back().second;
    if (next >= node->FObjects.size()) {
      stack.pop_back();
      continue;
    }
    ++stack.back().second;
    TqdzComponent* child = node->FObjects[next];
    FAllObjects.push_back(child);
    stack.emplace_back(child, 0);
  }
  return FAllObjects;
}

TqdzComponent* TqdzComponent::FindObject(std::string_view AName) {
  if (IsReport()) {
    const TNameIndex& index = NameIndex();
    const auto it = index.find(NameKey(AName));
    if (it == index.end()) return nullptr;
    // One object of the name is the first; of several, the walk says.
    if (it->second.size() == 1) return it->second.front();
  }
  for (TqdzComponent* c : GetAllObjects())
    if (SameText(c->Name(), AName)) return c;
  return nullptr;
}

TqdzComponent* TqdzComponent::GetPage() {
  for (TqdzComponent* c = this; c; c = c->FParent)
    if (c->IsPage()) return c;
  return nullptr;
}

TqdzComponent* TqdzComponent::GetReport() {
  for (TqdzComponent* c = this; c; c = c->FParent)
    if (c->IsReport()) return c;
  return nullptr;
}

void TqdzComponent::GetChildren(const std::function<void(TComponent*)>& Proc, TComponent*) {
  if (IsReport() && !StoresChildren()) return;
  for (TqdzComponent* child : FObjects) Proc(child);
}

// Names

std::string TqdzComponent::BaseName() const {
  if (!FBaseName.empty()) return FBaseName;
  std::string name = ClassName();
  if (const size_t at = name.find("Tqdz"); at != std::string::npos) name.erase(at, 4);
  const std::string_view suffix = BaseNameSuffix();
  if (const size_t at = name.find(suffix); at != std::string::npos) name.erase(at, suffix.size());
  return name;
}

void TqdzComponent::SetName(std::string_view Value) {
  if (SameText(Value, Name())) return;
  TqdzComponent* report = GetReport();
  if (!Value.empty() && report) {
    if (report->FindObject(Value)) throw EDuplicateName(qdzResources().Get("prDupl"));
    if (GetIsAncestor() && !(IsReport() && Name().empty()) && !GetIsLoading())
      throw Exception(Format(qdzResources().Get("clCantRen"), {Name()}));
  }
  const std::string old = Name();
  TComponent::SetName(Value);
  // Out of the indexes above under the old name, in under the new one.
  for (TqdzComponent* p = FParent; p; p = p->FParent) {
    if (!p->FNameIndex) continue;
    TNameIndex& index = *p->FNameIndex;
    if (const auto it = old.empty() ? index.end() : index.find(NameKey(old)); it != index.end()) {
      std::erase(it->second, this);
      if (it->second.empty()) index.erase(it);
    }
    if (!Name().empty()) index[NameKey(Name())].push_back(this);
  }
}

void TqdzComponent::CreateUniqueName() {
  TqdzComponent* report = GetReport();
  TStringList names;
  names.SetSorted(true);
  // A report knows its names; a tree without one is walked once.
  if (!report && FParent)
    for (TqdzComponent* c : FParent->GetAllObjects()) names.Add(c->Name());
  const std::string base = BaseName();
  for (int i = 1;; ++i) {
    const std::string name = base + IntToStr(i);
    if (report ? !report->FindObject(name) : names.IndexOf(name) < 0) {
      SetName(name);
      return;
    }
  }
}

// Bounds and font

void TqdzComponent::SetLeft(double Value) {
  if (!FIsDesigning || !(FRestrictions & qdzRestriction(rfDontMove))) FLeft = Value;
}

void TqdzComponent::SetTop(double Value) {
  if (!FIsDesigning || !(FRestrictions & qdzRestriction(rfDontMove))) FTop = Value;
}

void TqdzComponent::SetWidth(double Value) {
  if (!FIsDesigning || !(FRestrictions & qdzRestriction(rfDontSize))) FWidth = Value;
}

void TqdzComponent::SetHeight(double Value) {
  if (!FIsDesigning || !(FRestrictions & qdzRestriction(rfDontSize))) FHeight = Value;
}

void TqdzComponent::SetBounds(double ALeft, double ATop, double AWidth, double AHeight) {
  SetLeft(ALeft);
  SetTop(ATop);
  SetWidth(AWidth);
  SetHeight(AHeight);
}

double TqdzComponent::AbsLeft() const {
  double result = FLeft;
  for (const TqdzComponent* p = FParent; p && p->FParent && !p->IsAbsoluteRoot(); p = p->FParent) result += p->FLeft;
  return result;
}

double TqdzComponent::AbsTop() const {
  double result = FTop;
  for (const TqdzComponent* p = FParent; p && p->FParent && !p->IsAbsoluteRoot(); p = p->FParent) result += p->FTop;
  return result;
}

void TqdzComponent::SetFont(const TqdzFont* Value) {
  FFont->Assign(Value);
  FParentFont = false;
}

void TqdzComponent::SetParentFont(bool Value) {
  if (Value && FParent) SetFont(FParent->Font());
  FParentFont = Value;
}

void TqdzComponent::FontChanged() {
  FParentFont = false;
  // Children may change the list while they follow: walk a copy.
  const std::vector<TqdzComponent*> children = FObjects;
  for (TqdzComponent* child : children)
    if (child->FParentFont) child->SetParentFont(true);
}

// Alignment

void TqdzComponent::AlignChildren() {
  AlignChildrenToSides();
  for (TqdzComponent* child : FObjects) {
    const std::optional<TqdzAlign> align = child->ViewAlign();
    if (!align) continue;
    switch (*align) {
      case baCenter:
        child->SetLeft((Width() - child->Width()) / 2);
        break;
      case baBottom:
        child->SetTop(Height() - child->Height());
        break;
      case baClient:
        child->SetLeft(0);
        child->SetTop(0);
        child->SetWidth(Width());
        child->SetHeight(Height());
        break;
      default:
        break;
    }
  }
}

void TqdzComponent::AlignChildrenToSides() {
  // Only a view aligned to a side looks for its neighbours; without one
  // (as in most bands) the views are not sorted.
  const auto toSide = [](const TqdzComponent* Child) {
    const std::optional<TqdzAlign> align = Child->ViewAlign();
    return align && (*align == baLeft || *align == baWidth || *align == baRight);
  };
  if (std::none_of(FObjects.begin(), FObjects.end(), toSide)) return;
  struct TEntry {
    TAlignKey Key;
    TqdzComponent* View;
    TqdzAlign Align;
  };
  // A sorted list that keeps duplicates, a later child before its equals:
  // the children from the last, sorted keeping that order among equals.
  std::vector<TEntry> list;
  for (auto it = FObjects.rbegin(); it != FObjects.rend(); ++it) {
    const std::optional<TqdzAlign> align = (*it)->ViewAlign();
    if (align) list.push_back({AlignKey((*it)->Left()), *it, *align});
  }
  std::stable_sort(list.begin(), list.end(), [](const TEntry& A, const TEntry& B) { return A.Key < B.Key; });
  const int count = static_cast<int>(list.size());

  for (int i = 0; i < count; ++i) {
    TqdzComponent* view = list[static_cast<size_t>(i)].View;
    const TqdzAlign align = list[static_cast<size_t>(i)].Align;
    if (align != baLeft && align != baWidth) continue;
    TqdzComponent* neighbour = nullptr;
    for (int j = i; j >= 0 && !neighbour; --j) {
      TqdzComponent* c = list[static_cast<size_t>(j)].View;
      if (c == view || !OverlapsVertically(*c, *view)) continue;
      if (align == baWidth && c->Left() > view->Left()) continue;
      neighbour = c;
    }
    view->SetLeft(neighbour ? neighbour->Left() + neighbour->Width() : 0);
  }

  for (int i = count - 1; i >= 0; --i) {
    TqdzComponent* view = list[static_cast<size_t>(i)].View;
    const TqdzAlign align = list[static_cast<size_t>(i)].Align;
    if (align != baRight && align != baWidth) continue;
    TqdzComponent* neighbour = nullptr;
    for (int j = i; j < count && !neighbour; ++j) {
      TqdzComponent* c = list[static_cast<size_t>(j)].View;
      if (c == view || !OverlapsVertically(*c, *view)) continue;
      if (align == baWidth && c->Left() + c->Width() < view->Left() + view->Width()) continue;
      neighbour = c;
    }
    if (align == baRight)
      view->SetLeft(neighbour ? neighbour->Left() - view->Width() : Width() - view->Width());
    else
      view->SetWidth(neighbour ? neighbour->Left() - view->Left() : Width() - view->Left());
  }
}

// Difference texts

std::string TqdzComponent::InternalDiff(TqdzComponent* AComponent) {
  std::string result;
  if (Differs(FLeft, AComponent->FLeft)) result += qdzAttributeText("l", FloatText(FLeft));
  if (DiffsTopAlways() || Differs(FTop, AComponent->FTop)) result += qdzAttributeText("t", FloatText(FTop));
  if (DiffsWidth() && Differs(FWidth, AComponent->FWidth)) result += qdzAttributeText("w", FloatText(FWidth));
  if (Differs(FHeight, AComponent->FHeight)) result += qdzAttributeText("h", FloatText(FHeight));
  if (FVisible != AComponent->FVisible) result += qdzAttributeText("Visible", qdzValueToXML(Variant(FVisible)));
  if (!FParentFont) result += DiffFont(AComponent);
  if (FParentFont != AComponent->FParentFont)
    result += qdzAttributeText("ParentFont", qdzValueToXML(Variant(FParentFont)));
  if (Tag() != AComponent->Tag()) result += qdzAttributeText("Tag", IntToStr(static_cast<int32_t>(Tag())));
  return result;
}

std::string TqdzComponent::DiffFont(TqdzComponent* AComponent) {
  const TqdzFont& own = *FFont;
  const TqdzFont& other = *AComponent->FFont;
  std::string result;
  if (own.Name() != other.Name()) result += qdzAttributeText("Font.Name", qdzStrToXML(own.Name()));
  if (own.Size() != other.Size()) result += qdzAttributeText("Font.Size", FloatToStr(own.Size()));
  if (own.Color() != other.Color())
    result += qdzAttributeText("Font.Color", IntToStr(static_cast<int32_t>(own.Color())));
  if (own.Style() != other.Style())
    result += qdzAttributeText("Font.Style", IntToStr(static_cast<int>(own.Style() & 15u)));
  return result;
}

std::string TqdzComponent::AllDiff(TqdzComponent* AComponent) {
  TStringStream stream;
  TqdzXMLSerializer serializer(&stream);
  serializer.WriteComponent(this);
  const std::string& text = stream.DataString();
  std::string result;
  if (const size_t space = text.find(' '); space != std::string::npos) {
    result = text.substr(space + 1);
    result.resize(result.size() >= 2 ? result.size() - 2 : 0);
  }
  if (AComponent) result += " " + InternalDiff(AComponent);
  if (AllDiffAddsPosition()) result += qdzAttributeText("l", FloatText(FLeft)) + qdzAttributeText("t", FloatText(FTop));
  return result;
}

// Streams and copies

void TqdzComponent::SaveToStream(TStream& Stream, bool SaveChildren, bool SaveDefaultValues, bool Streaming) {
  TqdzXMLSerializer serializer(&Stream);
  serializer.SetOwner(GetReport());
  serializer.SetSerializeDefaultValues(SaveDefaultValues);
  if (IsReport()) serializer.SetOnGetAncestor(AncestorLookup());
  serializer.WriteRootComponent(this, SaveChildren, nullptr, Streaming);
}

void TqdzComponent::LoadFromStream(TStream& Stream) {
  Clear();
  TqdzXMLSerializer serializer(&Stream);
  TqdzComponent* report = GetReport();
  serializer.SetOwner(report);
  // A document of another kind would leave this object empty or filled
  // with what is not its own: refused whole.
  serializer.SetStrictRoot(true);
  if (report) report->SetCurrentSerializer(&serializer);
  try {
    serializer.ReadRootComponent(this);
  } catch (...) {
    if (report) report->SetCurrentSerializer(nullptr);
    throw;
  }
  if (report) {
    report->SetCurrentSerializer(nullptr);
    report->AddLoadErrors(serializer.Errors());
  }
}

void TqdzComponent::Assign(const TPersistent* Source) {
  // The source is only read; writing marks it for the time it is written.
  auto* source = const_cast<TqdzComponent*>(dynamic_cast<const TqdzComponent*>(Source));
  if (!source) return;
  TMemoryStream stream;
  source->SaveToStream(stream, false, true);
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TqdzComponent::AssignAll(TqdzComponent* Source, bool Streaming) {
  TMemoryStream stream;
  Source->SaveToStream(stream, true, true, Streaming);
  stream.SetPosition(0);
  LoadFromStream(stream);
}

void TqdzComponent::Notification(TComponent* AComponent, TOperation Operation) {
  TComponent::Notification(AComponent, Operation);
  if (Operation != opRemove || !AComponent) return;
  if (AComponent == static_cast<TComponent*>(FOriginalComponent)) ClearLink(FOriginalComponent);
  if (AComponent == static_cast<TComponent*>(FOriginalBand)) ClearLink(FOriginalBand);
}

// TqdzReportComponent

TqdzReportComponent::TqdzReportComponent(TComponent* AOwner) : TqdzComponent(AOwner) {
  (void)kReportComponentPublished;
  // Views and bands ask a free notification of each component they point
  // at: a report of thousands of them gains and loses each in time that
  // does not grow with their number.
  HearOwnerNotifications(false);
}

void TqdzReportComponent::BeforePrint() { SetOriginalRect({Left(), Top(), Width(), Height()}); }

void TqdzReportComponent::AfterPrint() {
  const TqdzRect r = OriginalRect();
  SetBounds(r.Left, r.Top, r.Right, r.Bottom);
}

TqdzRect TqdzReportComponent::GetRealBounds() {
  const double left = AbsLeft();
  const double top = AbsTop();
  return {left, top, left + Width(), top + Height()};
}

}  // namespace quil
