/*
 * Fills a list view with three company rows, clicks and types into it through Qt, and checks what
 * the click handler, the selection, the item data and the search box report. The fixture rebuilds
 * the list for each test and shows the form last; its click handler appends to Clicks. Tests
 * locate an object with ObjectBounds, click there, and compare the newest entry in Clicks with the
 * item and object they aimed at. Indexes in the tests refer to the order in which SetUp adds the
 * companies.
 */
#include <QLineEdit>

#include "platform/ui/ListView.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

// The company list's shape: two texts on the left, a button on the right.
class ListViewTest : public UiTest {
protected:
  // Declared before List, which is constructed with it and therefore destroyed first.
  TForm Form;
  TListView List{Form};

  struct Click {
    // Neither an item index nor the -1 of an empty selection, so an unfilled Click can't pass for
    // a reported one.
    int Index = -2;
    std::string Object;
    TPointF Local;
  };
  std::vector<Click> Clicks;

  void SetUp() override {
    List.SetAlign(TAlignLayout::Client);
    List.SetItemAppearance(48, {
                                   {.Name = "Text1", .Left = 8, .Top = 4, .Width = 200, .Height = 20},
                                   {.Name = "Text2", .Left = 8, .Top = 24, .Width = 200, .Height = 20},
                                   {.Name = "TextButton5",
                                    .Text = "Download",
                                    .Kind = TListItemObjectKind::TextButton,
                                    .Left = 8,
                                    .Top = 8,
                                    .Width = 90,
                                    .Height = 32,
                                    .FromRight = true},
                               });
    List.OnItemClickEx = [this](TObject* Sender, int ItemIndex, const TPointF& Local, TListItemObject* Object) {
      EXPECT_EQ(Sender, &List);
      // The name is copied as text, and a null Object becomes "", which is how a click beside the
      // objects is recorded.
      Clicks.push_back({ItemIndex, Object ? Object->Name() : "", Local});
    };
    const char* companies[][2] = {
        {"PADARIA SOL", "11222333000181"}, {"MERCADO LUA", "44555666000190"}, {"FARMACIA ESTRELA", "77888999000100"}};
    List.BeginUpdate();
    for (const auto& [name, cnpj] : companies) {
      TListViewItem& item = List.Items().Add();
      item.SetData("Text1", name);
      item.SetData("Text2", cnpj);
    }
    List.EndUpdate();
    // At this width the texts, which end at 8 + 200 = 208, leave a gap before the button that the
    // bare-item test clicks in.
    ShowActive(Form, 480, 300);
  }
};

TEST_F(ListViewTest, ClickReportsTheObjectUnderThePointer) {
  struct Case {
    int Item;
    std::string Object;
  } cases[] = {{1, "TextButton5"}, {2, "Text1"}, {0, "Text2"}, {2, "TextButton5"}};
  for (const Case& c : cases) {
    ClickAt(List, Center(List.ObjectBounds(c.Item, c.Object)));
    // Stops the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(Clicks.empty());
    EXPECT_EQ(Clicks.back().Index, c.Item) << c.Object;
    EXPECT_EQ(Clicks.back().Object, c.Object);
    EXPECT_EQ(List.ItemIndex(), c.Item);
    EXPECT_EQ(List.Selected(), &List.Items()[c.Item]);
  }
  // Equal sizes show that each click was reported once; a doubled report would pass the checks on
  // back().
  EXPECT_EQ(Clicks.size(), std::size(cases));
}

TEST_F(ListViewTest, ClickOnTheBareItemReportsNoObjectAndItemLocalPosition) {
  const TBounds text1 = List.ObjectBounds(1, "Text1");
  const TBounds text2 = List.ObjectBounds(1, "Text2");
  // Between the texts and the button, below the first text's top.
  const QPoint at(text1.Left + text1.Width + 40, text2.Top + 4);
  ClickAt(List, at);
  ASSERT_EQ(Clicks.size(), 1u);
  EXPECT_EQ(Clicks[0].Index, 1);
  EXPECT_EQ(Clicks[0].Object, "");
  // 8 + 200 is the right end of Text1, and the click lies 40 beyond it. Y is 28 although item 1
  // sits below item 0, so Local is measured from the item's own corner, not the list's.
  EXPECT_EQ(Clicks[0].Local.X, 8 + 200 + 40);
  EXPECT_EQ(Clicks[0].Local.Y, 24 + 4);
}

TEST_F(ListViewTest, ItemsHoldTheirObjectsData) {
  ASSERT_EQ(List.Items().Count(), 3);
  const TListViewItem& item = List.Items()[1];
  EXPECT_EQ(item.Index(), 1);
  EXPECT_EQ(item.Data("Text1"), "MERCADO LUA");
  EXPECT_EQ(item.Data("Text2"), "44555666000190");
  // SetUp gives the button no data, so this text comes from the appearance; the SetData that
  // follows replaces it for this item.
  EXPECT_EQ(item.Data("TextButton5"), "Download");
  List.Items()[1].SetData("TextButton5", "Baixar");
  EXPECT_EQ(List.Items()[1].Data("TextButton5"), "Baixar");
  // Looking up an unknown name yields null, while reading or writing its data throws.
  EXPECT_EQ(List.Items()[1].FindObject("Text9"), nullptr);
  EXPECT_THROW(List.Items()[1].Data("Text9"), EListError);
  EXPECT_THROW(List.Items()[1].SetData("Text9", "x"), EListError);
  EXPECT_THROW(List.Items()[3], EListError);
  EXPECT_THROW(List.Items()[-1], EListError);
}

TEST_F(ListViewTest, SelectionAndClearing) {
  EXPECT_EQ(List.ItemIndex(), -1);
  EXPECT_EQ(List.Selected(), nullptr);
  List.SetItemIndex(2);
  EXPECT_EQ(List.Selected()->Data("Text1"), "FARMACIA ESTRELA");
  EXPECT_THROW(List.SetItemIndex(3), EListError);
  EXPECT_THROW(List.SetItemIndex(-2), EListError);
  // The rejected calls with 3 and -2 leave the earlier selection in place.
  EXPECT_EQ(List.ItemIndex(), 2);
  List.Items().Clear();
  EXPECT_EQ(List.Items().Count(), 0);
  EXPECT_EQ(List.ItemIndex(), -1);
  // A cleared list takes new items and a new appearance.
  List.SetItemAppearance(30, {{.Name = "Text1"}});
  List.Items().Add().SetData("Text1", "NOVA");
  EXPECT_EQ(List.Items()[0].Data("Text1"), "NOVA");
  // The appearance is refused while the list holds an item, here the one just added; the same call
  // on the cleared list above succeeded.
  EXPECT_THROW(List.SetItemAppearance(30, {}), EInvalidOperation);
}

TEST_F(ListViewTest, AppearanceNamesAreUnique) {
  // With items present the call would fail with EInvalidOperation before showing anything about
  // duplicate names.
  List.Items().Clear();
  EXPECT_THROW(List.SetItemAppearance(30, {{.Name = "Text1"}, {.Name = "Text1"}}), EArgumentException);
}

TEST_F(ListViewTest, SearchShowsOnlyMatchingItems) {
  List.SetSearchVisible(true);
  auto* search = List.Widget()->findChild<QLineEdit*>();
  ASSERT_NE(search, nullptr);
  ASSERT_TRUE(search->isVisible());
  QTest::keyClicks(search, "lua");
  // Filtered-out items keep their index and report empty bounds. The typed "lua" finds "MERCADO
  // LUA", so case is ignored.
  EXPECT_EQ(List.ObjectBounds(0, "Text1"), TBounds{});
  EXPECT_EQ(List.ObjectBounds(2, "Text1"), TBounds{});
  // The one item left sits at the top and still clicks as item 1.
  ClickAt(List, Center(List.ObjectBounds(1, "TextButton5")));
  ASSERT_EQ(Clicks.size(), 1u);
  EXPECT_EQ(Clicks[0].Index, 1);
  EXPECT_EQ(Clicks[0].Object, "TextButton5");
  // Digits of a CNPJ match as well; changed data is searched again.
  search->setText("77888");
  EXPECT_NE(List.ObjectBounds(2, "Text1"), TBounds{});
  // The search text is still "77888", so replacing the matching number hides item 2 at once.
  List.Items()[2].SetData("Text2", "00000000000000");
  EXPECT_EQ(List.ObjectBounds(2, "Text1"), TBounds{});
  // Hiding the search box also lifts its filter, although its text was never cleared.
  List.SetSearchVisible(false);
  for (int i = 0; i < 3; ++i) EXPECT_NE(List.ObjectBounds(i, "Text1"), TBounds{}) << i;
}

TEST_F(ListViewTest, TheSearchTextReadsAndSetsTheBox) {
  List.SetSearchVisible(true);
  auto* search = List.Widget()->findChild<QLineEdit*>();
  QTest::keyClicks(search, "Lua");
  EXPECT_EQ(List.SearchText(), "Lua");
  EXPECT_EQ(List.ObjectBounds(0, "Text1"), TBounds{});
  List.SetSearchText("");
  EXPECT_EQ(search->text().toStdString(), "");
  for (int i = 0; i < 3; ++i) EXPECT_NE(List.ObjectBounds(i, "Text1"), TBounds{}) << i;
  // The setter fills the box and filters as typing does, so item 0 disappears and item 1 stays.
  List.SetSearchText("lua");
  EXPECT_EQ(search->text().toStdString(), "lua");
  EXPECT_EQ(List.ObjectBounds(0, "Text1"), TBounds{});
  EXPECT_NE(List.ObjectBounds(1, "Text1"), TBounds{});
}

TEST_F(ListViewTest, ExceptionInTheClickHandlerIsReported) {
  // Replaces the fixture's handler. The exception must not escape from ClickAt; it has to end up
  // in Dialogs as a single entry.
  List.OnItemClickEx = [](TObject*, int, const TPointF&, TListItemObject*) {
    throw Exception("Não existe aquivo para download !");
  };
  ClickAt(List, Center(List.ObjectBounds(0, "TextButton5")));
  EXPECT_EQ(Dialogs.Texts(RecordingDialogs::Kind::Exception),
            std::vector<std::string>{"Não existe aquivo para download !"});
}

}  // namespace
}  // namespace quil::test
