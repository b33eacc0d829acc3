#pragma once
// What the preview's windows read and write of a report and its pages,
// through functions: the model's declarations and the user interface's
// name some of the same values (the mouse buttons), so no file includes
// both.
#include "platform/canvas/Printers.h"
#include "report/engine/model/ReportOptions.h"

namespace quil {

class TqdzReport;
class TqdzReportPage;

TqdzPrintOptions& qdzReportPrintOptions(TqdzReport& Report);
// The page the store's preview shows (counted from 1); 1 for a report
// without a store.
int qdzReportPreviewPage(const TqdzReport& Report);
// The unit of lengths of the report's settings file: 1 is inches, any other
// value centimetres.
int qdzReportUnits(const TqdzReport& Report);

// A page's paper and margins, in millimetres.
struct TqdzPageLayout {
  TPrinterOrientation Orientation = poPortrait;
  int PaperSize = 0;
  double PaperWidth = 0;
  double PaperHeight = 0;
  double LeftMargin = 0;
  double TopMargin = 0;
  double RightMargin = 0;
  double BottomMargin = 0;
};

TqdzPageLayout qdzPageLayout(const TqdzReportPage& Page);
// Turns the page, then sizes it (a standard paper number brings its own
// size), sets the margins and aligns the page's children again.
void qdzSetPageLayout(TqdzReportPage& Page, const TqdzPageLayout& Layout);

}  // namespace quil
