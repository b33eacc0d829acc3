/*
 * Checks the owning object list, the HTTP header list and the component base class through their
 * public calls. The list tests build lists of TNumber, whose live counter shows when an object is
 * freed too early, twice or not at all. Sorted() and ByValue supply the ordered input that
 * FindObject needs, because a list that does not know it is sorted refuses the search. The later
 * tests cover header lookup by name prefix, the exception and log callback types, and the
 * published properties of a component.
 */
#include <gtest/gtest.h>

#include <random>

#include "foundation/runtime/Properties.h"
#include "foundation/util/QuilBase.h"

using namespace quil;

namespace {

// Both constructors add to Live and the destructor subtracts, so Live equals the number of
// existing objects. The tests compare it with absolute values, which holds only if no earlier test
// leaves a TNumber behind.
struct TNumber {
  static inline int Live = 0;
  int Value;
  explicit TNumber(int v = 0) : Value(v) { ++Live; }
  TNumber(const TNumber& o) : Value(o.Value) { ++Live; }
  ~TNumber() { --Live; }
};

// A typed collection the way the document model declares them.
class TNumberCollection : public TQuilObjectList<TNumber> {
public:
  using TQuilObjectList::TQuilObjectList;
  // Add returns the index of the new item, and Items turns it back into the pointer. An owning
  // list frees the object, so callers must not delete the result.
  TNumber* New(int v) { return Items(Add(new TNumber(v))); }
};

// Items copied through Assign only.
struct TNamed : TPersistent {
  std::string Name;
  TNamed() = default;
  TNamed(const TNamed&) = delete;
  // The reference cast throws std::bad_cast for a source of another type; Source must not be null.
  void Assign(const TPersistent* Source) override { Name = dynamic_cast<const TNamed&>(*Source).Name; }
};

// The results are exactly -1, 0 or 1 because FindObject tests for those values and not for the
// sign.
const TQuilComparer<TNumber> ByValue = [](const TNumber* a, const TNumber* b) {
  return a->Value < b->Value ? -1 : a->Value > b->Value ? 1 : 0;
};

// The returned list owns its items and still counts as sorted, so callers can search it at once.
TNumberCollection Sorted(std::initializer_list<int> values) {
  TNumberCollection list(true);
  for (int v : values) list.New(v);
  list.Sort(ByValue);
  return list;
}

// Dereferences each item, so the list must hold no null entries.
std::vector<int> Values(const TNumberCollection& list) {
  std::vector<int> out;
  for (const TNumber* n : list) out.push_back(n->Value);
  return out;
}

}  // namespace

TEST(QuilObjectList, FindObjectByHalving) {
  const TNumberCollection list = Sorted({5, 3, 1, 3, 3});
  EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 3, 3, 5}));
  struct Case {
    int value;
    bool nearest;
    int index;
  };
  // With nearest set, a miss gives the position where the value would be inserted: 4 belongs
  // before the 5 at index 4, and 9 belongs at 5, the item count. Among the equal 3s at indexes 1
  // to 3 the halving meets index 2 first, and the first of the run, 1, is returned.
  for (const auto& c : std::vector<Case>{{3, false, 1},
                                         {3, true, 1},
                                         {4, true, 4},
                                         {4, false, -1},
                                         {0, true, 0},
                                         {9, true, 5},
                                         {1, false, 0},
                                         {5, false, 4}}) {
    const TNumber probe(c.value);
    EXPECT_EQ(list.FindObject(&probe, ByValue, c.nearest), c.index) << c.value << " " << c.nearest;
  }
  const TNumberCollection empty = Sorted({});
  const TNumber probe(1);
  EXPECT_EQ(empty.FindObject(&probe, ByValue), -1);
  EXPECT_EQ(empty.FindObject(&probe, ByValue, true), 0);
}

TEST(QuilObjectList, FindObjectTakesAnyOtherResultAsAHit) {
  TNumberCollection list = Sorted({1, 2, 3, 4, 5});
  const TNumber probe(0);
  // 2 is neither -1 nor 1: the middle item is taken, and the walk back stops
  // at the first neighbour that does not compare exactly 0.
  EXPECT_EQ(list.FindObject(&probe, [](const TNumber*, const TNumber*) { return 2; }), 2);
  int calls = 0;
  EXPECT_EQ(list.FindObject(&probe,
                            [&](const TNumber*, const TNumber* b) {
                              ++calls;
                              return b->Value >= 2 ? 0 : -1;
                            }),
            1);  // hit at 2, walks back to 1, item 0 compares -1
  // The calls are for indexes 2, 1 and 0; the walk back ends at the first item that does not
  // match.
  EXPECT_EQ(calls, 3);
  // The searched item is always the left operand.
  const TNumber* seenLeft = nullptr;
  list.FindObject(&probe, [&](const TNumber* a, const TNumber*) {
    seenLeft = a;
    return 0;
  });
  EXPECT_EQ(seenLeft, &probe);
}

TEST(QuilObjectList, SortedFlagFollowsTheOperations) {
  const TNumber probe(3);
  // EQuilException derives from Exception, so its handler must come first to be reached. The
  // typeid check then rejects any other derived type.
  auto expectNotSorted = [&](const TNumberCollection& list) {
    try {
      list.FindObject(&probe, ByValue);
      ADD_FAILURE();
    } catch (const EQuilException&) {
      ADD_FAILURE() << "the runtime's plain exception is expected";
    } catch (const Exception& e) {
      EXPECT_EQ(typeid(e), typeid(Exception));
      EXPECT_EQ(e.Message(), "Lista de Objetos não foi ordenada por chamada ao método \"Sort\"");
    }
  };
  TNumberCollection list(true);
  expectNotSorted(list);
  list = Sorted({1, 2});
  list.New(9);  // keeps the order, but the list no longer knows it
  expectNotSorted(list);
  list.Sort(ByValue);
  list.Insert(0, new TNumber(0));
  expectNotSorted(list);
  list.Sort(ByValue);
  list.Delete(0);
  // The list is {1, 2, 9} here and becomes {100, 2, 9}. It is out of order, yet the flag stays
  // set, so a search would run on wrong assumptions.
  list.SetItems(0, new TNumber(100));  // the caller keeps the order
  // Extract hands ownership back, so the test has to delete the object itself.
  delete list.Extract(list.Last());
  EXPECT_TRUE(list.IsSorted());
  list.Clear();
  EXPECT_EQ(list.FindObject(&probe, ByValue), -1);  // the flag survives Clear

  TNumberCollection source(true);
  list.Assign(source);  // nothing added: still sorted
  EXPECT_TRUE(list.IsSorted());
  source.New(1);
  // One added item is enough to drop the flag, because the order of the source is not known.
  list.Assign(source);
  expectNotSorted(list);
}

TEST(QuilObjectList, OwnershipFreesExactlyOnce) {
  {
    TNumberCollection list(true);
    for (int i = 0; i < 6; ++i) list.New(i);
    list.Delete(0);
    EXPECT_EQ(TNumber::Live, 5);
    // Remove returns the index the item had. The list held 1 to 5, so 1 goes from index 0 and four
    // objects remain.
    EXPECT_EQ(list.Remove(list[0]), 0);
    EXPECT_EQ(list.Remove(nullptr), -1);
    EXPECT_EQ(TNumber::Live, 4);
    // Extract takes 2 out of the list without freeing it: Live stays 4 while Count falls to 3.
    TNumber* kept = list.Extract(list[0]);
    EXPECT_EQ(TNumber::Live, 4);
    EXPECT_EQ(list.Count(), 3);
    delete kept;
    list.SetItems(0, list[0]);  // the same object: not freed
    // Replacing an item frees the old one, here 3. One object is created and one destroyed, so
    // Live stays at 3.
    list.SetItems(0, new TNumber(7));
    EXPECT_EQ(TNumber::Live, 3);
    EXPECT_EQ(Values(list), (std::vector<int>{7, 4, 5}));
  }
  EXPECT_EQ(TNumber::Live, 0);
  TNumber a(1), b(2);
  {
    // A list built with false does not own its items. These live on the stack, so deleting them
    // would be undefined behaviour.
    TNumberCollection view(false);
    view.Add(&a);
    view.Add(&b);
    view.Delete(0);
    view.Clear();
  }
  EXPECT_EQ(TNumber::Live, 2);
}

TEST(QuilObjectList, AssignNeverSharesOwnership) {
  TNumberCollection owner(true);
  owner.SetCapacity(40);
  owner.New(1);
  owner.New(2);
  owner.Add(nullptr);
  {
    TNumberCollection copy(true);
    copy.New(99);
    // The old item 99 is freed first. The owner's two objects and their two copies make Live 4;
    // the null entry is carried over as null and adds nothing.
    copy.Assign(owner);  // copies
    EXPECT_EQ(copy.Count(), 3);
    EXPECT_NE(copy[0], owner[0]);
    EXPECT_EQ(copy[1]->Value, 2);
    EXPECT_EQ(copy[2], nullptr);
    EXPECT_GE(copy.Capacity(), 40);
    EXPECT_EQ(TNumber::Live, 4);

    TNumberCollection view(false);
    view.Assign(owner);  // the same objects
    EXPECT_EQ(view[0], owner[0]);
    copy.Assign(view);  // an owning list copies from a view too
    EXPECT_NE(copy[0], owner[0]);
    // Assigning a list to itself must not free the items before they are read.
    copy.Assign(copy);
    EXPECT_EQ(copy.Count(), 3);
  }
  EXPECT_EQ(TNumber::Live, 2);

  // TNamed has no copy constructor, so this shows that persistent items are created empty and
  // filled through Assign.
  TQuilObjectList<TNamed> named(true), namedCopy(true);
  named.Add(new TNamed);
  named[0]->Name = "x";
  namedCopy.Assign(named);
  EXPECT_EQ(namedCopy[0]->Name, "x");
  EXPECT_NE(namedCopy[0], named[0]);
}

TEST(QuilObjectList, RangeErrorsAndListOperations) {
  // With three items, Insert accepts at most index 3, and a capacity below the count is refused
  // because it would cut items off.
  TNumberCollection list = Sorted({3, 1, 2});
  for (auto call : std::vector<std::function<void()>>{[&] { list.Items(3); }, [&] { list.Insert(4, nullptr); },
                                                      [&] { list.Delete(-1); }, [&] { list.SetItems(3, nullptr); },
                                                      [&] { list.SetCapacity(2); }, [&] { list.Exchange(0, 3); },
                                                      [&] { list.Move(3, 0); }, [&] { TNumberCollection().First(); }}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const EArgumentOutOfRangeException& e) {
      EXPECT_EQ(e.Message(), "Argument out of range");
    }
  }
  // {1, 2, 3} becomes {3, 2, 1} by the exchange, then {2, 3, 1} by moving index 0 to index 1.
  list.Exchange(0, 2);
  list.Move(0, 1);
  EXPECT_EQ(Values(list), (std::vector<int>{2, 3, 1}));
  EXPECT_EQ(list.First()->Value, 2);
  EXPECT_EQ(list.Last()->Value, 1);
  EXPECT_EQ(list.IndexOf(list[1]), 1);
  EXPECT_TRUE(list.Contains(list[2]));
}

TEST(QuilObjectList, SortAgreesWithFindObjectOnRandomData) {
  // The fixed seed keeps the run repeatable. Drawing 500 values from 100 possible ones guarantees
  // duplicates, which exercise the walk back to the first equal item.
  std::mt19937 rng(3);
  TNumberCollection list(true);
  for (int i = 0; i < 500; ++i) list.New(static_cast<int>(rng() % 100));
  list.Sort(ByValue);
  for (int i = 1; i < list.Count(); ++i) ASSERT_LE(list[i - 1]->Value, list[i]->Value);
  // -1 and 100 lie outside the data, so they reach both ends: position 0 and position Count.
  for (int v = -1; v <= 100; ++v) {
    const TNumber probe(v);
    const int found = list.FindObject(&probe, ByValue, true);
    int firstNotLess = 0;
    while (firstNotLess < list.Count() && list[firstNotLess]->Value < v) ++firstNotLess;
    EXPECT_EQ(found, firstNotLess) << v;
  }
}

TEST(HttpHeader, LookUpAndAdd) {
  THttpHeader h;
  EXPECT_EQ(h.AddHeader("Content-Type", "text/xml"), 0);
  EXPECT_EQ(h[0], "Content-Type: text/xml");
  h.Clear();
  h.Add("Content-Type: a");
  EXPECT_EQ(h.AddHeader("Content-Type", "text/xml"), 0);
  EXPECT_EQ(h.Text(), "Content-Type: text/xml\r\n");

  h.SetText("Host:   example   \r\nHost\r\ncontent-type: x\r\nX-A: 1\r\nX-A: 2\r\nEmpty:\r\nTime: 10:20\r\n");
  struct Case {
    std::string name;
    int index;
    std::string value;
  };
  // The name must match the start of a line with the same case, and the first matching line wins.
  // The value begins after the first colon, so "Time" keeps its own colon in 10:20.
  for (const auto& c : std::vector<Case>{{"Host", 0, "example"},
                                         {"Content-Type", -1, ""},  // names differ in case
                                         {"content", 2, "x"},       // a prefix matches
                                         {"X-A", 3, "1"},
                                         {"Empty", 5, ""},
                                         {"Time", 6, "10:20"},
                                         {"", -1, ""}}) {
    EXPECT_EQ(h.GetHeaderIndex(c.name), c.index) << c.name;
    EXPECT_EQ(h.GetHeaderValue(c.name), c.value) << c.name;
  }
  EXPECT_EQ(h.GetHeaderValue(1), "");  // "Host" without a colon
  EXPECT_EQ(h.GetHeaderValue(-1), "");
  EXPECT_EQ(h.GetHeaderValue(99), "");
  EXPECT_EQ(h.AddHeader("X-A", "3"), 3);  // only the first line is replaced
  EXPECT_EQ(h[4], "X-A: 2");
  // No line matches, so the header is appended after the seven existing ones and its index is 7.
  EXPECT_EQ(h.AddHeader("New", "v"), 7);
}

TEST(QuilBase, ComponentExceptionAndLogEvent) {
  TQuilComponent owner;
  // Passing the owner to the constructor registers the child with it, which is why the count below
  // is 1.
  auto* child = new TQuilComponent(&owner);
  EXPECT_EQ(child->AboutQuil(), QuilAbout);
  child->SetAboutQuil(QuilAbout);
  EXPECT_EQ(owner.ComponentCount(), 1);
  EXPECT_EQ(child->ClassName(), "TQuilComponent");

  try {
    throw EQuilException("Valor inválido");
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Valor inválido");
  }

  std::string logged;
  // The handler reports that it dealt with the line through the reference parameter, not through a
  // return value.
  TQuilGravarLog onLog = [&](const std::string& ALogLine, bool& Tratado) {
    logged = ALogLine;
    Tratado = true;
  };
  bool tratado = false;
  onLog("linha", tratado);
  EXPECT_EQ(logged, "linha");
  EXPECT_TRUE(tratado);
}

TEST(QuilComponent, PublishesAboutQuilButNeverStoresIt) {
  TQuilComponent component;
  component.SetName("Validador1");
  std::vector<std::string> names;
  for (const TPropInfo* prop : GetPropList(component)) names.push_back(prop->Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag", "AboutQuil"}));
  // The property is listed by GetPropList and still reports that it is not stored, so listing and
  // storing are separate questions.
  EXPECT_FALSE(IsStoredProp(component, "AboutQuil"));
  EXPECT_TRUE(IsStoredProp(component, "Name"));
  EXPECT_EQ(GetPropValue(component, "Name").AsString(), "Validador1");
}
