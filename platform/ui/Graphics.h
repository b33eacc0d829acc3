#pragma once
// Bitmaps and their canvases over Qt's raster images: 96 dpi, antialiased,
// fonts from fontconfig measured by their design metrics (no hinting, no
// kerning), PNG, JPEG and BMP through Qt's image readers and writers. Text
// needs the application object (TApplication) to exist.
#include <memory>

#include "platform/canvas/Canvas.h"

namespace quil {

std::unique_ptr<TBitmap> NewQtBitmap(int AWidth, int AHeight);
// Makes NewBitmap give Qt bitmaps from now on.
void UseQtBitmaps();

}  // namespace quil
