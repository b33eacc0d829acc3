#pragma once
// The UI's animation clock under the test's hand: while an object of this
// class lives, animations advance only by Step, in virtual milliseconds. An
// automatic clock steps by itself, one step per pass of the message loop, so
// code that waits for an animation while processing messages comes back
// without any real time passing.
//
// Qt reads real time whenever its driver is stopped, and stops it when the
// last animation ends; a gap of real time would then slip into the next
// animation's first step. So an endless animation runs as long as this clock
// (not a pause, which Qt times with a timer of its own), and the driver never
// stops.
#include <QAbstractAnimation>
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QTimer>
#include <QVariantAnimation>

namespace quil::test {

class SteppedAnimations : public QAnimationDriver {
public:
  explicit SteppedAnimations(qint64 AutomaticStep = 0) {
    install();
    FKeepAlive.setStartValue(0);
    FKeepAlive.setEndValue(1);
    FKeepAlive.setDuration(1000);
    FKeepAlive.setLoopCount(-1);
    FKeepAlive.start();
    DeliverQueuedStarts();
    // Taking over from the real-time driver, Qt measures the next step from
    // that driver's last tick: the real time since then (longer on a busy
    // machine) would fall into the test's first step. One step of nothing
    // spends it on the keep-alive animation alone.
    advance();
    if (AutomaticStep > 0) {
      FTicker.setInterval(0);
      QObject::connect(&FTicker, &QTimer::timeout, [this, AutomaticStep] { Step(AutomaticStep); });
      FTicker.start();
    }
  }
  ~SteppedAnimations() override {
    FTicker.stop();
    FKeepAlive.stop();
    uninstall();
  }
  SteppedAnimations(const SteppedAnimations&) = delete;
  SteppedAnimations& operator=(const SteppedAnimations&) = delete;

  qint64 elapsed() const override { return FElapsed; }
  void Step(qint64 Milliseconds) {
    DeliverQueuedStarts();
    FElapsed += Milliseconds;
    advance();
  }

private:
  // Animations just started join the clock through two queued calls, one
  // posting the other.
  static void DeliverQueuedStarts() {
    for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents();
  }

  qint64 FElapsed = 0;
  QVariantAnimation FKeepAlive;
  QTimer FTicker;
};

}  // namespace quil::test
