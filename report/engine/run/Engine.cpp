// The engine's run: passes, pages, columns and the page-level outline.
#include "report/engine/run/Engine.h"

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Properties.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {

void TqdzHeaderList::AddItem(TqdzBand* Band, double ALeft, bool AInKeepList) {
  auto item = std::make_unique<TqdzHeaderListItem>();
  item->Band = Band;
  item->Left = ALeft;
  item->IsInKeepList = AInKeepList;
  FList.push_back(std::move(item));
}

void TqdzHeaderList::RemoveItem(TqdzBand* Band) {
  for (auto it = FList.begin(); it != FList.end(); ++it)
    if ((*it)->Band == Band) {
      FList.erase(it);
      return;
    }
}

TqdzEngine::TqdzEngine(TqdzReport* AReport) : TqdzCustomEngine(AReport) {}

TqdzEngine::~TqdzEngine() = default;

double TqdzEngine::GetPageHeight() { throw Exception("The run is not built yet"); }
void TqdzEngine::EndPage() { throw Exception("The run is not built yet"); }
void TqdzEngine::BreakAllKeep() { throw Exception("The run is not built yet"); }
void TqdzEngine::NewColumn() { throw Exception("The run is not built yet"); }
void TqdzEngine::NewPage() { throw Exception("The run is not built yet"); }
double TqdzEngine::HeaderHeight() { throw Exception("The run is not built yet"); }
double TqdzEngine::FooterHeight() { throw Exception("The run is not built yet"); }
double TqdzEngine::FreeSpace() { throw Exception("The run is not built yet"); }
Variant TqdzEngine::GetAggregateValue(const std::string&, const std::string&, TqdzComponent*, int) {
  throw Exception("The run is not built yet");
}
bool TqdzEngine::Run() { throw Exception("The run is not built yet"); }

}  // namespace quil
