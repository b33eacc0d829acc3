#include "platform/ui/Controls.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "platform/ui/Forms.h"
#include "platform/ui/detail/ControlEvents.h"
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
  // Children that outlive this control keep their widgets. Its own widget
  // goes with it untouched: moving a focused widget would run the focus
  // handlers of a form being destroyed.
  FDestroying = true;
  delete FEvents;
  EachChildControl([](TControl* child) { child->SetParent(nullptr); });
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

TPointF TControl::LocalToAbsolute(TPointF Point) const {
  const QPointF p = FWidget->mapTo(FWidget->window(), QPointF(Point.X, Point.Y));
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

TPointF TControl::AbsoluteToLocal(TPointF Point) const {
  const QPointF p = FWidget->mapFrom(FWidget->window(), QPointF(Point.X, Point.Y));
  return {static_cast<float>(p.x()), static_cast<float>(p.y())};
}

bool TControl::AbsoluteEnabled() const { return FWidget->isEnabled(); }

bool TControl::ParentedVisible() const { return FWidget->isVisible(); }

bool TControl::CanFocus() const { return FWidget->focusPolicy() != Qt::NoFocus; }

void TControl::SetCanFocus(bool Value) { FWidget->setFocusPolicy(Value ? Qt::StrongFocus : Qt::NoFocus); }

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

void TControl::SetFocus() { FWidget->setFocus(Qt::OtherFocusReason); }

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

TGroupBox::TGroupBox(TControl* Parent)
    : TControl(Parent, new QGroupBox(ParentWidgetOf(Parent))), FClient(new ui::AligningWidget<QWidget>(Widget())) {
  static_cast<ui::AligningWidget<QWidget>*>(FClient)->SetControl(this);
  auto* layout = new QVBoxLayout(Widget());
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(FClient);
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
  void paintEvent(QPaintEvent*) override {
    if (Picture.isNull()) return;
    const QPixmap scaled = Picture.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(this);
    painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
  }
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
  bar->setRange(0, kProgressSteps);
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

void TProgressBar::Refresh() {
  const double range = FMax - FMin;
  const int step = range > 0 ? static_cast<int>(std::lround((FValue - FMin) / range * kProgressSteps)) : 0;
  static_cast<QProgressBar*>(Widget())->setValue(step);
}

// --- TDateEdit ------------------------------------------------------------

TDateEdit::TDateEdit(TControl& Parent)
    : TControl(&Parent, new QWidget(ParentWidgetOf(Parent))), FDateTime(DateOf(Now())) {
  auto* layout = new QHBoxLayout(Widget());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* text = new QLineEdit(Widget());
  text->setReadOnly(true);
  layout->addWidget(text, 1);
  auto* drop = new QToolButton(Widget());
  drop->setArrowType(Qt::DownArrow);
  layout->addWidget(drop);
  QObject::connect(drop, &QToolButton::clicked, drop, [this] { CallHandler([this] { OpenCalendar(); }); });
  Refresh();
}

TDateEdit::~TDateEdit() = default;

void TDateEdit::SetDateTime(TDateTime Value) {
  FDateTime = Value;
  Refresh();
}

TDateTime TDateEdit::Date() const { return DateOf(FDateTime); }

void TDateEdit::SetFormat(std::string Value) {
  FFormat = std::move(Value);
  Refresh();
}

std::string TDateEdit::Text() const { return FormatDateTime(FFormat.empty() ? "ddddd" : FFormat, FDateTime); }

void TDateEdit::Refresh() { Widget()->findChild<QLineEdit*>()->setText(ToQ(Text())); }

void TDateEdit::Pick(int Year, int Month, int Day) {
  const TDateTime picked =
      RecodeDate(FDateTime, static_cast<uint16_t>(Year), static_cast<uint16_t>(Month), static_cast<uint16_t>(Day));
  if (picked == FDateTime) return;
  SetDateTime(picked);
  if (OnChange) OnChange(this);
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
