// The core XML documents: where they differ from the report documents (one
// table, both dialects side by side), typed attribute values, the document
// as text and the core's temporary files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FormatSettings.h"
#include "report/engine/core/CoreXML.h"
#include "report/engine/core/ReportXML.h"
#include "tests/common/Errors.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

// Load puts this text in front of each body and Body cuts the same number of characters off the
// saved text, so it has to match exactly what the documents write.
constexpr char kHeader[] = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>";

// With partial set, items that carry the unloadable marker may be left unread; the row about the
// marker shows which of the two documents does so.
template <class Doc>
void Load(Doc& doc, const std::string& body, bool partial = false) {
  TStringStream stream(kHeader + body);
  doc.LoadFromStream(stream, partial);
}

// What follows the header.
template <class Doc>
std::string Body(Doc& doc) {
  TStringStream stream;
  doc.SaveToStream(stream);
  return stream.DataString().substr(std::string(kHeader).size());
}

// Runs the same steps on a report and on a core document.
template <class Steps>
std::string OnDocument(bool core, Steps steps) {
  // Steps is a generic lambda, compiled once for each document class, so both run identical code.
  // An exception becomes the returned text, which lets a table row expect an error message like
  // any other result. The document is destroyed before the result is compared.
  try {
    if (core) {
      TqdyXMLDocument doc;
      return steps(doc);
    }
    TqdzXMLDocument doc;
    return steps(doc);
  } catch (const Exception& e) {
    return e.Message();
  }
}

// One row: Run performs the steps on the chosen document, and Report and Core hold what each is
// expected to return.
struct Difference {
  std::string What;
  std::function<std::string(bool core)> Run;
  std::string Report, Core;
};

TEST(CoreXML, DiffersFromTheReportDocumentIn) {
  // Both folders are declared before the table because its lambdas refer to them, and both are
  // checked to be empty at the end.
  test::TempDir tempDir;
  test::ScopedTmpDir systemTemp;
  // 42 characters, which puts it beyond the limit of 32. The zero is appended as a counted string,
  // since in a plain literal it would end the text.
  const std::string longText = std::string(40, 'x') + std::string(1, '\0') + "y";
  const std::vector<Difference> table = {
      {"character data kept as Value through save and load",
       [](bool core) {
         // For the core document: the value keeps &amp; exactly as in the file, text made only of
         // blanks gives no value, and an item with children is saved without its text. So "fim"
         // can be read after loading but is gone from the saved body.
         return OnDocument(core, [](auto& doc) {
           Load(doc, "<r><a>texto 1 &amp; 2</a><b> <c/>fim</b><d>\r\n  </d></r>");
           auto* r = doc.Root();
           std::string out = r->Items(0)->Value() + "|" + r->Items(1)->Value() + "|" + Body(doc);
           Load(doc, Body(doc));
           return out + "|" + doc.Root()->Items(0)->Value();
         });
       },
       "||<r><a/><b><c/></b><d/></r>|",
       "texto 1 &amp; 2|fim|<r><a>texto 1 &amp; 2</a><b><c/></b><d/></r>|texto 1 &amp; 2"},
      {"#0 in a text of fewer than 32 characters",
       [](bool core) {
         // The explicit length 3 carries the zero into the string; without it the value would be
         // just "a".
         return OnDocument(core, [](auto& doc) {
           doc.Root()->SetProp("v", std::string("a\0b", 3));
           return doc.Root()->Text();
         });
       },
       std::string("v=\"a\0b\"", 7), "v=\"a&#0;b\""},
      {"#0 in a longer text",
       [&longText](bool core) {
         // Beyond the limit the core document writes a space for the zero and not &#0;, so the
         // character does not survive. The report document leaves it as it is.
         return OnDocument(core, [&longText](auto& doc) {
           doc.Root()->SetProp("v", longText);
           return doc.Root()->Text();
         });
       },
       "v=\"" + longText + "\"", "v=\"" + std::string(40, 'x') + " y\""},
      {"an ampersand, short and long",
       [](bool core) {
         // The two documents agree in this row. A lone ampersand becomes &#38;, and an &quot;
         // already in the value becomes &#34; without its ampersand being escaped a second time.
         return OnDocument(core, [](auto& doc) {
           doc.Root()->SetProp("a", "&x");
           doc.Root()->SetProp("b", std::string(40, '-') + "&quot;&");
           return doc.Root()->Text();
         });
       },
       "a=\"&#38;x\" b=\"" + std::string(40, '-') + "&#34;&#38;\"",
       "a=\"&#38;x\" b=\"" + std::string(40, '-') + "&#34;&#38;\""},
      {"end tags in either case, accented letters too",
       [](bool core) {
         return OnDocument(core, [](auto& doc) {
           // Names are in the ANSI code page in the file.
           Load(doc, "<a\xE7\xE3o><b></B></A\xC7\xC3O>");
           return doc.Root()->Name() + "|" + Body(doc);
         });
       },
       "Invalid file format", "ação|<a\xE7\xE3o><b/></a\xE7\xE3o>"},
      {"child names in either case, accented letters too",
       [](bool core) {
         // Find returns an index or -1, and the two results are joined: "00" means both spellings
         // found the first child, "-1-1" that neither did.
         return OnDocument(core, [](auto& doc) {
           doc.Root()->Add("Ação");
           return std::to_string(doc.Root()->Find("AÇÃO")) + std::to_string(doc.Root()->Find("aÇÃO"));
         });
       },
       "-1-1", "00"},
      {"the marker of an item without attributes",
       [](bool core) {
         // The report document writes the marker after two blanks, recognises it in a partial load
         // and leaves the item empty. The core document writes one blank, then reads ld back as an
         // ordinary attribute and loads the child as well.
         return OnDocument(core, [](auto& doc) {
           doc.Root()->SetName("r");
           auto* page = doc.Root()->Add("p");
           page->SetUnloadable(true);
           page->Add("c");
           const std::string body = Body(doc);
           Load(doc, body, true);
           page = doc.Root()->Items(0);
           return body + "|" + (page->Unloadable() ? "unloadable" : "ordinary") + "|" + page->Text() + "|" +
                  std::to_string(page->Count());
         });
       },
       "<r><p  ld=\"0\"><c/></p></r>|unloadable||0", "<r><p ld=\"0\"><c/></p></r>|ordinary|ld=\"0\"|1"},
      {"the marker after other attributes",
       [](bool core) {
         // After another attribute the spacing is the same in both, so the difference above is
         // limited to items that have none.
         return OnDocument(core, [](auto& doc) {
           doc.Root()->SetName("r");
           auto* page = doc.Root()->Add("p");
           page->SetProp("n", "1");
           page->SetUnloadable(true);
           return Body(doc);
         });
       },
       "<r><p n=\"1\" ld=\"0\"/></r>", "<r><p n=\"1\" ld=\"0\"/></r>"},
      {"the name of an item loaded back",
       [](bool core) {
         // Unloading moves the item to the temporary file, and the rename happens while it is
         // there. Loading back brings the stored name into a report item, whereas a core item
         // keeps its new name. The child's text survives only in the core document, as in the
         // first row.
         return OnDocument(core, [](auto& doc) {
           auto* page = doc.Root()->Add("page");
           page->SetUnloadable(true);
           page->Add("m")->SetValue("v");
           doc.UnloadItem(page);
           page->SetName("renamed");
           doc.LoadItem(page);
           return page->Name() + "|" + std::to_string(page->Count()) + "|" + page->Items(0)->Value();
         });
       },
       "page|1|", "renamed|1|v"},
      {"the folder of the temporary file",
       [&tempDir](bool core) {
         // The folder is set before the first unload, since that is when the temporary file is
         // needed. The emptiness check runs while the document is still alive.
         return OnDocument(core, [&tempDir](auto& doc) {
           doc.SetTempDir(tempDir.Path().string());
           auto* page = doc.Root()->Add("page");
           page->SetUnloadable(true);
           doc.UnloadItem(page);
           // The file has no name in the folder.
           const std::filesystem::path folder = doc.TempFile();
           return std::string(folder.parent_path() == tempDir.Path() ? "TempDir" : "the system's") +
                  (std::filesystem::is_empty(tempDir.Path()) ? "" : ", named");
         });
       },
       "the system's", "TempDir"},
  };
  for (const Difference& d : table) {
    SCOPED_TRACE(d.What);
    EXPECT_EQ(d.Run(false), d.Report);
    EXPECT_EQ(d.Run(true), d.Core);
  }
  // Each document is gone by now, so a temporary file left behind in either folder would be found
  // here.
  EXPECT_TRUE(std::filesystem::is_empty(tempDir.Path()));
  EXPECT_TRUE(systemTemp.IsEmpty());
}

// These are the fixed settings behind the typed attributes; the date and time texts expected in
// the next test follow from them.
TEST(CoreXML, DefaultFormatSettings) {
  const TFormatSettings& s = XMLDefaultFormatSettings();
  EXPECT_EQ(s.ThousandSeparator, ' ');
  EXPECT_EQ(s.DecimalSeparator, '.');
  EXPECT_EQ(s.DateSeparator, '.');
  EXPECT_EQ(s.TimeSeparator, ':');
  EXPECT_EQ(s.ShortDateFormat, "DD.MM.YYYY");
  EXPECT_EQ(s.LongDateFormat, "DD.MM.YYYY");
  EXPECT_EQ(s.ShortTimeFormat, "hh:mm:ss:zzz");
  EXPECT_EQ(s.LongTimeFormat, "hh:mm:ss:zzz");
  EXPECT_EQ(s.TwoDigitYearCenturyWindow, 50);
}

TEST(CoreXML, TypedAttributes) {
  // Whatever the process settings say.
  const ScopedFormatSettings brazil(TFormatSettings::PtBR());
  // The process now uses a decimal comma, so a point in the texts below proves that the fixed
  // settings were used for writing.
  TqdyXMLItem item;
  struct Written {
    std::function<void()> Set;
    std::string Text;
  };
  const TDateTime moment = EncodeDateTime(2024, 3, 9, 7, 5, 4, 32);
  // True is written as -1. The 32 milliseconds appear as 032 because zzz pads to three digits, and
  // a date at midnight is written without a time.
  const std::vector<Written> written = {
      {[&] { item.SetPropAsBoolean("b", true); }, "b=\"-1\""},
      {[&] { item.SetPropAsBoolean("b", false); }, "b=\"0\""},
      {[&] { item.SetPropAsInteger("i", -42); }, "i=\"-42\""},
      {[&] { item.SetPropAsInt64("i", int64_t{1} << 40); }, "i=\"1099511627776\""},
      {[&] { item.SetPropAsFloat("f", 1.5); }, "f=\"1.5\""},
      {[&] { item.SetPropAsFloat("f", 1234567.25); }, "f=\"1234567.25\""},
      {[&] { item.SetPropAsDateTime("d", moment); }, "d=\"09.03.2024 07:05:04:032\""},
      {[&] { item.SetPropAsDateTime("d", EncodeDate(2024, 12, 31)); }, "d=\"31.12.2024\""},
  };
  for (const Written& w : written) {
    // Empties the item first, so its text holds only the attribute that was just written.
    item.SetText("");
    w.Set();
    EXPECT_EQ(item.Text(), w.Text);
  }

  struct Read {
    std::string Text;
    bool Boolean;
    int Integer;
    int64_t Int64;
    double Float;
  };
  // A text that is no number reads as 0 and raises nothing. 4294967296 is 2^32: too large for the
  // 32-bit read, which gives 0, but right as Int64 and as a float. "1,5" is 0 as a float yet true
  // as a Boolean, because there the comma is accepted and 1.5 is not zero.
  const std::vector<Read> read = {
      {"-1", true, -1, -1, -1},
      {"0", false, 0, 0, 0},
      {"2", true, 2, 2, 2},
      {"True", true, 0, 0, 0},
      {"false", false, 0, 0, 0},
      {"yes", false, 0, 0, 0},
      // Floats by the fixed settings, Booleans by the process's (a comma here).
      {"1.5", false, 0, 0, 1.5},
      {"1,5", true, 0, 0, 0},
      {"4294967296", true, 0, 4294967296, 4294967296.0},
      {"", false, 0, 0, 0},
  };
  for (const Read& r : read) {
    SCOPED_TRACE(r.Text);
    item.SetText("");
    item.SetProp("v", r.Text);
    EXPECT_EQ(item.GetPropAsBoolean("v"), r.Boolean);
    EXPECT_EQ(item.GetPropAsInteger("v"), r.Integer);
    EXPECT_EQ(item.GetPropAsInt64("v"), r.Int64);
    EXPECT_EQ(item.GetPropAsFloat("v"), r.Float);
  }

  // Each text tests one rule: a date alone, a time without milliseconds, and a date in another
  // order, which reads as 0 just as a missing attribute does.
  item.SetText("d=\"31.12.2024\" t=\"09.03.2024 07:05:04\" x=\"2024-03-09\"");
  EXPECT_EQ(item.GetPropAsDateTime("d"), EncodeDate(2024, 12, 31));
  EXPECT_EQ(item.GetPropAsDateTime("t"), EncodeDateTime(2024, 3, 9, 7, 5, 4, 0));
  EXPECT_EQ(item.GetPropAsDateTime("x"), 0);
  EXPECT_EQ(item.GetPropAsDateTime("missing"), 0);
}

TEST(CoreXML, ItemsAndDocumentText) {
  TqdyXMLDocument doc;
  doc.SetAsText(std::string(kHeader) + "<Resources><StrRes Name=\"a\"/><b/><c>x</c></Resources>");
  TqdyXMLItem* root = doc.Root();
  EXPECT_EQ(root->Count(), 3);
  // Positions out of range and unknown names are ignored and leave the three items in place.
  root->DeleteItem(7);
  root->DeleteItem(-1);
  root->DeleteItem("missing");
  EXPECT_EQ(root->Count(), 3);
  // The name matches in either case and removes b; deleting position 0 then removes StrRes, so
  // only c is left.
  root->DeleteItem("B");
  EXPECT_EQ(root->Count(), 2);
  root->DeleteItem(0);
  ASSERT_EQ(root->Count(), 1);
  EXPECT_EQ(root->Items(0)->Value(), "x");
  // SetData replaces the name, the attribute text and the value together, so nothing of the former
  // c remains.
  root->Items(0)->SetData("d", "k=\"1\"", "y");
  EXPECT_EQ(doc.AsText(), std::string(kHeader) + "<Resources><d k=\"1\">y</d></Resources>");
  // Indenting adds a line break after the header, two blanks per level and a break at the very
  // end; without it everything is on one line.
  doc.SetAutoIndent(true);
  EXPECT_EQ(doc.AsText(), std::string(kHeader) + "\r\n<Resources>\r\n  <d k=\"1\">y</d>\r\n</Resources>\r\n");
  // Text without the XML header is refused, and so, below, is an end tag whose name does not match
  // its start tag.
  EXPECT_THROW(doc.SetAsText("<Resources/>"), TqdyInvalidXMLException);
  EXPECT_EQ(test::MessageOf([&] { doc.SetAsText(std::string(kHeader) + "<a></b>"); }), "Invalid file format");
}

TEST(CoreXML, ValuesOfAnOldFileReadInTheAnsiCodePage) {
  TqdyXMLDocument doc;
  // The short header marks an old file. Its first value holds the single bytes E7 and E3, which
  // must come out as ç and ã in UTF-8.
  doc.SetAsText("<?xml version=\"1.0\"?><r><m>a\xE7\xE3o</m><n>ação</n></r>");
  EXPECT_TRUE(doc.OldVersion());
  EXPECT_EQ(doc.Root()->Items(0)->Value(), "ação");
  // The same letters under the full header are UTF-8 already and must not be converted a second
  // time.
  doc.SetAsText(std::string(kHeader) + "<r><n>ação</n></r>");
  EXPECT_EQ(doc.Root()->Items(0)->Value(), "ação");
}

}  // namespace
}  // namespace quil
