/*
 * Accounts for bytes against one limit: Take adds to the total and to the asking client's record,
 * Give subtracts from both and wakes the waiting takers. When a client's bytes do not fit, Take
 * marks clients above the fair share as let go, one at a time, and sleeps on FGiven until their
 * records are gone or its deadline passes. Totals and records change under FLock, which Find and
 * Slowest expect their caller to hold.
 */
#include "foundation/runtime/ByteBudget.h"

#include <algorithm>

namespace quil {

TByteBudget::THolder* TByteBudget::Find(const TClient* Client) {
  const auto at = std::find_if(FHolders.begin(), FHolders.end(), [&](const THolder& H) { return H.Client == Client; });
  return at == FHolders.end() ? nullptr : &*at;
}

int64_t TByteBudget::HeldBy(const TClient* Client) const {
  std::lock_guard lock(FLock);
  for (const THolder& holder : FHolders)
    if (holder.Client == Client) return holder.Held;
  return 0;
}

TByteBudget::THolder* TByteBudget::Slowest(int64_t Share, const TClient* Asking) {
  THolder* slowest = nullptr;
  double slowestPace = 0;
  for (THolder& holder : FHolders) {
    if (holder.Client == Asking || holder.Held <= Share || holder.Taking || holder.LetGo || !holder.Client->MayLetGo())
      continue;
    // A pace not known yet counts as the fastest.
    double pace = holder.Client->Pace();
    if (pace < 0) pace = 1e300;
    if (!slowest || pace < slowestPace) {
      slowest = &holder;
      slowestPace = pace;
    }
  }
  return slowest;
}

bool TByteBudget::Take(int64_t Bytes, TClient* Client, int64_t Whole) {
  if (Bytes <= 0) return true;
  std::unique_lock lock(FLock);
  // Subtracting keeps a large Bytes from overflowing a sum; a limit lowered below FHeld makes the
  // difference negative, which refuses everything.
  const auto fits = [&] { return Bytes <= FLimit - FHeld; };
  if (fits() || !Client) {
    if (!fits()) return false;
    FHeld += Bytes;
    if (Client) {
      if (THolder* holder = Find(Client))
        holder->Held += Bytes;
      else
        FHolders.push_back({Client, Bytes});
    }
    return true;
  }
  if (const THolder* holder = Find(Client); holder && holder->LetGo) return false;
  if (!Find(Client)) FHolders.push_back({Client});
  Find(Client)->Taking = true;
  // The clients let go for this one that still hold what they held.
  std::vector<TClient*> leaving;
  const auto until = std::chrono::steady_clock::now() + LetGoWait;
  bool taken = false;
  while (true) {
    // Looked up anew on every pass: while the wait releases the lock, other threads can add or
    // erase records and so move the vector's elements.
    THolder* mine = Find(Client);
    if (fits()) {
      FHeld += Bytes;
      mine->Held += Bytes;
      taken = true;
      break;
    }
    if (mine->LetGo) break;
    std::erase_if(leaving, [&](TClient* C) { return !Find(C); });
    if (!leaving.empty()) {
      if (FGiven.wait_until(lock, until) == std::cv_status::timeout) break;
      continue;
    }
    const auto others = std::count_if(FHolders.begin(), FHolders.end(),
                                      [&](const THolder& H) { return H.Client != Client && H.Held > 0; });
    // With a limit of 900 and two other holders the share is 300: a client holding 100 may make
    // room for 150 more, but not for 250.
    const int64_t share = FLimit / (static_cast<int64_t>(others) + 1);
    if (std::max(mine->Held + Bytes, Whole) > share) break;
    THolder* slowest = Slowest(share, Client);
    if (!slowest) break;
    slowest->LetGo = true;
    slowest->Client->LetGo();
    leaving.push_back(slowest->Client);
  }
  THolder* mine = Find(Client);
  mine->Taking = false;
  // Give keeps a record at zero while Taking is set, so an empty one is dropped here, and any
  // LetGo mark with it.
  if (mine->Held <= 0) std::erase_if(FHolders, [&](const THolder& H) { return H.Client == Client; });
  return taken;
}

void TByteBudget::Give(int64_t Bytes, TClient* Client) {
  if (Bytes <= 0) return;
  {
    std::lock_guard lock(FLock);
    FHeld -= Bytes;
    if (Client)
      if (THolder* holder = Find(Client)) {
        holder->Held -= Bytes;
        if (holder->Held <= 0 && !holder->Taking)
          std::erase_if(FHolders, [&](const THolder& H) { return H.Client == Client; });
      }
  }
  FGiven.notify_all();
}

}  // namespace quil
