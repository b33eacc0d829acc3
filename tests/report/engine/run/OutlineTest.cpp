/*
 * Drives an outline over a real XML document and a recording page store, then reads whole levels
 * back to compare them with expected entries. AddItem stamps the store's CurPage and the given top
 * on a new item and steps into it, so the next add nests unless LevelUp comes between. Reading
 * depends on that position too: LevelRoot has to come before the top items are read, and LevelDown
 * before an item's children.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/core/ReportXML.h"
#include "report/engine/run/Outline.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

using test::TRecordingPages;

struct Entry {
  std::string Text;
  int Page;
  int Top;
  bool operator==(const Entry&) const = default;
};

// The items of the outline's current level, as GetItem gives them.
std::vector<Entry> Level(TqdzOutline& Outline) {
  std::vector<Entry> entries;
  for (int i = 0; i < Outline.GetCount(); ++i) {
    // No test adds -7, so a field still holding it is one that GetItem left untouched.
    Entry e{"", -7, -7};
    Outline.GetItem(i, e.Text, e.Page, e.Top);
    entries.push_back(e);
  }
  return entries;
}

// Must stay in Entry's namespace for gtest to find it; a failure then prints as "Nota 1@0:20".
void PrintTo(const Entry& E, std::ostream* Os) { *Os << E.Text << "@" << E.Page << ":" << E.Top; }

class Outline : public ::testing::Test {
protected:
  void SetUp() override {
    Tree.SetDocument(&Doc);
    Tree.LevelRoot();
  }
  // Doc and Pages stand before Tree, which gets pointers to both, so Tree is destroyed first.
  TqdzXMLDocument Doc;
  TRecordingPages Pages{nullptr};
  TqdzOutline Tree{&Pages};
};

TEST_F(Outline, ItemsNestUntilLevelUpAndCarryThePageAndTop) {
  Pages.CurPage = 0;
  Tree.AddItem("Cliente A & <B> \"C\"", 10);
  Tree.AddItem("Nota 1", 20);
  Tree.LevelUp();
  Pages.CurPage = 2;
  Tree.AddItem("Nota 2", 30);
  // Two steps: from "Nota 2" to "Cliente A", then to the root, which makes "Cliente B" a sibling
  // of "Cliente A".
  Tree.LevelUp();
  Tree.LevelUp();
  Tree.AddItem("Cliente B", 5);
  Tree.LevelRoot();
  Tree.LevelUp();  // the root has no parent to go to
  EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"Cliente A & <B> \"C\"", 0, 10}, {"Cliente B", 2, 5}}));
  const TqdzXMLItem* first = Tree.Root()->Items(0);
  EXPECT_EQ(first->Name(), "item");
  EXPECT_EQ(first->Text().find('<'), std::string::npos) << first->Text();
  EXPECT_LT(first->Text().find("text="), first->Text().find("page="));
  EXPECT_LT(first->Text().find("page="), first->Text().find("top="));
  Tree.LevelDown(0);
  EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"Nota 1", 0, 20}, {"Nota 2", 2, 30}}));
  EXPECT_EQ(Tree.GetCurPosition(), Tree.Root()->Items(0)->Items(1));
  Tree.LevelDown(0);
  EXPECT_EQ(Tree.GetCount(), 0);
  EXPECT_EQ(Tree.GetCurPosition(), nullptr);
  EXPECT_EQ(Doc.Root()->Find("outline"), 0);
}

TEST_F(Outline, MissingOrBrokenNumbersFromAFile) {
  // An absent page or top leaves the caller's -7, while one that is present but no number reads as
  // 0.
  Tree.Root()->Add("item")->SetProp("text", "sem página");
  TqdzXMLItem* broken = Tree.Root()->Add("item");
  broken->SetProp("text", "x");
  broken->SetProp("page", "dois");
  broken->SetProp("top", "");
  EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"sem página", -7, -7}, {"x", 0, 0}}));
}

TEST_F(Outline, KeptBlocksMoveEveryItemTheyAddedToThePageTheyLandOn) {
  struct Case {
    const char* Name;
    bool Empty;  // the level had no item when the block began
    int Landed;  // the store's page after the move
  };
  for (const Case c : {Case{"after an item, next page", false, 1}, Case{"first of its level", true, 1},
                       Case{"next column", false, 0}}) {
    SCOPED_TRACE(c.Name);
    Doc.Clear();
    Tree.SetDocument(&Doc);
    Tree.LevelRoot();
    Pages.CurPage = 0;
    if (!c.Empty) {
      Tree.AddItem("antes", 100);
      Tree.LevelUp();
    }
    // The last item before the block, or null on an empty level; what follows it is what moves.
    TqdzXMLItem* from = Tree.GetCurPosition();
    Tree.AddItem("grupo", 700);
    Tree.AddItem("linha", 720);
    Tree.LevelUp();
    Tree.LevelUp();
    Tree.AddItem("outro", 760);
    Tree.LevelUp();
    Pages.CurPage = c.Landed;
    // The block's first top, 700, becomes 50, so each item moves up by 650: 720 to 70 and 760 to
    // 110, the nested "linha" included.
    Tree.ShiftItems(from, 50);
    Tree.LevelRoot();
    std::vector<Entry> want;
    if (!c.Empty) want.push_back({"antes", 0, 100});
    want.push_back({"grupo", c.Landed, 50});
    want.push_back({"outro", c.Landed, 110});
    EXPECT_EQ(Level(Tree), want);
    Tree.LevelDown(c.Empty ? 0 : 1);
    EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"linha", c.Landed, 70}}));
  }
}

TEST_F(Outline, NothingToShiftAfterTheLastItem) {
  Tree.AddItem("a", 10);
  Tree.LevelUp();
  Tree.ShiftItems(Tree.GetCurPosition(), 0);
  Tree.LevelRoot();
  EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"a", 0, 10}}));
  Tree.SetDocument(&Doc);  // forgets where the block began
  Tree.LevelRoot();
  // Null moved a whole level in the empty case above; here it moves nothing.
  Tree.ShiftItems(nullptr, 0);
  EXPECT_EQ(Level(Tree), (std::vector<Entry>{{"a", 0, 10}}));
}

TEST(OutlineWithoutDocument, HasNoItems) {
  TRecordingPages pages(nullptr);
  TqdzOutline tree(&pages);
  tree.LevelRoot();
  tree.AddItem("x", 1);
  EXPECT_EQ(tree.GetCount(), 0);
  EXPECT_EQ(tree.Root(), nullptr);
  EXPECT_EQ(tree.GetCurPosition(), nullptr);
}

}  // namespace
}  // namespace quil
