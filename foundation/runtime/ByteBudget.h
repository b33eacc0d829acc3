#pragma once
// A count of bytes that threads hold together, never past a limit: each
// takes what it is about to keep in memory and gives it back once freed.
//
// Bytes may be taken for a client (a connection a server serves), so that a
// few clients cannot hold the whole budget while the others are refused.
// The limit is shared fairly among the clients that hold bytes: a client
// that asks for no more than its share (the limit divided among them, itself
// counted) finds room by letting go of clients that hold more than theirs,
// the slowest first, and waits for what they held to come back. A client
// that asks past its share, or finds nobody it may let go, is refused, as
// is a client let go that asks again before it has given back what it
// held. Bytes taken without a client are counted and refused as they come,
// and never make room.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace quil {

class TByteBudget {
public:
  // One that holds bytes of the budget, as the budget sees it. Its calls
  // come with the budget's lock held: they must not touch the budget.
  class TClient {
  public:
    // Whether it may be let go now: it waits on its peer rather than on
    // work of its own, and so gives back what it holds as soon as it is.
    virtual bool MayLetGo() const = 0;
    // How fast it has moved lately, in bytes a second; negative when that
    // is not known yet (it is then taken as the fastest).
    virtual double Pace() const = 0;
    // Lets it go: it stops, and gives back what it holds.
    virtual void LetGo() = 0;

  protected:
    ~TClient() = default;
  };

  // How long a client waits for the clients it let go to give back what
  // they held, before it is refused: they leave within their own waits.
  static constexpr std::chrono::milliseconds LetGoWait{10000};

  explicit TByteBudget(int64_t Limit) : FLimit(Limit) {}
  TByteBudget(const TByteBudget&) = delete;
  TByteBudget& operator=(const TByteBudget&) = delete;

  // Takes Bytes when they fit beside what is held (nothing or less always
  // fits), for Client when one is given, which may first make room as the
  // class says; false, and nothing taken, when they do not fit. Whole is
  // what Client will hold in all, when that is known: it makes room only
  // when all of it is within its share, rather than let others go for bytes
  // it would be refused later.
  bool Take(int64_t Bytes, TClient* Client = nullptr, int64_t Whole = 0);
  // Gives back Bytes taken for Client (or without one).
  void Give(int64_t Bytes, TClient* Client = nullptr);

  int64_t Limit() const { return FLimit; }
  // What is held already stays held under a lower limit.
  void SetLimit(int64_t Bytes) { FLimit = Bytes; }
  int64_t Held() const { return FHeld; }
  // What Client holds now.
  int64_t HeldBy(const TClient* Client) const;

private:
  struct THolder {
    TClient* Client;
    int64_t Held = 0;
    // It waits in Take for room: it is never let go meanwhile.
    bool Taking = false;
    bool LetGo = false;
  };
  THolder* Find(const TClient* Client);
  // The client that holds more than Share and may be let go, the slowest
  // first; none when there is no such client.
  THolder* Slowest(int64_t Share, const TClient* Asking);

  std::atomic<int64_t> FLimit;
  std::atomic<int64_t> FHeld{0};
  mutable std::mutex FLock;
  std::condition_variable FGiven;
  // The clients holding bytes (a client taking for the first time is one
  // from its first Take on).
  std::vector<THolder> FHolders;
};

}  // namespace quil
