#pragma once
// The adapters between the typed events of controls and forms and script
// procedures: one class per event signature, one instance per binding. The
// control calls the adapter's handler; the adapter passes the arguments on
// as script values (objects as references, ordinals as integers, the shift
// state as a bit mask, coordinates as floats), runs the procedure, and
// copies the values a handler may change back into the event's reference
// parameters. Records and drag data travel as temporary objects, freed when
// the procedure returns: a script must not keep them.
//
// A procedure bound to an event must declare exactly the event's
// parameters; another count is refused when it is assigned.
#include <any>
#include <memory>
#include <string>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/StringList.h"
#include "platform/ui/Events.h"
#include "report/script/ScriptDesignator.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The drag record as a script object: Source, Data and the list of Files.
class TzkwDragObject : public TPersistent {
public:
  TzkwDragObject() = default;
  explicit TzkwDragObject(const TDragObject& aDragObj);

  // A copy of the record with the file names the script left in Files.
  TDragObject GetRect() const;
  // The record itself, its file names refreshed from Files.
  TDragObject* GetRectP();

  TObject* Source() const { return FDragObj.Source; }
  const Variant& Data() const { return FDragObj.Data; }
  TStringList& Files() { return FFiles; }
  const TStringList& Files() const { return FFiles; }

private:
  TDragObject FDragObj;
  TStringList FFiles;
};

// What every adapter shares: the check of the procedure's parameter count.
class TzkwEventAdapter : public TzkwCustomEvent {
protected:
  TzkwEventAdapter(TObject* AObject, TzkwProcVariable* AHandler, int ParamCount);
};

class TzkwNotifyEvent : public TzkwEventAdapter {
public:
  TzkwNotifyEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 1) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender);
};

class TzkwMouseEvent : public TzkwEventAdapter {
public:
  TzkwMouseEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 5) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, TMouseButton Button, TShiftState Shift, float X, float Y);
};

class TzkwMouseMoveEvent : public TzkwEventAdapter {
public:
  TzkwMouseMoveEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 4) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, TShiftState Shift, float X, float Y);
};

class TzkwMouseWheelEvent : public TzkwEventAdapter {
public:
  TzkwMouseWheelEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 4) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, TShiftState Shift, int WheelDelta, bool& Handled);
};

// KeyChar reaches the procedure as a one-character text (empty for none)
// and comes back from a one-character text as that character, from a
// number as the character of that code.
class TzkwKeyEvent : public TzkwEventAdapter {
public:
  TzkwKeyEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 4) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, uint16_t& Key, char32_t& KeyChar, TShiftState Shift);
};

// The action is the close action's ordinal (caNone 0 .. caMinimize 3).
class TzkwCloseEvent : public TzkwEventAdapter {
public:
  TzkwCloseEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 2) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, int& Action);
};

class TzkwCloseQueryEvent : public TzkwEventAdapter {
public:
  TzkwCloseQueryEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 2) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, bool& CanClose);
};

class TzkwCanFocusEvent : public TzkwEventAdapter {
public:
  TzkwCanFocusEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 2) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, bool& ACanFocus);
};

class TzkwOnPaintEvent : public TzkwEventAdapter {
public:
  TzkwOnPaintEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 3) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, TCanvas* Canvas, const TRectF& ARect);
};

class TzkwDragOverEvent : public TzkwEventAdapter {
public:
  TzkwDragOverEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 4) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, const TDragObject& Data, const TPointF& Point, bool& Accept);
};

class TzkwDragDropEvent : public TzkwEventAdapter {
public:
  TzkwDragDropEvent(TObject* AObject, TzkwProcVariable* AHandler) : TzkwEventAdapter(AObject, AHandler, 3) {}
  std::any GetMethod() override;
  void DoEvent(TObject* Sender, const TDragObject& Data, const TPointF& Point);
};

// The maker an event member is registered with.
template <class A>
TzkwEventClass zkwEventClass() {
  return [](TObject* AObject, TzkwProcVariable* AHandler) -> TzkwCustomEvent* { return new A(AObject, AHandler); };
}

// Publishes TzkwDragObject (once).
void zkwPublishDragObject();

}  // namespace quil
