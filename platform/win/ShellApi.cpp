#include "platform/win/ShellApi.h"

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "foundation/runtime/Utf8.h"

extern char** environ;

namespace quil {

namespace {

// xdg-open, started without a shell; a detached thread waits for it so no
// zombie is left behind.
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
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return true;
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

bool IsWebAddress(const std::string& Text) {
  size_t rest = 0;
  if (StartsText("https://", Text))
    rest = 8;
  else if (StartsText("http://", Text))
    rest = 7;
  else
    return false;
  if (rest >= Text.size() || Text[rest] == '/' || Text[rest] == '?' || Text[rest] == '#') return false;
  for (const char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return IsValidUtf8(Text);
}

}  // namespace quil
