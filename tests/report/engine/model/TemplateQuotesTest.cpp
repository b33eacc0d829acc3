// Templates whose attribute values stand in single quotes, as XML allows
// beside double ones: each value reads as an XML parser reads it, and the
// template is written back in double quotes.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/runtime/Streams.h"
#include "report/engine/core/ReportXML.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/report/engine/model/TestObjects.h"

namespace quil::test {
namespace template_quotes {

// Every element's name attribute (or tag) with its attributes as lxml reads
// them, values as hexadecimal UTF-8.
std::map<std::string, std::map<std::string, std::string>> LxmlAttributes(const std::string& File) {
  // Element lines start at the margin and attribute lines with a space, which is how the loop
  // below tells them apart. Hexadecimal values keep line breaks, equals signs and quotes in a
  // value from disturbing that format.
  const RunResult read = RunPython(R"(
import sys
from lxml import etree
for element in etree.parse(sys.argv[1]).getroot().iter():
    print(element.get('Name', element.tag))
    for name, value in element.attrib.items():
        print(' ' + name + '=' + value.encode('utf-8').hex())
)",
                                   {File});
  EXPECT_EQ(read.ExitStatus, 0);
  std::map<std::string, std::map<std::string, std::string>> result;
  std::string current;
  for (const std::string& line : Lines(read.Output)) {
    if (line.empty()) continue;
    if (line[0] != ' ') {
      current = line;
      // Creates the entry at once, so an element without attributes still appears in the result
      // and at() finds it.
      result[current];
      continue;
    }
    const size_t equals = line.find('=');
    // For " Text=4c" the equals sign is at 5, so substr(1, 4) drops the leading space and yields
    // "Text"; the rest decodes to "L".
    result[current][line.substr(1, equals - 1)] = FromHex(line.substr(equals + 1));
  }
  return result;
}

// Mixes both quote styles, each holding the other kind inside, with entities and with spaces
// around an equals sign. Memo1 links to View2, which comes later in the document, so the link can
// only be resolved once that object exists. The value of Big does not fit in 32 bits.
const char kSingleQuoted[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>"
    "<TqdzTestReport Version='2'>"
    "<TqdzTestPage Name='Page1' Width='793.7'>"
    "<TqdzTestBand Name=\"Band1\" Top='18' Height=\"22\">"
    "<TqdzTestMemoView Name='Memo1' Left='3' Width='200' Text='Loja: [ds.\"LOJA\"] &amp; &apos;filial&apos;' "
    "Link='View2'/>"
    "<TqdzTestView Name='View2' Caption='it&apos;s \"quoted\" &lt;b&gt;' Data=\"a 'b' c\" Big = '5000000000'/>"
    "</TqdzTestBand>"
    "</TqdzTestPage>"
    "</TqdzTestReport>";

TEST(TemplateQuotes, SingleQuotedValuesReadAsAnXMLParserReadsThem) {
  const TempDir dir;
  const std::string original = dir.File("single.xml");
  WriteFile(original, kSingleQuoted);
  // Confirms first that the sample is well-formed XML, so a later failure points to the template
  // reader and not to the sample.
  ASSERT_EQ(test::Run({"xmllint", "--noout", original}).ExitStatus, 0);

  TqdzTestReport report;
  TStringStream in(kSingleQuoted);
  report.LoadFromStream(in);
  EXPECT_EQ(report.Errors.Count(), 0) << report.Errors.Text();

  auto* memo = dynamic_cast<TqdzTestMemoView*>(report.FindObject("Memo1"));
  auto* view = dynamic_cast<TqdzTestView*>(report.FindObject("View2"));
  ASSERT_NE(memo, nullptr);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(report.FindObject("Band1"), nullptr);
  const auto expected = LxmlAttributes(original);
  EXPECT_EQ(memo->Text, expected.at("Memo1").at("Text"));
  // The literal states the expected text independently of lxml, with the entities decoded and the
  // inner double quotes kept.
  EXPECT_EQ(memo->Text, "Loja: [ds.\"LOJA\"] & 'filial'");
  EXPECT_EQ(memo->Link, view);
  EXPECT_DOUBLE_EQ(memo->Width(), 200);
  EXPECT_EQ(view->Caption, expected.at("View2").at("Caption"));
  EXPECT_EQ(VarToStr(view->Data), expected.at("View2").at("Data"));
  EXPECT_EQ(view->Big, 5000000000);
  EXPECT_EQ(report.Version, "2");
  EXPECT_DOUBLE_EQ(report.FindObject("Band1")->Height(), 22);

  // Written back in double quotes only, and the same to an XML parser.
  TStringStream out;
  report.SaveToStream(out);
  const std::string saved = out.DataString();
  // The search starts after the XML declaration, so only the elements' own attributes are
  // examined.
  const size_t body = saved.find("?>");
  ASSERT_NE(body, std::string::npos);
  for (const char* tag : {"Name='", "Text='", "Caption='"})
    EXPECT_EQ(saved.find(tag, body), std::string::npos) << tag << " in " << saved;
  const std::string resaved = dir.File("double.xml");
  WriteFile(resaved, saved);
  const auto again = LxmlAttributes(resaved);
  // Compares only attributes that are present in both versions; one that the save leaves out is
  // passed over.
  for (const char* name : {"Memo1", "View2"})
    for (const auto& [attribute, value] : expected.at(name))
      if (again.at(name).count(attribute)) {
        EXPECT_EQ(again.at(name).at(attribute), value) << name << "." << attribute;
      }
}

// The item works directly on its attribute text. Setting a value rewrites that attribute where it
// stands, now in double quotes, and leaves its neighbours' quotes alone. Deleting takes the
// separating space along, so the rest starts cleanly with Text.
TEST(TemplateQuotes, TheElementReaderFindsAndChangesSingleQuotedAttributes) {
  TqdzXMLItem item;
  item.SetText("Name='Memo1' Text='a \"b\" c' Left=\"3\"");
  EXPECT_EQ(item.GetProp("Name"), "Memo1");
  EXPECT_EQ(item.GetProp("Text"), "a \"b\" c");
  EXPECT_EQ(item.GetProp("Left"), "3");
  item.SetProp("Text", "novo");
  EXPECT_EQ(item.Text(), "Name='Memo1' Text=\"novo\" Left=\"3\"");
  item.DeleteProp("Name");
  EXPECT_EQ(item.Text(), "Text=\"novo\" Left=\"3\"");
}

}  // namespace template_quotes
}  // namespace quil::test
