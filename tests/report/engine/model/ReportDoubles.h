/*
 * Lets a report run without real layout, files or windows, by registering factories whose engine,
 * store and outline mostly return fixed answers. A run reaches TRecordingEngine::Run, which adds
 * null pages to the store and passes progress to the report until enough pages are made or the
 * report is terminated. The windows come from TReportHost, which also owns those shown modeless.
 * Selected calls add a line to ReportLog, which nothing here empties, so a test that compares it
 * has to clear it first. The factories must be registered before the report is constructed.
 */
#pragma once
// Recording stand-ins for what the report talks to: an engine whose run
// adds pages and reports progress as the real one does, a page store, an
// outline, a preview control and a preview window, a progress window and
// the host that makes the windows. Every call is written to one log, so a
// test can check the order things happened in. Also a dataset answering
// from a table, and the script engine's start-up for reports.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "report/engine/model/Report.h"
#include "report/script/ScriptLanguages.h"
#include "report/script/SysFunctions.h"
#include "tests/common/RecordingHost.h"

namespace quil::test {

// What happened, in order, for the whole test.
inline std::vector<std::string>& ReportLog() {
  // A static inside an inline function is one object for the whole program, so test files that
  // include this header share the same list. It keeps growing from test to test until someone
  // clears it.
  static std::vector<std::string> log;
  return log;
}

class TRecordingPages;

// Space and height queries answer zero and the page operations do nothing. A test sets the public
// fields before the run and reads the recorded calls afterwards.
class TRecordingEngine : public TqdzCustomEngine {
public:
  explicit TRecordingEngine(TqdzReport* AReport) : TqdzCustomEngine(AReport) {}

  void EndPage() override {}
  void NewColumn() override {}
  void NewPage() override {}
  // Null is recorded as well, so a lookup that found no band still leaves an entry. The pointers
  // are not owned and are good only while the bands live.
  void ShowBand(TqdzComponent* Band) override { ShownBands.push_back(Band); }
  void ShowBand(const TClassInfo*) override {}
  double HeaderHeight() override { return 0; }
  double FooterHeight() override { return 0; }
  double FreeSpace() override { return 0; }
  Variant GetAggregateValue(const std::string& Name, const std::string& Expression, TqdzComponent* Band,
                            int Flags) override {
    // Keeps the arguments exactly as they arrive and returns the preset answer, so a test can
    // check how a call was split up without any aggregate being computed.
    Aggregates.push_back({Name, Expression, Band, Flags});
    return AggregateAnswer;
  }
  // Pages of the run: each added to the store, with its progress step.
  bool Run() override;

  struct TAggregate {
    std::string Name;
    std::string Expression;
    TqdzComponent* Band;
    int Flags;
  };
  std::vector<TAggregate> Aggregates;
  Variant AggregateAnswer = Variant(0);
  std::vector<TqdzComponent*> ShownBands;
  int PagesToMake = 2;
  bool Succeeds = true;
  // Run before the pages are made; may raise.
  std::function<void(TqdzReport&)> DuringRun;
};

// Always empty. GetItem leaves its output arguments untouched, so a caller keeps whatever values
// it passed in.
class TRecordingOutline : public TqdzCustomOutline {
public:
  using TqdzCustomOutline::TqdzCustomOutline;
  int GetCount() override { return 0; }
  void AddItem(const std::string&, int) override {}
  void LevelDown(int) override {}
  void LevelRoot() override {}
  void LevelUp() override {}
  void GetItem(int, std::string&, int&, int&) override {}
  void ShiftItems(TqdzXMLItem*, int) override {}
  TqdzXMLItem* GetCurPosition() override { return nullptr; }
};

// The store is little more than a page counter: GetPage returns null for any index, even when
// Pages is above zero, so callers must not expect a page object.
class TRecordingPages : public TqdzCustomPreviewPages {
public:
  using TqdzCustomPreviewPages::TqdzCustomPreviewPages;
  int GetCount() override { return Pages; }
  TqdzComponent* GetPage(int) override { return nullptr; }
  TPointF GetPageSize(int) override { return {}; }
  void Clear() override {
    ReportLog().push_back("store cleared");
    // Only the counter goes back to zero; CurPage and the anchors keep their values.
    Pages = 0;
  }
  void Initialize() override {}
  void AddObject(TqdzComponent*) override {}
  void AddPage(TqdzComponent*) override {
    // The counter is raised before it is logged, so the first page appears as "page 1" while
    // CurPage becomes 0.
    ReportLog().push_back("page " + std::to_string(++Pages));
    CurPage = Pages - 1;
  }
  void AddSourcePage(TqdzComponent*) override {}
  void AddToSourcePage(TqdzComponent*) override {}
  void BeginPass() override {}
  void ClearFirstPassPages() override {}
  void CutObjects(int) override {}
  void Finish() override {}
  void IncLogicalPageNumber() override {}
  void ResetLogicalPageNumber() override {}
  void PasteObjects(double, double) override {}
  void ShiftAnchors(int, int) override {}
  void AddPicture(TqdzComponent*) override {}
  bool BandExists(TqdzComponent*) override { return false; }
  int GetCurPosition() override { return 0; }
  int GetAnchorCurPosition() override { return 0; }
  double GetLastY(double) override { return 0; }
  // CurPage counts from zero and logical numbers from one, so after the first AddPage this gives
  // 1.
  int GetLogicalPageNo() override { return CurPage + 1; }
  int GetLogicalTotalPages() override { return Pages; }
  void AddEmptyPage(int) override {}
  void DeletePage(int) override {}
  void ModifyPage(int, TqdzComponent*) override {}
  void DrawPage(int, TCanvas&, long double, long double, long double, long double, const TRectF&) override {}
  void ObjectOver(int, double, double, TqdzMouseButton, TqdzShiftState, double, double, double, bool, TqdzCursor&,
                  bool) override {}
  void AddFrom(TqdzReport*) override {}
  void LoadFromStream(TStream&, bool) override {}
  void SaveToStream(TStream&) override {}
  bool LoadFromFile(const std::string&, bool) override { return false; }
  void SaveToFile(const std::string&) override {}
  bool Print() override { return true; }
  bool Export(TComponent*) override { return true; }
  void AddAnchor(const std::string& Text) override { Anchors.push_back(Text); }
  int GetAnchorPage(const std::string& Text) override {
    // Searches from the end, so the latest of several equal anchors wins: with "a", "b", "a"
    // stored, "a" is found at position 2 and gives page 4. The test happens before the decrement,
    // which keeps the unsigned index from wrapping when the list is empty. An unknown text gives
    // page 1.
    for (size_t i = Anchors.size(); i-- > 0;)
      if (Anchors[i] == Text) return static_cast<int>(i) + 2;
    return 1;
  }

  int Pages = 0;
  // The anchors added; the one at position i is on page i + 2.
  std::vector<std::string> Anchors;
};

// With two pages to make, the order is progress start, page 1, progress 1, page 2, progress 2,
// progress stop. An exception from DuringRun passes straight out, before any page or progress
// step. The result is whatever Succeeds says, even when the report was terminated on the way.
inline bool TRecordingEngine::Run() {
  ReportLog().push_back("engine run");
  Running = true;
  FinalPass = true;
  if (DuringRun) DuringRun(*Report());
  Report()->InternalOnProgressStart(ptRunning);
  // The stop is looked at before each page. A report terminated during the progress step of page 1
  // ends with one page, and the progress stop below is still sent.
  for (int i = 0; i < PagesToMake && !Report()->Terminated(); ++i) {
    // The store ignores the page object and only counts, so null is enough.
    PreviewPages()->AddPage(nullptr);
    Report()->InternalOnProgress(ptRunning, i + 1);
  }
  Report()->InternalOnProgressStop(ptRunning);
  Running = false;
  return Succeeds;
}

class TRecordingPreview : public TqdzCustomPreview {
public:
  using TqdzCustomPreview::TqdzCustomPreview;
  ~TRecordingPreview() override {
    // Detaches itself so the report is not left with a pointer to a destroyed control. The
    // comparison protects another preview that the report may have been given in the meantime.
    if (Report() && Report()->Preview() == this) Report()->SetPreview(nullptr);
  }
  TCanvas* GetCanvas() override { return nullptr; }
  void Init() override { ReportLog().push_back("preview init"); }
  void ShowHint(const TRectF&, const std::string&) override {}
  void HideHint() override {}
  void ClearBackBuffer() override {}
  void Lock() override {}
  void Unlock() override {}
  void RefreshReport() override {}
  // Only the progress number is logged; the report and the kind of progress are left out, so log
  // lines do not tell one kind from another.
  void InternalOnProgressStart(TqdzReport*, int, int Progress) override {
    ReportLog().push_back("preview start " + std::to_string(Progress));
  }
  void InternalOnProgress(TqdzReport*, int, int Progress) override {
    ReportLog().push_back("preview progress " + std::to_string(Progress));
  }
  void InternalOnProgressStop(TqdzReport*, int, int) override { ReportLog().push_back("preview stop"); }
};

class TReportHost;

// Holds its host by reference, so the host must outlive the window. A window is owned by whoever
// received it from the host until ShowModeless hands it over.
class TRecordingPreviewWindow : public TqdzPreviewWindow {
public:
  explicit TRecordingPreviewWindow(TReportHost& Host) : FHost(Host) {}
  ~TRecordingPreviewWindow() override { ReportLog().push_back("window freed"); }
  // Points into the window itself, so the control is gone as soon as the window is.
  TComponent* PreviewControl() override { return &FControl; }
  void SetDoubleBuffered(bool Value) override { ReportLog().push_back(Value ? "double buffered" : "single buffered"); }
  void Init() override { ReportLog().push_back("window init"); }
  void SetPosition(TqdzWindowPosition) override { ReportLog().push_back("designed position"); }
  // The modal loop: it handles the pending timers, as a window's loop would.
  int ShowModal() override;
  void ShowModeless() override;
  void Close() override;
  void SetMessageText(const std::string& Value, bool IsHint) override {
    ReportLog().push_back((IsHint ? "hint " : "message ") + Value);
  }

private:
  TReportHost& FHost;
  // As a member it is destroyed after the window's destructor body has run: "window freed" is
  // logged before the control detaches from its report.
  TRecordingPreview FControl;
};

class TRecordingProgress : public TqdzProgressWindow {
public:
  ~TRecordingProgress() override { ReportLog().push_back("progress freed"); }
  void Execute(int MaxValue, const std::string& Msg, bool Canceled, bool Progress) override {
    // A line reads, for example, "progress shown 5 'Wait' cancel bar", with "no cancel" or "no
    // bar" where a flag is off.
    ReportLog().push_back("progress shown " + std::to_string(MaxValue) + " '" + Msg + "' " +
                          (Canceled ? "cancel" : "no cancel") + " " + (Progress ? "bar" : "no bar"));
  }
  int Position() const override { return 0; }
  void SetPosition(int) override {}
  void Reset() override {}
  void Tick() override {}
  std::string Message() const override { return FMessage; }
  void SetMessage(const std::string& Value) override {
    FMessage = Value;
    ReportLog().push_back("progress " + Value);
    // The whole message has to match. Once set, the flag stays on through later messages until
    // SetTerminated(false) is called.
    if (CancelAt == Value) FTerminated = true;
  }
  bool Terminated() const override { return FTerminated; }
  void SetTerminated(bool Value) override { FTerminated = Value; }

  // The user presses cancel when the window shows this message.
  static std::string& CancelAtMessage() {
    static std::string message;
    return message;
  }

private:
  std::string FMessage;
  bool FTerminated = false;
  // Copied once at construction, so a later change of the shared message does not affect this
  // window.
  std::string CancelAt = CancelAtMessage();
};

class TReportHost : public RecordingHost {
public:
  std::unique_ptr<TqdzPreviewWindow> CreatePreviewWindow() override {
    ReportLog().push_back("window made");
    return std::make_unique<TRecordingPreviewWindow>(*this);
  }
  std::unique_ptr<TqdzProgressWindow> CreateProgressWindow() override { return std::make_unique<TRecordingProgress>(); }
  void ProcessMessages() override {
    // The recording base runs first, so the hook sees the state after its message handling.
    RecordingHost::ProcessMessages();
    if (DuringMessages) DuringMessages();
  }

  // Windows shown modeless, which the host keeps until they close.
  std::vector<std::unique_ptr<TRecordingPreviewWindow>> Modeless;
  std::function<void()> DuringMessages;
};

inline int TRecordingPreviewWindow::ShowModal() {
  ReportLog().push_back("modal shown");
  // The work is done in the condition: timers are fired again and again until FireTimers reports
  // false. A timer that is set anew on every round would keep the window open.
  while (FHost.FireTimers()) {
  }
  ReportLog().push_back("modal closed");
  return 1;
}

inline void TRecordingPreviewWindow::ShowModeless() {
  ReportLog().push_back("modeless shown");
  // The host's list takes ownership of this object. The window must have been made with new, and
  // its former owner must have released it, or it would be deleted twice.
  FHost.Modeless.emplace_back(this);
}

inline void TRecordingPreviewWindow::Close() {
  ReportLog().push_back("window closed");
  for (auto it = FHost.Modeless.begin(); it != FHost.Modeless.end(); ++it) {
    if (it->get() == this) {
      // Ownership moves to a local first, so erasing the entry destroys only an empty pointer. The
      // window itself dies when the block is left, after the list is whole again. The loop must
      // not go on, as both the iterator and this object are used up. A window that is not in the
      // list is only logged as closed and stays with its owner.
      std::unique_ptr<TRecordingPreviewWindow> self = std::move(*it);
      FHost.Modeless.erase(it);
      return;
    }
  }
}

// A dataset whose fields are a table: names to values and kinds.
class TTestDataSet : public TqdzDataSet {
public:
  using TqdzDataSet::TqdzDataSet;
  void Draw(TCanvas&, long double, long double, long double, long double) override {}
  // The count goes up even when the field is missing, so Reads tells how often a value was asked
  // for. A missing field gives Null and no error, and the map looks the name up with its exact
  // letter case.
  Variant GetValue(const std::string& Index) override {
    ++Reads;
    const auto it = Values.find(Index);
    return it == Values.end() ? Null() : it->second;
  }
  TqdzFieldType GetFieldType(const std::string& Index) override {
    const auto it = Types.find(Index);
    // A field without an entry counts as numeric, so a test needs to list only the other kinds.
    return it == Types.end() ? fftNumeric : it->second;
  }

  std::map<std::string, Variant> Values;
  std::map<std::string, TqdzFieldType> Types;
  int Reads = 0;
};

// The script engine as a report program starts it: the languages and the
// built-in functions.
inline void StartReportScripting() {
  // The initialiser of a local static runs once, even with several threads calling, so a fixture
  // may call this before each test. The interpreter is started before the function module is
  // added.
  static const bool done = [] {
    zkwInitialize();
    zkwAddRTTIModule(zkwModuleClass<TzkwSysFunctions>);
    return true;
  }();
  (void)done;
}

// A report that shows no box when loading goes wrong.
inline std::unique_ptr<TqdzReport> QuietReport() {
  auto report = std::make_unique<TqdzReport>();
  report->EngineOptions()->SetNewSilentMode(simSilent);
  return report;
}

// The recording engine, store and outline for every report made from now on.
inline void RegisterRecordingEngine() {
  // Each lambda receives what its object is linked to: the report for the engine and the store,
  // the store for the outline. Calling this again replaces the former registration.
  qdzRegisterEngineClasses([](TqdzReport* Report) { return std::make_unique<TRecordingEngine>(Report); },
                           [](TqdzReport* Report) { return std::make_unique<TRecordingPages>(Report); },
                           [](TqdzCustomPreviewPages* Pages) { return std::make_unique<TRecordingOutline>(Pages); });
}

}  // namespace quil::test
