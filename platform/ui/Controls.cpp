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

TControl::TControl(TControl* Parent, QWidget* Widget) : FWidget(Widget) {
  ui::InstallControlEvents(*this);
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

// --- TEdit ----------------------------------------------------------------

namespace {

class EditWidget : public QLineEdit {
public:
  EditWidget(QWidget* Parent, TEdit& Edit) : QLineEdit(Parent), FEdit(Edit) {}

protected:
  void focusOutEvent(QFocusEvent* Event) override {
    QLineEdit::focusOutEvent(Event);
    // Leaving means going to another control, not the window losing focus.
    if (Event->reason() == Qt::ActiveWindowFocusReason || Event->reason() == Qt::PopupFocusReason) return;
    CallHandler([this] {
      if (FEdit.OnExit) FEdit.OnExit(&FEdit);
    });
  }

private:
  TEdit& FEdit;
};

QString WithCase(const QString& Text, TEditCharCase CharCase) {
  switch (CharCase) {
    case ecLowerCase:
      return Text.toLower();
    case ecUpperCase:
      return Text.toUpper();
    case ecNormal:
      break;
  }
  return Text;
}

}  // namespace

TEdit::TEdit(TControl* Parent) : TControl(Parent, new EditWidget(ParentWidgetOf(Parent), *this)) {
  auto* edit = static_cast<QLineEdit*>(Widget());
  QObject::connect(edit, &QLineEdit::textEdited, edit, [this, edit](const QString& Text) {
    CallHandler([&] {
      const QString cased = WithCase(Text, FCharCase);
      if (cased == Text) return;
      const int cursor = edit->cursorPosition();
      edit->setText(cased);
      edit->setCursorPosition(cursor);
    });
  });
}

std::string TEdit::Text() const { return FromQ(static_cast<QLineEdit*>(Widget())->text()); }

void TEdit::SetText(std::string_view Value) {
  static_cast<QLineEdit*>(Widget())->setText(WithCase(ToQ(Value), FCharCase));
}

void TEdit::SetCharCase(TEditCharCase Value) {
  FCharCase = Value;
  auto* edit = static_cast<QLineEdit*>(Widget());
  edit->setText(WithCase(edit->text(), FCharCase));
}

void TEdit::SetReadOnly(bool Value) { static_cast<QLineEdit*>(Widget())->setReadOnly(Value); }

// --- TMemo ----------------------------------------------------------------

namespace {

QPlainTextEdit* MemoWidget(TMemo& Memo) { return static_cast<QPlainTextEdit*>(Memo.Widget()); }

}  // namespace

void TMemoLines::Put(int Index, std::string_view S) {
  FLines.Put(Index, S);
  Refresh();
}

void TMemoLines::InsertObject(int Index, std::string_view S, TObject* AObject) {
  const bool appending = Index == FLines.Count();
  FLines.InsertObject(Index, S, AObject);
  if (!appending || FLines.Count() == 1) return Refresh();
  // Appending is the common road (reports built line by line): no redraw of
  // the whole text.
  FSyncing = true;
  MemoWidget(FMemo)->appendPlainText(ToQ(S));
  FSyncing = false;
}

void TMemoLines::Delete(int Index) {
  FLines.Delete(Index);
  Refresh();
}

void TMemoLines::Clear() {
  FLines.Clear();
  Refresh();
}

void TMemoLines::Refresh() {
  QString text;
  for (int i = 0; i < FLines.Count(); ++i) {
    if (i > 0) text += QLatin1Char('\n');
    text += ToQ(FLines[i]);
  }
  FSyncing = true;
  MemoWidget(FMemo)->setPlainText(text);
  FSyncing = false;
}

void TMemoLines::LoadFromWidget() {
  if (FSyncing) return;
  FLines.SetText(FromQ(MemoWidget(FMemo)->toPlainText()));
}

TMemo::TMemo(TControl* Parent) : TControl(Parent, new QPlainTextEdit(ParentWidgetOf(Parent))), FLines(*this) {
  auto* memo = MemoWidget(*this);
  memo->setLineWrapMode(QPlainTextEdit::NoWrap);
  QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                   [this] { CallHandler([this] { FLines.LoadFromWidget(); }); });
}

void TMemo::SetReadOnly(bool Value) { MemoWidget(*this)->setReadOnly(Value); }

void TMemo::SetWordWrap(bool Value) {
  MemoWidget(*this)->setLineWrapMode(Value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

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

// --- Edit selection -------------------------------------------------------

namespace {

QLineEdit& LineEdit(const TEdit& Edit) { return *static_cast<QLineEdit*>(Edit.Widget()); }

}  // namespace

int TEdit::SelStart() const {
  const QLineEdit& e = LineEdit(*this);
  return e.hasSelectedText() ? e.selectionStart() : e.cursorPosition();
}

void TEdit::SetSelStart(int Value) { LineEdit(*this).setCursorPosition(Value); }

int TEdit::SelLength() const { return LineEdit(*this).selectionLength(); }

void TEdit::SetSelLength(int Value) { LineEdit(*this).setSelection(SelStart(), Value); }

std::string TEdit::SelText() const { return FromQ(LineEdit(*this).selectedText()); }

int TEdit::CaretPosition() const { return LineEdit(*this).cursorPosition(); }

void TEdit::SetCaretPosition(int Value) { LineEdit(*this).setCursorPosition(Value); }

void TEdit::SelectAll() { LineEdit(*this).selectAll(); }

void TEdit::CopyToClipboard() { LineEdit(*this).copy(); }

void TEdit::CutToClipboard() { LineEdit(*this).cut(); }

void TEdit::PasteFromClipboard() { LineEdit(*this).paste(); }

int TEdit::MaxLength() const {
  const int length = LineEdit(*this).maxLength();
  return length == 32767 ? 0 : length;
}

void TEdit::SetMaxLength(int Value) { LineEdit(*this).setMaxLength(Value > 0 ? Value : 32767); }

// --- Lists ----------------------------------------------------------------

void TListItems::Put(int Index, std::string_view S) {
  FItems.Put(Index, S);
  FChanged();
}

void TListItems::InsertObject(int Index, std::string_view S, TObject* AObject) {
  FItems.InsertObject(Index, S, AObject);
  FChanged();
}

void TListItems::Delete(int Index) {
  FItems.Delete(Index);
  FChanged();
}

void TListItems::Clear() {
  FItems.Clear();
  FChanged();
}

namespace {

QStringList TextsOf(const TStrings& Items) {
  QStringList texts;
  for (int i = 0; i < Items.Count(); ++i) texts << ToQ(Items.Get(i));
  return texts;
}

}  // namespace

TListControl::TListControl(TControl* Parent, QWidget* Widget)
    : TControl(Parent, Widget), FItems([this] { Refresh(); }) {}

void TListControl::Refresh() {
  FSyncing = true;
  const int index = ItemIndex();
  ShowItems();
  Select(index < Count() ? index : -1);
  FSyncing = false;
}

void TListControl::SelectionChanged() {
  if (FSyncing) return;
  CallHandler([this] {
    if (OnChange) OnChange(this);
  });
}

TListBox::TListBox(TControl* Parent) : TListControl(Parent, new QListWidget(ParentWidgetOf(Parent))) {
  auto* list = static_cast<QListWidget*>(Widget());
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this](int) { SelectionChanged(); });
}

void TListBox::ShowItems() {
  auto* list = static_cast<QListWidget*>(Widget());
  list->clear();
  list->addItems(TextsOf(Items()));
}

int TListBox::ItemIndex() const { return static_cast<QListWidget*>(Widget())->currentRow(); }

void TListBox::Select(int Index) { static_cast<QListWidget*>(Widget())->setCurrentRow(Index); }

TComboBox::TComboBox(TControl* Parent) : TListControl(Parent, new QComboBox(ParentWidgetOf(Parent))) {
  auto* combo = static_cast<QComboBox*>(Widget());
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this](int) { SelectionChanged(); });
}

void TComboBox::ShowItems() {
  auto* combo = static_cast<QComboBox*>(Widget());
  combo->clear();
  combo->addItems(TextsOf(Items()));
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::Select(int Index) { static_cast<QComboBox*>(Widget())->setCurrentIndex(Index); }

void TComboBox::DropDown() { static_cast<QComboBox*>(Widget())->showPopup(); }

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
