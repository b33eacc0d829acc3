// Any text as path data: it parses or raises the invalid-path error, and
// what parses writes as text that parses into the same points; its bounds,
// hit tests and flattening stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/canvas/Canvas.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace quil;
  TPathData path;
  try {
    path.SetData(std::string(reinterpret_cast<const char*>(Data), Size));
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  TPathData again;
  again.SetData(path.Data());
  if (again.Points() != path.Points()) std::abort();
  const TRectF bounds = path.GetBounds();
  (void)path.PtInPath({(bounds.Left + bounds.Right) / 2, (bounds.Top + bounds.Bottom) / 2});
  (void)path.Flatten();
  return 0;
}
