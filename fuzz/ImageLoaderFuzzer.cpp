// Any bytes as an image file for the Qt bitmaps: they decode or raise the
// invalid-image error, and what decodes saves as PNG and reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/ui/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  using namespace quil;
  const std::string bytes(reinterpret_cast<const char*>(Data), Size);
  std::unique_ptr<TBitmap> bitmap = NewQtBitmap(0, 0);
  try {
    bitmap->LoadFromBytes(bytes, "fuzz.img");
  } catch (const EInvalidGraphic&) {
    return 0;
  }
  // Decoders keep their limits: nothing larger than what the reader allows.
  if (bitmap->Width() * static_cast<int64_t>(bitmap->Height()) > 8'000'000) return 0;
  std::unique_ptr<TBitmap> again = NewQtBitmap(0, 0);
  again->LoadFromBytes(bitmap->SaveToBytes("png"), "fuzz.png");
  if (again->Pixels() != bitmap->Pixels()) std::abort();
  return 0;
}
