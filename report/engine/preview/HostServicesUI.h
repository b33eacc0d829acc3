#pragma once
// The report engine's host services over the user interface: messages of
// the application's loop, single-shot timers of that loop, message boxes
// and file prompts through the dialog seam, and links through the
// desktop's opener, the engine's small windows (ReportForms.h), the
// preview window (PreviewForm.h) and the print dialog and page settings
// (PrintDialogs.h). The program installs
// them at start-up, once the application is initialized, and takes them
// away before it finalizes.
namespace quil {

// Installs the services (a second call does nothing).
void qdzStartHostServices();
// Back to headless: timers that have not fired never will.
void qdzStopHostServices();

}  // namespace quil
