/*
 * Provides the preview's scroll window, splitter, tool button and separator on top of Qt widgets.
 * In the scroll window, keys, the wheel and the bars go through the position setters, which clamp
 * the value, refresh the bars and then report the change. FH and FV hold the real positions as
 * doubles, while the Qt bars show them rounded, and FUpdating keeps the bars' own signals from
 * writing those rounded values back. The content child passes painting and mouse events to the
 * window. The splitter resizes the sibling to its left, and the buttons hand clicks and hovering
 * to callbacks.
 */
#include "report/engine/preview/PreviewWidgets.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "foundation/runtime/Rounding.h"
#include "platform/ui/Graphics.h"
#include "report/engine/preview/detail/WidgetCanvas.h"

namespace quil {

// --- Scroll window -----------------------------------------------------------

// The content area: paints and hears the mouse through its window.
class TqdzScrollWin::TContent : public QWidget {
public:
  explicit TContent(TqdzScrollWin& Owner) : QWidget(&Owner), FOwner(Owner) {
    // Qt does not erase the background before the paint, so PaintContent has to cover the whole
    // rectangle it is given.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Moves arrive even with no mouse button held.
    setMouseTracking(true);
  }

protected:
  void paintEvent(QPaintEvent* Event) override {
    QPainter painter(this);
    FOwner.PaintContent(painter, Event->rect());
  }
  void mousePressEvent(QMouseEvent* Event) override { FOwner.ContentMousePress(*Event); }
  void mouseMoveEvent(QMouseEvent* Event) override { FOwner.ContentMouseMove(*Event); }
  void mouseReleaseEvent(QMouseEvent* Event) override { FOwner.ContentMouseRelease(*Event); }
  void mouseDoubleClickEvent(QMouseEvent* Event) override { FOwner.ContentMouseDoubleClick(*Event); }

private:
  // The owner is also the Qt parent, which deletes this child, so the reference holds for the
  // child's life.
  TqdzScrollWin& FOwner;
};

TqdzScrollWin::TqdzScrollWin(QWidget* Parent)
    : QWidget(Parent),
      FHScrollBar(new QScrollBar(Qt::Horizontal, this)),
      FVScrollBar(new QScrollBar(Qt::Vertical, this)),
      FContent(new TContent(*this)) {
  setFocusPolicy(Qt::StrongFocus);
  // The bars take no focus: keys belong to the window.
  FHScrollBar->setFocusPolicy(Qt::NoFocus);
  FVScrollBar->setFocusPolicy(Qt::NoFocus);
  FContent->raise();
  QObject::connect(FHScrollBar, &QScrollBar::valueChanged, this, [this](int Value) { BarMoved(true, Value); });
  QObject::connect(FVScrollBar, &QScrollBar::valueChanged, this, [this](int Value) { BarMoved(false, Value); });
  // Comes last because it reaches the content through Layout as well as both bars.
  UpdateBars();
}

TqdzScrollWin::~TqdzScrollWin() = default;

// The comparison is made after clamping, so scrolling on at either end reports nothing. The change
// is reported once the bars and layout are up to date, so HScrollChange sees the new state.
void TqdzScrollWin::SetHScrollBarPosition(double Value) {
  const double position = FH.Clamped(Value);
  if (position == FH.Position) return;
  FH.Position = position;
  UpdateBars();
  HScrollChange();
}

void TqdzScrollWin::SetVScrollBarPosition(double Value) {
  const double position = FV.Clamped(Value);
  if (position == FV.Position) return;
  FV.Position = position;
  UpdateBars();
  VScrollChange();
}

// A smaller range can pull the position back: with a viewport of 500 at position 700, cutting the
// range from 1200 to 800 moves it to 300, and just such a move is reported.
void TqdzScrollWin::SetHScrollBarRange(double Value) {
  const double before = FH.Position;
  FH.Range = Value;
  UpdateBars();
  if (FH.Position != before) HScrollChange();
}

void TqdzScrollWin::SetVScrollBarRange(double Value) {
  const double before = FV.Position;
  FV.Range = Value;
  UpdateBars();
  if (FV.Position != before) VScrollChange();
}

TqdzPixelRect TqdzScrollWin::ClientRect() const {
  if (FContent->isHidden()) return {};
  // QRect::right() is left + width - 1, so the excluded edges are built from the width and height
  // instead.
  const QRect r = FContent->geometry();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Rebuilds both states from range, position and the window's present size, and clamps the
// positions on the way. It reports no change itself; callers compare the position before and
// after.
void TqdzScrollWin::UpdateBars() {
  FH = TqdzScrollBarState::For(FH.Range, width(), FH.Position);
  FV = TqdzScrollBarState::For(FV.Range, height(), FV.Position);
  // setRange and setValue can emit valueChanged. Without the flag BarMoved would store the rounded
  // value, turning a position of 10.4 into 10.
  FUpdating = true;
  const auto apply = [](QScrollBar& Bar, const TqdzScrollBarState& State) {
    Bar.setRange(0, RoundToInt(State.MaxPosition()));
    // The steps are kept at 1 or more, even for a window of size 0.
    Bar.setPageStep(std::max(1, RoundToInt(State.ViewportSize)));
    Bar.setSingleStep(std::max(1, RoundToInt(State.SmallChange)));
    Bar.setValue(RoundToInt(State.Position));
  };
  apply(*FHScrollBar, FH);
  apply(*FVScrollBar, FV);
  FUpdating = false;
  Layout();
}

void TqdzScrollWin::Layout() {
  // A hidden bar takes no room, so the content gets its strip.
  const int vWidth = FV.Visible ? FVScrollBar->sizeHint().width() : 0;
  const int hHeight = FH.Visible ? FHScrollBar->sizeHint().height() : 0;
  FVScrollBar->setVisible(FV.Visible);
  FHScrollBar->setVisible(FH.Visible);
  // Both shown: the horizontal bar stops where the vertical one starts.
  FVScrollBar->setGeometry(width() - vWidth, 0, vWidth, height() - hHeight);
  FHScrollBar->setGeometry(0, height() - hHeight, width() - vWidth, hHeight);
  // A window smaller than its bars would otherwise give the content a negative size.
  FContent->setGeometry(0, 0, std::max(0, width() - vWidth), std::max(0, height() - hHeight));
}

void TqdzScrollWin::BarMoved(bool Horizontal, int Value) {
  if (FUpdating) return;
  if (Horizontal)
    SetHScrollBarPosition(Value);
  else
    SetVScrollBarPosition(Value);
}

void TqdzScrollWin::PaintContent(QPainter& Painter, const QRect& R) { Painter.fillRect(R, palette().window()); }

// An ignored mouse event is passed on by Qt to the content's parent, which is this window.
void TqdzScrollWin::ContentMousePress(QMouseEvent& Event) { Event.ignore(); }
void TqdzScrollWin::ContentMouseMove(QMouseEvent& Event) { Event.ignore(); }
void TqdzScrollWin::ContentMouseRelease(QMouseEvent& Event) { Event.ignore(); }
void TqdzScrollWin::ContentMouseDoubleClick(QMouseEvent& Event) { Event.ignore(); }

// The targets may lie outside the range, since the setters clamp them: Page Up near the top stops
// at 0.
void TqdzScrollWin::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_PageUp:
      SetVScrollBarPosition(FV.Position - FV.ViewportSize);
      break;
    case Qt::Key_PageDown:
      SetVScrollBarPosition(FV.Position + FV.ViewportSize);
      break;
    case Qt::Key_Home:
      SetVScrollBarPosition(0);
      break;
    case Qt::Key_End:
      // The range itself is past the last position; clamping turns it into the range less the
      // viewport.
      SetVScrollBarPosition(FV.Range);
      break;
    case Qt::Key_Left:
      SetHScrollBarPosition(FH.Position - FH.SmallChange);
      break;
    case Qt::Key_Right:
      SetHScrollBarPosition(FH.Position + FH.SmallChange);
      break;
    case Qt::Key_Up:
      SetVScrollBarPosition(FV.Position - FV.SmallChange);
      break;
    case Qt::Key_Down:
      SetVScrollBarPosition(FV.Position + FV.SmallChange);
      break;
    default:
      // Other keys are the window's (Esc, F11, Ctrl+P ...).
      QWidget::keyPressEvent(Event);
      return;
  }
  Event->accept();
}

void TqdzScrollWin::wheelEvent(QWheelEvent* Event) {
  bool handled = false;
  if (OnMouseWheel) OnMouseWheel(*Event, handled);
  // A usual wheel notch is 120, so it scrolls 120 pixels; turning away from the user is positive
  // and moves up.
  if (!handled) SetVScrollBarPosition(FV.Position - Event->angleDelta().y());
  Event->accept();
}

void TqdzScrollWin::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // UpdateBars clamps to the new size, so growing the window at the end of the range can move the
  // position. OnResize runs last and finds the layout settled.
  const double h = FH.Position;
  const double v = FV.Position;
  UpdateBars();
  if (FH.Position != h) HScrollChange();
  if (FV.Position != v) VScrollChange();
  if (OnResize) OnResize();
}

// --- Splitter ----------------------------------------------------------------

TqdzSplitter::TqdzSplitter(QWidget* Parent) : QWidget(Parent) {
  setCursor(Qt::SplitHCursor);
  setFixedWidth(4);
}

// Picks the nearest visible sibling to the left that shares some height with the splitter, or null
// if there is none. Child windows such as dialogs are skipped, as their geometry is not in the
// parent's coordinates.
QWidget* TqdzSplitter::Neighbour() const {
  QWidget* parent = parentWidget();
  if (!parent) return nullptr;
  QWidget* best = nullptr;
  for (QObject* child : parent->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w || w == this || w->isHidden() || w->isWindow()) continue;
    const QRect g = w->geometry();
    // QRect's right edge is inclusive: a sibling at 0 with width 100 ends at 99 and counts as left
    // of a splitter at 100.
    if (g.right() >= x() || g.bottom() < y() || g.top() > y() + height() - 1) continue;
    if (!best || g.right() > best->geometry().right()) best = w;
  }
  return best;
}

void TqdzSplitter::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FPressed = true;
  FLastX = Event->globalPosition().x();
  // Chosen once: while the layout catches up, the geometries lag behind.
  FTarget = Neighbour();
}

void TqdzSplitter::mouseMoveEvent(QMouseEvent* Event) {
  if (!FPressed) return;
  // Global coordinates are used because the splitter itself moves as its neighbour is resized.
  const double x = Event->globalPosition().x();
  const int dx = RoundToInt(x - FLastX);
  if (QWidget* target = FTarget.data(); target && dx != 0) {
    const int width = std::max(MinSize, target->width() + dx);
    // Advances by the width actually applied, not by the pointer's travel. With MinSize 50 and a
    // target of 60, dragging left by 30 narrows it by 10, and the pointer must come back over the
    // other 20 before the target widens. Fractions lost in rounding also carry over to the next
    // move.
    FLastX += width - target->width();
    target->setFixedWidth(width);
  }
  if (OnMove) OnMove();
}

void TqdzSplitter::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FPressed = false;
  FTarget.clear();
}

// --- Tool button -------------------------------------------------------------

TqdzToolButton::TqdzToolButton(QWidget* Parent) : QAbstractButton(Parent), FBitmap(NewQtBitmap(0, 0)) {
  // A click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::NoFocus);
  QObject::connect(this, &QAbstractButton::clicked, this, [this] {
    if (OnClick) OnClick();
  });
}

TqdzToolButton::~TqdzToolButton() = default;

void TqdzToolButton::SetBitmap(const TBitmap& Value) {
  FBitmap->Assign(&Value);
  update();
}

// Sets a pressed look that is separate from Qt's own down and checked states; no click is raised.
void TqdzToolButton::SetDown(bool Value) {
  if (FDown == Value) return;
  FDown = Value;
  update();
}

void TqdzToolButton::SetEnabled(bool Value) {
  setEnabled(Value);
  // changeEvent resets these states when the enabled state really changes; doing it here also
  // covers a call with the value already set.
  SetDown(false);
  if (isCheckable()) setChecked(false);
}

QSize TqdzToolButton::sizeHint() const { return {25, 25}; }

void TqdzToolButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  preview::TWidgetCanvas canvas(*this, painter);
  const int bw = FBitmap->Width();
  const int bh = FBitmap->Height();
  if (bw > 0 && bh > 0) {
    // Rounded to whole pixels so the bitmap is not blurred: a 16 pixel bitmap in a 25 pixel button
    // has 4.5 to spare on each side and starts at 4.
    const auto x = static_cast<float>(std::lrint((width() - bw) / 2.0));
    const auto y = static_cast<float>(std::lrint((height() - bh) / 2.0));
    canvas.DrawBitmap(*FBitmap, TRectF{0, 0, float(bw), float(bh)}, TRectF{x, y, x + bw, y + bh},
                      isEnabled() ? 1.0f : 0.2f, true);
  }
  // Hovered, pressed, held down and checked share one look, drawn over the bitmap as a faint fill
  // and outline.
  if (FMouseOver || isDown() || FDown || isChecked()) {
    // The half-pixel inset puts the one-pixel outline on pixel centres, inside the button.
    const TRectF r{0.5f, 0.5f, width() - 0.5f, height() - 0.5f};
    canvas.Fill().SetKind(TBrushKind::Solid);
    canvas.Fill().SetColor(0xFF000000);
    canvas.FillRect(r, 1, 1, AllCorners, 0.1f, TCornerType::InnerRound);
    canvas.Stroke().SetKind(TBrushKind::Solid);
    canvas.Stroke().SetColor(0xFF000000);
    canvas.Stroke().SetThickness(1);
    canvas.DrawRect(r, 1, 1, AllCorners, 0.3f, TCornerType::InnerRound);
  }
}

void TqdzToolButton::enterEvent(QEnterEvent* Event) {
  QAbstractButton::enterEvent(Event);
  FMouseOver = true;
  update();
  if (OnMouseEnter) OnMouseEnter();
}

void TqdzToolButton::leaveEvent(QEvent* Event) {
  QAbstractButton::leaveEvent(Event);
  FMouseOver = false;
  update();
  if (OnMouseLeave) OnMouseLeave();
}

void TqdzToolButton::changeEvent(QEvent* Event) {
  QAbstractButton::changeEvent(Event);
  // Also arrives when a parent is enabled or disabled, so a button does not keep a pressed look
  // from before.
  if (Event->type() == QEvent::EnabledChange) {
    FDown = false;
    if (isCheckable()) setChecked(false);
    update();
  }
}

// --- Tool separator ----------------------------------------------------------

TqdzToolSeparator::TqdzToolSeparator(QWidget* Parent) : QWidget(Parent) {}

void TqdzToolSeparator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  preview::TWidgetCanvas canvas(*this, painter);
  canvas.Stroke().SetKind(TBrushKind::Solid);
  canvas.Stroke().SetThickness(1);
  // The shape decides the direction: 2 x 25 gives vertical lines, as does a square.
  const bool across = width() > height();
  const auto line = [&](TAlphaColor Color, float At) {
    canvas.Stroke().SetColor(Color);
    if (across)
      canvas.DrawLine({0, At}, {float(width()), At}, 1);
    else
      canvas.DrawLine({At, 0}, {At, float(height())}, 1);
  };
  // A grey line with a white one beside it, each centred on its own pixel row or column, gives an
  // engraved look.
  line(0xFF808080, 0.5f);
  line(0xFFFFFFFF, 1.5f);
}

}  // namespace quil
