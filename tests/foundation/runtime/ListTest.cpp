// The list of checked references: the pointer-list operations, and objects
// freed behind its back reading as nil.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/List.h"
#include "foundation/runtime/Properties.h"
#include "tests/common/Errors.h"

namespace quil {
namespace {

// The list goes a, b; then a, c, b after the insert; b, c, a after the exchange; c, a, b after the
// move; nil, a, b after the put. Each assertion depends on the steps before it, so a changed step
// shifts the expected indexes below it.
TEST(List, AddInsertDeleteAndIndexes) {
  TObject a, b, c;
  TList list;
  EXPECT_EQ(list.Add(&a), 0);
  EXPECT_EQ(list.Add(&b), 1);
  list.Insert(1, &c);
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], &a);
  EXPECT_EQ(list[1], &c);
  EXPECT_EQ(list.Last(), &b);
  EXPECT_EQ(list.IndexOf(&b), 2);
  list.Exchange(0, 2);
  EXPECT_EQ(list.First(), &b);
  list.Move(0, 2);
  EXPECT_EQ(list.Items(2), &b);
  list.Put(0, nullptr);
  EXPECT_EQ(list.IndexOf(nullptr), 0);
  list.Delete(0);
  EXPECT_EQ(list.Count(), 2);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

// Remove takes out the first match only. From a, b, a the first call answers 0 and leaves b, a, so
// the second answers 1; an item not held answers -1.
TEST(List, RemoveAnswersTheIndexTheItemHad) {
  TObject a, b, stranger;
  TList list;
  list.Add(&a);
  list.Add(&b);
  list.Add(&a);
  EXPECT_EQ(list.Remove(&stranger), -1);
  EXPECT_EQ(list.Remove(&a), 0);
  EXPECT_EQ(list.Remove(&a), 1);
  EXPECT_EQ(list.Count(), 1);
}

TEST(List, IndexesOutsideRaiseListError) {
  TList list;
  TObject a;
  list.Add(&a);
  EXPECT_EQ(test::MessageOf([&] { list.Items(1); }), "List index out of bounds (1)");
  EXPECT_EQ(test::MessageOf([&] { list.Delete(-1); }), "List index out of bounds (-1)");
  EXPECT_EQ(test::MessageOf([&] { list.Insert(3, &a); }), "List index out of bounds (3)");
  EXPECT_EQ(test::MessageOf([&] { list.Put(2, &a); }), "List index out of bounds (2)");
  EXPECT_EQ(test::MessageOf([&] { list.Exchange(0, 1); }), "List index out of bounds (1)");
  EXPECT_EQ(test::MessageOf([&] { TList().First(); }), "List index out of bounds (0)");
  EXPECT_THROW(list.Move(0, 1), EListError);
}

// A freed object keeps its slot, which reads as nil and can be found or removed as nil. Once
// Remove has taken that slot, the list holds kept, an added nil and the freed later; Pack drops
// the last two.
TEST(List, FreedObjectsReadAsNil) {
  TList list;
  auto doomed = std::make_unique<TComponent>();
  TObject kept;
  list.Add(doomed.get());
  list.Add(&kept);
  doomed.reset();
  EXPECT_EQ(list.Items(0), nullptr);
  EXPECT_EQ(list.IndexOf(nullptr), 0);
  EXPECT_EQ(list.Remove(nullptr), 0);
  list.Add(nullptr);
  auto later = std::make_unique<TObject>();
  list.Add(later.get());
  later.reset();
  list.Pack();
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0], &kept);
}

TEST(List, IsPublishedWithAFactory) {
  const TClassInfo* info = FindClassInfo("TList");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ParentName(), "TObject");
  // The caller owns what CreateInstance returns, hence the unique_ptr.
  std::unique_ptr<TObject> made(info->CreateInstance());
  EXPECT_EQ(made->ClassName(), "TList");
}

}  // namespace
}  // namespace quil
