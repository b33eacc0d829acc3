#pragma once
// The preview's own small widgets over Qt: the scroll window the page
// surface is built on (two scroll bars, a content area, keys and wheel),
// the splitter that reports its drag, the flat tool button painting its own
// bitmap, and the tool bar's separator. Sizes are pixels at 96 dpi.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "platform/canvas/Canvas.h"
#include "report/engine/preview/PreviewLayout.h"

class QScrollBar;
class QPainter;
class QMouseEvent;
class QWheelEvent;

namespace quil {

// A focusable window with a vertical bar at its right, a horizontal bar
// at its foot and a content area filling the rest. A bar shows only while
// its range exceeds the window's length along it; positions stay within
// the range less the viewport.
class TqdzScrollWin : public QWidget {
public:
  explicit TqdzScrollWin(QWidget* Parent = nullptr);
  ~TqdzScrollWin() override;
  TqdzScrollWin(const TqdzScrollWin&) = delete;
  TqdzScrollWin& operator=(const TqdzScrollWin&) = delete;

  QScrollBar* HScrollBar() const { return FHScrollBar; }
  QScrollBar* VScrollBar() const { return FVScrollBar; }
  QWidget* Content() const { return FContent; }

  double HScrollBarPosition() const { return FH.Position; }
  void SetHScrollBarPosition(double Value);
  double VScrollBarPosition() const { return FV.Position; }
  void SetVScrollBarPosition(double Value);
  double HScrollBarRange() const { return FH.Range; }
  void SetHScrollBarRange(double Value);
  double VScrollBarRange() const { return FV.Range; }
  void SetVScrollBarRange(double Value);
  const TqdzScrollBarState& HScrollBarState() const { return FH; }
  const TqdzScrollBarState& VScrollBarState() const { return FV; }

  // The content area in the window's coordinates; empty when it is hidden.
  TqdzPixelRect ClientRect() const;

  // The wheel over the window: a handler that sets Handled takes it (the
  // preview's wheel scroll and zoom); otherwise the vertical position moves
  // back by the wheel's delta. Either way the wheel goes no further.
  std::function<void(QWheelEvent& Event, bool& Handled)> OnMouseWheel;
  // After a resize, once the bars and positions fit the new size.
  std::function<void()> OnResize;

protected:
  // After a position changed, by the program or the user.
  virtual void HScrollChange() {}
  virtual void VScrollChange() {}
  // Paints the content area's R (the content's coordinates).
  virtual void PaintContent(QPainter& Painter, const QRect& R);
  // The mouse over the content area, in its coordinates.
  virtual void ContentMousePress(QMouseEvent& Event);
  virtual void ContentMouseMove(QMouseEvent& Event);
  virtual void ContentMouseRelease(QMouseEvent& Event);
  virtual void ContentMouseDoubleClick(QMouseEvent& Event);

  void keyPressEvent(QKeyEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  class TContent;
  friend class TContent;
  // The bars from the states, then the layout of bars and content.
  void UpdateBars();
  void Layout();
  // A bar moved by the user.
  void BarMoved(bool Horizontal, int Value);

  QScrollBar* FHScrollBar;
  QScrollBar* FVScrollBar;
  QWidget* FContent;
  TqdzScrollBarState FH;
  TqdzScrollBarState FV;
  bool FUpdating = false;
};

// A bar between two parts of a window: dragged, it resizes the nearest
// shown widget to its left (its width kept fixed, never below MinSize)
// and OnMove fires while the mouse is pressed.
class TqdzSplitter : public QWidget {
public:
  explicit TqdzSplitter(QWidget* Parent = nullptr);
  int MinSize = 20;
  std::function<void()> OnMove;

protected:
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  QWidget* Neighbour() const;
  bool FPressed = false;
  QPointer<QWidget> FTarget;
  double FLastX = 0;
};

// A flat tool-bar button showing its bitmap centred: full strength when
// enabled, faint when not, with a light frame while the mouse is over it
// or it is pressed. Down keeps it pressed; disabling it lets it go.
class TqdzToolButton : public QAbstractButton {
public:
  explicit TqdzToolButton(QWidget* Parent = nullptr);
  ~TqdzToolButton() override;
  TqdzToolButton(const TqdzToolButton&) = delete;
  TqdzToolButton& operator=(const TqdzToolButton&) = delete;

  const TBitmap& Bitmap() const { return *FBitmap; }
  // A copy of Value.
  void SetBitmap(const TBitmap& Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  // Enabled or not, it is no longer pressed (even when the state stays).
  void SetEnabled(bool Value);
  bool IsMouseOver() const { return FMouseOver; }
  // The text the window's callout shows for the button.
  std::string Hint;

  std::function<void()> OnClick;
  std::function<void()> OnMouseEnter;
  std::function<void()> OnMouseLeave;

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* Event) override;
  void enterEvent(QEnterEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void changeEvent(QEvent* Event) override;

private:
  std::unique_ptr<TBitmap> FBitmap;
  bool FDown = false;
  bool FMouseOver = false;
};

// A grey and a white line along the tool bar: across when it is wider than
// high, down otherwise.
class TqdzToolSeparator : public QWidget {
public:
  explicit TqdzToolSeparator(QWidget* Parent = nullptr);

protected:
  void paintEvent(QPaintEvent* Event) override;
};

}  // namespace quil
