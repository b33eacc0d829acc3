#pragma once
// Private to the UI layer: text conversion and the widget subclasses that
// hand Qt's events back to their controls.
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QString>
#include <QWidget>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/ui/Controls.h"

namespace quil::ui {

inline QString ToQ(std::string_view S) { return QString::fromUtf8(S.data(), static_cast<qsizetype>(S.size())); }
inline std::string FromQ(const QString& S) { return S.toStdString(); }

inline Qt::Alignment HorizontalAlignment(TTextAlign Value) {
  switch (Value) {
    case TTextAlign::Center:
      return Qt::AlignHCenter;
    case TTextAlign::Trailing:
      return Qt::AlignRight;
    case TTextAlign::Leading:
      break;
  }
  return Qt::AlignLeft;
}

// Base with what Font sets.
inline QFont ToQFont(const TFont& Font, QFont Base) {
  if (!Font.Family.empty()) Base.setFamily(ToQ(Font.Family));
  if (Font.Size > 0) Base.setPointSizeF(Font.Size);
  Base.setBold(Font.Bold);
  Base.setItalic(Font.Italic);
  Base.setUnderline(Font.Underline);
  return Base;
}

// Paints a picture (QImage or QPixmap) on Widget scaled to fit it, keeping
// its proportions, centred; nothing for an empty one.
template <class Picture>
void PaintFitted(QWidget& Widget, const Picture& Shown) {
  if (Shown.isNull()) return;
  const Picture scaled = Shown.scaled(Widget.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QPainter painter(&Widget);
  const QPoint at((Widget.width() - scaled.width()) / 2, (Widget.height() - scaled.height()) / 2);
  if constexpr (std::is_same_v<Picture, QImage>)
    painter.drawImage(at, scaled);
  else
    painter.drawPixmap(at, scaled);
}

// A container widget that places its control's aligned children whenever
// it changes size.
template <class Base>
class AligningWidget : public Base {
public:
  template <class... Args>
  explicit AligningWidget(Args&&... args) : Base(std::forward<Args>(args)...) {}
  void SetControl(TControl* Control) { FControl = Control; }

protected:
  void resizeEvent(QResizeEvent* Event) override {
    Base::resizeEvent(Event);
    if (FControl) FControl->Realign();
  }

private:
  TControl* FControl = nullptr;
};

}  // namespace quil::ui
