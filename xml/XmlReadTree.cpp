#include "xml/XmlReadTree.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/runtime/LargeArray.h"
#include "xml/detail/LerEmPartes.h"

namespace quil {

namespace {

std::string_view XmlView(const xmlChar* s) {
  return s != nullptr ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view();
}

// Where the local part of a name without a bound prefix starts: after its
// first ':', as TQuilXmlNode::LocalName reads it.
uint16_t LocalStartOf(std::string_view Name) {
  for (size_t i = 0; i < Name.size(); ++i)
    if (Name[i] == ':') return static_cast<uint16_t>(i + 1);
  return 0;
}

bool Blank(std::string_view Text) {
  for (const char c : Text)
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return false;
  return true;
}

// The first storage block of a tree: a small invoice fits in it, a large one
// grows from it.
constexpr size_t FirstBlock = size_t{64} << 10;

// A block of a tree's storage: this header, then what the tree carves.
struct TTreeBlock {
  TTreeBlock* Next;
  size_t Size;
};

// Large blocks kept for the thread's next trees, up to this much: the
// pages of a large invoice's tree are then written again, not faulted in
// afresh, as malloc keeps the parser's memory.
constexpr size_t SpareLargeBytes = size_t{8} << 20;

// A thread's spare blocks, kept for its next tree (a month of invoices read
// one after another writes the same pages again, not fresh ones each time):
// the first block of a tree, and large ones. Freed with the thread.
struct TSpareBlocks {
  TTreeBlock* First = nullptr;
  TTreeBlock* Large = nullptr;
  size_t LargeBytes = 0;
  ~TSpareBlocks() {
    ::operator delete(First, FirstBlock);
    while (Large != nullptr) {
      TTreeBlock* block = std::exchange(Large, Large->Next);
      FreeLargeBlock(block, block->Size);
    }
    Gone = true;
  }
  // A tree freed after its thread's spares (one with static storage)
  // gives its blocks back to the system.
  static inline thread_local bool Gone = false;
};

TSpareBlocks* SpareBlocks() {
  thread_local TSpareBlocks spare;
  return TSpareBlocks::Gone ? nullptr : &spare;
}

// libxml2's tree builder stops a text run that grows past its limit and
// keeps the document; a run anywhere near it is left to the tree.
constexpr size_t LongestRun = size_t{1} << 20;

// Whether the text is UTF-8 by its own account: it starts (after a UTF-8
// byte-order mark) with '<' and no NUL, as no other encoding's text does,
// and declares no encoding or UTF-8. libxml2 reads such a text alike whether
// it is told the encoding or not, but told it, it copies the whole text once
// more to convert it.
bool DeclaresUtf8(std::string_view Text) {
  if (Text.starts_with("\xEF\xBB\xBF")) Text.remove_prefix(3);
  if (Text.size() < 2 || Text[0] != '<' || Text[1] == '\0') return false;
  if (!Text.starts_with("<?xml")) return true;
  const std::string_view declaration = Text.substr(0, Text.find("?>"));
  if (declaration.size() == Text.size()) return false;
  size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return true;
  at += std::string_view("encoding").size();
  const auto skipBlanks = [&] {
    while (at < declaration.size() &&
           (declaration[at] == ' ' || declaration[at] == '\t' || declaration[at] == '\n' || declaration[at] == '\r'))
      ++at;
  };
  skipBlanks();
  if (at >= declaration.size() || declaration[at] != '=') return false;
  ++at;
  skipBlanks();
  if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) return false;
  const size_t close = declaration.find(declaration[at], at + 1);
  if (close == std::string_view::npos) return false;
  const std::string_view name = declaration.substr(at + 1, close - at - 1);
  constexpr std::string_view Utf8 = "UTF-8";
  if (name.size() != Utf8.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(name[i])) != Utf8[i]) return false;
  return true;
}

}  // namespace

// Takes the parser's events for one text. The open elements are a stack,
// and the children of each wait in a shared buffer until it ends, to be
// copied into its table; the text met since the last event that is not
// text waits in a buffer of its own, and becomes the element's content
// when the element ends without children, or a text child before the next
// child.
class TXmlReadTree::TBuilder {
public:
  TBuilder(TXmlReadTree& ATree, TNamespace ANamespace) : FTree(ATree) {
    if (ANamespace) FNamespace = std::string(*ANamespace);
    FOpen.reserve(64);
    FChildren.reserve(256);
  }

  // Something of the text makes it one for libxml2's tree.
  bool Refused = false;
  // What failed while taking an event.
  std::exception_ptr Failure;

  // The root element: its local name, whether it ended, whether the text
  // was well-formed up to its end and where that end is, and where what
  // follows it was found not to belong to its document (npos: nowhere).
  std::string RootLocal;
  std::string RootNamespace;
  bool RootEnded = false;
  bool WellFormedAtRootEnd = false;
  size_t RootEnd = 0;
  size_t Next = std::string_view::npos;

  static xmlSAXHandler Handler() {
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &StartElement;
    handler.endElementNs = &EndElement;
    handler.characters = &Characters;
    handler.ignorableWhitespace = &Characters;
    handler.cdataBlock = &Characters;
    handler.internalSubset = &Subset;
    handler.externalSubset = &Subset;
    handler.reference = &Reference;
    handler.serror = &Error;
    return handler;
  }

private:
  struct TOpen {
    TXmlReadNode* Node;
    // Where its children start in FChildren.
    size_t First;
  };
  // A child waiting for its element's end: a node, or a text kept.
  struct TWaiting {
    const TXmlReadNode* Node;
    std::string_view Text;
  };

  static TBuilder& Of(void* ctx) { return *static_cast<TBuilder*>(static_cast<xmlParserCtxtPtr>(ctx)->_private); }

  // Where the parser stands in the text it was given, in bytes.
  static size_t Position(xmlParserCtxtPtr AParser) {
    const xmlParserInputPtr input = AParser->input;
    return input != nullptr ? static_cast<size_t>(input->consumed) + static_cast<size_t>(input->cur - input->base) : 0;
  }

  // The element's name as the tree names it (TNamespace). The parser hands
  // every element of a namespace the same text of its URI: the answer for
  // the last one is kept.
  std::string_view ElementName(const xmlChar* Local, const xmlChar* Prefix, const xmlChar* Uri, uint16_t& LocalStart) {
    if (!FNamespace) return QualifiedName(Local, Prefix, LocalStart);
    if (Uri != FLastUri) {
      const std::string_view uri = XmlView(Uri);
      FLastUri = Uri;
      FLastPlain = uri.empty() || uri == *FNamespace;
    }
    if (FLastPlain) {
      LocalStart = 0;
      return XmlView(Local);
    }
    return ClarkName(FTree, FName, XmlView(Uri), XmlView(Local), LocalStart);
  }

public:
  // {uri}local, kept in the tree. A namespace too long to count is cut:
  // the braces still keep the name from any plain one.
  static std::string_view ClarkName(TXmlReadTree& ATree, std::string& AName, std::string_view AUri,
                                    std::string_view ALocal, uint16_t& LocalStart) {
    constexpr size_t Longest = 60000;
    const std::string_view uri = AUri.substr(0, Longest);
    AName.assign(1, '{').append(uri).append(1, '}').append(ALocal);
    LocalStart = static_cast<uint16_t>(uri.size() + 2);
    return ATree.Keep(AName);
  }

private:
  // prefix:local, and where local starts.
  std::string_view QualifiedName(const xmlChar* Local, const xmlChar* Prefix, uint16_t& LocalStart) {
    const std::string_view local = XmlView(Local);
    if (Prefix == nullptr) {
      LocalStart = LocalStartOf(local);
      return local;
    }
    const std::string_view prefix = XmlView(Prefix);
    FName.assign(prefix).append(1, ':').append(local);
    LocalStart = static_cast<uint16_t>(prefix.size() + 1);
    return FTree.Keep(FName);
  }

  // The waiting text, kept. An indented text repeats the same runs of
  // blanks between its elements: each run is kept once.
  std::string_view KeepText() {
    const std::string_view text = FText;
    if (text.size() >= FBlanks.size() || !Blank(text)) return FTree.Keep(text);
    std::string_view& known = FBlanks[text.size()];
    if (known != text) known = FTree.Keep(text);
    return known;
  }

  void PlaceText() {
    if (FText.empty()) return;
    FChildren.push_back({nullptr, KeepText()});
    FText.clear();
  }

  // The value as the attribute's text reads: the parser hands a '&' of the
  // value over as the reference "&#38;" when it does not expand entities.
  // Any other reference is an entity's, which needs the document.
  std::string_view AttributeValue(const xmlChar* Begin, const xmlChar* End) {
    const std::string_view value(reinterpret_cast<const char*>(Begin), static_cast<size_t>(End - Begin));
    if (value.find('&') == std::string_view::npos) return FTree.Keep(value);
    constexpr std::string_view Amp = "&#38;";
    FValue.clear();
    for (size_t at = 0; at < value.size();) {
      const size_t amp = value.find('&', at);
      FValue.append(value.substr(at, amp - at));
      if (amp == std::string_view::npos) break;
      if (value.substr(amp, Amp.size()) != Amp) {
        Refused = true;
        return {};
      }
      FValue.push_back('&');
      at = amp + Amp.size();
    }
    return FTree.Keep(FValue);
  }

  void OnRoot(const xmlChar* Local, const xmlChar* Uri) {
    RootLocal = XmlView(Local);
    if (Uri != nullptr) RootNamespace = XmlView(Uri);
  }

  void OnRootEnd(xmlParserCtxtPtr AParser) {
    RootEnded = true;
    RootEnd = Position(AParser);
    WellFormedAtRootEnd = AParser->wellFormed != 0 && AParser->nsWellFormed != 0;
  }

  // The first error after the root's end tells where its document ends: a
  // second declaration or element starts the next one there; anything else
  // is none of the document's.
  void OnError(xmlParserCtxtPtr AParser, const xmlError& AError) {
    if (!RootEnded || Next != std::string_view::npos || AError.level < XML_ERR_ERROR) return;
    constexpr size_t Declaration = std::string_view("<?xml").size();
    const size_t at = Position(AParser);
    if (AError.code == XML_ERR_DOCUMENT_END)
      Next = at;
    else if (AError.code == XML_ERR_RESERVED_XML_NAME && at >= RootEnd + Declaration)
      Next = at - Declaration;
    else
      Next = RootEnd;
  }

  void OnStart(const xmlChar* Local, const xmlChar* Prefix, const xmlChar* Uri, int NamespaceCount,
               const xmlChar** Namespaces, int AttributeCount, int Defaulted, const xmlChar** Attributes) {
    if (Refused) return;
    // Defaulted attributes come from a DTD.
    if (Defaulted != 0) Refused = true;
    for (int i = 0; i < NamespaceCount; ++i)
      if (!XmlNamespaceUriAccepted(XmlView(Namespaces[2 * i + 1]))) Refused = true;
    if (Refused) return;

    TXmlReadNode* node = FTree.NewNode();
    node->Name = ElementName(Local, Prefix, Uri, node->LocalStart);
    TXmlReadAttribute* last = nullptr;
    for (int i = 0; i < AttributeCount; ++i) {
      const xmlChar** a = Attributes + 5 * i;
      auto* attribute =
          new (FTree.FStorage.Allocate(sizeof(TXmlReadAttribute), alignof(TXmlReadAttribute))) TXmlReadAttribute;
      uint16_t localStart = 0;
      attribute->Name = QualifiedName(a[0], a[1], localStart);
      attribute->Value = AttributeValue(a[3], a[4]);
      (last != nullptr ? last->Next : node->Attributes) = attribute;
      last = attribute;
    }
    if (FOpen.empty()) {
      if (FTree.FRoot != nullptr) {
        Refused = true;
        return;
      }
      FTree.FRoot = node;
    } else {
      PlaceText();
      FChildren.push_back({node, {}});
    }
    FOpen.push_back({node, FChildren.size()});
  }

  void OnEnd() {
    if (Refused || FOpen.empty()) return;
    const TOpen open = FOpen.back();
    FOpen.pop_back();
    if (open.First == FChildren.size()) {
      open.Node->Content = KeepText();
      FText.clear();
      return;
    }
    PlaceText();
    TakeChildren(open);
    FChildren.resize(open.First);
  }

  // The element's table. When the same text comes before each child that
  // answers to a name, the table holds those children and the text after
  // the last, and the element the text.
  void TakeChildren(const TOpen& Open) {
    const TWaiting* first = FChildren.data() + Open.First;
    const TWaiting* end = FChildren.data() + FChildren.size();
    std::string_view gap;
    size_t named = 0;
    bool same = true;
    for (const TWaiting* child = first; child != end && same; ++child) {
      std::string_view before;
      if (child->Node == nullptr) {
        before = child->Text;
        // The text after the last child.
        if (++child == end) break;
      }
      same = named == 0 ? (gap = before, true) : before == gap;
      ++named;
    }
    if (same) {
      Open.Node->SameGaps = true;
      Open.Node->Content = gap;
    }
    const auto kept = [&](const TWaiting* child) { return !same || child->Node != nullptr || child + 1 == end; };
    size_t count = 0;
    for (const TWaiting* child = first; child != end; ++child) count += kept(child) ? 1 : 0;
    TXmlReadChild* table = FTree.NewChildren(Open.Node, count);
    for (const TWaiting* child = first; child != end; ++child)
      if (kept(child)) *table++ = {child->Node, child->Node != nullptr ? nullptr : TextChild(child->Text)};
  }

  // A text child's content, kept once for every text child of the same
  // run of blanks (KeepText keeps such a run once).
  const std::string_view* TextChild(std::string_view AText) {
    const bool blanks = AText.size() < FBlanks.size() && AText.data() == FBlanks[AText.size()].data();
    if (blanks && FBlankTexts[AText.size()] != nullptr && FBlankTexts[AText.size()]->data() == AText.data())
      return FBlankTexts[AText.size()];
    auto* text =
        new (FTree.FStorage.Allocate(sizeof(std::string_view), alignof(std::string_view))) std::string_view(AText);
    if (blanks) FBlankTexts[AText.size()] = text;
    return text;
  }

  void OnText(const xmlChar* Text, int Length) {
    if (Refused || FOpen.empty() || Length <= 0) return;
    if (FText.size() + static_cast<size_t>(Length) > LongestRun) {
      Refused = true;
      return;
    }
    FText.append(reinterpret_cast<const char*>(Text), static_cast<size_t>(Length));
  }

  // The parser's events. A failure here (out of memory) must not cross
  // libxml2: it is kept, the rest of the text is let through, and Parse
  // raises it.
  template <class F>
  static void Safely(void* ctx, F Event) {
    TBuilder& self = Of(ctx);
    try {
      Event(self);
    } catch (...) {
      if (self.Failure == nullptr) self.Failure = std::current_exception();
      self.Refused = true;
    }
  }
  static void StartElement(void* ctx, const xmlChar* Local, const xmlChar* Prefix, const xmlChar* Uri,
                           int NamespaceCount, const xmlChar** Namespaces, int AttributeCount, int Defaulted,
                           const xmlChar** Attributes) {
    Safely(ctx, [&](TBuilder& self) {
      if (self.FDepth++ == 0) self.OnRoot(Local, Uri);
      self.OnStart(Local, Prefix, Uri, NamespaceCount, Namespaces, AttributeCount, Defaulted, Attributes);
    });
  }
  static void EndElement(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
    Safely(ctx, [&](TBuilder& self) {
      self.OnEnd();
      if (--self.FDepth == 0) self.OnRootEnd(static_cast<xmlParserCtxtPtr>(ctx));
    });
  }
  static void Error(void* ctx, xmlErrorPtr AError) {
    if (AError != nullptr) Of(ctx).OnError(static_cast<xmlParserCtxtPtr>(ctx), *AError);
  }
  static void Characters(void* ctx, const xmlChar* Text, int Length) {
    Safely(ctx, [&](TBuilder& self) { self.OnText(Text, Length); });
  }
  static void Subset(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { Of(ctx).Refused = true; }
  static void Reference(void* ctx, const xmlChar*) { Of(ctx).Refused = true; }

  TXmlReadTree& FTree;
  // The namespace whose elements are named plainly, when one is given.
  std::optional<std::string> FNamespace;
  const xmlChar* FLastUri = nullptr;
  bool FLastPlain = true;
  // Elements open, whatever the tree takes of them.
  int FDepth = 0;
  std::vector<TOpen> FOpen;
  std::vector<TWaiting> FChildren;
  std::string FText;
  std::string FName;
  std::string FValue;
  std::array<std::string_view, 64> FBlanks;
  std::array<const std::string_view*, 64> FBlankTexts{};
};

// A page the process has not used yet costs a fault on its first write,
// which costs more than the reading that fills the page: past the first
// block, a tree grows by blocks mapped for large pages (a fault per 2 MiB).
struct TXmlReadTree::TStorage::TBlock : TTreeBlock {};

TXmlReadTree::TStorage::~TStorage() { Release(); }

void* TXmlReadTree::TStorage::AllocateSlow(size_t ASize, size_t AAlignment) {
  AddBlock(ASize + AAlignment);
  return Allocate(ASize, AAlignment);
}

void TXmlReadTree::TStorage::AddBlock(size_t ANeed) {
  const size_t need = ANeed + sizeof(TBlock);
  TSpareBlocks* spare = SpareBlocks();
  TTreeBlock* block = nullptr;
  if (FBlocks == nullptr && need <= FirstBlock && !FStartLarge) {
    block = spare != nullptr ? std::exchange(spare->First, nullptr) : nullptr;
    if (block == nullptr) block = static_cast<TTreeBlock*>(::operator new(FirstBlock));
    block->Size = FirstBlock;
  } else {
    // A spare large block that holds what is needed, else a new one.
    for (TTreeBlock** link = spare != nullptr ? &spare->Large : nullptr; link != nullptr && *link != nullptr;
         link = &(*link)->Next)
      if ((*link)->Size >= need) {
        block = std::exchange(*link, (*link)->Next);
        spare->LargeBytes -= block->Size;
        break;
      }
    if (block == nullptr) {
      const size_t size = (std::max(need, LargePageSize) + LargePageSize - 1) / LargePageSize * LargePageSize;
      block = static_cast<TTreeBlock*>(AllocateLargeBlock(size));
      block->Size = size;
    }
  }
  block->Next = FBlocks;
  FBlocks = static_cast<TBlock*>(block);
  FCursor = reinterpret_cast<char*>(static_cast<TTreeBlock*>(FBlocks) + 1);
  FEnd = reinterpret_cast<char*>(block) + block->Size;
}

void TXmlReadTree::TStorage::Release() {
  TSpareBlocks* spare = SpareBlocks();
  while (FBlocks != nullptr) {
    TTreeBlock* block = std::exchange(FBlocks, static_cast<TBlock*>(FBlocks->Next));
    if (block->Size == FirstBlock) {
      if (spare != nullptr && spare->First == nullptr)
        spare->First = block;
      else
        ::operator delete(block, FirstBlock);
    } else if (spare != nullptr && spare->LargeBytes + block->Size <= SpareLargeBytes) {
      block->Next = spare->Large;
      spare->Large = block;
      spare->LargeBytes += block->Size;
    } else {
      FreeLargeBlock(block, block->Size);
    }
  }
  FCursor = FEnd = nullptr;
  FStartLarge = false;
}

TXmlReadTree::TXmlReadTree() = default;

TXmlReadTree::~TXmlReadTree() { Reset(); }

void TXmlReadTree::Reset() {
  FRoot = nullptr;
  FDocument = nullptr;
  FStorage.Release();
  if (FParser != nullptr) quil::xmlFreeParserCtxt(std::exchange(FParser, nullptr));
}

std::string_view TXmlReadTree::Keep(std::string_view AText) {
  if (AText.empty()) return {};
  char* copy = static_cast<char*>(FStorage.Allocate(AText.size(), 1));
  std::memcpy(copy, AText.data(), AText.size());
  return {copy, AText.size()};
}

TXmlReadChild* TXmlReadTree::NewChildren(TXmlReadNode* AElement, size_t ACount) {
  if (ACount == 0) return nullptr;
  auto* children =
      static_cast<TXmlReadChild*>(FStorage.Allocate(ACount * sizeof(TXmlReadChild), alignof(TXmlReadChild)));
  AElement->Children = children;
  AElement->ChildCount = static_cast<uint32_t>(ACount);
  return children;
}

TXmlReadNode* TXmlReadTree::NewNode() {
  return new (FStorage.Allocate(sizeof(TXmlReadNode), alignof(TXmlReadNode))) TXmlReadNode;
}

bool TXmlReadTree::Parse(std::string_view AText, TNamespace ANamespace) {
  return ParseText(AText, ANamespace, nullptr);
}

bool TXmlReadTree::ParseFirst(std::string_view AText, TFirstDocument& AFirst, TNamespace ANamespace) {
  AFirst = {};
  return ParseText(AText, ANamespace, &AFirst);
}

bool TXmlReadTree::ParseText(std::string_view AText, TNamespace ANamespace, TFirstDocument* AFirst) {
  Reset();
  if (AText.empty() || AText.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
  FParser = quil::xmlNewParserCtxt();
  // The handlers are handed the context itself, which carries the builder.
  if (FParser == nullptr || FParser->sax == nullptr || FParser->userData != FParser) {
    Reset();
    return false;
  }
  // The tree of a text of a megabyte is several times the first block.
  if (AText.size() >= LargeBlockMinimum) FStorage.StartLarge();
  TBuilder builder(*this, ANamespace);
  *FParser->sax = TBuilder::Handler();
  FParser->_private = &builder;
  // The document's options, and its encoding (UTF-8 whatever the text
  // declares), which a text of UTF-8 by its own account needs not be told.
  detail::LerEmPartes(FParser, AText, DeclaresUtf8(AText) ? nullptr : "UTF-8", XmlDefaultParseOptions);
  // A namespace error, or blanks the parser was told to drop, leave the
  // tree to libxml2's own builder. Of the first document of a text, only
  // what came before its end counts.
  const bool wholeText = FParser->wellFormed != 0 && FParser->nsWellFormed != 0;
  const bool wellFormed = AFirst != nullptr ? builder.RootEnded && builder.WellFormedAtRootEnd : wholeText;
  const bool parsed = wellFormed && FParser->keepBlanks != 0 && !builder.Refused && FRoot != nullptr;
  if (AFirst != nullptr) {
    AFirst->RootLocalName = std::move(builder.RootLocal);
    AFirst->RootNamespace = std::move(builder.RootNamespace);
    if (wellFormed) {
      AFirst->End = wholeText ? AText.size() : builder.Next != std::string_view::npos ? builder.Next : builder.RootEnd;
      AFirst->RootEnd = builder.RootEnd;
    }
  }
  FParser->_private = nullptr;
  if (builder.Failure != nullptr) {
    Reset();
    std::rethrow_exception(builder.Failure);
  }
  if (!parsed) Reset();
  return parsed;
}

// The tree of a document's element, built depth first; the parser limits
// the depth of a loaded tree. Texts are read through the document, so
// only the child elements are kept.
class TXmlReadTree::TCopier {
public:
  TCopier(TXmlReadTree& ATree, TNamespace ANamespace) : FTree(ATree), FNamespace(ANamespace) {}

  TXmlReadNode* Element(const xmlNode* Source) {
    TXmlReadNode* node = Node(Source);
    if (FNamespace) {
      const std::string_view uri = Source->ns != nullptr ? XmlView(Source->ns->href) : std::string_view();
      if (uri.empty() || uri == *FNamespace) {
        node->Name = node->Local();
        node->LocalStart = 0;
      } else {
        node->Name = TBuilder::ClarkName(FTree, FName, uri, node->Local(), node->LocalStart);
      }
    }
    TXmlReadAttribute* last = nullptr;
    for (const xmlAttr* a = Source->properties; a != nullptr; a = a->next) {
      if (a->type != XML_ATTRIBUTE_NODE) continue;
      auto* attribute =
          new (FTree.FStorage.Allocate(sizeof(TXmlReadAttribute), alignof(TXmlReadAttribute))) TXmlReadAttribute;
      attribute->Name = FTree.Keep(a->ns != nullptr && a->ns->prefix != nullptr
                                       ? FName.assign(XmlView(a->ns->prefix)).append(1, ':').append(XmlView(a->name))
                                       : FName.assign(XmlView(a->name)));
      attribute->Source = a;
      (last != nullptr ? last->Next : node->Attributes) = attribute;
      last = attribute;
    }
    std::vector<const TXmlReadNode*> children;
    for (const xmlNode* child = Source->children; child != nullptr; child = child->next)
      if (child->type == XML_ELEMENT_NODE) children.push_back(Element(child));
    TXmlReadChild* table = FTree.NewChildren(node, children.size());
    for (const TXmlReadNode* child : children) *table++ = {child, nullptr};
    return node;
  }

private:
  TXmlReadNode* Node(const xmlNode* Source) {
    TXmlReadNode* node = FTree.NewNode();
    node->Source = Source;
    node->Name = FTree.Keep(FName.assign(XmlQualifiedName(Source)));
    node->LocalStart = static_cast<uint16_t>(node->Name.size() - XmlLocalName(Source).size());
    return node;
  }

  TXmlReadTree& FTree;
  const TNamespace FNamespace;
  std::string FName;
};

void TXmlReadTree::Build(const TQuilXmlDocument& ADoc, TNamespace ANamespace) {
  Reset();
  FDocument = &ADoc;
  const xmlNode* root = quil::xmlDocGetRootElement(ADoc.XmlDocInternal());
  if (root == nullptr) return;
  TCopier copier(*this, ANamespace);
  FRoot = copier.Element(root);
}

std::string TXmlReadTree::Text(const TXmlReadNode* ANode) const {
  if (ANode == nullptr) return {};
  if (FDocument != nullptr) return FDocument->NodeText(ANode->Source);
  if (ANode->ChildCount == 0) return std::string(ANode->Content);
  // Every text under the element, in document order, as libxml2 gathers it.
  std::string text;
  const auto gather = [&text](const auto& self, const TXmlReadNode* node) -> void {
    for (uint32_t i = 0; i < node->ChildCount; ++i) {
      const TXmlReadChild& child = node->Children[i];
      if (child.Node == nullptr) {
        text.append(*child.Text);
        continue;
      }
      if (node->SameGaps) text.append(node->Content);
      child.Node->ChildCount == 0 ? void(text.append(child.Node->Content)) : self(self, child.Node);
    }
  };
  gather(gather, ANode);
  return text;
}

std::string TXmlReadTree::Text(const TXmlReadAttribute* AAttribute) const {
  if (AAttribute == nullptr) return {};
  if (FDocument != nullptr) return FDocument->NodeText(reinterpret_cast<const xmlNode*>(AAttribute->Source));
  return std::string(AAttribute->Value);
}

const TXmlReadNode* TXmlReadTree::Child(const TXmlReadNode* ANode, std::string_view Name) {
  if (ANode == nullptr) return nullptr;
  for (uint32_t i = 0; i < ANode->ChildCount; ++i)
    if (const TXmlReadChild& child = ANode->Children[i]; child.Node != nullptr && child.Node->Name == Name)
      return child.Node;
  return nullptr;
}

const TXmlReadNode* TXmlReadTree::ChildAnyNs(const TXmlReadNode* ANode, std::string_view Name) {
  if (ANode == nullptr) return nullptr;
  for (uint32_t i = 0; i < ANode->ChildCount; ++i)
    if (const TXmlReadChild& child = ANode->Children[i]; child.Node != nullptr && child.Node->Local() == Name)
      return child.Node;
  return nullptr;
}

const TXmlReadNode* TXmlReadTree::ChildSameNs(const TXmlReadNode* ANode, std::string_view Name) {
  if (ANode == nullptr) return nullptr;
  for (uint32_t i = 0; i < ANode->ChildCount; ++i)
    if (const TXmlReadChild& child = ANode->Children[i]; child.Node != nullptr && InSameNs(ANode, child.Node, Name))
      return child.Node;
  return nullptr;
}

bool TXmlReadTree::InSameNs(const TXmlReadNode* AParent, const TXmlReadNode* AChild, std::string_view Name) {
  if (AChild->Local() != Name) return false;
  // Only a tree named by a namespace knows one: an element of another is
  // {uri}local, and every other is named plainly.
  const auto uri = [](const TXmlReadNode* ANode) {
    return ANode->Name.starts_with('{') ? ANode->Name.substr(0, ANode->LocalStart) : std::string_view();
  };
  return uri(AChild) == uri(AParent);
}

const TXmlReadAttribute* TXmlReadTree::Attribute(const TXmlReadNode* ANode, std::string_view AName) {
  if (ANode == nullptr) return nullptr;
  for (const TXmlReadAttribute* attribute = ANode->Attributes; attribute != nullptr; attribute = attribute->Next)
    if (attribute->Name == AName) return attribute;
  return nullptr;
}

}  // namespace quil
