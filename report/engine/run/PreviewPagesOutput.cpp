// Drawing, printing, export and the preview's mouse over prepared pages.
#include <string>

#include "foundation/runtime/Exceptions.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {

namespace {

[[noreturn]] void NotBuilt(const char* What) { throw EInvalidOperation(std::string(What) + " is not available yet"); }

}  // namespace

void TqdzPreviewPages::DrawPage(int, TCanvas&, long double, long double, long double, long double, const TRectF&) {
  NotBuilt("DrawPage");
}

void TqdzPreviewPages::DrawPageInternal(int, TCanvas&, long double, long double, long double, long double,
                                        const TRectF&) {
  NotBuilt("DrawPageInternal");
}

void TqdzPreviewPages::ObjectOver(int, double, double, TqdzMouseButton, TqdzShiftState, double, double, double, bool,
                                  TqdzCursor&, bool) {
  NotBuilt("ObjectOver");
}

bool TqdzPreviewPages::Print() { NotBuilt("Print"); }

bool TqdzPreviewPages::Export(TComponent*) { NotBuilt("Export"); }

void TqdzPreviewPages::SplitPage(double, double, double, double, int&, int&, bool&) { NotBuilt("SplitPage"); }

void TqdzPreviewPages::OpenLink(const std::string&) { NotBuilt("OpenLink"); }

bool TqdzPreviewPages::PrintDocument() { NotBuilt("PrintDocument"); }

bool TqdzPreviewPages::PrintPage(int) { NotBuilt("PrintPage"); }

void TqdzPreviewPages::PrintJoined() { NotBuilt("PrintJoined"); }

void TqdzPreviewPages::PrintSplit() { NotBuilt("PrintSplit"); }

void TqdzPreviewPages::ExportPage(TComponent*, int) { NotBuilt("ExportPage"); }

void TqdzPreviewPages::ExportObject(TComponent*, TqdzComponent*) { NotBuilt("ExportObject"); }

}  // namespace quil
