/*
 * Queues answers that click the print dialog's own controls when it opens, so Confirm or Cancel
 * has to be called before the print, while the host services run for the object's lifetime.
 */
#include "tests/report/engine/print/PrintDialogAnswers.h"

#include "platform/ui/Dialogs.h"
#include "report/engine/preview/HostServicesUI.h"
#include "report/engine/preview/PrintDialogs.h"
#include "tests/common/RecordingDialogs.h"

namespace quil::test {

struct TPrintDialogAnswers::TImpl {
  // Declared before Seam, which refers to it: built first and destroyed last.
  RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
};

TPrintDialogAnswers::TPrintDialogAnswers() : FImpl(std::make_unique<TImpl>()) { qdzStartHostServices(); }

TPrintDialogAnswers::~TPrintDialogAnswers() { qdzStopHostServices(); }

void TPrintDialogAnswers::Confirm(const std::string& PageNumbers, const std::string& Copies) {
  // Captured by value, since the answer runs after the arguments are gone.
  FImpl->Dialogs.ModalAnswers.push_back([PageNumbers, Copies](TForm& Form) {
    auto& dialog = dynamic_cast<TqdzPrintDialog&>(Form);
    dialog.PageNumbersRB.SetIsChecked(true);
    dialog.PageNumbersE.SetText(PageNumbers);
    dialog.CopiesE.SetText(Copies);
    dialog.OkB.Click();
    return mrNone;
  });
}

void TPrintDialogAnswers::Cancel() {
  FImpl->Dialogs.ModalAnswers.push_back([](TForm& Form) {
    dynamic_cast<TqdzPrintDialog&>(Form).CancelB.Click();
    return mrNone;
  });
}

int TPrintDialogAnswers::Shown() const {
  return static_cast<int>(FImpl->Dialogs.Texts(RecordingDialogs::Kind::Modal).size());
}

}  // namespace quil::test
