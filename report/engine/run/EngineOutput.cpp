// Band output: fit, stretch, shift, split and subreports.
#include "foundation/runtime/Exceptions.h"
#include "report/engine/run/Engine.h"

namespace quil {

namespace {

[[noreturn]] void NotBuilt(const char* What) { throw Exception(std::string("Band output is not built yet: ") + What); }

}  // namespace

void TqdzEngine::ShowBand(TqdzComponent* Band) {
  (void)Band;
  NotBuilt("ShowBand");
}

void TqdzEngine::ShowBand(const TClassInfo* BandClass) {
  (void)BandClass;
  NotBuilt("ShowBand");
}

void TqdzEngine::DoShow(TqdzBand* Band) {
  (void)Band;
  NotBuilt("DoShow");
}

void TqdzEngine::Stretch(TqdzBand* Band) {
  (void)Band;
  NotBuilt("Stretch");
}

void TqdzEngine::UnStretch(TqdzBand* Band) {
  (void)Band;
  NotBuilt("UnStretch");
}

void TqdzEngine::PrepareShiftTree(TqdzBand* Band) {
  (void)Band;
  NotBuilt("PrepareShiftTree");
}

void TqdzEngine::ShiftObjects(TqdzComponent* Parent, double Amount) {
  (void)Parent, (void)Amount;
  NotBuilt("ShiftObjects");
}

void TqdzEngine::DrawSplit(TqdzBand* Band) {
  (void)Band;
  NotBuilt("DrawSplit");
}

void TqdzEngine::CheckSuppress(TqdzBand* Band) {
  (void)Band;
  NotBuilt("CheckSuppress");
}

void TqdzEngine::CheckSubReports(TqdzBand* Band) {
  (void)Band;
  NotBuilt("CheckSubReports");
}

void TqdzEngine::DoSubReports(TqdzBand* Band) {
  (void)Band;
  NotBuilt("DoSubReports");
}

}  // namespace quil
