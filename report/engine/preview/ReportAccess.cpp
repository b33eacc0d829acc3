/*
 * Forwards the preview's reads and writes to the model's own getters and setters, and keeps no
 * state of its own.
 */
#include "report/engine/preview/ReportAccess.h"

#include "foundation/runtime/IniFile.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/ReportPages.h"

namespace quil {

TqdzPrintOptions& qdzReportPrintOptions(TqdzReport& Report) { return *Report.PrintOptions(); }

int qdzReportPreviewPage(const TqdzReport& Report) {
  const TqdzCustomPreviewPages* pages = Report.PreviewPages();
  return pages ? pages->CurPreviewPage : 1;
}

int qdzReportUnits(const TqdzReport& Report) {
  // A settings file without the entry reads as 0, so centimetres apply.
  return Report.GetIniFile()->ReadInteger("TqdzDesignerForm", "Units", 0);
}

TqdzPageLayout qdzPageLayout(const TqdzReportPage& Page) {
  // Values match TqdzPageLayout's fields by position; the order here must follow the struct.
  return {Page.Orientation(), Page.PaperSize(), Page.PaperWidth(),  Page.PaperHeight(),
          Page.LeftMargin(),  Page.TopMargin(), Page.RightMargin(), Page.BottomMargin()};
}

void qdzSetPageLayout(TqdzReportPage& Page, const TqdzPageLayout& Layout) {
  Page.SetOrientation(Layout.Orientation);
  Page.SetPaperWidth(Layout.PaperWidth);
  Page.SetPaperHeight(Layout.PaperHeight);
  // Comes after the width and height, so that a standard number's own size replaces them.
  Page.SetPaperSize(Layout.PaperSize);
  Page.SetLeftMargin(Layout.LeftMargin);
  Page.SetTopMargin(Layout.TopMargin);
  Page.SetRightMargin(Layout.RightMargin);
  Page.SetBottomMargin(Layout.BottomMargin);
  Page.AlignChildren();
}

}  // namespace quil
