#pragma once
// The run-time form of a name chain (x, s[3], a[i, j], Form1.Button1.Caption,
// TStringList.Create, Calc(x)): the compiler resolves every link to an item
// once; at run time the chain walks the links from left to right, feeding
// each link's value to the next as its object, evaluating arguments, calling
// procedures and methods, and finally reading the last link or assigning to
// it. Also here: script procedures with their private scripts and the value
// stack that makes recursion safe, the event objects through which platform
// events call script procedures, and set expressions.
#include <algorithm>
#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "report/script/ScriptItems.h"
#include "report/script/ScriptVarRec.h"

namespace quil {

namespace detail {
class TFlatBody;
}

class TzkwScript;
class TzkwXMLItem;

// One link: the item it designates and its argument expressions, one per
// formal parameter of the item.
class TzkwDesignatorItem : public TzkwItemList {
public:
  TzkwCustomVariable* Args(int Index) const { return static_cast<TzkwCustomVariable*>(Child(Index)); }

  // The following index bracket has supplied this link's arguments.
  bool Flag = false;
  TzkwCustomVariable* Ref = nullptr;
  std::string SourcePos;

private:
  friend class TzkwDesignator;
  // What Ref is, found on the first walk.
  enum TRefKind : signed char { rkUnknown, rkPlain, rkDesignator, rkProc, rkHelper };
  TRefKind FRefKind = rkUnknown;
};

enum TzkwDesignatorKind { dkOther, dkVariable, dkStringArray, dkArray };

class TzkwDesignator : public TzkwCustomVariable {
public:
  explicit TzkwDesignator(TzkwScript* AProgram);
  ~TzkwDesignator() override;

  Variant GetValue() override;
  void SetValue(const Variant& Value) override;
  // Takes over another chain's links (the two lists are swapped) and its
  // classification.
  void Borrow(TzkwDesignator* ADesignator);
  // Classifies the chain once its links are in place.
  void Finalize();
  TzkwDesignatorItem* Items(int Index) const { return static_cast<TzkwDesignatorItem*>(Child(Index)); }

  TzkwDesignatorKind Kind = dkOther;
  TzkwScript* MainProg;
  TzkwScript* Prog;
  // The index of a character, or an array's element accessor.
  TzkwCustomVariable* Ref1 = nullptr;
  // The link that holds an array element's indices.
  TzkwDesignatorItem* Ref2 = nullptr;
  // The chain's intermediate form, kept to compile it when it is first used.
  std::unique_ptr<TzkwXMLItem> LateBindingXmlSource;

protected:
  virtual Variant DoGetValue();
  virtual void DoSetValue(const Variant& Value);

private:
  // Builds a chain left for late binding, at its first use.
  void Rebind();
  Variant Walk(const Variant* Assigned);

protected:
  // Evaluates the link's arguments, every one before any parameter of R
  // takes its value (an argument may read the parameters of the procedure
  // it is passed to); then the parameters.
  static void PassArguments(TzkwDesignatorItem* Link, TzkwCustomVariable* R);
  // Var parameters hand their values to the link's argument expressions.
  static void ReturnVarParams(TzkwDesignatorItem* Link, TzkwCustomVariable* R);
};

// A chain that is a call of a script procedure and nothing more (Calc(x)):
// the walk of its one link, without the general walk's dispatch.
class TzkwCallDesignator : public TzkwDesignator {
public:
  using TzkwDesignator::TzkwDesignator;

  // Its arguments only read values (constants, variables without a get
  // callback, operators on them) and no parameter is a var parameter.
  bool ArgumentsOnlyRead = false;

  // GetValue, a 32-bit integer result of a recursive call given in I
  // without making a value (true); any other result in Out.
  bool IntValue(int& I, Variant& Out);

protected:
  Variant DoGetValue() override;

private:
  bool CallInto(Variant& Out, int* Int);
};

// A chain that is a call of a method of no object (a function the library
// registered: IntToStr(x)): the walk of its one link.
class TzkwMethodCallDesignator : public TzkwDesignator {
public:
  using TzkwDesignator::TzkwDesignator;

  // Its arguments only read values, no parameter is a var parameter and the
  // method takes its arguments as they are (no macro): each is made in its
  // parameter, none can change another's.
  bool ArgumentsInPlace = false;

protected:
  Variant DoGetValue() override;
};

class TzkwVariableDesignator : public TzkwDesignator {
public:
  using TzkwDesignator::TzkwDesignator;

protected:
  Variant DoGetValue() override;
  void DoSetValue(const Variant& Value) override;
};

class TzkwStringDesignator : public TzkwDesignator {
public:
  using TzkwDesignator::TzkwDesignator;

protected:
  Variant DoGetValue() override;
  void DoSetValue(const Variant& Value) override;
};

class TzkwArrayDesignator : public TzkwDesignator {
public:
  using TzkwDesignator::TzkwDesignator;

protected:
  Variant DoGetValue() override;
  void DoSetValue(const Variant& Value) override;

private:
  void PrepareAccessor();
};

// One saved value of a procedure's local or parameter.
struct TzkwLocalVariablesHelper {
  Variant Value;
  TzkwCustomVariable* VariableLink = nullptr;
};

class TzkwProcVariable : public TzkwCustomVariable {
public:
  TzkwProcVariable(std::string_view AName, TzkwVarType ATyp, std::string_view ATypeName, TzkwScript* AParent,
                   bool AIsFunc);
  ~TzkwProcVariable() override;

  // Calls the procedure; the parameters already hold the arguments.
  Variant GetValue() override;
  // GetValue into Out, a value the caller made. Given Int, a Result of a
  // recursive call that is a 32-bit integer goes there instead (true), read
  // where the call left it.
  bool Call(Variant& Out, int* Int = nullptr) {
    CheckStackRemains();
    return Run(Out, Int);
  }
  // A recursive call whose arguments (Link's) only read: they are made in
  // the slots of the parameters of the frame the call runs in, then the
  // call runs as Call does. -1 when the parameters must be given their
  // values one by one (set callbacks, read-only or var parameters), having
  // done nothing; else whether an integer went to Int.
  int CallInNewFrame(TzkwDesignatorItem* Link, bool ANeedResult, Variant& Out, int* Int);
  // CallInNewFrame for callers that make the arguments themselves:
  // Fill(K, Slot) gives the K-th of Arguments its value in the new frame.
  template <class TFill>
  int CallFilling(int Arguments, TFill&& Fill, bool ANeedResult, Variant& Out, int* Int) {
    Variant* frame = NewFrame();
    if (!frame) return -1;
    // Made before the frame is entered: they read the calling call's values.
    const int count = std::min(Count(), Arguments);
    int k = 0;
    try {
      for (; k < count; ++k) Fill(k, frame[FParamSlots[static_cast<size_t>(k)]]);
    } catch (...) {
      DropFrame(frame, k);
      throw;
    }
    return RunInFrame(frame, ANeedResult, Out, Int);
  }
  // Before a call made while the procedure runs (recursion), ahead of its
  // arguments: the locals and parameters get a new frame holding their
  // current values, which the call works in. The mark for LeaveFrame.
  // CallFillsItsSlots: the arguments are in hand and go to the parameters
  // at once, so the frame need not copy the parameters or Result.
  int EnterFrame(bool CallFillsItsSlots = false);
  // After that call, also when it failed: its frame goes and the calling
  // call's values are back, as RestoreLocalVariables gives them back.
  void LeaveFrame(int Mark, bool SkipVarParams, TzkwDesignatorItem* DItem);
  // Pushes the current values of the locals and parameters; the frame's index.
  int SaveLocalVariables();
  // Pops a frame, writing its values back (var parameters keep theirs when
  // SkipVarParams); with a link, the var parameters' values go to the link's
  // argument expressions.
  void RestoreLocalVariables(int StackIndex, bool SkipVarParams, TzkwDesignatorItem* DItem);

  bool Executing = false;
  bool IsFunc;
  TzkwScript* Prog;
  // The saved values of every frame written back through the items, one
  // after another: for procedures whose locals have set callbacks, which
  // see every value given back.
  std::vector<TzkwLocalVariablesHelper> VarsStack;

  // Whether bodies are run in their flat form when they have one; off, every
  // body runs as its statement tree (for comparing the two).
  static void SetFlatBodies(bool Enabled);
  static bool FlatBodies();

private:
  // Call, the stack checked already.
  bool Run(Variant& Out, int* Int);
  // The steps of CallFilling: the frame whose parameter slots are filled,
  // nullptr when the parameters must be given their values one by one; the
  // call in it; a frame whose filling failed given back, with the number
  // of arguments made.
  Variant* NewFrame();
  int RunInFrame(Variant* Frame, bool ANeedResult, Variant& Out, int* Int);
  void DropFrame(Variant* Frame, int Made);
  // The body in flat form, made at the first call; nullptr when the body
  // has a statement it does not take.
  std::unique_ptr<detail::TFlatBody> FFlat;
  bool FFlatTried = false;
  static void CheckStackRemains();
  // What storing a value through a slot's item may convert.
  enum TSlotKind : signed char { skKeep, skInt, skBool, skFloat, skUString, skInt64, skText };
  // Finds the locals and parameters again when the script's table changed
  // size; not while a frame is in use.
  void RefreshSlots();
  // After a frame at FDepth ended: text and arrays in it go, and the calling
  // call's values are back in their items' kinds.
  void EndFrame(Variant* Frame);
  bool SlotsHaveCallbacks() const;

  // Where each frame starts in VarsStack.
  std::vector<size_t> FFrames;
  // The locals and parameters, in table order: the slots of a frame.
  std::vector<TzkwCustomVariable*> FStorage;
  std::vector<char> FStorageIsVarParam;
  std::vector<char> FFilledByCall;
  std::vector<TSlotKind> FSlotKinds;
  // The slots whose kind a stored value may need converting to.
  std::vector<size_t> FConverting;
  // The slots a call does not fill, which a frame starts with the calling
  // call's values in.
  std::vector<size_t> FInherited;
  std::vector<int> FParamSlots;
  // Every parameter has a slot, without set callback, read-only or var mark.
  bool FPlainParams = false;
  int FStorageCount = -1;
  bool FHasVarParams = false;
  Variant FResultZero;
  // The frame the items read and write, and the frames of the calls in
  // progress, one per depth of recursion, kept for the next calls that deep
  // (their slots never move while a deeper call comes and goes).
  TzkwFrame FFrame;
  std::vector<std::unique_ptr<Variant[]>> FFramePool;
  size_t FFrameSize = 0;
  int FDepth = 0;
};

// The adapter between a platform event and a script procedure. Each adapter
// class gives the event's handler (GetMethod: a std::function of the event
// property's type) and calls CallHandler with the event's arguments.
class TzkwCustomEvent : public TObject {
public:
  TzkwCustomEvent(TObject* AObject, TzkwProcVariable* AHandler) : Handler(AHandler), Instance(AObject) {}
  virtual std::any GetMethod() = 0;
  // Runs the procedure with the arguments; var parameters keep the values
  // the procedure left in them, for the adapter to read back. The list must
  // have one argument per parameter.
  void CallHandler(const TzkwVarRecs& Params);

  TzkwProcVariable* Handler;
  TObject* Instance;
};

// Elements, with an empty entry between the two bounds of a range.
class TzkwSetExpression : public TzkwCustomVariable {
public:
  TzkwSetExpression();
  // A variant array of the elements' values, Null for a range marker.
  Variant GetValue() override;
  bool Check(const Variant& Value);
  TzkwCustomVariable* Items(int Index) const { return static_cast<TzkwCustomVariable*>(Child(Index)); }
  // A nil entry marks a range.
  void AddEntry(TzkwCustomVariable* Entry) { FItems.push_back(Entry); }
};

}  // namespace quil
