#pragma once
// The line view (horizontal, vertical or diagonal, with arrow heads) and the
// picture view (a bitmap from the template, from a file named by an
// expression or from a blob field, stretched with or without its aspect, or
// at its natural size).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "report/engine/model/Views.h"

namespace quil {

class TqdzCustomLineView : public TqdzStretcheable {
public:
  explicit TqdzCustomLineView(TComponent* AOwner = nullptr);

  bool Diagonal() const { return FDiagonal; }
  void SetDiagonal(bool Value) { FDiagonal = Value; }
  bool ArrowEnd() const { return FArrowEnd; }
  void SetArrowEnd(bool Value) { FArrowEnd = Value; }
  int32_t ArrowLength() const { return FArrowLength; }
  void SetArrowLength(int32_t Value) { FArrowLength = Value; }
  bool ArrowSolid() const { return FArrowSolid; }
  void SetArrowSolid(bool Value) { FArrowSolid = Value; }
  bool ArrowStart() const { return FArrowStart; }
  void SetArrowStart(bool Value) { FArrowStart = Value; }
  int32_t ArrowWidth() const { return FArrowWidth; }
  void SetArrowWidth(int32_t Value) { FArrowWidth = Value; }

  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  void GetVisibleRect(TqdzRect& Rect) override;

protected:
  void DesignFlags(int Flags) override;

private:
  // An arrow head with its tip at (X2, Y2), the line coming from (X1, Y1).
  void DrawArrow(long double X1, long double Y1, long double X2, long double Y2);

  bool FDiagonal = false;
  bool FArrowEnd = false;
  int32_t FArrowLength = 20;
  bool FArrowSolid = false;
  bool FArrowStart = false;
  int32_t FArrowWidth = 5;
};

class TqdzLineView : public TqdzCustomLineView {
public:
  explicit TqdzLineView(TComponent* AOwner = nullptr);
  std::string GetDescription() override;
};

class TqdzPictureView : public TqdzView {
public:
  explicit TqdzPictureView(TComponent* AOwner = nullptr);
  ~TqdzPictureView() override;
  std::string GetDescription() override;

  bool AutoSize() const { return FAutoSize; }
  // True takes the bitmap's pixel size.
  void SetAutoSize(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value) { FCenter = Value; }
  const std::string& FileLink() const { return FFileLink; }
  void SetFileLink(std::string_view Value) { FFileLink = Value; }
  int32_t ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value) { FImageIndex = Value; }
  bool IsImageIndexStored() const { return FIsImageIndexStored; }
  void SetIsImageIndexStored(bool Value) { FIsImageIndexStored = Value; }
  bool IsPictureStored() const { return FIsPictureStored; }
  void SetIsPictureStored(bool Value) { FIsPictureStored = Value; }
  bool KeepAspectRatio() const { return FKeepAspectRatio; }
  void SetKeepAspectRatio(bool Value) { FKeepAspectRatio = Value; }
  TBitmap* Picture() const { return FPicture.get(); }
  // A copy of Value's pixels.
  void SetPicture(const TBitmap* Value);
  bool PictureChangedFlag() const { return FPictureChanged; }
  bool Stretched() const { return FStretched; }
  void SetStretched(bool Value) { FStretched = Value; }
  bool HightQuality() const { return FHightQuality; }
  void SetHightQuality(bool Value) { FHightQuality = Value; }
  bool Transparent() const { return FTransparent; }
  // Also clears the fill (True) or makes it white (False).
  void SetTransparent(bool Value);
  TAlphaColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TAlphaColor Value) { FTransparentColor = Value; }

  // The bitmap from image bytes (PNG, JPEG, BMP, as the bitmaps read
  // them); bytes that do not decode leave an empty picture.
  void LoadPicture(const std::string& Bytes, std::string_view Source);
  // The bitmap changed: the auto size again, and the store takes it anew.
  void PictureChanged();

  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX, long double OffsetY) override;
  void GetData() override;
  std::string Diff(TqdzComponent* AComponent) override;
  void DefineProperties(TFiler& Filer) override;
  void Loaded() override;

private:
  bool FAutoSize = false;
  bool FCenter = false;
  std::string FFileLink;
  int32_t FImageIndex = 0;
  bool FIsImageIndexStored = false;
  bool FIsPictureStored = true;
  bool FKeepAspectRatio = true;
  std::unique_ptr<TBitmap> FPicture;
  bool FPictureChanged = false;
  bool FStretched = true;
  bool FHightQuality = false;
  bool FTransparent = false;
  TAlphaColor FTransparentColor = 0xFFFFFFFF;
};

}  // namespace quil
