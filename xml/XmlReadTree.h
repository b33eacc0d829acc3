#pragma once
// A read-only tree of an XML text, for readers that look children up by
// name and read texts and attributes, nothing else. Parsing libxml2's tree
// and freeing it costs more than the whole of such a reading: the tree here
// is made from the parser's events straight into storage of its own,
// freed in one go. Its answers are those of the document the same text
// loads into (TQuilXmlDocument::LoadFromXmlDeferred): the same names, the
// same child elements in the same order, the same texts.
//
// A text whose reading needs libxml2's tree is not parsed here (Parse says
// so): a text that is not well-formed, whose failure the document reports
// in libxml2's words; one with a DTD, whose entity references the document
// expands within its bound; one declaring a namespace URI the document
// refuses. The tree is then made from the document's own tree (Build),
// and its texts are read through the document, as a host's hook
// (OnObterConteudoTag) expects.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "xml/QuilXmlDocument.h"

namespace quil {

struct TXmlReadAttribute {
  // prefix:local, as TQuilXmlAttribute::Name gives it.
  std::string_view Name;
  // The value (parsed); built from a document, libxml2's attribute.
  std::string_view Value;
  const xmlAttr* Source = nullptr;
  const TXmlReadAttribute* Next = nullptr;
};

struct TXmlReadNode;

// A child of an element: an element, its node; or a text (text and CDATA
// alike, which no lookup finds), with no node and its content kept once for
// every child of the same run of blanks. A large
// document has a child for each of its elements: the table holds no more
// than it needs, so that the tree takes fewer fresh pages.
struct TXmlReadChild {
  const TXmlReadNode* Node;
  const std::string_view* Text;
};

// An element. Only elements are nodes of the tree: a processing
// instruction, an entity reference or a comment is no field, whatever its
// name (an XML reader reads `<?vNF 1.00?><vNF>347.28</vNF>` as vNF
// 347.28), and no text holds an instruction's or a comment's.
struct TXmlReadNode {
  // Parsed: the same text (Content) comes before each child element, so the
  // texts among the children are only what follows the last.
  // An indented document's groups are so, and their tables need not hold
  // the runs of blanks between their children.
  bool SameGaps = false;
  // prefix:local as TQuilXmlNode::Name gives it; Name.substr(LocalStart)
  // is TQuilXmlNode::LocalName.
  uint16_t LocalStart = 0;
  uint32_t ChildCount = 0;
  std::string_view Name;
  // A tree holds one or the other, never both.
  union {
    // Parsed: the element's text when it has no child element, else
    // (SameGaps) the text before each of its child elements.
    std::string_view Content{};
    // Built from a document: libxml2's node, whose texts the document reads
    // (and whose texts the children then leave out).
    const xmlNode* Source;
  };
  const TXmlReadChild* Children = nullptr;
  const TXmlReadAttribute* Attributes = nullptr;

  std::string_view Local() const { return Name.substr(LocalStart); }
};

class TXmlReadTree {
public:
  TXmlReadTree();
  ~TXmlReadTree();
  TXmlReadTree(const TXmlReadTree&) = delete;
  TXmlReadTree& operator=(const TXmlReadTree&) = delete;

  // How the tree names elements: as the document names them (prefix:local)
  // without a namespace given; with one, an element of that namespace or of
  // none by its local name, whatever prefix the text gives it, and one of
  // any other namespace as {uri}local. A lookup by a plain name then finds
  // the elements of that namespace however the text spells them, and no
  // other. Attributes keep their names as written.
  using TNamespace = std::optional<std::string_view>;

  // What ParseFirst learns of the first document of a text.
  struct TFirstDocument {
    // Where what follows the document begins: the text's size when the
    // text is that one document (blanks, comments and processing
    // instructions after its root included); else the start of the next
    // document when a declaration or an element follows, or the end of the
    // root. 0 when the text does not begin with a well-formed document.
    size_t End = 0;
    // Where the root ends (after its end tag): what follows it up to End is
    // blanks, comments and processing instructions. 0 as End is.
    size_t RootEnd = 0;
    // The root's local name and namespace URI, also when the tree is left
    // empty.
    std::string RootLocalName;
    std::string RootNamespace;
  };

  // Parses the text (UTF-8 whatever its declaration says, with the
  // document's options); false when its reading needs libxml2's tree (see
  // above), the tree then empty.
  bool Parse(std::string_view AText, TNamespace ANamespace = std::nullopt);
  // The same for the first document of a text that may hold several one
  // after another: its tree, and where it ends. What follows its root is
  // read no further than it takes to tell where.
  bool ParseFirst(std::string_view AText, TFirstDocument& AFirst, TNamespace ANamespace = std::nullopt);
  // The tree of the document's loaded tree, read through the document,
  // which must outlive the tree and keep that tree.
  void Build(const TQuilXmlDocument& ADoc, TNamespace ANamespace = std::nullopt);

  const TXmlReadNode* Root() const { return FRoot; }
  // The document the tree was built from; null for a parsed text.
  const TQuilXmlDocument* Document() const { return FDocument; }

  // The node's text as TQuilXmlDocument::NodeText reads it.
  std::string Text(const TXmlReadNode* ANode) const;
  std::string Text(const TXmlReadAttribute* AAttribute) const;

  // The first child named Name exactly, prefix included (as XmlFindChild
  // finds it), or by local name whatever the prefix (XmlFindChildAnyNs);
  // null when none, or for a null node.
  static const TXmlReadNode* Child(const TXmlReadNode* ANode, std::string_view Name);
  static const TXmlReadNode* ChildAnyNs(const TXmlReadNode* ANode, std::string_view Name);
  // The first by local name in the node's namespace, as a tree named by a
  // namespace tells them (TNamespace): an element of another namespace is
  // another element. In a tree named by none, as ChildAnyNs.
  static const TXmlReadNode* ChildSameNs(const TXmlReadNode* ANode, std::string_view Name);
  // Whether AChild of AParent answers ChildSameNs's Name.
  static bool InSameNs(const TXmlReadNode* AParent, const TXmlReadNode* AChild, std::string_view Name);
  // The first attribute named AName exactly (XmlFindAttribute).
  static const TXmlReadAttribute* Attribute(const TXmlReadNode* ANode, std::string_view AName);

private:
  class TBuilder;
  class TCopier;
  bool ParseText(std::string_view AText, TNamespace ANamespace, TFirstDocument* AFirst);
  void Reset();
  std::string_view Keep(std::string_view AText);
  TXmlReadNode* NewNode();
  // The element's table of ACount children, to be filled; none for 0.
  TXmlReadChild* NewChildren(TXmlReadNode* AElement, size_t ACount);

  // Storage carved in order and freed in one go.
  class TStorage {
  public:
    TStorage() = default;
    ~TStorage();
    TStorage(const TStorage&) = delete;
    TStorage& operator=(const TStorage&) = delete;
    void* Allocate(size_t ASize, size_t AAlignment) {
      auto at = (reinterpret_cast<uintptr_t>(FCursor) + AAlignment - 1) & ~(uintptr_t{AAlignment} - 1);
      if (FCursor == nullptr || at + ASize > reinterpret_cast<uintptr_t>(FEnd)) return AllocateSlow(ASize, AAlignment);
      FCursor = reinterpret_cast<char*>(at + ASize);
      return reinterpret_cast<void*>(at);
    }
    void Release();
    // Until released, the storage starts in a large block, not the small
    // first one: a tree known to outgrow it need not fault it in too.
    void StartLarge() { FStartLarge = true; }

  private:
    struct TBlock;
    void* AllocateSlow(size_t ASize, size_t AAlignment);
    void AddBlock(size_t ANeed);
    TBlock* FBlocks = nullptr;
    bool FStartLarge = false;
    char* FCursor = nullptr;
    char* FEnd = nullptr;
  };

  TStorage FStorage;
  const TXmlReadNode* FRoot = nullptr;
  const TQuilXmlDocument* FDocument = nullptr;
  // The parser whose names the tree points at.
  xmlParserCtxtPtr FParser = nullptr;
};

}  // namespace quil
