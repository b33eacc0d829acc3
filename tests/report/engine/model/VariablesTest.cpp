// Report variables: values by name, categories, the keyed table of
// scripts, and the variables file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/model/Variables.h"
#include "tests/common/Errors.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"

namespace quil::test {
namespace {

// Checks the list behind report variables: lookup by name, category edits, copying, and the XML it
// saves and loads. The list is flat: an item whose name starts with a space is a category header,
// and what follows belongs to it up to the next header. Tests therefore compare the whole name
// order through NamesOf, and those on categories start from the six items of FillCategories. The
// file test also reads the saved XML with lxml, so that the format is checked apart from the
// loader.
std::vector<std::string> NamesOf(const TqdzVariables& Variables) {
  std::vector<std::string> names;
  for (int i = 0; i < Variables.Count(); ++i) names.push_back(Variables.Items(i)->Name());
  return names;
}

// " Cat1": A, B; " Cat2": C; before any header: Free.
void FillCategories(TqdzVariables& V) {
  // Standing before the first header, this item belongs to no category; GetVariablesList finds it
  // under the empty category name.
  V.SetVariable("Free", Variant("'f'"));
  // The leading space makes this a header. Calls that take a category name leave the space out, as
  // in "Cat1".
  V.SetVariable(" Cat1", Null());
  V.SetVariable("A", Variant(1));
  V.SetVariable("B", Variant(2));
  V.SetVariable(" Cat2", Null());
  V.SetVariable("C", Variant(3));
}

TEST(Variables, SetVariableAppendsOrReplacesIgnoringCase) {
  TqdzVariables v;
  v.SetVariable("EMPRESA_NOME", Variant("'Empresa Ltda'"));
  v.SetVariable("empresa_nome", Variant("'Outra'"));
  // Case folding has to reach beyond ASCII: "AÇÃO" finds this item and replaces its value, while
  // the name keeps its first spelling.
  v.SetVariable("Ação", Variant("1"));
  v.SetVariable("AÇÃO", Variant("2"));
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"EMPRESA_NOME", "Ação"}));
  EXPECT_EQ(VarToStr(v.Variables("Empresa_Nome")), "'Outra'");
  EXPECT_EQ(VarToStr(v.Variables("ação")), "2");
  // A missing name reads as Null and raises nothing, so only IndexOf tells it from a variable that
  // holds Null.
  EXPECT_TRUE(VarIsNull(v.Variables("MES")));
  EXPECT_EQ(v.IndexOf("MES"), -1);
  EXPECT_TRUE(VarIsNull(v.Add()->Value()));
}

TEST(Variables, Categories) {
  TqdzVariables v;
  FillCategories(v);
  TStringList list;
  // The stale entry shows that the call clears the list before it fills it.
  list.Add("stale");
  v.GetCategoriesList(list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Cat1", "Cat2"}));
  // With false the variables are listed instead: six items less two headers leave 4.
  v.GetCategoriesList(list, false);
  EXPECT_EQ(list.Count(), 4);

  v.GetVariablesList("cat1", list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A", "B"}));
  v.GetVariablesList("", list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"Free"}));
  // The list still holds "Free" here, so a count of 0 shows that an unknown category empties it
  // too.
  v.GetVariablesList("Nope", list);
  EXPECT_EQ(list.Count(), 0);

  // A category name keeps 255 characters of its header.
  TqdzVariables longNames;
  longNames.SetVariable(" " + std::string(300, 'x'), Null());
  longNames.GetCategoriesList(list);
  EXPECT_EQ(list[0], std::string(255, 'x'));
}

TEST(Variables, AddVariable) {
  TqdzVariables v;
  FillCategories(v);
  // No header is made for an unknown category, and the value is dropped: the count stays at 6.
  v.AddVariable("Nope", "X", Variant(9));
  EXPECT_EQ(v.Count(), 6);
  // A name that exists in another category only takes the value.
  v.AddVariable("Cat2", "a", Variant(10));
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"Free", " Cat1", "A", "B", " Cat2", "C"}));
  EXPECT_EQ(v.Variables("A").AsInteger(), 10);
  // A new one ends its category, also the last one.
  v.AddVariable("Cat1", "New1", Variant(11));
  v.AddVariable("Cat2", "New2", Variant(12));
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"Free", " Cat1", "A", "B", "New1", " Cat2", "C", "New2"}));
}

TEST(Variables, DeleteCategoryAndVariable) {
  TqdzVariables v;
  FillCategories(v);
  v.DeleteCategory("Nope");
  EXPECT_EQ(v.Count(), 6);
  // The header goes together with its variables, here " Cat2" and "C", which takes the list from
  // six items to four.
  v.DeleteCategory("Cat2");
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"Free", " Cat1", "A", "B"}));
  v.DeleteVariable("a");
  v.DeleteVariable("Nope");
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"Free", " Cat1", "B"}));
  v.DeleteCategory("Cat1");
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"Free"}));
}

TEST(Variables, AnEmptyNameEndsAListingButBelongsToItsCategory) {
  TqdzVariables v;
  v.SetVariable(" Cat", Null());
  v.SetVariable("A", Variant(1));
  v.Add();  // no name
  // The nameless item is at index 2, after " Cat" and "A"; with no name to look up, it is reached
  // by index.
  v.Items(2)->SetValue(Variant(2));
  v.SetVariable("B", Variant(3));
  v.SetVariable(" Next", Null());
  TStringList list;
  v.GetVariablesList("Cat", list);
  EXPECT_EQ(list.ToVector(), (std::vector<std::string>{"A"}));
  // Listing stops at the empty name, but adding looks for the next header, so "C" lands after "B"
  // and before " Next".
  v.AddVariable("Cat", "C", Variant(4));
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{" Cat", "A", "", "B", "C", " Next"}));
  v.DeleteCategory("Cat");
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{" Next"}));
}

TEST(Variables, AssignCopiesOnlyVariables) {
  TqdzVariables a;
  FillCategories(a);
  TqdzVariables b;
  b.Assign(&a);
  EXPECT_EQ(NamesOf(b), NamesOf(a));
  EXPECT_EQ(b.Variables("C").AsInteger(), 3);
  TqdzVariable single;
  single.Assign(a.Items(0));
  EXPECT_EQ(single.Name(), "Free");
  // Assigning from an object of another class changes nothing and raises nothing.
  TqdzArray other;
  single.Assign(&other);
  EXPECT_EQ(single.Name(), "Free");
}

TEST(Variables, TheFileOfAListReadsBackAsText) {
  // The settings must be in place before the save: the decimal comma of PtBR is what turns 2.5
  // into "2,5".
  const ScopedFormatSettings settings(TFormatSettings::PtBR());
  TqdzVariables v;
  v.SetVariable("EMPRESA_NOME", Variant("'Padaria & Cia \"Ltda\" <ção>'"));
  v.SetVariable("MES", Variant(42));
  v.SetVariable("TAXA", Variant(2.5));
  v.SetVariable(" Categoria", Null());
  v.SetVariable("RESUMO", Variant("'linha 1'#13#10'linha 2'"));
  const TempDir dir;
  const std::string file = dir.File("variables.xml");
  v.SaveToFile(file);

  // Root "variables", an "item" a variable, with Name and Value.
  const RunResult read = RunPython(R"(
import sys
from lxml import etree
root = etree.parse(sys.argv[1]).getroot()
print(root.tag)
for item in root:
    print(item.tag + '|' + '|'.join(k + '=' + v for k, v in item.attrib.items()))
)",
                                   {file});
  ASSERT_EQ(read.ExitStatus, 0);
  EXPECT_EQ(Lines(read.Output), (std::vector<std::string>{
                                    "variables",
                                    "item|Name=EMPRESA_NOME|Value='Padaria & Cia \"Ltda\" <ção>'",
                                    "item|Name=MES|Value=42",
                                    "item|Name=TAXA|Value=2,5",
                                    "item|Name= Categoria",
                                    "item|Name=RESUMO|Value='linha 1'#13#10'linha 2'",
                                }));

  TqdzVariables back;
  // Loading replaces the list, so this item must be gone afterwards.
  back.SetVariable("Stale", Variant(1));
  back.LoadFromFile(file);
  EXPECT_EQ(NamesOf(back), (std::vector<std::string>{"EMPRESA_NOME", "MES", "TAXA", " Categoria", "RESUMO"}));
  // The file holds text only, so the number 42 comes back as the string "42".
  EXPECT_EQ(back.Variables("MES").Type(), varUString);
  EXPECT_EQ(VarToStr(back.Variables("MES")), "42");
  EXPECT_EQ(VarToStr(back.Variables("EMPRESA_NOME")), "'Padaria & Cia \"Ltda\" <ção>'");
  // A Null value is saved without a Value attribute, and a missing Value is read as Null, so
  // headers survive the trip.
  EXPECT_TRUE(VarIsNull(back.Variables(" Categoria")));
}

TEST(Variables, TheTextAmpQuotComesBackAsTheQuoteItsEscapingMakesOfIt) {
  // The escaping takes the six characters "&quot;" for a double quote
  // (report XML has always written it so), so such text is the one value a
  // saved list does not give back as it was.
  TqdzVariables v;
  v.SetVariable("A&quot;B", Variant("x &&quot; y \"z\""));
  TStringStream saved;
  v.SaveToStream(saved);
  // Loading reads from the current position, which the save has left at the end.
  saved.SetPosition(0);
  TqdzVariables back;
  back.LoadFromStream(saved);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->Name(), "A\"B");
  EXPECT_EQ(VarToStr(back.Items(0)->Value()), "x &\" y \"z\"");
}

TEST(Variables, ADocumentOfAnotherRootLeavesTheListEmpty) {
  TqdzVariables v;
  v.SetVariable("A", Variant(1));
  TStringStream other(
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><styles><item Name=\"A\"/></styles>");
  v.LoadFromStream(other);
  EXPECT_EQ(v.Count(), 0);
  // Names match in any case; other children are skipped.
  TStringStream mixed(
      "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?><VARIABLES><ITEM Name=\"A\" Value=\"1\"/>"
      "<other Name=\"B\"/><item Name=\"C\" Value=\"3\" Bogus=\"x\"/></VARIABLES>");
  v.LoadFromStream(mixed);
  EXPECT_EQ(NamesOf(v), (std::vector<std::string>{"A", "C"}));
  // Bytes that are no report XML.
  TStringStream broken("<variables><item></variables>");
  // The old items "A" and "C" are dropped before the text is parsed, so a failed load leaves an
  // empty list.
  EXPECT_EQ(MessageOf([&] { v.LoadFromStream(broken); }), "Invalid file format");
  EXPECT_EQ(v.Count(), 0);
  // Only the start of the message is compared; the rest may differ.
  EXPECT_EQ(MessageOf<EFOpenError>([&] { v.LoadFromFile("/nonexistent/variables.xml"); }).rfind("Cannot open", 0), 0u);
}

TEST(Variables, ArrayIsKeyedByTheKeysText) {
  TqdzArray a;
  a.SetVariable(Variant(12), Variant("doze"));
  // The number 12 and the text "12" are one key, so this replaces "doze", and three calls leave
  // two items.
  a.SetVariable(Variant("12"), Variant("twelve"));
  a.SetVariable(Variant("Chave"), Variant(1));
  EXPECT_EQ(a.Count(), 2);
  EXPECT_EQ(VarToStr(a.Variables(Variant(12))), "twelve");
  EXPECT_EQ(a.Variables(Variant("CHAVE")).AsInteger(), 1);
  EXPECT_TRUE(VarIsNull(a.Variables(Variant(13))));
  EXPECT_EQ(a.IndexOf(Variant("chave")), 1);
  EXPECT_EQ(a.Items(0)->Name(), "12");
}

TEST(Variables, TheGlobalListIsOneForTheProcess) {
  EXPECT_EQ(&qdzGlobalVariables(), &qdzGlobalVariables());
  // This list outlives the single test, so the check holds only while nothing else in the process
  // has set "CopyName0".
  EXPECT_TRUE(VarIsNull(qdzGlobalVariables().Variables("CopyName0")));
}

}  // namespace
}  // namespace quil::test
