// A random stress of the links between components: objects are made,
// linked, freed, opened, closed, given to other owners and parents,
// cleared, prepared and read back in random order, and after every step
// every link of every living object is read. Each object tells a registry of its end as its destructor
// begins, so a pointer left behind shows as one to an object the registry
// no longer holds, even where the allocator has reused the memory; under
// AddressSanitizer the read itself is caught as well.
//
// The test command runs 60 seeds of 200 steps, about two seconds under the
// sanitizers. To run more by hand:
//   QUIL_LINK_STRESS_SEEDS=20000 report_engine_model_tests --gtest_filter='ComponentLinksStress.*'
// QUIL_LINK_STRESS_FIRST_SEED says where to start, QUIL_LINK_STRESS_STEPS
// how many steps a seed takes, and QUIL_LINK_STRESS_TRACE=1 prints every
// step, to follow one seed that failed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "platform/data/MemTable.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {
namespace link_stress {

enum TKind {
  kForm,
  kReport,
  kDataPage,
  kPage,
  kBand,
  kChild,
  kMemo,
  kSubreport,
  kUserData,
  kDBData,
  kTable,
  kSource,
  kPreview
};

const char* KindName(TKind Kind) {
  static const char* const names[] = {"form",      "report",    "data page", "page",  "band",   "child",  "memo",
                                      "subreport", "user data", "db data",   "table", "source", "preview"};
  return names[Kind];
}

struct TEntry {
  TComponent* Object;
  TKind Kind;
};

// The living objects, in the order they were made: a seed picks the same
// objects on every run.
class TWorld {
public:
  void Born(TComponent* Object, TKind Kind) {
    FEntries.push_back({Object, Kind});
    FLiving.insert(Object);
  }
  void Died(TComponent* Object) {
    FLiving.erase(Object);
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
      if (it->Object == Object) {
        FEntries.erase(it);
        return;
      }
  }
  bool Holds(const void* Object) const { return FLiving.count(Object) > 0; }
  const std::vector<TEntry>& Entries() const { return FEntries; }
  std::vector<TComponent*> Of(std::initializer_list<TKind> Kinds) const {
    std::vector<TComponent*> found;
    for (const TEntry& e : FEntries)
      for (TKind k : Kinds)
        if (e.Kind == k) found.push_back(e.Object);
    return found;
  }

private:
  std::vector<TEntry> FEntries;
  std::unordered_set<const void*> FLiving;
};

// A class of the program that tells the world of its end.
template <class T>
class TTracked final : public T {
public:
  TTracked(TWorld& World, TKind Kind, TComponent* AOwner) : T(AOwner), FWorld(World) { World.Born(this, Kind); }
  ~TTracked() override { FWorld.Died(this); }

private:
  TWorld& FWorld;
};

// Whether freeing From frees Target: through the tree's children or the
// owned components, at any depth.
bool Frees(TComponent* From, TComponent* Target) {
  std::vector<TComponent*> pending{From};
  std::vector<TComponent*> seen;
  while (!pending.empty()) {
    TComponent* c = pending.back();
    pending.pop_back();
    if (c == Target) return true;
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) continue;
    seen.push_back(c);
    for (int i = 0; i < c->ComponentCount(); ++i) pending.push_back(c->Components(i));
    if (auto* q = dynamic_cast<TqdzComponent*>(c))
      for (TqdzComponent* child : q->Objects()) pending.push_back(child);
  }
  return false;
}

class TStress {
public:
  explicit TStress(uint32_t Seed) : FSeed(Seed), FRandom(Seed) {
    const char* trace = std::getenv("QUIL_LINK_STRESS_TRACE");
    FTrace = trace && *trace && *trace != '0';
  }

  // Steps in random order, the links read after each; false at the first
  // link that points at a freed object.
  bool Run(int Steps) {
    MakeForm();
    MakeReport();
    for (FStep = 0; FStep < Steps; ++FStep) {
      OneStep();
      if (!FFailure.empty() || !CheckLinks()) return false;
    }
    return FreeAll();
  }
  const std::string& Failure() const { return FFailure; }

private:
  size_t Pick(size_t Count) { return static_cast<size_t>(FRandom() % Count); }
  bool Chance(int Percent) { return static_cast<int>(FRandom() % 100) < Percent; }
  template <class T = TComponent>
  T* Any(std::initializer_list<TKind> Kinds) {
    const std::vector<TComponent*> found = FWorld.Of(Kinds);
    return found.empty() ? nullptr : dynamic_cast<T*>(found[Pick(found.size())]);
  }
  // Sometimes none: every setter is also asked to let go.
  template <class T>
  T* AnyOrNone(std::initializer_list<TKind> Kinds) {
    return Chance(15) ? nullptr : Any<T>(Kinds);
  }
  std::string NameOf(const TComponent* C) const { return C ? C->Name() : std::string("none"); }
  void Note(const std::string& What) {
    FLast = What;
    if (FTrace) std::fprintf(stderr, "seed %u step %d: %s\n", FSeed, FStep, What.c_str());
  }

  template <class T>
  T* Make(TKind Kind, TComponent* Owner) {
    auto* object = new TTracked<T>(FWorld, Kind, Owner);
    object->SetName(std::string(1, static_cast<char>('A' + Kind)) + std::to_string(++FMade));
    return object;
  }
  void MakeForm() { Make<TComponent>(kForm, nullptr); }
  void MakeReport() {
    auto* report = Make<TqdzReport>(kReport, Chance(20) ? Any({kForm}) : nullptr);
    report->EngineOptions()->SetNewSilentMode(simSilent);
    Make<TqdzDataPage>(kDataPage, report);
  }
  TFDMemTable* MakeTable(TComponent* Owner) {
    auto* table = Make<TFDMemTable>(kTable, Owner);
    table->FieldDefs().Add("AD_SERIE", ftString, 3);
    table->Open();
    for (const char* serie : {"1", "2", "3"}) {
      table->Append();
      table->FieldByName("AD_SERIE")->SetAsString(serie);
      table->Post();
    }
    table->First();
    return table;
  }

  // What a new object of a kind is put under: its parent in a report's
  // tree, or a plain owner.
  void MakeSomething() {
    switch (Pick(11)) {
      case 0:
        // Reports cost the most to make: a second one now and then, a new
        // one when none is left.
        if (FWorld.Of({kReport}).empty() || (FWorld.Of({kReport}).size() < 2 && Chance(10))) {
          Note("report");
          MakeReport();
        }
        return;
      case 1:
        if (auto* report = Any({kReport})) {
          Note("page on " + NameOf(report));
          Make<TqdzReportPage>(kPage, report);
        }
        return;
      case 2:
        if (auto* page = Any({kPage})) {
          Note("band on " + NameOf(page));
          if (Chance(50))
            Make<TqdzMasterData>(kBand, page);
          else
            Make<TqdzChild>(kChild, page);
        }
        return;
      case 3:
      case 4:
        if (auto* parent = Any({kBand, kChild, kPage})) {
          Note("memo on " + NameOf(parent));
          Make<TqdzMemoView>(kMemo, parent);
        }
        return;
      case 5:
        if (auto* band = Any({kBand, kChild})) {
          Note("subreport on " + NameOf(band));
          Make<TqdzSubreport>(kSubreport, band);
        }
        return;
      case 6: {
        TComponent* owner = Any({kDataPage, kForm});
        Note("datasets under " + NameOf(owner));
        auto* user = Make<TqdzUserDataSet>(kUserData, owner);
        user->SetRangeEnd(reCount);
        user->SetRangeEndCount(2);
        Make<TqdzDBDataset>(kDBData, owner);
        return;
      }
      case 7: {
        TComponent* owner = Chance(80) ? Any({kForm}) : nullptr;
        Note("table and source under " + NameOf(owner));
        MakeTable(owner);
        Make<TDataSource>(kSource, owner);
        return;
      }
      case 8:
        Note("form");
        MakeForm();
        return;
      case 9: {
        // Mostly on a page, as a form's or a script's Create(Page1) makes
        // one, and used by the page's report.
        TComponent* owner = Chance(60) ? Any({kPage}) : Any({kForm, kReport});
        Note("preview owned by " + NameOf(owner));
        auto* preview = Make<test::TRecordingPreview>(kPreview, owner);
        auto* page = dynamic_cast<TqdzReportPage*>(owner);
        if (page && Chance(70))
          if (auto* report = dynamic_cast<TqdzReport*>(page->Owner())) {
            Note(NameOf(report) + " shows " + NameOf(preview));
            report->SetPreview(preview);
          }
        return;
      }
      default: {
        // As a script makes one: by class, then given to an owner.
        static const TKind kinds[] = {kMemo, kSubreport, kBand, kPage, kUserData, kDBData};
        const TKind kind = kinds[Pick(std::size(kinds))];
        TComponent* made = nullptr;
        switch (kind) {
          case kMemo:
            made = Make<TqdzMemoView>(kind, nullptr);
            break;
          case kSubreport:
            made = Make<TqdzSubreport>(kind, nullptr);
            break;
          case kBand:
            made = Make<TqdzMasterData>(kind, nullptr);
            break;
          case kPage:
            made = Make<TqdzReportPage>(kind, nullptr);
            break;
          case kUserData:
            made = Make<TqdzUserDataSet>(kind, nullptr);
            break;
          default:
            made = Make<TqdzDBDataset>(kind, nullptr);
            break;
        }
        TComponent* owner = Any({kForm, kReport, kPage, kBand, kMemo, kDataPage});
        if (owner == made) owner = nullptr;
        Note(std::string("script ") + KindName(kind) + " " + NameOf(made) + " owned by " + NameOf(owner));
        if (owner) owner->InsertComponent(made);
        return;
      }
    }
  }

  void LinkSomething() {
    switch (Pick(13)) {
      case 0:
        if (auto* memo = Any<TqdzCustomMemoView>({kMemo})) {
          auto* to = AnyOrNone<TqdzCustomMemoView>({kMemo});
          Note(NameOf(memo) + " flows to " + NameOf(to));
          memo->SetFlowTo(to);
        }
        return;
      case 1:
        if (auto* view = Any<TqdzView>({kMemo, kSubreport})) {
          auto* data = AnyOrNone<TqdzDataSet>({kUserData, kDBData});
          Note(NameOf(view) + " reads " + NameOf(data));
          view->SetDataSet(data);
        }
        return;
      case 2:
        if (auto* band = Any<TqdzDataBand>({kBand})) {
          auto* data = AnyOrNone<TqdzDataSet>({kUserData, kDBData});
          Note(NameOf(band) + " rows of " + NameOf(data));
          band->SetDataSet(data);
        }
        return;
      case 3:
        if (auto* page = Any<TqdzReportPage>({kPage})) {
          auto* data = AnyOrNone<TqdzDataSet>({kUserData, kDBData});
          Note(NameOf(page) + " repeats over " + NameOf(data));
          page->SetDataSet(data);
        }
        return;
      case 4:
        if (auto* report = Any<TqdzReport>({kReport})) {
          auto* data = AnyOrNone<TqdzDataSet>({kUserData, kDBData});
          Note(NameOf(report) + " uses " + NameOf(data));
          if (Chance(50))
            report->SetDataSet(data);
          else if (data)
            report->DataSets()->Add(data);
          else if (report->DataSets()->Count() > 0)
            delete report->DataSets()->Items(static_cast<int>(Pick(static_cast<size_t>(report->DataSets()->Count()))));
        }
        return;
      case 5:
        if (auto* band = Any<TqdzBand>({kBand, kChild})) {
          auto* child = AnyOrNone<TqdzChild>({kChild});
          Note(NameOf(band) + " followed by " + NameOf(child));
          try {
            band->SetChild(child);
          } catch (const Exception&) {
            // A chain that would loop is refused.
          }
        }
        return;
      case 6:
      case 7:
        if (auto* sub = Any<TqdzSubreport>({kSubreport})) {
          // Often the page the subreport stands on.
          TqdzReportPage* page = nullptr;
          if (Chance(40))
            page = dynamic_cast<TqdzReportPage*>(sub->GetPage());
          else
            page = AnyOrNone<TqdzReportPage>({kPage});
          Note(NameOf(sub) + " shows " + NameOf(page));
          sub->SetPage(page);
        }
        return;
      case 8:
        if (auto* data = Any<TqdzDBDataset>({kDBData})) {
          if (Chance(50)) {
            auto* table = AnyOrNone<TFDMemTable>({kTable});
            Note(NameOf(data) + " reads table " + NameOf(table));
            data->SetDataSet(table);
          } else {
            auto* source = AnyOrNone<TDataSource>({kSource});
            Note(NameOf(data) + " reads source " + NameOf(source));
            data->SetDataSource(source);
          }
        }
        return;
      case 9:
        if (auto* source = Any<TDataSource>({kSource})) {
          auto* table = AnyOrNone<TFDMemTable>({kTable});
          Note(NameOf(source) + " on " + NameOf(table));
          source->SetDataSet(table);
        }
        return;
      case 10:
        if (auto* object = Any<TqdzComponent>({kMemo, kSubreport, kBand, kChild, kPage})) {
          auto* other = AnyOrNone<TqdzComponent>({kMemo, kSubreport, kBand, kChild, kPage});
          Note(NameOf(object) + " copied from " + NameOf(other));
          if (Chance(50))
            object->SetOriginalComponent(other);
          else
            object->SetOriginalBand(other);
        }
        return;
      case 11:
        if (auto* report = Any<TqdzReport>({kReport})) {
          auto* preview = AnyOrNone<TqdzCustomPreview>({kPreview});
          Note(NameOf(report) + " shows " + NameOf(preview));
          report->SetPreview(preview);
        }
        return;
      default:
        if (auto* data = Any<TqdzDataSet>({kUserData, kDBData})) {
          auto* report = AnyOrNone<TqdzReport>({kReport});
          Note(NameOf(data) + " reports to " + NameOf(report));
          data->SetReportRef(report);
        }
        return;
    }
  }

  // A report prepared (its template saved before the run and read back
  // after it), or read back from what it saves: every object of its tree
  // is freed and made anew, with whatever those objects own.
  void RunSomething() {
    auto* report = Any<TqdzReport>({kReport});
    if (!report) return;
    if (Chance(50)) {
      Note("prepare " + NameOf(report));
      try {
        report->PrepareReport();
      } catch (const Exception&) {
        // A template the run refuses: told in words.
      }
      return;
    }
    Note("read back " + NameOf(report));
    TMemoryStream saved;
    report->SaveToStream(saved);
    saved.SetPosition(0);
    report->LoadFromStream(saved);
  }

  void FreeSomething() {
    // Pages most: a page, its bands and its subreports go together.
    TComponent* victim = Chance(40) ? Any({kPage}) : nullptr;
    if (!victim) {
      const auto& all = FWorld.Entries();
      victim = all[Pick(all.size())].Object;
    }
    // Reports cost the most to make again: one goes now and then.
    for (TComponent* report : FWorld.Of({kReport}))
      if (Frees(victim, report) && !Chance(10)) return;
    Note("free " + NameOf(victim));
    delete victim;
  }

  void ClearSomething() {
    if (auto* object = Any<TqdzComponent>({kPage, kBand, kChild, kDataPage, kReport})) {
      if (dynamic_cast<TqdzReport*>(object) && !Chance(20)) return;
      Note("clear " + NameOf(object));
      object->Clear();
    }
  }

  void MoveSomething() {
    const auto& all = FWorld.Entries();
    // Tables and sources often: the datasets reading them hook their events.
    TComponent* moved = Chance(30) ? Any({kTable, kSource}) : nullptr;
    if (!moved) moved = all[Pick(all.size())].Object;
    if (Chance(50)) {
      // Another owner, as a script's Create(Owner) gives one, or none.
      TComponent* owner = Chance(10) ? nullptr : all[Pick(all.size())].Object;
      Note("owner of " + NameOf(moved) + " becomes " + NameOf(owner));
      if (owner)
        Refused(Frees(moved, owner), [&] { owner->InsertComponent(moved); });
      else if (moved->Owner())
        moved->Owner()->RemoveComponent(moved);
      return;
    }
    auto* object = dynamic_cast<TqdzComponent*>(moved);
    if (!object || dynamic_cast<TqdzReport*>(object)) return;
    auto* parent = Chance(10) ? nullptr : Any<TqdzComponent>({kReport, kPage, kBand, kChild, kDataPage});
    Note("parent of " + NameOf(object) + " becomes " + NameOf(parent));
    Refused(parent && Frees(object, parent), [&] { object->SetParent(parent); });
  }

  // A change that would have an object freed by what it frees (owned by
  // it, or put in it) is refused, and only such a change.
  template <class F>
  void Refused(bool Expected, F&& Change) {
    bool refused = false;
    try {
      Change();
    } catch (const EComponentError&) {
      refused = true;
    }
    if (refused != Expected && FFailure.empty())
      Fail(Expected ? "a change that makes a ring was taken" : "a change that makes no ring was refused");
  }

  void UseData() {
    switch (Pick(5)) {
      case 0:
      case 1:
        if (auto* data = Any<TqdzDataSet>({kUserData, kDBData})) {
          static const char* const steps[] = {"initialize", "open", "first", "next", "value", "close", "finalize"};
          const size_t step = Pick(std::size(steps));
          Note(std::string(steps[step]) + " " + NameOf(data));
          try {
            switch (step) {
              case 0:
                // Over a table of the same owner, often: a form's dataset
                // and table, as the program has them.
                if (auto* db = dynamic_cast<TqdzDBDataset*>(data); db && Chance(50)) {
                  for (TComponent* table : FWorld.Of({kTable}))
                    if (table->Owner() == db->Owner()) db->SetDataSet(static_cast<TFDMemTable*>(table));
                }
                data->Initialize();
                break;
              case 1:
                data->Open();
                break;
              case 2:
                data->First();
                break;
              case 3:
                data->Next();
                break;
              case 4:
                (void)data->GetValue("AD_SERIE");
                (void)data->GetValue("AD_NADA");
                break;
              case 5:
                data->Close();
                break;
              default:
                data->Finalize();
                break;
            }
          } catch (const Exception&) {
            // Not connected, or the table closed: refused in words.
          }
        }
        return;
      case 2:
      case 3:
        if (auto* table = Any<TFDMemTable>({kTable})) {
          const bool open = Chance(50);
          Note(std::string(open ? "open " : "close ") + NameOf(table));
          if (open)
            table->Open();
          else
            table->Close();
        }
        return;
      default:
        if (auto* report = Any<TqdzReport>({kReport})) {
          const bool start = Chance(50);
          Note(std::string(start ? "initialize datasets of " : "finalize datasets of ") + NameOf(report));
          try {
            if (start)
              report->DataSets()->Initialize();
            else
              report->DataSets()->Finalize();
          } catch (const Exception&) {
          }
        }
        return;
    }
  }

  void OneStep() {
    FLast.clear();
    if (FWorld.Entries().size() < 3) return MakeSomething();
    const bool crowded = FWorld.Entries().size() > 40;
    switch (Pick(20)) {
      case 0:
      case 1:
      case 2:
      case 3:
        return crowded ? FreeSomething() : MakeSomething();
      case 4:
        return Chance(40) ? RunSomething() : LinkSomething();
      case 5:
      case 6:
      case 7:
      case 8:
        return LinkSomething();
      case 9:
      case 10:
      case 11:
        return FreeSomething();
      case 12:
        return ClearSomething();
      case 13:
      case 14:
      case 15:
        return MoveSomething();
      default:
        return UseData();
    }
  }

  bool Fail(const std::string& What) {
    FFailure = "seed " + std::to_string(FSeed) + ", step " + std::to_string(FStep) + " (" + FLast + "): " + What;
    return false;
  }
  // A link is none or a living object, whose name is read: one of the
  // world's, or one a report made reading its template back, which lives
  // in that report's tree.
  bool Link(const TComponent* Holder, const char* Name, const void* Target) {
    if (!Target) return true;
    if (!FWorld.Holds(Target) && !FRead.count(Target))
      return Fail(NameOf(Holder) + "'s " + Name + " points at a freed object");
    (void)static_cast<const TComponent*>(Target)->Name().size();
    return true;
  }

  bool CheckLinks() {
    // What the living reports own and hold in their trees, at any depth.
    FRead.clear();
    std::vector<TComponent*> pending = FWorld.Of({kReport});
    while (!pending.empty()) {
      TComponent* c = pending.back();
      pending.pop_back();
      if (!FRead.insert(c).second) continue;
      for (int i = 0; i < c->ComponentCount(); ++i) pending.push_back(c->Components(i));
      if (auto* q = dynamic_cast<TqdzComponent*>(c))
        for (TqdzComponent* child : q->Objects()) pending.push_back(child);
    }
    for (const TEntry& e : FWorld.Entries()) {
      TComponent* c = e.Object;
      if (!Link(c, "owner", c->Owner())) return false;
      for (int i = 0; i < c->ComponentCount(); ++i)
        if (!Link(c, "owned component", c->Components(i))) return false;
      if (auto* q = dynamic_cast<TqdzComponent*>(c)) {
        if (!Link(c, "parent", q->Parent())) return false;
        for (TqdzComponent* child : q->Objects())
          if (!Link(c, "child", child)) return false;
        if (!Link(c, "original component", q->OriginalComponent())) return false;
        if (!Link(c, "original band", q->OriginalBand())) return false;
      }
      if (auto* view = dynamic_cast<TqdzView*>(c); view && !Link(c, "dataset", view->DataSet())) return false;
      if (auto* memo = dynamic_cast<TqdzCustomMemoView*>(c); memo && !Link(c, "flow-to memo", memo->FlowTo()))
        return false;
      if (auto* band = dynamic_cast<TqdzBand*>(c); band && !Link(c, "child band", band->Child())) return false;
      if (auto* band = dynamic_cast<TqdzDataBand*>(c); band && !Link(c, "dataset", band->DataSet())) return false;
      if (auto* page = dynamic_cast<TqdzReportPage*>(c)) {
        if (!Link(c, "dataset", page->DataSet()) || !Link(c, "subreport", page->SubReport())) return false;
        if (page->SubReport() && page->SubReport()->Page() != page)
          return Fail(NameOf(page) + "'s subreport " + NameOf(page->SubReport()) + " shows another page");
      }
      if (auto* sub = dynamic_cast<TqdzSubreport*>(c)) {
        if (!Link(c, "page", sub->Page())) return false;
        if (sub->Page() && !sub->Page()->IsSubReport())
          return Fail(NameOf(sub) + " shows " + NameOf(sub->Page()) + ", which knows of no subreport");
      }
      if (auto* report = dynamic_cast<TqdzReport*>(c)) {
        if (!Link(c, "dataset", report->DataSet()) || !Link(c, "preview", report->Preview())) return false;
        for (int i = 0; i < report->DataSets()->Count(); ++i)
          if (!Link(c, "listed dataset", report->DataSets()->Items(i)->DataSet())) return false;
      }
      if (auto* data = dynamic_cast<TqdzDataSet*>(c); data && !Link(c, "report", data->ReportRef())) return false;
      if (auto* preview = dynamic_cast<TqdzCustomPreview*>(c); preview && !Link(c, "report", preview->Report()))
        return false;
      if (auto* data = dynamic_cast<TqdzDBDataset*>(c)) {
        if (!Link(c, "table", data->DataSet()) || !Link(c, "source", data->DataSource()) ||
            !Link(c, "table read", data->DS()))
          return false;
      }
      if (auto* source = dynamic_cast<TDataSource*>(c); source && !Link(c, "table", source->DataSet())) return false;
    }
    return true;
  }

  // What is left, roots first; then the tables closed and opened, which
  // calls whatever hooks a freed dataset left on them.
  bool FreeAll() {
    FStep = -1;
    FLast = "the end";
    for (TComponent* table : FWorld.Of({kTable})) {
      auto* t = static_cast<TFDMemTable*>(table);
      t->Close();
      t->Open();
    }
    while (!FWorld.Entries().empty()) {
      TComponent* root = nullptr;
      for (const TEntry& e : FWorld.Entries()) {
        auto* q = dynamic_cast<TqdzComponent*>(e.Object);
        if (!e.Object->Owner() && !(q && q->Parent())) {
          root = e.Object;
          break;
        }
      }
      if (!root) return Fail("objects owned in a ring are left");
      // A table outlives its readers here: the hooks they left are used.
      if (auto* t = dynamic_cast<TFDMemTable*>(root); t && FWorld.Entries().size() > 1 && Chance(50)) {
        t->Close();
        t->Open();
      }
      delete root;
      if (!CheckLinks()) return false;
    }
    return true;
  }

  uint32_t FSeed;
  std::mt19937 FRandom;
  bool FTrace = false;
  TWorld FWorld;
  std::unordered_set<const void*> FRead;
  int FStep = 0;
  int FMade = 0;
  std::string FLast;
  std::string FFailure;
};

uint32_t EnvNumber(const char* Name, uint32_t Default) {
  const char* text = std::getenv(Name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : Default;
}

}  // namespace link_stress

TEST(ComponentLinksStress, EveryLinkReadAfterEveryStepOfRandomOperations) {
  test::StartReportScripting();
  // Runs that make pages, as a program's engine does; the engine of the
  // other tests back at the end.
  const TqdzEngineClass engine = qdzEngineClass();
  const TqdzPreviewPagesClass pages = qdzPreviewPagesClass();
  const TqdzOutlineClass outline = qdzOutlineClass();
  test::RegisterRecordingEngine();
  struct TRestore {
    const TqdzEngineClass& Engine;
    const TqdzPreviewPagesClass& Pages;
    const TqdzOutlineClass& Outline;
    ~TRestore() { qdzRegisterEngineClasses(Engine, Pages, Outline); }
  } restore{engine, pages, outline};
  const uint32_t first = link_stress::EnvNumber("QUIL_LINK_STRESS_FIRST_SEED", 1);
  const uint32_t seeds = link_stress::EnvNumber("QUIL_LINK_STRESS_SEEDS", 60);
  const int steps = static_cast<int>(link_stress::EnvNumber("QUIL_LINK_STRESS_STEPS", 200));
  int failures = 0;
  for (uint32_t seed = first; seed < first + seeds && failures < 5; ++seed) {
    link_stress::TStress stress(seed);
    if (!stress.Run(steps)) {
      ADD_FAILURE() << stress.Failure();
      ++failures;
    }
  }
}

// Two database datasets on one table, each hooking the table's open and
// close for its run: every order of the two runs' starts (Initialize, again
// for a second run), ends (Finalize) and frees, with the table closed and
// opened after each step. The table's own handlers run once for each close
// and open, however the hooks were chained and given back; once both
// datasets are gone they are the table's only handlers again. Then the
// same with a handler of the program's own put over the table's events
// before any one step, keeping and calling the handler it replaced: it runs
// once for each close and open too, and calls no freed dataset through a
// hook it kept (under AddressSanitizer a call would be caught).
TEST(ComponentLinksStress, DatasetsSharingATableGiveItsEventsBackInAnyOrder) {
  test::StartReportScripting();
  // What each dataset does, in its own order; every one ends freed.
  const std::vector<std::string> lives[] = {{"init", "init", "free"}, {"init", "finalize", "init", "free"}};
  int orders = 0;
  for (const auto& a : lives)
    for (const auto& b : lives) {
      // Every interleaving of the two lives: a mask of which dataset steps.
      const size_t steps = a.size() + b.size();
      // The step before which the program chains its handler; none.
      for (size_t hostAt = 0; hostAt <= steps + 1; ++hostAt)
        for (uint32_t mask = 0; mask < (1u << steps); ++mask) {
          if (static_cast<size_t>(__builtin_popcount(mask)) != b.size()) continue;
          if (hostAt > steps) ++orders;
          std::string order;
          TFDMemTable table;
          table.FieldDefs().Add("AD_SERIE", ftString, 3);
          int opened = 0, closed = 0, hostOpened = 0, hostClosed = 0;
          table.AfterOpen = [&opened](TFDMemTable&) { ++opened; };
          table.BeforeClose = [&closed](TFDMemTable&) { ++closed; };
          table.Open();
          std::unique_ptr<TqdzDBDataset> data[2];
          for (auto& d : data) {
            d = std::make_unique<TqdzDBDataset>();
            d->SetDataSet(&table);
          }
          size_t next[2] = {0, 0};
          for (size_t step = 0; step < steps; ++step) {
            if (step == hostAt) {
              order += std::string(order.empty() ? "" : ", ") + "program's handlers";
              table.AfterOpen = [&hostOpened, kept = std::move(table.AfterOpen)](TFDMemTable& T) {
                ++hostOpened;
                if (kept) kept(T);
              };
              table.BeforeClose = [&hostClosed, kept = std::move(table.BeforeClose)](TFDMemTable& T) {
                if (kept) kept(T);
                ++hostClosed;
              };
            }
            const int who = (mask >> step) & 1;
            const std::string& what = (who ? b : a)[next[who]++];
            order += std::string(order.empty() ? "" : ", ") + what + (who ? " B" : " A");
            SCOPED_TRACE(order);
            if (what == "init")
              data[who]->Initialize();
            else if (what == "finalize")
              data[who]->Finalize();
            else
              data[who].reset();
            const int openedBefore = opened, closedBefore = closed;
            const int hostOpenedBefore = hostOpened, hostClosedBefore = hostClosed;
            table.Close();
            table.Open();
            ASSERT_EQ(closed - closedBefore, 1);
            ASSERT_EQ(opened - openedBefore, 1);
            ASSERT_EQ(hostClosed - hostClosedBefore, step >= hostAt ? 1 : 0);
            ASSERT_EQ(hostOpened - hostOpenedBefore, step >= hostAt ? 1 : 0);
          }
        }
    }
  EXPECT_EQ(orders, 20 + 35 + 35 + 70);
}

}  // namespace
}  // namespace quil
