// The prepared-report file on disk, loaded partially, and through a
// registered compressor.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/ReportResources.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/report/engine/run/StoreFixture.h"

namespace quil {
namespace {

using test::StoreFixture;

// "QZ", the plain size in four bytes, then zlib's data; a stream that
// starts with "QZ" and does not inflate raises.
class TZlibCompressor : public TqdzCustomCompressor {
public:
  explicit TZlibCompressor(TComponent* AOwner) : TqdzCustomCompressor(AOwner, &Make) {}
  static TqdzCustomCompressor* Make(TComponent* AOwner) { return new TZlibCompressor(AOwner); }

  bool Decompress(TStream& Source) override {
    Source.SetPosition(0);
    const std::string packed = Source.ReadToEnd();
    if (packed.compare(0, 2, "QZ") != 0) return false;
    uLongf size = 0;
    for (size_t i = 2; i < 6 && i < packed.size(); ++i) size = (size << 8) | static_cast<unsigned char>(packed[i]);
    std::string plain(size, '\0');
    if (packed.size() < 6 ||
        uncompress(reinterpret_cast<Bytef*>(plain.data()), &size, reinterpret_cast<const Bytef*>(packed.data() + 6),
                   static_cast<uLong>(packed.size() - 6)) != Z_OK)
      throw EInvalidOperation("not compressed");
    if (!Stream()) CreateStream();
    Stream()->WriteBytes(plain);
    return true;
  }
  void Compress(TStream& Dest) override {
    Stream()->SetPosition(0);
    const std::string plain = Stream()->ReadToEnd();
    std::string packed(compressBound(static_cast<uLong>(plain.size())), '\0');
    uLongf size = static_cast<uLongf>(packed.size());
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(plain.data()),
              static_cast<uLong>(plain.size()), 9);
    std::string header = "QZ";
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((plain.size() >> shift) & 0xFF);
    Dest.WriteBytes(header + packed.substr(0, size));
  }
};

using test::Replaced;

using PreparedFiles = StoreFixture;

TEST_F(PreparedFiles, SavedToAFileAndLoadedFromIt) {
  Run(5, 2, 2);
  const std::string file = Temp.File("vendas.qdp3");
  Pages().SaveToFile(file);
  EXPECT_EQ(test::ReadFile(file), Saved(Pages()));
  const std::vector<std::string> last = Rebuilt(Pages(), 2);
  auto other = test::QuietReport();
  auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  EXPECT_TRUE(loaded.LoadFromFile(file, false));
  EXPECT_FALSE(loaded.AllowPartialLoading());
  EXPECT_EQ(Rebuilt(loaded, 2), last);
  // A missing file: false, and the store as it was; or the platform's error.
  EXPECT_FALSE(loaded.LoadFromFile(Temp.File("nenhum.qdp3"), false));
  EXPECT_EQ(loaded.GetCount(), 3);
  EXPECT_THROW(loaded.LoadFromFile(Temp.File("nenhum.qdp3"), true), EFOpenError);
}

TEST_F(PreparedFiles, APartialLoadLeavesTheLaterPagesInTheStream) {
  Run(8, 2);
  const std::string text = Saved(Pages());
  std::vector<std::vector<std::string>> all;
  for (int i = 0; i < 4; ++i) all.push_back(Rebuilt(Pages(), i));
  auto other = test::QuietReport();
  auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  TStringStream stream(text);
  loaded.LoadFromStream(stream, true);
  EXPECT_TRUE(loaded.AllowPartialLoading());
  TqdzXMLItem* pages = loaded.XMLDoc().Root()->FindItem("previewpages");
  std::string state;
  for (int i = 0; i < pages->Count(); ++i) state += pages->Items(i)->Loaded() ? 'L' : 'u';
  EXPECT_EQ(state, "LLuu");
  for (int i = 3; i >= 0; --i) EXPECT_EQ(Rebuilt(loaded, i), all[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(Saved(loaded), text);
}

TEST_F(PreparedFiles, ThroughARegisteredCompressor) {
  Run(4, 2, 1);
  Report->EngineOptions()->SetUseFileCache(true);
  const std::string plain = Saved(Pages());
  TZlibCompressor registered(nullptr);
  // Without the report's option the file stays plain.
  EXPECT_EQ(Saved(Pages()), plain);
  Report->ReportOptions()->Compressed = true;
  const std::string packed = Saved(Pages());
  ASSERT_EQ(packed.substr(0, 2), "QZ");
  EXPECT_LT(packed.size(), plain.size());
  auto other = test::QuietReport();
  auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  {
    TStringStream in(packed);
    loaded.LoadFromStream(in, true);
  }
  EXPECT_FALSE(loaded.AllowPartialLoading()) << "decompressed data cannot stay in the stream";
  EXPECT_EQ(Saved(loaded), plain);
  EXPECT_EQ(Rebuilt(loaded, 1), Rebuilt(Pages(), 1));
  // A plain file still loads with a compressor registered.
  TStringStream in(plain);
  loaded.LoadFromStream(in);
  EXPECT_EQ(loaded.GetCount(), 2);
  // A file the compressor takes and cannot open: an error line, nothing
  // loaded.
  TStringStream broken(std::string("QZ\x00\x00\x10\x00garbage", 13));
  loaded.LoadFromStream(broken);
  EXPECT_EQ(loaded.GetCount(), 0);
  ASSERT_EQ(other->Errors().Count(), 1);
  EXPECT_EQ(other->Errors()[0], qdzResources().Get("clDecompressError"));
  EXPECT_EQ(other->Errors()[0], "Stream decompress error");
  EXPECT_EQ(Temp.Files(), 0);
}

// Objects of a page that have no name (a footer and its memo, a row's memo
// beside its named picture) each come back from the file as the object they
// were, on every page, and the file read back saves to the same bytes.
TEST_F(PreparedFiles, ObjectsWithoutANameComeBackAsTheyWere) {
  for (TqdzComponent* unnamed :
       {static_cast<TqdzComponent*>(Footer), static_cast<TqdzComponent*>(Folio), static_cast<TqdzComponent*>(Cell)})
    unnamed->SetName("");
  Folio->SetMemoText("rodapé");
  Run(6, 3);
  ASSERT_EQ(Pages().GetCount(), 2);
  std::vector<std::vector<std::string>> pages;
  for (int i = 0; i < 2; ++i) pages.push_back(Rebuilt(Pages(), i));
  const std::string text = Saved(Pages());
  auto other = test::QuietReport();
  auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  TStringStream in(text);
  loaded.LoadFromStream(in);
  EXPECT_EQ(other->Errors().Text(), "");
  ASSERT_EQ(loaded.GetCount(), 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(Rebuilt(loaded, i), pages[static_cast<size_t>(i)]) << "page " << i + 1;
  EXPECT_EQ(Saved(loaded), text);
}

TEST_F(PreparedFiles, AFileThatIsNoPreparedReportRaisesAndLeavesTheStoreEmpty) {
  Run(2, 2, 1);
  for (const std::string& text : {std::string("no xml at all"), std::string("<?xml version=\"1.0\"?><a><b></a>"),
                                  Replaced(Saved(Pages()), "stream=\"", "stream=\"ZZ")}) {
    SCOPED_TRACE(text.substr(0, 40));
    auto other = test::QuietReport();
    auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
    TStringStream in(text);
    EXPECT_THROW(loaded.LoadFromStream(in), Exception);
    EXPECT_EQ(loaded.GetCount(), 0);
    EXPECT_EQ(loaded.GetPage(0), nullptr);
    EXPECT_TRUE(loaded.SourcePages().empty());
  }
}

}  // namespace
}  // namespace quil
