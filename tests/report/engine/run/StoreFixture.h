// What the store tests share: a bitmap that reads and writes real PNG
// bytes (through zlib, so that the pictures of a prepared report can be
// checked by an outside reader), a report template of a page header, a
// master band and a page footer, and the engine's calls that fill the
// store from it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "platform/canvas/RecordingCanvas.h"
#include "report/engine/model/Bands.h"
#include "report/engine/model/LinePicture.h"
#include "report/engine/model/MemoView.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/ReportPages.h"
#include "report/engine/model/XMLSerializer.h"
#include "report/engine/run/Outline.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil::test {

// Element names and attribute texts of an element's children.
inline std::vector<std::string> Children(const TqdzXMLItem& Item) {
  std::vector<std::string> result;
  for (int i = 0; i < Item.Count(); ++i) result.push_back(Item.Items(i)->Name() + " " + Item.Items(i)->Text());
  return result;
}

// The text with the first From replaced by To; a test fails when there is
// no From.
inline std::string Replaced(std::string Text, const std::string& From, const std::string& To) {
  const size_t at = Text.find(From);
  EXPECT_NE(at, std::string::npos) << From;
  if (at != std::string::npos) Text.replace(at, From.size(), To);
  return Text;
}

// RGBA pictures as PNG: 8 bits a channel, every row with filter 0.
class TPngBitmap : public TRecordingBitmap {
public:
  using TRecordingBitmap::TRecordingBitmap;

  void LoadFromBytes(const std::string& Bytes, std::string_view) override {
    static const std::string signature("\x89PNG\r\n\x1a\n", 8);
    if (Bytes.compare(0, 8, signature) != 0) throw EInvalidGraphic("not a PNG picture");
    size_t at = 8;
    uint32_t w = 0, h = 0;
    std::string data;
    while (at + 12 <= Bytes.size()) {
      const uint32_t length = Be32(Bytes, at);
      const std::string type = Bytes.substr(at + 4, 4);
      if (at + 12 + length > Bytes.size()) break;
      if (type == "IHDR" && length >= 8) {
        w = Be32(Bytes, at + 8);
        h = Be32(Bytes, at + 12);
      } else if (type == "IDAT") {
        data += Bytes.substr(at + 8, length);
      }
      at += 12 + length;
    }
    if (w == 0 || h == 0 || w > 4096 || h > 4096) throw EInvalidGraphic("not a PNG picture");
    std::string raw(static_cast<size_t>(h) * (1 + 4 * w), '\0');
    uLongf size = static_cast<uLongf>(raw.size());
    if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                   static_cast<uLong>(data.size())) != Z_OK ||
        size != raw.size())
      throw EInvalidGraphic("not a PNG picture");
    std::vector<TAlphaColor> pixels;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const auto* p = reinterpret_cast<const unsigned char*>(raw.data()) + y * (1 + 4 * w) + 1 + 4 * x;
        pixels.push_back((TAlphaColor{p[3]} << 24) | (TAlphaColor{p[0]} << 16) | (TAlphaColor{p[1]} << 8) | p[2]);
      }
    SetPixels(static_cast<int>(w), static_cast<int>(h), pixels);
  }

  std::string SaveToBytes(std::string_view) const override {
    std::string raw;
    const std::vector<TAlphaColor> pixels = Pixels();
    for (int y = 0; y < Height(); ++y) {
      raw += '\0';
      for (int x = 0; x < Width(); ++x) {
        const TAlphaColor c = pixels[static_cast<size_t>(y * Width() + x)];
        raw += static_cast<char>((c >> 16) & 0xFF);
        raw += static_cast<char>((c >> 8) & 0xFF);
        raw += static_cast<char>(c & 0xFF);
        raw += static_cast<char>((c >> 24) & 0xFF);
      }
    }
    std::string packed(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    packed.resize(size);
    std::string header;
    PutBe32(header, static_cast<uint32_t>(Width()));
    PutBe32(header, static_cast<uint32_t>(Height()));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", packed);
    Chunk(png, "IEND", "");
    return png;
  }

private:
  static uint32_t Be32(const std::string& S, size_t At) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(S[At + i]);
    return v;
  }
  static void PutBe32(std::string& S, uint32_t V) {
    for (int shift = 24; shift >= 0; shift -= 8) S += static_cast<char>((V >> shift) & 0xFF);
  }
  static void Chunk(std::string& Png, const char* Type, const std::string& Data) {
    PutBe32(Png, static_cast<uint32_t>(Data.size()));
    const std::string body = std::string(Type, 4) + Data;
    Png += body;
    PutBe32(Png, static_cast<uint32_t>(
                     crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  }
};

inline std::unique_ptr<TBitmap> NewPngBitmap(int W, int H) { return std::make_unique<TPngBitmap>(W, H); }

// A picture of W x H pixels whose colours count up from Seed.
inline std::unique_ptr<TBitmap> Picture(int W, int H, int Seed) {
  auto bitmap = NewBitmap(0, 0);
  std::vector<TAlphaColor> pixels;
  for (int i = 0; i < W * H; ++i)
    pixels.push_back(0xFF000000u | (static_cast<uint32_t>((Seed + 7 * i) & 0xFF) << 16) |
                     (static_cast<uint32_t>(Seed & 0xFF) << 8));
  bitmap->SetPixels(W, H, pixels);
  return bitmap;
}

// An object's attribute text without its name: rebuilt objects are named
// after their source objects but carry no owner that writes the name.
inline std::string Described(TqdzComponent* Obj) {
  TqdzXMLSerializer serializer;
  static const std::regex name(" Name=\"[^\"]*\"");
  return Obj->ClassName() + std::regex_replace(serializer.ObjToXML(Obj), name, "");
}

class StoreFixture : public ::testing::Test {
protected:
  void SetUp() override {
    StartReportScripting();
    RegisterRecordingEngine();
    qdzRegisterPreviewPages();
    SavedFactory = SetBitmapFactory(&NewPngBitmap);
    Report = QuietReport();
    Report->SetName("Report1");
    BuildTemplate();
  }
  void TearDown() override {
    Report.reset();
    SetBitmapFactory(SavedFactory);
  }

  void BuildTemplate() {
    Page = new TqdzReportPage(Report.get());
    Page->SetName("Page1");
    Page->SetLeftMargin(10);
    Page->SetTopMargin(10);
    Page->SetRightMargin(10);
    Page->SetBottomMargin(10);
    Header = new TqdzPageHeader(Page);
    Header->SetName("PageHeader1");
    Header->SetHeight(30);
    Title = new TqdzMemoView(Header);
    Title->SetName("Memo1");
    Title->SetBounds(0, 0, 300, 24);
    Title->SetMemoText("Vendas do mês");
    Master = new TqdzMasterData(Page);
    Master->SetName("MasterData1");
    Master->SetHeight(20);
    Cell = new TqdzMemoView(Master);
    Cell->SetName("Memo2");
    Cell->SetBounds(0, 0, 200, 18);
    Photo = new TqdzPictureView(Master);
    Photo->SetName("Picture1");
    Photo->SetBounds(220, 0, 18, 18);
    Footer = new TqdzPageFooter(Page);
    Footer->SetName("PageFooter1");
    Footer->SetHeight(20);
    Folio = new TqdzMemoView(Footer);
    Folio->SetName("Memo3");
    Folio->SetBounds(0, 0, 100, 18);
    Page->AlignChildren();
  }

  TqdzPreviewPages& Pages() { return *dynamic_cast<TqdzPreviewPages*>(Report->PreviewPages()); }
  TqdzOutline& Tree() { return *dynamic_cast<TqdzOutline*>(Pages().Outline()); }

  // The band shown at Top as the engine shows it, and what each of its
  // objects was at that moment.
  void Show(TqdzBand* Band, double Top) {
    Band->SetTop(Top);
    Report->Engine()->CurY = Top;
    Pages().AddObject(Band);
    auto& shown = Shown[static_cast<size_t>(Pages().CurPage)];
    shown.push_back(Described(Band));
    for (TqdzComponent* obj : Band->GetAllObjects()) shown.push_back(Described(obj));
  }

  void NewPage() {
    Pages().AddPage(Page);
    Shown.resize(static_cast<size_t>(Pages().GetCount()));
    Show(Header, 0);
  }

  // Rows of the master band, RowsPerPage a page, each with a picture when
  // Pictures is set, an outline item for each page and an anchor for each
  // row; ResetAt pages reset the page numbers before they start.
  void Run(int Rows, int RowsPerPage, int Pictures = 0, const std::vector<int>& ResetAt = {}) {
    // The template as the engine leaves it after each band.
    for (TqdzBand* band :
         {static_cast<TqdzBand*>(Header), static_cast<TqdzBand*>(Master), static_cast<TqdzBand*>(Footer)})
      band->SetTop(0);
    Cell->SetMemoText("");
    Photo->SetPicture(nullptr);
    Pages().Clear();
    Shown.clear();
    Pages().Initialize();
    Pages().AddSourcePage(Page);
    Pages().BeginPass();
    Report->Engine()->Running = true;
    Tree().LevelRoot();
    int page = -1;
    for (int row = 0; row < Rows; ++row) {
      if (row % RowsPerPage == 0) {
        if (page >= 0) Show(Footer, 1000);
        ++page;
        for (int reset : ResetAt)
          if (reset == page) Pages().ResetLogicalPageNumber();
        NewPage();
        Tree().LevelRoot();
        Tree().AddItem("Página " + std::to_string(page + 1), 0);
      }
      const double top = 30 + 20 * (row % RowsPerPage);
      Cell->SetMemoText("Linha " + std::to_string(row + 1) + " & <ação>");
      // The view hands its picture to the store when it is written.
      if (row < Pictures) {
        Photo->SetPicture(Picture(2 + row, 3, 40 * row).get());
      } else {
        Photo->SetPicture(nullptr);
      }
      Report->Engine()->CurY = top;
      Pages().AddAnchor("linha" + std::to_string(row + 1));
      Tree().AddItem("Linha " + std::to_string(row + 1), static_cast<int>(top));
      Tree().LevelUp();
      Show(Master, top);
    }
    if (page >= 0) Show(Footer, 1000);
    Pages().ResetLogicalPageNumber();
    Report->Engine()->Running = false;
    Pages().Finish();
  }

  std::string Saved(TqdzPreviewPages& Store) {
    TStringStream stream;
    Store.SaveToStream(stream);
    return stream.DataString();
  }

  // What the rebuilt page Index holds, object by object.
  std::vector<std::string> Rebuilt(TqdzPreviewPages& Store, int Index) {
    std::vector<std::string> result;
    TqdzComponent* page = Store.GetPage(Index);
    if (!page) return result;
    for (TqdzComponent* obj : page->GetAllObjects()) result.push_back(Described(obj));
    return result;
  }

  ScopedTmpDir Temp;
  TBitmapFactory SavedFactory = nullptr;
  std::unique_ptr<TqdzReport> Report;
  TqdzReportPage* Page = nullptr;
  TqdzPageHeader* Header = nullptr;
  TqdzMemoView* Title = nullptr;
  TqdzMasterData* Master = nullptr;
  TqdzMemoView* Cell = nullptr;
  TqdzPictureView* Photo = nullptr;
  TqdzPageFooter* Footer = nullptr;
  TqdzMemoView* Folio = nullptr;
  // Per page, what each shown object was.
  std::vector<std::vector<std::string>> Shown;
};

}  // namespace quil::test
