#include "net/socket/LocalRelay.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "net/socket/KernelCount.h"

namespace quil {

namespace {

using TClock = TProgressBound::TClock;

// How much may wait to be carried one way.
constexpr size_t Capacity = 64 * 1024;
// How often the relay looks at the bound and at what the server has not
// read yet when nothing else wakes it; sooner while a connection waits for
// the server to take it.
constexpr auto Step = std::chrono::milliseconds(250);
constexpr auto ShortStep = std::chrono::milliseconds(20);

bool AddressOf(const std::string& Path, sockaddr_un& Address) {
  Address = {};
  Address.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof Address.sun_path) return false;
  std::memcpy(Address.sun_path, Path.data(), Path.size());
  return true;
}

// A folder of this process's own for the endpoint, in the user's runtime
// folder or the temporary one, whose socket path must fit an address.
std::string MakeFolder() {
  std::vector<std::string> bases;
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* value = std::getenv(variable); value && value[0] == '/') bases.emplace_back(value);
  bases.emplace_back("/tmp");
  for (std::string base : bases) {
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::string name = base + "/quil-relay-XXXXXX";
    if (name.size() + 2 >= sizeof(sockaddr_un::sun_path)) continue;
    if (::mkdtemp(name.data())) return name;
  }
  return {};
}

void CloseFd(int& Fd) {
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
}

}  // namespace

// What waits to be carried one way.
struct TRelayBuffer {
  std::vector<char> Data = std::vector<char>(Capacity);
  size_t Begin = 0;
  size_t End = 0;
  bool Empty() const { return Begin == End; }
  bool Full() const { return End == Data.size(); }
};

// A connection of the library (Near) and the server's for it (Far; -1
// while the server has not taken it yet).
struct TLocalRelay::TJoin {
  int Near = -1;
  int Far = -1;
  TRelayBuffer ToFar;
  TRelayBuffer ToNear;
  // Bytes sent to the server, and of those, the ones it has taken from
  // its queue; what its queue held at the last look (the system counts
  // it in its own units, a little more than the bytes).
  int64_t Sent = 0;
  int64_t Taken = 0;
  int Queued = 0;
  bool NearEnded = false;
  bool FarEnded = false;
  bool FarShut = false;
  bool NearShut = false;
  ~TJoin() {
    CloseFd(Near);
    CloseFd(Far);
  }
};

TLocalRelay::TLocalRelay(std::string Target, std::shared_ptr<TProgressBound> Bound)
    : FTarget(std::move(Target)), FBound(Bound ? std::move(Bound) : std::make_shared<TProgressBound>()) {}

void TLocalRelay::Wake() {
  if (FWake[1] < 0) return;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(FWake[1], &byte, 1);
}

void TLocalRelay::GiveUpNow() {
  FGiveUpAsked = true;
  Wake();
}

TLocalRelay::~TLocalRelay() {
  FStopping = true;
  Wake();
  if (FThread.joinable()) FThread.join();
  FJoins.clear();
  CloseFd(FFirst);
  CloseFd(FListener);
  CloseFd(FWake[0]);
  CloseFd(FWake[1]);
  if (!FEndpoint.empty()) ::unlink(FEndpoint.c_str());
  if (!FFolder.empty()) ::rmdir(FFolder.c_str());
}

int TLocalRelay::ConnectTarget() const {
  sockaddr_un address;
  if (!AddressOf(FTarget, address)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int r;
  do {
    r = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return fd;
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

int TLocalRelay::Connect() {
  CloseFd(FFirst);
  // The server's queue of connections is full: it is waited for within the
  // bound.
  while ((FFirst = ConnectTarget()) < 0 && errno == EAGAIN) {
    if (!FBound->Running()) return EAGAIN;
    if (FGiveUpAsked || FBound->Expired()) {
      FGaveUp = true;
      return ETIMEDOUT;
    }
    std::this_thread::sleep_for(std::min<TClock::duration>(ShortStep, FBound->Deadline() - TClock::now()));
  }
  return FFirst < 0 ? errno : 0;
}

int TLocalRelay::Listen() {
  if (FThread.joinable()) return 0;
  FFolder = MakeFolder();
  if (FFolder.empty()) return errno ? errno : ENAMETOOLONG;
  FEndpoint = FFolder + "/s";
  sockaddr_un address;
  AddressOf(FEndpoint, address);
  FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (FListener < 0 || ::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(FListener, 8) != 0 || ::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int error = errno;
    CloseFd(FListener);
    return error;
  }
  FThread = std::thread([this] { Run(); });
  return 0;
}

void TLocalRelay::Accept() {
  int near;
  while ((near = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
    // The folder keeps others out; a process of the same user is not this
    // one either.
    ucred peer = {};
    socklen_t size = sizeof peer;
    if (::getsockopt(near, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid != ::getpid()) {
      ::close(near);
      continue;
    }
    auto join = std::make_unique<TJoin>();
    join->Near = near;
    if (FFirst >= 0) {
      join->Far = FFirst;
      FFirst = -1;
    } else if ((join->Far = ConnectTarget()) < 0 && errno != EAGAIN) {
      // The server is gone: the library sees its connection end.
      continue;
    }
    FJoins.push_back(std::move(join));
  }
}

void TLocalRelay::Counted(int64_t Bytes) {
  FMoved += Bytes;
  FBound->Moved(Bytes);
}

void TLocalRelay::LookAtQueue(TJoin& Join) {
  // A byte sent moves when the server takes it from its queue, once.
  const int queued = Join.Far >= 0 ? BytesWaitingForPeer(Join.Far) : 0;
  const int64_t untaken = Join.Sent - Join.Taken;
  int64_t taken = 0;
  if (untaken > 0 && queued <= 0)
    taken = untaken;
  else if (untaken > 0 && queued < Join.Queued)
    taken = std::min<int64_t>(untaken - 1, (Join.Queued - queued) * untaken / Join.Queued);
  Join.Queued = queued;
  if (taken <= 0) return;
  Join.Taken += taken;
  Counted(taken);
}

bool TLocalRelay::Pump(TJoin& Join, short NearEvents, short FarEvents) {
  const auto receive = [this](int From, TRelayBuffer& Into, bool& Ended, bool Count) {
    const ssize_t n = ::recv(From, Into.Data.data() + Into.End, Into.Data.size() - Into.End, MSG_DONTWAIT);
    if (n > 0) {
      Into.End += static_cast<size_t>(n);
      if (Count) Counted(n);
    } else if (n == 0) {
      Ended = true;
    } else if (errno != EAGAIN && errno != EINTR) {
      return false;
    }
    return true;
  };
  const auto send = [](int To, TRelayBuffer& From) {
    const ssize_t n = ::send(To, From.Data.data() + From.Begin, From.End - From.Begin, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      From.Begin += static_cast<size_t>(n);
      if (From.Empty()) From.Begin = From.End = 0;
      return n;
    }
    return errno == EAGAIN || errno == EINTR ? ssize_t(0) : ssize_t(-1);
  };
  constexpr short readable = POLLIN | POLLHUP | POLLERR;
  if (Join.Far < 0) {
    // Still waiting for the server to take the connection.
    if ((Join.Far = ConnectTarget()) < 0) return errno == EAGAIN;
    FarEvents = 0;
  }
  // The library's bytes to the server, and the end of them once all went.
  if ((NearEvents & readable) && !Join.NearEnded && !Join.ToFar.Full() &&
      !receive(Join.Near, Join.ToFar, Join.NearEnded, false))
    return false;
  if (!Join.ToFar.Empty()) {
    // What the server took so far is counted before its queue grows.
    LookAtQueue(Join);
    const ssize_t sent = send(Join.Far, Join.ToFar);
    if (sent < 0) return false;
    Join.Sent += sent;
    LookAtQueue(Join);
  }
  if (Join.NearEnded && Join.ToFar.Empty() && !Join.FarShut) {
    ::shutdown(Join.Far, SHUT_WR);
    Join.FarShut = true;
  }
  // The server's bytes to the library.
  if ((FarEvents & readable) && !Join.FarEnded && !Join.ToNear.Full() &&
      !receive(Join.Far, Join.ToNear, Join.FarEnded, true))
    return false;
  if (!Join.ToNear.Empty() && send(Join.Near, Join.ToNear) < 0) return false;
  if (Join.FarEnded && Join.ToNear.Empty() && !Join.NearShut) {
    ::shutdown(Join.Near, SHUT_WR);
    Join.NearShut = true;
  }
  return !(Join.NearEnded && Join.FarEnded && Join.ToFar.Empty() && Join.ToNear.Empty());
}

void TLocalRelay::GiveUp() {
  FGaveUp = true;
  // The endpoint first, so that a connection the library makes once it sees
  // its own end is refused; then both ways, so that its waits end at once.
  CloseFd(FListener);
  for (const auto& join : FJoins) ::shutdown(join->Near, SHUT_RDWR);
  FJoins.clear();
  CloseFd(FFirst);
}

void TLocalRelay::Run() {
  std::vector<pollfd> fds;
  while (!FStopping) {
    fds.clear();
    fds.push_back({FWake[0], POLLIN, 0});
    fds.push_back({FListener, POLLIN, 0});
    bool connecting = false;
    for (const auto& join : FJoins) {
      const short near = static_cast<short>((!join->NearEnded && !join->ToFar.Full() ? POLLIN : 0) |
                                            (!join->ToNear.Empty() ? POLLOUT : 0));
      const short far = static_cast<short>((!join->FarEnded && !join->ToNear.Full() ? POLLIN : 0) |
                                           (!join->ToFar.Empty() ? POLLOUT : 0));
      connecting = connecting || join->Far < 0;
      // A side with nothing to do is not looked at: its hang-up would only
      // wake the relay again and again.
      fds.push_back({near ? join->Near : -1, near, 0});
      fds.push_back({far && join->Far >= 0 ? join->Far : -1, far, 0});
    }
    const bool awaiting = FBound->AwaitingPeer();
    auto wait = connecting ? ShortStep : awaiting ? Step / 5 : Step;
    if (FBound->Running())
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                std::max(FBound->Deadline() - TClock::now(), TClock::duration())));
    const size_t polled = FJoins.size();
    ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (FStopping) break;
    if (FGiveUpAsked || (FBound->Running() && FBound->Expired())) {
      GiveUp();
      break;
    }
    if (fds[1].revents & POLLIN) Accept();
    bool unread = false;
    for (size_t i = 0; i < FJoins.size(); ++i) {
      TJoin& join = *FJoins[i];
      // A connection taken just now has not been looked at yet.
      const short nearEvents = i < polled ? fds[2 + 2 * i].revents : 0;
      const short farEvents = i < polled ? fds[3 + 2 * i].revents : 0;
      if (!Pump(join, nearEvents, farEvents)) {
        // Ended, both sides closed: the library sees its connection end.
        FJoins[i].reset();
        continue;
      }
      LookAtQueue(join);
      unread = unread || !join.ToFar.Empty() || join.Sent > join.Taken;
    }
    FJoins.erase(std::remove(FJoins.begin(), FJoins.end(), nullptr), FJoins.end());
    // Bytes that wait for the server put it on its rate.
    FBound->SetAwaitingPeer(unread);
  }
}

}  // namespace quil
