#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/runtime/ByteBudget.h"

namespace quil {
namespace {

// A client as a server's connection would be: it may be let go while it
// waits on its peer, and once let go it gives back what it holds from a
// thread of its own, as a worker leaving would.
class Client final : public TByteBudget::TClient {
public:
  Client(TByteBudget& Budget, double Pace, bool MayGo = true) : FBudget(Budget), FPace(Pace), FMayGo(MayGo) {}
  // What it still holds goes back first: the budget forgets it, and lets
  // it go no more.
  ~Client() {
    {
      std::lock_guard lock(FLock);
      FBudget.Give(std::exchange(FHeld, 0), this);
    }
    if (FLeaving.joinable()) FLeaving.join();
  }
  bool Take(int64_t Bytes, int64_t Whole = 0) {
    if (!FBudget.Take(Bytes, this, Whole)) return false;
    std::lock_guard lock(FLock);
    FHeld += Bytes;
    return true;
  }
  bool MayLetGo() const override { return FMayGo; }
  double Pace() const override { return FPace; }
  void LetGo() override {
    ++FLetGo;
    FLeaving = std::thread([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::lock_guard lock(FLock);
      FBudget.Give(std::exchange(FHeld, 0), this);
    });
  }
  int LetGoCount() const { return FLetGo; }

private:
  TByteBudget& FBudget;
  double FPace;
  bool FMayGo;
  std::mutex FLock;
  int64_t FHeld = 0;
  std::atomic<int> FLetGo{0};
  std::thread FLeaving;
};

TEST(ByteBudget, TakenWithoutAClientFitsOrIsRefused) {
  TByteBudget budget(1000);
  EXPECT_TRUE(budget.Take(600));
  EXPECT_FALSE(budget.Take(401));
  EXPECT_TRUE(budget.Take(400));
  EXPECT_TRUE(budget.Take(0));
  EXPECT_EQ(budget.Held(), 1000);
  budget.Give(1000);
  EXPECT_EQ(budget.Held(), 0);
}

// A client within its share of the budget makes room by letting go of the
// slowest client holding more than its own, and waits for what that one
// held; a client below its share is never let go, however slow; one asking
// past its share, or finding nobody it may let go, is refused.
TEST(ByteBudget, AClientWithinItsShareMakesRoomByLettingTheSlowestGo) {
  const struct {
    const char* Case;
    std::vector<std::pair<int64_t, double>> Holders;  // held, pace
    int64_t Asked;
    int LetGo;  // which holder, -1 for none
    bool Taken;
    int64_t Whole = 0;
  } cases[] = {
      // Full, and a share of 333 for each of three.
      {"the one beyond its share goes, not the slower one within", {{700, 100}, {300, 1}}, 200, 0, true},
      {"the slowest of those beyond their share goes", {{500, 100}, {500, 1}}, 100, 1, true},
      {"a pace not yet known counts as the fastest", {{500, -1}, {500, 1000}}, 100, 1, true},
      {"asking past its share is refused", {{500, 1}, {500, 1}}, 400, -1, false},
      {"a whole known past its share lets nobody go", {{500, 1}, {500, 1}}, 100, -1, false, 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    TByteBudget budget(1000);
    std::vector<std::unique_ptr<Client>> holders;
    for (const auto& [held, pace] : c.Holders) {
      holders.push_back(std::make_unique<Client>(budget, pace));
      ASSERT_TRUE(holders.back()->Take(held));
    }
    Client asking(budget, 50);
    EXPECT_EQ(asking.Take(c.Asked, c.Whole), c.Taken);
    for (size_t i = 0; i < holders.size(); ++i)
      EXPECT_EQ(holders[i]->LetGoCount(), static_cast<int>(i) == c.LetGo ? 1 : 0) << i;
    EXPECT_LE(budget.Held(), budget.Limit());
    if (c.LetGo >= 0) {
      EXPECT_EQ(budget.HeldBy(holders[static_cast<size_t>(c.LetGo)].get()), 0);
    }
    EXPECT_EQ(budget.HeldBy(&asking), c.Taken ? c.Asked : 0);
  }
}

TEST(ByteBudget, NobodyWhoMayNotGoIsLetGo) {
  TByteBudget budget(1000);
  Client busy(budget, 1, false);
  ASSERT_TRUE(busy.Take(900));
  Client asking(budget, 50);
  EXPECT_FALSE(asking.Take(200));
  EXPECT_EQ(busy.LetGoCount(), 0);
  EXPECT_TRUE(asking.Take(100));
  EXPECT_EQ(budget.Held(), 1000);
}

// Clients on threads of their own take and give at random, letting one
// another go: the budget is never passed, and everything comes back.
TEST(ByteBudget, ClientsLettingEachOtherGoNeverPassTheLimit) {
  TByteBudget budget(1 << 20);
  std::atomic<bool> passed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int round = 0; round < 40; ++round) {
        Client client(budget, random() % 100);
        for (int piece = 0; piece < 10; ++piece) {
          if (!client.Take(static_cast<int64_t>(random() % 100000) + 1)) break;
          if (budget.Held() > budget.Limit()) passed = true;
        }
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(passed);
  EXPECT_EQ(budget.Held(), 0);
}

}  // namespace
}  // namespace quil
