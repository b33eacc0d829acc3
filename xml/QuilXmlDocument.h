#pragma once
// An object model over libxml2 documents. A document owns its libxml2
// document and the object of its root element; every libxml2 node under it
// is mirrored one to one by a TQuilXmlNode that owns its children,
// attributes and namespace declarations. Text crosses the boundary with
// libxml2 as UTF-8 both ways.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Types.h"
#include "xml/QuilLibXml2.h"
#include "xml/XmlArena.h"

namespace quil {

QUIL_DECLARE_EXCEPTION(EQuilXmlException, Exception)

class TQuilXmlDocument;
class TQuilXmlNode;
class TQuilXmlAttribute;
class TQuilXmlNamespace;

// The nodes a search returns; they stay owned by their lists.
using TQuilXmlNodeArray = std::vector<TQuilXmlNode*>;

// The kind of a node; the ordinal is libxml2's node type number.
enum TQuilXmlNodeType : uint8_t {
  ntUnknown,
  ntElement,
  ntAttribute,
  ntText,
  ntCData,
  ntEntityRef,
  ntEntity,
  ntProcessingInstr,
  ntComment,
  ntDocument,
  ntDocType,
  ntDocFragment,
  ntNotation,
  ntHtmlDocument,
  ntDtd,
  ntElementDeclaration,
  ntAttributeDeclaration,
  ntEntityDeclaration,
  ntNamespaceDeclaration,
  ntXIncludeStart,
  ntXIncludeEnd,
  ntDocbDocument,
};

// libxml2's save options (XML_SAVE_FORMAT, XML_SAVE_NO_DECL, ...); libxml2
// receives their sum.
using TSaveOptions = std::set<int>;

// A list owning its items, with removal of one item and a resettable cursor.
template <class T>
class TQuilXmlList {
public:
  explicit TQuilXmlList(TQuilXmlNode* AParent) : FParent(AParent) {}
  TQuilXmlList(const TQuilXmlList&) = delete;
  TQuilXmlList& operator=(const TQuilXmlList&) = delete;
  ~TQuilXmlList() { Clear(); }

  TQuilXmlNode* Parent() const { return FParent; }
  int Count() const { return static_cast<int>(FItems.size()); }
  // Frees Item and closes the gap; "Item não se encontra na lista." when
  // Item is not in the list.
  void Remove(T* Item);

  class Enumerator {
  public:
    explicit Enumerator(const TQuilXmlList* AList) : FList(AList) {}
    // True while items remain; at the end false, and the position goes back
    // before the first item.
    bool MoveNext() { return FList->Step(FIndex) != nullptr; }
    T* Current() const { return FList->FItems[static_cast<size_t>(FIndex)].get(); }

  private:
    int FIndex = -1;
    const TQuilXmlList* FList;
  };
  // A new cursor over the list, owned by the caller.
  std::unique_ptr<Enumerator> GetEnumerator() const { return std::make_unique<Enumerator>(this); }

  // Range-for over the items.
  class iterator {
  public:
    using Base = typename std::vector<std::unique_ptr<T>, TXmlAllocator<std::unique_ptr<T>>>::const_iterator;
    explicit iterator(Base it) : FIt(it) {}
    T* operator*() const { return FIt->get(); }
    iterator& operator++() {
      ++FIt;
      return *this;
    }
    bool operator==(const iterator& other) const { return FIt == other.FIt; }

  private:
    Base FIt;
  };
  iterator begin() const { return iterator(FItems.begin()); }
  iterator end() const { return iterator(FItems.end()); }

  // Takes Item over (the list's own wrapping of a libxml2 item).
  T* Append(std::unique_ptr<T> Item) {
    FItems.push_back(std::move(Item));
    return FItems.back().get();
  }
  int IndexOf(const T* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == Item) return static_cast<int>(i);
    return -1;
  }
  // Frees the items, the last one first.
  void Clear() {
    while (!FItems.empty()) FItems.pop_back();
  }

protected:
  friend class TQuilXmlNode;
  T* At(int Index) const;
  // Moves a cursor to the next item and gives it; at the end null, and the
  // cursor goes back before the first item.
  T* Step(int& Cursor) const {
    if (Cursor + 1 < Count()) return FItems[static_cast<size_t>(++Cursor)].get();
    Cursor = -1;
    return nullptr;
  }

  TQuilXmlNode* FParent;
  std::vector<std::unique_ptr<T>, TXmlAllocator<std::unique_ptr<T>>> FItems;
};

class TQuilXMLNodeList : public TQuilXmlList<TQuilXmlNode> {
public:
  using TQuilXmlList::TQuilXmlList;
  TQuilXmlNode* Items(int Index) const { return At(Index); }
  TQuilXmlNode* operator[](int Index) const { return At(Index); }
  // The first child element whose qualified Name equals Name exactly; null
  // when none. Only elements answer: a processing instruction, an entity
  // reference, a comment or a text is found by no name.
  TQuilXmlNode* Find(std::string_view Name) const;
  TQuilXmlNodeArray FindAll(std::string_view Name) const;
  // The same by LocalName, whatever the prefix and the namespace.
  TQuilXmlNode* FindAnyNs(std::string_view Name) const;
  TQuilXmlNodeArray FindAllAnyNs(std::string_view Name) const;
  // The same by LocalName, whatever the prefix, in the namespace of the
  // list's element: a child of another namespace is another element. A
  // child of no namespace, or any child of an element of none, answers
  // too. How a document's fields are read (an answer's, a record's).
  TQuilXmlNode* FindSameNs(std::string_view Name) const;
  TQuilXmlNodeArray FindAllSameNs(std::string_view Name) const;
};

class TQuilXMLAttributeList : public TQuilXmlList<TQuilXmlAttribute> {
public:
  using TQuilXmlList::TQuilXmlList;
  // The first attribute named AName exactly; null when none.
  TQuilXmlAttribute* Items(std::string_view AName) const;
  TQuilXmlAttribute* GetItem(std::string_view AName) const { return Items(AName); }
  TQuilXmlAttribute* operator[](std::string_view AName) const { return Items(AName); }
};

class TQuilXMLNamespaceList : public TQuilXmlList<TQuilXmlNamespace> {
public:
  using TQuilXmlList::TQuilXmlList;
  TQuilXmlNamespace* Items(int Index) const { return At(Index); }
  TQuilXmlNamespace* operator[](int Index) const { return At(Index); }
  // Declares the namespace on the parent node and puts the node into it.
  TQuilXmlNamespace* Add(std::string_view ANamespace, std::string_view APrefix = "");
};

using TQuilXMLNodeListEnumerator = TQuilXMLNodeList::Enumerator;
using TQuilXMLAttributeListEnumerator = TQuilXMLAttributeList::Enumerator;
using TQuilXMLNamespaceListEnumerator = TQuilXMLNamespaceList::Enumerator;

class TQuilXmlNode final : public TObject, public TXmlStorage {
public:
  // Wraps AXmlNode with its subtree, attributes and namespace declarations.
  // "XmlDocument não pode ser nulo." / "XmlNode não pode ser nulo.".
  TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode);
  // Frees the lists (children, attributes, namespaces), then detaches the
  // libxml2 node and frees it with its subtree.
  ~TQuilXmlNode() override;
  TQuilXmlNode(const TQuilXmlNode&) = delete;
  TQuilXmlNode& operator=(const TQuilXmlNode&) = delete;

  TQuilXmlDocument* Document() const { return FXmlDoc; }
  xmlNodePtr XmlNode() const { return FXmlNode; }

  // prefix:local, as the node is bound.
  std::string Name() const;
  void SetName(std::string_view AName);
  // The part of Name after its first ':'.
  std::string LocalName() const;
  // The URI of the namespace the node is in; empty for none.
  std::string NamespaceURI() const;
  TQuilXmlNodeType NodeType() const;

  TQuilXMLNamespaceList& Namespaces() const { return MoreLists().Namespaces; }
  TQuilXMLNodeList& Childrens() const { return Lists().Nodes; }
  TQuilXMLAttributeList& Attributes() const { return MoreLists().Attributes; }

  // All descendant text, entity references expanded (bounded: see
  // TQuilXmlDocument).
  std::string Content() const;
  // APPENDS: text is escaped on output; each "<![CDATA[...]]>" section of
  // the value becomes a CDATA child, the text around it text.
  void SetContent(std::string_view AValue);

  // libxml2 failing to write the node raises; never a partial text.
  std::string OuterXml() const;
  std::string InnerXml() const;
  std::string GetOuterXml() const { return OuterXml(); }

  bool FloatIsIntString() const {
    const TLists* lists = FLists.load(std::memory_order_acquire);
    return lists != nullptr && lists->FloatIsIntString;
  }
  void SetFloatIsIntString(bool Value) {
    if (Value || FLists.load(std::memory_order_acquire) != nullptr) Lists().FloatIsIntString = Value;
  }

  // Creates an element of this node's document and appends it.
  TQuilXmlNode* AddChild(std::string_view AName, std::string_view ANamespace = "", std::string_view APrefix = "");
  // Links ANode as the last child and takes it over; null does nothing.
  TQuilXmlNode* AppendChild(std::unique_ptr<TQuilXmlNode> ANode);
  // Creates or changes the attribute; "Erro ao adicionar atributo".
  void SetAttribute(std::string_view AName, std::string_view AContent);
  // Declares the namespace here without putting the node into it.
  TQuilXmlNamespace* SetNamespace(std::string_view AHref, std::string_view APrefix = "");
  // Appends a deep copy of each element of the fragment; a fragment that
  // fails to parse, or that declares a namespace URI libxml2 cannot write
  // back ('<', tab or line break: "URI de namespace inválida: ..."),
  // appends nothing.
  void ImportXml(std::string_view AXmlString);

  bool GetNextChild(TQuilXmlNode*& ANode);
  bool GetNextAttribute(TQuilXmlAttribute*& AAttribute);
  bool GetNextNamespace(TQuilXmlNamespace*& ANamespace);

  std::string AsString() const { return Content(); }
  int AsInteger() const;
  double AsDouble() const;
  TDateTime AsDateTime(std::string_view Format = "") const;
  TDateTime AsDate(std::string_view Format = "") const { return AsDateTime(Format); }
  TDateTime AsTime(std::string_view Format = "") const { return AsDateTime(Format); }

private:
  friend class TQuilXmlDocument;
  friend class TQuilXmlNamespace;
  // Mirrored children not yet handed to their parent's list; one stack
  // serves a whole tree.
  using TMirrorStack = std::vector<TQuilXmlNode*>;
  TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode, TMirrorStack* AStack);
  // A child other than an element, which has nothing to mirror: most of a
  // parsed tree, made without the checks its parent already passed.
  struct TLeaf {};
  TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode, TLeaf) : FXmlNode(AXmlNode), FXmlDoc(ADoc), FLoaded(true) {}
  // An element of a parsed tree whose declarations were checked: the
  // objects of its children, attributes and declarations are made when
  // first asked for (see TQuilXmlDocument).
  struct TLater {};
  TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode, TLater);
  // Makes the objects of the element's children, attributes and
  // declarations.
  void Mirror(TMirrorStack& AStack);
  // The same for an element made later: one level, its child elements
  // made later in turn. Under the document's lock.
  struct TLists;
  TLists* MirrorLater() const;
  // Wraps the libxml2 children that AddChild-like calls just linked, when
  // the element's list is made (else the list takes them when it is).
  void AdoptNewChildren(xmlNodePtr PreviousLast);
  void SetDocument(TQuilXmlDocument* ADoc);

  // What only some nodes have, made when a node first needs it: a parsed
  // document makes an object per libxml2 node, most of them text, and the
  // time to make and free them grows with their size. Elements get their
  // children's list while mirrored; few have attributes or declarations.
  struct TMoreLists : TXmlStorage {
    explicit TMoreLists(TQuilXmlNode* ANode) : Namespaces(ANode), Attributes(ANode) {}
    TQuilXMLNamespaceList Namespaces;
    TQuilXMLAttributeList Attributes;
    // The positions of GetNextAttribute and GetNextNamespace.
    int AttributeCursor = -1;
    int NamespaceCursor = -1;
  };
  struct TLists : TXmlStorage {
    explicit TLists(TQuilXmlNode* ANode) : Nodes(ANode) {}
    ~TLists() { delete More.load(std::memory_order_relaxed); }
    TLists(const TLists&) = delete;
    TLists& operator=(const TLists&) = delete;
    TQuilXMLNodeList Nodes;
    std::atomic<TMoreLists*> More{nullptr};
    // The position of GetNextChild.
    int ChildCursor = -1;
    bool FloatIsIntString = false;
  };
  // The lists, made on first need: those of an element made here with the
  // objects of the children libxml2 holds by then (a written field gets its
  // text through SetContent and is seldom looked into, and most of a written
  // document is such fields); those of a node of a loaded tree under the
  // document's lock, so that readers on several threads meet the same.
  TLists& Lists() const {
    if (TLists* lists = FLists.load(std::memory_order_acquire)) return *lists;
    return MakeLists();
  }
  TMoreLists& MoreLists() const {
    TLists& lists = Lists();
    if (TMoreLists* more = lists.More.load(std::memory_order_acquire)) return *more;
    return MakeMoreLists(lists);
  }
  TLists& MakeLists() const;
  TMoreLists& MakeMoreLists(TLists& ALists) const;
  // Makes the objects under an element made later, before anything changes
  // its libxml2 children.
  void Materialize() const {
    if (FLater.load(std::memory_order_acquire)) (void)Lists();
  }

  xmlNodePtr FXmlNode;
  TQuilXmlDocument* FXmlDoc;
  mutable std::atomic<TLists*> FLists{nullptr};
  // A node of a loaded tree (made by the document, not the program).
  const bool FLoaded = false;
  // The objects under the element are not made yet.
  mutable std::atomic<bool> FLater{false};
};

class TQuilXmlAttribute final : public TObject, public TXmlStorage {
public:
  TQuilXmlAttribute(TQuilXmlNode* AParentNode, xmlAttrPtr AAttribute)
      : FParentNode(AParentNode), xmlAttInternal(AAttribute) {}
  // Removes the attribute from its node.
  ~TQuilXmlAttribute() override;
  TQuilXmlAttribute(const TQuilXmlAttribute&) = delete;
  TQuilXmlAttribute& operator=(const TQuilXmlAttribute&) = delete;

  TQuilXmlNode* Node() const { return FParentNode; }
  xmlAttrPtr XmlAttribute() const { return xmlAttInternal; }
  // prefix:local, as the attribute is bound.
  std::string Name() const;
  // Moves the value to an attribute of the new name; "O nome do atributo
  // não pode ser vazio." for an empty one.
  void SetName(std::string_view AName);
  // The value, entity references expanded as in TQuilXmlNode::Content.
  std::string Content() const;
  void SetContent(std::string_view AContent);

private:
  friend class TQuilXmlNode;
  TQuilXmlNode* FParentNode;
  xmlAttrPtr xmlAttInternal;
};

class TQuilXmlNamespace final : public TObject, public TXmlStorage {
public:
  TQuilXmlNamespace(TQuilXmlNode* AParentNode, xmlNsPtr ANamespace)
      : FParentNode(AParentNode), xmlNsInternal(ANamespace) {}
  // Takes the declaration out of its node's chain and frees it.
  ~TQuilXmlNamespace() override;
  TQuilXmlNamespace(const TQuilXmlNamespace&) = delete;
  TQuilXmlNamespace& operator=(const TQuilXmlNamespace&) = delete;

  TQuilXmlNode* Node() const { return FParentNode; }
  xmlNsPtr XmlNamespace() const { return xmlNsInternal; }
  std::string Prefixo() const;
  void SetPrefixo(std::string_view APrefixo);
  // The namespace URI.
  std::string Content() const;
  void SetContent(std::string_view AContent);

private:
  // A new declaration takes the old one's place in the chain; whatever was
  // bound to the old one is bound to the new one.
  void Replace(std::string_view AHref, std::string_view APrefix);

  TQuilXmlNode* FParentNode;
  xmlNsPtr xmlNsInternal;
};

// A loaded tree's objects are made as they are first reached: the root's
// when the document is asked for it, and those under an element (its
// children, attributes and declarations) when the element's lists are
// first asked for, so a reading pays only for the part of the tree it
// walks. Safe for readers on several threads at once, as the tree itself.
//
// A loaded text keeps its entity references as references: reading a
// text expands them, and a few kilobytes of declarations can expand to
// gigabytes. What expansion adds to the texts read from one loaded text is
// bounded by XmlEntityExpansionLimit(its size), counted over all the reads
// until the next load, each node reached through a reference counting as a
// byte; a read past it raises EQuilXmlException. Texts that reference no
// entity are never bounded.
class TQuilXmlDocument : public TObject {
public:
  // With a non-empty AName the document gets the root element AName, which
  // declares ANamespace (prefix APrefix) when that is not empty.
  explicit TQuilXmlDocument(std::string_view AName = "", std::string_view ANamespace = "",
                            std::string_view APrefix = "");
  ~TQuilXmlDocument() override;
  TQuilXmlDocument(const TQuilXmlDocument&) = delete;
  TQuilXmlDocument& operator=(const TQuilXmlDocument&) = delete;

  // libxml2's document (a text loaded on demand is parsed now).
  xmlDocPtr XmlDocInternal() const {
    if (FTextPending.load(std::memory_order_acquire)) ParsePendingText();
    return xmlDocInternal;
  }
  // The libxml2 document's name (its URL when loaded from a file).
  std::string Name() const;
  // The objects of a tree loaded deferred are made here, on the first call.
  TQuilXmlNode* Root() const;
  TQuilXmlNode* RootElement() const { return Root(); }
  void SetRoot(std::unique_ptr<TQuilXmlNode> ARootNode) { SetRootElement(std::move(ARootNode)); }
  // Frees the current root and takes ARootNode; handing over the root
  // already held changes nothing. ARootNode must not be null.
  void SetRootElement(std::unique_ptr<TQuilXmlNode> ARootNode);

  const TSaveOptions& SaveOptions() const { return FSaveOptions; }
  void SetSaveOptions(TSaveOptions Value) { FSaveOptions = std::move(Value); }

  // A detached element of this document, the caller's until appended.
  std::unique_ptr<TQuilXmlNode> CreateElement(std::string_view AName, std::string_view ANamespace = "",
                                              std::string_view APrefix = "");
  // The same, made in this document's libxml2 document instead of outside
  // any: linking it into the tree then moves nothing into the document, a
  // walk over the whole subtree each time a detached one joins. It must be
  // linked into this document, or freed, before the document loads another
  // text or is freed; for a builder that makes a whole tree in one go.
  std::unique_ptr<TQuilXmlNode> CreateElementInDocument(std::string_view AName, std::string_view ANamespace = "",
                                                        std::string_view APrefix = "");
  std::unique_ptr<TQuilXmlNode> CreateCDATA(std::string_view AContent);

  // Frees the root; the document stays, without root.
  void Clear();
  // Parses the text; a failure, or a namespace URI refused as by
  // ImportXml, leaves the old content in place.
  void LoadFromXml(std::string_view AXmlDocument);
  // The same, but the objects of the tree are made only when Root is first
  // asked for: a reader that walks libxml2's tree itself (XmlDocInternal)
  // never pays for them.
  void LoadFromXmlDeferred(std::string_view AXmlDocument);
  // The same for a text already read without the document, known to load
  // (a TXmlReadTree parsed it): the text is parsed only when the document is
  // first looked at. A reading that does not look pays for no tree.
  void LoadFromXmlOnDemand(std::shared_ptr<const std::string> AXmlDocument);
  // The object of a node of the tree under the root (made now when the
  // load was deferred); null when the node is not in that tree.
  TQuilXmlNode* NodeObject(const xmlNode* ANode) const;
  // Whether the objects of the tree exist (not waiting for Root).
  bool Mirrored() const {
    return !FTextPending.load(std::memory_order_acquire) && !FMirrorPending.load(std::memory_order_acquire);
  }
  // The text of a node of this document, as TQuilXmlNode::Content and
  // TQuilXmlAttribute::Content read it (bounded the same way).
  std::string NodeText(const xmlNode* ANode) const;
  // The bytes of a file, or of a stream from its position to its end,
  // decoded as every reader of XML decodes them (DecodificarXml): an
  // encoding not read, and a file that cannot be read, raise
  // EQuilXmlException too.
  void LoadFromFile(const std::string& AFilename);
  void LoadFromStream(TStream& AStream);

  // The document serialised as UTF-8 with SaveOptions.
  std::string Xml() const;
  std::string GetXml() const { return Xml(); }
  void SaveToFile(const std::string& AFilename) const;
  void SaveToStream(TStream& AStream) const;

private:
  friend class TQuilXmlNode;
  friend class TQuilXmlAttribute;
  // ASize: the length of the text parsed; ADeferred leaves even the root's
  // object for Root to make. The tree's namespace declarations are checked
  // when ACheckNamespaces (the text may hold a refused one).
  void TakeParsed(xmlDocPtr ADoc, size_t ASize, bool ADeferred = false, bool ACheckNamespaces = true);
  int SaveOptionsSum() const;
  // An element made in AOwner (null: outside any document).
  std::unique_ptr<TQuilXmlNode> NewElement(xmlDocPtr AOwner, std::string_view AName, std::string_view ANamespace,
                                           std::string_view APrefix);
  // Makes the objects of a tree loaded deferred.
  void MirrorPending() const;
  // Parses the text loaded on demand.
  void ParsePendingText() const;

  xmlDocPtr xmlDocInternal = nullptr;
  // The bound of the loaded text, and what expansion may still add (reads
  // only touch it when they expand).
  size_t FExpansionLimit;
  mutable std::atomic<size_t> FExpansionLeft;
  mutable std::unique_ptr<TQuilXmlNode> xmlRootElement;
  // A deferred load whose objects Root has not made yet.
  mutable std::atomic<bool> FMirrorPending{false};
  mutable std::mutex FMirrorLock;
  // The arena the objects of the loaded tree come from.
  mutable TXmlArenaHolder FTreeArena;
  // A text loaded on demand and not parsed yet; whether Clear came after.
  mutable std::atomic<bool> FTextPending{false};
  mutable std::shared_ptr<const std::string> FPendingText;
  mutable bool FPendingCleared = false;
  TSaveOptions FSaveOptions{XML_SAVE_FORMAT, XML_SAVE_AS_XML};
};

// Lookups on libxml2's tree as the lists of the objects answer them: the
// first child element whose qualified name is Name exactly
// (TQuilXMLNodeList::Find), the first by local name whatever the prefix
// (FindAnyNs) or in the node's namespace (FindSameNs), and the first
// attribute named AName exactly (TQuilXMLAttributeList::Items). Null when
// none; a null or non-element node has none.
xmlNodePtr XmlFindChild(const xmlNode* ANode, std::string_view Name);
xmlNodePtr XmlFindChildAnyNs(const xmlNode* ANode, std::string_view Name);
xmlNodePtr XmlFindChildSameNs(const xmlNode* ANode, std::string_view Name);
xmlAttrPtr XmlFindAttribute(const xmlNode* ANode, std::string_view AName);
// The node's qualified name, as TQuilXmlNode::Name gives it.
std::string XmlQualifiedName(const xmlNode* ANode);
// The part of the qualified name after its first ':'.
std::string_view XmlLocalName(const xmlNode* ANode);
// Whether the node's qualified name (prefix:local for an element in a
// prefixed namespace) is Name.
bool XmlQualifiedNameIs(const xmlNode* ANode, std::string_view Name);

// An element as a complete XML text that stands as it stood in place: the
// namespace declarations in scope there and the xml:* attributes it
// inherited are put on it, so that its canonical forms and its reading are
// those of the element in place (its prefixes declared, its namespace
// kept). No declaration; empty for a null node or one that is no element.
std::string XmlElementInContext(const xmlNode* ANode);

// Whether a document holds a namespace of this URI: libxml2 writes '<' in
// one as it is, giving a text that does not load, and tabs and line breaks
// as they are, which load as spaces (another URI).
bool XmlNamespaceUriAccepted(std::string_view AHref);

// libxml2's last error message ('' when it recorded none).
std::string LibXml2LastErrorMessage();

// What expanding entities may add to the texts of a document loaded from a
// text of ATextSize bytes: 10 MiB, or ten times the text when that is more.
size_t XmlEntityExpansionLimit(size_t ATextSize);

}  // namespace quil
