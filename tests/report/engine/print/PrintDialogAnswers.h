#pragma once
// The print dialog of the user interface answered by a test: the host
// services of the interface installed, and the dialog confirmed with pages
// and copies typed in, or cancelled. Apart from the report's headers, which
// name the mouse buttons as the interface's do.
#include <memory>
#include <string>

namespace quil::test {

class TPrintDialogAnswers {
public:
  TPrintDialogAnswers();
  ~TPrintDialogAnswers();
  TPrintDialogAnswers(const TPrintDialogAnswers&) = delete;
  TPrintDialogAnswers& operator=(const TPrintDialogAnswers&) = delete;

  // The next dialog: the page numbers and copies typed in, then OK.
  void Confirm(const std::string& PageNumbers, const std::string& Copies);
  // The next dialog: Cancel.
  void Cancel();
  // The dialogs shown so far.
  int Shown() const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace quil::test
