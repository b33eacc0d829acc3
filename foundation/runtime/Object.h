#pragma once
// The root of the runtime's class tree: a virtual destructor and the class
// name, so lists can hold and free objects of any class. Every object is a
// LiveObject, so a Variant can refer to it through a checked handle.
#include <string>
#include <typeinfo>

#include "foundation/runtime/ObjectRegistry.h"

namespace quil {

class TObject : public LiveObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;

  // The name of the object's dynamic class without its namespace
  // ("TStringList"). Classes whose runtime name differs override it.
  virtual std::string ClassName() const;
};

// The C++ class name of a type as ClassName gives it: namespaces removed.
std::string ClassNameOf(const std::type_info& type);

}  // namespace quil
