/*
 * Checks threaded sends: a mail object hands its message to a worker thread, and its handlers run
 * on a copy of it. A test attaches the recorder, starts the send against a scripted SMTP peer and,
 * when it has installed the dispatcher, pumps the queued handler calls on its own thread until an
 * end is noted. The worker stays blocked in a dispatched call until the pump has run it, so the
 * recorder needs no lock. The worker must have ended, and the peer after it, before the peer's
 * trace is read.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/mail/MainThread.h"
#include "net/mail/QuilMail.h"
#include "tests/common/Errors.h"
#include "tests/net/mail/SmtpPeers.h"

namespace quil {
namespace {

using namespace test;
using ::testing::ElementsAre;

// The main thread of these tests: a call from a mail thread waits in a
// queue until the test runs it.
class PumpedDispatcher {
public:
  PumpedDispatcher() {
    SetMainThreadDispatcher([this](const TMainThreadCall& Call) { Dispatch(Call); });
  }
  ~PumpedDispatcher() { SetMainThreadDispatcher(nullptr); }
  // A copy would clear the dispatcher in its destructor while the first object still relied on it.
  PumpedDispatcher(const PumpedDispatcher&) = delete;
  PumpedDispatcher& operator=(const PumpedDispatcher&) = delete;

  // Runs the queued calls here until Done holds; false when it does not
  // within Patience (a send that never ends must not hang the test).
  bool PumpUntil(const std::function<bool()>& Done) {
    std::unique_lock lock(FLock);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    while (!Done()) {
      if (FQueue.empty()) {
        // The deadline is set once for the whole pump but looked at only while the queue is empty.
        // The predicate keeps a stray wake-up from ending the wait.
        if (!FChanged.wait_until(lock, deadline, [this] { return !FQueue.empty(); })) return false;
        continue;
      }
      Entry* entry = FQueue.front();
      FQueue.pop_front();
      // The call runs without the lock, so another thread can queue meanwhile. Its pointers stay
      // valid because the Dispatch that owns them is still waiting for Ran.
      lock.unlock();
      (*entry->Call)();
      lock.lock();
      // Ran is set under the lock; once the lock is free, Dispatch may return and destroy the
      // entry, so nothing may touch it after that.
      entry->Ran = true;
      FChanged.notify_all();
    }
    return true;
  }

private:
  // Lives on the stack of Dispatch; the queue holds bare pointers to it.
  struct Entry {
    const TMainThreadCall* Call;
    bool Ran = false;
  };
  void Dispatch(const TMainThreadCall& Call) {
    std::unique_lock lock(FLock);
    Entry entry{&Call};
    FQueue.push_back(&entry);
    FChanged.notify_all();
    // One condition variable serves the pump and the blocked workers, hence notify_all everywhere:
    // waking a single waiter could pick the wrong one.
    FChanged.wait(lock, [&entry] { return entry.Ran; });
  }

  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<Entry*> FQueue;
};

std::string Server() {
  return AcceptingServer(R"({"match": "RCPT TO:<refused@y.com>", "reply": ["550 5.1.1 No such user"]})");
}

void PrepareThreaded(TQuilMail& Mail, const SmtpPeer& Peer, const std::string& To = "b@y.com") {
  Mail.SetHost("127.0.0.1");
  Mail.SetPort(Peer.PortText());
  Mail.SetFrom("a@x.com");
  Mail.AddAddress(To);
  Mail.SetSubject("s");
  Mail.AltBody().SetText("t");
}

// What the handlers of a threaded send saw, and on which thread.
struct Seen {
  // The handlers capture this recorder, so it must outlive the send. Both the after handler and
  // the exception handler set Ended, so a pump waiting for it stops on success and on failure.
  void Attach(TQuilMail& Mail) {
    Mail.SetOnMailProcess([this](TObject* Sender, TMailStatus Status) {
      Note(Sender);
      Steps.push_back(Status);
    });
    Mail.SetOnBeforeMailProcess([this](TObject* Sender) {
      Note(Sender);
      auto* clone = dynamic_cast<TQuilMail*>(Sender);
      // A failed ASSERT here returns from the handler alone; the test itself goes on.
      ASSERT_NE(clone, nullptr);
      SSLType = clone->SSLType();
      TimeOut = clone->TimeOut();
    });
    Mail.SetOnAfterMailProcess([this](TObject* Sender) {
      Note(Sender);
      Ended = true;
    });
    Mail.SetOnMailException([this](TObject* Sender, const std::exception& E, bool& ThrowIt) {
      Note(Sender);
      Errors.push_back(E.what());
      OfferedThrowIt = ThrowIt;
      ThrowIt = true;  // the thread raises nothing, whatever the answer
      Ended = true;
    });
  }
  void Note(TObject* Sender) {
    Threads.push_back(std::this_thread::get_id());
    Senders.push_back(Sender);
  }

  std::vector<TMailStatus> Steps;
  std::vector<std::thread::id> Threads;
  std::vector<TObject*> Senders;
  std::vector<std::string> Errors;
  // These start values differ from what the tests expect, so a handler that never ran cannot pass
  // for one that did.
  TSSLType SSLType = LT_all;
  int TimeOut = 0;
  bool OfferedThrowIt = true;
  bool Ended = false;
};

TEST(QuilMailThread, EveryEventReachesTheMainThreadFromACopy) {
  PumpedDispatcher main;
  SmtpPeer peer(Server());
  TQuilMail mail;
  Seen seen;
  seen.Attach(mail);
  PrepareThreaded(mail, peer);
  mail.SetSSLType(LT_TLSv1_2);
  mail.SetTimeOut(PatienceMs);
  mail.Send(true);
  // The caller's component keeps its message.
  EXPECT_EQ(mail.Subject(), "s");
  EXPECT_EQ(mail.MIMEMess().Header().ToList().Count(), 1);
  ASSERT_TRUE(main.PumpUntil([&seen] { return seen.Ended; }));
  // Ended turns true inside a handler, while the worker still has to return from it.
  WaitForMailThreads();

  EXPECT_THAT(seen.Steps, ElementsAre(pmsStartProcess, pmsConfigHeaders, pmsAddingMimeParts, pmsLoginSMTP,
                                      pmsStartSends, pmsSendTo, pmsSendData, pmsLogoutSMTP, pmsDone));
  EXPECT_TRUE(seen.Errors.empty());
  ASSERT_FALSE(seen.Threads.empty());
  for (std::thread::id id : seen.Threads) EXPECT_EQ(id, std::this_thread::get_id());
  for (TObject* sender : seen.Senders) {
    EXPECT_NE(sender, &mail);
    EXPECT_EQ(sender, seen.Senders.front());
  }
  // The copy sends with the caller's TLS version and time-out.
  EXPECT_EQ(seen.SSLType, LT_TLSv1_2);
  EXPECT_EQ(seen.TimeOut, PatienceMs);
  ASSERT_TRUE(peer.Finish());
  EXPECT_THAT(peer.Commands(), ::testing::Contains("RCPT TO:<b@y.com>"));
}

TEST(QuilMailThread, ErrorsReachTheHandlerAndNothingIsRaised) {
  PumpedDispatcher main;
  // The copy asks for a delivery notification as the caller did; this
  // server offers none.
  SmtpPeer peer(Server());
  TQuilMail mail;
  Seen seen;
  seen.Attach(mail);
  PrepareThreaded(mail, peer);
  mail.SetDeliveryConfirmation(true);
  mail.SetUseThread(true);
  EXPECT_EQ(MessageOf([&] { mail.Send(); }), "(no error)");
  ASSERT_TRUE(main.PumpUntil([&seen] { return seen.Ended; }));
  WaitForMailThreads();
  EXPECT_THAT(seen.Errors, ElementsAre("SMTP Error: The SMTP Server does not support Delivery Status Notification"));
  EXPECT_FALSE(seen.OfferedThrowIt);
  EXPECT_EQ(seen.Steps.back(), pmsError);
  for (std::thread::id id : seen.Threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(QuilMailThread, WithoutADispatcherTheEventsRunOnTheWorker) {
  SmtpPeer peer(Server());
  TQuilMail mail;
  Seen seen;
  seen.Attach(mail);
  PrepareThreaded(mail, peer, "refused@y.com");
  mail.SetAttempts(1);
  // With no dispatcher installed there is nothing to pump; waiting for the worker is what makes
  // its records ready to read.
  SendEmailByThread(&mail);
  WaitForMailThreads();
  EXPECT_THAT(seen.Errors, ElementsAre("SMTP Error: Unable to send MailTo.\r\n550 5.1.1 No such user"));
  ASSERT_FALSE(seen.Threads.empty());
  for (std::thread::id id : seen.Threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(QuilMailThread, ThreadedSendsRunOneAtATime) {
  PumpedDispatcher main;
  SmtpPeer first(Server());
  SmtpPeer second(Server());
  TQuilMail one;
  TQuilMail two;
  Seen seen;
  seen.Attach(one);
  seen.Attach(two);
  int ended = 0;
  // Replaces the after handler from Attach, whose Ended would already be true after the first
  // send. The pump runs these handlers on the test's thread, so a plain int will do.
  for (TQuilMail* mail : {&one, &two})
    mail->SetOnAfterMailProcess([&seen, &ended](TObject* Sender) {
      seen.Note(Sender);
      ++ended;
    });
  PrepareThreaded(one, first);
  PrepareThreaded(two, second);
  one.Send(true);
  two.Send(true);
  ASSERT_TRUE(main.PumpUntil([&ended] { return ended == 2; }));
  WaitForMailThreads();
  // All the events of one send, then all of the other.
  ASSERT_FALSE(seen.Senders.empty());
  size_t changes = 0;
  // Counts the places where the sender differs from the one before: A A B B gives 1, whichever
  // send went first, while A B A gives 2.
  for (size_t n = 1; n < seen.Senders.size(); ++n) changes += seen.Senders[n] != seen.Senders[n - 1];
  EXPECT_EQ(changes, 1u);
  EXPECT_TRUE(seen.Errors.empty());
}

TEST(QuilMailThread, ACopyNeedsAnOriginal) {
  EXPECT_EQ(MessageOf([] { SendEmailByThread(nullptr); }), "MailToClone not specified");
}

}  // namespace
}  // namespace quil
