#pragma once
// Whether a window shows every control it has: each visible widget must lie
// whole inside the part of its parent that the window shows, and the window
// must fit a small screen. Read from Qt's own geometry (the widgets as they
// stand after the window is shown), not from the UI layer's bounds, so a
// control that its layer places under the edge of a parent is caught.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QGroupBox>
#include <QLabel>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

namespace quil::test {

namespace controls_in_sight {

// Names a widget for a report: its class and the text it shows.
inline std::string Describe(const QWidget* Widget) {
  std::string text;
  if (const auto* button = qobject_cast<const QAbstractButton*>(Widget))
    text = button->text().toStdString();
  else if (const auto* label = qobject_cast<const QLabel*>(Widget))
    text = label->text().toStdString();
  else if (const auto* group = qobject_cast<const QGroupBox*>(Widget))
    text = group->title().toStdString();
  std::string name = Widget->metaObject()->className();
  if (!Widget->objectName().isEmpty()) name += " " + Widget->objectName().toStdString();
  if (!text.empty()) name += " \"" + text + "\"";
  return name;
}

inline std::string Text(const QRect& R) {
  return "(" + std::to_string(R.x()) + "," + std::to_string(R.y()) + " " + std::to_string(R.width()) + "x" +
         std::to_string(R.height()) + ")";
}

// Walks the children of Parent, which the window shows within Shown (the
// window's coordinates).
inline void Walk(const QWidget* Window, const QWidget* Parent, const QRect& Shown, std::vector<std::string>& Out) {
  const auto* scrolled = qobject_cast<const QAbstractScrollArea*>(Parent);
  for (const QObject* object : Parent->children()) {
    const auto* child = qobject_cast<const QWidget*>(object);
    if (!child || child->isWindow() || !child->isVisibleTo(Window)) continue;
    const QRect rect(child->mapTo(Window, QPoint(0, 0)), child->size());
    if (!Shown.contains(rect))
      Out.push_back(Describe(child) + " at " + Text(rect) + " outside " + Describe(Parent) + "'s visible " +
                    Text(Shown));
    // What a scroll area's viewport holds scrolls into sight.
    if (scrolled && child == scrolled->viewport()) continue;
    Walk(Window, child, Shown & rect, Out);
  }
}

}  // namespace controls_in_sight

// The visible controls of the shown Window that it does not show whole,
// one line each with where it is and what of its parent is visible; and
// the window itself when it is larger than a Width by Height screen.
inline std::vector<std::string> ControlsOutOfSight(const QWidget* Window, int Width = 1024, int Height = 768) {
  std::vector<std::string> out;
  const QSize size = Window->frameGeometry().size();
  if (size.width() > Width || size.height() > Height)
    out.push_back(controls_in_sight::Describe(Window) + " of " + std::to_string(size.width()) + "x" +
                  std::to_string(size.height()) + " larger than the screen");
  controls_in_sight::Walk(Window, Window, QRect(QPoint(0, 0), Window->size()), out);
  return out;
}

}  // namespace quil::test
