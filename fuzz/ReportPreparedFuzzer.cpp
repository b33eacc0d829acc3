// Any bytes as a prepared report: loaded into a silent report's store of
// prepared pages, then every page rebuilt (the first pages of a large
// file) and measured, with a page cache of one page and the file cache on,
// so that pages leaving the cache go out to the temporary file and come
// back; each of them drawn on the recording canvas and the mouse moved and
// clicked over it; then saved and loaded again. The drawing's scale,
// offsets and clipping and the mouse's points, buttons and clicks come from
// a hash of the input, so that the file stays a plain prepared report: the
// points lie on the page's views, on its edges, just outside it and far
// beyond it (huge, negative, infinite, no number). A prepared report is untrusted: the
// load may end in an exception of the system's own or in error lines and
// empty pages, never in a crash, a hang or a leak. No temporary file may be
// left: they go to a folder of the run's own, checked empty after every
// input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "fuzz/FuzzTempFolder.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/run/PreviewPages.h"

namespace {

// Pages past these are not rebuilt: a few bytes can name many pages.
constexpr int kPagesRebuilt = 40;
// Of those, the ones drawn and hit-tested, and the views a page's points
// are taken from.
constexpr int kPagesDrawn = 8;
constexpr size_t kViewsPointed = 12;

// Numbers for the drawing and the mouse, from the input's bytes.
class TKnobs {
public:
  TKnobs(const uint8_t* Data, size_t Size) {
    for (size_t i = 0; i < Size; ++i) FState = (FState ^ Data[i]) * 0x100000001B3ULL;
  }
  uint32_t Next() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<uint32_t>(FState >> 33);
  }
  template <class T, size_t N>
  T Pick(const T (&Values)[N]) {
    return Values[Next() % N];
  }
  // From 0 to 1.
  double Fraction() { return (Next() % 1001) / 1000.0; }

private:
  uint64_t FState = 0xCBF29CE484222325ULL;
};

struct TMousePoint {
  double X;
  double Y;
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHuge = std::numeric_limits<double>::max();

void QuietStore(quil::TqdzReport& Report) {
  Report.EngineOptions()->SetEnableThreadSafe(true);
  Report.EngineOptions()->SetNewSilentMode(quil::simSilent);
  Report.EngineOptions()->SetUseFileCache(true);
  Report.PreviewOptions()->PagesInCache = 1;
  Report.OnLoadTemplate = [](quil::TqdzReport*, const std::string&) {};
}

// The store loads Text; false when the load raised (the store then empty).
bool Load(quil::TqdzReport& Report, const std::string& Text) {
  auto* pages = dynamic_cast<quil::TqdzPreviewPages*>(Report.PreviewPages());
  if (!pages) std::abort();
  quil::TStringStream input(Text);
  try {
    pages->LoadFromStream(input);
  } catch (const quil::Exception&) {
    if (pages->GetCount() != 0) std::abort();
    return false;
  }
  return true;
}

void Rebuild(quil::TqdzPreviewPages& Pages) {
  const int count = std::min(Pages.GetCount(), kPagesRebuilt);
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < count; ++i) {
      if (!Pages.GetPage(i)) std::abort();
      Pages.GetPageSize(i);
    }
}

// The page on the recording canvas at a scale and offsets of the input's,
// unclipped or clipped to a work area: all of the canvas, part of it, or one
// pixel wide; the preview's bitmap cache taken or not.
void Draw(quil::TqdzReport& Report, quil::TqdzPreviewPages& Pages, int Index, TKnobs& Knobs) {
  static constexpr long double scales[] = {1, 0.5L, 2, 96 / 25.4L, 0.01L, 40, 0, -1};
  static constexpr long double offsets[] = {0, 10, -50, 1e6L, -1e30L};
  static constexpr float sides[] = {0, 1, 100, 800, 1e9f};
  Report.PreviewOptions()->PagesInPictureCache = Knobs.Next() % 3 == 0 ? 2 : 0;
  quil::TRecordingCanvas canvas(800, 1200);
  const long double scale = Knobs.Pick(scales);
  const long double scaleY = Knobs.Next() % 4 == 0 ? Knobs.Pick(scales) : scale;
  const float left = static_cast<float>(Knobs.Next() % 200);
  const float top = static_cast<float>(Knobs.Next() % 200);
  const quil::TRectF area = Knobs.Next() % 2 == 0
                                ? quil::TRectF{}
                                : quil::TRectF{left, top, left + Knobs.Pick(sides), top + Knobs.Pick(sides)};
  Pages.DrawPage(Index, canvas, scale, scaleY, Knobs.Pick(offsets), Knobs.Pick(offsets), area);
}

// Points over page Index in the page's own pixels: the corners and middles
// of some of its views, its edges, just outside it, and far away.
std::vector<TMousePoint> Points(quil::TqdzPreviewPages& Pages, int Index, TKnobs& Knobs) {
  std::vector<TMousePoint> points;
  const quil::TPointF size = Pages.GetPageSize(Index);
  const double w = size.X;
  const double h = size.Y;
  if (auto* page = dynamic_cast<quil::TqdzReportPage*>(Pages.GetPage(Index))) {
    // Views stand inside the margins; the left one is the right one on odd
    // pages when they are mirrored.
    const double left =
        (page->MirrorMargins() && Index % 2 == 1 ? page->RightMargin() : page->LeftMargin()) * quil::qdzUnitsPerMM;
    const double top = page->TopMargin() * quil::qdzUnitsPerMM;
    const std::vector<quil::TqdzComponent*> objects = page->GetAllObjects();
    for (size_t i = 0; i < std::min(objects.size(), kViewsPointed); ++i) {
      const quil::TqdzComponent* c = objects[Knobs.Next() % objects.size()];
      points.push_back(
          {left + c->AbsLeft() + c->Width() * Knobs.Fraction(), top + c->AbsTop() + c->Height() * Knobs.Fraction()});
    }
  }
  for (const TMousePoint p : {TMousePoint{w * Knobs.Fraction(), h * Knobs.Fraction()},
                              {0, 0},
                              {w, h},
                              {w, 0},
                              {0, h},
                              {w - 1, h - 1},
                              {-1, -1},
                              {w + 1, h + 1}})
    points.push_back(p);
  static constexpr double far[] = {1e300, -1e300, kHuge, -kHuge, kInf, -kInf, kNaN, 2147483648.0, -2147483649.0};
  for (int i = 0; i < 3; ++i) points.push_back({Knobs.Pick(far), Knobs.Next() % 2 ? Knobs.Pick(far) : h / 2});
  return points;
}

// The mouse moved, clicked and double-clicked over page Index at a scale
// and offsets of the input's. The page may be rebuilt between two calls,
// so the points are taken first.
void HitTest(quil::TqdzPreviewPages& Pages, int Index, TKnobs& Knobs) {
  static constexpr double scales[] = {1, 0.5, 2, 0.01, 40, 0, -1, 1e300, kNaN};
  static constexpr double offsets[] = {0, 10, -50, 1e6, -1e30, kInf};
  static constexpr quil::TqdzMouseButton buttons[] = {quil::mbLeft, quil::mbRight, quil::mbMiddle};
  const double scale = Knobs.Next() % 2 ? 1 : Knobs.Pick(scales);
  const double offsetX = Knobs.Next() % 2 ? 0 : Knobs.Pick(offsets);
  const double offsetY = Knobs.Next() % 2 ? 0 : Knobs.Pick(offsets);
  for (const TMousePoint p : Points(Pages, Index, Knobs)) {
    quil::TqdzCursor cursor = 0;
    const uint32_t how = Knobs.Next();
    Pages.ObjectOver(Index, p.X * scale + offsetX, p.Y * scale + offsetY, Knobs.Pick(buttons),
                     static_cast<quil::TqdzShiftState>(how >> 8), scale, offsetX, offsetY, how % 3 == 0, cursor,
                     how % 7 == 0);
  }
}

// The input through a report's store: loaded, its pages rebuilt, drawn
// and hit-tested, and saved; what was saved, empty when the load or the
// rebuilding raised.
std::string Exercise(const uint8_t* Data, size_t Size) {
  quil::TqdzReport report;
  QuietStore(report);
  if (!Load(report, std::string(reinterpret_cast<const char*>(Data), Size))) return {};
  auto& pages = *dynamic_cast<quil::TqdzPreviewPages*>(report.PreviewPages());
  try {
    Rebuild(pages);
  } catch (const quil::Exception&) {
    // An unloaded page that does not read back, a picture that is no
    // hexadecimal: the system's own errors.
    return {};
  }
  TKnobs knobs(Data, Size);
  const int drawn = std::min(pages.GetCount(), kPagesDrawn);
  for (int i = 0; i < drawn; ++i) {
    Draw(report, pages, i, knobs);
    HitTest(pages, i, knobs);
    // Again, with what the clicks changed.
    Draw(report, pages, i, knobs);
  }
  quil::TStringStream output;
  try {
    pages.SaveToStream(output);
  } catch (const quil::Exception&) {
    // A picture that is no hexadecimal.
    return {};
  }
  return output.DataString();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  quil::fuzz::UseOwnTempFolder("report-prepared-fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string saved = Exercise(data, size);
  if (!saved.empty()) {
    quil::TqdzReport again;
    QuietStore(again);
    // What the store wrote reads back.
    if (!Load(again, saved)) std::abort();
  }
  if (!quil::fuzz::TempFolderIsEmpty()) std::abort();
  return 0;
}
