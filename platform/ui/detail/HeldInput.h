#pragma once
// Private to the UI layer: the user's clicks and keys held while work runs
// beside a window's thread (TApplication::RunBeside), and the two things
// the rest of the layer tells them: that an event's delivery has ended,
// and that a modal interaction begins.
class QWidget;

namespace quil::ui {

// Made by the application object around the delivery of every event: the
// handling of an event in which work ran beside the window (a user's
// action) ends with that event's delivery, and only then is what the user
// did meanwhile handed to the window.
class TDelivery {
public:
  TDelivery();
  ~TDelivery();
  TDelivery(const TDelivery&) = delete;
  TDelivery& operator=(const TDelivery&) = delete;
};

// A message box, a dialog or a modal form (Modal, when it is one of the
// program's forms) is about to take the user's input: what was held for
// the windows it covers goes, as a box would have taken it had the work run
// on the window's thread.
void ModalBegins(const QWidget* Modal = nullptr);

}  // namespace quil::ui
