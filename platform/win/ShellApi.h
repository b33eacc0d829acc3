#pragma once
// Opening a document or an address with the desktop's default handler for
// it. The request goes through one seam: the real one starts xdg-open with
// the target as its only argument (no shell ever reads it); tests put a
// recorder in its place.
#include <string>

namespace quil {

// How the handler's window should appear; xdg-open leaves that to the
// handler, so the value travels only as far as the seam.
enum TShowCommand { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3 };

class TShellSeam {
public:
  virtual ~TShellSeam() = default;
  // True when the handler was started.
  virtual bool Open(const std::string& Target, TShowCommand Show) = 0;
};

// The seam in use: xdg-open unless replaced.
TShellSeam& ShellSeam();
// Puts Seam in place (nullptr restores xdg-open); returns the previous one.
TShellSeam* SetShellSeam(TShellSeam* Seam);

class ScopedShellSeam {
public:
  explicit ScopedShellSeam(TShellSeam& Seam) : FSaved(SetShellSeam(&Seam)) {}
  ~ScopedShellSeam() { SetShellSeam(FSaved); }
  ScopedShellSeam(const ScopedShellSeam&) = delete;
  ScopedShellSeam& operator=(const ScopedShellSeam&) = delete;

private:
  TShellSeam* FSaved;
};

// Opens Target ("open" is the only verb there is). False when the target
// is empty, holds a NUL or a line break, or the handler could not be
// started.
bool ShellOpen(const std::string& Target, TShowCommand Show = SW_SHOWNORMAL);

// True for an absolute http:// or https:// address (scheme in any case)
// with a host and without blanks or control characters.
bool IsWebAddress(const std::string& Text);

}  // namespace quil
