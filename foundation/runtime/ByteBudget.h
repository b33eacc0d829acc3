#pragma once
// A count of bytes that threads hold together, never past a limit: each
// takes what it is about to keep in memory and gives it back once freed.
#include <atomic>
#include <cstdint>

namespace quil {

class TByteBudget {
public:
  explicit TByteBudget(int64_t Limit) : FLimit(Limit) {}
  TByteBudget(const TByteBudget&) = delete;
  TByteBudget& operator=(const TByteBudget&) = delete;

  // Takes Bytes when they fit beside what is held (nothing or less always
  // fits); false, and nothing taken, when they do not.
  bool Take(int64_t Bytes) {
    if (Bytes <= 0) return true;
    int64_t held = FHeld;
    do {
      if (Bytes > FLimit - held) return false;
    } while (!FHeld.compare_exchange_weak(held, held + Bytes));
    return true;
  }
  void Give(int64_t Bytes) {
    if (Bytes > 0) FHeld -= Bytes;
  }

  int64_t Limit() const { return FLimit; }
  // What is held already stays held under a lower limit.
  void SetLimit(int64_t Bytes) { FLimit = Bytes; }
  int64_t Held() const { return FHeld; }

private:
  std::atomic<int64_t> FLimit;
  std::atomic<int64_t> FHeld{0};
};

}  // namespace quil
