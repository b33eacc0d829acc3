/*
 * Draws and streams the line and picture views of a report. Both classes are published through a
 * constant set up at program start, which is how their properties get names and defaults. A line
 * collapses to one frame side or runs from corner to corner, and its arrow heads use the
 * coordinates that BeginDraw leaves behind. A picture's bitmap can come from the template, a
 * linked file or a blob field. Code that replaces it goes through PictureChanged, which renews the
 * auto size and raises a flag. Diff later consumes that flag to pass the picture to the preview
 * pages.
 */
#include "report/engine/model/LinePicture.h"

#include <algorithm>
#include <cmath>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportBases.h"
#include "report/engine/model/XMLSerializer.h"

namespace quil {

namespace {

// Rounds by the current floating-point mode, which by default sends halves to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4.
int Round(long double Value) { return static_cast<int>(std::llrint(Value)); }

TPointF Point(long double X, long double Y) {
  return TPointF{static_cast<float>(Round(X)), static_cast<float>(Round(Y))};
}

// The values passed to Default repeat the member initialisers in the header, for example 20 for
// FArrowLength, so a change to one needs the same change to the other.
bool RegisterLinesAndPictures() {
  PublishedClass<TqdzCustomLineView> custom("TqdzCustomLineView", "TqdzStretcheable");
  qdzViewProperties::TagStr(custom);
  PublishedClass<TqdzLineView> line("TqdzLineView", "TqdzCustomLineView");
  line.Property("ArrowEnd", &TqdzLineView::ArrowEnd, &TqdzLineView::SetArrowEnd)
      .Default(false)
      .Property("ArrowLength", &TqdzLineView::ArrowLength, &TqdzLineView::SetArrowLength)
      .Default(20)
      .Property("ArrowSolid", &TqdzLineView::ArrowSolid, &TqdzLineView::SetArrowSolid)
      .Default(false)
      .Property("ArrowStart", &TqdzLineView::ArrowStart, &TqdzLineView::SetArrowStart)
      .Default(false)
      .Property("ArrowWidth", &TqdzLineView::ArrowWidth, &TqdzLineView::SetArrowWidth)
      .Default(5);
  qdzViewProperties::Frame(line);
  line.Property("Diagonal", &TqdzLineView::Diagonal, &TqdzLineView::SetDiagonal).Default(false);

  using P = TqdzPictureView;
  PublishedClass<P> picture("TqdzPictureView", "TqdzView");
  qdzViewProperties::Cursor(picture);
  picture.Property("AutoSize", &P::AutoSize, &P::SetAutoSize)
      .Default(false)
      .Property("Center", &P::Center, &P::SetCenter)
      .Default(false);
  qdzViewProperties::DataField(picture);
  qdzViewProperties::DataSet(picture);
  qdzViewProperties::DataSetName(picture);
  qdzViewProperties::Frame(picture);
  picture
      .Property(
          "FileLink", [](const P& p) { return p.FileLink(); }, [](P& p, std::string v) { p.SetFileLink(v); })
      .Property("ImageIndex", &P::ImageIndex, &P::SetImageIndex)
      .Stored(&P::IsImageIndexStored)
      .Property("KeepAspectRatio", &P::KeepAspectRatio, &P::SetKeepAspectRatio)
      .Default(true)
      .Property(
          "Picture", [](const P& p) { return p.Picture(); }, [](P& p, TBitmap* v) { p.SetPicture(v); })
      .Type(ClassType("TBitmap"))
      .Stored(&P::IsPictureStored)
      .Property("Stretched", &P::Stretched, &P::SetStretched)
      .Default(true);
  qdzViewProperties::TagStr(picture);
  qdzViewProperties::URL(picture);
  picture.Property("HightQuality", &P::HightQuality, &P::SetHightQuality)
      .Property("Transparent", &P::Transparent, &P::SetTransparent)
      .Property(
          "TransparentColor", [](const P& p) { return qdzColorValue(p.TransparentColor()); },
          [](P& p, int32_t v) { p.SetTransparentColor(static_cast<TAlphaColor>(v)); })
      .Type(qdzAlphaColorType());
  return true;
}

// Its initialiser does the registration before main code uses the classes. The constructors name
// it only so that it counts as used.
const bool kLinesAndPicturesPublished = RegisterLinesAndPictures();

}  // namespace

// TqdzCustomLineView

TqdzCustomLineView::TqdzCustomLineView(TComponent* AOwner) : TqdzStretcheable(AOwner) {
  (void)kLinesAndPicturesPublished;
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csDefaultDiff));
}

// 0 is a straight line and any other value a diagonal one; 2 adds the end arrow, 3 the start arrow
// and 4 both.
void TqdzCustomLineView::DesignFlags(int Flags) {
  FDiagonal = Flags != 0;
  FArrowEnd = Flags == 2 || Flags == 4;
  FArrowStart = Flags == 3 || Flags == 4;
}

void TqdzCustomLineView::GetVisibleRect(TqdzRect& Rect) {
  double left = AbsLeft();
  double top = AbsTop();
  double right = left + Width();
  double bottom = top + Height();
  // A diagonal line may have a negative width or height. With a left of 100 and a width of -30 the
  // swap gives 70 to 100, so that growing the rectangle moves both edges outwards.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  const double grow = Frame()->Width() + ((FArrowStart || FArrowEnd) ? FArrowWidth / 2.0 + 1 : 1);
  Rect = qdzRect(left - grow, top - grow, right + grow, bottom + grow);
}

void TqdzCustomLineView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                              long double OffsetY) {
  if (!FDiagonal) {
    // The greater extent decides the direction and the other is set to 0 for good, not just for
    // this drawing. A width of 100 and a height of 3 become a horizontal line drawn as the top
    // frame side; equal extents become a vertical one. This precedes BeginDraw so that the
    // coordinates come from the collapsed size.
    if (Width() > Height()) {
      SetHeight(0);
      Frame()->SetTyp(qdzFrameType(ftTop));
    } else {
      SetWidth(0);
      Frame()->SetTyp(qdzFrameType(ftLeft));
    }
  }
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  if (!FDiagonal) {
    DrawFrame();
  } else {
    // Leaving here skips the arrow heads of a diagonal line as well.
    if (Frame()->Color() == 0 || Frame()->Width() == 0) return;
    TStrokeBrush& stroke = Canvas.Stroke();
    stroke.SetKind(TBrushKind::Solid);
    stroke.SetColor(Frame()->Color());
    stroke.SetThickness(static_cast<float>(Round(Frame()->Width() * ScaleX)));
    stroke.SetDash(qdzFrameDash(Frame()->Style()));
    Canvas.DrawLine(Point(FX, FY), Point(FX1, FY1), 1);
  }
  // DrawArrow puts the tip at its second point, so the start arrow passes the line's ends in
  // reverse.
  if (FArrowStart) DrawArrow(FX1, FY1, FX, FY);
  if (FArrowEnd) DrawArrow(FX, FY, FX1, FY1);
}

void TqdzCustomLineView::DrawArrow(long double X1, long double Y1, long double X2, long double Y2) {
  TCanvas& canvas = *Canvas();
  const long double ld = FArrowLength * ScaleX();
  const long double wd = FArrowWidth * ScaleX();
  auto beyondBoth = [](long double V, long double A, long double B) { return (V < A && V < B) || (V > A && V > B); };
  TPointF corner1, corner2;
  // The slope k divides by the horizontal distance, so lines that are vertical or nearly so take
  // the other branch, which lays the head straight up or down.
  if (std::fabs(X2 - X1) > 8) {
    // The point of the line at distance ld from the tip, towards (X1, Y1).
    const long double k = (Y2 - Y1) / (X2 - X1);
    const long double b = Y2 - k * X2;
    // A step of d in x is a step of d * sqrt(1 + k * k) along the line, hence the division. For a
    // line from (0, 0) to (100, 0) with ld 20 and wd 5, d is 20, x is 80 and the corners are (80,
    // 5) and (80, -5).
    const long double d = ld / std::sqrt(1 + k * k);
    long double x = X2 - d;
    // The first try assumes the line arrives from the left. From (100, 0) to (0, 0) it gives -20,
    // outside both ends, so the base moves to 20 on the other side of the tip.
    if (beyondBoth(x, X1, X2)) x = X2 + d;
    const long double y = k * x + b;
    // Across the line, wd either side.
    const long double length = std::sqrt((X2 - X1) * (X2 - X1) + (Y2 - Y1) * (Y2 - Y1));
    const long double px = -(Y2 - Y1) / length * wd;
    const long double py = (X2 - X1) / length * wd;
    corner1 = Point(x + px, y + py);
    corner2 = Point(x - px, y - py);
  } else {
    long double y = Y2 - ld;
    if (beyondBoth(y, Y1, Y2)) y = Y2 + ld;
    corner1 = Point(X2 - wd, y);
    corner2 = Point(X2 + wd, y);
  }
  const TPointF tip = Point(X2, Y2);
  // The tip is repeated as the last point to close the outline.
  const std::vector<TPointF> points{tip, corner1, corner2, tip};
  if (FArrowSolid) {
    canvas.Fill().SetKind(TBrushKind::Solid);
    canvas.Fill().SetColor(Frame()->Color());
    canvas.FillPolygon(points, 1);
  } else {
    canvas.DrawPolygon(points, 1);
  }
}

TqdzLineView::TqdzLineView(TComponent* AOwner) : TqdzCustomLineView(AOwner) {}

std::string TqdzLineView::GetDescription() { return qdzResources().Get("obLine"); }

// TqdzPictureView

TqdzPictureView::TqdzPictureView(TComponent* AOwner) : TqdzView(AOwner), FPicture(NewBitmap(0, 0)) {
  (void)kLinesAndPicturesPublished;
  // The same opaque white that SetTransparent(false) sets, in step with the initial FTransparent.
  SetColor(0xFFFFFFFF);
  SetComponentStyle(ComponentStyle() & ~qdzStyle(csDefaultDiff));
}

TqdzPictureView::~TqdzPictureView() = default;

std::string TqdzPictureView::GetDescription() { return qdzResources().Get("obPicture"); }

// One bitmap pixel becomes one unit of size, and an emptied bitmap shrinks the view to nothing.
// Switching the option off keeps the last size.
void TqdzPictureView::SetAutoSize(bool Value) {
  FAutoSize = Value;
  if (FAutoSize && FPicture) {
    TqdzComponent::SetWidth(FPicture->Width());
    TqdzComponent::SetHeight(FPicture->Height());
  }
}

// Overwrites the view's colour either way; a colour set earlier does not come back when Value
// turns false.
void TqdzPictureView::SetTransparent(bool Value) {
  FTransparent = Value;
  SetColor(Value ? 0 : 0xFFFFFFFF);
}

// Only the contents of FPicture are replaced, never the object, so a pointer obtained from
// Picture() stays valid. Null or an empty bitmap clears it.
void TqdzPictureView::SetPicture(const TBitmap* Value) {
  if (!Value || Value->IsEmpty())
    FPicture->SetSize(0, 0);
  else
    FPicture->SetPixels(Value->Width(), Value->Height(), Value->Pixels());
  PictureChanged();
}

void TqdzPictureView::PictureChanged() {
  // Setting the option to its own value looks redundant, but it is what applies the new bitmap's
  // size.
  SetAutoSize(FAutoSize);
  FPictureChanged = true;
}

void TqdzPictureView::LoadPicture(const std::string& Bytes, std::string_view Source) {
  try {
    FPicture->LoadFromBytes(Bytes, Source);
  } catch (const Exception&) {
    // Bytes that are no picture (or one too large) print as none.
    FPicture->SetSize(0, 0);
  }
  PictureChanged();
}

// Without the call to PictureChanged the flag would stay down and Diff would not pass the
// template's picture on.
void TqdzPictureView::Loaded() {
  TqdzView::Loaded();
  // The template's picture was read straight into the bitmap.
  if (!FPicture->IsEmpty()) PictureChanged();
}

void TqdzPictureView::DefineProperties(TFiler& Filer) {
  // Old templates: a length byte, a class name of that length, four bytes
  // of size, then the picture.
  Filer.DefineProperty(
      "Data",
      [this](TReader& Reader) {
        const std::string data = Reader.ReadBytes();
        if (data.empty()) return;
        // For a class name of 7 characters this is 1 + 7 + 4 = 12 bytes. The unsigned cast keeps
        // lengths above 127 from turning negative.
        const size_t skip = 1 + static_cast<unsigned char>(data[0]) + 4;
        LoadPicture(skip < data.size() ? data.substr(skip) : std::string(), "Data");
      },
      nullptr, false);
}

void TqdzPictureView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
                           long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  // An empty bitmap would bring a zero size into the divisions below; background and frame are
  // still drawn.
  if (!FPicture->IsEmpty()) {
    const int bw = FPicture->Width();
    const int bh = FPicture->Height();
    long double left = FX, top = FY, right = FX1, bottom = FY1;
    const TRectF source{0, 0, static_cast<float>(bw), static_cast<float>(bh)};
    if (FStretched) {
      if (FKeepAspectRatio) {
        const long double kx = static_cast<long double>(FDX) / bw;
        const long double ky = static_cast<long double>(FDY) / bh;
        // The smaller factor wins so that the whole bitmap fits. A 200 by 100 bitmap in a 100 by
        // 100 area has kx 0.5 and ky 1, so it is drawn 100 by 50, and centring then moves it down
        // by 25.
        if (ky > kx)
          bottom = top + Round(bh * kx);
        else
          right = left + Round(bw * ky);
        if (FCenter) {
          const long double dx = (FDX - (right - left)) / 2;
          const long double dy = (FDY - (bottom - top)) / 2;
          left += dx, right += dx, top += dy, bottom += dy;
        }
      }
      Canvas.DrawBitmap(*FPicture, source,
                        TRectF{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                               static_cast<float>(bottom)},
                        1, !FHightQuality);
    } else {
      const int w = Round(ScaleX * bw);
      const int h = Round(ScaleY * bh);
      if (FCenter) {
        // For a bitmap larger than the view the offset is negative, so the clipping below trims
        // both sides alike.
        left += (FDX - w) / 2;
        top += (FDY - h) / 2;
      }
      right = left + w;
      bottom = top + h;
      // The clip must end before DrawFrame, which would otherwise be cut to the view's rectangle
      // too.
      TCanvasSaveState* state = Canvas.SaveState();
      const TMatrix saved = Canvas.Matrix();
      Canvas.IntersectClipRect(
          TRectF{static_cast<float>(FX), static_cast<float>(FY), static_cast<float>(FX1), static_cast<float>(FY1)});
      Canvas.DrawBitmap(*FPicture, source,
                        TRectF{static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
                               static_cast<float>(bottom)},
                        1, !FHightQuality);
      Canvas.RestoreState(state);
      Canvas.FreeState(state);
      Canvas.SetMatrix(saved);
    }
  }
  DrawFrame();
}

// A file link takes precedence, and the data field is looked at only when the link is empty.
void TqdzPictureView::GetData() {
  TqdzView::GetData();
  if (!FFileLink.empty()) {
    // Variables are expanded in a copy, so FFileLink keeps its expression for the next record.
    std::string name = FFileLink;
    if (name.find('[') != std::string::npos) ExpandVariables(name);
    // A picture that cannot be read (none there, a fifo, no picture) shows
    // nothing.
    try {
      LoadPicture(ReadFileBytes(name), name);
    } catch (const Exception&) {
      // Clearing keeps the previous record's picture from being shown again.
      FPicture->SetSize(0, 0);
      PictureChanged();
    }
  } else if (IsDataField() && DataSet()->IsBlobField(DataField())) {
    TMemoryStream stream;
    DataSet()->AssignBlobTo(DataField(), &stream);
    const std::string& bytes = stream.Bytes();
    size_t start = 0;
    if (bytes.size() >= 8) {
      // A header of the old picture fields: 1, 256 and the size after it.
      auto byte = [&bytes](size_t I) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[I])); };
      const uint32_t first = byte(0) | byte(1) << 8;
      const uint32_t second = byte(2) | byte(3) << 8;
      const auto size = static_cast<int32_t>(byte(4) | byte(5) << 8 | byte(6) << 16 | byte(7) << 24);
      // A blob of 1008 bytes starting 01 00 00 01 E8 03 00 00 gives 1, 256 and 1000, which is 1008
      // - 8, so the picture starts at byte 8. If one of the three differs, the blob is taken
      // whole.
      if (first == 1 && second == 256 && static_cast<int64_t>(size) == static_cast<int64_t>(bytes.size()) - 8)
        start = 8;
    }
    LoadPicture(bytes.substr(start), DataField());
  }
}

std::string TqdzPictureView::Diff(TqdzComponent* AComponent) {
  if (FPictureChanged) {
    // Runs before FImageIndex is read below, so an index set during the call is the one written.
    // The flag drops even when there are no preview pages to receive the picture.
    if (TqdzReport* report = Report(); report && report->PreviewPages()) report->PreviewPages()->AddPicture(this);
    FPictureChanged = false;
  }
  std::string result = " " + TqdzView::Diff(AComponent);
  // Written every time, whereas the two transparency attributes appear only when they differ from
  // their initial values; AComponent is compared by the base class alone.
  result += qdzAttributeText("ImageIndex", IntToStr(FImageIndex));
  if (FTransparent) result += qdzAttributeText("Transparent", "1");
  if (FTransparentColor != 0xFFFFFFFF)
    result += qdzAttributeText("TransparentColor", IntToStr(qdzColorValue(FTransparentColor)));
  return result;
}

}  // namespace quil
