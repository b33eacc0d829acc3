// The picture cache with a bitmap whose encoded form is "PIC", a width
// byte, a height byte and one byte a pixel (the red channel), so that the
// stored bytes can be checked without an image decoder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/run/PictureCache.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// Loading and saving are exact inverses only for opaque pixels with no green or blue and for sides
// up to 255, because one byte holds each side and one byte holds each pixel's red. The pictures
// made in these tests stay within that.
class TTinyImageBitmap : public TRecordingBitmap {
public:
  using TRecordingBitmap::TRecordingBitmap;
  void LoadFromBytes(const std::string& Bytes, std::string_view) override {
    // The size test comes first, so the reads of bytes 3 and 4 below stay in range.
    if (Bytes.size() < 5 || Bytes.compare(0, 3, "PIC") != 0) throw EInvalidGraphic("not a picture");
    // Through unsigned char, since a plain char may be signed and a side of 200 would then come
    // out negative.
    const int w = static_cast<unsigned char>(Bytes[3]);
    const int h = static_cast<unsigned char>(Bytes[4]);
    // The length must match exactly: a 2 x 3 picture takes 5 + 6 = 11 bytes, and one more or one
    // fewer is refused.
    if (Bytes.size() != static_cast<size_t>(5 + w * h)) throw EInvalidGraphic("not a picture");
    std::vector<TAlphaColor> pixels;
    for (int i = 0; i < w * h; ++i)
      pixels.push_back(0xFF000000u | (static_cast<uint32_t>(static_cast<unsigned char>(Bytes[5 + i])) << 16));
    SetPixels(w, h, pixels);
  }
  std::string SaveToBytes(std::string_view) const override {
    std::string bytes = "PIC";
    bytes += static_cast<char>(Width());
    bytes += static_cast<char>(Height());
    for (const TAlphaColor c : Pixels()) bytes += static_cast<char>((c >> 16) & 0xFF);
    return bytes;
  }
};

std::unique_ptr<TBitmap> NewTinyImageBitmap(int W, int H) { return std::make_unique<TTinyImageBitmap>(W, H); }

// A picture of W x H pixels whose red channel counts up from Seed.
std::unique_ptr<TBitmap> Picture(int W, int H, int Seed) {
  auto bitmap = NewBitmap(0, 0);
  std::vector<TAlphaColor> pixels;
  // The mask wraps the count past 255 back to 0, so red never spills into the alpha bits.
  for (int i = 0; i < W * H; ++i) pixels.push_back(0xFF000000u | (static_cast<uint32_t>((Seed + i) & 0xFF) << 16));
  bitmap->SetPixels(W, H, pixels);
  return bitmap;
}

class PictureCache : public ::testing::Test {
protected:
  // The factory handed back is kept and reinstalled in TearDown, so tests that run later in the
  // same program don't get tiny bitmaps.
  void SetUp() override { Saved = SetBitmapFactory(&NewTinyImageBitmap); }
  void TearDown() override { SetBitmapFactory(Saved); }
  // Three views holding pictures of different sizes, added to Cache.
  void AddThree(TqdzPictureCache& Cache, std::vector<std::unique_ptr<TqdzPictureView>>& Views) {
    // The sizes differ so that the encoded lengths do too (11, 6 and 13 bytes); a wrong offset or
    // length in the shared segment would then show.
    const int sizes[3][2] = {{2, 3}, {1, 1}, {4, 2}};
    for (int i = 0; i < 3; ++i) {
      Views.push_back(std::make_unique<TqdzPictureView>());
      // Seeds 0, 40 and 80 give reds 0-5, 40 and 80-87. No value occurs in two pictures, so a
      // mix-up can't go unnoticed.
      const auto picture = Picture(sizes[i][0], sizes[i][1], 40 * i);
      // The bitmap is destroyed at the end of this pass, yet the tests read the view's picture
      // afterwards, so the view must not depend on this pointer.
      Views.back()->SetPicture(picture.get());
      Cache.AddPicture(*Views.back());
    }
  }

  TBitmapFactory Saved = nullptr;
  test::ScopedTmpDir Temp;
};

TEST_F(PictureCache, ThreePicturesSaveAsHexadecimalAndComeBackByNumber) {
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "file" : "memory");
    TqdzPictureCache cache;
    cache.SetUseFileCache(file);
    std::vector<std::unique_ptr<TqdzPictureView>> views;
    AddThree(cache, views);
    ASSERT_EQ(cache.Count(), 3);
    EXPECT_EQ(cache.SegmentCount(), 1);
    // A file-backed segment's file has no name.
    EXPECT_EQ(Temp.Files(), 0);
    EXPECT_EQ(cache.TempFiles().size(), file ? 1u : 0u);
    // Numbers start at 1; 0 is left to mean no picture.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(views[static_cast<size_t>(i)]->ImageIndex(), i + 1);

    TqdzXMLDocument doc;
    TqdzXMLItem* item = doc.Root()->Add("picturecache");
    // Saving must replace what the element holds: were this child kept, the count below would be
    // 4.
    item->Add("stale");
    cache.SaveToXML(*item);
    ASSERT_EQ(item->Count(), 3);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(item->Items(i)->Name(), "item");
      const std::string expected = views[static_cast<size_t>(i)]->Picture()->SaveToBytes("png");
      std::string hex;
      static const char* digits = "0123456789ABCDEF";
      // Unsigned, so that a byte of 0x80 or more can't give a negative index into the digits.
      for (const unsigned char b : expected) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
      }
      EXPECT_EQ(item->Items(i)->Prop("stream"), hex) << i;
    }

    // A fresh view with each number gets the same pixels back, from this
    // cache and from one read from the element.
    TqdzPictureCache loaded;
    // The storage is chosen before loading, because the switch has no effect once the cache holds
    // pictures.
    loaded.SetUseFileCache(file);
    loaded.LoadFromXML(*item);
    ASSERT_EQ(loaded.Count(), 3);
    for (TqdzPictureCache* source : {&cache, &loaded}) {
      for (int i = 0; i < 3; ++i) {
        TqdzPictureView view;
        view.SetImageIndex(i + 1);
        source->GetPicture(view);
        const TBitmap* want = views[static_cast<size_t>(i)]->Picture();
        EXPECT_EQ(view.Picture()->Width(), want->Width()) << i;
        EXPECT_EQ(view.Picture()->Height(), want->Height()) << i;
        EXPECT_EQ(view.Picture()->Pixels(), want->Pixels()) << i;
      }
    }
  }
  EXPECT_EQ(Temp.Files(), 0);
}

TEST_F(PictureCache, EmptyPicturesAndUnknownNumbersGiveNoPicture) {
  TqdzPictureCache cache;
  TqdzPictureView empty;
  // A leftover number, to show that adding an empty view resets it to 0 and takes no place in the
  // cache.
  empty.SetImageIndex(7);
  cache.AddPicture(empty);
  EXPECT_EQ(empty.ImageIndex(), 0);
  EXPECT_EQ(cache.Count(), 0);

  std::vector<std::unique_ptr<TqdzPictureView>> views;
  AddThree(cache, views);
  // With three pictures stored, 0 and 4 lie just outside the valid range of 1 to 3.
  for (const int number : {0, -1, 4, 1000}) {
    TqdzPictureView view;
    // The view starts out with a picture, so finding it empty proves that GetPicture cleared it.
    const auto picture = Picture(3, 3, 1);
    view.SetPicture(picture.get());
    view.SetImageIndex(number);
    cache.GetPicture(view);
    EXPECT_TRUE(view.Picture()->IsEmpty()) << number;
  }
}

TEST_F(PictureCache, FileCacheSwitchesOnlyWhileEmptyAndClearDeletesItsFile) {
  TqdzPictureCache cache;
  std::vector<std::unique_ptr<TqdzPictureView>> views;
  AddThree(cache, views);
  cache.SetUseFileCache(true);
  EXPECT_FALSE(cache.UseFileCache());
  EXPECT_EQ(Temp.Files(), 0);
  cache.Clear();
  cache.SetUseFileCache(true);
  EXPECT_TRUE(cache.UseFileCache());
  // The views still hold their pictures, and this call appends three more to the same list.
  AddThree(cache, views);
  ASSERT_EQ(cache.TempFiles().size(), 1u);
  // The segment's file lies in the temporary folder, without a name.
  EXPECT_EQ(std::filesystem::path(cache.TempFiles()[0]).parent_path(), Temp.Path());
  EXPECT_EQ(Temp.Files(), 0);
  cache.Clear();
  EXPECT_TRUE(cache.TempFiles().empty());
  EXPECT_EQ(Temp.Files(), 0);
  EXPECT_EQ(cache.Count(), 0);
}

TEST_F(PictureCache, BytesThatAreNoPictureOrNoHexadecimal) {
  TqdzXMLDocument doc;
  TqdzXMLItem* item = doc.Root()->Add("picturecache");
  item->Add("item")->SetProp("stream", "50494301");  // "PIC" and a width, cut short
  item->Add("item")->SetProp("stream", "");
  item->Add("item")->SetProp("stream", "50494301010A");  // one pixel, red 10
  TqdzPictureCache cache;
  cache.LoadFromXML(*item);
  ASSERT_EQ(cache.Count(), 3);
  // Undecodable bytes still count as an entry at load, so later numbers don't shift; the failure
  // appears only here, as an empty picture.
  for (const int number : {1, 2, 3}) {
    TqdzPictureView view;
    view.SetImageIndex(number);
    cache.GetPicture(view);
    EXPECT_EQ(view.Picture()->IsEmpty(), number != 3) << number;
  }
  TqdzPictureView one;
  one.SetImageIndex(3);
  cache.GetPicture(one);
  EXPECT_EQ(one.Picture()->Pixel(0, 0), 0xFF0A0000u);

  // Each text is two bytes long, so an odd length can't be the reason for refusal. A lenient
  // number parser would accept the last two.
  for (const char* text : {"5G", "\xFF\xFE", "\xC3\xA9", " 1", "-1"}) {
    TqdzXMLDocument bad;
    bad.Root()->Add("item")->SetProp("stream", "0A0B");
    bad.Root()->Add("item")->SetProp("stream", text);
    EXPECT_THROW(cache.LoadFromXML(*bad.Root()), EConvertError) << text;
  }
}

TEST_F(PictureCache, FileSegmentsGoWithTheCacheAfterAnException) {
  {
    // The cache lives in this inner block so that its destructor has run before the final check of
    // the folder.
    TqdzPictureCache cache;
    cache.SetUseFileCache(true);
    std::vector<std::unique_ptr<TqdzPictureView>> views;
    AddThree(cache, views);
    EXPECT_EQ(cache.SegmentCount(), 1);
    EXPECT_EQ(Temp.Files(), 0);
    try {
      TqdzXMLDocument doc;
      TqdzXMLItem* item = doc.Root()->Add("picturecache");
      item->Add("item")->SetProp("stream", "ZZ");
      cache.LoadFromXML(*item);
    } catch (const EConvertError&) {
    }
    EXPECT_EQ(Temp.Files(), 0);
  }
  EXPECT_EQ(Temp.Files(), 0);
}

}  // namespace
}  // namespace quil
