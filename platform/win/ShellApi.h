#pragma once
// Opening a document or an address with the desktop's default handler for
// it. The request goes through one seam: the real one starts xdg-open with
// the target as its only argument (no shell ever reads it) and takes its
// exit status for the answer; tests put a recorder in its place.
#include <string>

#include "foundation/util/WebAddress.h"

namespace quil {

// How the handler's window should appear; xdg-open leaves that to the
// handler, so the value travels only as far as the seam.
enum TShowCommand { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMAXIMIZED = 3 };

class TShellSeam {
public:
  virtual ~TShellSeam() = default;
  // True when the handler was started: false when it could not be, or
  // said it failed.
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
// started or failed. xdg-open answers once the handler has the target; one
// that is still at work after a few seconds (a browser it waits for) is
// taken as started.
bool ShellOpen(const std::string& Target, TShowCommand Show = SW_SHOWNORMAL);

// The address with what no address may hold written as %XX after its host:
// blanks, bytes beyond ASCII, '"', '<', '>', '\\', '^', '`', '{', '|', '}' and
// a '%' that starts no %XX. What is already encoded stays as it is, and so
// do the host and control characters (which IsWebAddress refuses).
std::string EncodeWebAddress(const std::string& Address);

}  // namespace quil
