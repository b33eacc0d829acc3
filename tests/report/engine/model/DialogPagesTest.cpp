// Dialog pages and what they hold: the page's window from the host, its
// outer and client sizes, its events reaching the report's hooks, the
// dialog component's icon and the dialog control's wrapped control.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/model/DataSets.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// A window whose frame takes 8 units on each side and 31 for the title.
class TRecordingDialogWindow : public TqdzDialogWindow {
public:
  // Outer size minus client size. The tests derive most expected sizes from these two constants,
  // but UpdateClientRectAsksATemporaryWindow has them worked into its literals: 216 - 16 = 200 and
  // 139 - 39 = 100.
  static constexpr int kFrameWidth = 16;
  static constexpr int kFrameHeight = 39;

  // The log is held by reference and the destructor still writes to it, so the vector passed in
  // must outlive the window.
  explicit TRecordingDialogWindow(bool AThreadSafe, std::vector<std::string>& ALog)
      : FThreadSafe(AThreadSafe), FLog(ALog) {}
  ~TRecordingDialogWindow() override { FLog.push_back("window freed"); }
  bool ThreadSafe() const override { return FThreadSafe; }
  int Left() const override { return FLeft; }
  int Top() const override { return FTop; }
  int Width() const override { return FWidth; }
  int Height() const override { return FHeight; }
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override {
    FLeft = ALeft;
    FTop = ATop;
    FWidth = AWidth;
    FHeight = AHeight;
  }
  // Just the outer size is stored; client sizes are computed from it. A window nobody has sized
  // has outer width 0 and so client width -16, which the first test relies on.
  int ClientWidth() const override { return FWidth - kFrameWidth; }
  int ClientHeight() const override { return FHeight - kFrameHeight; }
  // Goes through the outer size so the two cannot drift apart: a client width of 300 stores 316.
  void SetClientWidth(int Value) override { FWidth = Value + kFrameWidth; }
  void SetClientHeight(int Value) override { FHeight = Value + kFrameHeight; }
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& Value) override { FCaption = Value; }
  void SetColor(uint32_t Value) override { Color = Value; }
  void SetBorder(TqdzWindowBorder Value) override { Border = Value; }
  void SetPosition(TqdzWindowPosition Value) override { Position = Value; }
  void SetWindowState(TqdzWindowState Value) override { State = Value; }
  int ModalResult() const override { return FModalResult; }
  void SetModalResult(int Value) override { FModalResult = Value; }
  bool Visible() const override { return FVisible; }
  void Show() override {
    FVisible = true;
    FLog.push_back("shown");
  }
  void Hide() override {
    FVisible = false;
    FLog.push_back("hidden");
  }
  void Close() override { FLog.push_back("closed"); }
  // Stands in for a modal loop without waiting: it runs the handlers in the order activate,
  // modify, close query, and returns whatever modal result was set beforehand. Each handler may be
  // unset, so each is tested before the call.
  int ShowModal() override {
    FLog.push_back("modal");
    if (OnActivate) OnActivate();
    // The user moves the window.
    SetBounds(30, 40, FWidth, FHeight);
    // Called after the bounds have changed, so a handler that reads the window sees 30 and 40
    // already.
    if (OnModify) OnModify();
    // Starts as true, so with no handler, or one that leaves the flag alone, the log says "can
    // close".
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(canClose);
    FLog.push_back(canClose ? "can close" : "cannot close");
    return FModalResult;
  }

  // These four start at values other than the ones the tests expect, for example Minimized where
  // Normal is expected, so an expectation fails if the page does not call the setter.
  uint32_t Color = 0;
  TqdzWindowBorder Border = TqdzWindowBorder::None;
  TqdzWindowPosition Position = TqdzWindowPosition::Designed;
  TqdzWindowState State = TqdzWindowState::Minimized;

private:
  bool FThreadSafe;
  std::vector<std::string>& FLog;
  int FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  std::string FCaption;
  int FModalResult = 0;
  bool FVisible = false;
};

class TDialogHost : public test::RecordingHost {
public:
  // Keeps the owner's tag as it stands at the moment of the request, or -1 without an owner. The
  // tag is also the signal for the window kind: 318 yields a thread-safe window, any other value a
  // plain one.
  std::unique_ptr<TqdzDialogWindow> CreateDialogWindow(const TComponent* Owner) override {
    Tags.push_back(Owner ? Owner->Tag() : -1);
    auto window = std::make_unique<TRecordingDialogWindow>(Owner && Owner->Tag() == 318, Log);
    // A plain pointer, as ownership goes to the caller. It dangles once the caller frees the
    // window, so a test may read an entry only while its window is alive.
    Windows.push_back(window.get());
    return window;
  }
  std::vector<intptr_t> Tags;
  std::vector<TRecordingDialogWindow*> Windows;
  std::vector<std::string> Log;
};

// A control with a log and, when asked, a caption.
class TTestControl : public TqdzControl {
public:
  // The flag decides what HasCaption answers; SetCaption itself stores the text either way, so
  // ignoring a caption is left to the dialog control that wraps this one.
  explicit TTestControl(bool ACaption) : FHasCaption(ACaption) {}
  void SetBounds(int ALeft, int ATop, int AWidth, int AHeight) override { Bounds = {ALeft, ATop, AWidth, AHeight}; }
  void SetVisible(bool Value) override { Shown = Value; }
  bool Enabled() const override { return FEnabled; }
  void SetEnabled(bool Value) override { FEnabled = Value; }
  bool CanFocus() const override { return FCanFocus; }
  void SetCanFocus(bool Value) override { FCanFocus = Value; }
  bool HasCaption() const override { return FHasCaption; }
  std::string Caption() const override { return FCaption; }
  void SetCaption(const std::string& Value) override { FCaption = Value; }
  bool IsTextControl() const override { return true; }
  void SetFont(const TqdzFont& Font) override { FontName = Font.Name(); }
  void SetParentControl(TqdzControl* Parent) override { ParentControl = Parent; }
  void SetParentWindow(TqdzDialogWindow* Window) override { ParentWindow = Window; }
  // Notes the rectangle and leaves the canvas untouched, so the placement can be checked without
  // depending on what a real control would paint.
  void PaintTo(TCanvas&, const TRectF& R) override { Painted.push_back(R); }

  std::vector<int> Bounds;
  bool Shown = true;
  std::string FontName;
  TqdzControl* ParentControl = nullptr;
  TqdzDialogWindow* ParentWindow = nullptr;
  std::vector<TRectF> Painted;

private:
  bool FHasCaption;
  bool FEnabled = true;
  bool FCanFocus = true;
  std::string FCaption;
};

class TqdzButtonControl : public TqdzDialogControl {
public:
  explicit TqdzButtonControl(TComponent* AOwner = nullptr, bool ACaption = true) : TqdzDialogControl(AOwner) {
    // The wrapped control is made here, so it exists before a test sets a parent, bounds or font.
    FControl = std::make_unique<TTestControl>(ACaption);
  }
  std::string ClassName() const override { return "TqdzButtonControl"; }
  // The unchecked cast holds because the constructor puts a TTestControl in place. Putting another
  // kind of control there would make this undefined behaviour.
  TTestControl& Test() const { return *static_cast<TTestControl*>(Control()); }
};

class DialogPages : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
  }
  // Declared before Report and therefore destroyed after it, so windows freed along with the
  // report can still write to the host's log.
  TDialogHost Host;
  std::unique_ptr<TqdzReport> Report;
};

TEST_F(DialogPages, APageGetsItsWindowFromTheHostWithItsSettings) {
  auto* page = new TqdzDialogPage(Report.get());
  // The constructor alone has asked for the window. This must stop the test on failure, because
  // the next line takes element 0.
  ASSERT_EQ(Host.Windows.size(), 1u);
  TRecordingDialogWindow& window = *Host.Windows[0];
  EXPECT_EQ(page->Form(), &window);
  EXPECT_FALSE(window.ThreadSafe());
  EXPECT_EQ(window.Color, 0xFFF5F5F5u);
  EXPECT_EQ(window.Position, TqdzWindowPosition::ScreenCenter);
  EXPECT_EQ(page->Font()->Name(), "Tahoma");
  EXPECT_EQ(page->Font()->Size(), 8);
  // The page has not given the window a size yet: 0 - 16 = -16.
  EXPECT_EQ(page->ClientWidth(), -TRecordingDialogWindow::kFrameWidth);
  EXPECT_EQ(page->GetDescription(), "obDlgPage");
  page->SetCaption("Per\xC3\xADodo");
  EXPECT_EQ(window.Caption(), "Per\xC3\xADodo");
  // Fractions are rounded, not cut off: 10.6 becomes 11 on the window.
  page->SetLeft(10.6);
  EXPECT_EQ(window.Left(), 11);

  // Set before the second page is built, because the kind of window is settled during
  // construction.
  Report->EngineOptions()->SetEnableThreadSafe(true);
  auto* safe = new TqdzDialogPage(Report.get());
  safe->SetTag(5);
  // The host saw 318 while the page was being constructed. The 5 came later and so does not appear
  // here, yet it is the tag the page keeps.
  EXPECT_EQ(Host.Tags, (std::vector<intptr_t>{0, 318}));
  EXPECT_TRUE(Host.Windows[1]->ThreadSafe());
  EXPECT_EQ(safe->Tag(), 5);
}

TEST_F(DialogPages, ClientAndOuterSizesFollowTheWindow) {
  auto* page = new TqdzDialogPage(Report.get());
  // Setting the client width moves the outer one: 300 + 16 = 316.
  page->SetClientWidth(300);
  EXPECT_EQ(page->Width(), 300 + TRecordingDialogWindow::kFrameWidth);
  EXPECT_EQ(page->ClientWidth(), 300);
  // The window gets the rounded 200, and the client height follows as 200 - 39 = 161.
  page->SetHeight(200.4);
  EXPECT_EQ(page->Form()->Height(), 200);
  EXPECT_EQ(page->ClientHeight(), 200 - TRecordingDialogWindow::kFrameHeight);

  // While loading, a stored size leaves a client size already read, and a
  // client size larger than the page is ignored.
  page->SetIsLoading(true);
  // The page takes the new 500 while its window stays at 316.
  page->SetWidth(500);
  EXPECT_EQ(page->Width(), 500);
  EXPECT_EQ(page->Form()->Width(), 300 + TRecordingDialogWindow::kFrameWidth);
  // 900 exceeds the page's height of about 200, so the window is left as it was.
  page->SetClientHeight(900);
  EXPECT_EQ(page->Form()->Height(), 200);
  page->SetIsLoading(false);
}

TEST_F(DialogPages, ATemplateKeepsTheClientSize) {
  auto* page = new TqdzDialogPage(Report.get());
  page->SetName("DialogPage1");
  page->SetClientWidth(320);
  page->SetClientHeight(240);
  TStringStream stream;
  Report->SaveToStream(stream);
  auto loaded = std::make_unique<TqdzReport>();
  // Saving leaves the position at the end of the data; without the rewind the load would find
  // nothing.
  stream.SetPosition(0);
  loaded->LoadFromStream(stream);
  auto* copy = dynamic_cast<TqdzDialogPage*>(loaded->FindObject("DialogPage1"));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ClientWidth(), 320);
  EXPECT_EQ(copy->ClientHeight(), 240);
  // The outer width comes out right as well: 320 + 16 = 336.
  EXPECT_EQ(copy->Width(), 320 + TRecordingDialogWindow::kFrameWidth);
}

TEST_F(DialogPages, ShowingAPageConnectsItsEventsAndTakesTheWindowsBounds) {
  auto* page = new TqdzDialogPage(Report.get());
  auto* button = new TqdzButtonControl(Report.get());
  button->SetParent(page);
  std::vector<TObject*> activated;
  // The handler sits on the button, but the sender it receives is the page: activating the window
  // is passed on to the objects the page holds.
  button->OnActivate = [&activated](TObject* Sender) { activated.push_back(Sender); };
  page->SetBorderStyle(TqdzWindowBorder::Single);
  // The window is shown beforehand so that the log can prove ShowModal hides a visible window
  // before running it modally.
  page->Form()->Show();
  // The test window returns the result it already holds, so it has to be set before ShowModal.
  page->SetModalResult(1);
  EXPECT_EQ(page->ShowModal(), 1);
  TRecordingDialogWindow& window = *Host.Windows[0];
  EXPECT_EQ(window.Border, TqdzWindowBorder::Single);
  EXPECT_EQ(window.State, TqdzWindowState::Normal);
  EXPECT_EQ(activated, (std::vector<TObject*>{page}));
  // The page takes over the place the window moved itself to during ShowModal.
  EXPECT_EQ(page->Left(), 30);
  EXPECT_EQ(page->Top(), 40);
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"shown", "hidden", "modal", "can close"}));
}

TEST_F(DialogPages, UpdateClientRectAsksATemporaryWindow) {
  auto* page = new TqdzDialogPage(Report.get());
  page->SetWidth(216);
  page->SetHeight(139);
  page->UpdateClientRect();
  // The page's window and the temporary one.
  ASSERT_EQ(Host.Windows.size(), 2u);
  EXPECT_EQ(page->ClientWidth(), 200);
  EXPECT_EQ(page->ClientHeight(), 100);
  // One "window freed" means the temporary window is gone while the page's own is still alive. The
  // client size has to be read between showing and freeing it.
  EXPECT_EQ(Host.Log, (std::vector<std::string>{"shown", "hidden", "closed", "window freed"}));
}

TEST_F(DialogPages, WithoutAHostAPageKeepsItsSettingsOnly) {
  test::RecordingHost headless;
  qdzSetHostServices(nullptr);
  auto* page = new TqdzDialogPage(Report.get());
  EXPECT_EQ(page->Form(), nullptr);
  // With no window there is no frame to add or take away, so the client width of 120 and the outer
  // width of 50 stand side by side unrelated.
  page->SetClientWidth(120);
  page->SetWidth(50);
  EXPECT_EQ(page->ClientWidth(), 120);
  EXPECT_EQ(page->Width(), 50);
  // Without a window nothing runs, and the modal result is 0.
  EXPECT_EQ(page->ShowModal(), 0);
}

TEST_F(DialogPages, ADialogComponentIsAFixedIcon) {
  TqdzDataSet data(Report.get());
  data.SetName("qdzDBDataset1");
  EXPECT_EQ(data.Width(), 28);
  data.SetWidth(100);
  // The place is accepted and the size is not: left becomes 10 while the width stays 28.
  data.SetBounds(10, 20, 50, 60);
  EXPECT_EQ(data.Width(), 28);
  EXPECT_EQ(data.Left(), 10);
  EXPECT_FALSE(data.ComponentStyle() & qdzStyle(csPreviewVisible));
  TRecordingBitmap bitmap(200, 200);
  // Scale 2 and offset 100 are passed on purpose: the icon is expected at its plain coordinates,
  // 10 + 28 = 38 and 20 + 28 = 48, so neither is applied.
  data.Draw(bitmap.Canvas(), 2, 2, 100, 100);
  const std::vector<TRecordedCall>& calls = bitmap.Recording().Calls;
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].Op, "FillPath");
  EXPECT_EQ(calls[0].Color, 0xFFF5F5F5u);
  EXPECT_EQ(calls[0].Path.GetBounds(), (TRectF{10, 20, 38, 48}));
  EXPECT_EQ(calls[1].Color, 0xFF000000u);
  EXPECT_EQ(calls[2].Color, 0xFFC0C0C0u);
  // The inner shape lies one unit inside the outer one on every side.
  EXPECT_EQ(calls[2].Path.GetBounds(), (TRectF{11, 21, 37, 47}));
  EXPECT_EQ(calls.back().Op, "FillText");
  EXPECT_EQ(calls.back().Text, "qdzDBDataset1");
  EXPECT_EQ(calls.back().FontFamily, "Tahoma");
  // The name is written below the icon, whose lower edge is at 48.
  EXPECT_GE(calls.back().Origin.Y, 52);
}

TEST_F(DialogPages, AControlFollowsTheObjectAndHasACaptionOnlyThroughItsInterface) {
  auto* page = new TqdzDialogPage(Report.get());
  auto* button = new TqdzButtonControl(Report.get());
  button->CreateUniqueName();
  // The name is built from the class name without its prefix and the ending "Control", plus a
  // number.
  EXPECT_EQ(button->Name(), "Button1");
  button->SetParent(page);
  // A control placed directly on a page is attached to the page's window; one placed in another
  // dialog control is attached to that control instead, as checked for inner below.
  EXPECT_EQ(button->Test().ParentWindow, page->Form());
  auto* inner = new TqdzButtonControl(Report.get(), false);
  inner->SetParent(button);
  EXPECT_EQ(inner->Test().ParentControl, button->Control());
  button->SetBounds(1.4, 2.6, 80, 24);
  // The wrapped control works in whole units, so 1.4 becomes 1 and 2.6 becomes 3. The object
  // itself keeps the fractions, which the painting check at the end depends on.
  EXPECT_EQ(button->Test().Bounds, (std::vector<int>{1, 3, 80, 24}));
  button->SetVisible(false);
  EXPECT_FALSE(button->Test().Shown);
  button->SetEnabled(false);
  EXPECT_FALSE(button->Enabled());
  button->SetTabStop(false);
  EXPECT_FALSE(button->Test().CanFocus());
  button->SetCaption("OK");
  EXPECT_EQ(button->Caption(), "OK");
  // This control reports no caption, so the text is dropped and reads back empty.
  inner->SetCaption("ignored");
  EXPECT_EQ(inner->Caption(), "");
  // The test control offers nothing for hints, so the hint set here is not kept.
  button->SetHint("x");
  EXPECT_EQ(button->Hint(), "");
  EXPECT_FALSE(button->ShowHint());
  TqdzFont font;
  font.SetName("Verdana");
  button->SetFont(&font);
  EXPECT_EQ(button->Test().FontName, "Verdana");

  TRecordingBitmap bitmap(100, 100);
  bitmap.Canvas().SetMatrix(TMatrix::Translation(5, 7));
  inner->SetBounds(2, 3, 10, 20);
  inner->Draw(bitmap.Canvas(), 1, 1, 0, 0);
  ASSERT_EQ(inner->Test().Painted.size(), 1u);
  // The button's place, the control's, the canvas's translation.
  const TRectF painted = inner->Test().Painted[0];
  // Built from the button's unrounded left, 1.4 + 2 + 5 = 8.4. Using the rounded 1 of the wrapped
  // control would give 8.
  EXPECT_FLOAT_EQ(painted.Left, 1.4F + 2 + 5);
  EXPECT_FLOAT_EQ(painted.Top, 2.6F + 3 + 7);
  EXPECT_FLOAT_EQ(painted.Right, 1.4F + 2 + 5 + 10);
  EXPECT_FLOAT_EQ(painted.Bottom, 2.6F + 3 + 7 + 20);
}

}  // namespace
}  // namespace quil
