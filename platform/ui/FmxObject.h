#pragma once
// The object tree under the UI layer's controls and forms: a component with
// a parent and ordered children (the first child is at the back, the last
// at the front), copied through the class registry, and with animated
// published properties.
//
// Lifetime: a parent frees its children when it is freed or when its
// children are deleted, except children that say otherwise (controls, which
// belong to their form classes and are only let go). Freeing a child takes
// it out of its parent. The owner, as for every component, is separate.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/List.h"

namespace quil {

// Where an animation's easing acts.
enum TAnimationType : int { atIn, atOut, atInOut };
// The easing curve of an animation.
enum TInterpolationType : int {
  itLinear,
  itQuadratic,
  itCubic,
  itQuartic,
  itQuintic,
  itSinusoidal,
  itExponential,
  itCircular,
  itElastic,
  itBack,
  itBounce
};

namespace ui {
class TAnimations;
}

class TFmxObject : public TComponent {
public:
  explicit TFmxObject(TComponent* AOwner = nullptr);
  ~TFmxObject() override;

  // --- The tree ----------------------------------------------------------------
  TFmxObject* Parent() const { return FParent; }
  // Leaves the current parent (if any) for the front of Value (if any).
  // EInvalidOperation when Value is this object or one of its descendants,
  // or when freeing this object would free Value (one of them owns it).
  void SetParent(TFmxObject* Value);
  int ChildrenCount() const { return static_cast<int>(FChildren.size()); }
  // EListError "List index out of bounds (<index>)" outside the children.
  TFmxObject* Children(int Index) const;
  // The position among the parent's children, -1 without a parent.
  int Index() const;
  // Moves the object among its parent's children (nothing without one).
  void SetIndex(int Value);

  // Makes AObject a child here, at the front or at Index (0..ChildrenCount);
  // a null object is ignored.
  void AddObject(TFmxObject* AObject);
  void InsertObject(int Index, TFmxObject* AObject);
  // Lets a child go (it is not freed): by object (a stranger is ignored) or
  // by position.
  void RemoveObject(TFmxObject* AObject);
  void RemoveObject(int Index);
  // Swaps the places of two children; EListError for an object that is no
  // child here.
  void Exchange(TFmxObject* AObject1, TFmxObject* AObject2);
  // Frees every child (or lets go those that are not freed with a parent).
  void DeleteChildren();
  void BringToFront();
  void SendToBack();
  // Appends every descendant, each child followed by its own descendants.
  void AddObjectsToList(TList& AList) const;

  // A copy of the object and of its children, made through the class
  // registry (EPropertyError "Cannot create an instance of <class>" for a
  // class registered without a factory, or not registered itself), with
  // every published property but Name copied, owned by AOwner.
  TFmxObject* Clone(TComponent* AOwner) const;
  // The style resource of that name: there are no style resources here, so
  // always null.
  TFmxObject* FindStyleResource(std::string_view AStyleLookup) const;

  // --- Animations ---------------------------------------------------------------
  // A published property (a path such as "Font.Size" reaches into objects)
  // goes from its current value to NewValue in Duration seconds along the
  // easing curve; a new animation of a property replaces a running one. A
  // duration of 0 or less sets the value at once. The property changes as
  // the UI's animation clock ticks, so only while messages are processed.
  // EPropertyError for an unknown property, EArgumentOutOfRangeException for
  // an ordinal beyond the enumerations.
  void AnimateFloat(std::string_view APropertyName, float NewValue, float Duration = 0.2f, TAnimationType AType = atIn,
                    TInterpolationType AInterpolation = itLinear);
  // Each channel of an ARGB colour goes its own way.
  void AnimateColor(std::string_view APropertyName, uint32_t NewValue, float Duration = 0.2f,
                    TAnimationType AType = atIn, TInterpolationType AInterpolation = itLinear);
  // Starts after Delay seconds, from the value the property has then.
  void AnimateFloatDelay(std::string_view APropertyName, float NewValue, float Duration = 0.2f, float Delay = 0.0f,
                         TAnimationType AType = atIn, TInterpolationType AInterpolation = itLinear);
  // Returns when the animation is over, processing messages meanwhile (or
  // when the application terminates, or the object is freed).
  void AnimateFloatWait(std::string_view APropertyName, float NewValue, float Duration = 0.2f,
                        TAnimationType AType = atIn, TInterpolationType AInterpolation = itLinear);
  // Stops the property's animations where they are.
  void StopPropertyAnimation(std::string_view APropertyName);
  // Whether an animation of the property is running or waiting for its delay.
  bool IsAnimating(std::string_view APropertyName) const;

  // Whether a parent frees this object with itself.
  virtual bool FreedWithParent() const { return true; }

protected:
  // The children freed with their parent.
  void AppendFreedWith(std::vector<TComponent*>& List) const override;
  // After the object went to another parent (or to none).
  virtual void ParentChanged() {}
  // After a child came, went or moved.
  virtual void ChildrenChanged() {}

private:
  void Detach();
  void MoveChild(TFmxObject* Child, int NewIndex);
  ui::TAnimations& Animations();

  TFmxObject* FParent = nullptr;
  std::vector<TFmxObject*> FChildren;
  std::unique_ptr<ui::TAnimations> FAnimations;
};

}  // namespace quil
