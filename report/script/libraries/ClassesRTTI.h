#pragma once
// The base-classes library: the object root, persistence, collections,
// lists of references, string lists, streams, components, the UI's object
// tree, the script engine's own XML items and documents, and the geometry
// wrappers. It is the pattern the other libraries follow (ScriptLibrary.h).
//
// Safety: a script frees (Free) only what it owns (what it made, or was
// handed as its own) and the parts that leave their holders when freed
// (XML elements other than a document's root, collection items); anything
// else raises. What it puts into a tree of UI objects or XML elements goes
// to its new parent; a UI object it takes out of a tree becomes its own. Objects a string list holds are handed back
// only while alive.
#include <string>
#include <unordered_map>

#include "foundation/runtime/Component.h"
#include "report/script/Script.h"
#include "report/script/ScriptItems.h"

namespace quil {

// The library's marker component.
class TzkwClassesRTTI : public TComponent {
public:
  using TComponent::TComponent;
};

namespace zkw_iclassesrtti {

class TFunctions : public TzkwRTTIModule {
public:
  explicit TFunctions(TzkwScript* AScript);

  Variant CallMethod(TObject* Instance, const TClassInfo* ClassType, const std::string& MethodName,
                     TzkwMethodHelper& Caller);
  Variant GetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName);
  void SetProp(TObject* Instance, const TClassInfo* ClassType, const std::string& PropName, const Variant& Value);

private:
  Variant CallObject(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallCollection(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallList(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallStrings(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallStringList(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallStream(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallMemoryStream(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallFmxObject(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallXMLItem(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  Variant CallXMLDocument(TObject* Instance, const std::string& MethodName, TzkwMethodHelper& Caller);
  // Constructors of the bound classes.
  Variant Construct(TObject* Instance, const TClassInfo* ClassType, TzkwMethodHelper& Caller);
  // Free: see the header's comment.
  void Free(TObject& Object);

  // An object a string list holds: the object while it is alive, nil once
  // it was freed (the list keeps a plain pointer).
  Variant ListObject(TObject* Object);
  TObject* RememberListObject(TObject* Object);

  // The class infos the handlers compare ClassType with.
  const TClassInfo* FObject = nullptr;
  const TClassInfo* FPersistent = nullptr;
  const TClassInfo* FCollection = nullptr;
  const TClassInfo* FList = nullptr;
  const TClassInfo* FStrings = nullptr;
  const TClassInfo* FStringList = nullptr;
  const TClassInfo* FStream = nullptr;
  const TClassInfo* FFileStream = nullptr;
  const TClassInfo* FMemoryStream = nullptr;
  const TClassInfo* FComponent = nullptr;
  const TClassInfo* FFmxObject = nullptr;
  const TClassInfo* FXMLItem = nullptr;
  const TClassInfo* FXMLDocument = nullptr;

  // Every object seen going into or coming out of a string list.
  std::unordered_map<const TObject*, ObjectRef> FListObjects;
};

}  // namespace zkw_iclassesrtti

// Publishes the library's classes and adds its module to the list; takes it
// out again (if the list still exists).
void zkwStartClassesRTTI();
void zkwStopClassesRTTI();

}  // namespace quil
