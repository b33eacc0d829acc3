#pragma once
// The report engine's side of the message table and its pictures: texts by
// number, the script engine's messages in the table's wording, and the
// sheet of 16 x 16 button pictures the preview takes its icons from.
#include <memory>
#include <string>

#include "platform/canvas/Canvas.h"
#include "report/engine/core/StringResources.h"

namespace quil {

// The one message table (qdyStringResources).
TqdyStringResources& qdzResources();
// The text of a numbered entry ("207" gives "Other").
std::string qdzGet(int ID);
// The script engine's 17 replaceable texts of compiling, from the table's
// entries of the same names ("SStringError"...). The report's start-up
// calls it once; the script engine's newer texts keep theirs.
void qdzUpdateZKWResources();

// The button pictures: a PNG the program carries ("BUTTONS"), a grid of
// 16 x 16 cells ten to a row. A sheet that cannot be read (bitmaps that
// read no images) is empty, and its cells stay transparent.
class TqdzImageResources : public TObject {
public:
  TqdzImageResources() = default;
  TqdzImageResources(const TqdzImageResources&) = delete;
  TqdzImageResources& operator=(const TqdzImageResources&) = delete;

  // The sheet, read on first use.
  TBitmap& GetImages();
  // Image becomes 16 x 16, transparent, with the picture of cell Index
  // (column Index mod the columns, row Index div them) drawn at full
  // opacity.
  void LoadImageFromResouce(TBitmap& Image, int Index);
  void LoadImageFromResouce(TBitmap& Image, int RowId, int ColId);

private:
  std::unique_ptr<TBitmap> FImages;
  int FImgWidth = 16;
  int FImgHeight = 16;
};

TqdzImageResources& qdzImageResources();

}  // namespace quil
