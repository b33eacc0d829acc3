// The UI object tree: parents and children, order, removal and freeing,
// clones through the class registry, controls following their parents, and
// animated properties under a stepped animation clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/runtime/Properties.h"
#include "platform/ui/FmxObject.h"
#include "platform/ui/Forms.h"
#include "tests/common/Errors.h"
#include "tests/common/SteppedAnimations.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil {
namespace {

// An object with published properties of the kinds animations and clones
// meet.
class TGauge : public TFmxObject {
public:
  using TFmxObject::TFmxObject;
  float FLevel = 0;
  int FWidth = 10;
  int64_t FColor = 0xFF000000;
  std::string FCaption;
  // A plain pointer that TGauge never frees. Published as an object property, it lets a path such
  // as "Needle.Level" reach another gauge, and a clone copies the pointer, not the gauge behind
  // it.
  TGauge* FNeedle = nullptr;
  // Counts calls of SetLevel only. Tests that assign FLevel directly do not raise it, and the
  // other properties are published as bare fields, so writes to them go uncounted.
  int Writes = 0;

  float Level() const { return FLevel; }
  void SetLevel(float Value) {
    FLevel = Value;
    ++Writes;
  }
};

// Left out of Publish on purpose of the clone test: with no registry entry, Clone has nothing to
// create it from and throws.
class TUnpublished : public TFmxObject {};

class TFixedObject : public TFmxObject {
public:
  // The only constructor needs an argument, so the class can be published and still not be created
  // by the registry. Clone must report that with the class's name.
  explicit TFixedObject(int) {}
};

// The function-local static runs the registration once per process, however many tests call this.
// The two registrations are joined by &&, so the second runs only if the first gives true. A
// property's name here is the one that AnimateFloat and AnimateColor look up.
void Publish() {
  static const bool done = PublishedClass<TGauge>("TGauge", "TFmxObject")
                               .Property("Level", &TGauge::Level, &TGauge::SetLevel)
                               .Property("Width", &TGauge::FWidth)
                               .Property("Color", &TGauge::FColor)
                               .Property("Caption", &TGauge::FCaption)
                               .Property("Needle", &TGauge::FNeedle)
                               .Type(ClassType("TGauge")) &&
                           PublishedClass<TFixedObject>("TFixedObject", "TFmxObject");
  (void)done;
}

// Puts a space after each name, the last included, so expected strings end in a space.
std::string Names(const TFmxObject& parent) {
  std::string names;
  for (int i = 0; i < parent.ChildrenCount(); ++i) names += parent.Children(i)->Name() + " ";
  return names;
}

// Returns its argument so that an object can be created and named in one expression. It takes no
// ownership: the object is the caller's until a parent gets it.
TFmxObject* Named(TFmxObject* object, const std::string& name) {
  object->SetName(name);
  return object;
}

TEST(FmxObject, ChildrenInOrderWithIndexes) {
  TFmxObject root;
  TFmxObject* a = Named(new TFmxObject, "a");
  TFmxObject* b = Named(new TFmxObject, "b");
  TFmxObject* c = Named(new TFmxObject, "c");
  root.AddObject(a);
  root.AddObject(b);
  root.InsertObject(0, c);
  EXPECT_EQ(Names(root), "c a b ");
  EXPECT_EQ(a->Parent(), &root);
  EXPECT_EQ(a->Index(), 1);
  EXPECT_EQ(root.Index(), -1);
  // Moves b from the last place to the first and shifts the others up: "c a b" becomes "b c a".
  b->SetIndex(0);
  EXPECT_EQ(Names(root), "b c a ");
  // Only the two named children trade places, here the first and the last; c stays in the middle.
  root.Exchange(b, a);
  EXPECT_EQ(Names(root), "a c b ");
  // Front is the end of the list and back is index 0, so BringToFront gives the highest index.
  a->BringToFront();
  EXPECT_EQ(Names(root), "c b a ");
  a->SendToBack();
  EXPECT_EQ(Names(root), "a c b ");
  root.AddObject(a);  // a child already: to the front
  EXPECT_EQ(Names(root), "c b a ");
  // Inserting an object that is already a child moves it: a goes from index 2 to 1 and the count
  // stays at 3.
  root.InsertObject(1, a);
  EXPECT_EQ(Names(root), "c a b ");
  root.AddObject(nullptr);
  EXPECT_EQ(root.ChildrenCount(), 3);
  TFmxObject lone;
  // Without a parent there is no order to change, so both calls do nothing and Index stays -1.
  lone.SetIndex(3);
  lone.BringToFront();
  EXPECT_EQ(lone.Index(), -1);
}

TEST(FmxObject, RemovingLetsGoAndFreeingTakesOut) {
  TFmxObject root, other;
  auto* a = Named(new TFmxObject, "a");
  auto* b = Named(new TFmxObject, "b");
  auto* c = Named(new TFmxObject, "c");
  root.AddObject(a);
  root.AddObject(b);
  root.AddObject(c);
  root.RemoveObject(&other);  // a stranger: nothing
  root.RemoveObject(b);
  EXPECT_EQ(b->Parent(), nullptr);
  EXPECT_EQ(Names(root), "a c ");
  // Removal by index lets a go without freeing it; the test still holds the pointer and uses it
  // again below.
  root.RemoveObject(0);
  EXPECT_EQ(Names(root), "c ");
  EXPECT_EQ(test::MessageOf([&] { root.RemoveObject(5); }), "List index out of bounds (5)");
  delete c;
  EXPECT_EQ(root.ChildrenCount(), 0);
  // Both objects were let go above and have no parent. Chaining b under a and a under root lets
  // the one DeleteChildren call free them both.
  b->SetParent(a);
  a->SetParent(&root);
  // Taken while b is alive, because the raw pointer says nothing once the object is freed.
  const ObjectRef childRef(b);
  root.DeleteChildren();
  EXPECT_EQ(root.ChildrenCount(), 0);
  EXPECT_FALSE(childRef.IsAlive());  // freed with its parent
}

TEST(FmxObject, RefusesCyclesAndStrangersToExchange) {
  TFmxObject root;
  auto* child = new TFmxObject;
  auto* grandchild = new TFmxObject;
  root.AddObject(child);
  child->AddObject(grandchild);
  EXPECT_THROW(root.SetParent(grandchild), EInvalidOperation);
  EXPECT_THROW(grandchild->AddObject(&root), EInvalidOperation);
  EXPECT_THROW(root.SetParent(&root), EInvalidOperation);
  EXPECT_EQ(root.Parent(), nullptr);
  TFmxObject stranger;
  EXPECT_THROW(root.Exchange(child, &stranger), EListError);
  EXPECT_THROW(root.Exchange(child, nullptr), EListError);
  // The index is checked before the object is attached: root has one child, so 3 is refused and
  // the stranger is left without a parent.
  EXPECT_EQ(test::MessageOf([&] { root.InsertObject(3, &stranger); }), "List index out of bounds (3)");
  EXPECT_EQ(stranger.Parent(), nullptr);
}

TEST(FmxObject, OwnerAndParentAreSeparate) {
  auto owner = std::make_unique<TComponent>();
  TFmxObject root;
  auto* child = new TFmxObject(owner.get());
  root.AddObject(child);
  owner.reset();  // the owner frees it: it leaves its parent
  EXPECT_EQ(root.ChildrenCount(), 0);
  // Declared outside the block so that it outlives the parent. If the freed child stayed in its
  // list, keeper would free it a second time.
  TComponent keeper;
  auto* owned = new TFmxObject(&keeper);
  {
    TFmxObject parent;
    parent.AddObject(owned);
  }  // the parent frees it: it leaves its owner
  EXPECT_EQ(keeper.ComponentCount(), 0);
}

TEST(FmxObject, AddObjectsToListWalksTheDescendants) {
  TFmxObject root;
  auto* a = Named(new TFmxObject, "a");
  auto* a1 = Named(new TFmxObject, "a1");
  auto* b = Named(new TFmxObject, "b");
  root.AddObject(a);
  a->AddObject(a1);
  root.AddObject(b);
  TList list;
  // Depth first, each object before its own children, and root itself is not listed.
  root.AddObjectsToList(list);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], a);
  EXPECT_EQ(list[1], a1);
  EXPECT_EQ(list[2], b);
  EXPECT_EQ(root.FindStyleResource("background"), nullptr);
}

TEST(FmxObject, ClonesThroughTheRegistry) {
  Publish();
  TComponent owner;
  TGauge gauge;
  gauge.SetName("Main");
  gauge.SetTag(7);
  gauge.FLevel = 2.5f;
  gauge.FCaption = "speed";
  TGauge needle;
  gauge.FNeedle = &needle;
  auto* part = new TGauge;
  part->FWidth = 3;
  gauge.AddObject(part);
  // The copy is a new TGauge with the tag, the published values and copies of the children, all
  // under the given owner. The name is not carried over.
  TFmxObject* copy = gauge.Clone(&owner);
  auto* typed = dynamic_cast<TGauge*>(copy);
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(copy->Owner(), &owner);
  EXPECT_EQ(copy->Name(), "");
  EXPECT_EQ(copy->Tag(), 7);
  EXPECT_EQ(typed->FLevel, 2.5f);
  EXPECT_EQ(typed->FCaption, "speed");
  EXPECT_EQ(typed->FNeedle, &needle);
  ASSERT_EQ(copy->ChildrenCount(), 1);
  EXPECT_NE(copy->Children(0), part);
  EXPECT_EQ(dynamic_cast<TGauge*>(copy->Children(0))->FWidth, 3);
  EXPECT_EQ(copy->Children(0)->Owner(), &owner);
  // With no owner the caller must free the clone, which then frees its own cloned child.
  const std::unique_ptr<TFmxObject> unowned(gauge.Clone(nullptr));
  EXPECT_EQ(unowned->Owner(), nullptr);
  TFixedObject fixed(1);
  EXPECT_EQ(test::MessageOf([&] { fixed.Clone(nullptr); }), "Cannot create an instance of TFixedObject");
  TUnpublished unpublished;
  EXPECT_EQ(test::MessageOf([&] { unpublished.Clone(nullptr); }), "Cannot create an instance of TUnpublished");
}

class FmxAnimation : public test::UiTest {
protected:
  void SetUp() override { Publish(); }
};

TEST_F(FmxAnimation, FloatsFollowTheEasingCurve) {
  // Time moves only when Step is called, in milliseconds, so the values in between can be checked
  // exactly.
  test::SteppedAnimations clock;
  TGauge gauge;
  gauge.FLevel = 10;
  gauge.AnimateFloat("Level", 20, 1.0f, atIn, itLinear);
  // Property names are matched without regard to case.
  EXPECT_TRUE(gauge.IsAnimating("level"));
  clock.Step(250);
  EXPECT_FLOAT_EQ(gauge.FLevel, 12.5f);
  clock.Step(750);
  EXPECT_FLOAT_EQ(gauge.FLevel, 20);
  EXPECT_FALSE(gauge.IsAnimating("Level"));

  gauge.AnimateFloat("Level", 30, 1.0f, atIn, itQuadratic);
  clock.Step(500);
  EXPECT_FLOAT_EQ(gauge.FLevel, 22.5f);  // 20 + 10 * 0.5^2
  // Starts while Level is halfway, so each later step moves both animations, and they end 500 ms
  // apart.
  gauge.AnimateFloat("Width", 20, 1.0f, atOut, itQuadratic);
  clock.Step(500);
  // The curve gives 17.5, which is rounded to 18 rather than cut to 17.
  EXPECT_EQ(gauge.FWidth, 18);  // 10 + 10 * (1 - 0.5^2), an integer property
  clock.Step(500);
  EXPECT_FLOAT_EQ(gauge.FLevel, 30);
  EXPECT_EQ(gauge.FWidth, 20);
}

TEST_F(FmxAnimation, ColoursMixChannelByChannel) {
  test::SteppedAnimations clock;
  TGauge gauge;
  gauge.FColor = 0xFF000000;
  gauge.AnimateColor("Color", 0x80FF4020, 2.0f, atIn, itLinear);
  clock.Step(1000);
  // Halfway, each channel is mixed alone: alpha from FF to 80 gives C0, red from 00 to FF gives
  // 80, green 20 and blue 10, with halves such as 127.5 rounded to 128.
  EXPECT_EQ(gauge.FColor, 0xC0802010);
  clock.Step(1000);
  EXPECT_EQ(gauge.FColor, 0x80FF4020);
}

TEST_F(FmxAnimation, DelaysStopsAndReplacements) {
  test::SteppedAnimations clock;
  TGauge gauge;
  gauge.AnimateFloatDelay("Level", 100, 1.0f, 0.5f, atIn, itLinear);
  gauge.FLevel = 50;  // the start is read when the delay is over
  clock.Step(500);
  EXPECT_TRUE(gauge.IsAnimating("Level"));
  clock.Step(500);
  // The first 500 ms went on the delay. Half of the one-second run from 50 to 100 then gives 75.
  EXPECT_FLOAT_EQ(gauge.FLevel, 75);
  gauge.StopPropertyAnimation("LEVEL");
  EXPECT_FALSE(gauge.IsAnimating("Level"));
  clock.Step(500);
  EXPECT_FLOAT_EQ(gauge.FLevel, 75);  // stopped where it was

  gauge.AnimateFloat("Level", 175, 1.0f);
  clock.Step(500);
  // The new run starts from the value reached, 75 + 100 * 0.5 = 125, so half of the way to 0 is
  // 62.5.
  gauge.AnimateFloat("Level", 0, 1.0f);  // replaces the running one, from 125
  clock.Step(500);
  EXPECT_FLOAT_EQ(gauge.FLevel, 62.5f);
  clock.Step(2000);
  EXPECT_FLOAT_EQ(gauge.FLevel, 0);
}

TEST_F(FmxAnimation, NoDurationSetsAtOnce) {
  TGauge gauge;
  // A duration of zero or less writes the target during the call, so this test needs no stepped
  // clock.
  gauge.AnimateFloat("Level", 4, 0);
  EXPECT_FLOAT_EQ(gauge.FLevel, 4);
  gauge.AnimateColor("Color", 0x11223344, -1);
  EXPECT_EQ(gauge.FColor, 0x11223344);
  EXPECT_FALSE(gauge.IsAnimating("Level"));
  gauge.AnimateFloatWait("Level", 6, 0);
  EXPECT_FLOAT_EQ(gauge.FLevel, 6);
}

TEST_F(FmxAnimation, PathsReachIntoObjects) {
  test::SteppedAnimations clock;
  TGauge gauge, needle;
  gauge.FNeedle = &needle;
  // The part before the dot is read as an object and the last name is animated on that object, so
  // needle changes, not gauge.
  gauge.AnimateFloat("Needle.Level", 8, 1.0f);
  clock.Step(1000);
  EXPECT_FLOAT_EQ(needle.FLevel, 8);
}

TEST_F(FmxAnimation, BadPropertiesAndOrdinals) {
  TGauge gauge;
  EXPECT_EQ(test::MessageOf([&] { gauge.AnimateFloat("Speed", 1, 1); }), "Property Speed does not exist");
  EXPECT_EQ(test::MessageOf([&] { gauge.AnimateFloat("Needle.Level", 1, 1); }),
            "Property Needle.Level does not exist");  // no needle
  EXPECT_EQ(test::MessageOf([&] { gauge.AnimateFloat("Caption", 1, 1); }), "Invalid property type: string");
  EXPECT_EQ(test::MessageOf([&] { gauge.AnimateFloat("Level", 1, 1, static_cast<TAnimationType>(3)); }),
            "Invalid animation type: 3");
  EXPECT_EQ(test::MessageOf([&] { gauge.AnimateFloat("Level", 1, 1, atIn, static_cast<TInterpolationType>(11)); }),
            "Invalid interpolation type: 11");
  // The refused calls throw before anything is started, so no animation is left behind.
  EXPECT_FALSE(gauge.IsAnimating("Level"));
}

TEST_F(FmxAnimation, WaitProcessesMessagesUntilDone) {
  test::SteppedAnimations clock(100);
  TGauge gauge;
  // Returns only when the animation has ended, so the test cannot step the clock itself. The count
  // of writes shows that Level passed through values on the way instead of being set at once.
  gauge.AnimateFloatWait("Level", 40, 1.0f, atInOut, itBounce);
  EXPECT_FLOAT_EQ(gauge.FLevel, 40);
  EXPECT_GE(gauge.Writes, 10);
  EXPECT_FALSE(gauge.IsAnimating("Level"));
}

TEST_F(FmxAnimation, FreeingTheObjectEndsItsAnimations) {
  test::SteppedAnimations clock;
  auto gauge = std::make_unique<TGauge>();
  gauge->AnimateFloat("Level", 10, 1.0f);
  // Still in its delay when the gauge is freed, so waiting animations must be dropped as well as
  // running ones.
  gauge->AnimateFloatDelay("Width", 10, 1.0f, 1.0f);
  gauge.reset();
  clock.Step(2000);  // nothing left to write into
  SUCCEED();
}

// Controls are objects of the tree: their widgets follow the parent.
TEST_F(FmxAnimation, ControlsFollowTheirParents) {
  TForm form;
  TPanel left(form), right(form);
  TButton button(left);
  EXPECT_EQ(button.Parent(), &left);
  EXPECT_EQ(button.Widget()->parentWidget(), left.Widget());
  EXPECT_EQ(form.ChildrenCount(), 2);
  button.SetParent(&right);
  EXPECT_EQ(button.Widget()->parentWidget(), right.Widget());
  EXPECT_EQ(left.ChildrenCount(), 0);
  // A plain tree object has no widget to hold the button's, so the button reads as having no
  // parent and its widget is detached.
  TFmxObject plain;
  button.SetParent(&plain);
  EXPECT_EQ(button.Parent(), nullptr);
  EXPECT_EQ(button.Widget()->parentWidget(), nullptr);
  plain.RemoveObject(&button);
  button.SetParent(&left);
  EXPECT_EQ(button.Widget()->parentWidget(), left.Widget());
  right.SetAlign(TAlignLayout::Client);
  left.SetAlign(TAlignLayout::Left);
  left.BringToFront();
  // left was created first, at index 0; brought to the front it is the last of the two.
  EXPECT_EQ(form.Children(1), &left);
  // Deleting a control's children lets them go without freeing them.
  left.DeleteChildren();
  // The button is a local variable, so freeing it with the children would destroy it twice.
  EXPECT_EQ(button.Parent(), nullptr);
}

}  // namespace
}  // namespace quil
