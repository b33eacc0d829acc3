// Bitmaps and canvases over Qt: what is drawn lands in the pixels (read
// back directly and through python3's Pillow), images go through Qt's
// readers and writers, and damaged or foreign image bytes end in a clear
// error.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "platform/canvas/RecordingCanvas.h"
#include "platform/ui/Graphics.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// Colours are 0xAARRGGBB. The shifts in the tests follow from that: 24 gives the alpha, 16 the
// red, 8 the green and none the blue.
constexpr TAlphaColor Red = 0xFFFF0000, Blue = 0xFF0000FF, White = 0xFFFFFFFF;

TEST(Graphics, ShapesLandInThePixels) {
  auto bitmap = NewQtBitmap(100, 60);
  TCanvas& canvas = bitmap->Canvas();
  ASSERT_TRUE(canvas.BeginScene());
  canvas.Clear(White);
  canvas.Fill().SetColor(Red);
  // The corner arc of radius 10 is centred on (20, 20). The middle of pixel (11, 11) lies about 12
  // from that centre, so it stays white although it is inside the rectangle.
  canvas.FillRect({10, 10, 50, 50}, 10, 10, AllCorners, 1, TCornerType::Round);
  canvas.Stroke().SetColor(Blue);
  // A thickness of 4 around x = 60 covers 58 to 62, clear of both the rectangle, which ends at 50,
  // and the ellipse, which starts at 70.
  canvas.Stroke().SetThickness(4);
  canvas.DrawLine({60, 5}, {60, 55}, 1);
  canvas.Fill().SetColor(0xFF00FF00);
  canvas.FillEllipse({70, 10, 90, 30}, 0.5f);
  canvas.EndScene();
  EXPECT_EQ(bitmap->Pixel(30, 30), Red);
  EXPECT_EQ(bitmap->Pixel(11, 11), White);  // cut off by the rounded corner
  EXPECT_EQ(bitmap->Pixel(5, 5), White);
  EXPECT_EQ(bitmap->Pixel(60, 30), Blue);
  // Green over white leaves the green channel at 255, while blue falls from 255 to about half,
  // 127. The small tolerances allow for rounding in the blend.
  const TAlphaColor half = bitmap->Pixel(80, 20);  // green at half opacity over white
  EXPECT_NEAR((half >> 8) & 0xFF, 255, 1);
  EXPECT_NEAR(half & 0xFF, 127, 2);
}

TEST(Graphics, MatrixClipsGradientsAndDashes) {
  auto bitmap = NewQtBitmap(100, 100);
  TCanvas& canvas = bitmap->Canvas();
  canvas.SetMatrix(TMatrix::Translation(50, 0));
  // The clip is taken in the matrix's coordinates: 0 to 20 becomes 50 to 70 in the bitmap. The
  // rectangle filled next spans 50 to 90, so pixel 75 is empty because of the clip alone, and
  // pixel 45 because of the shift.
  canvas.IntersectClipRect({0, 0, 20, 100});
  canvas.Fill().SetColor(Red);
  canvas.FillRect({0, 0, 40, 40}, 0, 0, 0, 1, TCornerType::Round);
  canvas.SetMatrix(TMatrix::Identity());
  // The next shapes lie outside the 50 to 70 strip or reach past it, so a clip still in force
  // would swallow them.
  canvas.BeginScene();  // clips reset
  canvas.Fill().SetKind(TBrushKind::Gradient);
  // The gradient runs down the rectangle from y = 50 to 100. Row 52 is about 5% of the way, so its
  // blue is near 242, and row 98 is about 97% of the way, nearly pure red. Both pass the 0xC0
  // limit.
  canvas.Fill().Gradient().SetColor(Blue);
  canvas.Fill().Gradient().SetColor1(Red);
  canvas.FillRect({0, 50, 10, 100}, 0, 0, 0, 1, TCornerType::Round);
  canvas.Stroke().SetCustomDash({2, 2}, 0);
  canvas.Stroke().SetThickness(1);
  canvas.DrawLine({20, 60.5f}, {60, 60.5f}, 1);
  EXPECT_EQ(bitmap->Pixel(55, 10), Red);
  EXPECT_EQ(bitmap->Pixel(75, 10), 0u);  // outside the clip
  EXPECT_EQ(bitmap->Pixel(45, 10), 0u);
  EXPECT_GT(bitmap->Pixel(5, 52) & 0xFF, 0xC0u);  // blue at the top of the gradient
  EXPECT_GT((bitmap->Pixel(5, 98) >> 16) & 0xFF, 0xC0u);
  int inked = 0;
  // Dashes and gaps of 2 ink about 20 of the 40 pixels. The limits of 12 and 28 leave room for
  // soft dash ends, yet fail both a solid line and a missing one.
  for (int x = 20; x < 60; ++x) inked += bitmap->Pixel(x, 60) >> 24 > 0x80;
  EXPECT_GT(inked, 12);
  EXPECT_LT(inked, 28);
}

TEST(Graphics, SavedPngReadsBackThroughPillow) {
  test::TempDir dir;
  auto bitmap = NewQtBitmap(40, 20);
  bitmap->Canvas().Fill().SetColor(0x800000FF);  // half-transparent blue
  bitmap->Canvas().FillRect({0, 0, 20, 20}, 0, 0, 0, 1, TCornerType::Round);
  bitmap->SaveToFile(dir.File("out.png"));
  // A second reader shows that the file itself is right, not just that Qt agrees with itself. The
  // colour must come back as full blue with alpha 128, not darkened by its alpha, and the
  // unpainted half as fully transparent.
  EXPECT_EQ(test::Lines(test::RunPython("from PIL import Image\nimport sys\n"
                                        "im = Image.open(sys.argv[1]).convert('RGBA')\n"
                                        "print(im.size, im.getpixel((5, 5)), im.getpixel((30, 5)))\n",
                                        {dir.File("out.png")})
                            .Output),
            (std::vector<std::string>{"(40, 20) (0, 0, 255, 128) (0, 0, 0, 0)"}));
  auto loaded = NewQtBitmap(0, 0);
  loaded->LoadFromFile(dir.File("out.png"));
  EXPECT_EQ(loaded->Width(), 40);
  EXPECT_EQ(loaded->Pixel(5, 5), 0x800000FFu);
  // JPEG is lossy and keeps no alpha, so the pixels cannot be compared here, only the size.
  for (const char* ext : {"jpg", "bmp"}) {
    bitmap->SaveToFile(dir.File(std::string("out.") + ext));
    loaded->LoadFromFile(dir.File(std::string("out.") + ext));
    EXPECT_EQ(loaded->Height(), 20) << ext;
  }
  // The format is chosen by the file name's extension, which the message repeats without its dot.
  EXPECT_EQ(test::MessageOf([&] { bitmap->SaveToFile(dir.File("out.gif")); }), "Unsupported image format: gif");
  TMemoryStream stream;
  bitmap->SaveToStream(stream);
  // Writing leaves the position after the image, so the stream is wound back before it is read.
  stream.SetPosition(0);
  // The target is shrunk first, so the equal pixels below can only come from the load, which has
  // to restore the size too.
  loaded->SetSize(1, 1);
  loaded->LoadFromStream(stream);
  EXPECT_EQ(loaded->Pixels(), bitmap->Pixels());
}

TEST(Graphics, DamagedImagesRaise) {
  test::TempDir dir;
  auto bitmap = NewQtBitmap(16, 16);
  bitmap->Clear(Red);
  std::vector<std::string> images;
  for (const char* format : {"png", "jpg", "bmp"}) images.push_back(bitmap->SaveToBytes(format));
  // One target takes all the loads, so a failed one must leave it fit for the next.
  auto target = NewQtBitmap(3, 3);
  for (const std::string& image : images) {
    // The cuts run from an empty file to half an image. Eight bytes are exactly a PNG's signature
    // with nothing behind it.
    for (const size_t cut : {size_t{0}, size_t{1}, size_t{8}, image.size() / 3, image.size() / 2}) {
      WriteFileBytes(dir.File("cut.img"), image.substr(0, cut));
      EXPECT_EQ(test::MessageOf([&] { target->LoadFromFile(dir.File("cut.img")); }),
                "Cannot read the image file '" + dir.File("cut.img") + "'")
          << image.substr(0, 4) << " cut at " << cut;
    }
    // Flipped bytes past the header either decode to something or raise.
    for (size_t at = 20; at < image.size(); at += 7) {
      // Each round damages one byte of a fresh copy, so the damage does not add up. XOR with a
      // nonzero mask changes the byte whatever its value.
      std::string damaged = image;
      damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
      TStringStream stream(damaged);
      try {
        // Decoding without an error is accepted. An exception of another type is not caught here
        // and fails the test.
        target->LoadFromStream(stream);
      } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), "Cannot read the image from the stream");
      }
    }
  }
  TStringStream gif("GIF89a\x01\x00\x01\x00\x00\x00\x00;");
  EXPECT_THROW(target->LoadFromStream(gif), EInvalidGraphic);
  // A file that cannot be opened raises its own type, apart from the one for bytes that are no
  // readable image.
  EXPECT_THROW(target->LoadFromFile(dir.File("missing.png")), EFOpenError);
}

TEST(Graphics, TextBitmapsAndPixelOperations) {
  auto bitmap = NewQtBitmap(120, 40);
  TCanvas& canvas = bitmap->Canvas();
  canvas.Font().SetSize(20);
  EXPECT_GT(canvas.TextWidth("MMMM"), canvas.TextWidth("ii"));
  EXPECT_NEAR(canvas.TextHeight("x"), 23, 3);
  canvas.Fill().SetColor(Blue);
  canvas.FillText({0, 0, 120, 40}, "Olá", false, 1, 0, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading);
  int ink = 0;
  // A new bitmap is wholly transparent, all zeros, so a nonzero pixel is ink, soft edges included.
  for (const TAlphaColor p : bitmap->Pixels()) ink += p != 0;
  EXPECT_GT(ink, 30);
  TPathData path;
  EXPECT_TRUE(
      canvas.TextToPath(path, {0, 0, 120, 40}, "A", false, TCanvasTextAlign::Leading, TCanvasTextAlign::Leading));
  EXPECT_FALSE(path.IsEmpty());

  // A font file from a stream becomes the canvas's font; other bytes do not.
  TStringStream font(ReadFileBytes("/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf"));
  EXPECT_TRUE(canvas.LoadFontFromStream(font));
  EXPECT_EQ(canvas.Font().Family(), "Liberation Mono");
  EXPECT_EQ(canvas.TextWidth("iiii"), canvas.TextWidth("MMMM"));  // fixed pitch
  TStringStream junk("not a font");
  EXPECT_FALSE(canvas.LoadFontFromStream(junk));
  EXPECT_EQ(canvas.Font().Family(), "Liberation Mono");

  // The source is not a Qt bitmap, so the Qt canvas has to draw from the pixels of another kind of
  // bitmap.
  TRecordingBitmap source(2, 2);
  source.Clear(Red);
  auto target = NewQtBitmap(10, 10);
  target->Canvas().DrawBitmap(source, {0, 0, 2, 2}, {0, 0, 10, 10}, 1, true);
  EXPECT_EQ(target->Pixel(5, 5), Red);
  // The left half turns blue while the right stays red, so blue at (8, 5) proves that the copy
  // onto itself took place.
  target->Canvas().ClearRect({0, 0, 5, 10}, Blue);
  target->Canvas().DrawBitmap(*target, {0, 0, 5, 10}, {5, 0, 10, 10}, 1, true);  // onto itself
  EXPECT_EQ(target->Pixel(8, 5), Blue);
  target->Canvas().Fill().SetKind(TBrushKind::Bitmap);
  target->Canvas().Fill().Bitmap().Bitmap().Assign(&source);  // a copy: red
  source.Clear(Blue);
  target->Rotate(90);
  EXPECT_EQ(target->Width(), 10);
  target->SetSize(3, 2);
  // The brush set before the rotation and the resize is still in use, and its copy is red although
  // the source has since turned blue.
  target->Canvas().FillRect({0, 0, 3, 2}, 0, 0, 0, 1, TCornerType::Round);
  EXPECT_EQ(target->Pixel(1, 1), Red);
  // The top row now has alpha 0x40 and the bottom row 0xFF. Inverting gives 0xFF - 0x40 = 0xBF and
  // 0, and the flip then swaps the rows, so 0xBF is found in row 1 and 0 in row 0.
  target->Canvas().ClearRect({0, 0, 3, 1}, 0x40000000);
  target->InvertAlpha();
  target->FlipVertical();
  EXPECT_EQ(target->Width(), 3);
  EXPECT_EQ(target->Pixel(0, 1) >> 24, 0xBFu);
  EXPECT_EQ(target->Pixel(0, 0) >> 24, 0u);  // opaque red turned transparent
  EXPECT_THROW(target->SetSize(-1, 1), EInvalidGraphic);
  EXPECT_EQ(test::MessageOf([&] { target->SetSize(100000, 100000); }), "Invalid bitmap size: 100000x100000");
  EXPECT_THROW(target->Rotate(std::numeric_limits<float>::infinity()), EInvalidGraphic);
}

// The advances of each character's glyph in the font file, by python3's
// fontTools: font units per glyph, then the units of the em.
constexpr char kAdvances[] = R"(
import sys
from fontTools.ttLib import TTFont
font = TTFont(sys.argv[1])
cmap, metrics = font.getBestCmap(), font['hmtx']
for line in sys.stdin.read().split('\n')[:-1]:
    print(sum(metrics[cmap[ord(c)]][0] for c in line), font['head'].unitsPerEm)
)";

// Text is measured by the font's design metrics: the sum of its glyphs'
// advances times the size, without kerning, at any size.
TEST(Graphics, TextWidthsAreTheFontsDesignAdvances) {
  // The script must read the very font the canvas uses below, so the test stops if the system
  // offers another file for Arial.
  const std::string file = test::Shell("fc-match -f '%{file}' Arial");
  ASSERT_NE(file.find("LiberationSans-Regular"), std::string::npos) << file;
  const std::vector<std::string> texts = {"Relatório de Notas", "WAVE To LTA Yoga 1234", "iiiii", "Ação, €25,00"};
  std::string input;
  // Each text ends in a newline, and the script drops the empty piece after the last one, so
  // output line i belongs to text i.
  for (const std::string& text : texts) input += text + "\n";
  const test::RunResult oracle = test::RunPython(kAdvances, {file}, test::WithInput(input));
  ASSERT_EQ(oracle.ExitStatus, 0);
  const std::vector<std::string> lines = test::Lines(oracle.Output);
  ASSERT_EQ(lines.size(), texts.size());

  auto bitmap = NewQtBitmap(10, 10);
  TCanvas& canvas = bitmap->Canvas();
  canvas.Font().SetFamily("Liberation Sans");
  for (const float size : {10.0f, 13.333333f, 20.0f, 37.5f}) {
    canvas.Font().SetSize(size);
    for (size_t i = 0; i < texts.size(); ++i) {
      double units = 0, em = 0;
      ASSERT_EQ(std::sscanf(lines[i].c_str(), "%lf %lf", &units, &em), 2);
      // For instance, 4096 units at size 20 in an em of 2048 units make a width of 40.
      const double expected = units * size / em;
      // The tolerance is a 64th of a pixel per character. It counts code points, since accented
      // letters and the euro sign take several bytes in UTF-8.
      const double glyphs = Utf8ToU32(texts[i]).size();
      EXPECT_NEAR(canvas.TextWidth(texts[i]), expected, glyphs / 64) << texts[i] << " at " << size;
    }
  }

  // The condensed stretch narrows the same text.
  canvas.Font().SetSize(20);
  const float regular = canvas.TextWidth(texts[0]);
  canvas.Font().SetStretch(TFontStretch::Condensed);
  const float condensed = canvas.TextWidth(texts[0]);
  EXPECT_LT(condensed, regular * 0.9f);
  EXPECT_GT(condensed, regular * 0.5f);
}

// A canvas keeps what it measured in each font: switching fonts back and
// forth, at any size, measures as a canvas that met each font first.
TEST(Graphics, TextWidthsFollowEachChangeOfFont) {
  struct Font {
    std::string Family;
    float Size;
    TFontStyles Style;
    TFontStretch Stretch;
  };
  // The order matters to the last checks, which take entry 0 as the plain font, 1 as its bold and
  // 5 as its condensed form.
  const std::vector<Font> fonts = {
      {"Liberation Sans", 12, 0, TFontStretch::Regular},
      {"Liberation Sans", 12, fsBoldBit, TFontStretch::Regular},
      {"Liberation Serif", 17.5f, 0, TFontStretch::Regular},
      {"Liberation Sans", 30, fsItalicBit, TFontStretch::Regular},
      {"Liberation Mono", 9, 0, TFontStretch::Regular},
      {"Liberation Sans", 12, 0, TFontStretch::Condensed},
  };
  const std::vector<std::string> texts = {"Relatório de Notas", "WAVE To", "1.234,56", "Ação"};
  // All four properties are set each time, so nothing of the font used before carries over.
  const auto use = [](TCanvas& Canvas, const Font& F) {
    Canvas.Font().SetFamily(F.Family);
    Canvas.Font().SetSize(F.Size);
    Canvas.Font().SetStyle(F.Style);
    Canvas.Font().SetStretch(F.Stretch);
  };
  // The reference values: each font is measured on a canvas of its own. Entry 0 of a row is the
  // height, and text t is at t + 1.
  std::vector<std::vector<float>> fresh;
  for (const Font& f : fonts) {
    auto bitmap = NewQtBitmap(10, 10);
    use(bitmap->Canvas(), f);
    std::vector<float>& widths = fresh.emplace_back();
    widths.push_back(bitmap->Canvas().TextHeight("x"));
    for (const std::string& text : texts) widths.push_back(bitmap->Canvas().TextWidth(text));
  }
  auto bitmap = NewQtBitmap(10, 10);
  TCanvas& canvas = bitmap->Canvas();
  for (int round = 0; round < 3; ++round)
    for (size_t i = 0; i < fonts.size(); ++i) {
      // The middle round goes backwards, so fonts meet different neighbours. At the turns the same
      // font is set twice running: 5 ends round 0 and starts round 1, and 0 does so between rounds
      // 1 and 2.
      const size_t at = round == 1 ? fonts.size() - 1 - i : i;
      SCOPED_TRACE(fonts[at].Family + " " + std::to_string(fonts[at].Size) + " round " + std::to_string(round));
      use(canvas, fonts[at]);
      EXPECT_EQ(canvas.TextHeight("x"), fresh[at][0]);
      for (size_t t = 0; t < texts.size(); ++t) EXPECT_EQ(canvas.TextWidth(texts[t]), fresh[at][t + 1]) << texts[t];
    }
  // The bold and condensed fonts measure apart from the plain one.
  EXPECT_NE(fresh[0][1], fresh[1][1]);
  // If style or stretch were ignored everywhere, the fresh and the shared canvas would still
  // agree, so the loop above could not notice it.
  EXPECT_NE(fresh[0][1], fresh[5][1]);
}

}  // namespace
}  // namespace quil
