#pragma once
// A shell seam for tests: records every target handed to the desktop's
// opener, and how it was to be shown, and answers as told.
#include <string>
#include <vector>

#include "platform/win/ShellApi.h"

namespace quil::test {

class RecordingShell : public TShellSeam {
public:
  std::vector<std::string> Opened;
  std::vector<TShowCommand> Shows;
  // What the handler answers.
  bool Succeeds = true;
  bool Open(const std::string& Target, TShowCommand Show) override {
    Opened.push_back(Target);
    Shows.push_back(Show);
    return Succeeds;
  }
};

}  // namespace quil::test
