#include "xml/QuilXmlDocument.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

#include "foundation/runtime/FileWriting.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilDateTime.h"
#include "xml/CodificacaoXml.h"
#include "xml/DocumentoLido.h"
#include "xml/XmlConsts.h"

namespace quil {

namespace {

constexpr std::string_view MsgLibXml2NaoCarregada = "Não foi possível carregar a biblioteca LibXml2.";
constexpr std::string_view MsgDocumentoNulo = "XmlDocument não pode ser nulo.";
constexpr std::string_view MsgNoNulo = "XmlNode não pode ser nulo.";
constexpr std::string_view MsgNomeNoVazio = "O nome do nó não pode ser vazio.";
constexpr std::string_view MsgNomeAtributoVazio = "O nome do atributo não pode ser vazio.";
constexpr std::string_view MsgErroAtributo = "Erro ao adicionar atributo";
constexpr std::string_view MsgNamespaceVazio = "Erro Namespace não pode ser vazio ou nulo";
constexpr std::string_view MsgErroNamespace = "Erro ao adicionar namespace";
constexpr std::string_view MsgItemForaDaLista = "Item não se encontra na lista.";
constexpr std::string_view MsgErroGerarXml = "Não foi possível gerar o XML do nó.";

constexpr std::string_view CDataInicio = "<![CDATA[";
constexpr std::string_view CDataFim = "]]>";

[[noreturn]] void Raise(std::string_view Message) { throw EQuilXmlException(std::string(Message)); }

// A zero-terminated copy of a view, handed to libxml2 as its UTF-8 text.
class XStr {
public:
  explicit XStr(std::string_view s) : FText(s) {}
  operator const xmlChar*() const { return reinterpret_cast<const xmlChar*>(FText.c_str()); }
  const char* c_str() const { return FText.c_str(); }
  int Size() const { return static_cast<int>(FText.size()); }

private:
  std::string FText;
};

std::string_view View(const xmlChar* s) {
  return s != nullptr ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  if (ns != nullptr && ns->prefix != nullptr) return std::string(View(ns->prefix)) + ":" + std::string(View(name));
  return std::string(View(name));
}

// The part of the qualified name after its first ':'.
std::string_view LocalNameOf(const xmlNode* node) {
  const std::string_view name = View(node->name);
  if (node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->prefix != nullptr) return name;
  const size_t colon = name.find(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool QualifiedNameIs(const xmlNode* node, std::string_view wanted) {
  const std::string_view name = View(node->name);
  if (node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->prefix != nullptr) {
    const std::string_view prefix = View(node->ns->prefix);
    return wanted.size() == prefix.size() + 1 + name.size() && wanted.starts_with(prefix) &&
           wanted[prefix.size()] == ':' && wanted.ends_with(name);
  }
  return name == wanted;
}

// The one test of every lookup of a child by name (the lists' Find,
// FindAnyNs and FindSameNs families, XmlFindChild and its kin): only an
// element is a field. libxml2 names other nodes too (an instruction by its target,
// an entity reference by its entity, a text "text", a comment "comment"),
// and none of them is what an XML reader reads by that name: `<?vNF 1.00?>`
// before `<vNF>347.28</vNF>` leaves vNF 347.28.
bool ElementNamed(const xmlNode* node, std::string_view wanted) {
  return node->type == XML_ELEMENT_NODE && QualifiedNameIs(node, wanted);
}
bool ElementOfLocalName(const xmlNode* node, std::string_view wanted) {
  return node->type == XML_ELEMENT_NODE && LocalNameOf(node) == wanted;
}
// The same in the namespace of its parent: an element of another namespace
// is another element, whatever its local name. One of no namespace, or
// under a parent of none, answers as well (a record written by hand may
// leave a namespace out, as the NF-e reader reads it).
bool ElementOfLocalNameInNs(const xmlNode* node, std::string_view wanted) {
  if (!ElementOfLocalName(node, wanted)) return false;
  const xmlNode* parent = node->parent;
  const std::string_view own = node->ns != nullptr ? View(node->ns->href) : std::string_view();
  const std::string_view parents = parent != nullptr && parent->type == XML_ELEMENT_NODE && parent->ns != nullptr
                                       ? View(parent->ns->href)
                                       : std::string_view();
  return own.empty() || parents.empty() || own == parents;
}

// Whatever in the subtree of node is bound to From is bound to To (null
// unbinds it), so no node keeps a declaration that is about to be freed.
void Rebind(xmlNodePtr node, xmlNsPtr From, xmlNsPtr To) {
  if (node == nullptr || node->type != XML_ELEMENT_NODE) return;
  if (node->ns == From) node->ns = To;
  for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
    if (a->ns == From) a->ns = To;
  for (xmlNodePtr child = node->children; child != nullptr; child = child->next) Rebind(child, From, To);
}

// Takes ns out of node's declaration chain; false when it is not there.
bool UnlinkDeclaration(xmlNodePtr node, xmlNsPtr ns) {
  for (xmlNsPtr* link = &node->nsDef; *link != nullptr; link = &(*link)->next) {
    if (*link == ns) {
      *link = ns->next;
      ns->next = nullptr;
      return true;
    }
  }
  return false;
}

void CheckNamespaceUri(std::string_view href) {
  if (!XmlNamespaceUriAccepted(href)) Raise("URI de namespace inválida: \"" + std::string(href) + "\"");
}

// Every declaration in the element's subtree, in the order mirroring it
// met them (an element's after those of its children); without recursion
// (a parsed tree may be deeper than the stack).
void CheckNamespaceUris(const xmlNode* top) {
  const auto elementFrom = [](const xmlNode* node) {
    while (node != nullptr && node->type != XML_ELEMENT_NODE) node = node->next;
    return node;
  };
  const xmlNode* node = top;
  for (;;) {
    for (const xmlNode* child = elementFrom(node->children); child != nullptr; child = elementFrom(node->children))
      node = child;
    for (;;) {
      for (const xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) CheckNamespaceUri(View(ns->href));
      if (node == top) return;
      if (const xmlNode* next = elementFrom(node->next)) {
        node = next;
        break;
      }
      node = node->parent;
    }
  }
}

// The first Pattern in Text from From, through the C library's substring
// search: a search that stops at each '<' or 'x' of a document (every tag,
// xNome, xProd, ...) takes a good part of its load.
size_t FindText(std::string_view Text, std::string_view Pattern, size_t From = 0) {
  const void* found = ::memmem(Text.data() + From, Text.size() - From, Pattern.data(), Pattern.size());
  return found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - Text.data()) : std::string_view::npos;
}

// Whether a namespace declaration of the text may hold what
// CheckNamespaceUri refuses, found without the tree: a parsed value holds
// '<', a tab or a line break only through a reference, as the parser turns
// literal white space in values into spaces, and only a DTD declares
// namespaces in another form. So a text without a DTD and without any
// reference declares none. Errs towards yes.
bool MayDeclareRefusedNamespaceUri(std::string_view text) {
  if (text.find('\0') != std::string_view::npos || FindText(text, "<!DOCTYPE") != std::string_view::npos) return true;
  if (text.find('&') == std::string_view::npos) return false;
  const auto space = [&](size_t at) {
    return at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r');
  };
  constexpr std::string_view Xmlns = "xmlns";
  for (size_t at = FindText(text, Xmlns); at != std::string_view::npos; at = FindText(text, Xmlns, at + Xmlns.size())) {
    size_t i = at + Xmlns.size();
    if (i < text.size() && text[i] == ':')
      while (i < text.size() && text[i] != '=' && !space(i)) ++i;
    while (space(i)) ++i;
    if (i >= text.size() || text[i] != '=') continue;
    ++i;
    while (space(i)) ++i;
    if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
    const size_t close = text.find(text[i], i + 1);
    if (close == std::string_view::npos) return true;
    if (text.substr(i + 1, close - i - 1).find_first_of("&<\t\n\r") != std::string_view::npos) return true;
  }
  return false;
}

// A buffer for a document's or a node's text. libxml2 grows a new buffer to
// the exact size of every chunk the writer hands over, so a large text
// would be moved once per chunk; doubling keeps the writing linear.
xmlBufferPtr NewTextBuffer() {
  xmlBufferPtr buffer = quil::xmlBufferCreate();
  if (buffer != nullptr) buffer->alloc = XML_BUFFER_ALLOC_DOUBLEIT;
  return buffer;
}

std::string BufferText(xmlBufferPtr buffer) {
  if (buffer == nullptr || buffer->content == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(buffer->content), buffer->use);
}

// A text of a node gathered as libxml2's xmlNodeGetContent and
// xmlNodeListGetString gather it, node for node, into one string: libxml2
// would build the whole expansion of its entity references, however large,
// and give an empty text when it ran out of memory. What the references
// add is charged to a budget, checked before anything is appended.
class TTextGatherer {
public:
  // ALimit: the whole budget, which the message names.
  TTextGatherer(std::atomic<size_t>& ABudget, size_t ALimit) : FBudget(ABudget), FLimit(ALimit) {}
  TTextGatherer(const TTextGatherer&) = delete;
  TTextGatherer& operator=(const TTextGatherer&) = delete;
  // What was charged goes off the budget, all of it after a failure.
  ~TTextGatherer() {
    if (!FLoaded) return;
    size_t left = FBudget.load(std::memory_order_relaxed);
    while (!FBudget.compare_exchange_weak(left, left - std::min(left, FUsed), std::memory_order_relaxed)) {
    }
  }

  std::string Take() { return std::move(FText); }

  // A node by its kind.
  void Node(const xmlNode* node) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
      case XML_COMMENT_NODE:
      case XML_PI_NODE:
        Append(node->content);
        break;
      case XML_ELEMENT_NODE:
      case XML_DOCUMENT_FRAG_NODE:
        Subtree(node);
        break;
      case XML_ATTRIBUTE_NODE:
        List(node->children, node->doc);
        break;
      case XML_ENTITY_REF_NODE:
        if (const xmlEntity* entity = Enter(node->doc, node)) {
          for (const xmlNode* child = entity->children; child != nullptr; child = child->next) {
            Charge(1);
            Node(child);
          }
          --FNesting;
        }
        break;
      case XML_DOCUMENT_NODE:
      case XML_HTML_DOCUMENT_NODE:
        for (const xmlNode* child = node->children; child != nullptr; child = child->next)
          if (child->type == XML_ELEMENT_NODE || child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            Node(child);
        break;
      default:
        break;
    }
  }

  // The texts of an element's subtree in document order, without
  // recursion (a built tree may be deeper than the stack).
  void Subtree(const xmlNode* top) {
    const xmlNode* node = top;
    while (node != nullptr) {
      if (node != top) Charge(1);
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
        Append(node->content);
      else if (node->type == XML_ENTITY_REF_NODE)
        Node(node);
      // A reference's child is its entity's declaration.
      if (node->children != nullptr && node->children->type != XML_ENTITY_DECL) {
        node = node->children;
        continue;
      }
      while (node != top && node->next == nullptr) {
        node = node->parent;
        if (node == nullptr) return;
      }
      node = node == top ? nullptr : node->next;
    }
  }

  // An attribute's value: texts, and the references' entities in turn.
  void List(const xmlNode* first, const xmlDoc* doc) {
    for (const xmlNode* node = first; node != nullptr; node = node->next) {
      Charge(1);
      if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        Append(node->content);
      } else if (node->type == XML_ENTITY_REF_NODE) {
        if (const xmlEntity* entity = Enter(doc, node)) {
          List(entity->children, doc);
          --FNesting;
        }
      }
    }
  }

private:
  // The declared entity of a reference, with the nesting one level deeper;
  // null when it is not declared.
  const xmlEntity* Enter(const xmlDoc* doc, const xmlNode* reference) {
    const xmlEntity* entity = quil::xmlGetDocEntity(doc, reference->name);
    if (entity == nullptr) return nullptr;
    if (!FLoaded) {
      FLeft = FBudget.load(std::memory_order_relaxed);
      FLoaded = true;
    }
    // The parser refuses deeper nesting; a deeper one here is a loop,
    // which would never end.
    if (FNesting >= MaxNesting) Fail();
    ++FNesting;
    Charge(1);
    return entity;
  }

  void Charge(size_t amount) {
    if (FNesting == 0) return;
    if (amount > FLeft - FUsed) Fail();
    FUsed += amount;
  }

  [[noreturn]] void Fail() {
    FUsed = FLeft;
    Raise("A leitura do texto expande entidades além do limite de " + std::to_string(FLimit) + " bytes.");
  }

  void Append(const xmlChar* text) {
    if (text == nullptr) return;
    const char* chars = reinterpret_cast<const char*>(text);
    const size_t size = std::strlen(chars);
    Charge(size);
    FText.append(chars, size);
  }

  static constexpr int MaxNesting = 64;
  std::atomic<size_t>& FBudget;
  const size_t FLimit;
  std::string FText;
  size_t FLeft = 0;
  size_t FUsed = 0;
  bool FLoaded = false;
  int FNesting = 0;
};

}  // namespace

size_t XmlEntityExpansionLimit(size_t ATextSize) {
  constexpr size_t floor = size_t{10} << 20;
  constexpr size_t factor = 10;
  return ATextSize > std::numeric_limits<size_t>::max() / factor ? std::numeric_limits<size_t>::max()
                                                                 : std::max(floor, factor * ATextSize);
}

bool XmlNamespaceUriAccepted(std::string_view AHref) {
  return AHref.find_first_of("<\t\n\r") == std::string_view::npos;
}

std::string LibXml2LastErrorMessage() {
  const xmlError* error = quil::xmlGetLastError();
  return error != nullptr && error->message != nullptr ? std::string(error->message) : std::string();
}

std::string_view XmlLocalName(const xmlNode* ANode) { return LocalNameOf(ANode); }

bool XmlQualifiedNameIs(const xmlNode* ANode, std::string_view Name) { return QualifiedNameIs(ANode, Name); }

xmlNodePtr XmlFindChild(const xmlNode* ANode, std::string_view Name) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlNodePtr child = ANode->children; child != nullptr; child = child->next)
    if (ElementNamed(child, Name)) return child;
  return nullptr;
}

xmlNodePtr XmlFindChildAnyNs(const xmlNode* ANode, std::string_view Name) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlNodePtr child = ANode->children; child != nullptr; child = child->next)
    if (ElementOfLocalName(child, Name)) return child;
  return nullptr;
}

xmlNodePtr XmlFindChildSameNs(const xmlNode* ANode, std::string_view Name) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlNodePtr child = ANode->children; child != nullptr; child = child->next)
    if (ElementOfLocalNameInNs(child, Name)) return child;
  return nullptr;
}

xmlAttrPtr XmlFindAttribute(const xmlNode* ANode, std::string_view AName) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return nullptr;
  for (xmlAttrPtr attribute = ANode->properties; attribute != nullptr; attribute = attribute->next)
    if (attribute->type == XML_ATTRIBUTE_NODE && QualifiedName(attribute->ns, attribute->name) == AName)
      return attribute;
  return nullptr;
}

// --- Lists -----------------------------------------------------------------------

template <class T>
void TQuilXmlList<T>::Remove(T* Item) {
  const int index = IndexOf(Item);
  if (index < 0) Raise(MsgItemForaDaLista);
  std::unique_ptr<T> gone = std::move(FItems[static_cast<size_t>(index)]);
  FItems.erase(FItems.begin() + index);
}

template <class T>
T* TQuilXmlList<T>::At(int Index) const {
  if (Index < 0 || Index >= Count()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<size_t>(Index)].get();
}

template class TQuilXmlList<TQuilXmlNode>;
template class TQuilXmlList<TQuilXmlAttribute>;
template class TQuilXmlList<TQuilXmlNamespace>;

namespace {

template <class Items, class Test>
TQuilXmlNode* FirstChild(const Items& AItems, std::string_view Name, Test AIs) {
  for (const auto& item : AItems)
    if (AIs(item->XmlNode(), Name)) return item.get();
  return nullptr;
}

template <class Items, class Test>
TQuilXmlNodeArray EveryChild(const Items& AItems, std::string_view Name, Test AIs) {
  TQuilXmlNodeArray result;
  for (const auto& item : AItems)
    if (AIs(item->XmlNode(), Name)) result.push_back(item.get());
  return result;
}

}  // namespace

TQuilXmlNode* TQuilXMLNodeList::Find(std::string_view Name) const { return FirstChild(FItems, Name, ElementNamed); }

TQuilXmlNodeArray TQuilXMLNodeList::FindAll(std::string_view Name) const {
  return EveryChild(FItems, Name, ElementNamed);
}

TQuilXmlNode* TQuilXMLNodeList::FindAnyNs(std::string_view Name) const {
  return FirstChild(FItems, Name, ElementOfLocalName);
}

TQuilXmlNodeArray TQuilXMLNodeList::FindAllAnyNs(std::string_view Name) const {
  return EveryChild(FItems, Name, ElementOfLocalName);
}

TQuilXmlNode* TQuilXMLNodeList::FindSameNs(std::string_view Name) const {
  return FirstChild(FItems, Name, ElementOfLocalNameInNs);
}

TQuilXmlNodeArray TQuilXMLNodeList::FindAllSameNs(std::string_view Name) const {
  return EveryChild(FItems, Name, ElementOfLocalNameInNs);
}

TQuilXmlAttribute* TQuilXMLAttributeList::Items(std::string_view AName) const {
  for (const auto& item : FItems)
    if (item->Name() == AName) return item.get();
  return nullptr;
}

TQuilXmlNamespace* TQuilXMLNamespaceList::Add(std::string_view ANamespace, std::string_view APrefix) {
  TQuilXmlNamespace* ns = FParent->SetNamespace(ANamespace, APrefix);
  quil::xmlSetNs(FParent->XmlNode(), ns->XmlNamespace());
  return ns;
}

// --- Node -----------------------------------------------------------------------

static_assert(alignof(TQuilXmlNode) <= XmlBlockAlignment && alignof(TQuilXmlAttribute) <= XmlBlockAlignment &&
              alignof(TQuilXmlNamespace) <= XmlBlockAlignment);

TQuilXmlNode::TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode) : TQuilXmlNode(ADoc, AXmlNode, nullptr) {}

TQuilXmlNode::TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode, TMirrorStack* AStack)
    : FXmlNode(AXmlNode), FXmlDoc(ADoc) {
  if (ADoc == nullptr) Raise(MsgDocumentoNulo);
  if (AXmlNode == nullptr) Raise(MsgNoNulo);
  // Only elements own children, attributes and declarations; an entity
  // reference's children are the document's entity, not the node's.
  if (AXmlNode->type != XML_ELEMENT_NODE) return;
  if (AXmlNode->children == nullptr && AXmlNode->properties == nullptr && AXmlNode->nsDef == nullptr) return;
  try {
    if (AStack != nullptr) {
      Mirror(*AStack);
    } else {
      TMirrorStack stack;
      Mirror(stack);
    }
  } catch (...) {
    // The objects already made go with their lists.
    delete FLists.exchange(nullptr);
    throw;
  }
}

// A large tree no longer fits the cache once parsed: the libxml2 nodes are
// visited once each, each next sibling fetched while the objects of the
// one before are made, and the objects are made in document order, which
// is the order the tree is freed in. Every list is made at its final size
// from the children gathered on the stack.
void TQuilXmlNode::Mirror(TMirrorStack& AStack) {
  if (FXmlNode->children != nullptr) {
    // Made before the children, so the tree is freed in the order of its memory.
    // The list is made here, not by Lists(), which would wrap the children.
    TLists* lists = FLists.load(std::memory_order_relaxed);
    if (lists == nullptr) FLists.store(lists = new TLists(this), std::memory_order_relaxed);
    auto& children = lists->Nodes.FItems;
    const size_t base = AStack.size();
    // Children already made are freed if a later one fails.
    struct TUnwind {
      TMirrorStack& Stack;
      size_t Base;
      ~TUnwind() {
        while (Stack.size() > Base) {
          delete Stack.back();
          Stack.pop_back();
        }
      }
    } unwind{AStack, base};
    for (xmlNodePtr child = FXmlNode->children; child != nullptr; child = child->next) {
      __builtin_prefetch(child->next);
      const size_t slot = AStack.size();
      AStack.push_back(nullptr);
      AStack[slot] = child->type == XML_ELEMENT_NODE ? new TQuilXmlNode(FXmlDoc, child, &AStack)
                                                     : new TQuilXmlNode(FXmlDoc, child, TLeaf{});
    }
    children.reserve(AStack.size() - base);
    for (size_t i = base; i < AStack.size(); ++i) children.emplace_back(AStack[i]);
    AStack.resize(base);
  }
  for (xmlAttrPtr attribute = FXmlNode->properties; attribute != nullptr; attribute = attribute->next)
    if (attribute->type == XML_ATTRIBUTE_NODE)
      MoreLists().Attributes.Append(std::make_unique<TQuilXmlAttribute>(this, attribute));
  for (xmlNsPtr ns = FXmlNode->nsDef; ns != nullptr; ns = ns->next) {
    CheckNamespaceUri(View(ns->href));
    MoreLists().Namespaces.Append(std::make_unique<TQuilXmlNamespace>(this, ns));
  }
}

TQuilXmlNode::TQuilXmlNode(TQuilXmlDocument* ADoc, xmlNodePtr AXmlNode, TLater)
    : FXmlNode(AXmlNode), FXmlDoc(ADoc), FLoaded(true) {
  if (AXmlNode->children != nullptr || AXmlNode->properties != nullptr || AXmlNode->nsDef != nullptr)
    FLater.store(true, std::memory_order_relaxed);
}

TQuilXmlNode::TLists& TQuilXmlNode::MakeLists() const {
  auto* self = const_cast<TQuilXmlNode*>(this);
  if (!FLoaded) {
    // An element made here takes the children libxml2 holds by now.
    auto* lists = new TLists(self);
    FLists.store(lists, std::memory_order_release);
    if (FXmlNode != nullptr && FXmlNode->type == XML_ELEMENT_NODE && FXmlNode->children != nullptr) {
      try {
        self->AdoptNewChildren(nullptr);
      } catch (...) {
        delete FLists.exchange(nullptr);
        throw;
      }
    }
    return *lists;
  }
  // Readers on other threads may reach the node at the same time: one
  // makes its lists, and the objects under it.
  const std::lock_guard<std::mutex> lock(FXmlDoc->FMirrorLock);
  if (TLists* lists = FLists.load(std::memory_order_relaxed)) return *lists;
  TLists* lists = FLater.load(std::memory_order_relaxed) ? MirrorLater() : new TLists(self);
  FLists.store(lists, std::memory_order_release);
  FLater.store(false, std::memory_order_release);
  return *lists;
}

TQuilXmlNode::TMoreLists& TQuilXmlNode::MakeMoreLists(TLists& ALists) const {
  auto* self = const_cast<TQuilXmlNode*>(this);
  if (!FLoaded) {
    ALists.More.store(new TMoreLists(self), std::memory_order_release);
    return *ALists.More.load(std::memory_order_relaxed);
  }
  const std::lock_guard<std::mutex> lock(FXmlDoc->FMirrorLock);
  if (TMoreLists* more = ALists.More.load(std::memory_order_relaxed)) return *more;
  auto* more = new TMoreLists(self);
  ALists.More.store(more, std::memory_order_release);
  return *more;
}

TQuilXmlNode::TLists* TQuilXmlNode::MirrorLater() const {
  auto* self = const_cast<TQuilXmlNode*>(this);
  const TXmlArenaScope arena(FXmlDoc->FTreeArena);
  auto* lists = new TLists(self);
  try {
    size_t count = 0;
    for (xmlNodePtr child = FXmlNode->children; child != nullptr; child = child->next) ++count;
    auto& children = lists->Nodes.FItems;
    children.reserve(count);
    for (xmlNodePtr child = FXmlNode->children; child != nullptr; child = child->next)
      children.emplace_back(child->type == XML_ELEMENT_NODE ? new TQuilXmlNode(FXmlDoc, child, TLater{})
                                                            : new TQuilXmlNode(FXmlDoc, child, TLeaf{}));
    if (FXmlNode->properties != nullptr || FXmlNode->nsDef != nullptr) {
      auto* more = new TMoreLists(self);
      lists->More.store(more, std::memory_order_relaxed);
      for (xmlAttrPtr attribute = FXmlNode->properties; attribute != nullptr; attribute = attribute->next)
        if (attribute->type == XML_ATTRIBUTE_NODE)
          more->Attributes.Append(std::make_unique<TQuilXmlAttribute>(self, attribute));
      for (xmlNsPtr ns = FXmlNode->nsDef; ns != nullptr; ns = ns->next)
        more->Namespaces.Append(std::make_unique<TQuilXmlNamespace>(self, ns));
    }
  } catch (...) {
    // The objects already made let go of their nodes, which stay the
    // element's.
    for (auto& child : lists->Nodes.FItems) child->FXmlNode = nullptr;
    if (TMoreLists* more = lists->More.load(std::memory_order_relaxed))
      for (auto& attribute : more->Attributes.FItems) attribute->xmlAttInternal = nullptr;
    // Declarations stay where they are while their element has no node.
    xmlNodePtr own = std::exchange(self->FXmlNode, nullptr);
    delete lists;
    self->FXmlNode = own;
    throw;
  }
  return lists;
}

TQuilXmlNode::~TQuilXmlNode() {
  // libxml2 frees the whole subtree in one call, from the top object being
  // freed: the objects under it only let go of their nodes, each just
  // before it is freed, so each is visited once, in the order they were
  // made.
  xmlNodePtr own = std::exchange(FXmlNode, nullptr);
  if (TLists* lists = FLists.load(std::memory_order_relaxed)) {
    auto& children = lists->Nodes.FItems;
    for (auto& child : children) {
      child->FXmlNode = nullptr;
      child.reset();
    }
    children.clear();
    if (TMoreLists* more = lists->More.load(std::memory_order_relaxed)) {
      auto& attributes = more->Attributes.FItems;
      for (auto& attribute : attributes) {
        attribute->xmlAttInternal = nullptr;
        attribute.reset();
      }
      attributes.clear();
      more->Namespaces.Clear();
    }
    delete lists;
  }
  if (own != nullptr) {
    quil::xmlUnlinkNode(own);
    quil::xmlFreeNode(own);
  }
}

void TQuilXmlNode::SetDocument(TQuilXmlDocument* ADoc) {
  // The objects under a node always share its document, so a subtree
  // already in ADoc is left unvisited: a writer appends each group to its
  // parent when it is complete, and would visit a field once per level.
  if (FXmlDoc == ADoc) return;
  FXmlDoc = ADoc;
  if (const TLists* lists = FLists.load(std::memory_order_acquire))
    for (TQuilXmlNode* child : lists->Nodes) child->SetDocument(ADoc);
}

std::string XmlQualifiedName(const xmlNode* ANode) {
  return QualifiedName(ANode->type == XML_ELEMENT_NODE ? ANode->ns : nullptr, ANode->name);
}

std::string TQuilXmlNode::Name() const { return XmlQualifiedName(FXmlNode); }

void TQuilXmlNode::SetName(std::string_view AName) {
  if (AName.empty()) Raise(MsgNomeNoVazio);
  quil::xmlNodeSetName(FXmlNode, XStr(AName));
}

std::string TQuilXmlNode::LocalName() const { return std::string(LocalNameOf(FXmlNode)); }

std::string TQuilXmlNode::NamespaceURI() const {
  const xmlNs* ns = FXmlNode->ns;
  return ns && ns->href ? std::string(reinterpret_cast<const char*>(ns->href)) : std::string();
}

TQuilXmlNodeType TQuilXmlNode::NodeType() const {
  const int type = FXmlNode->type;
  return type >= ntElement && type <= ntDocbDocument ? static_cast<TQuilXmlNodeType>(type) : ntUnknown;
}

std::string TQuilXmlNode::Content() const { return FXmlDoc->NodeText(FXmlNode); }

void TQuilXmlNode::AdoptNewChildren(xmlNodePtr PreviousLast) {
  if (FLists.load(std::memory_order_acquire) == nullptr) return;
  for (xmlNodePtr child = PreviousLast != nullptr ? PreviousLast->next : FXmlNode->children; child != nullptr;
       child = child->next)
    Childrens().Append(std::make_unique<TQuilXmlNode>(FXmlDoc, child));
}

void TQuilXmlNode::SetContent(std::string_view AValue) {
  Materialize();
  const auto appendText = [this](std::string_view text) {
    if (text.empty()) return;
    xmlNodePtr last = FXmlNode->last;
    quil::xmlNodeAddContent(FXmlNode, XStr(text));
    if (FXmlNode->type == XML_ELEMENT_NODE && FXmlNode->last != last) AdoptNewChildren(last);
  };
  size_t pos = 0;
  for (;;) {
    const size_t open = AValue.find(CDataInicio, pos);
    if (open == std::string_view::npos) {
      appendText(AValue.substr(pos));
      return;
    }
    appendText(AValue.substr(pos, open - pos));
    const size_t start = open + CDataInicio.size();
    const size_t close = AValue.find(CDataFim, start);
    AppendChild(FXmlDoc->CreateCDATA(AValue.substr(start, close == std::string_view::npos ? close : close - start)));
    if (close == std::string_view::npos) return;
    pos = close + CDataFim.size();
  }
}

std::string TQuilXmlNode::OuterXml() const {
  xmlBufferPtr buffer = NewTextBuffer();
  const int written = buffer != nullptr ? quil::xmlNodeDump(buffer, FXmlNode->doc, FXmlNode, 0, 0) : -1;
  std::string result = BufferText(buffer);
  quil::xmlBufferFree(buffer);
  if (written == -1) Raise(MsgErroGerarXml);
  return result;
}

std::string TQuilXmlNode::InnerXml() const {
  std::string result;
  if (FLists.load(std::memory_order_acquire) == nullptr && !FLater.load(std::memory_order_acquire) &&
      (FXmlNode == nullptr || FXmlNode->children == nullptr))
    return result;
  for (TQuilXmlNode* child : Childrens()) result += child->OuterXml();
  return result;
}

TQuilXmlNode* TQuilXmlNode::AddChild(std::string_view AName, std::string_view ANamespace, std::string_view APrefix) {
  return AppendChild(FXmlDoc->CreateElement(AName, ANamespace, APrefix));
}

TQuilXmlNode* TQuilXmlNode::AppendChild(std::unique_ptr<TQuilXmlNode> ANode) {
  if (ANode == nullptr || ANode->FXmlNode == nullptr) return nullptr;
  TQuilXMLNodeList& children = Childrens();
  // An object already in the list is linked under this node; the list is
  // searched only then (a document's groups take hundreds of children).
  if (ANode.get() == this || (ANode->FXmlNode->parent == FXmlNode && children.IndexOf(ANode.get()) >= 0))
    return ANode.release();
  xmlNodePtr linked = quil::xmlAddChild(FXmlNode, ANode->FXmlNode);
  if (linked == nullptr) return nullptr;
  if (linked != ANode->FXmlNode) {
    // libxml2 merged the text into the last text child and freed it.
    ANode->FXmlNode = nullptr;
    return children.Count() > 0 ? children.Items(children.Count() - 1) : nullptr;
  }
  ANode->SetDocument(FXmlDoc);
  return children.Append(std::move(ANode));
}

void TQuilXmlNode::SetAttribute(std::string_view AName, std::string_view AContent) {
  if (AName.empty()) Raise(MsgNomeAtributoVazio);
  Materialize();
  xmlAttrPtr attribute = quil::xmlSetProp(FXmlNode, XStr(AName), XStr(AContent));
  if (attribute == nullptr) Raise(MsgErroAtributo);
  TQuilXMLAttributeList& attributes = Attributes();
  for (TQuilXmlAttribute* known : attributes)
    if (known->XmlAttribute() == attribute) return;
  attributes.Append(std::make_unique<TQuilXmlAttribute>(this, attribute));
}

TQuilXmlNamespace* TQuilXmlNode::SetNamespace(std::string_view AHref, std::string_view APrefix) {
  if (Trim(AHref).empty()) Raise(MsgNamespaceVazio);
  CheckNamespaceUri(AHref);
  Materialize();
  const bool semPrefixo = Trim(APrefix).empty();
  const XStr prefix(APrefix);
  xmlNsPtr ns = quil::xmlNewNs(FXmlNode, XStr(AHref), semPrefixo ? nullptr : static_cast<const xmlChar*>(prefix));
  if (ns == nullptr) Raise(MsgErroNamespace);
  return Namespaces().Append(std::make_unique<TQuilXmlNamespace>(this, ns));
}

void TQuilXmlNode::ImportXml(std::string_view AXmlString) {
  if (AXmlString.empty()) return;
  const XStr text("<a>" + std::string(AXmlString) + "</a>");
  xmlDocPtr fragment = quil::xmlReadMemory(text.c_str(), text.Size(), nullptr, "UTF-8", XmlDefaultParseOptions);
  if (fragment == nullptr) Raise(LibXml2LastErrorMessage());
  // Every copy is wrapped before any is appended: a fragment that cannot be
  // wrapped appends nothing.
  std::vector<std::unique_ptr<TQuilXmlNode>> copies;
  try {
    xmlNodePtr wrapper = quil::xmlDocGetRootElement(fragment);
    for (xmlNodePtr child = wrapper != nullptr ? wrapper->children : nullptr; child != nullptr; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      xmlNodePtr copy = quil::xmlDocCopyNode(child, nullptr, 1);
      if (copy == nullptr) continue;
      try {
        copies.push_back(std::make_unique<TQuilXmlNode>(FXmlDoc, copy));
      } catch (...) {
        quil::xmlFreeNode(copy);
        throw;
      }
    }
  } catch (...) {
    quil::xmlFreeDoc(fragment);
    throw;
  }
  quil::xmlFreeDoc(fragment);
  for (auto& copy : copies) AppendChild(std::move(copy));
}

bool TQuilXmlNode::GetNextChild(TQuilXmlNode*& ANode) {
  ANode = Lists().Nodes.Step(Lists().ChildCursor);
  return ANode != nullptr;
}
bool TQuilXmlNode::GetNextAttribute(TQuilXmlAttribute*& AAttribute) {
  AAttribute = MoreLists().Attributes.Step(MoreLists().AttributeCursor);
  return AAttribute != nullptr;
}
bool TQuilXmlNode::GetNextNamespace(TQuilXmlNamespace*& ANamespace) {
  ANamespace = MoreLists().Namespaces.Step(MoreLists().NamespaceCursor);
  return ANamespace != nullptr;
}

int TQuilXmlNode::AsInteger() const { return StrToInt(Content()); }
double TQuilXmlNode::AsDouble() const { return StrToFloat(Content()); }
TDateTime TQuilXmlNode::AsDateTime(std::string_view Format) const { return StringToDateTime(Content(), Format); }

// --- Attribute -------------------------------------------------------------------

TQuilXmlAttribute::~TQuilXmlAttribute() {
  if (xmlAttInternal != nullptr) quil::xmlRemoveProp(xmlAttInternal);
}

std::string TQuilXmlAttribute::Name() const { return QualifiedName(xmlAttInternal->ns, xmlAttInternal->name); }

void TQuilXmlAttribute::SetName(std::string_view AName) {
  if (AName.empty()) Raise(MsgNomeAtributoVazio);
  const std::string value = Content();
  quil::xmlRemoveProp(xmlAttInternal);
  xmlAttInternal = quil::xmlSetProp(FParentNode->XmlNode(), XStr(AName), XStr(value));
  if (xmlAttInternal == nullptr) Raise(MsgErroAtributo);
  // An attribute of the new name that had its own object now has this one.
  for (TQuilXmlAttribute* other : FParentNode->Attributes()) {
    if (other != this && other->xmlAttInternal == xmlAttInternal) {
      other->xmlAttInternal = nullptr;
      FParentNode->Attributes().Remove(other);
      break;
    }
  }
}

// The attribute's own value: a namespaced attribute reads as well as a plain one.
std::string TQuilXmlAttribute::Content() const {
  return FParentNode->Document()->NodeText(reinterpret_cast<const xmlNode*>(xmlAttInternal));
}

void TQuilXmlAttribute::SetContent(std::string_view AContent) {
  quil::xmlSetProp(FParentNode->XmlNode(), XStr(Name()), XStr(AContent));
}

// --- Namespace -------------------------------------------------------------------

TQuilXmlNamespace::~TQuilXmlNamespace() {
  xmlNodePtr node = FParentNode->XmlNode();
  if (node == nullptr || !UnlinkDeclaration(node, xmlNsInternal)) return;
  Rebind(node, xmlNsInternal, nullptr);
  quil::xmlFreeNs(xmlNsInternal);
}

std::string TQuilXmlNamespace::Prefixo() const { return std::string(View(xmlNsInternal->prefix)); }
std::string TQuilXmlNamespace::Content() const { return std::string(View(xmlNsInternal->href)); }

void TQuilXmlNamespace::SetPrefixo(std::string_view APrefixo) { Replace(Content(), APrefixo); }
void TQuilXmlNamespace::SetContent(std::string_view AContent) { Replace(AContent, Prefixo()); }

void TQuilXmlNamespace::Replace(std::string_view AHref, std::string_view APrefix) {
  CheckNamespaceUri(AHref);
  xmlNodePtr node = FParentNode->XmlNode();
  const XStr prefix(APrefix);
  const xmlChar* newPrefix = APrefix.empty() ? nullptr : static_cast<const xmlChar*>(prefix);
  for (xmlNsPtr other = node->nsDef; other != nullptr; other = other->next)
    if (other != xmlNsInternal && View(other->prefix) == APrefix) Raise(MsgErroNamespace);
  xmlNsPtr created = quil::xmlNewNs(nullptr, XStr(AHref), newPrefix);
  if (created == nullptr) Raise(MsgErroNamespace);
  for (xmlNsPtr* link = &node->nsDef; *link != nullptr; link = &(*link)->next) {
    if (*link == xmlNsInternal) {
      created->next = xmlNsInternal->next;
      *link = created;
      break;
    }
  }
  xmlNsInternal->next = nullptr;
  Rebind(node, xmlNsInternal, created);
  quil::xmlFreeNs(xmlNsInternal);
  xmlNsInternal = created;
}

// --- Document --------------------------------------------------------------------

TQuilXmlDocument::TQuilXmlDocument(std::string_view AName, std::string_view ANamespace, std::string_view APrefix)
    : FExpansionLimit(XmlEntityExpansionLimit(0)), FExpansionLeft(FExpansionLimit) {
  InitLibXml2Interface();
  xmlDocInternal = quil::xmlNewDoc(XStr("1.0"));
  if (!AName.empty()) SetRootElement(CreateElement(AName, ANamespace, APrefix));
}

TQuilXmlDocument::~TQuilXmlDocument() {
  xmlRootElement.reset();
  if (xmlDocInternal != nullptr) quil::xmlFreeDoc(xmlDocInternal);
}

std::string TQuilXmlDocument::Name() const {
  const xmlDoc* doc = XmlDocInternal();
  return doc != nullptr && doc->name != nullptr ? std::string(doc->name) : std::string();
}

void TQuilXmlDocument::SetRootElement(std::unique_ptr<TQuilXmlNode> ARootNode) {
  if (ARootNode == nullptr) Raise(MsgNoNulo);
  if (ARootNode.get() == xmlRootElement.get()) {
    ARootNode.release();
    return;
  }
  Clear();
  quil::xmlDocSetRootElement(XmlDocInternal(), ARootNode->XmlNode());
  ARootNode->SetDocument(this);
  xmlRootElement = std::move(ARootNode);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlDocument::CreateElement(std::string_view AName, std::string_view ANamespace,
                                                              std::string_view APrefix) {
  // Detached nodes are made outside any libxml2 document and join one when
  // linked: a parsed document keeps names in its dictionary, which dies with
  // it, and this document may load another text or be freed before its
  // detached nodes are appended or freed.
  return NewElement(nullptr, AName, ANamespace, APrefix);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlDocument::CreateElementInDocument(std::string_view AName,
                                                                        std::string_view ANamespace,
                                                                        std::string_view APrefix) {
  return NewElement(XmlDocInternal(), AName, ANamespace, APrefix);
}

std::unique_ptr<TQuilXmlNode> TQuilXmlDocument::NewElement(xmlDocPtr AOwner, std::string_view AName,
                                                           std::string_view ANamespace, std::string_view APrefix) {
  if (AName.empty()) Raise(MsgNomeNoVazio);
  auto node = std::make_unique<TQuilXmlNode>(this, quil::xmlNewDocNode(AOwner, nullptr, XStr(AName), nullptr));
  if (!ANamespace.empty()) node->SetNamespace(ANamespace, APrefix);
  return node;
}

std::unique_ptr<TQuilXmlNode> TQuilXmlDocument::CreateCDATA(std::string_view AContent) {
  const XStr content(AContent);
  return std::make_unique<TQuilXmlNode>(this, quil::xmlNewCDataBlock(nullptr, content, content.Size()));
}

TQuilXmlNode* TQuilXmlDocument::Root() const {
  if (FTextPending.load(std::memory_order_acquire)) ParsePendingText();
  if (FMirrorPending.load(std::memory_order_acquire)) MirrorPending();
  return xmlRootElement.get();
}

void TQuilXmlDocument::MirrorPending() const {
  const std::lock_guard<std::mutex> lock(FMirrorLock);
  if (!FMirrorPending.load(std::memory_order_relaxed)) return;
  const TXmlArenaScope arena(FTreeArena);
  xmlRootElement.reset(new TQuilXmlNode(const_cast<TQuilXmlDocument*>(this), quil::xmlDocGetRootElement(xmlDocInternal),
                                        TQuilXmlNode::TLater{}));
  FMirrorPending.store(false, std::memory_order_release);
}

TQuilXmlNode* TQuilXmlDocument::NodeObject(const xmlNode* ANode) const {
  if (ANode == nullptr || XmlDocInternal() == nullptr) return nullptr;
  // The objects of a node's children are in the order of its libxml2
  // children, so the path of sibling positions up to the root leads to it.
  std::vector<size_t> path;
  const xmlNode* node = ANode;
  for (; node != nullptr && node->parent != reinterpret_cast<const xmlNode*>(xmlDocInternal); node = node->parent) {
    size_t position = 0;
    for (const xmlNode* before = node->prev; before != nullptr; before = before->prev) ++position;
    path.push_back(position);
  }
  if (node == nullptr || node != quil::xmlDocGetRootElement(xmlDocInternal)) return nullptr;
  TQuilXmlNode* object = Root();
  for (auto position = path.rbegin(); object != nullptr && position != path.rend(); ++position) {
    const TQuilXMLNodeList& children = object->Childrens();
    object = *position < static_cast<size_t>(children.Count()) ? children[static_cast<int>(*position)] : nullptr;
  }
  return object != nullptr && object->XmlNode() == ANode ? object : nullptr;
}

void TQuilXmlDocument::Clear() {
  if (FTextPending.load(std::memory_order_acquire)) {
    // Nothing of the text is made yet: it is parsed without its root if
    // anyone looks.
    const std::lock_guard<std::mutex> lock(FMirrorLock);
    if (FTextPending.load(std::memory_order_relaxed)) {
      FPendingCleared = true;
      return;
    }
  }
  if (FMirrorPending.exchange(false, std::memory_order_acq_rel)) {
    // As the root's object would on being freed.
    xmlNodePtr root = quil::xmlDocGetRootElement(xmlDocInternal);
    if (root != nullptr) {
      quil::xmlUnlinkNode(root);
      quil::xmlFreeNode(root);
    }
  }
  xmlRootElement.reset();
}

void TQuilXmlDocument::TakeParsed(xmlDocPtr ADoc, size_t ASize, bool ADeferred, bool ACheckNamespaces) {
  if (ADoc == nullptr)
    Raise(LibXml2InterfaceInicializada() ? LibXml2LastErrorMessage() : std::string(MsgLibXml2NaoCarregada));
  // The new tree is checked as mirroring it checks it, and its root made,
  // before the old one goes, so that a document the model refuses leaves
  // the old one in place.
  std::unique_ptr<TQuilXmlNode> root;
  try {
    xmlNodePtr element = quil::xmlDocGetRootElement(ADoc);
    if (element == nullptr) Raise(LibXml2LastErrorMessage());
    if (ACheckNamespaces) CheckNamespaceUris(element);
    if (!ADeferred) root.reset(new TQuilXmlNode(this, element, TQuilXmlNode::TLater{}));
  } catch (...) {
    quil::xmlFreeDoc(ADoc);
    throw;
  }
  Clear();
  FTreeArena.Reset();
  if (xmlDocInternal != nullptr) quil::xmlFreeDoc(xmlDocInternal);
  xmlDocInternal = ADoc;
  FTextPending.store(false, std::memory_order_release);
  FPendingText = nullptr;
  FPendingCleared = false;
  xmlRootElement = std::move(root);
  FMirrorPending.store(ADeferred, std::memory_order_release);
  FExpansionLimit = XmlEntityExpansionLimit(ASize);
  FExpansionLeft.store(FExpansionLimit, std::memory_order_relaxed);
}

void TQuilXmlDocument::LoadFromXml(std::string_view AXmlDocument) {
  // The text is native, so UTF-8 whatever its declaration says.
  TakeParsed(quil::xmlReadMemory(AXmlDocument.data(), static_cast<int>(AXmlDocument.size()), nullptr, "UTF-8",
                                 XmlDefaultParseOptions),
             AXmlDocument.size(), false, MayDeclareRefusedNamespaceUri(AXmlDocument));
}

void TQuilXmlDocument::LoadFromXmlDeferred(std::string_view AXmlDocument) {
  TakeParsed(quil::xmlReadMemory(AXmlDocument.data(), static_cast<int>(AXmlDocument.size()), nullptr, "UTF-8",
                                 XmlDefaultParseOptions),
             AXmlDocument.size(), true, MayDeclareRefusedNamespaceUri(AXmlDocument));
}

void TQuilXmlDocument::LoadFromXmlOnDemand(std::shared_ptr<const std::string> AXmlDocument) {
  if (AXmlDocument == nullptr) AXmlDocument = std::make_shared<const std::string>();
  Clear();
  xmlRootElement.reset();
  if (xmlDocInternal != nullptr) quil::xmlFreeDoc(std::exchange(xmlDocInternal, nullptr));
  FMirrorPending.store(false, std::memory_order_release);
  FExpansionLimit = XmlEntityExpansionLimit(AXmlDocument->size());
  FExpansionLeft.store(FExpansionLimit, std::memory_order_relaxed);
  FTreeArena.Reset();
  FPendingText = std::move(AXmlDocument);
  FPendingCleared = false;
  FTextPending.store(true, std::memory_order_release);
}

void TQuilXmlDocument::ParsePendingText() const {
  const std::lock_guard<std::mutex> lock(FMirrorLock);
  if (!FTextPending.load(std::memory_order_relaxed)) return;
  const std::shared_ptr<const std::string> text = std::exchange(FPendingText, nullptr);
  xmlDocPtr doc =
      quil::xmlReadMemory(text->data(), static_cast<int>(text->size()), nullptr, "UTF-8", XmlDefaultParseOptions);
  xmlNodePtr root = doc != nullptr ? quil::xmlDocGetRootElement(doc) : nullptr;
  auto& self = const_cast<TQuilXmlDocument&>(*this);
  if (root == nullptr) {
    // Only a library gone or out of memory fails a text that loaded: the
    // document is left empty.
    const std::string message =
        LibXml2InterfaceInicializada() ? LibXml2LastErrorMessage() : std::string(MsgLibXml2NaoCarregada);
    if (doc != nullptr) quil::xmlFreeDoc(doc);
    self.xmlDocInternal = quil::xmlNewDoc(XStr("1.0"));
    FTextPending.store(false, std::memory_order_release);
    Raise(message);
  }
  if (FPendingCleared) {
    quil::xmlUnlinkNode(root);
    quil::xmlFreeNode(root);
  }
  self.xmlDocInternal = doc;
  FMirrorPending.store(!FPendingCleared, std::memory_order_release);
  FPendingCleared = false;
  FTextPending.store(false, std::memory_order_release);
}

void TQuilXmlDocument::LoadFromFile(const std::string& AFilename) {
  // A file that cannot be read fails the load like a text that cannot be
  // parsed: callers catch this class for both.
  std::string bytes;
  try {
    bytes = ReadFileBytes(AFilename);
  } catch (const EStreamError& e) {
    Raise(e.Message());
  }
  // Its bytes read as every reader of XML reads them, the collection of
  // documents among them.
  const std::string texto = DecodificarXml(bytes);
  TakeParsed(quil::xmlReadMemory(texto.data(), static_cast<int>(texto.size()), AFilename.c_str(), "UTF-8",
                                 XmlDefaultParseOptions),
             texto.size());
}

void TQuilXmlDocument::LoadFromStream(TStream& AStream) {
  const std::string texto = DecodificarXml(AStream.ReadToEnd());
  TakeParsed(
      quil::xmlReadMemory(texto.data(), static_cast<int>(texto.size()), nullptr, "UTF-8", XmlDefaultParseOptions),
      texto.size());
}

std::string TQuilXmlDocument::NodeText(const xmlNode* ANode) const {
  if (ANode == nullptr) return {};
  // Most elements and attributes hold one text.
  const xmlNode* only = ANode->children;
  if ((ANode->type == XML_ELEMENT_NODE || ANode->type == XML_ATTRIBUTE_NODE) && only != nullptr &&
      only->next == nullptr && only->type == XML_TEXT_NODE)
    return std::string(View(only->content));
  TTextGatherer gatherer(FExpansionLeft, FExpansionLimit);
  gatherer.Node(ANode);
  return gatherer.Take();
}

int TQuilXmlDocument::SaveOptionsSum() const { return std::accumulate(FSaveOptions.begin(), FSaveOptions.end(), 0); }

std::string TQuilXmlDocument::Xml() const {
  xmlDocPtr doc = XmlDocInternal();
  xmlBufferPtr buffer = NewTextBuffer();
  xmlSaveCtxtPtr context = quil::xmlSaveToBuffer(buffer, "UTF-8", SaveOptionsSum());
  const int saved = quil::xmlSaveDoc(context, doc);
  quil::xmlSaveClose(context);
  std::string result = BufferText(buffer);
  quil::xmlBufferFree(buffer);
  if (saved == -1) Raise(LibXml2LastErrorMessage());
  return result;
}

void TQuilXmlDocument::SaveToFile(const std::string& AFilename) const { WriteFileReplacing(AFilename, Xml()); }

std::string XmlElementInContext(const xmlNode* ANode) {
  if (ANode == nullptr || ANode->type != XML_ELEMENT_NODE) return {};
  const auto texto = [](const xmlChar* AValue) {
    return AValue ? std::string_view(reinterpret_cast<const char*>(AValue)) : std::string_view();
  };
  const auto doXml = [&](const xmlNode* ANo, std::string_view ANome) {
    for (const xmlAttr* a = ANo->properties; a; a = a->next)
      if (a->ns && texto(a->ns->prefix) == "xml" && texto(a->name) == ANome) return true;
    return false;
  };
  struct TFree {
    void operator()(xmlDoc* ADoc) const { quil::xmlFreeDoc(ADoc); }
  };
  const std::unique_ptr<xmlDoc, TFree> isolated(quil::xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
  if (!isolated) return {};
  xmlNodePtr copy = quil::xmlDocCopyNode(const_cast<xmlNode*>(ANode), isolated.get(), 1);
  if (!copy) return {};
  quil::xmlDocSetRootElement(isolated.get(), copy);
  for (const xmlNode* parent = ANode->parent; parent && parent->type == XML_ELEMENT_NODE; parent = parent->parent) {
    // The nearest declaration of a prefix wins: the copy refuses a second.
    for (xmlNsPtr ns = parent->nsDef; ns; ns = ns->next) quil::xmlNewNs(copy, ns->href, ns->prefix);
    for (xmlAttrPtr a = parent->properties; a; a = a->next) {
      if (!a->ns || texto(a->ns->prefix) != "xml" || doXml(copy, texto(a->name))) continue;
      xmlChar* value = quil::xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
      const std::string name = "xml:" + std::string(texto(a->name));
      quil::xmlSetProp(copy, reinterpret_cast<const xmlChar*>(name.c_str()), value);
      if (value) quil::xmlFree(value);
    }
  }
  xmlBufferPtr buffer = NewTextBuffer();
  if (buffer == nullptr) return {};
  quil::xmlNodeDump(buffer, isolated.get(), copy, 0, 0);
  std::string result = BufferText(buffer);
  quil::xmlBufferFree(buffer);
  return result;
}

void TQuilXmlDocument::SaveToStream(TStream& AStream) const { AStream.WriteBytes(Xml()); }

// --- The element a reader reads (DocumentoLido.h) ---------------------------------------

namespace elemento_lido {

// Whether the element answers to ANome as the NF-e reader names elements:
// by local name, in the namespace ANamespace or in none.
bool Responde(const xmlNode* ANo, std::string_view ANome, std::string_view ANamespace) {
  if (XmlLocalName(ANo) != ANome) return false;
  const std::string_view espaco = ANo->ns ? View(ANo->ns->href) : std::string_view();
  return espaco.empty() || espaco == ANamespace;
}

// The element AGrupo that a reader of the document reads (Responde): the
// root when it is AGrupo, else the one child AGrupo of a root AEnvelope (of
// any root, without one). Two children of that local name, of whatever
// namespace, give none (ARepetido then set).
xmlNodePtr Grupo(xmlDocPtr ADoc, std::string_view AGrupo, std::string_view ANamespace, std::string_view AEnvelope,
                 bool* ARepetido = nullptr) {
  xmlNodePtr raiz = quil::xmlDocGetRootElement(ADoc);
  if (!raiz) return nullptr;
  if (Responde(raiz, AGrupo, ANamespace)) return raiz;
  if (!AEnvelope.empty() && !Responde(raiz, AEnvelope, ANamespace)) return nullptr;
  xmlNodePtr achado = nullptr;
  for (xmlNodePtr no = raiz->children; no; no = no->next) {
    if (no->type != XML_ELEMENT_NODE || XmlLocalName(no) != AGrupo) continue;
    if (achado) {
      if (ARepetido) *ARepetido = true;
      return nullptr;
    }
    achado = no;
  }
  return achado && Responde(achado, AGrupo, ANamespace) ? achado : nullptr;
}

xmlNodePtr Filho(xmlNodePtr AGrupo, std::string_view AFilho, std::string_view ANamespace) {
  for (xmlNodePtr no = AGrupo ? AGrupo->children : nullptr; no; no = no->next)
    if (no->type == XML_ELEMENT_NODE && Responde(no, AFilho, ANamespace)) return no;
  return nullptr;
}

// The text decoded as every reader of documents decodes it, and parsed as
// the library parses every document (the namespaces it refuses, and the
// bound of what its entities expand to, included); null when it does not
// read. EQuilXmlException for bytes that are not read (DecodificarXml).
std::unique_ptr<TQuilXmlDocument> Analisar(std::string_view AXML) {
  const std::string texto = DecodificarXml(AXML);
  auto doc = std::make_unique<TQuilXmlDocument>();
  try {
    doc->LoadFromXmlDeferred(texto);
  } catch (const EQuilXmlException&) {
    return nullptr;
  }
  return doc;
}

bool TemAssinatura(const xmlNode* ANo) {
  for (; ANo; ANo = ANo->next) {
    if (ANo->type != XML_ELEMENT_NODE) continue;
    if (XmlLocalName(ANo) == "Signature" && ANo->ns && View(ANo->ns->href) == XmlDSigNs) return true;
    if (TemAssinatura(ANo->children)) return true;
  }
  return false;
}

}  // namespace elemento_lido

using namespace elemento_lido;

std::string ElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view ANamespace,
                         std::string_view AEnvelope) {
  const auto doc = Analisar(AXML);
  return doc ? XmlElementInContext(Grupo(doc->XmlDocInternal(), AGrupo, ANamespace, AEnvelope)) : std::string();
}

TSituacaoElementoLido SituacaoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view AFilho,
                                           std::string_view ANamespace, std::string_view AEnvelope) {
  const auto doc = Analisar(AXML);
  if (!doc) return TSituacaoElementoLido::Ausente;
  if (doc->XmlDocInternal()->intSubset || doc->XmlDocInternal()->extSubset) return TSituacaoElementoLido::ComDOCTYPE;
  bool repetido = false;
  const xmlNodePtr elemento = Grupo(doc->XmlDocInternal(), AGrupo, ANamespace, AEnvelope, &repetido);
  if (repetido) return TSituacaoElementoLido::Repetido;
  return Filho(elemento, AFilho, ANamespace) ? TSituacaoElementoLido::Lido : TSituacaoElementoLido::Ausente;
}

std::string AtributoDoElementoLido(std::string_view AXML, std::string_view AGrupo, std::string_view AFilho,
                                   std::string_view AAtributo, std::string_view ANamespace,
                                   std::string_view AEnvelope) {
  const auto doc = Analisar(AXML);
  const xmlNodePtr filho =
      doc ? Filho(Grupo(doc->XmlDocInternal(), AGrupo, ANamespace, AEnvelope), AFilho, ANamespace) : nullptr;
  const xmlAttrPtr atributo = XmlFindAttribute(filho, AAtributo);
  return atributo ? doc->NodeText(reinterpret_cast<const xmlNode*>(atributo)) : std::string();
}

bool XmlTemAssinatura(std::string_view AXML) {
  try {
    const auto doc = Analisar(AXML);
    return doc && TemAssinatura(quil::xmlDocGetRootElement(doc->XmlDocInternal()));
  } catch (const EQuilXmlException&) {
    return false;
  }
}

}  // namespace quil
