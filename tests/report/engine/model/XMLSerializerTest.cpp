// The template serializer: attribute texts of every property kind, whole
// trees written, read and written again, references fixed after the read,
// differences from an ancestor, and bad input that leaves error lines.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/ReportXML.h"
#include "report/engine/model/XMLSerializer.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/TestObjects.h"

namespace quil::test {
namespace {

// Runs component trees through TqdzXMLSerializer and back, as whole documents, as single
// components and as bare attribute texts. Saved and Load go through the root's own streaming
// calls, while the smaller tests call ObjToXML and XMLToObj directly. A reference read by XMLToObj
// stays pending until FixupReferences looks its name up, starting from the serializer's owner.
// Errors gather in the serializer, and a document load hands them on to the report. Number texts
// follow the process's format settings, so tests that compare them set those first.
std::string Saved(TqdzComponent& Root) {
  TStringStream stream;
  Root.SaveToStream(stream);
  return stream.DataString();
}

// Report XML as written, with its header.
void Load(TqdzComponent& Root, const std::string& Text) {
  // A header is added only where the text has none. It matters which one: a header without an
  // encoding marks an old document, so the test for those brings its own.
  TStringStream stream(
      Text.rfind("<?xml", 0) == 0 ? Text : "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>" + Text);
  Root.LoadFromStream(stream);
}

std::vector<std::string> LinesOf(const TStrings& List) { return List.ToVector(); }

// A template-shaped tree: a report, a page, a band and two views, the
// first of which refers to the second, and every kind of property.
struct Template {
  // The report owns the whole tree, so the two pointers below are valid for as long as this struct
  // lives.
  TqdzTestReport Report;
  TqdzTestMemoView* Memo = nullptr;
  TqdzTestView* View = nullptr;

  Template() {
    Report.Version = "2.0 \"beta\"";
    auto* page = new TqdzTestPage(&Report);
    page->SetName("Page1");
    page->SetBounds(0, 0, 793.7, 1122.52);
    auto* band = new TqdzTestBand(page);
    band->SetName("Band1");
    band->SetBounds(0, 18.89765, 718.1107, 22.67718);
    Memo = new TqdzTestMemoView(band);
    Memo->SetName("Memo1");
    Memo->SetBounds(3.77953, 0, 200, 18.89765);
    // The final line break is deliberate: it is not written, so the text read back is shorter by
    // it.
    Memo->Text = "Total: [SUM(<ds.\"V\">)]\r\nsegunda linha\r\n";
    View = new TqdzTestView(band);
    View->SetName("View2");
    // A negative position and a very small height; the latter has to be written as 0.000125,
    // without an exponent.
    View->SetBounds(-1.5, 2, 100.125, 0.000125);
    View->Align = baRight;
    View->SetRestrictions(qdzRestriction(rfDontMove) | qdzRestriction(rfDontEdit));
    View->SetVisible(false);
    // Changing the font also ends following the parent's font, and only then is the font written.
    View->Font()->SetName("Courier New");
    View->Font()->SetSize(8.5);
    View->Font()->SetStyle(fsBoldBit | fsItalicBit);
    View->Font()->SetColor(0xFF0000FF);
    View->Frame.Width = 0.5;
    View->Frame.TopLine.Color = static_cast<int32_t>(0xFF00FF00);
    View->Frame.TopLine.Style = lsDot;
    View->Color = static_cast<int32_t>(0xFFFF0000);
    // Above 4294967296, so it would be cut short if any step went through 32 bits.
    View->Big = 5000000000;
    View->Ratio = 2.5;
    View->Letter = 'Z';
    View->Data = Variant("variant & text");
    View->Caption = "a \"quoted\" <b> & ção";
    View->Lines.SetText("line1\r\nline2\r\n");
    // The empty entry in the middle and the non-ASCII one must both survive the binary form of
    // "PropData".
    View->Notes = {"first", "", "third with ção"};
    View->SetOnBeforePrint("View2OnBeforePrint");
    View->SetTag(-12);
    View->SetDescription("desc");
    // The memo is written before the view, so on reading the name "View2" is met before an object
    // of that name exists.
    Memo->Link = View;
  }
};

TEST(XMLSerializer, ATemplateSurvivesWriteReadWriteByteForByte) {
  // One format writes a decimal comma and the other a full stop; a file must read back under the
  // format it was written in.
  for (const TFormatSettings& settings : {TFormatSettings::PtBR(), TFormatSettings::EnUS()}) {
    const ScopedFormatSettings scoped(settings);
    Template t;
    const std::string first = Saved(t.Report);

    TqdzTestReport copy;
    Load(copy, first);
    EXPECT_TRUE(copy.Errors.Count() == 0) << copy.Errors.Text();
    // Comparing a second save with the first covers all written properties at once, also those not
    // looked at one by one below.
    EXPECT_EQ(Saved(copy), first);

    // What the read objects hold.
    auto* memo = dynamic_cast<TqdzTestMemoView*>(copy.FindObject("Memo1"));
    auto* view = dynamic_cast<TqdzTestView*>(copy.FindObject("View2"));
    ASSERT_NE(memo, nullptr);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(memo->Link, view);  // a reference to an object written later
    // The closing line break was already dropped by the first write, which is why both saves agree
    // although this text differs from the original.
    EXPECT_EQ(memo->Text, "Total: [SUM(<ds.\"V\">)]\r\nsegunda linha");
    EXPECT_EQ(view->Big, 5000000000);
    EXPECT_EQ(view->Caption, t.View->Caption);
    EXPECT_EQ(view->Align, baRight);
    EXPECT_EQ(view->Restrictions(), qdzRestriction(rfDontMove) | qdzRestriction(rfDontEdit));
    EXPECT_FALSE(view->Visible());
    EXPECT_FALSE(view->ParentFont());
    EXPECT_EQ(view->Font()->Name(), "Courier New");
    EXPECT_EQ(view->Font()->Size(), 8.5f);
    EXPECT_EQ(view->Font()->Style(), fsBoldBit | fsItalicBit);
    EXPECT_EQ(view->Font()->Color(), 0xFF0000FFu);
    EXPECT_EQ(view->Frame.TopLine.Color, static_cast<int32_t>(0xFF00FF00));
    EXPECT_EQ(view->Frame.TopLine.Style, lsDot);
    EXPECT_EQ(view->Frame.Width, 0.5);
    EXPECT_EQ(view->Color, static_cast<int32_t>(0xFFFF0000));
    EXPECT_EQ(view->Letter, 'Z');
    EXPECT_EQ(VarToStr(view->Data), "variant & text");
    EXPECT_EQ(LinesOf(view->Lines), (std::vector<std::string>{"line1", "line2"}));
    EXPECT_EQ(view->Notes, t.View->Notes);
    EXPECT_EQ(view->OnBeforePrint(), "View2OnBeforePrint");
    EXPECT_EQ(view->Tag(), -12);
    EXPECT_EQ(view->Description(), "desc");
    EXPECT_DOUBLE_EQ(view->Left(), -1.5);
    EXPECT_DOUBLE_EQ(view->Height(), 0.000125);
    EXPECT_EQ(copy.Version, t.Report.Version);
    // The report keeps its own name; every object but it heard Loaded.
    EXPECT_EQ(copy.LoadedCalls, 0);
    EXPECT_EQ(view->LoadedCalls, 1);
    EXPECT_FALSE(view->IsLoading());
    // The serializer was the report's while it read, and only then.
    ASSERT_EQ(copy.Serializers.size(), 2u);
    EXPECT_NE(copy.Serializers[0], nullptr);
    EXPECT_EQ(copy.Serializers[1], nullptr);
  }
}

TEST(XMLSerializer, TheShapeOfASavedTemplate) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  Template t;
  const std::string text = Saved(t.Report);
  // rfind from position 0 matches only at the very start. Version follows the tag at once, because
  // the report's own name is not written.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\r\n<TqdzTestReport Version=", 0),
            0u)
      << text;
  EXPECT_NE(text.find("\r\n  <TqdzTestPage Name=\"Page1\" Left=\"0\""), std::string::npos) << text;
  EXPECT_NE(text.find(" Big=\"5000000000\""), std::string::npos);
  EXPECT_NE(text.find(" Color=\"-65536\""), std::string::npos);
  // A set is written as the number of its bits, an enumeration by its name.
  EXPECT_NE(text.find(" Restrictions=\"20\""), std::string::npos);
  EXPECT_NE(text.find(" Align=\"baRight\""), std::string::npos);
  EXPECT_NE(text.find(" Visible=\"False\""), std::string::npos);
  EXPECT_NE(text.find(" Frame.TopLine.Color=\"-16711936\" Frame.TopLine.Style=\"lsDot\""), std::string::npos);
  // Line breaks are written as character references, as an XML parser turns raw ones inside an
  // attribute into spaces.
  EXPECT_NE(text.find(" Lines.Text=\"line1&#13;&#10;line2\""), std::string::npos);
  EXPECT_NE(text.find(" Link=\"View2\""), std::string::npos);
  EXPECT_NE(text.find(" Text=\"Total: [SUM(&#60;ds.&#34;V&#34;&#62;)]&#13;&#10;segunda linha\""), std::string::npos);
  EXPECT_NE(text.find(" PropData=\"5144"), std::string::npos);
  // Defaults are left out: a view that follows its parent's font writes no
  // font, and a zero tag, an empty string, a null reference nothing.
  EXPECT_EQ(text.find("Memo1\" Tag="), std::string::npos);
}

TEST(XMLSerializer, OraclesReadTheSameNamesAndValues) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  Template t;
  const std::string text = Saved(t.Report);
  const TempDir dir;
  const std::string file = dir.File("template.xml");
  WriteFile(file, text);
  // An independent parser must accept the file before its content is compared.
  EXPECT_EQ(quil::test::Run({"xmllint", "--noout", file}).ExitStatus, 0);

  // Every element's tag and attributes, values as hexadecimal UTF-8.
  const RunResult read = RunPython(R"(
import sys
from lxml import etree
for element in etree.parse(sys.argv[1]).getroot().iter():
    print(element.tag)
    for name, value in element.attrib.items():
        print(' ' + name + '=' + value.encode('utf-8').hex())
)",
                                   {file});
  ASSERT_EQ(read.ExitStatus, 0);
  std::map<std::string, std::map<std::string, std::string>> elements;
  std::vector<std::string> tags;
  for (const std::string& line : Lines(read.Output)) {
    if (line.empty()) continue;
    // The script prints a tag unindented and its attributes after a space. Values come in
    // hexadecimal, so that a line break inside one cannot split the output line.
    if (line[0] != ' ') {
      tags.push_back(line);
      continue;
    }
    const size_t equals = line.find('=');
    // Attributes are filed under the tag printed last. The tag can serve as the key because each
    // class occurs once in this tree.
    elements[tags.back()][line.substr(1, equals - 1)] = FromHex(line.substr(equals + 1));
  }
  EXPECT_EQ(tags, (std::vector<std::string>{"TqdzTestReport", "TqdzTestPage", "TqdzTestBand", "TqdzTestMemoView",
                                            "TqdzTestView"}));
  const auto& view = elements["TqdzTestView"];
  EXPECT_EQ(view.at("Name"), "View2");
  EXPECT_EQ(view.at("Caption"), t.View->Caption);
  EXPECT_EQ(view.at("Big"), "5000000000");
  EXPECT_EQ(view.at("Lines.Text"), "line1\r\nline2");
  EXPECT_EQ(view.at("Font.Name"), "Courier New");
  EXPECT_EQ(view.at("Font.Size"), "8.5");
  EXPECT_EQ(view.at("Data"), "variant & text");
  EXPECT_EQ(view.at("Left"), "-1.5");
  EXPECT_EQ(view.at("Height"), "0.000125");
  EXPECT_EQ(view.at("Frame.TopLine.Color"), IntToStr(static_cast<int32_t>(0xFF00FF00)));
  const auto& memo = elements["TqdzTestMemoView"];
  EXPECT_EQ(memo.at("Text"), "Total: [SUM(<ds.\"V\">)]\r\nsegunda linha");
  EXPECT_EQ(memo.at("Link"), "View2");
  EXPECT_EQ(elements["TqdzTestReport"].at("Version"), t.Report.Version);
  // The report's element carries no name.
  EXPECT_EQ(elements["TqdzTestReport"].count("Name"), 0u);
}

TEST(XMLSerializer, AnUnknownClassIsSkippedWithItsSubtree) {
  TqdzTestReport report;
  Load(report,
       "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
       "<TqdzTestReport>"
       "<TqdzNope Name=\"X\"><TqdzTestView Name=\"Inner\"/></TqdzNope>"
       "<TqdzFont Name=\"F\"/>"
       "<TqdzTestPage Name=\"Page1\"><TqdzTestView Name=\"Memo1\" Caption=\"kept\"/></TqdzTestPage>"
       "</TqdzTestReport>");
  // Error lines are in sorted order, not in that of the document: TqdzNope comes first in the text
  // but second here.
  EXPECT_EQ(LinesOf(report.Errors),
            (std::vector<std::string>{"Cannot find class TqdzFont", "Cannot find class TqdzNope"}));
  // The class of "Inner" is known, yet it is lost with its parent, since there is no object to put
  // it into.
  EXPECT_EQ(report.FindObject("Inner"), nullptr);
  EXPECT_EQ(report.FindObject("X"), nullptr);
  ASSERT_NE(report.FindObject("Memo1"), nullptr);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(report.FindObject("Memo1"))->Caption, "kept");
}

TEST(XMLSerializer, CommaAndFullStopFloatsReadEqual) {
  for (const TFormatSettings& settings : {TFormatSettings::PtBR(), TFormatSettings::EnUS()}) {
    const ScopedFormatSettings scoped(settings);
    TqdzXMLSerializer serializer;
    TqdzTestView comma;
    TqdzTestView stop;
    // "l" is a short form of "Left". Attributes apply in order, so 7.75 replaces 2.5. Blanks
    // inside a number are dropped, which makes " 9 , 5" read as 9.5.
    serializer.XMLToObj("Left=\"2,5\" Ratio=\"-0,125\" l=\"7,75\" Font.Size=\" 9 , 5\"", &comma);
    serializer.XMLToObj("Left=\"2.5\" Ratio=\"-0.125\" l=\"7.75\" Font.Size=\"9.5\"", &stop);
    EXPECT_EQ(serializer.Errors().Count(), 0) << serializer.Errors().Text();
    EXPECT_EQ(comma.Ratio, -0.125);
    EXPECT_EQ(stop.Ratio, -0.125);
    EXPECT_EQ(comma.Left(), 7.75);
    EXPECT_EQ(stop.Left(), 7.75);
    EXPECT_EQ(comma.Font()->Size(), 9.5f);
    EXPECT_EQ(stop.Font()->Size(), 9.5f);
  }
}

TEST(XMLSerializer, WithAnAncestorOnlyDifferencesAreWritten) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  TqdzTestPage parent;
  auto* target = new TqdzTestView(&parent);
  target->SetName("Target");
  auto* ancestor = new TqdzTestView(&parent);
  auto* descendant = new TqdzTestView(&parent);
  // Both objects get equal values, so each difference found later was made by a line of this test.
  for (TqdzTestView* v : {ancestor, descendant}) {
    v->SetBounds(1, 2, 3, 4);
    v->Caption = "same";
    v->Big = 7;
    v->Frame.TopLine.Color = 5;
    v->Lines.SetText("a\r\nb");
    v->Notes = {"n"};
    v->Data = Variant("v");
  }
  // Only the ancestor gets the link, which leaves the descendant's null as a difference that has
  // to be written.
  ancestor->Link = target;
  TqdzXMLSerializer serializer;
  // A cleared reference is written as "nil".
  EXPECT_EQ(serializer.ObjToXML(descendant, "", ancestor), " Link=\"nil\"");
  descendant->Link = target;
  EXPECT_EQ(serializer.ObjToXML(descendant, "", ancestor), "");
  descendant->SetLeft(1.0000001);
  // Floats are compared with a tolerance: 1.0000001 counts as equal to the ancestor's 1, though
  // without an ancestor it is written in full.
  EXPECT_EQ(serializer.ObjToXML(descendant, "", ancestor), "");
  descendant->Caption = "other";
  descendant->Frame.TopLine.Color = 6;
  descendant->Notes = {"m"};
  descendant->Lines.SetText("c");
  // The attributes follow the order of the properties, not that of the assignments above, and
  // "PropData" comes last.
  EXPECT_EQ(serializer.ObjToXML(descendant, "", ancestor),
            " Frame.TopLine.Color=\"6\" Caption=\"other\" Lines.Text=\"c\" "
            "PropData=\"51445A500101050000004E6F7465730204010000006D03\"");
  // Without an ancestor the same object writes what is not its default.
  EXPECT_NE(serializer.ObjToXML(descendant).find(" Left=\"1.0000001\""), std::string::npos);

  // "nil" read back clears the reference.
  serializer.XMLToObj("Link=\"nil\"", descendant);
  serializer.FixupReferences();
  EXPECT_EQ(descendant->Link, nullptr);
}

TEST(XMLSerializer, TheAncestorLookupServesTheWholeTree) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  TqdzTestReport base;
  auto* basePage = new TqdzTestPage(&base);
  basePage->SetName("Page1");
  basePage->SetBounds(0, 0, 100, 200);
  TqdzTestReport derived;
  auto* page = new TqdzTestPage(&derived);
  page->SetName("Page1");
  page->SetBounds(0, 0, 100, 250);
  // The mark makes the writer use "inherited" as the tag in place of the class name.
  page->SetAncestor(true);
  // The lookup is set on the report alone, and the writer uses it for the objects below as well.
  // Here it finds the base's page, which differs only in its height, 200 against 250.
  derived.Ancestors = [&](const std::string& Name, TPersistent*& Ancestor) {
    Ancestor = Name == "Page1" ? base.FindObject(Name) : nullptr;
  };
  const std::string text = Saved(derived);
  EXPECT_NE(text.find("<inherited Name=\"Page1\" Height=\"250\"/>"), std::string::npos) << text;
  // Streamed into a form, the element keeps its class.
  TStringStream streamed;
  derived.SaveToStream(streamed, true, false, true);
  EXPECT_NE(streamed.DataString().find("<TqdzTestPage Name=\"Page1\" Height=\"250\"/>"), std::string::npos);

  // An inherited element applies to the object of that name, and is
  // skipped where there is none.
  TqdzTestReport target;
  auto* existing = new TqdzTestPage(&target);
  existing->SetName("Page1");
  // A read clears ordinary children first. This mark keeps the page, so that the inherited element
  // finds it.
  existing->SetComponentState(TqdzComponent::csAncestor);
  Load(target,
       "<TqdzTestReport><inherited Name=\"Page1\" Height=\"250\"/>"
       "<inherited Name=\"Page9\"><TqdzTestView Name=\"Lost\"/></inherited></TqdzTestReport>");
  EXPECT_EQ(existing->Height(), 250);
  EXPECT_EQ(target.FindObject("Lost"), nullptr);
  // The inherited element without a matching object is skipped in silence, with what it contains.
  EXPECT_EQ(target.Errors.Count(), 0);
}

TEST(XMLSerializer, BadAttributesLeaveErrorLinesAndTheReadGoesOn) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  TqdzTestReport report;
  // Good values stand among the bad ones: "Caption" follows four that fail and "Width" stands near
  // the end, so both show that reading goes on.
  Load(report,
       "<TqdzTestReport><TqdzTestView Name=\"V\" Tag=\"abc\" Align=\"baNope\" Big=\"1x\" Left=\"?\" Caption=\"ok\""
       " Letter=\"300\" Visible=\"5\" Link=\"Nobody\" Unknown=\"1\" Frame.Nope.Color=\"1\" Font.Size=\"x,y\""
       " Width=\"12\" Data=\"&#99999999999;\" PropData=\"ZZ\" Top=\"1e999\"/></TqdzTestReport>");
  auto* view = dynamic_cast<TqdzTestView*>(report.FindObject("V"));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Caption, "ok");
  EXPECT_EQ(view->Width(), 12);
  EXPECT_EQ(view->Link, nullptr);
  // The lines are sorted. Texts are quoted as the parser saw them: "x,y" with its comma turned
  // into a full stop, "ZZ" with the "$" of a hexadecimal number. The letter 300 is beyond one
  // byte. The unknown properties and the plain name "Nobody" leave no line.
  EXPECT_EQ(
      LinesOf(report.Errors),
      (std::vector<std::string>{"'$ZZ' is not a valid integer value", "'1e999' is not a valid floating point value",
                                "'1x' is not a valid integer value", "'300' is not a valid integer value",
                                "'99999999999' is not a valid integer value", "'?' is not a valid floating point value",
                                "'abc' is not a valid integer value", "'x.y' is not a valid floating point value",
                                "Invalid property element: 5", "Invalid property element: baNope"}));
}

TEST(XMLSerializer, Malformed64BitValuesAndLargeOnesRoundTrip) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  TqdzXMLSerializer serializer;
  // The values lie on both sides of the 32-bit limits, with 2147483648 as 2^31 and 4294967296 as
  // 2^32, and at the two ends of the 64-bit range.
  for (const int64_t value : {int64_t{5000000000}, int64_t{-5000000000}, int64_t{INT64_MAX}, int64_t{INT64_MIN},
                              int64_t{2147483648}, int64_t{4294967296}}) {
    TqdzTestView view;
    view.Big = value;
    const std::string text = serializer.ObjToXML(&view);
    EXPECT_NE(text.find(" Big=\"" + IntToStr(value) + "\""), std::string::npos) << text;
    TqdzTestView back;
    serializer.XMLToObj(text, &back);
    EXPECT_EQ(back.Big, value);
  }
  // Values that agree in their low 32 bits are still different values.
  TqdzTestView ancestor;
  ancestor.Big = 7;
  TqdzTestView descendant;
  descendant.Big = (int64_t{1} << 32) + 7;
  // 4294967296 + 7 = 4294967303; compared in 32 bits, both numbers would be 7 and nothing would be
  // written.
  EXPECT_EQ(serializer.ObjToXML(&descendant, "", &ancestor), " Big=\"4294967303\"");
  // And 2^32 is no default of 0.
  TqdzTestView big;
  big.Big = int64_t{1} << 32;
  EXPECT_NE(serializer.ObjToXML(&big).find(" Big=\"4294967296\""), std::string::npos);
}

TEST(XMLSerializer, AShorterPropDataAfterALongerOneReadsOnlyItsOwnBytes) {
  TqdzXMLSerializer serializer;
  TqdzTestView longer;
  longer.Notes = {"a long note", "and another one"};
  TqdzTestView shorter;
  shorter.Notes = {"x"};
  TqdzTestView first;
  TqdzTestView second;
  // The longer data has to go first through the same serializer: bytes left over from it would
  // show up in the shorter read that follows.
  serializer.XMLToObj(serializer.ObjToXML(&longer), &first);
  serializer.XMLToObj(serializer.ObjToXML(&shorter), &second);
  EXPECT_EQ(serializer.Errors().Count(), 0) << serializer.Errors().Text();
  EXPECT_EQ(first.Notes, longer.Notes);
  EXPECT_EQ(second.Notes, shorter.Notes);
}

TEST(XMLSerializer, PropDataThatNoObjectDefinesLeavesAnError) {
  TqdzTestView view;
  view.Notes = {"x"};
  TqdzXMLSerializer serializer;
  const std::string text = serializer.ObjToXML(&view);
  const size_t at = text.find(" PropData=");
  ASSERT_NE(at, std::string::npos);
  TqdzTestPage page;
  // The attribute is cut out of a view's text and given to a page, which does not define "Notes";
  // the error names the property found in the data.
  serializer.XMLToObj(text.substr(at), &page);
  EXPECT_EQ(LinesOf(serializer.Errors()), (std::vector<std::string>{"Property Notes does not exist"}));
  // A view reads it, also when it comes under a sub-object's name.
  TqdzTestView other;
  // Skipping the leading space joins the prefix to the name, giving "Frame.PropData". The data
  // still goes to the view itself.
  serializer.XMLToObj("Frame." + text.substr(at + 1), &other);
  EXPECT_EQ(other.Notes, view.Notes);
  // Bytes that are not the property stream.
  TqdzXMLSerializer second;
  // The digits are valid hexadecimal, so this fails on the content and not on the conversion as
  // "ZZ" does.
  second.XMLToObj("PropData=\"0102\"", &other);
  EXPECT_EQ(LinesOf(second.Errors()), (std::vector<std::string>{"PropData: unknown format"}));
}

TEST(XMLSerializer, MemoTextsInEveryForm) {
  struct Case {
    bool OldFormat;
    std::string Text;
    std::string Expected;
  };
  // An old document holds a memo's UTF-8 bytes as 8-bit characters: "u"
  // and "Text" are decoded, "x" is not.
  for (const Case& c : {Case{false, "x=\"a&#13;&#10;b\"", "a\r\nb"}, Case{false, "Text=\"&#60;c&#62;\"", "<c>"},
                        Case{false, "u=\"ção\"", "ção"}, Case{true, "u=\"Ã§Ã£o\"", "ção"},
                        Case{true, "Text=\"Ã§\"", "ç"}, Case{true, "x=\"Ã§\"", "Ã§"}}) {
    TqdzXMLSerializer serializer;
    // For a document the header decides this; bare attribute text has none, so the test sets it.
    // In old format "ç", the bytes C3 A7, arrives as the two characters "Ã§" and is joined again.
    serializer.SetOldFormat(c.OldFormat);
    TqdzTestMemoView memo;
    serializer.XMLToObj(c.Text, &memo);
    EXPECT_EQ(memo.Text, c.Expected) << c.Text;
  }
  TqdzXMLSerializer serializer;
  // Objects that are no memo take none of them.
  TqdzTestView view;
  serializer.XMLToObj("x=\"1\" u=\"2\"", &view);
  // They are ignored without an error line.
  EXPECT_EQ(serializer.Errors().Count(), 0);
}

TEST(XMLSerializer, AnOldDocumentIsReadAsEightBitText) {
  TqdzTestReport report;
  // The header names no encoding, which makes the document old. The single byte E7 in "Caption" is
  // "ç" as 8-bit text. The bytes C3 A7 in "u" are first read as two characters and then decoded to
  // one "ç".
  Load(report,
       "<?xml version=\"1.0\"?><TqdzTestReport><TqdzTestMemoView Name=\"M\" Caption=\"\xE7\" u=\"\xC3\xA7\"/>"
       "</TqdzTestReport>");
  auto* memo = dynamic_cast<TqdzTestMemoView*>(report.FindObject("M"));
  ASSERT_NE(memo, nullptr);
  EXPECT_EQ(memo->Caption, "ç");
  EXPECT_EQ(memo->Text, "ç");
}

TEST(XMLSerializer, ReferencesResolveAcrossOwnersAndQualifiedNames) {
  TComponent form;
  form.SetName("FmTest");
  // The form owns both the report and the outside view, so neither is freed here.
  auto* report = new TqdzTestReport(&form);
  auto* outside = new TqdzTestView(&form);
  outside->SetName("Outside");
  // Registration lets the first part of "FmTest.Outside" be found by name. It is undone right
  // after the load, before the form goes out of scope, so that no entry for a destroyed form stays
  // behind.
  TComponent::RegisterGlobal(&form);
  Load(*report,
       "<TqdzTestReport><TqdzTestView Name=\"B\" Link=\"FmTest.Outside\"/>"
       "<TqdzTestView Name=\"C\" Link=\"FmTest.Missing.X\"/><TqdzTestView Name=\"D\" Link=\"Nobody\"/>"
       "</TqdzTestReport>");
  TComponent::UnregisterGlobal(&form);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(report->FindObject("B"))->Link, outside);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(report->FindObject("C"))->Link, nullptr);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(report->FindObject("D"))->Link, nullptr);
  // Only the qualified name that cannot be found leaves a line; the plain "Nobody" is dropped in
  // silence.
  EXPECT_EQ(LinesOf(report->Errors), (std::vector<std::string>{"Missing FmTest.Missing.X"}));

  // A name the owner's tree lacks is looked up among what the owner owns.
  TqdzTestPage owner;
  auto* owned = new TqdzTestView();
  owned->SetName("Owned");
  // The view was created without an owner and is inserted afterwards, so the page owns it but does
  // not have it as a child in its tree.
  owner.InsertComponent(owned);
  TqdzXMLSerializer serializer;
  // The search for a name starts at this owner; without it "Owned" could not be found.
  serializer.SetOwner(&owner);
  TqdzTestView view;
  serializer.XMLToObj("Link=\"Owned\"", &view);
  serializer.FixupReferences();
  EXPECT_EQ(view.Link, owned);
}

TEST(XMLSerializer, AReferenceOfAnotherClassLeavesAnError) {
  TqdzXMLSerializer serializer;
  TqdzTestPage root;
  auto* view = new TqdzTestView(&root);
  auto* target = new TqdzTestView(&root);
  target->SetName("T");
  serializer.SetOwner(&root);
  // The name is found, but it belongs to a view where a font is needed, so the reference is
  // refused with an error line.
  serializer.XMLToObj("Font=\"T\"", view);
  serializer.FixupReferences();
  EXPECT_EQ(LinesOf(serializer.Errors()), (std::vector<std::string>{"Invalid class typecast"}));
}

TEST(XMLSerializer, SingleComponents) {
  const ScopedFormatSettings scoped(TFormatSettings::EnUS());
  TqdzTestPage root;
  auto* target = new TqdzTestView(&root);
  target->SetName("Target");
  TqdzTestView source;
  source.SetBounds(1, 2, 3, 4);
  source.Link = target;
  TStringStream stream;
  TqdzXMLSerializer writer(&stream);
  // The source has no owner of its own, so the writer is told which tree the name "Target" belongs
  // to.
  writer.SetOwner(&root);
  // Ratio, Letter, Frame.Width and Lines.Text are written although they hold their initial values;
  // Align and Tag, for instance, are not. A character is written as its code, 65 for 'A'. The
  // unnamed source gets no "Name".
  EXPECT_EQ(writer.WriteComponentStr(&source),
            "TqdzTestView Left=\"1\" Top=\"2\" Width=\"3\" Height=\"4\" Frame.Width=\"1\" Ratio=\"0\" Letter=\"65\" "
            "Lines.Text=\"\" Link=\"Target\"");
  writer.WriteComponent(&source);
  // A second element directly behind the first checks that the reader stops at the end of one
  // component.
  writer.WriteComponent(&source);
  EXPECT_EQ(stream.DataString().substr(0, 14), "<TqdzTestView ");

  stream.SetPosition(0);
  TqdzXMLSerializer reader(&stream);
  TqdzComponent* first = reader.ReadComponent(&root);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Parent(), &root);
  // ReadComponent resolves the references and calls Loaded before it returns, so no
  // FixupReferences is needed here.
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(first)->Link, target);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(first)->LoadedCalls, 1);
  // This goes on from where the first read stopped; rewinding would return the first component
  // again.
  TqdzComponent* second = reader.ReadComponent(&root);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Height(), 4);

  // Without fixups the references stay unset and none is left pending.
  TqdzComponent* loose = reader.ReadComponentStr(&root, "  TqdzTestView Link=\"Target\" Left=\"5\"  ", true);
  EXPECT_EQ(dynamic_cast<TqdzTestView*>(loose)->Link, nullptr);
  EXPECT_EQ(loose->Left(), 5);
  std::vector<TqdzFixupItem> pending;
  reader.CopyFixupList(pending);
  EXPECT_TRUE(pending.empty());
  // Blank text gives null without an error; an unknown class gives null and an error line.
  EXPECT_EQ(reader.ReadComponentStr(&root, "   "), nullptr);
  EXPECT_EQ(reader.ReadComponentStr(&root, "TqdzNope A=\"1\""), nullptr);
  EXPECT_EQ(LinesOf(reader.Errors()), (std::vector<std::string>{"Cannot find class TqdzNope"}));

  // Pending fixups can be copied before they are resolved.
  TqdzTestView other;
  reader.XMLToObj("Link=\"Target\"", &other);
  reader.CopyFixupList(pending);
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].Value, "Target");
  // Without this the reference copied above would still be pending in the reader when the next
  // call resolves its own.
  reader.ClearFixups();
  // Reads and resolves in one call, searching for "Target" from the root.
  reader.ReadPersistentStr(&root, &other, "Link=\"Target\"");
  EXPECT_EQ(other.Link, target);
}

TEST(XMLSerializer, AStringListsFinalLineBreakIsNotWritten) {
  TqdzXMLSerializer serializer;
  TqdzTestView view;
  // The empty line in the middle has to stay; only the break after "b" is dropped.
  view.Lines.SetText("a\r\n\r\nb\r\n");
  const std::string text = serializer.ObjToXML(&view);
  EXPECT_NE(text.find(" Lines.Text=\"a&#13;&#10;&#13;&#10;b\""), std::string::npos);
  TqdzTestView back;
  serializer.XMLToObj(text, &back);
  EXPECT_EQ(LinesOf(back.Lines), (std::vector<std::string>{"a", "", "b"}));
}

TEST(XMLSerializer, MalformedAttributeTextNeverStopsTheObject) {
  // The texts break off or go astray at different points: names, quotes, character references, and
  // binary data that ends too soon. The last one is given its length of 11, because a plain
  // literal would end at the null character inside it.
  const std::vector<std::string> texts = {
      "",
      "=",
      "=\"x\"",
      "Caption",
      "Caption=",
      "Caption=\"unterminated",
      "Caption=x\"y\"",
      "Font.=\"1\"",
      ".=\"1\"",
      "Frame..Width=\"2\"",
      "Frame.TopLine.Color.Nothing=\"1\"",
      "Font.Name.Length=\"3\"",
      "Lines=\"x\"",
      "Frame=\"x\"",
      "Caption=\"&#\" Caption=\"&#;\" Caption=\"&#x41;\" Caption=\"&#-5;\"",
      "PropData=\"5144\"",
      "PropData=\"51445A5001FF\"",
      "PropData=\"51445A50010100000005000000\"",
      "PropData=\"1\"",
      "Letter=\"-1\" Data=\"\" Name=\"\" Name=\"9\" Tag=\"99999999999\"",
      "   \t\r\n   ",
      std::string("Caption=\"\0\"", 11),
  };
  for (const std::string& text : texts) {
    // A new serializer and view for each text, so that nothing left by one can affect the next.
    TqdzXMLSerializer serializer;
    TqdzTestView view;
    EXPECT_NO_THROW(serializer.XMLToObj(text, &view)) << text;
    // Resolving is part of the check, since a text may leave a reference pending. What the view
    // holds afterwards is not compared.
    EXPECT_NO_THROW(serializer.FixupReferences()) << text;
  }
}

TEST(XMLSerializer, ADocumentThatIsNoReportXMLRaisesAndDetachesTheSerializer) {
  TqdzTestReport report;
  // This child is there to show below that the read had already cleared the tree when parsing
  // failed.
  new TqdzTestPage(&report);
  EXPECT_EQ(MessageOf([&] { Load(report, "<a><b></a>"); }), "Invalid file format");
  ASSERT_EQ(report.Serializers.size(), 2u);
  // The null arrives although the read raised; otherwise the report would keep a pointer to a
  // serializer that no longer exists.
  EXPECT_EQ(report.Serializers[1], nullptr);
  // The children cleared before the read are not restored.
  EXPECT_TRUE(report.Objects().empty());
}

TEST(XMLSerializer, ATemplateNestedDeeperThanTheLimitIsRefusedAtOnce) {
  // The report's element and its views: the limit loads, one more level
  // (and a hundred thousand) is refused with what is wrong.
  for (const int views : {qdzMaxXMLDepth - 1, qdzMaxXMLDepth, 100000}) {
    SCOPED_TRACE(views);
    std::string text = "<TqdzTestReport>";
    for (int i = 0; i < views; ++i) text += "<TqdzTestView>";
    for (int i = 0; i < views; ++i) text += "</TqdzTestView>";
    text += "</TqdzTestReport>";
    TqdzTestReport report;
    if (views < qdzMaxXMLDepth) {
      Load(report, text);
      // The count covers the views but not the report itself.
      EXPECT_EQ(report.GetAllObjects().size(), static_cast<size_t>(views));
    } else {
      EXPECT_EQ(MessageOf([&] { Load(report, text); }), "Invalid file format: elements nested deeper than 1000 levels");
    }
  }
}

}  // namespace
}  // namespace quil::test

namespace quil::test {
namespace {

TEST(XMLSerializer, AReportKeepsItsOwnNameAndItemsCanBeFilledDirectly) {
  TqdzTestReport report;
  report.SetName("Report1");
  TqdzXMLSerializer serializer;
  serializer.XMLToObj("Name=\"Other\" Version=\"3\"", &report);
  // The name in the text is ignored for a report, while the version beside it is taken.
  EXPECT_EQ(report.Name(), "Report1");
  EXPECT_EQ(report.Version, "3");

  // The root and its children into an item of a document of the caller's.
  auto* page = new TqdzTestPage(&report);
  page->SetName("Page1");
  TqdzXMLItem item;
  // With true the children are written as well; with false, as further down, only the root's own
  // element is filled.
  serializer.WriteRootComponent(&report, true, &item);
  EXPECT_EQ(item.Name(), "TqdzTestReport");
  // The item keeps its attributes as one text with a leading space; the report's name is missing
  // from it.
  EXPECT_EQ(item.Text(), " Version=\"3\"");
  ASSERT_EQ(item.Count(), 1);
  EXPECT_EQ(item.Items(0)->Name(), "TqdzTestPage");
  EXPECT_EQ(item.Items(0)->GetProp("Name"), "Page1");
  TqdzXMLItem bare;
  serializer.WriteRootComponent(&report, false, &bare);
  EXPECT_EQ(bare.Count(), 0);

  TqdzTestReport copy;
  TqdzXMLSerializer reader;
  // The root becomes the serializer's owner for the read, and the objects created from the item's
  // children belong to it.
  reader.ReadRootComponent(&copy, &item);
  EXPECT_EQ(reader.Owner(), &copy);
  EXPECT_EQ(copy.Version, "3");
  ASSERT_NE(copy.FindObject("Page1"), nullptr);
  EXPECT_EQ(copy.FindObject("Page1")->Owner(), &copy);
}

}  // namespace
}  // namespace quil::test
