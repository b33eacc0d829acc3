// The store of prepared pages filled with the engine's calls: the page
// elements and their aliases, rebuilt pages, the prepared-report file
// checked by outside readers, the file cache, and the damaged files the
// store mends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/run/PreviewPages.h"
#include "tests/common/Oracle.h"
#include "tests/report/engine/run/StoreFixture.h"

namespace quil {
namespace {

using test::StoreFixture;

using test::Children;

// Looks only at the direct children of the document's root and gives nullptr when none has that
// name, so a caller has to check before it reads on.
TqdzXMLItem* Child(TqdzXMLDocument& Doc, const char* Name) {
  const int index = Doc.Root()->Find(Name);
  return index < 0 ? nullptr : Doc.Root()->Items(index);
}

using PreviewPages = StoreFixture;

// Three rows at ten a page fit on one page, so its element should hold five bands: the header,
// three master bands and the footer. Run gets no picture count here, which leaves each row without
// a picture.
TEST_F(PreviewPages, ThreeRowsGiveOnePageOfAliasesWithTheChangedAttributesOnly) {
  Run(3, 10);
  TqdzXMLItem* pages = Child(Pages().XMLDoc(), "previewpages");
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->Count(), 1);
  const TqdzXMLItem& page0 = *pages->Items(0);
  EXPECT_EQ(page0.Name(), "page0");
  // The tops come from Run: the header at 0, rows at 30 + 20 * row, so 30, 50 and 70, and the
  // footer at 1000. The same alias b2 serves all three rows, since they come from one source band.
  EXPECT_EQ(Children(page0),
            (std::vector<std::string>{"b1 t=\"0\"", "b2 t=\"30\"", "b2 t=\"50\"", "b2 t=\"70\"", "b3 t=\"1000\""}));
  EXPECT_EQ(Children(*page0.Items(0)), (std::vector<std::string>{"m1 u=\"Vendas do mês\""}));
  for (int row = 0; row < 3; ++row) {
    SCOPED_TRACE(row);
    const std::vector<std::string> cells = Children(*page0.Items(1 + row));
    ASSERT_EQ(cells.size(), 2u);
    // Text() is compared in its stored form, where &, < and > are numeric references while the
    // accented letters stay as they are.
    EXPECT_EQ(cells[0], "m2 u=\"Linha " + std::to_string(row + 1) + " &#38; &#60;ação&#62;\"");
    EXPECT_EQ(cells[1], "p1 ImageIndex=\"0\"") << "no picture";
  }
  EXPECT_EQ(Children(*page0.Items(4)), (std::vector<std::string>{"m3 u=\"\""}));
  std::vector<std::string> aliases;
  for (const auto& alias : Pages().Dictionary().Names())
    aliases.push_back(alias.Name + "=" + Pages().Dictionary().GetSourceName(alias.Name));
  // The numbers count separately for each letter, and the list runs in alias order, not in
  // template order, where Memo1 would follow PageHeader1.
  EXPECT_EQ(aliases,
            (std::vector<std::string>{"b1=Page0.PageHeader1", "b2=Page0.MasterData1", "b3=Page0.PageFooter1",
                                      "m1=Page0.Memo1", "m2=Page0.Memo2", "m3=Page0.Memo3", "p1=Page0.Picture1"}));
}

TEST_F(PreviewPages, RebuiltPagesEqualWhatWasShownAndComeFromTheCache) {
  // Seven rows at three a page make pages of 3, 3 and 1 rows, and each row has a picture.
  Run(7, 3, 7);
  ASSERT_EQ(Pages().GetCount(), 3);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // Shown was recorded while the bands were being added, so this compares the rebuilt objects
    // with the live ones. Described drops the names from both sides.
    EXPECT_EQ(Rebuilt(Pages(), i), Shown[static_cast<size_t>(i)]);
  }
  // A page found in the cache changes places with the first.
  EXPECT_EQ(Pages().CachedPages(), (std::vector<int>{2, 1, 0}));
  TqdzComponent* first = Pages().GetPage(0);
  // The order was 2, 1, 0. Page 0 swaps places with page 2, giving 0, 1, 2; moving it to the front
  // would have given 0, 2, 1.
  EXPECT_EQ(Pages().CachedPages(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(Pages().GetPage(0), first);
  auto* page = dynamic_cast<TqdzReportPage*>(first);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->LeftMargin(), 10);
  EXPECT_EQ(page->PaperSize(), Page->PaperSize());
  // Every picture came back from the cache, the seventh on the last page.
  auto* photo = dynamic_cast<TqdzPictureView*>(Pages().GetPage(2)->FindObject("Picture1"));
  ASSERT_NE(photo, nullptr);
  // Row index 6 was drawn with width 2 + 6 = 8 and seed 40 * 6 = 240.
  EXPECT_EQ(photo->Picture()->Pixels(), test::Picture(8, 3, 240)->Pixels());
  EXPECT_EQ(Pages().CachedPages(), (std::vector<int>{2, 1, 0}));
  // A rebuilt page goes first; past PagesInCache the last one goes.
  Report->PreviewOptions()->PagesInCache = 2;
  // Emptying the cache first makes the order below depend on the next three calls alone: 1, then 0
  // 1, then 2 0 with page 1 dropped.
  Pages().ClearPageCache();
  Pages().GetPage(1);
  Pages().GetPage(0);
  Pages().GetPage(2);
  EXPECT_EQ(Pages().CachedPages(), (std::vector<int>{2, 0}));
  // An index past the last page or below zero gives nullptr and not an exception; after Clear the
  // same holds for page 0.
  EXPECT_EQ(Pages().GetPage(7), nullptr);
  EXPECT_EQ(Pages().GetPage(-1), nullptr);
  Pages().Clear();
  EXPECT_EQ(Pages().GetPage(0), nullptr);
  EXPECT_EQ(Pages().GetPageSize(0).X, 0);
}

TEST_F(PreviewPages, SaveLoadSaveGivesTheSameBytesPagesOutlineAnchorsAndNumbers) {
  // Nine rows make three pages. The first three rows, all on page 0, have pictures, and the
  // logical numbering restarts before page index 2.
  Run(9, 3, 3, {2});
  ASSERT_EQ(Pages().GetCount(), 3);
  // The name has quotes, an ampersand, angle brackets and an accented letter, so the round trip
  // also covers the escaping of attributes.
  Report->ReportOptions()->Name = "Vendas \"março\" & <abril>";
  const std::string first = Saved(Pages());

  auto other = test::QuietReport();
  auto& loaded = *dynamic_cast<TqdzPreviewPages*>(other->PreviewPages());
  TStringStream in(first);
  loaded.LoadFromStream(in);
  EXPECT_EQ(other->Errors().Count(), 0) << other->Errors().Text();
  // Compared before any page of the loaded store is rebuilt, so the bytes depend on loading and
  // saving alone.
  EXPECT_EQ(Saved(loaded), first);
  EXPECT_EQ(other->ReportOptions()->Name, "Vendas \"março\" & <abril>");
  ASSERT_EQ(loaded.GetCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Rebuilt(loaded, i), Rebuilt(Pages(), i)) << i;
  // Outline, anchors and logical numbers as they were.
  auto& tree = *dynamic_cast<TqdzOutline*>(loaded.Outline());
  // GetItem and GetCount work on the current level, so the walk has to start from the root, where
  // the three page items are.
  tree.LevelRoot();
  ASSERT_EQ(tree.GetCount(), 3);
  std::string text;
  int page = -1, top = -1;
  tree.GetItem(2, text, page, top);
  EXPECT_EQ(text, "Página 3");
  EXPECT_EQ(page, 2);
  // Enters the third page's item, whose children are rows 7 to 9. Item 1 is then row 8, the second
  // on its page, with top 30 + 20 = 50.
  tree.LevelDown(2);
  ASSERT_EQ(tree.GetCount(), 3);
  tree.GetItem(1, text, page, top);
  EXPECT_EQ(text, "Linha 8");
  EXPECT_EQ(top, 50);
  // Anchor pages count from one, unlike the outline's: the fifth row is on page index 1, so the
  // answer is 2. Case is ignored, and an anchor that does not exist, such as linha10, gives 1.
  EXPECT_EQ(loaded.GetAnchorPage("LINHA5"), 2);
  EXPECT_EQ(loaded.GetAnchorPage("linha10"), 1);
  std::vector<std::string> numbers;
  for (int i = 0; i < 3; ++i) {
    // The logical number and total are those of the page CurPage points at. The restart splits the
    // pages into a run of two and a run of one.
    loaded.CurPage = i;
    numbers.push_back(std::to_string(loaded.GetLogicalPageNo()) + "/" + std::to_string(loaded.GetLogicalTotalPages()));
  }
  EXPECT_EQ(numbers, (std::vector<std::string>{"1/2", "2/2", "1/1"}));
  // Pictures by their numbers, the rows without one with none.
  auto* photo = dynamic_cast<TqdzPictureView*>(loaded.GetPage(0)->GetAllObjects()[7]);
  ASSERT_NE(photo, nullptr);
  // Object 7 is the second row's picture: header and memo come first, then band, memo and picture
  // for each row. Image numbers count from one, and 0 stands for no picture.
  EXPECT_EQ(photo->ImageIndex(), 2);
  EXPECT_EQ(photo->Picture()->Pixels(), test::Picture(3, 3, 40)->Pixels());
  auto* none = dynamic_cast<TqdzPictureView*>(loaded.GetPage(1)->GetAllObjects()[4]);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->ImageIndex(), 0);
  EXPECT_TRUE(none->Picture()->IsEmpty());
}

TEST_F(PreviewPages, TheFileIsXMLThatOutsideReadersTake) {
  Run(9, 3, 3, {2});
  const std::string file = Temp.File("month.qdp3");
  Pages().SaveToFile(file);
  EXPECT_EQ(test::Run({"xmllint", "--noout", file}).ExitStatus, 0);
  // Each printed line becomes one string of the result. For each cached picture the script checks
  // the PNG signature and every chunk's CRC, then prints the size and the first pixel's red and
  // green; raw[0] is the row's filter byte, so the colours start at raw[1].
  const std::vector<std::string> lines = test::PythonLines(R"(
import binascii, struct, sys, zlib
from lxml import etree
root = etree.parse()" + test::PyLiteral(file) + R"().getroot()
print(root.tag)
print(','.join(e.tag for e in root.find('previewpages')))
print(','.join(e.get('n') + '/' + e.get('t') for e in root.find('logicalpagenumbers')))
print(','.join(e.get('text') for e in root.iter('item') if e.get('text')))
print(','.join(e.tag + '=' + e.get('name') for e in root.find('dictionary')))
for item in root.find('picturecache'):
    png = binascii.unhexlify(item.get('stream'))
    assert png[:8] == b'\x89PNG\r\n\x1a\n'
    w, h = struct.unpack('>II', png[16:24])
    at, data = 8, b''
    while at < len(png):
        n, = struct.unpack('>I', png[at:at + 4])
        kind = png[at + 4:at + 8]
        assert zlib.crc32(png[at + 4:at + 8 + n]) == struct.unpack('>I', png[at + 8 + n:at + 12 + n])[0]
        if kind == b'IDAT': data += png[at + 8:at + 8 + n]
        at += 12 + n
    raw = zlib.decompress(data)
    print(w, h, raw[1], raw[2])
m2 = root.find('previewpages')[1][1]
print(m2.tag, m2[0].tag, m2[0].get('u'))
)");
  // Pictures are 2 + row wide with red and green starting at 40 * row, hence 0, 40 and 80. The
  // last line is the first row of the second page, its text now decoded by the reader.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "preparedreport", "page0,page0,page0", "1/2,2/2,1/1",
                       "Página 1,Linha 1,Linha 2,Linha 3,Página 2,Linha 4,Linha 5,Linha 6,Página 3,Linha 7,Linha "
                       "8,Linha 9,linha1,linha2,linha3,linha4,linha5,linha6,linha7,linha8,linha9",
                       "b1=Page0.PageHeader1,b2=Page0.MasterData1,b3=Page0.PageFooter1,m1=Page0.Memo1,m2=Page0.Memo2,"
                       "m3=Page0.Memo3,p1=Page0.Picture1",
                       "2 3 0 0", "3 3 40 40", "4 3 80 80", "b2 m2 Linha 4 & <ação>"}));
}

TEST_F(PreviewPages, FileCacheUnloadsPagesThatReadBackAndClearRemovesTheFile) {
  Run(5, 1);
  // Taken before the second Run, which clears the store; these pages and the saved bytes are what
  // the file-cached run is measured against.
  const std::vector<std::vector<std::string>> all = [&] {
    std::vector<std::vector<std::string>> pages;
    for (int i = 0; i < 5; ++i) pages.push_back(Rebuilt(Pages(), i));
    return pages;
  }();
  const std::string inMemory = Saved(Pages());
  Report->EngineOptions()->SetUseFileCache(true);
  // Both options have to be set before Run, because pages are sent out while the store is being
  // filled.
  Report->EngineOptions()->SetMaxMemSize(0);
  Run(5, 1);
  TqdzXMLItem* pages = Child(Pages().XMLDoc(), "previewpages");
  std::string loaded;
  for (int i = 0; i < pages->Count(); ++i) loaded += pages->Items(i)->Loaded() ? 'L' : 'u';
  // The first two pages stay; each new page sends out the one before the
  // last, and the last two were still being written.
  EXPECT_EQ(loaded, "LLuLL");
  ASSERT_FALSE(Pages().XMLDoc().TempFile().empty());
  EXPECT_EQ(std::filesystem::path(Pages().XMLDoc().TempFile()).parent_path(), Temp.Path());
  EXPECT_EQ(Temp.Files(), 0);  // the store's file has no name
  Report->PreviewOptions()->PagesInCache = 1;
  // With room for one page in the cache, each step pushes out the page rebuilt before it, so pages
  // 3 and 4, still loaded after the run, end up unloaded too.
  for (int i = 4; i >= 0; --i) EXPECT_EQ(Rebuilt(Pages(), i), all[static_cast<size_t>(i)]) << i;
  loaded.clear();
  for (int i = 0; i < pages->Count(); ++i) loaded += pages->Items(i)->Loaded() ? 'L' : 'u';
  EXPECT_EQ(loaded, "LLuuu") << "pages leaving the cache go back to the file";
  // Saving has to bring in the text of the unloaded pages, and the result must not show where a
  // page was kept.
  EXPECT_EQ(Saved(Pages()), inMemory);
  Pages().Clear();
  EXPECT_EQ(Temp.Files(), 0);
}

TEST_F(PreviewPages, TemporaryFilesGoWithTheStoreAfterAnException) {
  Report->EngineOptions()->SetUseFileCache(true);
  Report->EngineOptions()->SetMaxMemSize(0);
  Report->PreviewOptions()->PictureCacheInFile = true;
  try {
    Run(5, 1, 5);
    // The store's and the pictures' files, without a name.
    EXPECT_FALSE(Pages().XMLDoc().TempFile().empty());
    EXPECT_EQ(Temp.Files(), 0);
    // Thrown with the store full and its files in use. Report belongs to the fixture, so unwinding
    // leaves it alive, and the store goes only with the reset below.
    throw EInvalidOperation("stopped");
  } catch (const EInvalidOperation&) {
  }
  Report.reset();
  EXPECT_EQ(Temp.Files(), 0);
}

}  // namespace
}  // namespace quil
