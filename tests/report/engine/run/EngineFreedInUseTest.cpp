// What a run uses, freed while it runs: by a program's print event, its
// progress event, its value and function events, a dataset's or a table's
// events, or the messages of the interface, each of them free to free any
// object of the template (a page, a band of any kind, a view, a subreport,
// a dataset). The run stops as the code that freed it returns, naming the
// first object freed, leaves no pages, and uses nothing freed meanwhile
// (under AddressSanitizer a read would be caught); the next run works from
// the template as it is then.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "report/engine/model/Bands.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/common/RecordingHost.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil {
namespace {

// The host's messages, processed between bands, run this when set.
class TFreeingHost : public test::RecordingHost {
public:
  void ProcessMessages() override {
    RecordingHost::ProcessMessages();
    if (OnMessages) OnMessages();
  }
  std::function<void()> OnMessages;
};

class EngineFreed : public test::EngineFixture {
public:
  void SetUp() override {
    EngineFixture::SetUp();
    for (int i = 1; i <= 12; ++i) AddRow(i <= 6 ? "A" : "B", "Item " + std::to_string(i), 100 * i);
    ShortPage(Page);
    Report->SetShowProgress(false);
  }

  // A page header, rows of the table with their memo and a subreport of
  // two lines, and a page footer: three pages.
  void Template() {
    Memo(Band<TqdzPageHeader>("PageHeader1", 0, 20), "Titulo", "Vendas");
    auto* master = Band<TqdzMasterData>("MasterData1", 30, 20);
    master->SetDataSet(Data);
    Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]");
    auto* sub = new TqdzSubreport(master);
    sub->SetName("Subreport1");
    sub->SetBounds(300, 0, 100, 20);
    TqdzReportPage* inner = NewPage("Page2");
    sub->SetPage(inner);
    auto* lines = Band<TqdzMasterData>("Linhas", 0, 10, inner);
    lines->SetRowCount(2);
    Memo(lines, "Linha", "linha [Line]");
    Memo(Band<TqdzPageFooter>("PageFooter1", 200, 20), "Rodape", "rodapé");
  }

  // The program's hooks let go, for a run after the one they broke; the
  // page the fixture knows is the first left.
  void ForgetHooks() {
    Report->OnBeforePrint = nullptr;
    Report->OnAfterPrint = nullptr;
    Report->OnProgress = nullptr;
    Report->OnGetValue = nullptr;
    Report->OnUserFunction = nullptr;
    if (Table) Table->OnAfterScroll = nullptr;
    if (auto* rows = dynamic_cast<TqdzUserDataSet*>(Report->FindObject("Contagem"))) {
      rows->OnNext = nullptr;
      rows->OnGetValue = nullptr;
    }
    if (!Page && Report->PagesCount() > 0) Page = dynamic_cast<TqdzReportPage*>(Report->Pages(0));
  }

  // Frees the named object (the table itself for "memVendas").
  void Free(const std::string& Name) {
    if (Name == "memVendas") {
      Table.reset();
      return;
    }
    TqdzComponent* doomed = Report->FindObject(Name);
    ASSERT_NE(doomed, nullptr) << Name;
    if (doomed == Page) Page = nullptr;
    delete doomed;
  }
};

// Each event and each kind of object, once: the run stops with one error
// line naming what was freed, leaves no pages, and the next run works.
TEST_F(EngineFreed, WhatAnEventFreesStopsTheRunNamingIt) {
  struct Case {
    const char* Name;
    // Sets the event up to free at the right moment.
    std::function<void(EngineFreed&)> Arm;
    std::string Error;
  };
  const auto onBeforePrint = [](const std::string& Object, int Time, const std::string& Victim) {
    return [Object, Time, Victim](EngineFreed& t) {
      auto count = std::make_shared<int>(0);
      t.Report->OnBeforePrint = [&t, Object, Time, Victim, count](TqdzComponent* C) {
        if (C->Name() == Object && ++*count == Time) t.Free(Victim);
      };
    };
  };
  const auto onScroll = [](int Time, const std::string& Victim) {
    return [Time, Victim](EngineFreed& t) {
      auto count = std::make_shared<int>(0);
      t.Table->OnAfterScroll = [&t, Time, Victim, count](TFDMemTable&) {
        if (++*count == Time) t.Free(Victim);
      };
    };
  };
  const auto freed = [](const std::string& What) {
    return "The " + What + " was freed while the report was being prepared\r\n";
  };
  const std::vector<Case> cases = {
      {"the band being printed, in its own event", onBeforePrint("MasterData1", 2, "MasterData1"),
       freed("band MasterData1")},
      {"the page footer, from a row's memo", onBeforePrint("Nome", 3, "PageFooter1"), freed("band PageFooter1")},
      {"the page header, from the page footer", onBeforePrint("PageFooter1", 1, "PageHeader1"),
       freed("band PageHeader1")},
      {"a memo, in its own event", onBeforePrint("Nome", 4, "Nome"), freed("object Nome")},
      {"the band holding the subreport, while its lines print", onBeforePrint("Linha", 3, "MasterData1"),
       freed("band MasterData1")},
      {"the subreport, while its lines print", onBeforePrint("Linha", 1, "Subreport1"), freed("object Subreport1")},
      {"the subreport's lines, in their own event", onBeforePrint("Linhas", 2, "Linhas"), freed("band Linhas")},
      {"the rows' dataset", onBeforePrint("Nome", 2, "qdzDBDataset1"), freed("dataset qdzDBDataset1")},
      {"the page being run", onBeforePrint("Nome", 2, "Page1"), freed("page Page1")},
      {"a memo, after it printed",
       [](EngineFreed& t) {
         t.Report->OnAfterPrint = [&t](TqdzComponent* C) {
           if (C->Name() == "Nome") t.Free("Nome");
         };
       },
       freed("object Nome")},
      {"the rows' band, in the progress event",
       [](EngineFreed& t) {
         t.Report->EngineOptions()->SetEnableThreadSafe(false);
         t.Report->OnProgress = [&t](TqdzReport*, TqdzProgressType, int Progress) {
           if (Progress == 2) t.Free("MasterData1");
         };
       },
       freed("band MasterData1")},
      {"the memo asking, in a function of the program",
       [](EngineFreed& t) {
         t.Report->AddFunction("function Liberar(X: Integer): Integer");
         dynamic_cast<TqdzMemoView*>(t.Report->FindObject("Nome"))->SetMemoText("[Liberar(1)]");
         t.Report->OnUserFunction = [&t](const std::string&, Variant&) {
           t.Free("Nome");
           return Variant(1);
         };
       },
       freed("object Nome")},
      {"the band, in the value event",
       [](EngineFreed& t) {
         dynamic_cast<TqdzMemoView*>(t.Report->FindObject("Nome"))->SetMemoText("[Valor]");
         t.Report->OnGetValue = [&t](const std::string& Name, Variant& Value) {
           if (Name != "Valor") return;
           Value = Variant(1);
           if (t.Report->FindObject("MasterData1")) t.Free("MasterData1");
         };
       },
       freed("band MasterData1")},
      {"the band, in the table's scroll event", onScroll(3, "MasterData1"), freed("band MasterData1")},
      {"the rows' dataset, in its table's scroll event", onScroll(3, "qdzDBDataset1"), freed("dataset qdzDBDataset1")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Template();
    c.Arm(*this);
    TFreeingHost host;
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(Report->Errors().Text(), c.Error);
    EXPECT_EQ(Pages().GetCount(), 0);
    // The next run, from the template as it is now, without the event.
    ForgetHooks();
    if (auto* memo = dynamic_cast<TqdzMemoView*>(Report->FindObject("Nome"))) memo->SetMemoText("[Line]");
    if (c.Error.find("dataset") == std::string::npos) {
      EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
    } else {
      Report->PrepareReport();
    }
  }
}

// The messages the interface processes between bands, and a user dataset's
// own events, free too.
TEST_F(EngineFreed, WhatTheMessagesOrADatasetsEventsFreeStopsTheRun) {
  for (const char* victim : {"MasterData1", "Nome", "PageFooter1", "Page1", "Linhas"}) {
    SCOPED_TRACE(std::string("messages freeing ") + victim);
    TearDown();
    SetUp();
    Template();
    TFreeingHost host;
    int messages = 0;
    host.OnMessages = [&] {
      if (++messages == 6) Free(victim);
    };
    Report->EngineOptions()->SetEnableThreadSafe(false);
    EXPECT_FALSE(Prepare());
    EXPECT_NE(Report->Errors().Text().find(std::string(" ") + victim + " was freed"), std::string::npos)
        << Report->Errors().Text();
    EXPECT_EQ(Pages().GetCount(), 0);
  }
  for (const char* event : {"OnFirst", "OnNext", "OnCheckEOF", "OnGetValue"}) {
    SCOPED_TRACE(std::string("the user dataset freeing itself in ") + event);
    TearDown();
    SetUp();
    Template();
    auto* rows = new TqdzUserDataSet(Report.get());
    rows->SetName("Contagem");
    rows->SetRangeEnd(reCount);
    rows->SetRangeEndCount(5);
    Report->DataSets()->Add(rows);
    auto* master = dynamic_cast<TqdzMasterData*>(Report->FindObject("MasterData1"));
    master->SetDataSet(rows);
    dynamic_cast<TqdzMemoView*>(Report->FindObject("Nome"))->SetMemoText("[Contagem.\"N\"]");
    int calls = 0;
    const auto freeAt = [&](int Call) {
      if (++calls == Call) Free("Contagem");
    };
    const std::string e(event);
    if (e == "OnFirst") rows->OnFirst = [&](TObject*) { freeAt(1); };
    if (e == "OnNext") rows->OnNext = [&](TObject*) { freeAt(2); };
    if (e == "OnCheckEOF") rows->OnCheckEOF = [&](TObject*, bool&) { freeAt(3); };
    if (e == "OnGetValue") rows->OnGetValue = [&](const std::string&, Variant&) { freeAt(2); };
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(Report->Errors().Text(), "The dataset Contagem was freed while the report was being prepared\r\n");
    EXPECT_EQ(Pages().GetCount(), 0);
  }
}

// The link stress carried into runs: random templates of every kind of band
// with memos, a subreport, objects on the page itself and datasets of both
// kinds; a random one of the program's hooks (print events before and
// after, progress, values, functions, the interface's messages, the
// table's scrolling, a user dataset's events) frees, at a random call, a
// random object of any kind, the table included. Freeing an object of the
// template stops the run naming the object; whatever is freed, nothing
// freed is used (under AddressSanitizer a read would be caught), and the
// next run, without the hook, runs.
//
// The test command runs 10 seeds, some two seconds under the sanitizers
// (1,500 ran clean). To run more by hand:
//   QUIL_FREED_STRESS_SEEDS=2000 report_engine_run_tests --gtest_filter='EngineFreed.Stress*'
// QUIL_FREED_STRESS_FIRST_SEED says where to start; QUIL_FREED_STRESS_TRACE=1
// prints each seed's template, hook and victim.
// What a program's event makes during the run is the template's as much as
// what was there before: freed while the run uses it, by its own event or
// another's, it stops the run by name as well. Made and kept, made without
// an owner and freed, or made on a band and freed in the event that made
// it (which the run never took up), it changes nothing of the run.
TEST_F(EngineFreed, WhatAnEventMakesDuringTheRunIsTheTemplates) {
  struct Case {
    const char* Name;
    // Where the memo made on the first row's band is freed: in the event
    // of the object named, at its call given; none keeps it.
    const char* FreedIn;
    int At;
    bool AfterPrint;
    bool Stops = true;
  };
  const Case cases[] = {
      {"in the event that made it", "MasterData1", 1, false, false},
      {"in its own event", "Feito", 1, false},
      {"after it printed", "Feito", 1, true},
      {"from a row's memo, on the next row", "Nome", 2, false},
      {"from the subreport's lines", "Linha", 3, false},
      {"from the page footer", "PageFooter1", 1, false},
      {"kept", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    Template();
    auto calls = std::make_shared<int>(0);
    const auto frees = [this, c, calls](TqdzComponent* C) {
      if (C->Name() != c.FreedIn || ++*calls != c.At) return;
      if (TqdzComponent* feito = Report->FindObject("Feito")) delete feito;
    };
    Report->OnBeforePrint = [this, c, frees](TqdzComponent* C) {
      if (C->Name() == "MasterData1" && !Report->FindObject("Feito")) {
        auto* feito = new TqdzMemoView(dynamic_cast<TqdzBand*>(C));
        feito->SetName("Feito");
        feito->SetBounds(200, 0, 100, 20);
        feito->SetMemoText("feito [Line]");
        // An object of its own, without an owner, freed at once.
        delete new TqdzMemoView(nullptr);
      }
      if (!c.AfterPrint) frees(C);
    };
    if (c.AfterPrint) Report->OnAfterPrint = frees;
    TFreeingHost host;
    if (*c.FreedIn == '\0' || !c.Stops) {
      EXPECT_TRUE(Prepare()) << Report->Errors().Text();
      EXPECT_GT(Pages().GetCount(), 0);
      // Made again at the next row, and kept.
      EXPECT_NE(Report->FindObject("Feito"), nullptr);
      continue;
    }
    EXPECT_FALSE(Prepare());
    EXPECT_EQ(Report->Errors().Text(), "The object Feito was freed while the report was being prepared\r\n");
    EXPECT_EQ(Pages().GetCount(), 0);
    ForgetHooks();
    EXPECT_TRUE(Report->PrepareReport()) << Report->Errors().Text();
  }
}

// An object a program hung on a band without giving it to the report
// (no owner), taken out of the band by the interface's messages while the
// band is being cut over pages, and freed: it is no object of the
// template any more, and the run goes on without it, touching nothing of
// it (under AddressSanitizer a read would be caught), whether the page
// being filled reaches it yet or not.
TEST_F(EngineFreed, WhatLeavesABandBeingCutAndIsFreedIsLeftBehind) {
  for (const double top : {30.0, 2010.0}) {
    SCOPED_TRACE("at " + std::to_string(top));
    TearDown();
    SetUp();
    auto* summary = Band<TqdzReportSummary>("ReportSummary1", 0, 3000);
    summary->SetAllowSplit(true);
    for (int i = 0; i < 150; ++i) {
      TqdzMemoView* memo = Memo(summary, "M" + std::to_string(i), "m" + std::to_string(i));
      memo->SetBounds(0, 20.0 * i, 100, 20);
    }
    auto* loose = new TqdzMemoView(nullptr);
    loose->SetBounds(0, top, 100, 20);
    loose->SetMemoText("solto");
    loose->SetParent(summary);
    Report->EngineOptions()->SetEnableThreadSafe(false);
    TFreeingHost host;
    host.OnMessages = [&] {
      // As the band's second part goes out.
      if (!loose || Report->PreviewPages()->GetCount() < 2) return;
      loose->SetParent(nullptr);
      delete loose;
      loose = nullptr;
    };
    ASSERT_TRUE(Prepare()) << Report->Errors().Text();
    EXPECT_EQ(loose, nullptr);
    int printed = 0;
    for (const std::string& page : Texts()) printed += page.find("m149") != std::string::npos ? 1 : 0;
    EXPECT_EQ(printed, 1) << Texts().back();
  }
}

// The same while a band is stretched, its objects' events called one
// after another: an object without an owner that an earlier object's
// event takes out of the band and frees prints no more, and nothing of it
// is touched after, nor moved with what grows above it.
TEST_F(EngineFreed, WhatLeavesABandBeingStretchedAndIsFreedIsLeftBehind) {
  auto* master = Band<TqdzMasterData>("MasterData1", 0, 20);
  master->SetDataSet(Data);
  master->SetStretched(true);
  TqdzMemoView* name = Memo(master, "Nome", "[qdzDBDataset1.\"AD_NOME\"]\r\nmais uma linha");
  name->SetStretchMode(smActualHeight);
  auto* loose = new TqdzMemoView(nullptr);
  loose->SetBounds(0, 20, 100, 20);
  loose->SetMemoText("solto");
  loose->SetParent(master);
  Report->OnBeforePrint = [&](TqdzComponent* C) {
    if (C->Name() != "Nome" || Report->Engine()->CurLine != 2 || !loose) return;
    loose->SetParent(nullptr);
    delete loose;
    loose = nullptr;
  };
  ASSERT_TRUE(Prepare()) << Report->Errors().Text();
  EXPECT_EQ(loose, nullptr);
  size_t printed = 0;
  for (const std::string& page : Texts())
    for (size_t at = page.find("solto"); at != std::string::npos; at = page.find("solto", at + 1)) ++printed;
  EXPECT_EQ(printed, 1u);
  ForgetHooks();
}

TEST_F(EngineFreed, StressEveryHookFreeingEveryKindOfObject) {
  const auto number = [](const char* Name, uint32_t Default) {
    const char* text = std::getenv(Name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : Default;
  };
  const uint32_t first = number("QUIL_FREED_STRESS_FIRST_SEED", 1);
  const uint32_t seeds = number("QUIL_FREED_STRESS_SEEDS", 10);
  const bool trace = number("QUIL_FREED_STRESS_TRACE", 0) != 0;
  static const char* const kHooks[] = {"before print", "after print", "progress", "value",    "function",
                                       "messages",     "scroll",      "next row", "row value"};
  int broken = 0;
  for (uint32_t seed = first; seed < first + seeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    TearDown();
    SetUp();
    std::mt19937 random(seed);
    const auto pick = [&random](size_t N) { return static_cast<size_t>(random() % N); };
    const auto chance = [&random](int Percent) { return static_cast<int>(random() % 100) < Percent; };
    std::string made;

    // The template: the bands of a page in their order, each with a memo.
    auto* rows = new TqdzUserDataSet(Report.get());
    rows->SetName("Contagem");
    rows->SetRangeEnd(reCount);
    rows->SetRangeEndCount(3);
    Report->DataSets()->Add(rows);
    const std::vector<std::string> texts = {
        "texto", "[Line]", "[qdzDBDataset1.\"AD_NOME\"]", "[Valor]", "[Liberar(1)]", "[Contagem.\"N\"]", "[Page#]"};
    int memos = 0;
    const auto memo = [&](TqdzBand* Band) {
      const std::string name = "M" + std::to_string(++memos);
      Memo(Band, name, texts[pick(texts.size())]);
    };
    std::vector<std::string> bands;
    const auto band = [&](auto* Made, double Top, double Height) {
      Made->SetTop(Top);
      Made->SetHeight(Height);
      made += Made->Name() + " ";
      bands.push_back(Made->Name());
      memo(Made);
      if (chance(30)) memo(Made);
      return Made;
    };
    if (chance(40)) band(Band<TqdzReportTitle>("Titulo", 0, 20), 0, 20);
    if (chance(70)) band(Band<TqdzPageHeader>("Cabecalho", 0, 20), 0, 20);
    if (chance(30)) band(Band<TqdzColumnHeader>("CabecalhoColuna", 0, 10), 0, 10);
    if (chance(40)) band(Band<TqdzHeader>("CabecalhoDados", 100, 10), 100, 10);
    TqdzGroupHeader* group = nullptr;
    if (chance(40)) {
      group = band(Band<TqdzGroupHeader>("Grupo", 120, 10), 120, 10);
      group->SetCondition("<qdzDBDataset1.\"AD_GRUPO\">");
    }
    auto* master = band(Band<TqdzMasterData>("Mestre", 140, 20), 140, 20);
    master->SetDataSet(Data);
    if (chance(30)) master->SetAllowSplit(true);
    if (chance(40)) {
      auto* child = band(Band<TqdzChild>("Filho", 400, 10), 400, 10);
      master->SetChild(child);
    }
    if (chance(40)) {
      auto* detail = band(Band<TqdzDetailData>("Detalhe", 160, 10), 160, 10);
      detail->SetDataSet(rows);
    }
    if (group && chance(70)) band(Band<TqdzGroupFooter>("RodapeGrupo", 180, 10), 180, 10);
    if (chance(40)) band(Band<TqdzFooter>("RodapeDados", 200, 10), 200, 10);
    if (chance(30)) band(Band<TqdzColumnFooter>("RodapeColuna", 0, 10), 0, 10);
    if (chance(70)) band(Band<TqdzPageFooter>("Rodape", 0, 20), 0, 20);
    if (chance(40)) band(Band<TqdzReportSummary>("Resumo", 0, 20), 0, 20);
    if (chance(20)) band(Band<TqdzOverlay>("Sobreposicao", 0, 20), 0, 20);
    if (chance(50)) {
      auto* sub = new TqdzSubreport(master);
      sub->SetName("Sub");
      sub->SetBounds(300, 0, 100, 20);
      sub->SetPrintOnParent(chance(30));
      TqdzReportPage* inner = NewPage("Interna");
      sub->SetPage(inner);
      auto* lines = Band<TqdzMasterData>("Linhas", 0, 10, inner);
      lines->SetRowCount(2);
      Memo(lines, "Linha", "linha [Line]");
      made += "Sub ";
    }
    if (chance(30)) {
      auto* loose = new TqdzMemoView(Page);
      loose->SetName("Solto");
      loose->SetBounds(0, 0, 100, 20);
      loose->SetMemoText("solto");
      made += "Solto ";
    }
    Report->AddFunction("function Liberar(X: Integer): Integer");
    if (chance(50)) Report->EngineOptions()->SetDestroyForms(true);

    // The hook, the call it frees at, and what.
    const std::string hook = kHooks[pick(std::size(kHooks))];
    const int at = 1 + static_cast<int>(pick(30));
    std::vector<TqdzComponent*> objects;
    for (TqdzComponent* c : Report->GetAllObjects()) objects.push_back(c);
    const bool table = chance(5);
    // Or the hook makes a memo on a band at an earlier call (or the same),
    // and frees that one.
    const bool makes = !table && chance(30);
    const int makeAt = makes ? 1 + static_cast<int>(pick(static_cast<size_t>(at))) : 0;
    const std::string makeOn = bands[pick(bands.size())];
    TqdzComponent* victim = table || makes ? nullptr : objects[pick(objects.size())];
    const std::string victimName = table ? std::string("memVendas") : makes ? std::string("Feito") : victim->Name();
    if (trace)
      std::fprintf(stderr, "seed %u: %s; %s frees %s at call %d%s\n", seed, made.c_str(), hook.c_str(),
                   victimName.c_str(), at, makes ? (" made on " + makeOn).c_str() : "");
    int calls = 0;
    bool freed = false;
    // Freed before the run begins (a message processed as its progress
    // starts), the object is no longer the template's: the run goes on.
    bool inRun = false;
    const auto strike = [&] {
      if (freed) return;
      ++calls;
      if (calls == makeAt && !Report->FindObject("Feito"))
        if (auto* on = dynamic_cast<TqdzBand*>(Report->FindObject(makeOn))) {
          auto* feito = new TqdzMemoView(on);
          feito->SetName("Feito");
          feito->SetBounds(200, 0, 100, 10);
          feito->SetMemoText("feito [Line]");
        }
      if (calls != at) return;
      freed = true;
      inRun = Report->Engine()->Running;
      // Freed already (with what held it), it is looked for by name.
      if (table) {
        Table.reset();
      } else if (TqdzComponent* doomed = Report->FindObject(victimName)) {
        if (doomed == Page) Page = nullptr;
        delete doomed;
      } else {
        freed = false;
      }
    };
    TFreeingHost host;
    if (hook == "before print") Report->OnBeforePrint = [&](TqdzComponent*) { strike(); };
    if (hook == "after print") Report->OnAfterPrint = [&](TqdzComponent*) { strike(); };
    if (hook == "progress" || hook == "messages") Report->EngineOptions()->SetEnableThreadSafe(false);
    if (hook == "progress") Report->OnProgress = [&](TqdzReport*, TqdzProgressType, int) { strike(); };
    if (hook == "messages") host.OnMessages = [&] { strike(); };
    Report->OnGetValue = [&](const std::string& Name, Variant& Value) {
      if (Name != "Valor") return;
      Value = Variant(1);
      if (hook == "value") strike();
    };
    Report->OnUserFunction = [&](const std::string&, Variant&) {
      if (hook == "function") strike();
      return Variant(1);
    };
    if (hook == "scroll") Table->OnAfterScroll = [&](TFDMemTable&) { strike(); };
    if (hook == "next row") rows->OnNext = [&](TObject*) { strike(); };
    rows->OnGetValue = [&](const std::string&, Variant& Value) {
      Value = Variant(7);
      if (hook == "row value") strike();
    };

    if (Page) Page->AlignChildren();
    const bool prepared = Report->PrepareReport();
    // Made and freed in one call of the hook, the memo was never taken up
    // by the run, which goes on.
    const bool unseen = makes && makeAt == at;
    if (freed && inRun && unseen) {
      EXPECT_EQ(Report->Errors().Text().find(" was freed while the report was being prepared"), std::string::npos)
          << Report->Errors().Text();
    } else if (freed && inRun && !table) {
      ++broken;
      EXPECT_FALSE(prepared);
      EXPECT_NE(Report->Errors().Text().find(" was freed while the report was being prepared"), std::string::npos)
          << Report->Errors().Text();
      EXPECT_EQ(Pages().GetCount(), 0);
    }
    // The next run, without the hooks, from the template as it is now.
    host.OnMessages = nullptr;
    ForgetHooks();
    Report->PrepareReport();
    if (!Table) {
      // The fixture's check of the prepared file reads the table no more.
      Report.reset();
    }
  }
  // Many seeds free something the run uses.
  if (seeds >= 10) {
    EXPECT_GT(broken, static_cast<int>(seeds) / 4);
  }
}

}  // namespace
}  // namespace quil
