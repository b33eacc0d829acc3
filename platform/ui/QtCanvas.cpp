#include "platform/ui/detail/QtCanvas.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSet>
#include <QTransform>
#include <algorithm>
#include <atomic>
#include <cmath>

#include "foundation/runtime/Format.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/detail/QtGlue.h"

namespace quil {

namespace ui {

namespace {

// 96 dots per inch.
constexpr int DotsPerMeter = 3780;

QTransform ToQ(const TMatrix& M) { return QTransform(M.m11, M.m12, M.m13, M.m21, M.m22, M.m23, M.m31, M.m32, M.m33); }

QRectF ToQ(const TRectF& R) { return QRectF(QPointF(R.Left, R.Top), QPointF(R.Right, R.Bottom)).normalized(); }

QPainterPath ToQ(const TPathData& Path) {
  QPainterPath path;
  path.setFillRule(Qt::WindingFill);
  const std::vector<TPathPoint>& points = Path.Points();
  for (size_t i = 0; i < points.size(); ++i) {
    const TPointF p = points[i].Point;
    switch (points[i].Kind) {
      case TPathPointKind::MoveTo:
        path.moveTo(p.X, p.Y);
        break;
      case TPathPointKind::LineTo:
        path.lineTo(p.X, p.Y);
        break;
      case TPathPointKind::CurveTo:
        if (i + 2 >= points.size()) return path;
        path.cubicTo(p.X, p.Y, points[i + 1].Point.X, points[i + 1].Point.Y, points[i + 2].Point.X,
                     points[i + 2].Point.Y);
        i += 2;
        break;
      case TPathPointKind::Close:
        path.closeSubpath();
        break;
    }
  }
  return path;
}

void AddQPath(TPathData& Path, const QPainterPath& From) {
  for (int i = 0; i < From.elementCount(); ++i) {
    const QPainterPath::Element e = From.elementAt(i);
    const TPointF p{static_cast<float>(e.x), static_cast<float>(e.y)};
    if (e.type == QPainterPath::MoveToElement) {
      Path.MoveTo(p);
    } else if (e.type == QPainterPath::LineToElement) {
      Path.LineTo(p);
    } else if (e.type == QPainterPath::CurveToElement && i + 2 < From.elementCount()) {
      const QPainterPath::Element c2 = From.elementAt(i + 1), end = From.elementAt(i + 2);
      Path.CurveTo(p, {static_cast<float>(c2.x), static_cast<float>(c2.y)},
                   {static_cast<float>(end.x), static_cast<float>(end.y)});
      i += 2;
    }
  }
}

QColor ColorOf(TAlphaColor Color) { return QColor::fromRgba(Color); }

// A bitmap of any implementation as a Qt image.
QImage QImageOf(const TBitmap& Bitmap) {
  if (const auto* qt = dynamic_cast<const TQtBitmap*>(&Bitmap)) return qt->Image();
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_ARGB32);
  const std::vector<TAlphaColor> pixels = Bitmap.Pixels();
  for (int y = 0; y < image.height(); ++y)
    std::copy_n(pixels.begin() + static_cast<ptrdiff_t>(y) * image.width(), image.width(),
                reinterpret_cast<QRgb*>(image.scanLine(y)));
  return image;
}

// None for the kinds that paint nothing.
std::optional<QBrush> BrushOf(const TBrush& Brush, const QRectF& Bounds) {
  switch (Brush.Kind()) {
    case TBrushKind::Solid:
      return QBrush(ColorOf(Brush.Color()));
    case TBrushKind::Gradient: {
      const TGradient& g = Brush.Gradient();
      QGradientStops stops;
      for (int i = 0; i < g.Points().Count(); ++i)
        stops.append({std::clamp<double>(g.Points().Point(i).Offset(), 0, 1), ColorOf(g.Points().Point(i).Color())});
      std::sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      if (g.Style() == TGradientStyle::Radial) {
        QRadialGradient radial(0.5, 0.5, 0.5);
        radial.setCoordinateMode(QGradient::ObjectBoundingMode);
        radial.setStops(stops);
        return QBrush(radial);
      }
      QLinearGradient linear(g.StartPosition().X, g.StartPosition().Y, g.StopPosition().X, g.StopPosition().Y);
      linear.setCoordinateMode(QGradient::ObjectBoundingMode);
      linear.setStops(stops);
      return QBrush(linear);
    }
    case TBrushKind::Bitmap: {
      const QImage image = QImageOf(Brush.Bitmap().Bitmap());
      if (image.isNull()) return std::nullopt;
      QBrush brush(image);
      QTransform place = QTransform::fromTranslate(Bounds.left(), Bounds.top());
      if (Brush.Bitmap().WrapMode() == TWrapMode::TileStretch)
        place.scale(Bounds.width() / image.width(), Bounds.height() / image.height());
      brush.setTransform(place);
      return brush;
    }
    case TBrushKind::None:
    case TBrushKind::Resource:
    case TBrushKind::Grab:
      break;
  }
  return std::nullopt;
}

// Qt lays a font out at a whole number of pixels: text is laid out at a
// large size and scaled to the size asked for, so that a font of 13.33
// pixels measures and draws as 13.33 pixels, not 13.
constexpr int kLayoutPixels = 1024;

double ScaleOf(const TCanvasFont& Font) { return std::max(1.0f, Font.Size()) / kLayoutPixels; }

QFont FontOf(const TCanvasFont& Font) {
  QFont font(ui::ToQ(Font.Family()));
  font.setPixelSize(kLayoutPixels);
  font.setBold(Font.Style() & fsBoldBit);
  font.setItalic(Font.Style() & fsItalicBit);
  font.setUnderline(Font.Style() & fsUnderlineBit);
  font.setStrikeOut(Font.Style() & fsStrikeoutBit);
  font.setStretch(Font.Stretch() == TFontStretch::Condensed ? QFont::Condensed : QFont::Unstretched);
  // The font's design metrics, the same on screen, on paper and in every
  // size: no hinting moving the advances to whole pixels, no kerning.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(false);
  return font;
}

// Qt's JPEG reader fills a truncated scan with grey instead of failing: the
// image must end its last scan with the end-of-image marker.
bool JpegComplete(const std::string& Bytes) {
  const size_t scan = Bytes.rfind("\xFF\xDA");
  return scan != std::string::npos && Bytes.find("\xFF\xD9", scan) != std::string::npos;
}

// Qt's BMP reader leaves the rows of a short file unread instead of
// failing: uncompressed pixels must all be there.
bool BmpComplete(const std::string& Bytes) {
  const auto field = [&Bytes](size_t At, int Size) {
    uint32_t value = 0;
    for (int i = Size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(Bytes[At + i]);
    return value;
  };
  if (Bytes.size() < 34) return false;
  if (field(14, 4) < 40) return true;  // the old core header: left to the reader
  const uint32_t compression = field(30, 4);
  if (compression != 0 && compression != 3) return true;
  const uint64_t width = std::abs(static_cast<int64_t>(static_cast<int32_t>(field(18, 4))));
  const uint64_t height = std::abs(static_cast<int64_t>(static_cast<int32_t>(field(22, 4))));
  const uint64_t stride = (width * field(28, 2) + 31) / 32 * 4;
  return field(10, 4) + stride * height <= Bytes.size();
}

// Counts the fonts loaded: a family may lay out differently once a font of
// that name is there.
std::atomic<unsigned> FontsLoaded{0};

// What lays a font out the same way: the size is not part of it, every
// font is laid out at the one layout size.
std::string LaidFontKey(const TCanvasFont& Font) {
  std::string key = Font.Family();
  key += '\0';
  key += std::to_string(static_cast<unsigned>(Font.Style()));
  key += Font.Stretch() == TFontStretch::Condensed ? 'c' : 'r';
  return key;
}

// Cached texts per font, at most: the texts of a page or two, where the
// ones that repeat (captions, dates, series) are found again. A shaped text
// weighs about 3 KB, and most of a long report's texts are met once, so a
// larger cache costs memory (22 MB more at 8,192 over 10,000 rows) and
// saves no time.
constexpr size_t kMaxTexts = 512;

// The advances of the texts measured (not kept shaped) on any canvas of the
// thread, by font and text: a report measures on a bitmap of its own, and
// the next report, or a page drawn later on another bitmap, meets the same
// texts again. Plain numbers, at most kMaxSharedAdvances of them.
constexpr size_t kMaxSharedAdvances = 4096;

struct TSharedAdvances {
  struct THash {
    using is_transparent = void;
    size_t operator()(std::string_view Text) const noexcept { return std::hash<std::string_view>{}(Text); }
  };
  using TTexts = std::unordered_map<std::string, double, THash, std::equal_to<>>;
  // A font's table stays where it is: emptied, never dropped.
  std::unordered_map<std::string, TTexts> Fonts;
  size_t Count = 0;
};

thread_local TSharedAdvances SharedAdvances;

TSharedAdvances::TTexts& SharedTexts(const std::string& FontKey) { return SharedAdvances.Fonts[FontKey]; }

template <class F>
double SharedAdvance(TSharedAdvances::TTexts& Texts, std::string_view Text, F&& Measure) {
  if (const auto found = Texts.find(Text); found != Texts.end()) return found->second;
  const double advance = Measure();
  if (SharedAdvances.Count >= kMaxSharedAdvances) {
    for (auto& [font, texts] : SharedAdvances.Fonts) texts.clear();
    SharedAdvances.Count = 0;
  }
  Texts.emplace(Text, advance);
  ++SharedAdvances.Count;
  return advance;
}

// Whether a text lays out as one line of the scripts written left to right
// whose width the line gives as the font's metrics do: no controls (tabs,
// breaks, the metrics' end-of-text mark), no soft hyphen, nothing from the
// right-to-left and complex scripts on, no characters past the basic plane.
bool ShapesAsOneLine(const QString& Text) {
  for (const QChar c : Text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD || u >= 0x590) return false;
  }
  return true;
}

bool Decorated(const QFont& Font) { return Font.underline() || Font.strikeOut() || Font.overline(); }

// What every drawing starts from: smoothing on, plain source-over drawing.
void SetDrawingDefaults(QPainter& P) {
  P.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
  P.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// A text's font, colour, opacity and direction.
void SetTextState(QPainter& P, const QFont& Font, const QBrush& Brush, float Opacity, bool RightToLeft) {
  P.setFont(Font);
  P.setPen(QPen(Brush, 0));
  P.setOpacity(std::clamp(Opacity, 0.0f, 1.0f));
  P.setLayoutDirection(RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

void NeedApplication() {
  if (!QGuiApplication::instance()) throw EInvalidOperation("Text needs the application to be initialized");
}

}  // namespace

QImage TQtPainterCanvas::ImageOf(const TBitmap& Bitmap) { return QImageOf(Bitmap); }

QPainter* TQtPainterCanvas::Painter() {
  QPainter* painter = DevicePainter();
  if (!painter) return nullptr;
  QPainter& p = *painter;
  SetDrawingDefaults(p);
  p.setOpacity(1);
  p.resetTransform();
  if (Clips().empty())
    p.setClipping(false);
  else
    p.setClipPath(ClipPath());
  p.setTransform(ToQ(Matrix()));
  return &p;
}

QPainterPath TQtPainterCanvas::ClipPath() const {
  QPainterPath clip;
  clip.addRect(QRectF(0, 0, Width(), Height()));
  for (const TClipOperation& op : Clips()) {
    QPainterPath rect;
    rect.addRect(ToQ(op.Rect));
    rect = ToQ(op.Matrix).map(rect);
    clip = op.Exclude ? clip.subtracted(rect) : clip.intersected(rect);
  }
  return clip;
}

void TQtPainterCanvas::DoClear(const TRectF* R, TAlphaColor Color) {
  QPainter* p = Painter();
  if (!p) return;
  p->resetTransform();
  p->setClipping(false);
  p->setRenderHint(QPainter::Antialiasing, false);
  p->setCompositionMode(QPainter::CompositionMode_Source);
  p->fillRect(R ? ToQ(*R) : QRectF(0, 0, Width(), Height()), ColorOf(Color));
}

void TQtPainterCanvas::DoFillPath(const TPathData& Path, const TBrush& Brush, float Opacity) {
  const QPainterPath path = ToQ(Path);
  const std::optional<QBrush> brush = BrushOf(Brush, path.boundingRect());
  QPainter* p = Painter();
  if (!p || !brush) return;
  p->setOpacity(std::clamp(Opacity, 0.0f, 1.0f));
  p->fillPath(path, *brush);
}

void TQtPainterCanvas::DoStrokePath(const TPathData& Path, const TStrokeBrush& Stroke, float Opacity) {
  const QPainterPath path = ToQ(Path);
  const std::optional<QBrush> brush = BrushOf(Stroke, path.boundingRect());
  QPainter* p = Painter();
  if (!p || !brush) return;
  QPen pen(*brush, Stroke.Thickness());
  pen.setCapStyle(Stroke.Cap() == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap);
  pen.setJoinStyle(Stroke.Join() == TStrokeJoin::Round   ? Qt::RoundJoin
                   : Stroke.Join() == TStrokeJoin::Bevel ? Qt::BevelJoin
                                                         : Qt::MiterJoin);
  if (!Stroke.DashArray().empty()) {
    QList<qreal> pattern;
    for (const float v : Stroke.DashArray()) pattern.append(std::max(v, 0.0f));
    if (pattern.size() % 2) pattern.append(pattern);  // dashes and gaps come in pairs
    pen.setDashPattern(pattern);
    pen.setDashOffset(Stroke.DashOffset());
  }
  p->setOpacity(std::clamp(Opacity, 0.0f, 1.0f));
  p->strokePath(path, pen);
}

void TQtPainterCanvas::DoDrawBitmap(const TBitmap& Bitmap, const TRectF& SrcRect, const TRectF& DstRect, float Opacity,
                                    bool HighSpeed) {
  const QImage image = ImageOf(Bitmap);
  QPainter* p = Painter();
  if (!p || image.isNull()) return;
  p->setRenderHint(QPainter::SmoothPixmapTransform, !HighSpeed);
  p->setOpacity(std::clamp(Opacity, 0.0f, 1.0f));
  p->drawImage(ToQ(DstRect), image, ToQ(SrcRect));
}

TQtPainterCanvas::TLaidFont& TQtPainterCanvas::LaidOut(const TCanvasFont& Font) {
  QPaintDevice* device = MetricsDevice();
  const unsigned generation = FontsLoaded.load(std::memory_order_relaxed);
  if (device != FLaidDevice || device->logicalDpiX() != FLaidDpiX || device->logicalDpiY() != FLaidDpiY ||
      generation != FLaidGeneration) {
    FLaidFonts.clear();
    FLast = nullptr;
    FLaidDevice = device;
    FLaidDpiX = device->logicalDpiX();
    FLaidDpiY = device->logicalDpiY();
    FLaidGeneration = generation;
  }
  std::string key = LaidFontKey(Font);
  if (FLast && key == FLastKey) return *FLast;
  std::unique_ptr<TLaidFont>& laid = FLaidFonts[key];
  if (!laid) {
    laid = std::make_unique<TLaidFont>(FontOf(Font), device);
    laid->SharedKey =
        std::to_string(FLaidDpiX) + ' ' + std::to_string(FLaidDpiY) + ' ' + std::to_string(generation) + ' ' + key;
  }
  FLast = laid.get();
  FLastKey = std::move(key);
  return *laid;
}

const TQtPainterCanvas::TLaidText& TQtPainterCanvas::LaidText(TLaidFont& Laid, std::string_view Text) {
  if (const auto found = Laid.Texts.find(Text); found != Laid.Texts.end()) return found->second;
  if (Laid.Texts.size() >= kMaxTexts) Laid.Texts.clear();
  const QString text = ui::ToQ(Text);
  TLaidText laid;
  if (KeepsShapedTexts() && !Decorated(Laid.Font) && ShapesAsOneLine(text)) {
    // Shaped once, as the painter would shape it to draw it: the line's
    // advance (not its natural width, which takes in the overhang of a last
    // slanted glyph) is the sum of the glyphs' advances the metrics give.
    auto layout = std::make_unique<QTextLayout>(text, Laid.Font, FLaidDevice);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    option.setTextDirection(Qt::LeftToRight);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    const QTextLine line = layout->createLine();
    layout->endLayout();
    laid.Advance = line.horizontalAdvance();
    laid.Baseline = line.y() + line.ascent();
    laid.Shaped = std::move(layout);
  } else if (Text.size() > 1 && ShapesAsOneLine(text)) {
    laid.Advance = AdvanceByParts(Laid, Text);
  } else {
    laid.Advance =
        SharedAdvance(SharedTexts(Laid.SharedKey), Text, [&] { return Laid.Metrics.horizontalAdvance(text); });
  }
  return Laid.Texts.emplace(Text, std::move(laid)).first->second;
}

double TQtPainterCanvas::AdvanceByParts(TLaidFont& Laid, std::string_view Text) {
  // The layout size shapes a text anew, glyph by glyph, every time it is
  // measured, and a long text's lines (each measured once, or twice when a
  // memo is split) are mostly words met before and numbers made of the
  // same ten digits. Without kerning nothing is shaped across a blank, nor
  // between two digits, in the scripts these texts are written in: the
  // advances of the words, blanks and digits add up to the text's exactly.
  TSharedAdvances::TTexts& texts = SharedTexts(Laid.SharedKey);
  const auto measure = [&](std::string_view Part) {
    return SharedAdvance(texts, Part, [&] { return Laid.Metrics.horizontalAdvance(ui::ToQ(Part)); });
  };
  const auto digits = [](std::string_view Word) {
    return std::all_of(Word.begin(), Word.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  double advance = 0;
  for (size_t at = 0; at < Text.size();) {
    if (Text[at] == ' ') {
      advance += measure(Text.substr(at, 1));
      ++at;
      continue;
    }
    const size_t end = std::min(Text.find(' ', at), Text.size());
    const std::string_view word = Text.substr(at, end - at);
    if (digits(word))
      for (size_t i = 0; i < word.size(); ++i) advance += measure(word.substr(i, 1));
    else
      advance += measure(word);
    at = end;
  }
  return advance;
}

void TQtPainterCanvas::DoFillText(TPointF Origin, std::string_view Text, const TCanvasFont& Font, const TBrush& Brush,
                                  float Opacity, bool RightToLeft) {
  NeedApplication();
  TLaidFont& laid = LaidOut(Font);
  const TLaidText& shaped = LaidText(laid, Text);
  // Drawn at the layout size, scaled to the font's; a plain colour needs
  // no box to fill.
  const QRectF box = Brush.Kind() == TBrushKind::Solid ? QRectF() : QRectF(0, 0, shaped.Advance, laid.Metrics.height());
  const std::optional<QBrush> brush = BrushOf(Brush, box);
  const double scale = ScaleOf(Font);
  QPainter* device = DevicePainter();
  if (device && brush && shaped.Shaped && !RightToLeft && device->paintEngine() &&
      device->paintEngine()->type() == QPaintEngine::Pdf) {
    // A document's pages take the text as shaped when it was measured. Qt's
    // PDF pages write the painter's state out when the clip is set and again
    // when anything changes after it: the clip goes last, in the text's own
    // coordinates, and the state is written once.
    QTransform place = ToQ(Matrix());
    place.translate(Origin.X, Origin.Y);
    place.scale(scale, scale);
    bool invertible = false;
    const QTransform back = place.inverted(&invertible);
    if (invertible) {
      QPainter& p = *device;
      SetDrawingDefaults(p);
      SetTextState(p, laid.Font, *brush, Opacity, false);
      p.setTransform(place);
      if (Clips().empty())
        p.setClipping(false);
      else
        p.setClipPath(back.map(ClipPath()));
      shaped.Shaped->draw(&p, QPointF(0, laid.Metrics.ascent() - shaped.Baseline));
      return;
    }
  }
  QPainter* p = Painter();
  if (!p || !brush) return;
  p->translate(Origin.X, Origin.Y);
  p->scale(scale, scale);
  SetTextState(*p, laid.Font, *brush, Opacity, RightToLeft);
  p->drawText(QPointF(0, laid.Metrics.ascent()), ui::ToQ(Text));
}

void TQtPainterCanvas::DoTextToPath(TPathData& Path, TPointF Origin, std::string_view Text, const TCanvasFont& Font) {
  NeedApplication();
  TLaidFont& laid = LaidOut(Font);
  QPainterPath path;
  path.addText(QPointF(0, laid.Metrics.ascent()), laid.Font, ui::ToQ(Text));
  const double scale = ScaleOf(Font);
  AddQPath(Path, QTransform::fromTranslate(Origin.X, Origin.Y).scale(scale, scale).map(path));
}

float TQtPainterCanvas::DoTextWidth(std::string_view Text, const TCanvasFont& Font) {
  NeedApplication();
  return static_cast<float>(Advance(LaidOut(Font), Text) * ScaleOf(Font));
}

float TQtPainterCanvas::DoLineHeight(const TCanvasFont& Font) {
  NeedApplication();
  return static_cast<float>(LaidOut(Font).Metrics.height() * ScaleOf(Font));
}

std::vector<std::string> TQtCanvas::FontFamilies() const {
  NeedApplication();
  std::vector<std::string> families;
  QSet<QString> seen;
  for (QString family : QFontDatabase::families()) {
    // A family that more than one foundry makes (ghostscript's C059 from
    // "urw" and from "UKWN") Qt lists once per foundry, as "C059 [urw]".
    // Only Qt knows that mark: a template keeps the family's own name,
    // which every machine's fontconfig knows and Qt's lookup finds too.
    if (family.endsWith(u']')) {
      const qsizetype mark = family.lastIndexOf(QStringLiteral(" ["));
      if (mark > 0) family.truncate(mark);
    }
    if (!seen.contains(family)) {
      seen.insert(family);
      families.push_back(ui::FromQ(family));
    }
  }
  return families;
}

std::string TQtPainterCanvas::DoLoadFont(const std::string& Bytes) {
  NeedApplication();
  const int id =
      QFontDatabase::addApplicationFontFromData(QByteArray(Bytes.data(), static_cast<qsizetype>(Bytes.size())));
  if (id < 0) return {};
  FontsLoaded.fetch_add(1, std::memory_order_relaxed);
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? std::string() : ui::FromQ(families.front());
}

TQtCanvas::~TQtCanvas() = default;

int TQtCanvas::Width() const { return FOwner.Width(); }

int TQtCanvas::Height() const { return FOwner.Height(); }

void TQtCanvas::End() {
  if (FPainter) FPainter->end();
  FPainter.reset();
}

QPainter* TQtCanvas::DevicePainter() {
  QImage& image = FOwner.Surface();
  if (image.isNull()) return nullptr;
  if (!FPainter) {
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(&image)) {
      FPainter.reset();
      return nullptr;
    }
  }
  return FPainter.get();
}

QPaintDevice* TQtCanvas::MetricsDevice() { return &FOwner.Surface(); }

QImage TQtCanvas::ImageOf(const TBitmap& Bitmap) {
  return &Bitmap == &FOwner ? FOwner.Surface().copy() : TQtPainterCanvas::ImageOf(Bitmap);
}

TQtBitmap::TQtBitmap(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }

TQtBitmap::~TQtBitmap() { FCanvas.End(); }

void TQtBitmap::SetImage(QImage Image) {
  FCanvas.End();
  Image.setDotsPerMeterX(DotsPerMeter);
  Image.setDotsPerMeterY(DotsPerMeter);
  FImage = std::move(Image);
}

void TQtBitmap::SetSize(int AWidth, int AHeight) {
  CheckBitmapSize(AWidth, AHeight);
  if (AWidth == 0 || AHeight == 0) return SetImage(QImage());
  QImage image(AWidth, AHeight, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw EInvalidGraphic(Format("Invalid bitmap size: %dx%d", {AWidth, AHeight}));
  image.fill(Qt::transparent);
  SetImage(std::move(image));
}

const QImage& TQtBitmap::Image() const {
  FCanvas.End();
  return FImage;
}

std::vector<TAlphaColor> TQtBitmap::Pixels() const {
  const QImage image = Image().convertToFormat(QImage::Format_ARGB32);
  std::vector<TAlphaColor> pixels;
  pixels.reserve(static_cast<size_t>(image.width()) * static_cast<size_t>(image.height()));
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    pixels.insert(pixels.end(), line, line + image.width());
  }
  return pixels;
}

void TQtBitmap::SetPixels(int AWidth, int AHeight, const std::vector<TAlphaColor>& Pixels) {
  CheckBitmapPixels(AWidth, AHeight, Pixels);
  if (Pixels.empty()) return SetImage(QImage());
  QImage image(AWidth, AHeight, QImage::Format_ARGB32);
  if (image.isNull()) throw EInvalidGraphic(Format("Invalid bitmap size: %dx%d", {AWidth, AHeight}));
  for (int y = 0; y < AHeight; ++y)
    std::copy_n(Pixels.begin() + static_cast<ptrdiff_t>(y) * AWidth, AWidth,
                reinterpret_cast<QRgb*>(image.scanLine(y)));
  SetImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void TQtBitmap::LoadFromBytes(const std::string& Bytes, std::string_view Source) {
  QByteArray data(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QByteArray format = reader.format().toLower();
  QImage image;
  const bool jpeg = format == "jpeg" || format == "jpg";
  if ((format != "png" && !jpeg && format != "bmp") || (jpeg && !JpegComplete(Bytes)) ||
      (format == "bmp" && !BmpComplete(Bytes)) || !reader.read(&image) || image.isNull())
    RaiseInvalidImage(Source);
  CheckBitmapSize(image.width(), image.height());
  SetImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

std::string TQtBitmap::SaveToBytes(std::string_view Format) const {
  const char* format = nullptr;
  if (Format == "png") format = "PNG";
  if (Format == "jpg" || Format == "jpeg") format = "JPEG";
  if (Format == "bmp") format = "BMP";
  if (!format) throw EInvalidGraphic("Unsupported image format: " + std::string(Format));
  if (Image().isNull()) throw EInvalidGraphic("An empty bitmap cannot be saved");
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  if (!Image().save(&buffer, format)) throw EInvalidGraphic("The image could not be written");
  return std::string(data.constData(), static_cast<size_t>(data.size()));
}

void TQtBitmap::Rotate(float Angle) {
  CheckRotation(Angle);
  if (Image().isNull()) return;
  const QImage turned = Image().transformed(QTransform().rotate(Angle), Qt::SmoothTransformation);
  CheckBitmapSize(turned.width(), turned.height());
  if (turned.isNull()) throw EInvalidGraphic("The bitmap could not be rotated");
  SetImage(turned.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

}  // namespace ui

std::unique_ptr<TBitmap> NewQtBitmap(int AWidth, int AHeight) {
  return std::make_unique<ui::TQtBitmap>(AWidth, AHeight);
}

void UseQtBitmaps() { SetBitmapFactory(&NewQtBitmap); }

}  // namespace quil
