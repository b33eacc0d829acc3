#pragma once
// The template serializer: report objects to report XML and back through
// their published properties alone. A template is one element per object,
// named after its class and nested as the tree is; an element's attributes
// are the object's stored properties that differ from their defaults
// (nested objects under dotted names, "Font.Name"; string lists under
// "<name>.Text"; what the object streams itself as one hexadecimal
// "PropData", a bitmap its PNG bytes, "Picture.PropData"). The same attribute text without element is what collection
// items (variables, styles, dataset items), prepared pages and copies
// between reports are stored as.
//
// Reading never stops at an attribute: what cannot be applied (an unknown
// property, a bad number, an unknown enumeration name, a reference that
// resolves to nothing) leaves a line in Errors, and the load goes on. An
// element of an unknown class is skipped with its subtree ("Cannot find
// class" and the name). Only a document that is no report XML, and a class
// that cannot be made, raise.
//
// Numbers go out with the process settings' decimal separator (floats as
// the runtime's FloatToStr gives them) and come back with either separator.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/ObjectRegistry.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/StringList.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/ComponentTree.h"

namespace quil {

// One attribute as the texts hold it: a space, the name, "=", the value
// (escaped already) in double quotes.
std::string qdzAttributeText(std::string_view Name, std::string_view Value);

// A reference read but not yet resolved: Obj's property PropInfo is to name
// the component Value.
struct TqdzFixupItem {
  ObjectRef Obj;
  const TPropInfo* PropInfo = nullptr;
  std::string Value;
};

// An object's text (its class name, a space, its attribute text) read
// once for the many objects made from it, as a prepared page's objects are
// made from their source objects' texts: the text cut into its attributes,
// the class and the property of each plain name found at the first use.
class TqdzObjectText {
public:
  explicit TqdzObjectText(std::string Text);
  TqdzObjectText(const TqdzObjectText&) = delete;
  TqdzObjectText& operator=(const TqdzObjectText&) = delete;
  const std::string& Text() const { return FText; }

private:
  friend class TqdzXMLSerializer;
  struct TAttribute {
    std::string_view Name;
    std::string_view Value;
    bool Plain = false;               // a name without dots
    const TPropInfo* Prop = nullptr;  // a plain name's, in FPropsOf
  };
  std::string FText;
  std::string_view FClassName;
  std::vector<TAttribute> FAttributes;
  bool FClassFound = false;
  const TClassInfo* FClass = nullptr;
  const TClassInfo* FPropsOf = nullptr;
};

class TqdzXMLSerializer : public TqdzItemSerializer {
public:
  // Stream is the document the root and single-component operations use;
  // not owned, and not needed for the attribute-text operations.
  explicit TqdzXMLSerializer(TStream* Stream = nullptr);
  ~TqdzXMLSerializer() override;
  TqdzXMLSerializer(const TqdzXMLSerializer&) = delete;
  TqdzXMLSerializer& operator=(const TqdzXMLSerializer&) = delete;

  // Obj's attribute text: every attribute preceded by one space, each name
  // preceded by Add; "" for none. With Ancestor (or, without one, the
  // ancestor OnGetAncestor gives for Obj's name) only what differs from it.
  std::string ObjToXML(TPersistent* Obj, std::string_view Add = {}, TPersistent* Ancestor = nullptr);
  // Applies an attribute text to Obj; references wait for FixupReferences.
  void XMLToObj(std::string_view Text, TPersistent* Obj);

  // Root and, with SaveChildren, its descendants: into XMLItem, or, with
  // none, as a new indented document into the stream.
  void WriteRootComponent(TqdzComponent* Root, bool SaveChildren = true, TqdzXMLItem* XMLItem = nullptr,
                          bool Streaming = false);
  // Root and its descendants from XMLItem, or from a document read from
  // the stream. Every object read, in the order read, is told afterwards
  // that loading has ended (Loaded), once references are fixed.
  void ReadRootComponent(TqdzComponent* Root, TqdzXMLItem* XMLItem = nullptr);

  // The class name of C followed by its attribute text.
  std::string WriteComponentStr(TqdzComponent* C);
  // "<", that text, "/>" into the stream.
  void WriteComponent(TqdzComponent* C);
  // A new object under Root (which becomes the owner) from such a text;
  // null for an empty text or an unknown class (then with the error line). With DontFixup its
  // references are dropped unresolved.
  TqdzComponent* ReadComponentStr(TqdzComponent* Root, std::string_view Text, bool DontFixup = false);
  // As ReadComponentStr from Base's text followed by a space and More.
  TqdzComponent* ReadComponentStr(TqdzComponent* Root, TqdzObjectText& Base, std::string_view More);
  // One element from the stream, as ReadComponentStr.
  TqdzComponent* ReadComponent(TqdzComponent* Root);
  // Text applied to Obj, references resolved at once (Root is where the
  // runtime's own reader would look; the owner's lookups are used here).
  void ReadPersistentStr(TqdzComponent* Root, TPersistent* Obj, std::string_view Text);

  void AddFixup(TObject* Obj, const TPropInfo* PropInfo, std::string_view Value);
  // Each pending reference set to the component its name finds (the
  // owner's FindObject, or a qualified lookup without owner); the list is
  // emptied.
  void FixupReferences();
  void ClearFixups() { FFixups.clear(); }
  // Copies of every pending fixup appended to List.
  void CopyFixupList(std::vector<TqdzFixupItem>& List) const;

  // Collection items for the property stream (TqdzItemSerializer).
  std::string ObjToXML(TPersistent& Item) override { return ObjToXML(&Item); }
  void XMLToObj(const std::string& Text, TPersistent& Item) override { XMLToObj(std::string_view(Text), &Item); }

  // Sorted, one copy of each.
  const TStringList& Errors() const { return FErrors; }
  TqdzComponent* Owner() const { return FOwner; }
  void SetOwner(TqdzComponent* Value) { FOwner = Value; }
  TStream* Stream() const { return FStream; }
  void SetStream(TStream* Value) { FStream = Value; }
  // The document had the old header: memo texts are UTF-8 inside 8-bit
  // attribute text.
  bool OldFormat() const { return FOldFormat; }
  void SetOldFormat(bool Value) { FOldFormat = Value; }
  bool SerializeDefaultValues() const { return FSerializeDefaultValues; }
  void SetSerializeDefaultValues(bool Value) { FSerializeDefaultValues = Value; }
  // ReadRootComponent takes only a document of the root's kind: its root
  // element "inherited" or a class the root is an instance of. Any other
  // is refused before anything is read (TqdzInvalidXMLException, with
  // "Cannot find class" and the name for an unknown one).
  bool StrictRoot() const { return FStrictRoot; }
  void SetStrictRoot(bool Value) { FStrictRoot = Value; }
  const TqdzGetAncestorEvent& OnGetAncestor() const { return FOnGetAncestor; }
  void SetOnGetAncestor(TqdzGetAncestorEvent Value) { FOnGetAncestor = std::move(Value); }

private:
  // The registered class of an element name, through the cache; null for
  // none.
  const TClassInfo* FindClass(std::string_view Name);
  void AddError(std::string_view Message);
  std::string PropertyText(TObject& Obj, const TPropInfo& Prop, std::string_view Add, TObject* Ancestor, bool& Raw);
  std::string DefinedProperties(TPersistent* Obj);
  // What XMLToObj finds once for the object its attributes go to: a
  // prepared page rebuilds thousands of objects of a few attributes each.
  struct TTarget {
    TPersistent* Obj;
    TqdzComponent* Component;  // Obj as a component; null when it is none
    const TClassInfo* Info;    // Obj's published class; null when none
  };
  // The attributes of Text applied to the target, as XMLToObj does.
  void ApplyAttributes(std::string_view Text, const TTarget& Target);
  void ApplyAttributes(TqdzObjectText& Text, const TTarget& Target);
  // Known, when given, is the property Name (without dots) names in the
  // target's class.
  void ApplyAttribute(const TTarget& Target, std::string_view Name, std::string_view Value,
                      std::optional<const TPropInfo*> Known = std::nullopt);
  // A new object of class Class (ClassName in the error line when there is
  // none) under Root, as ReadComponentStr: Base's attributes, when given,
  // then those of Attributes.
  TqdzComponent* ReadComponentOf(TqdzComponent* Root, const TClassInfo* Class, std::string_view ClassName,
                                 TqdzObjectText* Base, std::string_view Attributes, bool DontFixup);
  void ReadPropData(TObject* Target, TPersistent* Obj, std::string_view Value);
  void SetProperty(TObject& Target, const TPropInfo& Prop, std::string_view Value);
  void ReadElements(TqdzComponent* Root, TqdzXMLItem& RootItem, std::vector<ObjectRef>& Loaded);
  std::string ElementText(TqdzComponent* C, bool IsRoot);

  TStringList FErrors;
  std::vector<TqdzFixupItem> FFixups;
  TqdzComponent* FOwner = nullptr;
  TMemoryStream FReaderStream;
  bool FSerializeDefaultValues = false;
  TStream* FStream = nullptr;
  bool FOldFormat = false;
  bool FStrictRoot = false;
  TqdzGetAncestorEvent FOnGetAncestor;
  // Found classes by upper-case name.
  std::map<std::string, const TClassInfo*> FCachedClasses;
};

}  // namespace quil
