// Line and picture views on the recording canvas. Pictures decode through
// a bitmap that knows one made-up format ("IMG", width, height), so the
// blob headers, the pictures templates carry and the fall-back to an empty
// picture can be told apart without image files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/PropertyStream.h"
#include "report/engine/core/ReportUtils.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/XMLSerializer.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// The pointers lead into Canvas.Calls, so they are good only until that vector is cleared or grows
// with the next drawing. Use the results before drawing again.
std::vector<const TRecordedCall*> Calls(const TRecordingCanvas& Canvas, const std::string& Op) {
  std::vector<const TRecordedCall*> calls;
  for (const TRecordedCall& call : Canvas.Calls)
    if (call.Op == Op) calls.push_back(&call);
  return calls;
}

TEST(LineView, StraightLinesLoseTheirOtherExtent) {
  TqdzLineView line;
  line.SetBounds(10, 10, 100, 3);
  TRecordingCanvas canvas(200, 200);
  // Drawing changes the line itself: the smaller extent, here the height of 3, is set to 0 and the
  // frame is reduced to its top side. That is why the object is checked after this call.
  line.Draw(canvas, 1, 1, 0, 0);
  EXPECT_EQ(line.Height(), 0);
  EXPECT_EQ(line.Frame()->Typ(), qdzFrameType(ftTop));
  const auto strokes = Calls(canvas, "StrokePath");
  ASSERT_EQ(strokes.size(), 1u);
  // The stroke lies half a unit below the line's top of 10.
  EXPECT_EQ(strokes[0]->Path.Points()[0].Point.Y, 10.5f);
  EXPECT_EQ(strokes[0]->Path.Points()[1].Point.Y, 10.5f);

  TqdzLineView vertical;
  vertical.SetBounds(10, 10, 3, 100);
  vertical.Draw(canvas, 1, 1, 0, 0);
  // Here the width is the smaller extent, so it goes to 0 and the left side of the frame is used.
  EXPECT_EQ(vertical.Width(), 0);
  EXPECT_EQ(vertical.Frame()->Typ(), qdzFrameType(ftLeft));
}

TEST(LineView, DiagonalWithoutColourDrawsNothing) {
  TqdzLineView line;
  line.SetDiagonal(true);
  line.SetArrowEnd(true);
  line.SetArrowStart(true);
  line.SetBounds(10, 10, 50, -30);
  // Colour 0 suppresses the arrows as well as the line, although both are switched on.
  line.Frame()->SetColor(0);
  TRecordingCanvas canvas(200, 200);
  line.Draw(canvas, 1, 1, 0, 0);
  EXPECT_TRUE(canvas.Calls.empty());
  line.Frame()->SetColor(0xFF0000FF);
  line.Frame()->SetWidth(2);
  line.Draw(canvas, 2, 2, 0, 0);
  const auto strokes = Calls(canvas, "StrokePath");
  ASSERT_EQ(strokes.size(), 3u);  // the line and two arrow outlines
  EXPECT_EQ(strokes[0]->Path.Points()[0].Point, (TPointF{20, 20}));
  // The negative height is kept, as a diagonal may run upwards: at scale 2 the end is (10 + 50) *
  // 2 = 120 and (10 - 30) * 2 = -40. The pen is scaled as well, 2 * 2 = 4.
  EXPECT_EQ(strokes[0]->Path.Points()[1].Point, (TPointF{120, -40}));
  EXPECT_EQ(strokes[0]->Thickness, 4);
}

TEST(LineView, ArrowHeads) {
  // A nearly vertical line (horizontal extent 8): the base straight above
  // the tip, the corners either side of it.
  TqdzLineView line;
  line.SetDiagonal(true);
  line.SetArrowEnd(true);
  line.SetArrowSolid(true);
  line.SetBounds(10, 10, 8, 100);
  TRecordingCanvas canvas(200, 200);
  line.Draw(canvas, 1, 1, 0, 0);
  const auto fills = Calls(canvas, "FillPath");
  ASSERT_EQ(fills.size(), 1u);
  const auto& points = fills[0]->Path.Points();
  ASSERT_GE(points.size(), 3u);
  // The tip is the end of the line, 10 + 8 = 18 and 10 + 100 = 110. The base is 20 above it and
  // the corners are 5 to each side.
  EXPECT_EQ(points[0].Point, (TPointF{18, 110}));
  EXPECT_EQ(points[1].Point, (TPointF{13, 90}));
  EXPECT_EQ(points[2].Point, (TPointF{23, 90}));
  // An arrow at the start of an upward line goes the other way.
  TqdzLineView up;
  up.SetDiagonal(true);
  up.SetArrowStart(true);
  up.SetArrowSolid(true);
  // The line starts at (10, 110) and runs up, so the head at its start points down, with its base
  // at 110 - 20 = 90 and a corner at 10 - 5 = 5.
  up.SetBounds(10, 110, 0, -100);
  // Clearing leaves just the next line's calls to count, but it also invalidates fills and points
  // from above.
  canvas.Calls.clear();
  up.Draw(canvas, 1, 1, 0, 0);
  const auto upFills = Calls(canvas, "FillPath");
  ASSERT_EQ(upFills.size(), 1u);
  EXPECT_EQ(upFills[0]->Path.Points()[1].Point, (TPointF{5, 90}));
  // A horizontal line: the base 20 back along it, the corners 5 across.
  TqdzLineView flat;
  flat.SetDiagonal(true);
  flat.SetArrowEnd(true);
  flat.SetBounds(0, 50, 100, 0);
  canvas.Calls.clear();
  flat.Draw(canvas, 1, 1, 0, 0);
  const auto outlines = Calls(canvas, "StrokePath");
  // The first stroke is the line and the second is the open head, which is outlined because the
  // arrow is not set as solid.
  ASSERT_EQ(outlines.size(), 2u);
  const auto& head = outlines[1]->Path.Points();
  EXPECT_EQ(head[0].Point, (TPointF{100, 50}));
  EXPECT_EQ(head[1].Point, (TPointF{80, 55}));
  EXPECT_EQ(head[2].Point, (TPointF{80, 45}));
}

TEST(LineView, DesignFlagsAndVisibleRect) {
  // The flag picks the kind of line the designer makes: 0 is a straight one, and 1 to 4 are
  // diagonals with no arrow, one at the end, one at the start, or both.
  struct TCase {
    int Flags;
    bool Diagonal, End, Start;
  } cases[] = {{0, false, false, false},
               {1, true, false, false},
               {2, true, true, false},
               {3, true, false, true},
               {4, true, true, true}};
  for (const TCase& c : cases) {
    // Made without an owner, so the unique_ptr is what frees the object.
    std::unique_ptr<TqdzComponent> made(TqdzComponent::DesignCreate(*FindClassInfo("TqdzLineView"), nullptr, c.Flags));
    auto* line = dynamic_cast<TqdzLineView*>(made.get());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Diagonal(), c.Diagonal) << c.Flags;
    EXPECT_EQ(line->ArrowEnd(), c.End) << c.Flags;
    EXPECT_EQ(line->ArrowStart(), c.Start) << c.Flags;
  }
  TqdzLineView line;
  // Negative extents run left and up from 50, so the corners are 30 and 40. The rectangle comes
  // back with left below right, widened by 4.5 for the arrow.
  line.SetBounds(50, 50, -20, -10);
  line.SetArrowEnd(true);
  TqdzRect rect;
  line.GetVisibleRect(rect);
  EXPECT_DOUBLE_EQ(rect.Left, 30 - 4.5);
  EXPECT_DOUBLE_EQ(rect.Top, 40 - 4.5);
  EXPECT_DOUBLE_EQ(rect.Right, 50 + 4.5);
}

// Decodes "IMG", a width byte and a height byte; anything else is no
// picture.
class TFakeImageBitmap : public TRecordingBitmap {
public:
  using TRecordingBitmap::TRecordingBitmap;
  void LoadFromBytes(const std::string& Bytes, std::string_view) override {
    // A header claiming 100,000 x 100,000 pixels is refused before any
    // memory is taken, as the real decoders do.
    if (Bytes == "HUGE") CheckBitmapSize(100000, 100000);
    // The length must be exactly five, so empty and cut short data both end in the exception that
    // the views have to survive.
    if (Bytes.size() != 5 || Bytes.compare(0, 3, "IMG") != 0) throw EInvalidGraphic("not a picture");
    // Through unsigned char, so that a byte of 128 or more does not turn into a negative size.
    const int w = static_cast<unsigned char>(Bytes[3]);
    const int h = static_cast<unsigned char>(Bytes[4]);
    SetPixels(w, h, std::vector<TAlphaColor>(static_cast<size_t>(w * h), 0xFF112233));
  }
  // The inverse of LoadFromBytes as far as the size goes: pixels are not kept, and a side above
  // 255 does not fit its byte.
  std::string SaveToBytes(std::string_view) const override {
    return "IMG" + std::string(1, static_cast<char>(Width())) + std::string(1, static_cast<char>(Height()));
  }
};

std::unique_ptr<TBitmap> NewFakeImageBitmap(int W, int H) { return std::make_unique<TFakeImageBitmap>(W, H); }

class PictureView : public ::testing::Test {
protected:
  // The factory is shared by the whole program, so the previous one is kept and put back in
  // TearDown. Otherwise later tests would decode with this fake format.
  void SetUp() override { Saved = SetBitmapFactory(&NewFakeImageBitmap); }
  void TearDown() override { SetBitmapFactory(Saved); }
  TBitmapFactory Saved = nullptr;
};

TEST_F(PictureView, StretchedWithAspectAndCentred) {
  // A picture of 200 by 100 in a box of 100 by 100 is scaled by one half to 100 by 50. Centred,
  // the 50 left over is split in two, giving 25 to 75. Without the aspect ratio it fills the box.
  struct TCase {
    bool Center;
    bool Keep;
    TRectF Expected;
  } cases[] = {
      {false, true, {0, 0, 100, 50}},
      {true, true, {0, 25, 100, 75}},
      {false, false, {0, 0, 100, 100}},
  };
  for (const TCase& c : cases) {
    TqdzPictureView view;
    view.SetBounds(0, 0, 100, 100);
    view.SetCenter(c.Center);
    view.SetKeepAspectRatio(c.Keep);
    TFakeImageBitmap bitmap(0, 0);
    // Sets the size along with the pixels; the bitmap was created empty.
    bitmap.SetPixels(200, 100, std::vector<TAlphaColor>(200 * 100, 0xFF000000));
    view.SetPicture(&bitmap);
    TRecordingCanvas canvas(200, 200);
    view.Draw(canvas, 1, 1, 0, 0);
    const auto drawn = Calls(canvas, "DrawBitmap");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0]->Rect.Left, c.Expected.Left) << c.Center;
    EXPECT_EQ(drawn[0]->Rect.Top, c.Expected.Top) << c.Center;
    EXPECT_EQ(drawn[0]->Rect.Right, c.Expected.Right) << c.Center;
    EXPECT_EQ(drawn[0]->Rect.Bottom, c.Expected.Bottom) << c.Center;
    EXPECT_TRUE(drawn[0]->HighSpeed);
  }
}

TEST_F(PictureView, NaturalSizeIsClipped) {
  TqdzPictureView view;
  view.SetBounds(0, 0, 100, 100);
  view.SetStretched(false);
  view.SetCenter(true);
  TFakeImageBitmap bitmap(0, 0);
  bitmap.SetPixels(40, 20, std::vector<TAlphaColor>(40 * 20, 0xFF000000));
  view.SetPicture(&bitmap);
  TRecordingCanvas canvas(300, 300);
  view.Draw(canvas, 2, 2, 0, 0);
  const auto drawn = Calls(canvas, "DrawBitmap");
  ASSERT_EQ(drawn.size(), 1u);
  // At scale 2 the picture is 80 by 40 in a box of 200 by 200, so it starts at (200 - 80) / 2 = 60
  // and (200 - 40) / 2 = 80.
  EXPECT_EQ(drawn[0]->Rect.Left, 60);
  EXPECT_EQ(drawn[0]->Rect.Top, 80);
  EXPECT_EQ(drawn[0]->Rect.Right, 140);
  EXPECT_EQ(drawn[0]->Rect.Bottom, 120);
  // One clip was in force while the picture was drawn, and the check below shows it was taken off
  // again afterwards.
  ASSERT_EQ(drawn[0]->Clips.size(), 1u);
  EXPECT_TRUE(canvas.Clips().empty());
}

class TBlobDataSet : public test::TTestDataSet {
public:
  using TTestDataSet::TTestDataSet;
  bool IsBlobField(const std::string&) override { return true; }
  // Hands over the bytes if the target is a stream and does nothing for other targets, so the view
  // has to ask with a stream.
  void AssignBlobTo(const std::string&, TObject* Obj) override {
    if (auto* stream = dynamic_cast<TStream*>(Obj)) stream->Write(Blob.data(), static_cast<int64_t>(Blob.size()));
  }
  std::string Blob;
};

// Eight bytes, lowest byte first in each number: Header(1, 256, 5) gives 01 00 00 01 05 00 00 00.
// Shifting byte by byte keeps the result the same on any machine.
std::string Header(uint16_t A, uint16_t B, int32_t Size) {
  std::string h;
  for (int i = 0; i < 2; ++i) h += static_cast<char>((A >> (8 * i)) & 0xFF);
  for (int i = 0; i < 2; ++i) h += static_cast<char>((B >> (8 * i)) & 0xFF);
  for (int i = 0; i < 4; ++i) h += static_cast<char>((static_cast<uint32_t>(Size) >> (8 * i)) & 0xFF);
  return h;
}

TEST_F(PictureView, BlobsWithAndWithoutTheOldHeader) {
  // The header is skipped when its first two numbers are 1 and 256 and its size equals the bytes
  // that follow, here 5 for "IMG" and two size bytes. Otherwise the header bytes go to the decoder
  // too and are refused. "HUGE" has the right size of 4, so it does reach the size check.
  struct TCase {
    std::string Blob;
    int Width;
  } cases[] = {
      {Header(1, 256, 5) + "IMG\x07\x03", 7},  // the header is skipped
      {Header(1, 256, 6) + "IMG\x07\x03", 0},  // wrong size: read from the start, no picture
      {Header(1, 255, 5) + "IMG\x07\x03", 0},  //
      {std::string("IMG\x09\x02", 5), 9},      // shorter than a header
      {"", 0},                                 //
      {Header(1, 256, 5) + "IMGx", 0},         // cut short
      {Header(1, 256, 4) + "HUGE", 0},         // too large to hold
  };
  for (const TCase& c : cases) {
    TBlobDataSet data;
    data.Blob = c.Blob;
    TqdzPictureView view;
    view.SetDataSet(&data);
    view.SetDataField("FOTO");
    view.GetData();
    EXPECT_EQ(view.Picture()->Width(), c.Width) << c.Blob.size();
    // The flag is raised even where no picture could be read, since an emptied picture is a change
    // as well.
    EXPECT_TRUE(view.PictureChangedFlag());
    view.SetDataSet(nullptr);
  }
}

TEST_F(PictureView, MissingFileLinkLeavesBackgroundAndFrame) {
  TqdzPictureView view;
  view.SetBounds(0, 0, 50, 50);
  // 15 sets all four sides, which accounts for the four strokes expected at the end.
  view.Frame()->SetTyp(15);
  TFakeImageBitmap bitmap(0, 0);
  bitmap.SetPixels(4, 4, std::vector<TAlphaColor>(16, 0xFF000000));
  // The view is given a picture first, so that an empty one after GetData proves the failed link
  // dropped it.
  view.SetPicture(&bitmap);
  view.SetFileLink("/nonexistent/dir/picture.png");
  view.GetData();
  EXPECT_TRUE(view.Picture()->IsEmpty());
  TRecordingCanvas canvas(100, 100);
  view.Draw(canvas, 1, 1, 0, 0);
  EXPECT_TRUE(Calls(canvas, "DrawBitmap").empty());
  // One fill for the background; the missing picture does not stop the rest of the view from being
  // drawn.
  EXPECT_EQ(Calls(canvas, "FillPath").size(), 1u);
  EXPECT_EQ(Calls(canvas, "StrokePath").size(), 4u);
}

TEST_F(PictureView, TransparentAutoSizeAndDifference) {
  TqdzPictureView view;
  EXPECT_EQ(view.Color(), 0xFFFFFFFFu);
  view.SetTransparent(true);
  // Transparency is reflected in the colour: it becomes 0 when switched on and white again when
  // switched off.
  EXPECT_EQ(view.Color(), 0u);
  view.SetTransparent(false);
  EXPECT_EQ(view.Color(), 0xFFFFFFFFu);
  view.SetAutoSize(true);
  // With automatic size on, the view takes the picture's 12 by 5 at once.
  view.LoadPicture(std::string("IMG\x0c\x05", 5), "x");
  EXPECT_EQ(view.Width(), 12);
  EXPECT_EQ(view.Height(), 5);
  TqdzPictureView base;
  view.SetTransparent(true);
  view.SetTransparentColor(0xFF000000);
  view.SetImageIndex(3);
  // Left and top match the base and are left out. The transparent colour 0xFF000000 is written as
  // a signed 32-bit number, hence -16777216.
  EXPECT_EQ(view.Diff(&base),
            "  w=\"12\" h=\"5\" Color=\"0\" ImageIndex=\"3\" Transparent=\"1\" TransparentColor=\"-16777216\"");
  // Checked after Diff on purpose: taking the difference is what hands the changed picture on and
  // lowers the flag.
  EXPECT_FALSE(view.PictureChangedFlag());
}

// A report with a page and a band holding one picture view.
struct TPictureTemplate {
  TqdzReport Report;
  TqdzReportPage* Page = nullptr;
  TqdzPictureView* View = nullptr;

  // Each object is created with an owner, so nothing is deleted here. The names matter, as
  // ElementOf and FindObject look the objects up by them.
  TPictureTemplate() {
    Page = new TqdzReportPage(&Report);
    Page->SetName("Page1");
    auto* band = new TqdzReportTitle(Page);
    band->SetName("ReportTitle1");
    View = new TqdzPictureView(band);
    View->SetName("Picture1");
    View->SetBounds(0, 0, 50, 40);
  }
  // Writes the report as it is now to a fresh stream, so a test can call it again after a change
  // and compare.
  std::string Saved() {
    TStringStream stream;
    Report.SaveToStream(stream);
    return stream.DataString();
  }
};

// The attribute text of the element whose Name is Name.
std::string ElementOf(const std::string& Xml, const std::string& Name) {
  const size_t at = Xml.find("Name=\"" + Name + "\"");
  // An unknown name gives an empty text, in which a search for an unwanted attribute would succeed
  // by finding nothing. Tests for absence should first make sure the element was found.
  if (at == std::string::npos) return {};
  // Starts at the Name attribute, so anything written before it in the element is not part of the
  // result.
  return Xml.substr(at, Xml.find('>', at) - at);
}

void LoadInto(TqdzReport& Report, const std::string& Xml) {
  TStringStream stream(Xml);
  Report.LoadFromStream(stream);
}

TEST_F(PictureView, APictureLessTemplateWritesNoPicture) {
  test::StartReportScripting();
  TPictureTemplate t;
  const std::string xml = t.Saved();
  const std::string view = ElementOf(xml, "Picture1");
  ASSERT_FALSE(view.empty()) << xml;
  // The dot matters: it matches stored properties of the picture but not the view's own name,
  // Picture1.
  EXPECT_EQ(view.find("Picture."), std::string::npos) << view;
  EXPECT_EQ(view.find("PropData"), std::string::npos) << view;
  EXPECT_EQ(ElementOf(xml, "Page1").find("BackPicture."), std::string::npos) << xml;
}

TEST_F(PictureView, TemplatesCarryThePictureAndTheBackground) {
  test::StartReportScripting();
  TPictureTemplate t;
  // Switched on so that the size can be seen to follow the picture both when loading it and when
  // reading the template back.
  t.View->SetAutoSize(true);
  t.View->LoadPicture(std::string("IMG\x07\x03", 5), "x");
  t.Page->BackPicture()->LoadPicture(std::string("IMG\x02\x09", 5), "x");
  const std::string first = t.Saved();
  // The image bytes, two hexadecimal digits each.
  EXPECT_NE(ElementOf(first, "Picture1").find(" Picture.PropData=\"494D470703\""), std::string::npos) << first;
  EXPECT_NE(ElementOf(first, "Page1").find(" BackPicture.PropData=\"494D470209\""), std::string::npos) << first;

  TqdzReport copy;
  LoadInto(copy, first);
  EXPECT_EQ(copy.Errors().Count(), 0) << copy.Errors().Text();
  auto* view = dynamic_cast<TqdzPictureView*>(copy.FindObject("Picture1"));
  auto* page = dynamic_cast<TqdzReportPage*>(copy.FindObject("Page1"));
  ASSERT_NE(view, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(view->Picture()->Width(), 7);
  EXPECT_EQ(view->Picture()->Height(), 3);
  // The picture read counts as changed: the size follows it, and the first
  // difference hands it to the prepared pages.
  EXPECT_TRUE(view->PictureChangedFlag());
  EXPECT_EQ(view->Width(), 7);
  EXPECT_EQ(page->BackPicture()->Picture()->Width(), 2);
  EXPECT_EQ(page->BackPicture()->Picture()->Height(), 9);
  // Saved again, the picture and the page are written as before, and a
  // read of that writes it byte for byte.
  TStringStream second;
  copy.SaveToStream(second);
  // Compares the two elements by text, which covers every attribute from the name onwards and not
  // just the picture.
  EXPECT_EQ(ElementOf(second.DataString(), "Picture1"), ElementOf(first, "Picture1"));
  EXPECT_EQ(ElementOf(second.DataString(), "Page1"), ElementOf(first, "Page1"));
  TqdzReport copy2;
  LoadInto(copy2, second.DataString());
  TStringStream third;
  copy2.SaveToStream(third);
  EXPECT_EQ(third.DataString(), second.DataString());

  // A view that does not store its picture writes none.
  t.View->SetIsPictureStored(false);
  EXPECT_EQ(ElementOf(t.Saved(), "Picture1").find("Picture."), std::string::npos);
}

TEST_F(PictureView, ATemplatePictureThatDoesNotDecodeIsEmptyWithAnErrorLine) {
  test::StartReportScripting();
  TPictureTemplate t;
  t.View->LoadPicture(std::string("IMG\x07\x03", 5), "x");
  const std::string good = t.Saved();
  // Each value takes the place of the ten digits of a valid template, so the picture is the one
  // thing wrong with it. The last case fails while the digits are read; the others get as far as
  // the decoder.
  struct TCase {
    std::string Value;  // in place of the picture's bytes
    std::string Error;
  } cases[] = {
      {"00112233", "not a picture"},
      {"48554745", "Invalid bitmap size: 100000x100000"},  // "HUGE"
      {"", "not a picture"},
      {"494D47zz0703", "is not a valid integer value"},
  };
  for (const TCase& c : cases) {
    std::string xml = good;
    const size_t at = xml.find("494D470703");
    ASSERT_NE(at, std::string::npos);
    // 10 is the length of the digits searched for above: five bytes, two digits each.
    xml.replace(at, 10, c.Value);
    TqdzReport copy;
    LoadInto(copy, xml);
    auto* view = dynamic_cast<TqdzPictureView*>(copy.FindObject("Picture1"));
    ASSERT_NE(view, nullptr) << c.Value;
    EXPECT_TRUE(view->Picture()->IsEmpty()) << c.Value;
    // The size from the template is kept, as there is no picture to take one from.
    EXPECT_DOUBLE_EQ(view->Width(), 50) << c.Value;
    // The load goes through to the end and reports the failure as exactly one line instead of
    // throwing.
    ASSERT_EQ(copy.Errors().Count(), 1) << c.Value;
    EXPECT_NE(copy.Errors()[0].find(c.Error), std::string::npos) << copy.Errors()[0];
  }
}

TEST_F(PictureView, AttributeTextReplacesAPictureOrEmptiesIt) {
  struct TCase {
    std::string Text;
    int Width;
    bool Error;
  } cases[] = {
      {" Picture.PropData=\"494D470502\"", 5, false},
      {" Picture.PropData=\"494D47zz0502\"", 0, true},  // no hexadecimal text
      {" Picture.PropData=\"00\"", 0, true},            // no picture
  };
  for (const TCase& c : cases) {
    TqdzPictureView view;
    // The view starts with a picture 7 wide, so a width of 0 shows that bad text empties it
    // instead of leaving the old picture in place.
    view.LoadPicture(std::string("IMG\x07\x03", 5), "x");
    TqdzXMLSerializer serializer;
    serializer.XMLToObj(c.Text, &view);
    EXPECT_EQ(view.Picture()->Width(), c.Width) << c.Text;
    EXPECT_EQ(serializer.Errors().Count(), c.Error ? 1 : 0) << c.Text;
  }
}

TEST_F(PictureView, TheOldDataFormIsStillRead) {
  test::StartReportScripting();
  // A length byte, a class name of that length, four bytes of size, then
  // the picture.
  TMemoryStream data;
  // Writes into data, which is turned into the attribute's text further down, after the property
  // is complete.
  TWriter writer(data);
  // The length is given because the data contains zero bytes: 1 for the length byte, 7 for the
  // class name, 4 for the size and 5 for the picture make 17. The size itself is 5, lowest byte
  // first.
  writer.DefineProperty(
      "Data", nullptr, [](TWriter& W) { W.WriteBytes(std::string("\x07TBitmap\x05\x00\x00\x00IMG\x05\x04", 17)); },
      true);
  // Written by hand, because saving a report now puts the bytes under Picture.PropData, while the
  // old form uses a plain PropData on the view.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><TqdzReport>"
      "<TqdzReportPage Name=\"Page1\"><TqdzPictureView Name=\"Picture1\" PropData=\"" +
      qdzStreamToString(data) + "\"/></TqdzReportPage></TqdzReport>";
  TqdzReport report;
  LoadInto(report, xml);
  EXPECT_EQ(report.Errors().Count(), 0) << report.Errors().Text();
  auto* view = dynamic_cast<TqdzPictureView*>(report.FindObject("Picture1"));
  ASSERT_NE(view, nullptr);
  // 5 and 4 are the last two bytes of the data, so the name and size in front of the picture were
  // skipped correctly.
  EXPECT_EQ(view->Picture()->Width(), 5);
  EXPECT_EQ(view->Picture()->Height(), 4);
}

}  // namespace
}  // namespace quil
