/*
 * Keeps a tree of objects, each with an ordered list of children and at most one parent, and
 * animates their numeric and colour properties by name. Changes of parent go through SetParent and
 * changes of place through MoveChild or Exchange, which keep the child's link and the parent's
 * list in step and then tell the objects concerned. An animation call passes to the object's
 * TAnimations, made at first use, which resolves the property path and starts a Qt animation; that
 * animation resolves the path again at each step and writes the value. Cloning copies published
 * properties and then the children.
 */
#include "platform/ui/FmxObject.h"

#include <QEasingCurve>
#include <QPointer>
#include <QSequentialAnimationGroup>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <typeinfo>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"
#include "platform/ui/Forms.h"

namespace quil {

namespace {

const bool kFmxObjectPublished = PublishedClass<TFmxObject>("TFmxObject", "TComponent");

// --- Animated properties ------------------------------------------------------------

struct TPropTarget {
  // The object that holds the last property of the path, not owned; for "Font.Size" it is the font
  // and not the root.
  TObject* Object;
  const TPropInfo* Prop;
};

[[noreturn]] void UnknownProperty(std::string_view Path) { throw EPropertyError(Format(SUnknownProperty, {Path})); }

// The object and property a path names: "Opacity", "Font.Size".
TPropTarget Resolve(TObject& Root, std::string_view Path) {
  // For "Font.Size" the first dot is at 4, so "Font" is looked up and its object becomes the
  // current one; start becomes 5, no further dot is found, and "Size" is the property returned. A
  // path without a dot skips the loop.
  TObject* object = &Root;
  size_t start = 0;
  for (size_t dot; (dot = Path.find('.', start)) != std::string_view::npos; start = dot + 1) {
    const TPropInfo* prop = GetPropInfo(*object, Path.substr(start, dot - start));
    if (!prop || prop->Kind() != tkClass || !prop->IsReadable()) UnknownProperty(Path);
    object = GetPropValue(*object, *prop, false).AsObject<TObject>();
    if (!object) UnknownProperty(Path);
  }
  const TPropInfo* prop = GetPropInfo(*object, Path.substr(start));
  if (!prop) UnknownProperty(Path);
  // The last property is read for the start value and written at each step, so it needs both; the
  // objects on the way are only read.
  if (!prop->IsReadable() || !prop->IsWritable()) throw EPropertyError(Format(SReadOnlyProperty, {Path}));
  switch (prop->Kind()) {
    case tkInteger:
    case tkInt64:
    case tkFloat:
      break;
    default:
      throw EPropertyError(Format(SInvalidPropertyType, {prop->PropType->Name}));
  }
  return {object, prop};
}

QEasingCurve::Type EasingOf(TAnimationType AType, TInterpolationType AInterpolation) {
  using Q = QEasingCurve;
  // The row is the interpolation and the column the animation type, so the rows must stay in the
  // order of TInterpolationType. The linear row repeats one curve, as easing in or out makes no
  // difference to it.
  static constexpr Q::Type kCurves[][3] = {
      {Q::Linear, Q::Linear, Q::Linear},
      {Q::InQuad, Q::OutQuad, Q::InOutQuad},
      {Q::InCubic, Q::OutCubic, Q::InOutCubic},
      {Q::InQuart, Q::OutQuart, Q::InOutQuart},
      {Q::InQuint, Q::OutQuint, Q::InOutQuint},
      {Q::InSine, Q::OutSine, Q::InOutSine},
      {Q::InExpo, Q::OutExpo, Q::InOutExpo},
      {Q::InCirc, Q::OutCirc, Q::InOutCirc},
      {Q::InElastic, Q::OutElastic, Q::InOutElastic},
      {Q::InBack, Q::OutBack, Q::InOutBack},
      {Q::InBounce, Q::OutBounce, Q::InOutBounce},
  };
  const int type = static_cast<int>(AType), interpolation = static_cast<int>(AInterpolation);
  // An enum can hold a number outside its names, so both indexes are checked before the table is
  // read.
  if (type < 0 || type > 2) throw EArgumentOutOfRangeException(Format("Invalid animation type: %d", {type}));
  if (interpolation < 0 || interpolation >= static_cast<int>(std::size(kCurves)))
    throw EArgumentOutOfRangeException(Format("Invalid interpolation type: %d", {interpolation}));
  return kCurves[interpolation][type];
}

// Whole milliseconds of a time in seconds; 0 for none.
int Milliseconds(float Seconds) {
  // Written as a negation so that NaN, which fails every comparison, also gives 0.
  if (!(Seconds > 0)) return 0;
  // Rounds to the nearest millisecond and stops at one day: 0.25 gives 250, while 0.0004 gives 0
  // and so counts as no time at all.
  return static_cast<int>(std::min(std::lround(static_cast<double>(Seconds) * 1000), 24L * 3600 * 1000));
}

// Mixes the four bytes separately, so that none carries into its neighbour. Back and elastic
// curves take Progress outside 0 to 1, hence the clamp: from 200 to 250 at 1.2 gives 260, kept as
// 255.
uint32_t MixColors(uint32_t From, uint32_t To, double Progress) {
  uint32_t mixed = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = (From >> shift) & 0xFF, b = (To >> shift) & 0xFF;
    const long channel = std::clamp(std::lround(a + (b - a) * Progress), 0L, 255L);
    mixed |= static_cast<uint32_t>(channel) << shift;
  }
  return mixed;
}

// Runs from 0 to 1 along its easing curve and writes the property's value
// for the progress made; the start value is the property's when the
// animation starts (after a delay, if any).
class PropertyAnimation : public QVariantAnimation {
public:
  PropertyAnimation(TFmxObject& Object, std::string Path, bool IsColor, double Target)
      : FObject(Object), FPath(std::move(Path)), FIsColor(IsColor), FTarget(Target) {
    setStartValue(0.0);
    setEndValue(1.0);
  }

  // True while the property is being written. Prune asks this, because a setter may stop its own
  // animation and start another while this object's code is still on the stack.
  bool InUpdate() const { return FInUpdate; }

protected:
  void updateState(State NewState, State OldState) override {
    // The start value is read only on leaving Stopped, before the first step needs it. In a group
    // this happens when the pause has ended, so changes made to the property during the delay
    // count.
    if (NewState == Running && OldState == Stopped) {
      try {
        const TPropTarget target = Resolve(FObject, FPath);
        FFrom = FIsColor ? static_cast<double>(
                               static_cast<uint32_t>(GetPropValue(*target.Object, *target.Prop, false).AsInt64()))
                         : GetPropValue(*target.Object, *target.Prop, false).AsDouble();
      } catch (...) {
        // Without a start value there is nothing to mix from: the animation runs out its time, but
        // each step returns before writing.
        FFailed = true;
        Application.HandleException(std::current_exception());
      }
    }
    QVariantAnimation::updateState(NewState, OldState);
  }

  void updateCurrentValue(const QVariant& Value) override {
    // Qt may also work out a value while the animation is being set up; that one must not reach
    // the property.
    if (FFailed || state() == Stopped) return;
    FInUpdate = true;
    try {
      const double progress = Value.toDouble();
      // The path is walked anew at each step, so no pointer to an inner object is kept between
      // steps. With a start of 10 and a target of 20, progress 0.25 writes 12.5.
      const TPropTarget target = Resolve(FObject, FPath);
      const Variant value = FIsColor ? Variant(static_cast<int64_t>(MixColors(
                                           static_cast<uint32_t>(FFrom), static_cast<uint32_t>(FTarget), progress)))
                                     : Variant(FFrom + (FTarget - FFrom) * progress);
      SetPropValue(*target.Object, *target.Prop, value);
    } catch (...) {
      // One report, then no more writes.
      FFailed = true;
      Application.HandleException(std::current_exception());
    }
    FInUpdate = false;
  }

private:
  TFmxObject& FObject;
  std::string FPath;
  bool FIsColor;
  // Colours are held here as numbers too; a double represents every 32-bit value exactly, so the
  // casts back lose nothing.
  double FTarget;
  double FFrom = 0;
  bool FFailed = false;
  bool FInUpdate = false;
};

}  // namespace

namespace ui {

// The animations of one object: each runs on its own (with its delay in a
// group before it) and is freed once stopped, the next time the list is
// touched (never from inside Qt's own calls).
class TAnimations {
public:
  explicit TAnimations(TFmxObject& Owner) : FOwner(Owner) {}
  ~TAnimations() {
    for (TEntry& entry : FEntries) entry.Animation->stop();
  }
  TAnimations(const TAnimations&) = delete;
  TAnimations& operator=(const TAnimations&) = delete;

  // The running animation, or null when the value was set at once.
  QAbstractAnimation* Start(std::string_view Path, bool IsColor, double Target, float Duration, float Delay,
                            TAnimationType AType, TInterpolationType AInterpolation) {
    // The curve and the path are checked before anything is stopped, so a call that throws here
    // leaves a running animation of the property alone.
    const QEasingCurve::Type curve = EasingOf(AType, AInterpolation);
    const TPropTarget target = Resolve(FOwner, Path);
    // Two animations of one property would overwrite each other's values, so the earlier one ends
    // here and the new one starts from where it left the property.
    Stop(Path);
    Prune();
    const int duration = Milliseconds(Duration), delay = Milliseconds(Delay);
    // A delay with no duration still takes the animated way: the value jumps to the target when
    // the pause is over.
    if (duration == 0 && delay == 0) {
      SetPropValue(*target.Object, *target.Prop,
                   IsColor ? Variant(static_cast<int64_t>(static_cast<uint32_t>(Target))) : Variant(Target));
      return nullptr;
    }
    Application.Initialize();
    auto animation = std::make_unique<PropertyAnimation>(FOwner, std::string(Path), IsColor, Target);
    animation->setDuration(duration);
    animation->setEasingCurve(curve);
    // The plain pointer to the property's animation is taken now, since ownership moves below to
    // the group or to the entry.
    TEntry entry{std::string(Path), nullptr, animation.get()};
    if (delay > 0) {
      auto group = std::make_unique<QSequentialAnimationGroup>();
      group->addPause(delay);
      group->addAnimation(animation.release());
      entry.Animation = std::move(group);
    } else {
      entry.Animation = std::move(animation);
    }
    // The entry is stored before the start, because starting can write the property and its setter
    // may call back into this list. The pointer stays good if the vector grows, as only the owning
    // pointers move.
    QAbstractAnimation* started = entry.Animation.get();
    FEntries.push_back(std::move(entry));
    started->start();
    return started;
  }

  // Ends the animation where it is: the property keeps the value last written, and one still in
  // its delay never writes. The entry stays in the list until Start prunes it.
  void Stop(std::string_view Path) {
    for (TEntry& entry : FEntries)
      if (AnsiSameText(entry.Path, Path)) entry.Animation->stop();
  }

  bool Running(std::string_view Path) const {
    return std::any_of(FEntries.begin(), FEntries.end(), [Path](const TEntry& entry) {
      // The state is that of the group when there is a delay, so an animation still waiting counts
      // as running.
      return AnsiSameText(entry.Path, Path) && entry.Animation->state() != QAbstractAnimation::Stopped;
    });
  }

private:
  struct TEntry {
    std::string Path;
    std::unique_ptr<QAbstractAnimation> Animation;  // the property's, or the group holding it
    // Not owned: it points at Animation itself or at the child inside the group, and lives as long
    // as Animation does.
    PropertyAnimation* Property;
  };

  void Prune() {
    std::erase_if(FEntries, [](const TEntry& entry) {
      return entry.Animation->state() == QAbstractAnimation::Stopped && !entry.Property->InUpdate();
    });
  }

  TFmxObject& FOwner;
  std::vector<TEntry> FEntries;
};

}  // namespace ui

// --- TFmxObject -------------------------------------------------------------------------

TFmxObject::TFmxObject(TComponent* AOwner) : TComponent(AOwner) {}

TFmxObject::~TFmxObject() {
  // The animations go first, as they write to this object; then the children, and last the link to
  // the parent.
  FAnimations.reset();
  DeleteChildren();
  Detach();
}

ui::TAnimations& TFmxObject::Animations() {
  if (!FAnimations) FAnimations = std::make_unique<ui::TAnimations>(*this);
  return *FAnimations;
}

// Unlinks both sides before telling the parent, so ChildrenChanged sees the list without this
// object. It does not run ParentChanged; SetParent does that.
void TFmxObject::Detach() {
  if (!FParent) return;
  TFmxObject* parent = std::exchange(FParent, nullptr);
  std::erase(parent->FChildren, this);
  parent->ChildrenChanged();
}

void TFmxObject::AppendFreedWith(std::vector<TComponent*>& List) const {
  for (TFmxObject* child : FChildren)
    if (child->FreedWithParent()) List.push_back(child);
}

void TFmxObject::SetParent(TFmxObject* Value) {
  if (Value == FParent) return;
  // The walk starts at Value itself, so it refuses the object as its own parent as well as any of
  // its descendants. Both checks come before Detach, so a refusal leaves the tree as it was.
  for (const TFmxObject* p = Value; p; p = p->FParent)
    if (p == this) throw EInvalidOperation("An object cannot be its own parent, nor a child of its descendants");
  if (Frees(Value)) throw EInvalidOperation("An object cannot be a child of one it frees");
  Detach();
  if (Value) {
    Value->FChildren.push_back(this);
    FParent = Value;
  }
  // On a move the old parent hears first, through Detach, then this object, then the new parent,
  // when both links are already in place.
  ParentChanged();
  if (Value) Value->ChildrenChanged();
}

TFmxObject* TFmxObject::Children(int Index) const {
  CheckListIndex(Index, ChildrenCount());
  return FChildren[static_cast<size_t>(Index)];
}

int TFmxObject::Index() const {
  if (!FParent) return -1;
  const auto& siblings = FParent->FChildren;
  return static_cast<int>(std::find(siblings.begin(), siblings.end(), this) - siblings.begin());
}

void TFmxObject::SetIndex(int Value) {
  if (FParent) FParent->MoveChild(this, Value);
}

// NewIndex is the place the child has afterwards, not a gap before the move: in A, B, C, D moving
// B to 2 leaves A, C, D and then gives A, C, B, D.
void TFmxObject::MoveChild(TFmxObject* Child, int NewIndex) {
  CheckListIndex(NewIndex, ChildrenCount());
  const auto it = std::find(FChildren.begin(), FChildren.end(), Child);
  if (it == FChildren.end() || it - FChildren.begin() == NewIndex) return;
  FChildren.erase(it);
  FChildren.insert(FChildren.begin() + NewIndex, Child);
  ChildrenChanged();
}

void TFmxObject::AddObject(TFmxObject* AObject) {
  // A child already here moves to the last place, which is one less than the count; a new one goes
  // in at the count.
  if (AObject) InsertObject(AObject->FParent == this ? ChildrenCount() - 1 : ChildrenCount(), AObject);
}

void TFmxObject::InsertObject(int Index, TFmxObject* AObject) {
  if (!AObject) return;
  if (AObject->FParent == this) {
    MoveChild(AObject, Index);
    return;
  }
  // One more place than there are children is allowed, for adding at the end. The check precedes
  // SetParent, so a bad index does not take the object from its present parent.
  CheckListIndex(Index, ChildrenCount() + 1);
  AObject->SetParent(this);
  MoveChild(AObject, Index);
}

void TFmxObject::RemoveObject(TFmxObject* AObject) {
  // Leaves the object alive but without a parent; an object that is not a child here is ignored.
  if (AObject && AObject->FParent == this) AObject->SetParent(nullptr);
}

void TFmxObject::RemoveObject(int Index) { Children(Index)->SetParent(nullptr); }

void TFmxObject::Exchange(TFmxObject* AObject1, TFmxObject* AObject2) {
  const auto first = std::find(FChildren.begin(), FChildren.end(), AObject1);
  const auto second = std::find(FChildren.begin(), FChildren.end(), AObject2);
  if (!AObject1 || !AObject2 || first == FChildren.end() || second == FChildren.end())
    throw EListError("Only two children of the object can exchange their places");
  std::iter_swap(first, second);
  ChildrenChanged();
}

void TFmxObject::DeleteChildren() {
  // Works on a copy, because each child erases itself from FChildren as it is deleted or loses its
  // parent.
  const std::vector<TFmxObject*> children = FChildren;
  for (TFmxObject* child : children) {
    if (child->FreedWithParent())
      delete child;
    else
      child->SetParent(nullptr);
  }
}

void TFmxObject::BringToFront() {
  // The front is the end of the list and the back is index 0.
  if (FParent) FParent->MoveChild(this, FParent->ChildrenCount() - 1);
}

void TFmxObject::SendToBack() {
  if (FParent) FParent->MoveChild(this, 0);
}

void TFmxObject::AddObjectsToList(TList& AList) const {
  for (TFmxObject* child : FChildren) {
    // Each child is followed by all its descendants before the next sibling comes.
    AList.Add(child);
    child->AddObjectsToList(AList);
  }
}

TFmxObject* TFmxObject::Clone(TComponent* AOwner) const {
  const TClassInfo* info = ClassInfoOf(*this);
  // The class information must be for exactly this class; with that of an ancestor, the copy would
  // be an ancestor's instance and lack what the descendant adds.
  if (!info || info->Type() != typeid(*this)) throw EPropertyError(Format(SCannotCreateClass, {ClassName()}));
  std::unique_ptr<TObject> made(info->CreateInstance());
  auto* copy = dynamic_cast<TFmxObject*>(made.get());
  if (!copy) throw EPropertyError(Format(SCannotCreateClass, {ClassName()}));
  // Two pointers hold the copy until the release on the next line, and nothing between them can
  // throw. From then on an exception frees the unfinished copy.
  std::unique_ptr<TFmxObject> result(copy);
  made.release();
  for (const TPropInfo* prop : GetPropList(*info)) {
    // Event handlers and the Name are not copied, nor is a property that cannot be both read and
    // written.
    if (prop->Kind() == tkMethod || !prop->IsReadable() || !prop->IsWritable() || SameText(prop->Name, "Name"))
      continue;
    SetPropValue(*result, *prop, GetPropValue(*this, *prop, false));
  }
  // Children are cloned recursively in their order, each inserted into the same AOwner. Without an
  // owner the caller must see to freeing the result.
  for (const TFmxObject* child : FChildren) result->AddObject(child->Clone(AOwner));
  if (AOwner) AOwner->InsertComponent(result.get());
  return result.release();
}

TFmxObject* TFmxObject::FindStyleResource(std::string_view) const { return nullptr; }

void TFmxObject::AnimateFloat(std::string_view APropertyName, float NewValue, float Duration, TAnimationType AType,
                              TInterpolationType AInterpolation) {
  Animations().Start(APropertyName, false, NewValue, Duration, 0, AType, AInterpolation);
}

void TFmxObject::AnimateColor(std::string_view APropertyName, uint32_t NewValue, float Duration, TAnimationType AType,
                              TInterpolationType AInterpolation) {
  Animations().Start(APropertyName, true, NewValue, Duration, 0, AType, AInterpolation);
}

void TFmxObject::AnimateFloatDelay(std::string_view APropertyName, float NewValue, float Duration, float Delay,
                                   TAnimationType AType, TInterpolationType AInterpolation) {
  Animations().Start(APropertyName, false, NewValue, Duration, Delay, AType, AInterpolation);
}

void TFmxObject::AnimateFloatWait(std::string_view APropertyName, float NewValue, float Duration, TAnimationType AType,
                                  TInterpolationType AInterpolation) {
  // The guard becomes null if the animation is freed while messages are handled. The wait also
  // ends when the animation is stopped early or the application terminates, so the property need
  // not have reached NewValue on return.
  QPointer<QAbstractAnimation> running(
      Animations().Start(APropertyName, false, NewValue, Duration, 0, AType, AInterpolation));
  if (!running) return;  // set at once
  // The object may be freed by what runs meanwhile: only the guard is
  // looked at.
  while (running && running->state() != QAbstractAnimation::Stopped && !Application.Terminated())
    Application.HandleMessage();
}

void TFmxObject::StopPropertyAnimation(std::string_view APropertyName) {
  // Tests the pointer instead of calling Animations(), so that an object never animated does not
  // get a list just to find it empty.
  if (FAnimations) FAnimations->Stop(APropertyName);
}

bool TFmxObject::IsAnimating(std::string_view APropertyName) const {
  return FAnimations && FAnimations->Running(APropertyName);
}

}  // namespace quil
