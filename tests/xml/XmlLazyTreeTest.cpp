/*
 * Checks a document whose node objects are created on first access. Each change in the table runs
 * on two documents loaded from one text, one barely touched and one walked in full by Shape
 * beforehand, and both must end alike. The other tests read inner text before any child was asked
 * for, and let several threads walk one tree and compare the pointers they met.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "xml/QuilXmlDocument.h"

namespace quil::xml_lazy_tree_test {

// The objects of a loaded tree are made as they are first reached. An
// element changed before anything reached what is under it must end as
// one reached first: one object per node, in the lists and in the text.
struct TChange {
  const char* Name;
  // Gets the element alone, so one entry can run on both documents.
  std::function<void(TQuilXmlNode&)> Apply;
};

const std::vector<TChange>& Changes() {
  static const std::vector<TChange> changes = {
      {"SetContent", [](TQuilXmlNode& a) { a.SetContent("mais<![CDATA[<x>]]>fim"); }},
      {"SetAttribute", [](TQuilXmlNode& a) { a.SetAttribute("novo", "2"); }},
      {"SetAttributeAgain", [](TQuilXmlNode& a) { a.SetAttribute("k", "3"); }},
      {"SetNamespace", [](TQuilXmlNode& a) { a.SetNamespace("urn:novo", "n"); }},
      {"AddChild", [](TQuilXmlNode& a) { a.AddChild("filho")->SetContent("4"); }},
      {"ImportXml", [](TQuilXmlNode& a) { a.ImportXml("<i>5</i><j/>"); }},
      {"SetFloatIsIntString", [](TQuilXmlNode& a) { a.SetFloatIsIntString(true); }},
  };
  return changes;
}

// The element a has five children (text, p:b, comment, instruction, text), one attribute and one
// namespace declaration.
const std::string Text = "<r><a k=\"1\" xmlns:p=\"urn:p\">um<p:b>dois</p:b><!--c--><?pi x?>tres</a><z/></r>";

// Reading the lists is what makes the objects, so this walk both describes a tree and reaches all
// of it.
std::string Shape(const TQuilXmlNode& Node) {
  std::string shape = Node.Name() + "[" + std::to_string(Node.Childrens().Count()) + "," +
                      std::to_string(Node.Attributes().Count()) + "," + std::to_string(Node.Namespaces().Count()) +
                      (Node.FloatIsIntString() ? ",i" : "") + "]";
  for (const TQuilXmlNode* child : Node.Childrens()) shape += "(" + Shape(*child) + ")";
  return shape;
}

TEST(XmlLazyTree, AnElementChangedBeforeItsObjectsWereMadeEndsAsOneChangedAfter) {
  for (const TChange& change : Changes()) {
    SCOPED_TRACE(change.Name);
    TQuilXmlDocument antes;
    antes.LoadFromXml(Text);
    // Nothing under a has been asked for when the change runs.
    TQuilXmlNode* a = antes.Root()->Childrens()[0];
    change.Apply(*a);

    TQuilXmlDocument depois;
    depois.LoadFromXml(Text);
    TQuilXmlNode* b = depois.Root()->Childrens()[0];
    (void)Shape(*b);
    change.Apply(*b);

    EXPECT_EQ(Shape(*antes.Root()), Shape(*depois.Root()));
    EXPECT_EQ(antes.Xml(), depois.Xml());
    EXPECT_EQ(a->InnerXml(), b->InnerXml());
    // Equal text would hide a second object made for one node; comparing pointers does not.
    for (const TQuilXmlNode* child : a->Childrens()) EXPECT_EQ(antes.NodeObject(child->XmlNode()), child);
  }
}

// The inner text of an element nothing reached yet is its children's.
TEST(XmlLazyTree, InnerXmlOfAnElementNotReachedYet) {
  TQuilXmlDocument document;
  document.LoadFromXml(Text);
  // The namespace declaration is written before k, though the source text has them the other way
  // round.
  EXPECT_EQ(document.Root()->InnerXml(), "<a xmlns:p=\"urn:p\" k=\"1\">um<p:b>dois</p:b><!--c--><?pi x?>tres</a><z/>");
}

// Threads walking one loaded tree at once all meet the same objects.
TEST(XmlLazyTree, ThreadsWalkingOneTreeMeetTheSameObjects) {
  std::string text = "<r>";
  for (int i = 0; i < 300; ++i)
    text += "<g n=\"" + std::to_string(i) + "\"><a>" + std::to_string(i) + "</a><b><c>x</c></b></g>";
  TQuilXmlDocument document;
  document.LoadFromXml(text + "</r>");
  const auto walk = [](const TQuilXmlNode* Node, std::vector<const void*>& Seen) {
    const auto visit = [&Seen](const auto& self, const TQuilXmlNode* node) -> void {
      Seen.push_back(node);
      if (node->NodeType() != ntElement) return;
      for (const TQuilXmlAttribute* attribute : node->Attributes()) Seen.push_back(attribute);
      for (const TQuilXmlNode* child : node->Childrens()) self(self, child);
    };
    visit(visit, Node);
  };
  // Sized before the threads start, so the references they hold stay valid, and each thread writes
  // only to its own list.
  std::vector<std::vector<const void*>> seen(4);
  std::vector<std::thread> threads;
  for (auto& mine : seen) threads.emplace_back([&] { walk(document.Root(), mine); });
  for (std::thread& thread : threads) thread.join();
  // Each g gives 7 pointers: itself, its attribute n, a, the text in a, b, c and the text in c.
  // The root adds one, 2101 in all.
  ASSERT_EQ(seen[0].size(), 1u + 300 * 7);
  for (const auto& mine : seen) EXPECT_EQ(mine, seen[0]);
}

}  // namespace quil::xml_lazy_tree_test
