#pragma once
// The report's one start-up for programs: everything a program must put in
// place before its first report runs, and the shut-down that takes it away
// again, in the reverse order. The application calls the start-up once it
// is initialized and the shut-down before it finalizes.
namespace quil {

// Installs the host services over the user interface (the preview window
// among the windows they make), makes every report's engine and store from
// the run layer's classes, fills the printer list with the machine's
// printers, and starts the script engine and its class libraries, the
// report's own classes in their place among them.
void qdzStartReports();
// Undoes qdzStartReports: libraries, printers, engine classes and host
// services go, the program is headless again. Nothing happens without a
// start-up.
void qdzStopReports();
// True between qdzStartReports and qdzStopReports.
bool qdzReportsStarted();

}  // namespace quil
