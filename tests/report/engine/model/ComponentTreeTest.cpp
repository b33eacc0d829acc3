// The report object tree: placement under owners and parents, names, the
// font that follows the parent, bounds, alignment of views, difference
// texts and copies.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/model/ComponentTree.h"
#include "tests/common/Errors.h"
#include "tests/report/engine/model/TestObjects.h"

namespace quil::test {
namespace {

// Keeps the order of the list, so a comparison with the result checks the order of the objects as
// well as which ones are there.
std::vector<std::string> Names(const std::vector<TqdzComponent*>& Objects) {
  std::vector<std::string> names;
  for (const TqdzComponent* c : Objects) names.push_back(c->Name());
  return names;
}

// Makes a view under Parent, which becomes responsible for it; the returned pointer is borrowed.
// Names within one report have to differ, as SetName raises on a duplicate.
TqdzTestView* View(TqdzComponent* Parent, const std::string& Name, double Left = 0, double Top = 0, double Width = 0,
                   double Height = 0) {
  auto* view = new TqdzTestView(Parent);
  view->SetName(Name);
  view->SetBounds(Left, Top, Width, Height);
  return view;
}

// Owner and parent are two relations. The parent gives an object its place in the tree; the owner
// is the report, even for a view created on a page. That is why the view's Owner() is the report
// and not the page.
TEST(ComponentTree, CreationPlacesTheObjectUnderItsOwnerAndTheReportOwnsIt) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  auto* view = new TqdzTestView(page);
  EXPECT_EQ(page->Parent(), &report);
  EXPECT_EQ(view->Parent(), page);
  EXPECT_EQ(view->Owner(), &report);
  EXPECT_EQ(page->Owner(), &report);
  EXPECT_EQ(view->GetReport(), &report);
  EXPECT_EQ(view->GetPage(), page);
  // A page is its own page, a view answers the page it stands on, and the report, which stands
  // above the pages, answers null.
  EXPECT_EQ(page->GetPage(), page);
  EXPECT_EQ(report.GetPage(), nullptr);
  // A tree without a report owns nothing in the framework's sense.
  TqdzTestPage loose;
  // Without an owner the view hangs on its parent alone and is freed with it, so a loose tree
  // needs no report to be cleaned up.
  auto* orphan = new TqdzTestView(&loose);
  EXPECT_EQ(orphan->Owner(), nullptr);
  EXPECT_EQ(orphan->Parent(), &loose);
  // Any other owner owns the object, which gets no parent.
  TComponent form;
  // The opposite of the loose tree: the form owns and frees the view, but the view stands in no
  // list of children.
  auto* outside = new TqdzTestView(&form);
  EXPECT_EQ(outside->Owner(), &form);
  EXPECT_EQ(outside->Parent(), nullptr);
}

TEST(ComponentTree, NewObjectsStartAsThePartSays) {
  TqdzTestView view;
  EXPECT_EQ(view.Font()->Name(), "Arial");
  EXPECT_EQ(view.Font()->Size(), 10);
  EXPECT_EQ(view.Font()->Color(), 0xFF000000u);
  EXPECT_TRUE(view.Visible());
  EXPECT_TRUE(view.ParentFont());
  // The whole set is compared, so a further style flag on a new view would fail here as well as a
  // missing one.
  EXPECT_EQ(view.ComponentStyle(), qdzStyle(csPreviewVisible));
  // The base names are the class names without "Tqdz" in front and "View" behind: TqdzTestView
  // gives "Test", TqdzTestMemoView "TestMemo". A name set by hand replaces that.
  EXPECT_EQ(view.BaseName(), "Test");
  TqdzTestMemoView memo;
  EXPECT_EQ(memo.BaseName(), "TestMemo");
  memo.SetBaseName("Memo");
  EXPECT_EQ(memo.BaseName(), "Memo");
}

TEST(ComponentTree, AllObjectsComeDepthFirstAndFindObjectIgnoresCase) {
  TqdzTestReport report;
  auto* page1 = new TqdzTestPage(&report);
  page1->SetName("Page1");
  auto* band = View(page1, "Band1");
  View(band, "Memo1");
  View(band, "Memo2");
  View(page1, "Memo3");
  auto* page2 = new TqdzTestPage(&report);
  page2->SetName("Page2");
  View(page2, "Memo4");
  // A band's children come straight after it and before its next sibling: Memo1 and Memo2 precede
  // Memo3, and Page2 starts when Page1 is done. The object asked is not part of its own answer.
  EXPECT_EQ(Names(report.GetAllObjects()),
            (std::vector<std::string>{"Page1", "Band1", "Memo1", "Memo2", "Memo3", "Page2", "Memo4"}));
  EXPECT_EQ(Names(band->GetAllObjects()), (std::vector<std::string>{"Memo1", "Memo2"}));
  // The match ignores case, and the object found still shows its name as it was stored.
  EXPECT_EQ(report.FindObject("mEmO2")->Name(), "Memo2");
  EXPECT_EQ(report.FindObject("Memo9"), nullptr);
  // The report itself is no object of its own tree.
  report.SetName("Report1");
  EXPECT_EQ(report.FindObject("Report1"), nullptr);
}

TEST(ComponentTree, SetParentMovesTheObjectToTheEndOfTheNewParentsList) {
  TqdzTestReport report;
  auto* a = new TqdzTestPage(&report);
  auto* b = new TqdzTestPage(&report);
  auto* x = View(a, "X");
  View(b, "Y");
  // X leaves the list of a and is appended to that of b, so it comes after Y, which was there
  // first.
  x->SetParent(b);
  EXPECT_TRUE(a->Objects().empty());
  EXPECT_EQ(Names(b->Objects()), (std::vector<std::string>{"Y", "X"}));
  x->SetParent(nullptr);
  EXPECT_EQ(Names(b->Objects()), (std::vector<std::string>{"Y"}));
  // Without a parent X is in no list of children. It is freed by hand, before the report goes.
  delete x;
}

// A band goes out holding a part of its objects: for that time its list
// shows them alone, in their order, and afterwards holds every child where
// it stood, but those that left meanwhile (shown or not, freed or moved),
// with those made meanwhile last; names are found throughout.
TEST(ComponentTree, ChildrenShownForAMomentComeBackWhereTheyStood) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) View(page, name);
  auto* other = new TqdzTestPage(&report);
  // Looks the name up anew on each use, so a freed object is answered with null instead of a stale
  // pointer. The search starts at the report and also finds children that have moved to the other
  // page.
  const auto find = [&](const char* Name) { return report.FindObject(Name); };
  // The children are passed as E, B, D and shown as B, D, E: the order of the page counts, not
  // that of the argument. Hidden ones still have the page as parent, so code run meanwhile can ask
  // them for it.
  page->WithChildrenShown({find("E"), find("B"), find("D")}, [&] {
    EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B", "D", "E"}));
    EXPECT_EQ(find("C")->Parent(), page);
    delete find("D");             // shown, freed
    delete find("A");             // not shown, freed
    find("F")->SetParent(other);  // not shown, moved
    find("C")->SetParent(other);  // not shown, moved and back
    // Coming back counts as a new arrival: C has lost its old place between B and D and stands
    // behind the children that never left.
    find("C")->SetParent(page);
    View(page, "G");  // made
  });
  // Of A to F, the children A, D and F are gone and C left its place. B and E remain where they
  // stood, then come C and G in the order in which they arrived.
  EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B", "E", "C", "G"}));
  EXPECT_EQ(Names(other->Objects()), std::vector<std::string>{"F"});
  EXPECT_EQ(find("D"), nullptr);
  EXPECT_EQ(find("G")->Parent(), page);
  // Raising, it puts the list back all the same.
  EXPECT_THROW(page->WithChildrenShown({find("E")}, [] { throw std::runtime_error("x"); }), std::runtime_error);
  // The exception reaches the caller, and the page shows its full list again. A caller that
  // catches it can go on with the page.
  EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B", "E", "C", "G"}));
}

// Shown in the children's order already, they are lent as they stand: the
// list comes back the same when nothing came or left, and otherwise as
// above.
TEST(ComponentTree, ChildrenShownInTheirOrderComeBackWhereTheyStood) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) View(page, name);
  auto* other = new TqdzTestPage(&report);
  const auto find = [&](const char* Name) { return report.FindObject(Name); };
  // The last argument, true, is the caller's word that the children come in the page's own order.
  // B, D, E keeps that promise.
  page->WithChildrenShown(
      {find("B"), find("D"), find("E")},
      [&] {
        EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B", "D", "E"}));
      },
      true);
  EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
  // One that is no child of it is not shown.
  page->WithChildrenShown(
      {find("B"), other}, [&] { EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B"})); }, true);
  // Unlike C in the test above, C is hidden here and not touched, so it keeps its place between B
  // and E. A, D and F drop out, and G is added at the end.
  page->WithChildrenShown(
      {find("B"), find("D"), find("E")},
      [&] {
        delete find("D");
        delete find("A");
        find("F")->SetParent(other);
        View(page, "G");
      },
      true);
  EXPECT_EQ(Names(page->Objects()), (std::vector<std::string>{"B", "C", "E", "G"}));
  EXPECT_EQ(Names(other->Objects()), std::vector<std::string>{"F"});
}

TEST(ComponentTree, GetChildrenPassesNoneFromAReportNotStoredWithItsForm) {
  TqdzTestReport report;
  new TqdzTestPage(&report);
  new TqdzTestPage(&report);
  int passed = 0;
  // Counts the pages that would be handed to whoever stores the form. With StoreInDFM off the
  // count is 0, though both pages are still in the report.
  report.GetChildren([&](TComponent*) { ++passed; }, nullptr);
  EXPECT_EQ(passed, 2);
  report.StoreInDFM = false;
  passed = 0;
  report.GetChildren([&](TComponent*) { ++passed; }, nullptr);
  EXPECT_EQ(passed, 0);
  EXPECT_EQ(report.GetChildOwner(), nullptr);
}

TEST(ComponentTree, Names) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  auto* memo1 = View(page, "Memo1");
  View(page, "Memo3");

  // The same name in other letters changes nothing and raises nothing.
  EXPECT_EQ(MessageOf([&] { memo1->SetName("MEMO1"); }), "(no error)");
  EXPECT_EQ(memo1->Name(), "Memo1");
  // A name another object of the report has: the message table's key,
  // which its English table lacks.
  EXPECT_EQ(MessageOf<EDuplicateName>([&] { memo1->SetName("memo3"); }), "prDupl");
  // A refused rename leaves the old name in place, so the object can still be found under it.
  EXPECT_EQ(memo1->Name(), "Memo1");
  // An inherited object keeps its name outside a load.
  memo1->SetAncestor(true);
  EXPECT_EQ(MessageOf([&] { memo1->SetName("Other"); }),
            "Could not rename Memo1, it was introduced in the ancestor report");
  memo1->SetIsLoading(true);
  memo1->SetName("Other");
  EXPECT_EQ(memo1->Name(), "Other");
  // Both flags are taken back so that the last check meets the framework's rule and not the one
  // for inherited objects.
  memo1->SetIsLoading(false);
  memo1->SetAncestor(false);
  // The framework's own checks still hold.
  EXPECT_EQ(MessageOf([&] { memo1->SetName("1abc"); }), "'1abc' is not a valid component name");
}

// The name is the base name and a number counted from 1. With 1 and 3 taken the third memo gets 2,
// filling the gap, and the fourth finds 1 to 3 in use and gets 4.
TEST(ComponentTree, CreateUniqueNameTakesTheFirstFreeNumber) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  auto* m1 = new TqdzTestMemoView(page);
  m1->SetName("TestMemo1");
  auto* m3 = new TqdzTestMemoView(page);
  m3->SetName("TestMemo3");
  auto* third = new TqdzTestMemoView(page);
  third->CreateUniqueName();
  EXPECT_EQ(third->Name(), "TestMemo2");
  auto* fourth = new TqdzTestMemoView(page);
  fourth->CreateUniqueName();
  EXPECT_EQ(fourth->Name(), "TestMemo4");
  // Without a report the parent's objects are the ones to avoid.
  TqdzTestPage loose;
  // Made one after the other: b has to see the name that a has just taken, so it gets 2.
  auto* a = new TqdzTestMemoView(&loose);
  a->CreateUniqueName();
  auto* b = new TqdzTestMemoView(&loose);
  b->CreateUniqueName();
  EXPECT_EQ(a->Name(), "TestMemo1");
  EXPECT_EQ(b->Name(), "TestMemo2");
}

TEST(ComponentTree, BoundsHonourTheRestrictionsOnlyInDesignMode) {
  TqdzTestView view;
  view.SetRestrictions(qdzRestriction(rfDontMove) | qdzRestriction(rfDontSize));
  // Both restrictions are set, yet the bounds are taken, because the view is not in design mode. A
  // running report may thus move and size what the designer holds fast.
  view.SetBounds(1, 2, 3, 4);
  EXPECT_EQ(view.Left(), 1);
  EXPECT_EQ(view.Height(), 4);
  view.SetIsDesigning(true);
  // In design mode rfDontMove holds left and top, and rfDontSize holds width and height. SetBounds
  // raises nothing then; it leaves those values as they were.
  view.SetBounds(10, 20, 30, 40);
  EXPECT_EQ(view.Left(), 1);
  EXPECT_EQ(view.Top(), 2);
  EXPECT_EQ(view.Width(), 3);
  EXPECT_EQ(view.Height(), 4);
  // With the size alone locked, one call is carried out in part: left goes to 10 and width stays
  // 3.
  view.SetRestrictions(qdzRestriction(rfDontSize));
  view.SetBounds(10, 20, 30, 40);
  EXPECT_EQ(view.Left(), 10);
  EXPECT_EQ(view.Width(), 3);
}

TEST(ComponentTree, DesignCreateMakesTheObjectInDesignMode) {
  TqdzTestReport report;
  // The lookup goes by class name, so the class has to be registered under it. The object comes
  // back already placed under the report, which frees it.
  TqdzComponent* view = TqdzComponent::DesignCreate(*FindClassInfo("TqdzTestView"), &report, 2);
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->IsDesigning());
  EXPECT_EQ(view->Parent(), &report);
  EXPECT_EQ(view->Owner(), &report);
}

// An absolute position adds up the offsets of the object and those above it: 1 + 5 + 10 = 16 from
// the left and 2 + 7 + 20 = 29 from the top. The report's 1000 takes no part.
TEST(ComponentTree, AbsolutePositionsStopAtTheRootAndAtADialogPage) {
  TqdzTestReport report;
  report.SetBounds(1000, 1000, 0, 0);
  auto* page = new TqdzTestPage(&report);
  page->SetBounds(10, 20, 0, 0);
  auto* band = View(page, "Band1", 5, 7);
  auto* memo = View(band, "Memo1", 1, 2);
  EXPECT_EQ(memo->AbsLeft(), 16);
  EXPECT_EQ(memo->AbsTop(), 29);
  EXPECT_EQ(page->AbsLeft(), 10);

  // A dialog page ends the sum below itself: its 300 and 400 are not added, so a control's
  // absolute position is its place on the dialog.
  auto* dialog = new TqdzTestDialogPage(&report);
  dialog->SetBounds(300, 400, 0, 0);
  auto* control = View(dialog, "Control1", 3, 4);
  EXPECT_EQ(control->AbsLeft(), 3);
  EXPECT_EQ(control->AbsTop(), 4);
}

TEST(ComponentTree, AFontChangeRunsDownTheTree) {
  TqdzTestReport report;
  auto* page = new TqdzTestPage(&report);
  auto* band = View(page, "Band1");
  auto* follows = View(band, "Follows");
  auto* grandchild = View(follows, "Grandchild");
  auto* own = View(band, "Own");
  // Changing its font cuts the view off from its parent: ParentFont turns false by itself. From
  // then on, changes above pass it by.
  own->Font()->SetName("Courier New");
  EXPECT_FALSE(own->ParentFont());

  // Each change runs down on its own, the name first and then the size. It reaches the grandchild
  // through Follows, and both still count as following, since a font handed down is not one of
  // their own.
  band->Font()->SetName("Times New Roman");
  band->Font()->SetSize(14);
  EXPECT_FALSE(band->ParentFont());
  EXPECT_EQ(follows->Font()->Name(), "Times New Roman");
  EXPECT_EQ(follows->Font()->Size(), 14);
  EXPECT_TRUE(follows->ParentFont());
  EXPECT_EQ(grandchild->Font()->Name(), "Times New Roman");
  EXPECT_TRUE(grandchild->ParentFont());
  EXPECT_EQ(own->Font()->Name(), "Courier New");

  // Following the parent again takes its font at once.
  own->SetParentFont(true);
  EXPECT_EQ(own->Font()->Name(), "Times New Roman");
  // A new child under a parent takes the parent's font.
  auto* late = View(band, "Late");
  EXPECT_EQ(late->Font()->Size(), 14);
}

// One layout and its outcome. Views and Expected go together by index, in the order of creation,
// whatever order the alignment works in.
struct AlignCase {
  std::string Name;
  double ParentWidth, ParentHeight;
  // Left, top, width, height and align of each view; what they become.
  std::vector<std::tuple<double, double, double, double, TqdzAlign>> Views;
  std::vector<std::tuple<double, double, double, double>> Expected;
};

class AlignChildren : public testing::TestWithParam<AlignCase> {};

TEST_P(AlignChildren, PlacesTheViews) {
  const AlignCase& c = GetParam();
  TqdzTestPage parent;
  parent.SetBounds(0, 0, c.ParentWidth, c.ParentHeight);
  std::vector<TqdzTestView*> views;
  for (const auto& [left, top, width, height, align] : c.Views) {
    auto* view = new TqdzTestView(&parent);
    view->SetBounds(left, top, width, height);
    // The align is a plain field, so setting it moves nothing; the views stay at their given
    // bounds until AlignChildren runs.
    view->Align = align;
    views.push_back(view);
  }
  parent.AlignChildren();
  // Expected needs an entry for each view. The index is added to the message, as a case with
  // several views would not otherwise show which one went wrong.
  for (size_t i = 0; i < views.size(); ++i) {
    const auto& [left, top, width, height] = c.Expected[i];
    EXPECT_DOUBLE_EQ(views[i]->Left(), left) << "view " << i;
    EXPECT_DOUBLE_EQ(views[i]->Top(), top) << "view " << i;
    EXPECT_DOUBLE_EQ(views[i]->Width(), width) << "view " << i;
    EXPECT_DOUBLE_EQ(views[i]->Height(), height) << "view " << i;
  }
}

// The numbers follow from the neighbour's edge or the parent's. Left: 10 + 30 = 40. Right: 200 -
// 30 = 170 without a neighbour, 150 - 20 = 130 before one. Width between two: from 30 to 150, so
// 120. Center: (200 - 40) / 2 = 80. Bottom: 100 - 10 = 90. A view from 0 to 10 and one from 10 to
// 20 merely touch, so they are no neighbours. With negative lefts the answer 50 is the right edge
// of the second view, -50 + 100, not the 5 of the first.
INSTANTIATE_TEST_SUITE_P(
    Modes, AlignChildren,
    testing::Values(AlignCase{"LeftWithoutNeighbour", 200, 100, {{50, 0, 20, 10, baLeft}}, {{0, 0, 20, 10}}},
                    AlignCase{"LeftAfterItsNeighbour",
                              200,
                              100,
                              {{10, 0, 30, 10, baNone}, {80, 5, 20, 10, baLeft}},
                              {{10, 0, 30, 10}, {40, 5, 20, 10}}},
                    // A neighbour must overlap vertically by more than a hair.
                    AlignCase{"LeftIgnoresViewsBesideIt",
                              200,
                              100,
                              {{10, 0, 30, 10, baNone}, {80, 10, 20, 10, baLeft}},
                              {{10, 0, 30, 10}, {0, 10, 20, 10}}},
                    AlignCase{"RightWithoutNeighbour", 200, 100, {{10, 0, 30, 10, baRight}}, {{170, 0, 30, 10}}},
                    AlignCase{"RightBeforeItsNeighbour",
                              200,
                              100,
                              {{150, 0, 30, 10, baNone}, {10, 0, 20, 10, baRight}},
                              {{150, 0, 30, 10}, {130, 0, 20, 10}}},
                    AlignCase{"WidthWithoutNeighbours", 200, 100, {{50, 0, 20, 10, baWidth}}, {{0, 0, 200, 10}}},
                    AlignCase{"WidthBetweenNeighbours",
                              200,
                              100,
                              {{0, 0, 30, 10, baNone}, {60, 0, 10, 10, baWidth}, {150, 0, 20, 10, baNone}},
                              {{0, 0, 30, 10}, {30, 0, 120, 10}, {150, 0, 20, 10}}},
                    AlignCase{"Center", 200, 100, {{0, 0, 40, 10, baCenter}}, {{80, 0, 40, 10}}},
                    AlignCase{"Bottom", 200, 100, {{0, 0, 40, 10, baBottom}}, {{0, 90, 40, 10}}},
                    AlignCase{"Client", 200, 100, {{5, 5, 40, 10, baClient}}, {{0, 0, 200, 100}}},
                    // Two views on the same left both take part: the later one sorts
                    // first, finds no neighbour and goes to 0; the earlier one moves
                    // right of it.
                    AlignCase{"SameLeftBothTakePart",
                              200,
                              100,
                              {{40, 0, 30, 10, baLeft}, {40, 0, 20, 10, baLeft}},
                              {{20, 0, 30, 10}, {0, 0, 20, 10}}},
                    // Negative lefts sort first, the smaller magnitude first.
                    AlignCase{"NegativeLeftsFirst",
                              200,
                              100,
                              {{-5, 0, 10, 10, baNone}, {-50, 0, 100, 10, baNone}, {20, 0, 10, 10, baLeft}},
                              {{-5, 0, 10, 10}, {-50, 0, 100, 10}, {50, 0, 10, 10}}}),
    [](const testing::TestParamInfo<AlignCase>& Case) { return Case.param.Name; });

// A page can stand among the children too. It is not a view and has no align, so the pass leaves
// its bounds alone.
TEST(ComponentTree, AlignChildrenLeavesObjectsThatAreNoViews) {
  TqdzTestPage parent;
  parent.SetBounds(0, 0, 200, 100);
  auto* page = new TqdzTestPage(&parent);
  page->SetBounds(7, 8, 9, 10);
  parent.AlignChildren();
  EXPECT_EQ(page->Left(), 7);
  EXPECT_EQ(page->Width(), 9);
}

// Change works on a copy that equals its source, so Expected holds what that one change writes,
// blanks included.
struct DiffCase {
  std::string Name;
  std::function<void(TqdzTestView&)> Change;
  std::string Expected;
};

class InternalDiff : public testing::TestWithParam<DiffCase> {};

TEST_P(InternalDiff, IsByteForByte) {
  // The decimal sign comes from the settings in force: here a comma, so 12.5 is written "12,5".
  // The object puts the former settings back at the end of the test.
  const ScopedFormatSettings settings(TFormatSettings::PtBR());
  TqdzTestPage parent;
  auto* source = new TqdzTestView(&parent);
  source->SetBounds(10, 20, 30, 40);
  auto* copy = new TqdzTestView(&parent);
  // The same bounds as the source, so that no bound shows up in the text unless the case changes
  // it.
  copy->SetBounds(10, 20, 30, 40);
  GetParam().Change(*copy);
  EXPECT_EQ(copy->InternalDiff(source), GetParam().Expected);
}

// Each difference starts with a blank and takes the value of the copy. A shift of 0.00005 is too
// small to count. A height of 0 is still written, as what matters is that it differs from 40.
INSTANTIATE_TEST_SUITE_P(
    Cases, InternalDiff,
    testing::Values(DiffCase{"Unchanged", [](TqdzTestView&) {}, ""},
                    DiffCase{"WithinTheEpsilon", [](TqdzTestView& v) { v.SetLeft(10.00005); }, ""},
                    DiffCase{"Bounds", [](TqdzTestView& v) { v.SetBounds(12.5, 21, 31.25, 0); },
                             " l=\"12,5\" t=\"21\" w=\"31,25\" h=\"0\""},
                    DiffCase{"Visible", [](TqdzTestView& v) { v.SetVisible(false); }, " Visible=\"0\""},
                    DiffCase{"Tag", [](TqdzTestView& v) { v.SetTag(-7); }, " Tag=\"-7\""},
                    DiffCase{"FontOfItsOwn",
                             [](TqdzTestView& v) {
                               v.Font()->SetName("Courier \"New\"");
                               v.Font()->SetSize(10.5);
                               // Colors are written as signed 32-bit numbers: 0xFFFF0000 is
                               // 4294901760, and less 4294967296 that gives -65536.
                               v.Font()->SetColor(0xFFFF0000);
                               // The style is written as the number its bits make, 5 for these two
                               // together. A changed font also turns ParentFont off, which adds
                               // the last part of the text.
                               v.Font()->SetStyle(fsBoldBit | fsUnderlineBit);
                             },
                             " Font.Name=\"Courier &#34;New&#34;\" Font.Size=\"10,5\" Font.Color=\"-65536\""
                             " Font.Style=\"5\" ParentFont=\"0\""}),
    [](const testing::TestParamInfo<DiffCase>& Case) { return Case.param.Name; });

TEST(ComponentTree, ABandAlwaysWritesItsTopAndAnAutoWidthMemoNeverItsWidth) {
  const ScopedFormatSettings settings(TFormatSettings::EnUS());
  TqdzTestPage parent;
  auto* band = new TqdzTestBand(&parent);
  auto* other = new TqdzTestBand(&parent);
  band->SetTop(3.5);
  other->SetTop(3.5);
  // Both bands have the top 3.5, and the text still holds it. For a view that is no band, an equal
  // top writes nothing.
  EXPECT_EQ(band->InternalDiff(other), " t=\"3.5\"");
  auto* memo = new TqdzTestMemoView(&parent);
  auto* source = new TqdzTestMemoView(&parent);
  memo->SetWidth(99);
  EXPECT_EQ(memo->InternalDiff(source), " w=\"99\"");
  // The width still differs, 99 against that of the source, but with AutoWidth on it is left out.
  memo->AutoWidth = true;
  EXPECT_EQ(memo->InternalDiff(source), "");
}

TEST(ComponentTree, DiffFontWritesOnlyWhatDiffersWithTheObjectsOwnValues) {
  TqdzTestView a;
  TqdzTestView b;
  EXPECT_EQ(a.DiffFont(&b), "");
  b.Font()->SetStyle(fsItalicBit);
  // The text carries the values of a, not those of b: b is the italic one, so a writes its own
  // style, 0.
  EXPECT_EQ(a.DiffFont(&b), " Font.Style=\"0\"");
  a.Font()->SetColor(0x80000001);
  // 0x80000001 is 2147483649, which as a signed 32-bit number is -2147483647. The color comes
  // before the style, whatever order they were changed in.
  EXPECT_EQ(a.DiffFont(&b), " Font.Color=\"-2147483647\" Font.Style=\"0\"");
  // A font that follows the parent is no difference of the object.
  TqdzTestPage parent;
  auto* child = new TqdzTestView(&parent);
  auto* other = new TqdzTestView(&parent);
  other->Font()->SetName("Other");
  // The font names differ too, but the child's comes from its parent and is not written. What
  // remains is that the child follows the parent and the other does not.
  EXPECT_EQ(child->InternalDiff(other), " ParentFont=\"1\"");
}

TEST(ComponentTree, AllDiffIsTheStoredPropertiesThenTheDifference) {
  const ScopedFormatSettings settings(TFormatSettings::EnUS());
  TqdzTestPage parent;
  auto* view = new TqdzTestView(&parent);
  view->SetName("Memo1");
  view->SetBounds(1, 2, 3, 4);
  view->Caption = "a<b";
  auto* source = new TqdzTestView(&parent);
  // Without a source this is the stored properties alone, with no blank at the end. The "<" in the
  // caption is written as a character code, so it cannot be taken for the start of a tag.
  EXPECT_EQ(view->AllDiff(nullptr),
            "Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Frame.Width=\"1\" Ratio=\"0\" Letter=\"65\" "
            "Caption=\"a&#60;b\" Lines.Text=\"\"");
  // Two blanks stand before the l: one joins the two parts, the other starts the difference. The
  // source was given no bounds, so the four of the view all differ from it.
  EXPECT_EQ(view->AllDiff(source),
            "Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Frame.Width=\"1\" Ratio=\"0\" Letter=\"65\" "
            "Caption=\"a&#60;b\" Lines.Text=\"\"  l=\"1\" t=\"2\" w=\"3\" h=\"4\"");
  auto* nullBand = new TqdzTestNullBand(&parent);
  nullBand->SetBounds(5, 6, 7, 8);
  // A null band writes its left and top even with no source to compare with, and here one blank
  // separates them from the stored properties. Its caption was not set and is left out.
  EXPECT_EQ(nullBand->AllDiff(nullptr),
            "Left=\"5\" Top=\"6\" Width=\"7\" Height=\"8\" Frame.Width=\"1\" Ratio=\"0\" Letter=\"65\" "
            "Lines.Text=\"\" l=\"5\" "
            "t=\"6\"");
}

TEST(ComponentTree, PrintingHooksRestoreTheTemplateBounds) {
  TqdzTestPage page;
  page.SetBounds(100, 200, 0, 0);
  auto* band = new TqdzTestView(&page);
  band->SetBounds(1, 2, 3, 4);
  auto* view = new TqdzTestView(band);
  view->SetBounds(10, 20, 30, 40);
  // Saves the bounds that AfterPrint puts back, so it has to come before the bounds are changed
  // for printing.
  view->BeforePrint();
  const TqdzRect saved = view->OriginalRect();
  EXPECT_EQ(saved.Left, 10);
  EXPECT_EQ(saved.Top, 20);
  // Right and Bottom of the saved rectangle hold the width and height, 30 and 40, not the far
  // edges, which would be 40 and 60.
  EXPECT_EQ(saved.Right, 30);
  EXPECT_EQ(saved.Bottom, 40);
  view->SetBounds(0, 500, 60, 70);
  view->AfterPrint();
  EXPECT_EQ(view->Left(), 10);
  EXPECT_EQ(view->Top(), 20);
  EXPECT_EQ(view->Width(), 30);
  EXPECT_EQ(view->Height(), 40);
  // Here Right and Bottom are edges. The band's offset is added, 10 + 1 = 11 and 20 + 2 = 22, and
  // then the size: 11 + 30 = 41 and 22 + 40 = 62. The page's 100 and 200 are not part of it.
  const TqdzRect real = view->GetRealBounds();
  EXPECT_EQ(real.Left, 11);
  EXPECT_EQ(real.Top, 22);
  EXPECT_EQ(real.Right, 41);
  EXPECT_EQ(real.Bottom, 62);
  EXPECT_EQ(view->GetComponentText(), "");
}

TEST(ComponentTree, ClearKeepsChildrenOfAnAncestorFormAndTheDestructorFreesEverything) {
  auto report = std::make_unique<TqdzTestReport>();
  auto* page = new TqdzTestPage(report.get());
  page->SetName("Page1");
  auto* kept = View(page, "Kept");
  // The mark that makes Clear spare this child. It protects the child alone: UnderKept, which
  // stands below it without the mark, is freed.
  kept->SetComponentState(TqdzComponent::csAncestor);
  View(kept, "UnderKept");
  View(page, "Gone");
  page->Clear();
  EXPECT_EQ(Names(page->GetAllObjects()), (std::vector<std::string>{"Kept"}));
  EXPECT_EQ(report->FindObject("Gone"), nullptr);
  // FindObject searches the tree and FindComponent the objects the report owns. A freed object has
  // to be gone from both.
  EXPECT_EQ(report->FindComponent("Gone"), nullptr);
  // The report's destructor frees what Clear kept; ASan reports a leak.
  report.reset();
}

// Builds a chain in which each view is the single child of the one before, 200000 deep. Freeing it
// with one nested call per level could run out of stack.
TEST(ComponentTree, ADeepTreeIsFreedWithoutRecursion) {
  auto root = std::make_unique<TqdzTestPage>();
  TqdzComponent* parent = root.get();
  for (int i = 0; i < 200000; ++i) {
    auto* child = new TqdzTestView();
    child->SetParent(parent);
    parent = child;
  }
  // Listing the objects has to cope with the same depth as freeing them.
  EXPECT_EQ(root->GetAllObjects().size(), 200000u);
  root.reset();
}

TEST(ComponentTree, AFreedObjectLeavesItsParent) {
  TqdzTestPage page;
  auto* a = new TqdzTestView(&page);
  auto* b = new TqdzTestView(&page);
  delete a;
  ASSERT_EQ(page.Objects().size(), 1u);
  // The remaining child moves up to the first place. The page frees it at the end of the test and
  // must not come upon the one already deleted.
  EXPECT_EQ(page.Objects()[0], b);
}

TEST(ComponentTree, AssignCopiesStoredPropertiesAndAssignAllTheChildrenToo) {
  TqdzTestPage left;
  auto* source = new TqdzTestView(&left);
  source->SetName("Source");
  source->SetBounds(1, 2, 3, 4);
  source->Caption = "text";
  source->Big = 5;
  // Gives the source a child, which tells the two ways of copying apart: Assign leaves it behind,
  // AssignAll brings it along.
  View(source, "Child", 9, 9, 9, 9);

  TqdzTestPage right;
  auto* target = new TqdzTestView(&right);
  target->SetName("Target");
  View(target, "Old");
  target->Assign(source);
  // The name is not copied, so target stays findable under its own. Bounds, caption and Big come
  // over from the source.
  EXPECT_EQ(target->Name(), "Target");
  EXPECT_EQ(target->Left(), 1);
  EXPECT_EQ(target->Height(), 4);
  EXPECT_EQ(target->Caption, "text");
  EXPECT_EQ(target->Big, 5);
  // Assign loads into the object, which clears its children first.
  EXPECT_TRUE(target->Objects().empty());
  // A source of another class changes nothing.
  TqdzFont font;
  // Raises nothing and leaves the values of the last copy as they are.
  target->Assign(&font);
  EXPECT_EQ(target->Caption, "text");

  auto* full = new TqdzTestView(&right);
  // Child arrives with its name and bounds. It is a new object under full, freed with that tree.
  full->AssignAll(source);
  ASSERT_EQ(full->Objects().size(), 1u);
  EXPECT_EQ(full->Objects()[0]->Name(), "Child");
  EXPECT_EQ(full->Objects()[0]->Left(), 9);
}

}  // namespace
}  // namespace quil::test
