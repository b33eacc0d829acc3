// The store of prepared pages.
#include "report/engine/run/PreviewPages.h"

#include <string>

#include "foundation/runtime/Exceptions.h"
#include "report/engine/core/FastCanvas.h"
#include "report/engine/model/XMLSerializer.h"
#include "report/engine/run/Outline.h"

namespace quil {

namespace {

[[noreturn]] void NotBuilt(const char* What) { throw EInvalidOperation(std::string(What) + " is not available yet"); }

}  // namespace

TqdzPreviewPages::TqdzPreviewPages(TqdzReport* AReport)
    : TqdzCustomPreviewPages(AReport),
      FDictionary(std::make_unique<TqdzDictionary>()),
      FPictureCache(std::make_unique<TqdzPictureCache>()),
      FXMLDoc(std::make_unique<TqdzXMLDocument>()),
      FSerializer(std::make_unique<TqdzXMLSerializer>()) {}

TqdzPreviewPages::~TqdzPreviewPages() = default;

std::vector<int> TqdzPreviewPages::CachedPages() const { NotBuilt("CachedPages"); }

int TqdzPreviewPages::GetCount() { NotBuilt("GetCount"); }
TqdzComponent* TqdzPreviewPages::GetPage(int) { NotBuilt("GetPage"); }
TPointF TqdzPreviewPages::GetPageSize(int) { NotBuilt("GetPageSize"); }
void TqdzPreviewPages::Clear() { NotBuilt("Clear"); }
void TqdzPreviewPages::Initialize() { NotBuilt("Initialize"); }
void TqdzPreviewPages::AddObject(TqdzComponent*) { NotBuilt("AddObject"); }
void TqdzPreviewPages::AddPage(TqdzComponent*) { NotBuilt("AddPage"); }
void TqdzPreviewPages::AddSourcePage(TqdzComponent*) { NotBuilt("AddSourcePage"); }
void TqdzPreviewPages::AddToSourcePage(TqdzComponent*) { NotBuilt("AddToSourcePage"); }
void TqdzPreviewPages::BeginPass() { NotBuilt("BeginPass"); }
void TqdzPreviewPages::ClearFirstPassPages() { NotBuilt("ClearFirstPassPages"); }
void TqdzPreviewPages::CutObjects(int) { NotBuilt("CutObjects"); }
void TqdzPreviewPages::Finish() { NotBuilt("Finish"); }
void TqdzPreviewPages::PasteObjects(double, double) { NotBuilt("PasteObjects"); }
void TqdzPreviewPages::AddPicture(TqdzComponent*) { NotBuilt("AddPicture"); }
bool TqdzPreviewPages::BandExists(TqdzComponent*) { NotBuilt("BandExists"); }
int TqdzPreviewPages::GetCurPosition() { NotBuilt("GetCurPosition"); }
double TqdzPreviewPages::GetLastY(double) { NotBuilt("GetLastY"); }
void TqdzPreviewPages::AddEmptyPage(int) { NotBuilt("AddEmptyPage"); }
void TqdzPreviewPages::DeletePage(int) { NotBuilt("DeletePage"); }
void TqdzPreviewPages::ModifyPage(int, TqdzComponent*) { NotBuilt("ModifyPage"); }
void TqdzPreviewPages::AddFrom(TqdzReport*) { NotBuilt("AddFrom"); }
void TqdzPreviewPages::LoadFromStream(TStream&, bool) { NotBuilt("LoadFromStream"); }
void TqdzPreviewPages::SaveToStream(TStream&) { NotBuilt("SaveToStream"); }
bool TqdzPreviewPages::LoadFromFile(const std::string&, bool) { NotBuilt("LoadFromFile"); }
void TqdzPreviewPages::SaveToFile(const std::string&) { NotBuilt("SaveToFile"); }
void TqdzPreviewPages::ClearPageCache() { NotBuilt("ClearPageCache"); }
void TqdzPreviewPages::ClearPageBitmapCache() { NotBuilt("ClearPageBitmapCache"); }
void TqdzPreviewPages::ClearSourcePages() { NotBuilt("ClearSourcePages"); }
TqdzXMLItem* TqdzPreviewPages::CurXMLPage() { NotBuilt("CurXMLPage"); }
TqdzComponent* TqdzPreviewPages::GetObject(const std::string&) { NotBuilt("GetObject"); }
void TqdzPreviewPages::UpdatePageDimensions(TqdzComponent*, double, double) { NotBuilt("UpdatePageDimensions"); }
void TqdzPreviewPages::IncLogicalPageNumber() { NotBuilt("IncLogicalPageNumber"); }
void TqdzPreviewPages::ResetLogicalPageNumber() { NotBuilt("ResetLogicalPageNumber"); }
void TqdzPreviewPages::ShiftAnchors(int, int) { NotBuilt("ShiftAnchors"); }
int TqdzPreviewPages::GetAnchorCurPosition() { NotBuilt("GetAnchorCurPosition"); }
int TqdzPreviewPages::GetLogicalPageNo() { NotBuilt("GetLogicalPageNo"); }
int TqdzPreviewPages::GetLogicalTotalPages() { NotBuilt("GetLogicalTotalPages"); }
void TqdzPreviewPages::AddAnchor(const std::string&) { NotBuilt("AddAnchor"); }
TqdzXMLItem* TqdzPreviewPages::FindAnchor(const std::string&) { NotBuilt("FindAnchor"); }
int TqdzPreviewPages::GetAnchorPage(const std::string&) { NotBuilt("GetAnchorPage"); }

void qdzRegisterPreviewPages() {
  qdzRegisterEngineClasses(
      qdzEngineClass(), [](TqdzReport* Report) { return std::make_unique<TqdzPreviewPages>(Report); },
      [](TqdzCustomPreviewPages* Pages) { return std::make_unique<TqdzOutline>(Pages); });
}

}  // namespace quil
