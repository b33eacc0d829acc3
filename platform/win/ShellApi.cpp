#include "platform/win/ShellApi.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

extern char** environ;

namespace quil {

namespace {

// How long xdg-open may take to answer. It ends as soon as the desktop's
// opener has the target, except where it runs the handler itself and waits
// for it: one still at work by then has started.
constexpr std::chrono::seconds kXdgOpenAnswer{5};

// The end of one xdg-open, told by the thread that waits for it.
struct TExit {
  std::mutex Lock;
  std::condition_variable Done;
  bool Ended = false;
  bool Succeeded = false;
};

// xdg-open, started without a shell; a detached thread waits for it, so no
// zombie is left behind whether or not its answer came in time.
class XdgOpen final : public TShellSeam {
public:
  bool Open(const std::string& Target, TShowCommand) override {
    std::string program = "xdg-open";
    // "--" would be read as a target by xdg-open itself; a target starting
    // with '-' is refused instead of being taken for an option.
    if (Target.empty() || Target.front() == '-') return false;
    std::string target = Target;
    char* argv[] = {program.data(), target.data(), nullptr};
    pid_t pid = 0;
    // Fails, among others, when there is no xdg-open to run.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    auto exit = std::make_shared<TExit>();
    std::thread([pid, exit] {
      int status = 0;
      pid_t waited = 0;
      while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
      }
      const std::lock_guard lock(exit->Lock);
      // Without a status (children reaped elsewhere) nothing says it failed.
      exit->Succeeded = waited != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
      exit->Ended = true;
      exit->Done.notify_all();
    }).detach();
    std::unique_lock lock(exit->Lock);
    if (!exit->Done.wait_for(lock, kXdgOpenAnswer, [&] { return exit->Ended; })) return true;
    return exit->Succeeded;
  }
};

XdgOpen& DefaultSeam() {
  static XdgOpen seam;
  return seam;
}

TShellSeam* CurrentSeam = nullptr;

}  // namespace

TShellSeam& ShellSeam() { return CurrentSeam ? *CurrentSeam : DefaultSeam(); }

TShellSeam* SetShellSeam(TShellSeam* Seam) {
  TShellSeam* previous = CurrentSeam;
  CurrentSeam = Seam;
  return previous;
}

bool ShellOpen(const std::string& Target, TShowCommand Show) {
  if (Target.empty()) return false;
  for (const char c : Target)
    if (c == '\0' || c == '\r' || c == '\n') return false;
  return ShellSeam().Open(Target, Show);
}

namespace {

bool IsHexDigit(char C) { return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F') || (C >= 'a' && C <= 'f'); }

// Printable ASCII that no address holds as it is.
constexpr std::string_view kUnsafe = " \"<>\\^`{|}";

}  // namespace

std::string EncodeWebAddress(const std::string& Address) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The host is written as it is: %XX means nothing there.
  size_t start = 0;
  if (const size_t scheme = Address.find("://"); scheme != std::string::npos) {
    start = Address.find_first_of("/?#", scheme + 3);
    if (start == std::string::npos) return Address;
  }
  std::string result = Address.substr(0, start);
  for (size_t i = start; i < Address.size(); ++i) {
    const char c = Address[i];
    const auto byte = static_cast<unsigned char>(c);
    const bool encoded = c == '%' && i + 2 < Address.size() && IsHexDigit(Address[i + 1]) && IsHexDigit(Address[i + 2]);
    if ((c == '%' && !encoded) || byte >= 0x80 || kUnsafe.find(c) != std::string_view::npos) {
      result += '%';
      result += kHex[byte >> 4];
      result += kHex[byte & 0x0F];
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace quil
