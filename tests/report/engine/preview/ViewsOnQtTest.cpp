// The views on the Qt canvas: pictures that python3's imaging library
// wrote (PNG, BMP, JPEG) decode to its pixels through the picture view,
// templates keep a picture view's picture and a page's background, and a
// demo page of every kind of view is drawn and written as a PNG
// (report-views-demo.png in the working folder) for people to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "platform/ui/Graphics.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// A 4 x 3 picture of known colours in the format asked for; prints the
// pixels the library reads back from the file, a row a line.
constexpr std::string_view kWritePicture = R"(
import sys
from PIL import Image
img = Image.new("RGB", (4, 3))
for y in range(3):
    for x in range(4):
        img.putpixel((x, y), (x * 60, y * 100, 200 - x * 40))
if sys.argv[2] == "JPEG":
    img.save(sys.argv[1], "JPEG", quality=95, subsampling=0)
else:
    img.save(sys.argv[1], sys.argv[2])
# The pixels as the library reads the file back: a lossy file's own.
back = Image.open(sys.argv[1]).convert("RGB")
for y in range(3):
    print(" ".join("%d,%d,%d" % back.getpixel((x, y)) for x in range(4)))
)";

// The pixels kWritePicture prints, opaque, row by row.
std::vector<TAlphaColor> PrintedPixels(const std::string& Output) {
  // A printed "60,100,160" becomes 0xFF3C64A0. The commas are read but not compared, and a row
  // ends at the first text that is no number, so a caller has to check the count of pixels before
  // it indexes them.
  std::vector<TAlphaColor> pixels;
  for (const std::string& line : test::Lines(Output)) {
    std::istringstream row(line);
    unsigned r = 0, g = 0, b = 0;
    char comma = 0;
    while (row >> r >> comma >> g >> comma >> b) pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
  }
  return pixels;
}

// The bitmap factory is shared by the whole program. SetUp keeps the one it replaces and TearDown
// puts it back, so the tests that run afterwards find the factory they expect.
class ViewsOnQt : public ::testing::Test {
protected:
  void SetUp() override { Saved = SetBitmapFactory(&NewQtBitmap); }
  void TearDown() override { SetBitmapFactory(Saved); }
  TBitmapFactory Saved = nullptr;
};

TEST_F(ViewsOnQt, PicturesDecodeToTheirPixels) {
  struct TCase {
    const char* Format;
    const char* Extension;
    // The largest difference allowed in a colour channel. PNG and BMP lose nothing and must match
    // exactly. For JPEG the expected pixels are read back from the file, so the loss of
    // compression is already in them, and the 4 only covers two decoders that round differently.
    int Tolerance;
  } cases[] = {{"PNG", "png", 0}, {"BMP", "bmp", 0}, {"JPEG", "jpg", 4}};
  test::TempDir dir;
  for (const TCase& c : cases) {
    const std::string file = dir.File(std::string("picture.") + c.Extension);
    const test::RunResult written = test::RunPython(kWritePicture, {file, c.Format});
    ASSERT_EQ(written.ExitStatus, 0) << c.Format;
    TqdzPictureView view;
    view.SetFileLink(file);
    view.GetData();
    ASSERT_EQ(view.Picture()->Width(), 4) << c.Format;
    ASSERT_EQ(view.Picture()->Height(), 3) << c.Format;
    const std::vector<TAlphaColor> pixels = view.Picture()->Pixels();
    const std::vector<TAlphaColor> expected = PrintedPixels(written.Output);
    // Both lists are indexed together below, so a differing length has to end the test here.
    ASSERT_EQ(expected.size(), pixels.size()) << c.Format;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const TAlphaColor p = pixels[i];
      const TAlphaColor e = expected[i];
      // The formats are written from an RGB image, so every pixel must come out fully opaque; the
      // loop after this compares red, green and blue by their shifts.
      EXPECT_EQ(p >> 24, 0xFFu) << c.Format << i;
      for (int shift : {16, 8, 0})
        EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), static_cast<int>((e >> shift) & 0xFF), c.Tolerance)
            << c.Format << i;
    }
  }
  // Bytes that are no picture leave an empty one.
  const std::string broken = dir.File("broken.png");
  // The bytes begin with the PNG signature, so a look at the first bytes alone would take the file
  // for a picture; only decoding it shows that it is none.
  test::WriteFile(broken, "\x89PNG\r\n\x1a\nnot really");
  TqdzPictureView view;
  view.SetFileLink(broken);
  view.GetData();
  EXPECT_TRUE(view.Picture()->IsEmpty());
}

std::string SavedTemplate(TqdzReport& Report) {
  TStringStream stream;
  Report.SaveToStream(stream);
  return stream.DataString();
}

void LoadTemplate(TqdzReport& Report, const std::string& Xml) {
  TStringStream stream(Xml);
  Report.LoadFromStream(stream);
}

TEST_F(ViewsOnQt, TemplatesKeepPicturesAndTheBackground) {
  test::StartReportScripting();
  test::TempDir dir;
  const std::string file = dir.File("picture.png");
  const test::RunResult written = test::RunPython(kWritePicture, {file, "PNG"});
  ASSERT_EQ(written.ExitStatus, 0);
  const std::vector<TAlphaColor> pictured = PrintedPixels(written.Output);
  // The background as the Qt bitmap makes it, a transparent corner with it.
  std::vector<TAlphaColor> background;
  // Only the pixel at (0, 0) is transparent. The others carry x in red and y in blue, so swapped
  // axes or channels would show: the last one, at (5, 4), is 0xFFC800C8.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      background.push_back(x + y == 0 ? 0 : 0xFF000000u | static_cast<TAlphaColor>(x * 40) << 16 | y * 50u);
  // The bitmap starts empty and takes its size of 6 x 5 from SetPixels.
  const std::unique_ptr<TBitmap> back = NewQtBitmap(0, 0);
  back->SetPixels(6, 5, background);

  TqdzReport report;
  // The page, band and picture are made with new and never deleted here: each belongs to the
  // object passed to its constructor, up to the report.
  auto* page = new TqdzReportPage(&report);
  page->SetName("Page1");
  page->BackPicture()->SetPicture(back.get());
  auto* band = new TqdzReportTitle(page);
  band->SetName("ReportTitle1");
  auto* picture = new TqdzPictureView(band);
  picture->SetName("Picture1");
  picture->LoadPicture(ReadFileBytes(file), file);
  ASSERT_EQ(picture->Picture()->Pixels(), pictured);
  const std::string first = SavedTemplate(report);
  // 89504E47 is the start of the PNG signature in hexadecimal, so both pictures are stored as PNG.
  // The leading space matters: without it, this search would also be met by the BackPicture
  // property.
  EXPECT_NE(first.find(" Picture.PropData=\"89504E47"), std::string::npos) << first;
  EXPECT_NE(first.find(" BackPicture.PropData=\"89504E47"), std::string::npos) << first;

  TqdzReport loaded;
  LoadTemplate(loaded, first);
  EXPECT_EQ(loaded.Errors().Count(), 0) << loaded.Errors().Text();
  auto* loadedPicture = dynamic_cast<TqdzPictureView*>(loaded.FindObject("Picture1"));
  auto* loadedPage = dynamic_cast<TqdzReportPage*>(loaded.FindObject("Page1"));
  ASSERT_NE(loadedPicture, nullptr);
  ASSERT_NE(loadedPage, nullptr);
  EXPECT_EQ(loadedPicture->Picture()->Width(), 4);
  EXPECT_EQ(loadedPicture->Picture()->Pixels(), pictured);
  EXPECT_EQ(loadedPage->BackPicture()->Picture()->Width(), 6);
  // The comparison includes the alpha channel, so the transparent corner must survive the trip
  // through the template.
  EXPECT_EQ(loadedPage->BackPicture()->Picture()->Pixels(), background);

  // Written again, then read and written once more: the same bytes.
  const std::string second = SavedTemplate(loaded);
  TqdzReport again;
  LoadTemplate(again, second);
  // The third text is compared with the second, not with the first: what is asked is that saving
  // settles once a template has been loaded.
  EXPECT_EQ(SavedTemplate(again), second);
  EXPECT_EQ(dynamic_cast<TqdzPictureView*>(again.FindObject("Picture1"))->Picture()->Pixels(), pictured);
}

TEST_F(ViewsOnQt, DemoOfEveryViewKind) {
  const std::unique_ptr<TBitmap> page = NewQtBitmap(640, 360);
  page->Canvas().BeginScene();
  page->Canvas().Clear(0xFFFFFFFF);
  std::vector<std::unique_ptr<TqdzView>> views;
  for (int kind = skRectangle; kind <= skDiagonal2; ++kind) {
    auto shape = std::make_unique<TqdzShapeView>();
    // Shape number k starts at 10 + 88k and is 80 wide, which leaves 8 pixels between neighbours.
    // Number 6 ends at 618; a number 7 would run from 626 past the page's width of 640.
    shape->SetBounds(10 + kind * 88, 10, 80, 60);
    shape->SetShape(static_cast<TqdzShapeKind>(kind));
    shape->SetColor(0xFFB0C4DE);
    shape->Frame()->SetWidth(2);
    views.push_back(std::move(shape));
  }
  auto memo = std::make_unique<TqdzMemoView>();
  memo->SetBounds(10, 90, 200, 80);
  memo->SetParentFont(false);
  // The escapes are the UTF-8 bytes of an accented o. The letter r after them is no hexadecimal
  // digit, so the second escape ends where it should.
  memo->SetText("Relat\xC3\xB3rio de notas fiscais\r\nTotal: 1.234,50");
  memo->SetColor(0xFFFFFFE0);
  memo->Frame()->SetTyp(15);
  memo->Frame()->SetDropShadow(true);
  memo->SetUnderlines(true);
  views.push_back(std::move(memo));
  auto rotated = std::make_unique<TqdzMemoView>();
  rotated->SetBounds(220, 90, 60, 120);
  rotated->SetParentFont(false);
  rotated->SetRotation(90);
  rotated->SetText("Girado 90");
  rotated->Frame()->SetTyp(15);
  rotated->Frame()->SetStyle(fsDouble);
  rotated->Frame()->SetWidth(2);
  views.push_back(std::move(rotated));
  auto line = std::make_unique<TqdzLineView>();
  // A height of 0 makes the line level, from x 300 to 450 at y 100; the pixel checked at the end,
  // (375, 100), is its middle.
  line->SetBounds(300, 100, 150, 0);
  line->SetArrowEnd(true);
  line->SetArrowSolid(true);
  views.push_back(std::move(line));
  auto diagonal = std::make_unique<TqdzLineView>();
  diagonal->SetDiagonal(true);
  diagonal->SetArrowStart(true);
  // The negative height takes the bounds from (300, 200) to (450, 130), so this line rises to the
  // right.
  diagonal->SetBounds(300, 200, 150, -70);
  diagonal->Frame()->SetColor(0xFFCC0000);
  views.push_back(std::move(diagonal));
  auto picture = std::make_unique<TqdzPictureView>();
  picture->SetBounds(470, 90, 150, 120);
  picture->SetCenter(true);
  picture->Frame()->SetTyp(15);
  // The bitmap outlives the drawing below, since both end with the test. Its blue is 128 in every
  // pixel, so no part of the picture can be mistaken for the white page.
  const std::unique_ptr<TBitmap> gradient = NewQtBitmap(0, 0);
  std::vector<TAlphaColor> pixels;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x)
      pixels.push_back(0xFF000000u | static_cast<TAlphaColor>(x * 2) << 16 | static_cast<TAlphaColor>(y * 5) << 8 |
                       128);
  gradient->SetPixels(100, 50, pixels);
  picture->SetPicture(gradient.get());
  views.push_back(std::move(picture));
  // With these arguments the bounds set above are the page's own pixels, which the checks at the
  // end count on. All drawing has to fall between BeginScene and EndScene.
  for (const auto& view : views) view->Draw(page->Canvas(), 1, 1, 0, 0);
  page->Canvas().EndScene();
  const std::string png = page->SaveToBytes("png");
  // The name is relative and the file stays after the test, for people to open.
  test::WriteFile("report-views-demo.png", png);
  // Something was drawn everywhere a view stands.
  const std::vector<TAlphaColor> drawn = page->Pixels();
  // Pixels lie row by row, 640 to a row: (50, 40) is number 25650.
  auto at = [&](int x, int y) { return drawn[static_cast<size_t>(y * 640 + x)]; };
  EXPECT_NE(at(50, 40), 0xFFFFFFFFu);    // the rectangle's fill
  EXPECT_NE(at(545, 150), 0xFFFFFFFFu);  // the picture
  EXPECT_NE(at(375, 100), 0xFFFFFFFFu);  // the line
  // Another library opens the file, which shows that it is a readable picture of the page's size
  // and not merely that bytes were written.
  const test::RunResult size =
      test::RunPython("import sys\nfrom PIL import Image\nprint(Image.open(sys.argv[1]).size)\n",
                      {std::filesystem::absolute("report-views-demo.png").string()});
  EXPECT_EQ(size.Output, "(640, 360)\n");
}

}  // namespace
}  // namespace quil
