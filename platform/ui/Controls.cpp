#include "platform/ui/Controls.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/ControlEvents.h"
#include "platform/ui/detail/QtCanvas.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

using ui::FromQ;
using ui::ToQ;

// --- TControl -------------------------------------------------------------

TControl::TControl(TControl* Parent, QWidget* Widget) : FWidget(Widget), FEvents(ui::InstallControlEvents(*this)) {
  if (Parent) SetParent(Parent);
}

QWidget* TControl::ParentWidgetOf(TControl* Parent) {
  if (Parent) return Parent->ClientWidget();
  Application.Initialize();
  return nullptr;
}

TControl::~TControl() {
  // Children that outlive this control keep their widgets (those freed with
  // a parent go now). Its own widget goes with it untouched: moving a
  // focused widget would run the focus handlers of a form being destroyed.
  FDestroying = true;
  delete FEvents;
  EachChildControl([](TControl* child) {
    if (child->FreedWithParent())
      delete child;
    else
      child->SetParent(nullptr);
  });
  SetParent(nullptr);
  delete FWidget;
}

template <class F>
void TControl::EachChildControl(F&& Each) const {
  std::vector<TControl*> controls;
  for (int i = 0; i < ChildrenCount(); ++i)
    if (auto* control = dynamic_cast<TControl*>(Children(i))) controls.push_back(control);
  for (TControl* control : controls) Each(control);
}

void TControl::ParentChanged() {
  if (FDestroying) return;
  TControl* parent = Parent();
  QWidget* target = parent ? ParentWidgetOf(*parent) : nullptr;
  if (FWidget->parentWidget() == target) {
    if (target && FVisible) FWidget->show();  // shown with its parent unless made invisible
    return;
  }
  // A form stays a window; a control let go by its parent waits hidden.
  if (target || !FWidget->isWindow()) FWidget->setParent(target);
  if (target && FVisible) FWidget->show();
}

void TControl::ChildrenChanged() {
  if (FDestroying) return;
  EachChildControl([](TControl* child) { child->FWidget->raise(); });
  Realign();
}

void TControl::SetVisible(bool Value) {
  FVisible = Value;
  FWidget->setVisible(Value);
  if (TControl* parent = Parent(); parent && FAlign != TAlignLayout::None) parent->Realign();
}

bool TControl::Enabled() const { return !FWidget->testAttribute(Qt::WA_ForceDisabled); }

void TControl::SetEnabled(bool Value) { FWidget->setEnabled(Value); }

TBounds TControl::Bounds() const {
  const QRect r = FWidget->geometry();
  return {r.x(), r.y(), r.width(), r.height()};
}

void TControl::SetBounds(int Left, int Top, int Width, int Height) {
  FWidget->setGeometry(Left, Top, Width, Height);
  if (TControl* parent = Parent(); parent && FAlign != TAlignLayout::None) parent->Realign();
}

void TControl::Repaint() { FWidget->update(); }

void TControl::InvalidateRect(const TRectF& ARect) {
  FWidget->update(QRectF(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()).toAlignedRect());
}

void TControl::BeginUpdate() {
  if (FUpdating++ == 0) FWidget->setUpdatesEnabled(false);
}

void TControl::EndUpdate() {
  if (FUpdating == 0) return;
  if (--FUpdating == 0) FWidget->setUpdatesEnabled(true);
}

void TControl::Lock() {
  FLocked = true;
  EachChildControl([](TControl* child) { child->Lock(); });
}

void TControl::PaintTo(TCanvas& ACanvas, const TRectF& ARect, TFmxObject*) {
  const int width = FWidget->width(), height = FWidget->height();
  if (width <= 0 || height <= 0) return;
  // The widget draws itself as a grab of it would show it.
  ui::TQtBitmap look(width, height);
  {
    FInPaintTo = true;
    struct TDone {
      bool& Flag;
      ~TDone() { Flag = false; }
    } done{FInPaintTo};
    FWidget->render(&look.Surface(), QPoint(), QRegion(),
                    QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
  }
  ACanvas.DrawBitmap(look, TRectF{0, 0, static_cast<float>(width), static_cast<float>(height)}, ARect, 1, false);
}

TPointF TControl::LocalToAbsolute(TPointF Point) const {
  const QPointF p = FWidget->mapTo(FWidget->window(), QPointF(Point.X, Point.Y));
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

TPointF TControl::AbsoluteToLocal(TPointF Point) const {
  const QPointF p = FWidget->mapFrom(FWidget->window(), QPointF(Point.X, Point.Y));
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

TMatrix TControl::AbsoluteMatrix() const {
  const TPointF origin = LocalToAbsolute(TPointF{0, 0});
  return TMatrix::Translation(origin.X, origin.Y);
}

TMatrix TControl::InvertAbsoluteMatrix() const {
  const TPointF origin = LocalToAbsolute(TPointF{0, 0});
  // 0 - x rather than -x: no negative zeros for a control at the origin.
  return TMatrix::Translation(0 - origin.X, 0 - origin.Y);
}

TVector TControl::LocalToAbsoluteVector(TVector Vector) const { return Vector * AbsoluteMatrix(); }

TVector TControl::AbsoluteToLocalVector(TVector Vector) const { return Vector * InvertAbsoluteMatrix(); }

float TControl::AbsoluteOpacity() const { return static_cast<float>(FWidget->window()->windowOpacity()); }

bool TControl::PointInObject(float X, float Y) const { return LocalRect().Contains(AbsoluteToLocal(TPointF{X, Y})); }

namespace {

TRectF RectOf(const QRect& R) {
  return {static_cast<float>(R.x()), static_cast<float>(R.y()), static_cast<float>(R.x() + R.width()),
          static_cast<float>(R.y() + R.height())};
}

}  // namespace

TRectF TControl::BoundsRect() const { return RectOf(FWidget->geometry()); }

void TControl::SetBoundsRect(const TRectF& Value) {
  const auto pixels = [](float V) { return static_cast<int>(std::lround(V)); };
  SetBounds(pixels(Value.Left), pixels(Value.Top), pixels(Value.Width()), pixels(Value.Height()));
}

TRectF TControl::LocalRect() const { return RectOf(QRect(QPoint(0, 0), FWidget->size())); }

TRectF TControl::AbsoluteRect() const {
  return RectOf(QRect(FWidget->mapTo(FWidget->window(), QPoint(0, 0)), FWidget->size()));
}

TRectF TControl::ChildrenRect() const {
  QRect united(QPoint(0, 0), FWidget->size());
  EachChildControl([&](TControl* child) {
    if (!child->FVisible || !FWidget->isAncestorOf(child->FWidget)) return;
    united |= QRect(child->FWidget->mapTo(FWidget, QPoint(0, 0)), child->FWidget->size());
  });
  return RectOf(united);
}

TRectF TControl::ClipRect() const {
  const QPoint origin = FWidget->mapTo(FWidget->window(), QPoint(0, 0));
  QRect clip(origin, FWidget->size());
  for (const TControl* parent = Parent(); parent && !clip.isEmpty(); parent = parent->Parent()) {
    const QWidget* client = parent->ClientWidget();
    clip &= QRect(client->mapTo(client->window(), QPoint(0, 0)), client->size());
  }
  if (clip.isEmpty()) return {};
  return RectOf(clip.translated(-origin));
}

bool TControl::AbsoluteEnabled() const { return FWidget->isEnabled(); }

bool TControl::ParentedVisible() const { return FWidget->isVisible(); }

bool TControl::CanFocus() const { return FWidget->focusPolicy() != Qt::NoFocus; }

void TControl::SetCanFocus(bool Value) { FWidget->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus); }

std::vector<TControl*> TControl::TabChain() const {
  std::vector<TControl*> chain;
  EachChildControl([&chain](TControl* child) { chain.push_back(child); });
  // Each widget's place in its window's focus chain, which is a ring.
  std::unordered_map<const QWidget*, int> place;
  QWidget* start = FWidget->window();
  QWidget* w = start;
  do {
    place.emplace(w, static_cast<int>(place.size()));
    w = w->nextInFocusChain();
  } while (w && w != start && !place.contains(w));
  const auto placeOf = [&place](const TControl* c) {
    const auto it = place.find(c->FWidget);
    return it == place.end() ? static_cast<int>(place.size()) : it->second;
  };
  std::stable_sort(chain.begin(), chain.end(),
                   [&placeOf](const TControl* a, const TControl* b) { return placeOf(a) < placeOf(b); });
  return chain;
}

int TControl::TabOrder() const {
  const TControl* parent = Parent();
  if (!parent) return -1;
  const std::vector<TControl*> chain = parent->TabChain();
  const auto it = std::find(chain.begin(), chain.end(), this);
  return it == chain.end() ? -1 : static_cast<int>(it - chain.begin());
}

void TControl::SetTabOrder(int Value) {
  const TControl* parent = Parent();
  if (!parent) return;
  std::vector<TControl*> chain = parent->TabChain();
  // The siblings stay where the first of them is in the window's chain.
  QWidget* before = chain.front()->FWidget->previousInFocusChain();
  std::erase(chain, this);
  chain.insert(chain.begin() + std::clamp(Value, 0, static_cast<int>(chain.size())), this);
  std::vector<QWidget*> linked{before};
  for (const TControl* c : chain) linked.push_back(c->FWidget);
  // Qt chains only widgets that take the focus, and takes the last widget
  // of a window as followed by the first already (the window between them
  // taking none): for the time of the call every widget linked, and the
  // window, take it.
  std::vector<QWidget*> lent;
  for (QWidget* w : linked)
    for (QWidget* lend : {w, w->window()})
      if (lend->focusPolicy() == Qt::NoFocus) {
        lend->setFocusPolicy(Qt::TabFocus);
        lent.push_back(lend);
      }
  for (size_t i = 1; i < linked.size(); ++i) QWidget::setTabOrder(linked[i - 1], linked[i]);
  for (QWidget* w : lent) w->setFocusPolicy(Qt::NoFocus);
}

void TControl::SetStyleLookup(std::string Value) {
  if (Value == FStyleLookup) return;
  FStyleLookup = std::move(Value);
  ApplyStyleLookup();
}

void TControl::ApplyStyleLookup() {
  if (OnApplyStyleLookup) OnApplyStyleLookup(this);
}

bool TControl::AskCanFocus() {
  bool can = true;
  if (OnCanFocus) OnCanFocus(this, can);
  return can;
}

void TControl::SetAlign(TAlignLayout Value) {
  FAlign = Value;
  if (TControl* parent = Parent()) parent->Realign();
}

TBounds TControl::ClientArea() const {
  const QWidget* client = ClientWidget();
  return {0, 0, client->width(), client->height()};
}

void TControl::Realign() {
  const TBounds area = ClientArea();
  int left = area.Left, top = area.Top;
  int right = area.Left + area.Width, bottom = area.Top + area.Height;
  // Docked sides first, in creation order, then the fill, then the centred.
  const auto each = [this](TAlignLayout align, auto&& place) {
    EachChildControl([&](TControl* child) {
      if (child->FVisible && child->FAlign == align) place(child->FWidget);
    });
  };
  each(TAlignLayout::Top, [&](QWidget* w) {
    w->setGeometry(left, top, std::max(0, right - left), w->height());
    top += w->height();
  });
  each(TAlignLayout::Bottom, [&](QWidget* w) {
    bottom -= w->height();
    w->setGeometry(left, bottom, std::max(0, right - left), w->height());
  });
  each(TAlignLayout::Left, [&](QWidget* w) {
    w->setGeometry(left, top, w->width(), std::max(0, bottom - top));
    left += w->width();
  });
  each(TAlignLayout::Right, [&](QWidget* w) {
    right -= w->width();
    w->setGeometry(right, top, w->width(), std::max(0, bottom - top));
  });
  each(TAlignLayout::Client,
       [&](QWidget* w) { w->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top)); });
  each(TAlignLayout::Center, [&](QWidget* w) {
    w->move(area.Left + (area.Width - w->width()) / 2, area.Top + (area.Height - w->height()) / 2);
  });
}

void TControl::SetFont(const TFont& Value) {
  FFont = Value;
  QWidget* target = FontWidget();
  target->setFont(ui::ToQFont(Value, QApplication::font(target)));
  QPalette palette = QApplication::palette(target);
  if (Value.Color != 0) {
    const QColor color = QColor::fromRgba(Value.Color);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
  }
  target->setPalette(palette);
}

void TControl::SetFocus() {
  if (IsFocused() || !AskCanFocus()) return;
  const ui::TFocusGrant granted(*this);
  FWidget->setFocus(Qt::OtherFocusReason);
}

bool TControl::IsFocused() const { return FWidget->hasFocus(); }

// --- TLabel ---------------------------------------------------------------

TLabel::TLabel(TControl* Parent) : TControl(Parent, new QLabel(ParentWidgetOf(Parent))) {
  auto* label = static_cast<QLabel*>(Widget());
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

std::string TLabel::Text() const { return FromQ(static_cast<QLabel*>(Widget())->text()); }

void TLabel::SetText(std::string_view Value) { static_cast<QLabel*>(Widget())->setText(ToQ(Value)); }

void TLabel::SetTextAlign(TTextAlign Value) {
  static_cast<QLabel*>(Widget())->setAlignment(ui::HorizontalAlignment(Value) | Qt::AlignVCenter);
}

void TLabel::SetWordWrap(bool Value) { static_cast<QLabel*>(Widget())->setWordWrap(Value); }

// --- Check boxes and radio buttons ----------------------------------------

TCheckBox::TCheckBox(TControl* Parent) : TCheckBox(Parent, new QCheckBox(ParentWidgetOf(Parent))) {}

TCheckBox::TCheckBox(TControl* Parent, QWidget* Widget) : TControl(Parent, Widget) {
  auto* box = static_cast<QAbstractButton*>(Widget);
  QObject::connect(box, &QAbstractButton::toggled, box, [this](bool) {
    CallHandler([this] {
      if (OnChange) OnChange(this);
    });
  });
}

std::string TCheckBox::Text() const { return FromQ(static_cast<QAbstractButton*>(Widget())->text()); }

void TCheckBox::SetText(std::string_view Value) { static_cast<QAbstractButton*>(Widget())->setText(ToQ(Value)); }

bool TCheckBox::IsChecked() const { return static_cast<QAbstractButton*>(Widget())->isChecked(); }

void TCheckBox::SetIsChecked(bool Value) { static_cast<QAbstractButton*>(Widget())->setChecked(Value); }

TRadioButton::TRadioButton(TControl* Parent) : TCheckBox(Parent, new QRadioButton(ParentWidgetOf(Parent))) {}

// --- TButton --------------------------------------------------------------

TButton::TButton(TControl* Parent) : TControl(Parent, new QPushButton(ParentWidgetOf(Parent))) {
  auto* button = static_cast<QPushButton*>(Widget());
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, button, [this] { CallHandler([this] { Click(); }); });
}

std::string TButton::Text() const { return FromQ(static_cast<QPushButton*>(Widget())->text()); }

void TButton::SetText(std::string_view Value) { static_cast<QPushButton*>(Widget())->setText(ToQ(Value)); }

void TButton::Click() {
  if (OnClick) OnClick(this);
}

// --- Containers -----------------------------------------------------------

TPanel::TPanel(TControl* Parent) : TControl(Parent, new ui::AligningWidget<QFrame>(ParentWidgetOf(Parent))) {
  auto* frame = static_cast<ui::AligningWidget<QFrame>*>(Widget());
  frame->SetControl(this);
  frame->setFrameShape(QFrame::StyledPanel);
  // A panel covers what lies under it (the busy overlay over a list).
  frame->setAutoFillBackground(true);
}

namespace {

// The frame and title of a group box, under the widget its children are
// created in, which covers the whole box: a child's bounds are in the
// box's own coordinates, the title's height included, as every window
// places them.
class GroupBoxWidget : public QGroupBox {
public:
  explicit GroupBoxWidget(QWidget* Parent) : QGroupBox(Parent), Client(new ui::AligningWidget<QWidget>(this)) {
    Client->setGeometry(rect());
  }
  void SetControl(TControl* Control) {
    FControl = Control;
    Client->SetControl(Control);
  }
  ui::AligningWidget<QWidget>* const Client;

protected:
  bool event(QEvent* Event) override {
    const bool handled = QGroupBox::event(Event);
    if (Event->type() == QEvent::Resize) Client->setGeometry(rect());
    // A title given or taken, or another font, moves the frame that aligned
    // children keep within.
    if (Event->type() == QEvent::ContentsRectChange && FControl) FControl->Realign();
    return handled;
  }

private:
  TControl* FControl = nullptr;
};

// Between the frame (below the title) and the children aligned in it.
constexpr int kGroupBoxPadding = 4;

}  // namespace

TGroupBox::TGroupBox(TControl* Parent) : TControl(Parent, new GroupBoxWidget(ParentWidgetOf(Parent))) {
  auto* box = static_cast<GroupBoxWidget*>(Widget());
  box->SetControl(this);
  FClient = box->Client;
}

TBounds TGroupBox::ClientArea() const {
  const QRect inside = Widget()->contentsRect().marginsRemoved(
      QMargins(kGroupBoxPadding, kGroupBoxPadding, kGroupBoxPadding, kGroupBoxPadding));
  return {inside.x(), inside.y(), std::max(0, inside.width()), std::max(0, inside.height())};
}

std::string TGroupBox::Text() const { return FromQ(static_cast<QGroupBox*>(Widget())->title()); }

void TGroupBox::SetText(std::string_view Value) { static_cast<QGroupBox*>(Widget())->setTitle(ToQ(Value)); }

// --- TImage ---------------------------------------------------------------

namespace {

class ImageWidget : public QWidget {
public:
  using QWidget::QWidget;
  QPixmap Picture;

protected:
  void paintEvent(QPaintEvent*) override { ui::PaintFitted(*this, Picture); }
};

}  // namespace

TImage::TImage(TControl& Parent) : TControl(&Parent, new ImageWidget(ParentWidgetOf(Parent))) {}

void TImage::LoadFromFile(const std::string& FileName) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  LoadFromBytes(stream.Bytes());
}

void TImage::LoadFromBytes(std::string_view Bytes) {
  QPixmap picture;
  if (!picture.loadFromData(reinterpret_cast<const uchar*>(Bytes.data()), static_cast<uint>(Bytes.size())))
    throw Exception("Unknown picture format");
  auto* image = static_cast<ImageWidget*>(Widget());
  image->Picture = std::move(picture);
  image->update();
}

bool TImage::Empty() const { return static_cast<ImageWidget*>(Widget())->Picture.isNull(); }

// --- TProgressBar ---------------------------------------------------------

namespace {
// The bar works in steps of this fraction of its range, so any double
// range shows smoothly.
constexpr int kProgressSteps = 1000;
}  // namespace

TProgressBar::TProgressBar(TControl* Parent) : TControl(Parent, new QProgressBar(ParentWidgetOf(Parent))) {
  auto* bar = static_cast<QProgressBar*>(Widget());
  bar->setTextVisible(false);
  Refresh();
}

void TProgressBar::SetMin(double Value) {
  FMin = Value;
  FMax = std::max(FMax, FMin);
  FValue = std::clamp(FValue, FMin, FMax);
  Refresh();
}

void TProgressBar::SetMax(double Value) {
  FMax = Value;
  FMin = std::min(FMin, FMax);
  FValue = std::clamp(FValue, FMin, FMax);
  Refresh();
}

void TProgressBar::SetValue(double Value) {
  FValue = std::clamp(Value, FMin, FMax);
  Refresh();
}

void TProgressBar::SetIndeterminate(bool Value) {
  FIndeterminate = Value;
  Refresh();
}

void TProgressBar::Refresh() {
  auto* bar = static_cast<QProgressBar*>(Widget());
  // An empty range is Qt's busy bar.
  if (FIndeterminate) {
    bar->setRange(0, 0);
    return;
  }
  bar->setRange(0, kProgressSteps);
  const double range = FMax - FMin;
  const int step = range > 0 ? static_cast<int>(std::lround((FValue - FMin) / range * kProgressSteps)) : 0;
  bar->setValue(step);
}

// --- TDateEdit ------------------------------------------------------------

// The keys and clicks of a date edit's text.
class DateEditKeys final : public QObject {
public:
  DateEditKeys(TDateEdit& Edit, QLineEdit* Line) : QObject(Line), FEdit(Edit), FLine(Line) {
    Line->installEventFilter(this);
  }

  // Shows the text on screen and selects the part the keys change while the
  // text has the focus.
  void Show() {
    std::vector<TDateTimeField> fields;
    const std::string shown = OnScreen(fields);
    FLine->setText(ToQ(shown));
    if (fields.empty() || !FLine->hasFocus()) return;
    const TDateTimeField& part = fields[Current(fields)];
    FLine->setSelection(static_cast<int>(ToQ(shown.substr(0, part.Begin)).size()),
                        static_cast<int>(ToQ(shown.substr(part.Begin, part.End - part.Begin)).size()));
  }

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    bool consumed = false;
    switch (Event->type()) {
      case QEvent::KeyPress:
        CallHandler([&] { consumed = Key(static_cast<QKeyEvent&>(*Event)); });
        return consumed;
      case QEvent::FocusIn: {
        const Qt::FocusReason reason = static_cast<QFocusEvent&>(*Event).reason();
        if (reason == Qt::TabFocusReason) FEdit.FSection = 0;
        if (reason == Qt::BacktabFocusReason) FEdit.FSection = static_cast<int>(Fields().size()) - 1;
        // The text handles it first (coming by Tab, it selects all), then
        // the part is selected.
        static_cast<QObject*>(FLine)->event(Event);
        CallHandler([this] { Show(); });
        return true;
      }
      case QEvent::FocusOut:
        CallHandler([this] { Finish(); });
        return false;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        const auto& press = static_cast<QMouseEvent&>(*Event);
        if (press.button() != Qt::LeftButton) return false;
        const int at = FLine->cursorPositionAt(press.position().toPoint());
        CallHandler([&] { Move(PartAt(at)); });
        return true;
      }
      case QEvent::MouseMove:
        // No selection by dragging: the selection is the part.
        return static_cast<QMouseEvent&>(*Event).buttons() != Qt::NoButton;
      default:
        return false;
    }
  }

private:
  // The selected part, kept among the parts there are.
  size_t Current(const std::vector<TDateTimeField>& Fields) {
    FEdit.FSection = std::clamp(FEdit.FSection, 0, std::max(static_cast<int>(Fields.size()) - 1, 0));
    return static_cast<size_t>(FEdit.FSection);
  }

  // The value's text, and where its parts are in it.
  std::string Formatted(std::vector<TDateTimeField>& Fields) const {
    return FormatDateTime(FEdit.FFormat.empty() ? "ddddd" : FEdit.FFormat, FEdit.FDateTime, Fields);
  }

  // The text on screen: the value's, the digits typed and still pending
  // shown in place of their part (the "1" that may yet become October, a
  // year's first digits), and where its parts are in it.
  std::string OnScreen(std::vector<TDateTimeField>& Fields) {
    std::string shown = Formatted(Fields);
    if (Fields.empty() || FEdit.FTyped.empty()) return shown;
    TDateTimeField& part = Fields[Current(Fields)];
    const size_t before = part.End - part.Begin, after = FEdit.FTyped.size();
    shown.replace(part.Begin, before, FEdit.FTyped);
    part.End = part.Begin + after;
    for (TDateTimeField& next : Fields)
      if (next.Begin > part.Begin) {
        next.Begin = next.Begin - before + after;
        next.End = next.End - before + after;
      }
    return shown;
  }

  std::vector<TDateTimeField> Fields() const {
    std::vector<TDateTimeField> fields;
    Formatted(fields);
    return fields;
  }

  // The part at a position of the text on screen: the one it is in or just
  // after, or the next one.
  int PartAt(int Position) {
    std::vector<TDateTimeField> fields;
    const std::string shown = OnScreen(fields);
    for (size_t i = 0; i < fields.size(); ++i)
      if (Position <= ToQ(shown.substr(0, fields[i].End)).size()) return static_cast<int>(i);
    return static_cast<int>(fields.size()) - 1;
  }

  bool Key(const QKeyEvent& Event) {
    // Shortcuts (a copy, the window's) are not the edit's.
    if (Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    switch (Event.key()) {
      case Qt::Key_Up:
        Step(1, false);
        return true;
      case Qt::Key_Down:
        Step(-1, false);
        return true;
      case Qt::Key_PageUp:
        Step(1, true);
        return true;
      case Qt::Key_PageDown:
        Step(-1, true);
        return true;
      case Qt::Key_Left:
        Move(FEdit.FSection - 1);
        return true;
      case Qt::Key_Right:
        Move(FEdit.FSection + 1);
        return true;
      case Qt::Key_Home:
        Move(0);
        return true;
      case Qt::Key_End:
        Move(static_cast<int>(Fields().size()) - 1);
        return true;
      case Qt::Key_Backspace:
        if (!FEdit.FTyped.empty()) FEdit.FTyped.pop_back();
        Show();
        return true;
      case Qt::Key_Escape:
        // Typing given up; with none, the key is the window's.
        if (FEdit.FTyped.empty()) return false;
        FEdit.FTyped.clear();
        Show();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        Finish();
        return false;
      default:
        break;
    }
    const QString text = Event.text();
    if (text.size() != 1 || !text[0].isPrint()) return false;
    const char16_t typed = text[0].unicode();
    if (typed >= u'0' && typed <= u'9')
      Type(static_cast<char>(typed));
    else if (typed == u'/' || typed == u' ' || typed == static_cast<unsigned char>(FormatSettings().DateSeparator))
      Move(FEdit.FSection + 1);
    // Any other character is no part of a date.
    return true;
  }

  // The part is left: digits pending in it are taken; the selection goes
  // to Section.
  void Move(int Section) {
    TakePending();
    const int last = static_cast<int>(Fields().size()) - 1;
    FEdit.FSection = std::clamp(Section, 0, std::max(last, 0));
    Show();
  }

  void Finish() {
    if (FEdit.FTyped.empty()) return;
    TakePending();
    Show();
  }

  // Leaving a part takes the day or month its pending digits make ("1" is
  // January once the part is left); a year's first digits make no year and
  // go.
  void TakePending() {
    const std::string typed = std::exchange(FEdit.FTyped, std::string());
    const std::vector<TDateTimeField> fields = Fields();
    if (typed.empty() || fields.empty()) return;
    const char kind = fields[Current(fields)].Kind;
    const int number = std::stoi(typed);
    if ((kind != 'd' && kind != 'm') || number < 1) return;
    uint16_t year, month, day;
    DecodeDate(FEdit.FDateTime, year, month, day);
    TDateTime value = FEdit.FDateTime;
    if (kind == 'm' ? Recoded(value, year, number, day) : Recoded(value, year, month, number)) FEdit.Change(value);
  }

  // The date with the year, month and day given, the day kept where the
  // month has it; false outside the years 1 to 9999.
  static bool Recoded(TDateTime& Value, int Year, int Month, int Day) {
    if (Year < 1 || Year > 9999) return false;
    Value = RecodeDate(Value, static_cast<uint16_t>(Year), static_cast<uint16_t>(Month),
                       static_cast<uint16_t>(std::min(Day, DaysInAMonth(Year, Month))));
    return true;
  }

  // Up and Down step the selected part by one; the Page keys the part above
  // it: a day's month, a month's year, ten years of a year.
  void Step(int By, bool Page) {
    TakePending();
    const std::vector<TDateTimeField> fields = Fields();
    if (fields.empty()) return;
    char kind = fields[Current(fields)].Kind;
    uint16_t year, month, day;
    DecodeDate(FEdit.FDateTime, year, month, day);
    TDateTime value = FEdit.FDateTime;
    if (Page) {
      if (kind == 'y') By *= 10;
      kind = kind == 'd' ? 'm' : 'y';
    }
    bool inRange = true;
    if (kind == 'd') {
      const bool atEnd = By < 0 ? year == 1 && month == 1 && day == 1 : year == 9999 && month == 12 && day == 31;
      inRange = !atEnd;
      if (inRange) value = IncDay(value, By);
    } else if (kind == 'm') {
      const int months = year * 12 + (month - 1) + By;
      inRange = Recoded(value, months / 12, months % 12 + 1, day);
    } else {
      inRange = Recoded(value, year + By, month, day);
    }
    if (inRange)
      FEdit.Change(value);
    else
      Show();
  }

  // A digit typed into the selected part. A day or month is complete at
  // two digits or when no digit can follow, and is taken then, or when the
  // part is left ("1" may yet become October); a year is taken once all
  // its digits are there ("yy" keeps the century). A complete part moves
  // the selection on. A digit that would make no day, month or year ("13"
  // or "00" for a month, "0000" for a year) is refused with the digits
  // typed before it: the value shown before them stays, the part stays
  // selected, and the next digit begins the part anew.
  void Type(char Digit) {
    const std::vector<TDateTimeField> fields = Fields();
    if (fields.empty()) return;
    const TDateTimeField& part = fields[Current(fields)];
    uint16_t year, month, day;
    DecodeDate(FEdit.FDateTime, year, month, day);
    std::string typed = FEdit.FTyped + Digit;
    TDateTime value = FEdit.FDateTime;
    bool complete = false, valid = false;
    if (part.Kind == 'y') {
      const size_t digits = part.Letters <= 2 ? 2 : 4;
      complete = typed.size() == digits;
      if (complete) {
        const int typedYear = std::stoi(typed);
        valid = Recoded(value, digits == 2 ? year / 100 * 100 + typedYear : typedYear, month, day);
        if (!valid) return Refuse();
      }
    } else {
      const int most = part.Kind == 'm' ? 12 : 31;
      const int number = std::stoi(typed);
      if (number > most || (typed.size() == 2 && number == 0)) return Refuse();
      complete = typed.size() == 2 || number * 10 > most;
      valid = complete && number >= 1 &&
              (part.Kind == 'm' ? Recoded(value, year, number, day) : Recoded(value, year, month, number));
    }
    FEdit.FTyped = complete ? std::string() : typed;
    if (complete && FEdit.FSection + 1 < static_cast<int>(fields.size())) ++FEdit.FSection;
    if (valid)
      FEdit.Change(value);
    else
      Show();
  }

  // Nothing typed before a refused digit stays pending: kept, the "1" of
  // "13" would make "13" then "03" October, and the "000" of "0000" would
  // make "0000" then "2021" the year 2. Pending digits were never taken, so
  // the value is the one shown before them.
  void Refuse() {
    FEdit.FTyped.clear();
    Show();
  }

  TDateEdit& FEdit;
  QLineEdit* FLine;
};

TDateEdit::TDateEdit(TControl& Parent)
    : TControl(&Parent, new QWidget(ParentWidgetOf(Parent))), FDateTime(DateOf(Now())) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* text = new QLineEdit(Widget());
  text->setReadOnly(true);
  FKeys = new DateEditKeys(*this, text);
  layout->addWidget(text, 1);
  auto* drop = new QToolButton(Widget());
  drop->setArrowType(Qt::DownArrow);
  layout->addWidget(drop);
  QObject::connect(drop, &QToolButton::clicked, drop, [this] { CallHandler([this] { OpenCalendar(); }); });
  Refresh();
}

// The keys go first: the text losing the focus as it goes has nothing to
// tell them.
TDateEdit::~TDateEdit() { delete FKeys; }

void TDateEdit::SetDateTime(TDateTime Value) {
  FDateTime = Value;
  FTyped.clear();
  Refresh();
}

TDateTime TDateEdit::Date() const { return DateOf(FDateTime); }

void TDateEdit::SetFormat(std::string Value) {
  FFormat = std::move(Value);
  FTyped.clear();
  Refresh();
}

std::string TDateEdit::Text() const { return FormatDateTime(FFormat.empty() ? "ddddd" : FFormat, FDateTime); }

void TDateEdit::Refresh() { FKeys->Show(); }

void TDateEdit::Change(TDateTime Value) {
  if (Value == FDateTime) {
    Refresh();
    return;
  }
  FDateTime = Value;
  Refresh();
  if (OnChange) OnChange(this);
}

void TDateEdit::Pick(int Year, int Month, int Day) {
  FTyped.clear();
  Change(RecodeDate(FDateTime, static_cast<uint16_t>(Year), static_cast<uint16_t>(Month), static_cast<uint16_t>(Day)));
}

void TDateEdit::OpenCalendar() {
  if (!FCalendar) {
    auto* calendar = new QCalendarWidget(nullptr);
    FCalendar.reset(calendar);
    calendar->setWindowFlags(Qt::Popup);
    calendar->setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    QObject::connect(calendar, &QCalendarWidget::clicked, calendar, [this, calendar](QDate Picked) {
      calendar->hide();
      CallHandler([&] { Pick(Picked.year(), Picked.month(), Picked.day()); });
    });
  }
  auto* calendar = static_cast<QCalendarWidget*>(FCalendar.get());
  uint16_t year, month, day;
  DecodeDate(FDateTime, year, month, day);
  calendar->setSelectedDate(QDate(year, month, day));
  calendar->move(Widget()->mapToGlobal(QPoint(0, Widget()->height())));
  calendar->show();
}

}  // namespace quil
