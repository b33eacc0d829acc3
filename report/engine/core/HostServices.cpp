/*
 * Keeps one process-wide pointer to the installed services and falls back to a built-in host while
 * it is null.
 */
#include "report/engine/core/HostServices.h"

#include <atomic>

namespace quil {

namespace {

class THeadlessHost : public TqdzHostServices {
public:
  void ProcessMessages() override {}
  int StartTimer(int, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}
  TqdzDialogButton MessageBox(const std::string&, TqdzMessageKind, TqdzDialogButtons) override {
    return TqdzDialogButton::Cancel;
  }
  bool PromptForFile(TqdzFilePrompt&) override { return false; }
  bool PrinterSetup(TqdzPrinterSetup&) override { return false; }
  bool OpenLink(const std::string&) override { return false; }
};

THeadlessHost& Headless() {
  // Built on first use, so even a call during static initialisation finds it.
  static THeadlessHost host;
  return host;
}

// Not owned: installed services must outlive their installation and any reference still in use.
std::atomic<TqdzHostServices*> gInstalled{nullptr};

}  // namespace

TqdzHostServices& qdzHostServices() {
  // Loaded once, so test and dereference see the same pointer despite a concurrent swap.
  TqdzHostServices* installed = gInstalled.load();
  return installed ? *installed : Headless();
}

TqdzHostServices* qdzSetHostServices(TqdzHostServices* Services) { return gInstalled.exchange(Services); }

bool qdzHasHostServices() { return gInstalled.load() != nullptr; }

}  // namespace quil
