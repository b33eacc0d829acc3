/*
 * Puts several small controls on Qt widgets. A constructor builds the widget, hands it to TControl
 * and connects its signals through CallHandler to the control's events. TWidgetControl works from
 * a record of parts: Make notes which widget holds the text, the check and the value, and the
 * accessors use whichever part is there, a null one meaning that the control lacks that feature.
 * The image control instead owns a bitmap whose canvas and setters report changes back to it.
 * Custom painting sits in small QWidget subclasses that the controls reach by static_cast, so a
 * control and its widget class must be changed together.
 */
#include "platform/ui/StyledControls.h"

#include <QCheckBox>
#include <QDial>
#include <QEvent>
#include <QFrame>
#include <QPainter>
#include <QPainterPath>
#include <QSizeGrip>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <utility>

#include "platform/ui/Forms.h"
#include "platform/ui/detail/QtCanvas.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

// --- TSpeedButton -----------------------------------------------------------

TSpeedButton::TSpeedButton(TControl* Parent) : TControl(Parent, new QToolButton(ParentWidgetOf(Parent))) {
  auto* button = static_cast<QToolButton*>(Widget());
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->resize(23, 22);
  // The button is also the connection's context object, so the connection ends with the widget. A
  // user's click goes through CallHandler; a direct call to Click from the program does not.
  QObject::connect(button, &QToolButton::clicked, button, [this] { CallHandler([this] { Click(); }); });
}

std::string TSpeedButton::Text() const { return FromQ(static_cast<QToolButton*>(Widget())->text()); }

void TSpeedButton::SetText(std::string_view Value) { static_cast<QToolButton*>(Widget())->setText(ToQ(Value)); }

bool TSpeedButton::StaysPressed() const { return static_cast<QToolButton*>(Widget())->isCheckable(); }

void TSpeedButton::SetStaysPressed(bool Value) { static_cast<QToolButton*>(Widget())->setCheckable(Value); }

bool TSpeedButton::IsPressed() const { return static_cast<QToolButton*>(Widget())->isChecked(); }

// Qt ignores setChecked(true) on a button that is not checkable, so SetStaysPressed(true) has to
// come first. Setting the state this way emits no clicked signal, so OnClick does not run.
void TSpeedButton::SetIsPressed(bool Value) { static_cast<QToolButton*>(Widget())->setChecked(Value); }

void TSpeedButton::Click() {
  if (OnClick) OnClick(this);
}

// --- TImageControl ----------------------------------------------------------

namespace ui {

// The canvas of an image control's bitmap: what is drawn in a scene is
// told once the scene ends, what is drawn outside one at once.
class TControlCanvas : public TQtCanvas {
public:
  TControlCanvas(TQtBitmap& AOwner, std::function<void()> AChanged)
      : TQtCanvas(AOwner), FChanged(std::move(AChanged)) {}

  bool BeginScene() override {
    ++FScenes;
    return TQtCanvas::BeginScene();
  }
  void EndScene() override {
    TQtCanvas::EndScene();
    // Scenes may nest: with two open, the first EndScene takes the count from 2 to 1 and returns,
    // and the second takes it to 0 and goes on to report. With no scene open the count stays at 0
    // instead of turning negative.
    if (FScenes > 0 && --FScenes > 0) return;
    if (!FDrawn) return;
    // Cleared before the call because the handler may draw on this same bitmap; clearing it
    // afterwards could wipe out a mark left by that drawing.
    FDrawn = false;
    FChanged();
  }

protected:
  void DoClear(const TRectF* R, TAlphaColor Color) override {
    TQtCanvas::DoClear(R, Color);
    Drawn();
  }
  void DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) override {
    TQtCanvas::DoFillPath(Path, Brush, Opacity);
    Drawn();
  }
  void DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) override {
    TQtCanvas::DoStrokePath(Path, Stroke, Opacity);
    Drawn();
  }
  void DoDrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                    bool HighSpeed) override {
    TQtCanvas::DoDrawBitmap(Bitmap, SrcRect, DstRect, Opacity, HighSpeed);
    Drawn();
  }
  void DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush, float Opacity,
                  bool RightToLeft) override {
    TQtCanvas::DoFillText(Origin, Text, Font, Brush, Opacity, RightToLeft);
    Drawn();
  }

private:
  // Runs after the base class has painted, so a listener told at once finds the new drawing
  // already made. Inside a scene it only leaves a mark, so a hundred strokes still give a single
  // notice.
  void Drawn() {
    if (FScenes > 0)
      FDrawn = true;
    else
      FChanged();
  }

  std::function<void()> FChanged;
  int FScenes = 0;
  bool FDrawn = false;
};

// A Qt bitmap that tells its control of every change to its picture. It
// draws through a canvas of its own, ended before the picture is read or
// replaced.
class TControlBitmap : public TQtBitmap {
public:
  explicit TControlBitmap(std::function<void()> AChanged)
      : TQtBitmap(0, 0), FChanged(std::move(AChanged)), FCanvas(*this, FChanged) {}

  TCanvas& Canvas() override { return FCanvas; }
  std::vector<TAlphaColor> Pixels() const override {
    FCanvas.End();
    return TQtBitmap::Pixels();
  }
  // The setters share one order: end the drawing, change the picture, then notify. A base call
  // that throws skips the notice, so listeners hear only of changes that went through.
  void SetSize(int AWidth, int AHeight) override {
    FCanvas.End();
    TQtBitmap::SetSize(AWidth, AHeight);
    FChanged();
  }
  void SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& APixels) override {
    FCanvas.End();
    TQtBitmap::SetPixels(AWidth, AHeight, APixels);
    FChanged();
  }
  void LoadFromBytes(const std::string& Bytes, std::string_view Source) override {
    FCanvas.End();
    TQtBitmap::LoadFromBytes(Bytes, Source);
    FChanged();
  }
  std::string SaveToBytes(std::string_view Format) const override {
    FCanvas.End();
    return TQtBitmap::SaveToBytes(Format);
  }
  void Rotate(float Angle) override {
    FCanvas.End();
    TQtBitmap::Rotate(Angle);
    FChanged();
  }

  // The picture with no drawing in progress.
  const QImage& Picture() const {
    FCanvas.End();
    return Image();
  }

private:
  // Has to stay declared before FCanvas: members are built in declaration order, and the canvas is
  // given a copy of this function.
  std::function<void()> FChanged;
  // Mutable because the const readers (Pixels, SaveToBytes and Picture) must end a drawing in
  // progress before they look at the image.
  mutable TControlCanvas FCanvas;
};

}  // namespace ui

namespace {

class ImageControlWidget : public QWidget {
public:
  using QWidget::QWidget;
  // Borrowed from the TImageControl that owns the bitmap. It is null until that constructor sets
  // it and again once the destructor has begun, and a paint at such a time draws nothing.
  const ui::TControlBitmap* Bitmap = nullptr;

protected:
  void paintEvent(QPaintEvent*) override {
    if (Bitmap) ui::PaintFitted(*this, Bitmap->Picture());
  }
};

}  // namespace

TImageControl::TImageControl(TControl* Parent)
    : TControl(Parent, new ImageControlWidget(ParentWidgetOf(Parent))),
      FBitmap(std::make_unique<ui::TControlBitmap>([this] { Changed(); })) {
  auto* widget = static_cast<ImageControlWidget*>(Widget());
  widget->Bitmap = FBitmap.get();
  widget->resize(100, 100);
}

// FBitmap is a member, so it is destroyed before the TControl base. Clearing the widget's pointer
// here keeps a later paint from reading a bitmap that no longer exists.
TImageControl::~TImageControl() {
  // The bitmap goes first.
  static_cast<ImageControlWidget*>(Widget())->Bitmap = nullptr;
}

TBitmap& TImageControl::Bitmap() const { return *FBitmap; }

void TImageControl::SetBitmap(const TBitmap* Value) {
  // Giving the control its own bitmap back changes nothing and runs no OnChange.
  if (Value == FBitmap.get()) return;
  if (Value)
    FBitmap->Assign(Value);
  else
    FBitmap->SetSize(0, 0);
}

void TImageControl::Changed() {
  // update() only queues a paint, so OnChange runs before the new picture is on the screen.
  // Several changes in a row can end up in one paint, yet each of them runs OnChange.
  Widget()->update();
  if (OnChange) OnChange(this);
}

// --- TWidgetControl ---------------------------------------------------------

namespace {

// Places a container's aligned children whenever it changes size.
class Realigner : public QObject {
public:
  // The client widget owns this object as its QObject parent, so the caller can create it and keep
  // no pointer.
  Realigner(TControl& Control, QWidget* Client) : QObject(Client), FControl(Control) {
    Client->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Resize) FControl.Realign();
    // False lets the event travel on to the widget, which still has to handle its own resize.
    return false;
  }

private:
  TControl& FControl;
};

// Moves while it is enabled and shown, on the UI's animation clock: a
// block running along a groove, or a dot going round a ring.
class ActivityWidget : public QWidget {
public:
  static constexpr int kPlaces = 20;

  explicit ActivityWidget(QWidget* Parent) : QWidget(Parent), FRun(this) {
    // The clock runs from 0 to 20 in 1600 ms, 80 ms a place, and repeats without end. The closing
    // value 20 is the same place as 0, which is why the handler takes the remainder by kPlaces.
    FRun.setStartValue(0);
    FRun.setEndValue(kPlaces);
    FRun.setDuration(kPlaces * 80);
    FRun.setLoopCount(-1);
    QObject::connect(&FRun, &QVariantAnimation::valueChanged, this, [this](const QVariant& Value) {
      const int place = Value.toInt() % kPlaces;
      if (place == FPlace) return;
      // Ticks can skip places when the event loop is busy, so the distance is added rather than 1.
      // Adding kPlaces first keeps it positive across the wrap: from place 18 to place 1 gives (1
      // - 18 + 20) % 20 = 3.
      Frames += (place - FPlace + kPlaces) % kPlaces;
      FPlace = place;
      update();
    });
  }
  TAniIndicatorStyle Style = TAniIndicatorStyle::Linear;
  // How many places it has moved on.
  int Frames = 0;
  bool Animating() const { return FRun.state() == QAbstractAnimation::Running; }

protected:
  void changeEvent(QEvent* Event) override {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange) Follow();
  }
  void showEvent(QShowEvent* Event) override {
    QWidget::showEvent(Event);
    Follow();
  }
  void hideEvent(QHideEvent* Event) override {
    QWidget::hideEvent(Event);
    Follow();
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor on = palette().color(isEnabled() ? QPalette::Highlight : QPalette::Mid);
    const QColor off = palette().color(QPalette::Midlight);
    if (Style == TAniIndicatorStyle::Linear) {
      painter.fillRect(rect(), off);
      // The block starts just outside the left edge and runs out towards the right. At a width of
      // 200 it is 50 wide: place 0 puts it at -50, out of sight, place 10 at 75 and place 19 at
      // 187. The minimum of 1 keeps a block even in a widget narrower than 4 pixels.
      const int block = std::max(1, width() / 4);
      const int left = FPlace * (width() + block) / kPlaces - block;
      painter.fillRect(QRect(left, 0, block, height()), on);
      return;
    }
    constexpr int kDots = 10;
    const double side = std::min(width(), height());
    // Both are radii, chosen so that the dots just touch the edge: a side of 50 gives dots of 5 on
    // a ring of 20, which reach 25, half the side.
    const double dot = side / 10, ring = side / 2 - dot;
    painter.translate(width() / 2.0, height() / 2.0);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kDots; ++i) {
      const double angle = 2 * std::numbers::pi * i / kDots;
      // Ten dots share twenty places, so the lit dot goes round twice in one run of the clock:
      // places 3 and 13 both light dot 3.
      painter.setBrush(i == FPlace % kDots ? on : off);
      painter.drawEllipse(QPointF(ring * std::cos(angle), ring * std::sin(angle)), dot, dot);
    }
  }

private:
  // Called on each enable, show and hide event, so the clock runs only while someone can see it
  // move. Stopping leaves FPlace and Frames as they were.
  void Follow() {
    if (isEnabled() && isVisible()) {
      if (FRun.state() != QAbstractAnimation::Running) FRun.start();
    } else {
      FRun.stop();
    }
  }
  // Both a member and a QObject child of the widget. As a member it is destroyed before the
  // QWidget base and takes itself off the child list, so it is not deleted twice.
  QVariantAnimation FRun;
  int FPlace = 0;
};

// Fills its path, scaled to fit and centred, in the text's colour.
class PathWidget : public QWidget {
public:
  using QWidget::QWidget;
  TPathData Path;

protected:
  void paintEvent(QPaintEvent*) override {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const std::vector<TPathPoint>& points = Path.Points();
    for (size_t i = 0; i < points.size(); ++i) {
      const QPointF p(points[i].Point.X, points[i].Point.Y);
      switch (points[i].Kind) {
        case TPathPointKind::MoveTo:
          path.moveTo(p);
          break;
        case TPathPointKind::LineTo:
          path.lineTo(p);
          break;
        case TPathPointKind::CurveTo:
          // A curve takes three points in a row: two control points and the end point. One cut
          // short at the end of the list is left out, and the skip below ends the loop.
          if (i + 2 < points.size()) {
            path.cubicTo(p, QPointF(points[i + 1].Point.X, points[i + 1].Point.Y),
                         QPointF(points[i + 2].Point.X, points[i + 2].Point.Y));
          }
          i += 2;
          break;
        case TPathPointKind::Close:
          path.closeSubpath();
          break;
      }
    }
    const QRectF box = path.boundingRect();
    // A path without width or height has no area to fill, and would make the scale below divide by
    // zero.
    if (box.isEmpty()) return;
    const double scale = std::min(width() / box.width(), height() / box.height());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The painter applies these to a point in reverse order: move the box's corner to the origin,
    // scale, then centre. A box of 100 by 50 in a widget of 50 by 50 gets a scale of 0.5 and is
    // moved down by 12.5.
    painter.translate((width() - box.width() * scale) / 2, (height() - box.height() * scale) / 2);
    painter.scale(scale, scale);
    painter.translate(-box.topLeft());
    painter.fillPath(path, palette().color(QPalette::WindowText));
  }
};

// The arrow of an expander's button points down while it is checked.
QToolButton* MakeExpanderButton(QWidget* Parent) {
  auto* button = new QToolButton(Parent);
  button->setCheckable(true);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setArrowType(Qt::RightArrow);
  QObject::connect(button, &QToolButton::toggled, button,
                   [button](bool Checked) { button->setArrowType(Checked ? Qt::DownArrow : Qt::RightArrow); });
  return button;
}

// How high an expander's header is.
constexpr int kHeaderHeight = 25;

}  // namespace

// Static because it runs before the TControl base exists, which needs the finished widget. The
// other pointers in the result either name that same widget or one of its children, so they live
// no longer than it does.
TWidgetControl::TParts TWidgetControl::Make(TKind Kind, QWidget* Parent) {
  TParts parts;
  switch (Kind) {
    case TKind::CalloutPanel: {
      auto* frame = new QFrame(Parent);
      frame->setFrameShape(QFrame::StyledPanel);
      frame->setAutoFillBackground(true);
      parts.Widget = frame;
      break;
    }
    case TKind::StatusBar: {
      auto* bar = new QStatusBar(Parent);
      bar->setSizeGripEnabled(false);
      bar->resize(200, 22);
      parts.Widget = bar;
      break;
    }
    case TKind::ToolBar: {
      auto* bar = new QToolBar(Parent);
      bar->setMovable(false);
      bar->resize(200, 40);
      parts.Widget = bar;
      break;
    }
    case TKind::SizeGrip: {
      auto* grip = new QSizeGrip(Parent);
      grip->resize(16, 16);
      parts.Widget = grip;
      break;
    }
    case TKind::Splitter: {
      auto* line = new QFrame(Parent);
      line->setFrameShape(QFrame::VLine);
      line->setFrameShadow(QFrame::Sunken);
      line->setCursor(Qt::SplitHCursor);
      line->resize(5, 100);
      parts.Widget = line;
      break;
    }
    case TKind::Thumb: {
      auto* knob = new QFrame(Parent);
      knob->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
      knob->setAutoFillBackground(true);
      knob->resize(20, 20);
      parts.Widget = knob;
      break;
    }
    case TKind::Switch: {
      auto* box = new QCheckBox(Parent);
      box->resize(78, 32);
      parts.Widget = box;
      // Text is left null, so SetText does nothing here even though a check box could show a
      // caption.
      parts.Check = box;
      break;
    }
    case TKind::AniIndicator: {
      auto* activity = new ActivityWidget(Parent);
      activity->resize(50, 50);
      parts.Widget = activity;
      break;
    }
    case TKind::ArcDial: {
      auto* dial = new QDial(Parent);
      // One step is a tenth of a degree, so the range stops at 3599: 3600 would be the same spot
      // as 0. Arrow keys move by 10 steps, one degree, and page keys by 150, fifteen degrees.
      dial->setWrapping(true);
      dial->setRange(0, 3599);
      dial->setSingleStep(10);
      dial->setPageStep(150);
      dial->resize(50, 50);
      parts.Widget = dial;
      parts.Value = dial;
      parts.Scale = 10;
      break;
    }
    case TKind::ExpanderButton: {
      QToolButton* button = MakeExpanderButton(Parent);
      button->resize(100, kHeaderHeight);
      parts.Widget = button;
      parts.Text = button;
      parts.Check = button;
      break;
    }
    case TKind::Expander: {
      auto* box = new QWidget(Parent);
      auto* layout = new QVBoxLayout(box);
      layout->setContentsMargins(0, 0, 0, 0);
      layout->setSpacing(0);
      QToolButton* header = MakeExpanderButton(box);
      header->setFixedHeight(kHeaderHeight);
      header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
      // Checked while only the arrow's own connection exists: the arrow turns down, but Changed is
      // not called on a control still being built.
      header->setChecked(true);
      layout->addWidget(header);
      auto* client = new QWidget(box);
      layout->addWidget(client, 1);
      box->resize(200, 150);
      parts.Widget = box;
      parts.Client = client;
      parts.Text = header;
      parts.Check = header;
      break;
    }
    case TKind::PathLabel: {
      auto* label = new PathWidget(Parent);
      label->resize(50, 50);
      parts.Widget = label;
      break;
    }
  }
  return parts;
}

TWidgetControl::TWidgetControl(TControl* Parent, TKind Kind)
    : TWidgetControl(Parent, Make(Kind, ParentWidgetOf(Parent))) {
  // The containers. This waits until the delegated constructor has stored FParts, because
  // ClientWidget reads it to find the expander's inner widget.
  if (Kind == TKind::CalloutPanel || Kind == TKind::StatusBar || Kind == TKind::ToolBar || Kind == TKind::Expander)
    new Realigner(*this, ClientWidget());
}

TWidgetControl::TWidgetControl(TControl* Parent, const TParts& Parts) : TControl(Parent, Parts.Widget), FParts(Parts) {
  // Looks at the outer widget only, which makes it true for the switch and the expander button. An
  // expander's header is a child, so clicking it toggles the check but does not run OnClick from
  // here.
  if (auto* button = qobject_cast<QAbstractButton*>(Parts.Widget)) {
    QObject::connect(button, &QAbstractButton::clicked, button, [this] {
      CallHandler([this] {
        if (OnClick) OnClick(this);
      });
    });
  }
  // Listens to toggled rather than clicked, so a change by the program is reported too. Qt emits
  // it only when the state really flips, so setting the same state again is silent.
  if (Parts.Check) {
    QObject::connect(Parts.Check, &QAbstractButton::toggled, Parts.Check,
                     [this](bool) { CallHandler([this] { Changed(); }); });
  }
  if (Parts.Value) {
    QObject::connect(Parts.Value, &QAbstractSlider::valueChanged, Parts.Value,
                     [this](int) { CallHandler([this] { Changed(); }); });
  }
}

QWidget* TWidgetControl::ClientWidget() const { return FParts.Client ? FParts.Client : Widget(); }

// The same test that the constructor uses to connect OnClick, so the two have to change together.
bool TWidgetControl::ClicksItself() const { return qobject_cast<QAbstractButton*>(Widget()) != nullptr; }

std::string TWidgetControl::Text() const { return FParts.Text ? FromQ(FParts.Text->text()) : std::string(); }

void TWidgetControl::SetText(std::string_view Value) {
  if (FParts.Text) FParts.Text->setText(ToQ(Value));
}

double TWidgetControl::Value() const { return FParts.Value ? FParts.Value->value() / FParts.Scale : 0; }

void TWidgetControl::SetValue(double Value) {
  QAbstractSlider* slider = FParts.Value;
  if (!slider) return;
  // Infinity and NaN count as 0. The limit of 1e9 keeps lround's result within a 32-bit long, and
  // leaves room for the sums below.
  const double scaled = std::isfinite(Value) ? Value * FParts.Scale : 0;
  long position = std::lround(std::clamp(scaled, -1e9, 1e9));
  if (auto* dial = qobject_cast<QDial*>(slider); dial && dial->wrapping()) {
    // Round the dial: a turn and a quarter is a quarter.
    const long span = static_cast<long>(slider->maximum()) - slider->minimum() + 1;
    // The second remainder handles negative values: -90 degrees is -900, which becomes 2700, or
    // 270 degrees. A value of 450 becomes 900, or 90 degrees, and 359.96 rounds to 3600 and so
    // lands on 0.
    position = ((position - slider->minimum()) % span + span) % span + slider->minimum();
  }
  slider->setValue(static_cast<int>(std::clamp<long>(position, slider->minimum(), slider->maximum())));
}

bool TWidgetControl::IsChecked() const { return FParts.Check && FParts.Check->isChecked(); }

void TWidgetControl::SetIsChecked(bool Value) {
  if (FParts.Check) FParts.Check->setChecked(Value);
}

void TWidgetControl::Changed() {
  if (OnChange) OnChange(this);
}

// --- The stand-ins' own behaviour -------------------------------------------

void TSwitch::Changed() {
  TWidgetControl::Changed();
  if (OnSwitch) OnSwitch(this);
}

TAniIndicatorStyle TAniIndicator::Style() const { return static_cast<ActivityWidget*>(Widget())->Style; }

void TAniIndicator::SetStyle(TAniIndicatorStyle Value) {
  static_cast<ActivityWidget*>(Widget())->Style = Value;
  // Style is a plain field of the widget, so nothing would redraw it without this call.
  Repaint();
}

bool TAniIndicator::Animating() const { return static_cast<ActivityWidget*>(Widget())->Animating(); }

int TAniIndicator::Frames() const { return static_cast<ActivityWidget*>(Widget())->Frames; }

TExpander::TExpander(TControl* Parent) : TWidgetControl(Parent, TKind::Expander), FExpandedHeight(Height()) {}

void TExpander::Changed() {
  // Read before the client is shown or hidden, so the height kept below is the one the control had
  // when it was toggled.
  const TBounds b = Bounds();
  ClientWidget()->setVisible(IsExpanded());
  if (IsExpanded()) {
    // Left, top and width are the current ones; only the height comes from memory. An expander of
    // 150 collapses to 25 and returns to 150, even if its height was changed in between.
    SetBounds(b.Left, b.Top, b.Width, std::max(FExpandedHeight, kHeaderHeight));
  } else {
    // Runs only on a real change from expanded to collapsed, so the header's own height does not
    // overwrite the remembered one through a repeated collapse.
    FExpandedHeight = b.Height;
    SetBounds(b.Left, b.Top, b.Width, kHeaderHeight);
  }
  if (OnCheckChange) OnCheckChange(this);
}

std::string TPathLabel::Data() const { return static_cast<PathWidget*>(Widget())->Path.Data(); }

void TPathLabel::SetData(std::string_view Value) {
  TPathData path;
  // Parsed into a local path first, so an exception leaves the widget's shape untouched.
  path.SetData(Value);
  static_cast<PathWidget*>(Widget())->Path.Assign(&path);
  Repaint();
}

}  // namespace quil
