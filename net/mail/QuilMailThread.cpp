// The threaded send of the mail component: a private copy of the component
// sent on a worker thread, one send at a time in the process, its events
// handed to the caller's handlers on the main thread.
//
// Every worker is joined: by the next threaded send once it has ended, by
// WaitForMailThreads, and at the latest when the process ends, when sends
// still running are told to stop and are waited for.
#include <condition_variable>
#include <list>
#include <mutex>
#include <thread>

#include "foundation/runtime/Clock.h"
#include "net/mail/Iconv.h"
#include "net/mail/MainThread.h"
#include "net/mail/QuilMail.h"
#include "net/ssl/OpenSSLExt.h"
#include "net/ssl/SslOpenSSLLib.h"

namespace quil {

namespace {

// One threaded send and what the process-wide registry knows of it.
struct TMailSend {
  std::thread Thread;
  // The copy being sent; null once it is freed (guarded by the registry's lock).
  TQuilMail* Clone = nullptr;
  bool Finished = false;
};

class TMailThreads {
public:
  TMailThreads() {
    // The bindings a send uses are started before the registry exists, so
    // that they are still there when the registry waits for its sends at
    // exit (statics go in the reverse order of their making).
    WsaDataRecord();
    ssl_openssl_lib::InitSSLInterface();
    OpenSSLExt::InitSSLInterface();
    InitIconvInterface();
    CharsetConversion("\xE9", CP1252, UTF_8);
    Now();
  }
  ~TMailThreads() {
    std::unique_lock lock(FLock);
    FShuttingDown = true;
    // A stop request ends the current wait of a send only, so it is repeated
    // until the send has ended.
    while (!AllFinished()) {
      for (TMailSend& send : FSends)
        if (send.Clone) send.Clone->SMTP().Sock().SetStopFlag(true);
      FChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
    JoinFinished(lock);
  }

  // The lock every threaded send holds for the whole of its exchange.
  std::mutex& SendLock() { return FSendLock; }
  bool ShuttingDown() {
    std::lock_guard lock(FLock);
    return FShuttingDown;
  }

  void Start(std::unique_ptr<TQuilMail> Clone);
  void WaitAll() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return AllFinished(); });
    JoinFinished(lock);
  }

private:
  void Run(TMailSend& Send, std::unique_ptr<TQuilMail> Clone);
  bool AllFinished() const {
    for (const TMailSend& send : FSends)
      if (!send.Finished) return false;
    return true;
  }
  // Joins the threads that have ended and forgets them; the lock is let go
  // meanwhile.
  void JoinFinished(std::unique_lock<std::mutex>& Lock) {
    std::list<TMailSend> done;
    for (auto it = FSends.begin(); it != FSends.end();) {
      auto next = std::next(it);
      if (it->Finished) done.splice(done.end(), FSends, it);
      it = next;
    }
    Lock.unlock();
    for (TMailSend& send : done)
      if (send.Thread.joinable()) send.Thread.join();
    Lock.lock();
  }

  std::mutex FSendLock;
  std::mutex FLock;
  std::condition_variable FChanged;
  std::list<TMailSend> FSends;
  bool FShuttingDown = false;
};

TMailThreads& MailThreads() {
  static TMailThreads threads;
  return threads;
}

struct TDispatcher {
  std::mutex Lock;
  TMainThreadDispatcher Dispatcher;
};

TDispatcher& Dispatcher() {
  static TDispatcher dispatcher;
  return dispatcher;
}

}  // namespace

void SetMainThreadDispatcher(TMainThreadDispatcher ADispatcher) {
  TDispatcher& d = Dispatcher();
  std::lock_guard lock(d.Lock);
  d.Dispatcher = std::move(ADispatcher);
}

void RunOnMainThread(const TMainThreadCall& Call) {
  TMainThreadDispatcher dispatcher;
  {
    TDispatcher& d = Dispatcher();
    std::lock_guard lock(d.Lock);
    dispatcher = d.Dispatcher;
  }
  if (!dispatcher) {
    Call();
    return;
  }
  std::exception_ptr error;
  dispatcher([&] {
    try {
      Call();
    } catch (...) {
      error = std::current_exception();
    }
  });
  if (error) std::rethrow_exception(error);
}

// The worker of one threaded send. It keeps the handlers of the copy and
// points the copy's events at itself, so that each event reaches its
// handler on the main thread with the copy as Sender.
class TQuilMailThread {
public:
  explicit TQuilMailThread(TQuilMail& AClone)
      : FClone(AClone),
        FOnMailProcess(AClone.OnMailProcess()),
        FOnMailException(AClone.OnMailException()),
        FOnAfterMailProcess(AClone.OnAfterMailProcess()),
        FOnBeforeMailProcess(AClone.OnBeforeMailProcess()) {}

  void Execute() {
    std::lock_guard sending(MailThreads().SendLock());
    FClone.SetOnMailProcess([this](TObject*, TMailStatus Status) {
      if (FOnMailProcess) Synchronize([&] { FOnMailProcess(&FClone, Status); });
    });
    FClone.SetOnBeforeMailProcess([this](TObject*) {
      if (FOnBeforeMailProcess) Synchronize([&] { FOnBeforeMailProcess(&FClone); });
    });
    FClone.SetOnAfterMailProcess([this](TObject*) {
      if (FOnAfterMailProcess) Synchronize([&] { FOnAfterMailProcess(&FClone); });
    });
    // The caller has long returned: nothing is raised to it, whatever the
    // handler answers.
    FClone.SetOnMailException([this](TObject*, const std::exception& E, bool& ThrowIt) {
      bool throwIt = false;
      if (FOnMailException) Synchronize([&] { FOnMailException(&FClone, E, throwIt); });
      ThrowIt = false;
    });
    FClone.SetUseThread(false);
    // A send that got its turn only as the process ends is not made.
    if (MailThreads().ShuttingDown()) return;
    try {
      FClone.SendMail();
    } catch (...) {
      // Reported through OnMailException; a thread lets nothing escape.
    }
  }

private:
  // Events of a send the process no longer waits for reach nobody.
  static void Synchronize(const TMainThreadCall& Call) {
    if (!MailThreads().ShuttingDown()) RunOnMainThread(Call);
  }

  TQuilMail& FClone;
  TMailProcessEvent FOnMailProcess;
  TMailExceptionEvent FOnMailException;
  TMailNotifyEvent FOnAfterMailProcess;
  TMailNotifyEvent FOnBeforeMailProcess;
};

namespace {

void TMailThreads::Start(std::unique_ptr<TQuilMail> Clone) {
  std::unique_lock lock(FLock);
  JoinFinished(lock);
  TMailSend& send = FSends.emplace_back();
  send.Clone = Clone.get();
  send.Thread = std::thread([this, &send, clone = std::move(Clone)]() mutable { Run(send, std::move(clone)); });
}

void TMailThreads::Run(TMailSend& Send, std::unique_ptr<TQuilMail> Clone) {
  try {
    TQuilMailThread worker(*Clone);
    worker.Execute();
  } catch (...) {
    // A failure outside the send itself (a handler that raised on the
    // main thread, say) ends this send only.
  }
  {
    std::lock_guard lock(FLock);
    Send.Clone = nullptr;
  }
  Clone.reset();
  std::lock_guard lock(FLock);
  Send.Finished = true;
  FChanged.notify_all();
}

}  // namespace

void SendEmailByThread(TQuilMail* MailToClone) {
  if (!MailToClone) throw Exception("MailToClone not specified");
  auto clone = std::make_unique<TQuilMail>(nullptr);
  clone->Assign(MailToClone);
  MailThreads().Start(std::move(clone));
}

void WaitForMailThreads() { MailThreads().WaitAll(); }

}  // namespace quil
