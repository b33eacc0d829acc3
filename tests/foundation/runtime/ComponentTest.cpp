#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/runtime/Component.h"
#include "foundation/runtime/StringList.h"
#include "tests/common/Errors.h"

using namespace quil;

namespace {

// Keeps a plain pointer to a component it does not own and clears it when
// that component goes away.
class THolder : public TComponent {
public:
  using TComponent::TComponent;
  TComponent* Target = nullptr;
  std::vector<std::pair<std::string, TOperation>> Heard;
  void SetTarget(TComponent* c) {
    Target = c;
    if (c) c->FreeNotification(this);
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    Heard.emplace_back(AComponent->Name(), Operation);
    if (Operation == opRemove && AComponent == Target) Target = nullptr;
    TComponent::Notification(AComponent, Operation);
  }
};

class TCounted : public TComponent {
public:
  static inline int Live = 0;
  explicit TCounted(TComponent* AOwner) : TComponent(AOwner) { ++Live; }
  ~TCounted() override { --Live; }
};

class TPoint : public TPersistent {
public:
  int X = 0;
  void Assign(const TPersistent* Source) override {
    if (const auto* p = dynamic_cast<const TPoint*>(Source)) {
      X = p->X;
      return;
    }
    TPersistent::Assign(Source);
  }
};

// Knows how to copy itself into a TPoint, which does not know it.
class TSize : public TPersistent {
public:
  int W = 7;

protected:
  void AssignTo(TPersistent* Dest) const override {
    if (auto* p = dynamic_cast<TPoint*>(Dest)) {
      p->X = W;
      return;
    }
    TPersistent::AssignTo(Dest);
  }
};

template <class T>
struct TBox : TObject {};

}  // namespace

TEST(Component, ClassNames) {
  TComponent c;
  EXPECT_EQ(c.ClassName(), "TComponent");
  const TObject& asObject = TStringList();
  EXPECT_EQ(asObject.ClassName(), "TStringList");
  EXPECT_EQ(THolder().ClassName(), "THolder");
  EXPECT_EQ(TBox<TStringList>().ClassName(), "TBox<TStringList>");
}

TEST(Persistent, AssignGoesBothWaysOrFails) {
  TPoint a, b;
  a.X = 3;
  b.Assign(&a);
  EXPECT_EQ(b.X, 3);
  TSize size;
  b.Assign(&size);
  EXPECT_EQ(b.X, 7);
  struct Case {
    TPersistent* dest;
    const TPersistent* source;
    std::string message;
  };
  TComponent comp;
  for (const auto& c : std::vector<Case>{{&size, &a, "Cannot assign a TPoint to a TSize"},
                                         {&b, nullptr, "Cannot assign a nil to a TPoint"},
                                         {&b, &comp, "Cannot assign a TComponent to a TPoint"},
                                         {&comp, &size, "Cannot assign a TSize to a TComponent"}}) {
    try {
      c.dest->Assign(c.source);
      ADD_FAILURE() << c.message;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(Component, OwnerFreesWhatItOwns) {
  {
    TComponent owner;
    auto* a = new TCounted(&owner);
    auto* b = new TCounted(&owner);
    new TCounted(a);  // owned by a, freed with it
    a->SetName("Alpha");
    b->SetTag(42);
    EXPECT_EQ(owner.ComponentCount(), 2);
    EXPECT_EQ(owner.Components(1), b);
    EXPECT_EQ(b->ComponentIndex(), 1);
    EXPECT_EQ(owner.FindComponent("ALPHA"), a);
    EXPECT_EQ(owner.FindComponent("beta"), nullptr);
    EXPECT_EQ(TCounted::Live, 3);
    delete a;  // leaves its owner's list
    EXPECT_EQ(TCounted::Live, 1);
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(b->ComponentIndex(), 0);
    EXPECT_EQ(b->Tag(), 42);
    TComponent other;
    other.InsertComponent(b);  // moves to the other owner
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(b->Owner(), &other);
    other.RemoveComponent(b);
    EXPECT_EQ(b->Owner(), nullptr);
    owner.InsertComponent(b);
    EXPECT_THROW(owner.Components(1), EListError);
  }
  EXPECT_EQ(TCounted::Live, 0);
}

// An owner among what a component owns, at any depth, would free the
// component twice: refused, the owners left as they were.
TEST(Component, NoComponentIsOwnedByOneItOwns) {
  {
    TComponent owner;
    auto* a = new TCounted(&owner);
    auto* b = new TCounted(a);
    auto* c = new TCounted(b);
    a->SetName("A");
    c->SetName("C");
    for (TComponent* into : {static_cast<TComponent*>(a), static_cast<TComponent*>(b), static_cast<TComponent*>(c)}) {
      try {
        into->InsertComponent(a);
        ADD_FAILURE() << "owned by " << into->ClassName();
      } catch (const EComponentError& e) {
        EXPECT_EQ(e.Message().substr(0, 21), "A cannot be owned by ");
      }
      EXPECT_EQ(a->Owner(), &owner);
    }
    EXPECT_EQ(test::MessageOf<EComponentError>([&] { c->InsertComponent(a); }),
              "A cannot be owned by C, which it frees");
    // Beside it, a move that frees nothing twice.
    a->InsertComponent(c);
    EXPECT_EQ(c->Owner(), a);
    EXPECT_FALSE(c->Frees(a));
    EXPECT_TRUE(a->Frees(c));
  }
  EXPECT_EQ(TCounted::Live, 0);
}

TEST(Component, NamesAreIdentifiersUniqueInTheOwner) {
  TComponent owner;
  auto* a = new TComponent(&owner);
  auto* b = new TComponent(&owner);
  a->SetName("Botao1");
  struct Case {
    std::string name;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{{"1abc", "'1abc' is not a valid component name"},
                                         {"a b", "'a b' is not a valid component name"},
                                         {"Ação", "'Ação' is not a valid component name"},
                                         {"BOTAO1", "A component named BOTAO1 already exists"}}) {
    try {
      b->SetName(c.name);
      ADD_FAILURE() << c.name;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  b->SetName("_b2");
  b->SetName("");
  a->SetName("botao1");  // renaming itself is no clash
  EXPECT_EQ(a->Name(), "botao1");
  TComponent stray;
  stray.SetName("Botao1");
  EXPECT_THROW(owner.InsertComponent(&stray), EComponentError);
}

TEST(Component, FreeNotificationClearsPlainPointers) {
  THolder holder;
  {
    TComponent target;
    target.SetName("T");
    holder.SetTarget(&target);
    EXPECT_EQ(holder.Target, &target);
  }
  EXPECT_EQ(holder.Target, nullptr);
  ASSERT_EQ(holder.Heard.size(), 1u);
  EXPECT_EQ(holder.Heard[0].second, opRemove);

  // The notification runs both ways.
  auto* watcher = new THolder;
  TComponent plain;
  watcher->SetTarget(&plain);
  delete watcher;  // plain forgets the watcher: nothing dangles when plain dies

  // Once removed, no notification comes.
  THolder quiet;
  {
    TComponent target;
    quiet.SetTarget(&target);
    target.RemoveFreeNotification(&quiet);
  }
  EXPECT_TRUE(quiet.Heard.empty());
}

namespace {

// Two plain pointers of its own, each asking its own free notification and
// giving it back when it points elsewhere.
class TTwoLinks : public TComponent {
public:
  using TComponent::TComponent;
  TComponent* First = nullptr;
  TComponent* Second = nullptr;
  void Point(TComponent*& Link, TComponent* Value) {
    if (Link) RemoveFreeNotification(Link);
    Link = Value;
    if (Value) FreeNotification(Value);
  }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == First) First = nullptr;
    if (AComponent == Second) Second = nullptr;
  }
};

}  // namespace

TEST(Component, EveryLinkBetweenTwoComponentsKeepsItsOwnNotification) {
  // Each case makes links between a and b, lets go of one of them, frees
  // one side and says what the other side still points at.
  struct Case {
    const char* Name;
    bool FreeA;  // else b is freed
    void (*Links)(TTwoLinks& A, TTwoLinks& B);
  };
  const Case cases[] = {
      {"each points at the other, a lets go, a freed", true,
       [](TTwoLinks& A, TTwoLinks& B) {
         A.Point(A.First, &B);
         B.Point(B.First, &A);
         A.Point(A.First, nullptr);
       }},
      {"each points at the other, a lets go, b freed", false,
       [](TTwoLinks& A, TTwoLinks& B) {
         A.Point(A.First, &B);
         B.Point(B.First, &A);
         A.Point(A.First, nullptr);
       }},
      {"a points at b twice, lets go of one", false,
       [](TTwoLinks& A, TTwoLinks& B) {
         A.Point(A.First, &B);
         A.Point(A.Second, &B);
         A.Point(A.First, nullptr);
       }},
      {"a points at b twice, lets go of one, a freed", true,
       [](TTwoLinks& A, TTwoLinks& B) {
         A.Point(A.First, &B);
         A.Point(A.Second, &B);
         B.Point(B.First, &A);
         A.Point(A.Second, nullptr);
       }},
      {"a points at b again and again", false,
       [](TTwoLinks& A, TTwoLinks& B) {
         for (int i = 0; i < 3; ++i) A.Point(A.First, &B);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* a = new TTwoLinks;
    auto* b = new TTwoLinks;
    c.Links(*a, *b);
    TTwoLinks* kept = c.FreeA ? b : a;
    delete (c.FreeA ? a : b);
    EXPECT_EQ(kept->First, nullptr);
    EXPECT_EQ(kept->Second, nullptr);
    delete kept;
  }

  // Every link given back: nothing is heard.
  THolder quiet;
  {
    TTwoLinks links;
    links.Point(links.First, &quiet);
    links.Point(links.Second, &quiet);
    quiet.SetTarget(&links);
    quiet.Target = nullptr;
    links.RemoveFreeNotification(&quiet);
    links.Point(links.First, nullptr);
    links.Point(links.Second, nullptr);
  }
  EXPECT_TRUE(quiet.Heard.empty());
}

TEST(Component, OwnerTellsTheComponentsItOwns) {
  TComponent form;
  auto* holder = new THolder(&form);
  auto* edit = new TComponent(&form);
  edit->SetName("Edit1");
  EXPECT_EQ(holder->Heard, (std::vector<std::pair<std::string, TOperation>>{{"", opInsert}}));
  holder->Heard.clear();
  holder->SetTarget(edit);  // same owner: heard through the owner, once
  delete edit;
  EXPECT_EQ(holder->Target, nullptr);
  EXPECT_EQ(holder->Heard, (std::vector<std::pair<std::string, TOperation>>{{"Edit1", opRemove}}));
}

TEST(Component, GlobalComponentsAreFoundByNameUntilDestroyed) {
  auto first = std::make_unique<TComponent>();
  first->SetName("FmMain");
  TComponent second;
  second.SetName("fmmain");
  TComponent::RegisterGlobal(first.get());
  TComponent::RegisterGlobal(&second);
  TComponent::RegisterGlobal(first.get());  // once only
  EXPECT_TRUE(first->IsGlobal());
  EXPECT_EQ(TComponent::FindGlobal("FMMAIN"), first.get());
  EXPECT_EQ(TComponent::FindGlobal(""), nullptr);
  EXPECT_EQ(TComponent::FindGlobal("DataModule1"), nullptr);

  first.reset();
  EXPECT_EQ(TComponent::FindGlobal("FmMain"), &second);
  TComponent::UnregisterGlobal(&second);
  EXPECT_FALSE(second.IsGlobal());
  EXPECT_EQ(TComponent::FindGlobal("FmMain"), nullptr);
}

namespace {

// Frees, or lets go of, other components of its owner when it hears of one,
// and says in what order it was told.
class TMeddler : public TComponent {
public:
  TMeddler(TComponent* AOwner, std::string AName, std::vector<std::string>& AHeard)
      : TComponent(AOwner), FHeard(AHeard) {
    SetName(AName);
  }
  std::vector<TComponent*> FreeOnHearing;
  std::vector<TComponent*> ReleaseOnHearing;

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    if (Operation == opRemove) FHeard.push_back(Name() + ":" + AComponent->Name());
    for (TComponent* c : std::exchange(FreeOnHearing, {})) delete c;
    for (TComponent* c : std::exchange(ReleaseOnHearing, {})) Owner()->RemoveComponent(c);
    TComponent::Notification(AComponent, Operation);
  }

private:
  std::vector<std::string>& FHeard;
};

}  // namespace

TEST(Component, OwnedComponentsAreToldLastFirstEachOnceWhateverAHandlerFrees) {
  std::vector<std::string> heard;
  TComponent form;
  std::vector<TMeddler*> m;
  for (const char* name : {"A", "B", "C", "D", "E", "F"}) m.push_back(new TMeddler(&form, name, heard));
  auto* gone = new TComponent(&form);
  gone->SetName("Gone");
  // F frees B and E before their turn; D lets go of A.
  m[5]->FreeOnHearing = {m[1], m[4]};
  m[3]->ReleaseOnHearing = {m[0]};
  std::unique_ptr<TComponent> released(m[0]);
  delete gone;
  // Of Gone's end: F, then D and C; B and E were freed before their turn,
  // A let go; nobody twice.
  std::vector<std::string> told;
  for (const std::string& entry : heard)
    if (entry.ends_with(":Gone")) told.push_back(entry);
  EXPECT_EQ(told, (std::vector<std::string>{"F:Gone", "D:Gone", "C:Gone"}));
  EXPECT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.FindComponent("a"), nullptr);
  EXPECT_EQ(form.FindComponent("b"), nullptr);
  EXPECT_EQ(form.FindComponent("c"), m[2]);
  EXPECT_EQ(form.FindComponent("GONE"), nullptr);
}

TEST(Component, TheNameIndexFollowsRenamesMovesAndFrees) {
  TComponent form, other;
  std::vector<TComponent*> many;
  for (int i = 0; i < 2000; ++i) {
    auto* c = new TComponent(&form);
    c->SetName("Item" + std::to_string(i));
    many.push_back(c);
  }
  EXPECT_EQ(form.FindComponent("ITEM1999"), many[1999]);
  EXPECT_EQ(form.FindComponent("item0"), many[0]);
  many[5]->SetName("Renamed");
  EXPECT_EQ(form.FindComponent("Item5"), nullptr);
  EXPECT_EQ(form.FindComponent("renamed"), many[5]);
  many[6]->SetName("Item5");  // the old name is free again
  EXPECT_EQ(form.FindComponent("item5"), many[6]);
  other.InsertComponent(many[7]);
  EXPECT_EQ(form.FindComponent("Item7"), nullptr);
  EXPECT_EQ(other.FindComponent("Item7"), many[7]);
  EXPECT_EQ(many[7]->ComponentIndex(), 0);
  EXPECT_EQ(many[8]->ComponentIndex(), 7);
  delete many[9];
  EXPECT_EQ(form.FindComponent("Item9"), nullptr);
  auto* again = new TComponent(&form);
  again->SetName("Item9");
  EXPECT_EQ(form.FindComponent("ITEM9"), again);
  EXPECT_THROW(many[10]->SetName("ITEM9"), EComponentError);
  form.DestroyComponents();
  EXPECT_EQ(form.FindComponent("Item0"), nullptr);
  EXPECT_EQ(form.ComponentCount(), 0);
}

namespace {

// Points at one component through a link of its own, and drops the pointer
// with its link when it hears that component leave or end; says what it
// heard of. It hears of every component of its owner, or (Quiet) only of
// those it is linked with.
class TPointer : public TComponent {
public:
  TPointer(TComponent* AOwner, bool Quiet) : TComponent(AOwner) {
    SetName("P");
    if (Quiet) HearOwnerNotifications(false);
  }
  TComponent* Target = nullptr;
  std::vector<std::string> Heard;
  void Point(TComponent* Value) { SetLink(Target, Value); }

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    Heard.push_back(AComponent->Name());
    if (AComponent == Target) ClearLink(Target);
  }
};

}  // namespace

TEST(Component, ALinkOutlivesAChangeOfOwnerOrGoesWithThePointerItGuards) {
  struct Case {
    const char* Name;
    bool Quiet;
  };
  for (const Case& c : {Case{"hearing all", false}, Case{"hearing its links", true}}) {
    SCOPED_TRACE(c.Name);
    // Pointer points at target, and back (also of the form) at pointer.
    TComponent form, other;
    auto* pointer = new TPointer(&form, c.Quiet);
    auto* target = new TComponent(&form);
    target->SetName("T");
    auto* back = new TPointer(nullptr, c.Quiet);
    back->SetName("B");
    form.InsertComponent(back);
    pointer->Point(target);
    back->Point(pointer);

    // What moves keeps its pointer and hears of its target's end; what
    // stays hears it leave and drops its pointer with the link, so that the
    // end of the one that left is no news to it.
    other.InsertComponent(pointer);
    EXPECT_EQ(pointer->Target, target);
    EXPECT_EQ(back->Target, nullptr);
    pointer->Heard.clear();
    back->Heard.clear();
    delete target;
    EXPECT_EQ(pointer->Target, nullptr);
    EXPECT_EQ(pointer->Heard, std::vector<std::string>{"T"});
    delete pointer;
    // Of its own form's components it may hear; of the one that left, no.
    EXPECT_EQ(std::count(back->Heard.begin(), back->Heard.end(), "P"), 0);

    // The same with the target moving: the pointer that stays lets go.
    auto* again = new TPointer(&form, c.Quiet);
    auto* leaving = new TComponent(&form);
    leaving->SetName("L");
    again->Point(leaving);
    back->Point(again);
    other.InsertComponent(leaving);
    EXPECT_EQ(again->Target, nullptr);
    EXPECT_EQ(back->Target, again);
    again->Heard.clear();
    delete leaving;
    EXPECT_TRUE(again->Heard.empty());
    delete again;
    EXPECT_EQ(back->Target, nullptr);
  }
}
