/*
 * Serves the engine's texts and button pictures from shared objects. Texts come by number from the
 * message table, and qdzUpdateZKWResources copies a fixed run of them into the script engine by
 * key. Pictures are cut from one sheet that is decoded on first request and kept; the index form
 * of LoadImageFromResouce works out a row and column and hands over to the other form.
 */
#include "report/engine/core/ReportResources.h"

#include "report/engine/core/detail/Resources.h"
#include "report/script/ScriptMessages.h"

namespace quil {

TqdyStringResources& qdzResources() { return qdyStringResources(); }

std::string qdzGet(int ID) { return qdzResources().Get(ID); }

void qdzUpdateZKWResources() {
  // The first 17 texts, up to the event handler's; those after them came
  // later and have no entry in the table.
  for (int i = 0; i <= static_cast<int>(TzkwMessage::SEventError); ++i) {
    const auto message = static_cast<TzkwMessage>(i);
    zkwSetMessage(message, qdzResources().Get(zkwMessageKey(message)));
  }
}

// TqdzImageResources

TBitmap& TqdzImageResources::GetImages() {
  // FImages is set before decoding, so after an unreadable sheet the empty bitmap stays and later
  // calls do not try again.
  if (!FImages) {
    FImages = NewBitmap(0, 0);
    try {
      FImages->LoadFromBytes(std::string(detail::ButtonsImage()), "BUTTONS");
    } catch (const EInvalidGraphic&) {
      FImages->SetSize(0, 0);
    }
  }
  return *FImages;
}

void TqdzImageResources::LoadImageFromResouce(TBitmap& Image, int Index) {
  // With ten columns, Index 23 is row 2, column 3. An empty sheet has no columns; going on with
  // -1, -1 clears Image without dividing by zero.
  const int columns = GetImages().Width() / FImgWidth;
  if (columns <= 0) {
    LoadImageFromResouce(Image, -1, -1);
    return;
  }
  LoadImageFromResouce(Image, Index / columns, Index % columns);
}

void TqdzImageResources::LoadImageFromResouce(TBitmap& Image, int RowId, int ColId) {
  TBitmap& images = GetImages();
  Image.SetSize(FImgWidth, FImgHeight);
  Image.Clear(0);
  if (images.IsEmpty() || RowId < 0 || ColId < 0) return;
  const float left = static_cast<float>(ColId * FImgWidth);
  const float top = static_cast<float>(RowId * FImgHeight);
  TCanvas& canvas = Image.Canvas();
  if (!canvas.BeginScene()) return;
  const auto width = static_cast<float>(FImgWidth);
  const auto height = static_cast<float>(FImgHeight);
  canvas.DrawBitmap(images, TRectF{left, top, left + width, top + height}, TRectF{0, 0, width, height}, 1, true);
  canvas.EndScene();
}

TqdzImageResources& qdzImageResources() {
  static TqdzImageResources images;
  return images;
}

}  // namespace quil
