// Collections and their items: ownership, positions, IDs, moving between
// collections and assignment.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/runtime/Collection.h"
#include "foundation/runtime/Properties.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

// Checks how TCollection creates, orders and numbers its items, and what happens to them when they
// are moved, freed or handed to another collection. A collection makes items through the function
// given to its constructor, or plain TCollectionItem objects without one. The labelled item here
// makes copying visible: assigning a collection ends up in the Assign of each item, which copies
// the label or refuses a foreign type.
class TNamedItem : public TCollectionItem {
public:
  std::string Label;
  std::string DisplayName() const override { return Label.empty() ? TCollectionItem::DisplayName() : Label; }
  void Assign(const TPersistent* Source) override {
    // The cast gives null for a null source or another class, and the base Assign then raises the
    // error.
    if (const auto* item = dynamic_cast<const TNamedItem*>(Source))
      Label = item->Label;
    else
      TCollectionItem::Assign(Source);
  }
};

TCollection NamedItems() {
  // Built directly in the caller's variable, so the collection is neither copied nor moved.
  return TCollection([] { return new TNamedItem; });
}

TNamedItem* Named(TCollectionItem* item) { return dynamic_cast<TNamedItem*>(item); }

TEST(Collection, ItemsKnowTheirCollectionIndexAndID) {
  TCollection c([] { return new TNamedItem; });
  TCollectionItem* a = c.Add();
  TCollectionItem* b = c.Add();
  TCollectionItem* first = c.Insert(0);
  ASSERT_NE(Named(a), nullptr);
  EXPECT_EQ(c.Count(), 3);
  EXPECT_EQ(first->Index(), 0);
  EXPECT_EQ(a->Index(), 1);
  // IDs follow the order of creation, not position: the item inserted at index 0 came third and
  // has ID 2.
  EXPECT_EQ(a->ID(), 0);
  EXPECT_EQ(b->ID(), 1);
  EXPECT_EQ(first->ID(), 2);
  EXPECT_EQ(c.NextID(), 3);
  EXPECT_EQ(c.FindItemID(1), b);
  EXPECT_EQ(c.FindItemID(7), nullptr);
  EXPECT_EQ(a->Collection(), &c);
  // The order goes from first, a, b to b, first, a; the exchange below then makes it a, first, b.
  b->SetIndex(0);
  EXPECT_EQ(c[0], b);
  EXPECT_EQ(c[2], a);
  c.Exchange(0, 2);
  EXPECT_EQ(c[0], a);
  EXPECT_EQ(a->DisplayName(), "TNamedItem");
}

TEST(Collection, FreeingAnItemTakesItOut) {
  TCollection c;
  TCollectionItem* a = c.Add();
  TCollectionItem* b = c.Add();
  delete a;
  ASSERT_EQ(c.Count(), 1);
  EXPECT_EQ(c[0], b);
  EXPECT_EQ(b->Index(), 0);
  c.Delete(0);
  EXPECT_EQ(c.Count(), 0);
  c.Add();
  c.Add();
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
  // Four items were added in all, and neither freeing nor clearing gives their IDs back.
  EXPECT_EQ(c.NextID(), 4);
}

TEST(Collection, ItemsMoveBetweenCollections) {
  TCollection one, two;
  TCollectionItem* item = one.Add();
  two.Add();
  item->SetCollection(&two);
  EXPECT_EQ(one.Count(), 0);
  ASSERT_EQ(two.Count(), 2);
  EXPECT_EQ(two[1], item);
  // The new collection assigns its own ID: 1, since its first item has 0.
  EXPECT_EQ(item->ID(), 1);
  // A detached item belongs to no collection, so the test has to delete it itself.
  item->SetCollection(nullptr);
  EXPECT_EQ(item->Index(), -1);
  EXPECT_EQ(item->ID(), -1);
  delete item;
  auto joined = std::make_unique<TCollectionItem>(&one);
  EXPECT_EQ(one.Count(), 1);
  joined.reset();
  EXPECT_EQ(one.Count(), 0);
}

TEST(Collection, AssignCopiesItemByItem) {
  TCollection source = NamedItems();
  Named(source.Add())->Label = "a";
  Named(source.Add())->Label = "b";
  TCollection copy = NamedItems();
  // This item must be replaced, not kept: the count after Assign is 2, not 3.
  copy.Add();
  copy.Assign(&source);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(Named(copy[0])->Label, "a");
  EXPECT_EQ(Named(copy[1])->DisplayName(), "b");
  // Assigning a collection to itself must not lose its items.
  copy.Assign(&copy);
  EXPECT_EQ(copy.Count(), 2);
  TCollection plain;
  plain.Add();
  EXPECT_EQ(test::MessageOf([&] { copy.Assign(&plain); }), "Cannot assign a TCollectionItem to a TNamedItem");
}

TEST(Collection, IndexesOutsideRaiseListError) {
  TCollection c;
  c.Add();
  EXPECT_EQ(test::MessageOf([&] { c.Items(1); }), "List index out of bounds (1)");
  EXPECT_EQ(test::MessageOf([&] { c.Insert(2); }), "List index out of bounds (2)");
  EXPECT_EQ(test::MessageOf([&] { c[0]->SetIndex(3); }), "List index out of bounds (3)");
  EXPECT_THROW(c.Delete(-1), EListError);
}

TEST(Collection, ArePublished) {
  const TClassInfo* collection = FindClassInfo("TCollection");
  const TClassInfo* item = FindClassInfo("TCollectionItem");
  ASSERT_NE(collection, nullptr);
  ASSERT_NE(item, nullptr);
  EXPECT_TRUE(collection->InheritsFrom("TPersistent"));
  EXPECT_TRUE(item->InheritsFrom("TPersistent"));
  // The caller owns the new instance.
  std::unique_ptr<TObject> made(collection->CreateInstance());
  EXPECT_EQ(dynamic_cast<TCollection&>(*made).Add()->ClassName(), "TCollectionItem");
}

}  // namespace
}  // namespace quil
