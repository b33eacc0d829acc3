// The smaller controls driven as a user would: tracks, scroll bars, the
// dial, the switch, the expander and the speed button by mouse and keys;
// the image control's picture read back from the screen.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDial>
#include <QImage>
#include <QScrollBar>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <cmath>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"
#include "platform/ui/StyledControls.h"
#include "platform/ui/Tracks.h"
#include "tests/common/Errors.h"
#include "tests/common/SteppedAnimations.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using StyledControlsTest = UiTest;

// Where the thumb of a slider or scroll bar is, in its own coordinates.
QRect ThumbOf(QAbstractSlider* Slider) {
  // The option is filled by hand because initStyleOption is protected in Qt's sliders and scroll
  // bars. The style computes the rectangle from the current range and position, so callers must
  // ask again after the value changes.
  QStyleOptionSlider option;
  option.initFrom(Slider);
  option.orientation = Slider->orientation();
  option.minimum = Slider->minimum();
  option.maximum = Slider->maximum();
  option.sliderPosition = Slider->sliderPosition();
  option.sliderValue = Slider->value();
  option.singleStep = Slider->singleStep();
  option.pageStep = Slider->pageStep();
  option.upsideDown = Slider->invertedAppearance();
  // Tick marks exist only on a QSlider and can shift its handle, so they are copied before asking.
  // Anything else is taken to be a scroll bar.
  if (auto* slider = qobject_cast<QSlider*>(Slider)) {
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    return Slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, Slider);
  }
  return Slider->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, Slider);
}

// What the handlers saw, one line each.
struct StyleEventLog {
  std::vector<std::string> Lines;
  // The handler keeps a pointer to this log, so the log must stay in place while events can
  // arrive. Detail runs when the event does, so the line shows the value at that moment; without
  // Detail the line is just What.
  TNotifyEvent Note(std::string What, std::function<std::string()> Detail = {}) {
    return [this, What, Detail](TObject*) { Lines.push_back(Detail ? What + " " + Detail() : What); };
  }
};

std::string Number(double Value) {
  std::string text = std::to_string(Value);
  // std::to_string writes six decimals, so 100 arrives as "100.000000". Stripping zeros stops at
  // the point, which keeps the zeros of 100 itself, and the next line drops the point.
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text;
}

TEST_F(StyledControlsTest, TrackValuesKeepToTheRangeAndTheSteps) {
  // With Frequency 0 the slider counts thousandths of the range: 37.3 in 0..100 is position 373.
  // Otherwise it counts steps from Min: 7.6 by 3 is 2.53 steps, rounded to 3, so the value is 9.
  // Max is a stop even off the grid: 0..10 by 3 stops at 0, 3, 6, 9 and 10, so 9.6 goes to 10 at
  // position 4 and 9.4 to 9.
  struct Case {
    double Min, Max, Frequency, Set, Expected;
    int Position;  // of the slider, in its steps
  } cases[] = {
      {0, 100, 0, 37.3, 37.3, 373}, {0, 100, 0, 150, 100, 1000}, {0, 100, 0, -5, 0, 0},     {0, 10, 1, 3.4, 3, 3},
      {0, 10, 3, 7.6, 9, 3},        {0, 10, 3, 10, 10, 4},       {-1, 1, 0.5, 0.3, 0.5, 3}, {5, 5, 0, 9, 5, 0},
      {0, 1, 0, 0.25, 0.25, 250},   {0, 10, 2, 1e300, 10, 5},    {0, 10, 3, 9.6, 10, 4},    {0, 10, 3, 9.4, 9, 3},
  };
  for (const Case& c : cases) {
    TTrackBar track;
    track.SetMax(c.Max);
    track.SetMin(c.Min);
    track.SetFrequency(c.Frequency);
    track.SetValue(c.Set);
    EXPECT_EQ(track.Value(), c.Expected) << c.Min << ".." << c.Max << " by " << c.Frequency << " set " << c.Set;
    EXPECT_EQ(static_cast<QSlider*>(track.Widget())->value(), c.Position) << c.Set;
  }
  // A narrower range takes the value along; a wider one leaves it.
  TTrack track;
  track.SetValue(80);
  track.SetMax(50);
  EXPECT_EQ(track.Value(), 50);
  track.SetMax(200);
  EXPECT_EQ(track.Value(), 50);
  // A minimum above the maximum pushes the maximum up with it, and a range of 300..300 leaves the
  // value one place to be.
  track.SetMin(300);
  EXPECT_EQ(track.Min(), 300);
  EXPECT_EQ(track.Max(), 300);
  EXPECT_EQ(track.Value(), 300);
}

TEST_F(StyledControlsTest, TrackKeysAndDraggingRunTheEvents) {
  TForm form;
  TTrackBar track(form);
  track.SetBounds(10, 10, 200, 30);
  StyleEventLog log;
  track.OnChange = log.Note("change", [&] { return Number(track.Value()); });
  track.OnTracking = log.Note("tracking");
  ShowActive(form);
  auto* slider = static_cast<QSlider*>(track.Widget());
  // Arrows move by a hundredth of the range, pages by a tenth.
  QTest::keyClick(slider, Qt::Key_Right);
  QTest::keyClick(slider, Qt::Key_PageUp);
  QTest::keyClick(slider, Qt::Key_Left);
  // From 0 in the 0..100 range the track starts with: +1, +10, -1. Keys raise OnChange alone; a
  // tracking line here would fail the comparison.
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"change 1", "change 11", "change 10"}));
  EXPECT_EQ(track.Value(), 10);

  // Dragging the thumb to the far end: the value follows it.
  for (const bool tracking : {true, false}) {
    log.Lines.clear();
    track.SetValue(0);
    // SetValue(0) itself logs a change, from 10 in the first round and from 100 in the second, so
    // the log is emptied again to hold the drag alone.
    log.Lines.clear();
    track.SetTracking(tracking);
    // Measured after the value is back at 0; with the thumb's earlier place the press would miss
    // it.
    const QPoint from = ThumbOf(slider).center();
    QTest::mousePress(slider, Qt::LeftButton, {}, from);
    // The last x falls between width and width + 19, past the right edge, so the drag ends at the
    // maximum.
    for (int x = from.x() + 20; x < slider->width() + 20; x += 20) {
      QMouseEvent move(QEvent::MouseMove, QPointF(x, from.y()), slider->mapToGlobal(QPointF(x, from.y())), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(slider, &move);
    }
    // The value has reached 100 before the release in both rounds: turning tracking off delays
    // OnChange, not Value().
    EXPECT_EQ(track.Value(), 100) << tracking;
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() - 1, from.y()));
    ASSERT_FALSE(log.Lines.empty());
    EXPECT_EQ(log.Lines.back(), "change 100") << tracking;
    const auto count = [&](const std::string& What) {
      return std::count_if(log.Lines.begin(), log.Lines.end(), [&](const auto& l) { return l.starts_with(What); });
    };
    EXPECT_GT(count("tracking"), 1) << tracking;
    // Without tracking the change waits for the release.
    if (tracking)
      EXPECT_EQ(count("change"), count("tracking")) << tracking;
    else
      EXPECT_EQ(count("change"), 1);
  }
  // A value set by the program runs OnChange, but not the same value again.
  log.Lines.clear();
  track.SetValue(42);
  track.SetValue(42);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"change 42"}));
}

TEST_F(StyledControlsTest, ScrollBarScrollsAViewportOverItsRange) {
  TForm form;
  TScrollBar bar(form);
  bar.SetBounds(10, 10, 200, 18);
  bar.SetMax(1000);
  bar.SetViewportSize(100);
  bar.SetSmallChange(5);
  bar.SetValue(2000);
  // The view's start goes no further than the end less the view.
  EXPECT_EQ(bar.Value(), 900);
  // The limit was 1000 - 100 = 900; a larger view lowers it to 1000 - 400 = 600, and the value
  // follows without a SetValue.
  bar.SetViewportSize(400);
  EXPECT_EQ(bar.Value(), 600);
  bar.SetValue(0);
  StyleEventLog log;
  bar.OnChange = log.Note("change", [&] { return Number(bar.Value()); });
  ShowActive(form);
  auto* scroll = static_cast<QScrollBar*>(bar.Widget());
  // The arrow at the right end, then the groove beyond the thumb, then a key.
  QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(scroll->width() - 4, scroll->height() / 2));
  // The thumb is looked up after the arrow click has moved it. A groove click moves by a whole
  // view, 5 + 400 = 405, and End goes to the limit of 600.
  QTest::mouseClick(scroll, Qt::LeftButton, {}, QPoint(ThumbOf(scroll).right() + 10, scroll->height() / 2));
  QTest::keyClick(scroll, Qt::Key_End);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{"change 5", "change 405", "change 600"}));

  TSmallScrollBar small(form);
  small.SetOrientation(TOrientation::Vertical);
  EXPECT_EQ(static_cast<QScrollBar*>(small.Widget())->orientation(), Qt::Vertical);
  EXPECT_LT(small.Height(), bar.Height());
}

TEST_F(StyledControlsTest, SwitchDialExpanderAndSpeedButtonAnswerTheMouseAndKeys) {
  TForm form;
  TSwitch toggle(form);
  TArcDial dial(form);
  TExpander expander(form);
  TSpeedButton speed(form);
  TLabel inside(form);
  inside.SetParent(&expander);
  inside.SetAlign(TAlignLayout::Client);
  toggle.SetBounds(10, 10, 60, 30);
  dial.SetBounds(10, 50, 80, 80);
  expander.SetBounds(100, 10, 200, 150);
  speed.SetBounds(10, 150, 60, 24);
  expander.SetText("Detalhes");
  speed.SetText("Salvar");
  StyleEventLog log;
  toggle.OnChange = log.Note("change");
  toggle.OnSwitch = log.Note("switch", [&] { return std::to_string(toggle.IsChecked()); });
  dial.OnChange = log.Note("dial", [&] { return Number(dial.Value()); });
  expander.OnCheckChange = log.Note("expanded", [&] { return std::to_string(expander.IsExpanded()); });
  speed.OnClick = log.Note("click");
  ShowActive(form);

  QTest::mouseClick(toggle.Widget(), Qt::LeftButton, {}, QPoint(8, 15));
  QTest::keyClick(dial.Widget(), Qt::Key_Up);
  QTest::keyClick(dial.Widget(), Qt::Key_PageUp);
  QTest::mouseClick(speed.Widget(), Qt::LeftButton);
  EXPECT_TRUE(inside.ParentedVisible());
  // The part that answers clicks is a tool button inside the expander's widget. findChild searches
  // all levels by type, so a tool button added to the content could be found instead.
  QWidget* header = expander.Widget()->findChild<QToolButton*>();
  QTest::mouseClick(header, Qt::LeftButton);
  // Collapsed, only the 25 of the header remain; the earlier 150 has to be remembered, as the
  // second click restores it.
  EXPECT_EQ(expander.Height(), 25);
  EXPECT_FALSE(inside.ParentedVisible());
  QTest::mouseClick(header, Qt::LeftButton);
  // One click on the switch runs OnChange and then OnSwitch. On the dial, Up adds 1 and PageUp 15,
  // giving 1 and 16.
  EXPECT_EQ(log.Lines,
            (std::vector<std::string>{"change", "switch 1", "dial 1", "dial 16", "click", "expanded 0", "expanded 1"}));
  // Expanded again, it has its height back and its content fills it.
  EXPECT_EQ(expander.Height(), 150);
  EXPECT_TRUE(inside.ParentedVisible());
  // Child bounds count from the content area, not the expander's top: 150 less the header's 25
  // leaves 125.
  EXPECT_EQ(inside.Bounds(), (TBounds{0, 0, 200, 125}));
  EXPECT_EQ(expander.Text(), "Detalhes");

  // A press on the dial turns it to where the mouse is.
  log.Lines.clear();
  QTest::mouseClick(dial.Widget(), Qt::LeftButton, {}, QPoint(40, 75));
  ASSERT_EQ(log.Lines.size(), 1u);
  // std::remainder brings the angle into -180..180, so 359 counts as -1 and both sides of the full
  // turn pass.
  EXPECT_NEAR(std::remainder(dial.Value(), 360), 0, 5);  // straight down is a whole turn
}

TEST_F(StyledControlsTest, ADialTurnsRoundAndASwitchFollowsTheProgram) {
  TArcDial dial;
  // Angles are wrapped into one turn and kept to tenths: 370 - 360 = 10, -90 + 360 = 270, and
  // 359.94 reads 359.9.
  const std::pair<double, double> angles[] = {{45, 45},        {370, 10}, {-90, 270},
                                              {359.94, 359.9}, {720, 0},  {12.34, 12.3}};
  for (const auto& [set, read] : angles) {
    dial.SetValue(set);
    EXPECT_NEAR(dial.Value(), read, 1e-9) << set;
  }
  TSwitch toggle;
  int switched = 0;
  toggle.OnSwitch = [&](TObject*) { ++switched; };
  toggle.SetIsChecked(true);
  toggle.SetIsChecked(true);
  toggle.SetIsChecked(false);
  // The second true changes nothing, so only the first true and the false are counted.
  EXPECT_EQ(switched, 2);
  // A speed button that stays pressed is pressed by a click and let go by
  // the next; one that does not cannot be pressed.
  TSpeedButton speed;
  speed.SetIsPressed(true);
  EXPECT_FALSE(speed.IsPressed());
  speed.SetStaysPressed(true);
  static_cast<QAbstractButton*>(speed.Widget())->click();
  EXPECT_TRUE(speed.IsPressed());
  static_cast<QAbstractButton*>(speed.Widget())->click();
  EXPECT_FALSE(speed.IsPressed());
}

TEST_F(StyledControlsTest, StandInsOfferOnlyWhatTheirWidgetHas) {
  TStatusBar status;
  TToolBar tools;
  TSizeGrip grip;
  TSplitter splitter;
  TThumb thumb;
  TCalloutPanel callout;
  TPathLabel path;
  TAniIndicator activity;
  // These setters can be called on each control through the common base; one whose widget has no
  // text, value or check must keep the defaults and raise no OnChange.
  for (TWidgetControl* control :
       std::vector<TWidgetControl*>{&status, &tools, &grip, &splitter, &thumb, &callout, &path, &activity}) {
    int changes = 0;
    control->OnChange = [&](TObject*) { ++changes; };
    control->SetText("texto");
    control->SetValue(5);
    control->SetIsChecked(true);
    EXPECT_EQ(control->Text(), "") << control->ClassName();
    EXPECT_EQ(control->Value(), 0) << control->ClassName();
    EXPECT_FALSE(control->IsChecked()) << control->ClassName();
    EXPECT_EQ(changes, 0) << control->ClassName();
  }
  TExpanderButton button;
  button.SetText("Mais");
  button.SetIsChecked(true);
  EXPECT_EQ(button.Text(), "Mais");
  EXPECT_TRUE(button.IsChecked());
  EXPECT_EQ(static_cast<QToolButton*>(button.Widget())->arrowType(), Qt::DownArrow);
}

TEST_F(StyledControlsTest, BarsAndPanelsPlaceTheirAlignedChildren) {
  TForm form;
  TStatusBar status(form);
  TToolBar tools(form);
  TCalloutPanel callout(form);
  status.SetAlign(TAlignLayout::Bottom);
  tools.SetAlign(TAlignLayout::Top);
  callout.SetAlign(TAlignLayout::Client);
  TLabel message(status);
  message.SetAlign(TAlignLayout::Client);
  TSpeedButton save(tools);
  save.SetAlign(TAlignLayout::Left);
  TLabel note(callout);
  note.SetAlign(TAlignLayout::Bottom);
  ShowActive(form, 400, 300);
  // Bottom and Top take their heights, 22 and 40, and Client gets the rest: 300 - 22 - 40 = 238,
  // starting at 40. The children's bounds below count from their own parent.
  EXPECT_EQ(status.Bounds(), (TBounds{0, 278, 400, 22}));
  EXPECT_EQ(tools.Bounds(), (TBounds{0, 0, 400, 40}));
  EXPECT_EQ(callout.Bounds(), (TBounds{0, 40, 400, 238}));
  EXPECT_EQ(message.Bounds(), (TBounds{0, 0, 400, 22}));
  EXPECT_EQ(save.Bounds().Height, 40);
  EXPECT_EQ(note.Bounds().Top + note.Height(), 238);
  form.SetClientWidth(500);
  EXPECT_EQ(message.Width(), 500);
}

TEST_F(StyledControlsTest, TheActivityIndicatorMovesWhileEnabledAndShown) {
  // Declared first, so the stepped clock is in place before the indicator exists and goes away
  // after it.
  SteppedAnimations clock;
  TForm form;
  TAniIndicator activity(form);
  EXPECT_FALSE(activity.Animating());
  ShowActive(form);
  for (const TAniIndicatorStyle style : {TAniIndicatorStyle::Linear, TAniIndicatorStyle::Circular}) {
    activity.SetStyle(style);
    EXPECT_TRUE(activity.Animating());
    const int before = activity.Frames();
    clock.Step(400);
    // A frame falls every 80 of the clock: 400 / 80 = 5. The later Step(80) gives one more, enough
    // to change the picture.
    EXPECT_EQ(activity.Frames(), before + 5);
    const QImage first = activity.Widget()->grab().toImage();
    clock.Step(80);
    EXPECT_NE(activity.Widget()->grab().toImage(), first);
  }
  activity.SetEnabled(false);
  EXPECT_FALSE(activity.Animating());
  const int stopped = activity.Frames();
  clock.Step(400);
  EXPECT_EQ(activity.Frames(), stopped);
  activity.SetEnabled(true);
  EXPECT_TRUE(activity.Animating());
  activity.SetVisible(false);
  EXPECT_FALSE(activity.Animating());
}

// Pixels of a control as it shows on screen.
QImage Shown(TControl& Control) { return Control.Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32); }

TEST_F(StyledControlsTest, TheImageControlShowsItsBitmapAndTellsOfChanges) {
  TForm form;
  TImageControl image(form);
  // A 20x10 picture in 100x50 is scaled by 5 and fills the control, so screen x 20 shows picture x
  // 4 (red) and x 80 shows 16 (blue).
  image.SetBounds(0, 0, 100, 50);
  std::vector<std::string> changes;
  image.OnChange = [&](TObject*) {
    changes.push_back(std::to_string(image.Bitmap().Width()) + "x" + std::to_string(image.Bitmap().Height()));
  };
  ShowActive(form);
  // Red on the left half, blue on the right.
  std::unique_ptr<TBitmap> picture = NewQtBitmap(20, 10);
  picture->Clear(0xFFFF0000);
  picture->ClearRect(TRectF{10, 0, 20, 10}, 0xFF0000FF);
  image.SetBitmap(picture.get());
  EXPECT_EQ(changes, (std::vector<std::string>{"20x10"}));
  QImage shown = Shown(image);
  EXPECT_EQ(shown.pixel(20, 25), 0xFFFF0000u);
  EXPECT_EQ(shown.pixel(80, 25), 0xFF0000FFu);

  // Drawing in a scene tells once, at its end; outside one at once.
  changes.clear();
  TCanvas& canvas = image.Bitmap().Canvas();
  canvas.BeginScene();
  canvas.Fill().SetColor(0xFF00FF00);
  canvas.FillRect(TRectF{0, 0, 20, 10}, 0, 0, AllCorners, 1, TCornerType::Round);
  canvas.FillRect(TRectF{0, 0, 5, 5}, 0, 0, AllCorners, 1, TCornerType::Round);
  EXPECT_TRUE(changes.empty());
  canvas.EndScene();
  EXPECT_EQ(changes.size(), 1u);
  EXPECT_EQ(Shown(image).pixel(50, 25), 0xFF00FF00u);
  image.Bitmap().Clear(0xFF000000);
  image.Bitmap().Rotate(90);
  image.Bitmap().FlipHorizontal();
  image.Bitmap().SetSize(4, 4);
  // The first entry comes from EndScene; then Clear, Rotate, FlipHorizontal and SetSize add one
  // each. Rotating by 90 turns 20x10 into 10x20.
  EXPECT_EQ(changes, (std::vector<std::string>{"20x10", "20x10", "10x20", "10x20", "4x4"}));
  // All transparent now: the form shows through.
  EXPECT_EQ(QColor(Shown(form).pixel(50, 25)), form.Widget()->palette().color(QPalette::Window));

  // A picture that fails to load leaves the one there; none clears it.
  changes.clear();
  // The failed load must also stay silent: the list checked at the end holds only the 0x0 left by
  // clearing.
  EXPECT_THROW(image.Bitmap().LoadFromBytes("not a picture", "x"), EInvalidGraphic);
  EXPECT_EQ(image.Bitmap().Width(), 4);
  image.SetBitmap(nullptr);
  EXPECT_TRUE(image.Bitmap().IsEmpty());
  EXPECT_EQ(changes, (std::vector<std::string>{"0x0"}));
}

TEST_F(StyledControlsTest, APathLabelFillsItsShape) {
  TForm form;
  TPathLabel label(form);
  label.SetBounds(0, 0, 40, 40);
  // A square with a square hole (drawn the other way round).
  label.SetData("M0 0 L10 0 L10 10 L0 10 Z M3 3 L3 7 L7 7 L7 3 Z");
  ShowActive(form);
  // The 10x10 path is stretched to 40x40, four pixels a unit. (4, 4) is path point (1, 1), inside
  // the square; (20, 20) is (5, 5), in the hole, which spans 12 to 28. The opposite directions
  // leave the hole open under either fill rule.
  const QImage shown = Shown(label);
  const QColor text = label.Widget()->palette().color(QPalette::WindowText);
  EXPECT_EQ(QColor(shown.pixel(4, 4)), text);
  EXPECT_NE(QColor(shown.pixel(20, 20)), text);
  const std::string kept = label.Data();
  EXPECT_THROW(label.SetData("not a path"), EInvalidGraphic);
  EXPECT_EQ(label.Data(), kept);
}

}  // namespace
}  // namespace quil::test
