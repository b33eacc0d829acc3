// The objects a load makes against two oracles: lxml's view of the same
// file (names, namespaces, attributes, texts, comments, instructions and
// entity references kept as references), and libxml2's own tree of a
// separate parse of it, one object per node with the same declarations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/xml/XmlTestSupport.h"
#include "xml/QuilLibXml2.h"
#include "xml/QuilXmlDocument.h"

namespace quil {
namespace {

// Every kind of node a received document may hold under its root, with an
// entity declared in the internal subset and used in text.
constexpr const char* Mixed =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE r [<!ENTITY emp \"Empresa &amp; Cia\"><!ENTITY vazio \"\">]>\n"
    "<!-- before -->\n"
    "<r xmlns=\"urn:a\" xmlns:b=\"urn:b\" b:x=\"1\" y=\"2 &lt; 3\">\n"
    "  <b:c>t&emp;u&vazio;</b:c><d xmlns=\"urn:a\"/><!-- c1 --><?pi data?>\n"
    "  <e b:z=\"&#233;\">&#x41;&amp;B</e>\n"
    "  <b:f xmlns:b=\"urn:b2\"><b:g/></b:f>\n"
    "</r>\n";

// The same with a CDATA section, which lxml reads as text.
constexpr const char* WithCData = "<r><a>x<![CDATA[<y>]]>z</a><![CDATA[]]></r>";

// File names that SampleNFe completes with the test data folder. Both the lxml test and the mirror
// test go through this list, so a new entry must also give a dump of more than 1000 characters.
const char* const Samples[] = {"2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml",
                               "nfe_layout4_com_prot.xml"};

// Keeps a node on one line of the dump, whatever its text holds. The backslash is escaped as well,
// so a line break and a written backslash followed by n stay different. The replacements must
// match esc in the python script, or equal trees would compare as different.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else if (c == '\t')
      out += "\\t";
    else
      out += c;
  }
  return out;
}

// One line per node of the root's subtree, as the oracle prints it.
void Dump(const TQuilXmlNode* node, std::string& out) {
  switch (node->NodeType()) {
    case ntElement: {
      // The namespace is taken from the libxml2 node. A null one is printed as {}, which is what
      // the script prints for an element without a namespace.
      const xmlNs* ns = node->XmlNode()->ns;
      out += "E " + node->Name() + " {" + (ns != nullptr ? reinterpret_cast<const char*>(ns->href) : "") + "}\n";
      // Attributes are printed in the order of the object list, unsorted, so a change of order
      // fails the comparison too.
      for (const TQuilXmlAttribute* attribute : node->Attributes())
        out += "A " + attribute->Name() + "=" + Escaped(attribute->Content()) + "\n";
      for (const TQuilXmlNode* child : node->Childrens()) Dump(child, out);
      // Marks the end of the element. Without it a child and a following sibling would dump alike:
      // <a><b/></a> gives E a, E b, ), ) while <a/><b/> gives E a, ), E b, ).
      out += ")\n";
      break;
    }
    case ntText:
      out += "T " + Escaped(node->Content()) + "\n";
      break;
    case ntComment:
      out += "C " + Escaped(node->Content()) + "\n";
      break;
    case ntProcessingInstr:
      out += "P " + node->Name() + " " + Escaped(node->Content()) + "\n";
      break;
    case ntEntityRef:
      out += "R " + node->Name() + "\n";
      break;
    default:
      // No branch of the script prints such a line, so a node of another kind fails the comparison
      // instead of being passed over.
      out += "? " + std::to_string(node->NodeType()) + "\n";
  }
}

// lxml has no text nodes: text sits in the text of an element or in the tail of the child before
// it, and the script puts both back in document order. The content of b:c in Mixed becomes T t, R
// emp, T u, R vazio. For an attribute only the namespace is known, so the prefix is looked up in
// nsmap, leaving out the default namespace, which does not apply to attributes.
constexpr const char* LxmlDump = R"(
import sys
from lxml import etree

def esc(s):
    return s.replace('\\', '\\\\').replace('\n', '\\n').replace('\r', '\\r').replace('\t', '\\t')

def qualified(el, name):
    q = etree.QName(name)
    if q.namespace is None:
        return q.localname
    prefixes = [p for p, u in el.nsmap.items() if u == q.namespace and p]
    if name is el.tag and el.prefix is not None:
        return el.prefix + ':' + q.localname
    if name is el.tag or not prefixes:
        return q.localname
    return prefixes[0] + ':' + q.localname

out = []
def dump(el):
    if isinstance(el, etree._Comment):
        out.append('C ' + esc(el.text or ''))
    elif isinstance(el, etree._ProcessingInstruction):
        out.append('P ' + el.target + ' ' + esc(el.text or ''))
    elif isinstance(el, etree._Entity):
        out.append('R ' + el.name)
    else:
        out.append('E %s {%s}' % (qualified(el, el.tag), etree.QName(el).namespace or ''))
        for name, value in el.attrib.items():
            out.append('A %s=%s' % (qualified(el, name), esc(value)))
        if el.text:
            out.append('T ' + esc(el.text))
        for child in el:
            dump(child)
            if child.tail:
                out.append('T ' + esc(child.tail))
        out.append(')')

parser = etree.XMLParser(resolve_entities=False, no_network=True, load_dtd=False, huge_tree=False)
dump(etree.parse(sys.argv[1], parser).getroot())
sys.stdout.write(''.join(line + '\n' for line in out))
)";

// EXPECT is used because ASSERT needs a function returning void. After a failed run the output is
// therefore still returned and compared by the caller.
std::string OracleDump(const std::string& file) {
  const test::RunResult result = test::RunPython(LxmlDump, {file});
  EXPECT_EQ(result.ExitStatus, 0) << result.Output;
  return result.Output;
}

// Starts at the root element, as the script does with getroot(), so the comment ahead of the root
// in Mixed is on neither side.
std::string ModelDump(const std::string& file) {
  TQuilXmlDocument document;
  document.LoadFromFile(file);
  std::string out;
  Dump(document.Root(), out);
  return out;
}

// libxml2 leaves a string null where there is none, such as the prefix of a default namespace.
// Null becomes empty here, so the comparisons treat the two as equal.
std::string View(const xmlChar* text) { return text != nullptr ? reinterpret_cast<const char*>(text) : ""; }

// The objects of node's subtree against libxml2's tree of another parse,
// node for node: each object wraps a node of its own document, linked where
// the other parse has the same node.
void ExpectMirrors(const TQuilXmlNode* object, const xmlNode* other, const std::string& path) {
  const xmlNode* node = object->XmlNode();
  // A failed ASSERT leaves this call alone: the subtree is given up and the caller goes on with
  // the next sibling.
  ASSERT_NE(node, nullptr) << path;
  ASSERT_EQ(node->type, other->type) << path;
  EXPECT_EQ(View(node->name), View(other->name)) << path;
  EXPECT_EQ(View(node->content), View(other->content)) << path;
  // Children are compared for elements only. In libxml2 the children pointer of an entity
  // reference leads to the entity's declaration, so following it would leave the tree.
  if (node->type != XML_ELEMENT_NODE) {
    EXPECT_EQ(object->Childrens().Count(), 0) << path;
    return;
  }
  EXPECT_EQ(node->ns != nullptr ? View(node->ns->href) : "", other->ns != nullptr ? View(other->ns->href) : "") << path;

  std::vector<const xmlAttr*> attributes;
  for (const xmlAttr* a = other->properties; a != nullptr; a = a->next) attributes.push_back(a);
  // The counts must agree before the loop, which takes the other parse's attributes by position.
  ASSERT_EQ(object->Attributes().Count(), static_cast<int>(attributes.size())) << path;
  int index = 0;
  for (const TQuilXmlAttribute* attribute : object->Attributes()) {
    const xmlAttr* a = attribute->XmlAttribute();
    EXPECT_EQ(a->parent, node) << path;
    EXPECT_EQ(View(a->name), View(attributes[index]->name)) << path;
    EXPECT_EQ(a->ns != nullptr ? View(a->ns->href) : "",
              attributes[index]->ns != nullptr ? View(attributes[index]->ns->href) : "")
        << path;
    ++index;
  }

  // nsDef holds what is declared on this very element, not what it inherits: in Mixed, b:f has one
  // declaration, for prefix b, and b:g below it has none.
  std::vector<const xmlNs*> declarations;
  for (const xmlNs* ns = other->nsDef; ns != nullptr; ns = ns->next) declarations.push_back(ns);
  ASSERT_EQ(object->Namespaces().Count(), static_cast<int>(declarations.size())) << path;
  for (int i = 0; i < object->Namespaces().Count(); ++i) {
    const TQuilXmlNamespace* ns = object->Namespaces()[i];
    EXPECT_EQ(ns->Prefixo(), View(declarations[i]->prefix)) << path;
    EXPECT_EQ(ns->Content(), View(declarations[i]->href)) << path;
  }

  // Two sibling lists are walked in step: child in the other parse, for the expected content, and
  // own in the object's document, for the identity of the wrapped node. An object out of order, or
  // wrapping a node from elsewhere, fails on the second.
  const xmlNode* child = other->children;
  const xmlNode* own = node->children;
  for (const TQuilXmlNode* item : object->Childrens()) {
    ASSERT_NE(child, nullptr) << path << ": more objects than nodes";
    EXPECT_EQ(item->XmlNode(), own) << path;
    EXPECT_EQ(item->XmlNode()->parent, node) << path;
    ExpectMirrors(item, child, path + "/" + View(child->name));
    child = child->next;
    own = own != nullptr ? own->next : nullptr;
  }
  EXPECT_EQ(child, nullptr) << path << ": nodes without objects";
}

// Parses the text twice, once into objects and once into a bare libxml2 tree. That second tree
// belongs to this function; a failed ASSERT inside ExpectMirrors returns from there only, so the
// free below is still reached.
void ExpectMirrorsText(const std::string& text) {
  TQuilXmlDocument document;
  document.LoadFromXml(text);
  xmlDocPtr other =
      quil::xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", XmlDefaultParseOptions);
  ASSERT_NE(other, nullptr);
  ExpectMirrors(document.Root(), quil::xmlDocGetRootElement(other), "");
  quil::xmlFreeDoc(other);
}

TEST(XmlTree, SamplesLoadAsLxmlReadsThem) {
  for (const char* sample : Samples) {
    const std::string file = test::SampleNFe(sample);
    const std::string expected = OracleDump(file);
    // Keeps two almost empty dumps from passing as equal.
    ASSERT_GT(expected.size(), 1000u) << sample;
    EXPECT_EQ(ModelDump(file), expected) << sample;
  }
}

TEST(XmlTree, EntityReferencesCommentsAndInstructionsLoadAsLxmlReadsThem) {
  test::TempDir folder;
  const std::string file = folder.File("mixed.xml");
  test::WriteFile(file, Mixed);
  const std::string expected = OracleDump(file);
  // These two look at the oracle itself: lxml must have kept the reference instead of its
  // replacement text, and b must mean urn:b2 inside b:f. Otherwise the comparison below would not
  // cover those cases.
  EXPECT_NE(expected.find("R emp\n"), std::string::npos) << expected;
  EXPECT_NE(expected.find("E b:g {urn:b2}\n"), std::string::npos) << expected;
  EXPECT_EQ(ModelDump(file), expected);
}

TEST(XmlTree, EveryNodeHasItsOwnObjectWithTheDeclarationsOfAnotherParse) {
  for (const char* sample : Samples) {
    SCOPED_TRACE(sample);
    ExpectMirrorsText(test::ReadFile(test::SampleNFe(sample)));
  }
  ExpectMirrorsText(Mixed);
  ExpectMirrorsText(WithCData);
}

}  // namespace
}  // namespace quil
