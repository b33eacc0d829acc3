// The report's datasets: the counted cursor of the base, the program's
// user dataset, field aliases, the global list's name lookup, and the
// database dataset over a memory table as the month report reads it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/Streams.h"
#include "report/engine/core/WideStrings.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/Pages.h"
#include "report/engine/model/Report.h"
#include "tests/common/Errors.h"
#include "tests/report/engine/model/ReportDoubles.h"

namespace quil {
namespace {

// The rows a cursor gives from First until Eof, at most Limit.
int RowsOf(TqdzDataSet& DataSet, int Limit = 100) {
  // The limit turns a cursor that never reports Eof into a wrong count, so a broken range fails
  // the test instead of hanging it.
  int rows = 0;
  for (DataSet.First(); !DataSet.Eof() && rows < Limit; DataSet.Next()) ++rows;
  return rows;
}

TEST(ReportDataSet, ACountedRangeYieldsThatManyRowsAndTheEventsSeeThem) {
  struct Case {
    TqdzRangeEnd End;
    int Count;
    int Rows;
    int RecordCount;
  };
  // With a count of 3, First stands on row one and the loop calls Next three times; the first two
  // reach a row and fire OnNext, the third reaches the end, so nexts is 2. A count of 0 is at Eof
  // right after First, and the max keeps the expected figure at 0 instead of -1.
  for (const Case& c : std::vector<Case>{{reCount, 3, 3, 3}, {reCount, 0, 0, 0}, {reCount, 1, 1, 1}}) {
    TqdzDataSet data;
    data.SetRangeEnd(c.End);
    data.SetRangeEndCount(c.Count);
    int nexts = 0;
    data.OnNext = [&nexts](TObject*) { ++nexts; };
    EXPECT_EQ(RowsOf(data), c.Rows) << c.Count;
    EXPECT_EQ(data.RecordCount(), c.RecordCount);
    // The Next that reaches the end is not told.
    EXPECT_EQ(nexts, std::max(c.Rows - 1, 0)) << c.Count;
  }
  // A range that begins at the current row has no length known beforehand: RecordCount is 0
  // although the end count is 4. The handler ends this one at once by setting Eof.
  TqdzDataSet open;
  open.SetRangeBegin(rbCurrent);
  open.SetRangeEnd(reCount);
  open.SetRangeEndCount(4);
  EXPECT_EQ(open.RecordCount(), 0);
  bool asked = false;
  open.OnCheckEOF = [&asked](TObject*, bool& Eof) {
    asked = true;
    Eof = true;
  };
  open.First();
  EXPECT_TRUE(open.Eof());
  EXPECT_TRUE(asked);
  // The base dataset knows no fields, so a width query gets the fixed 10 and a value query gets
  // Null, without an exception.
  EXPECT_EQ(open.GetDisplayWidth("x"), 10);
  EXPECT_TRUE(VarIsNull(open.GetValue("x")));
  EXPECT_FALSE(open.HasField("x"));
}

TEST(ReportDataSet, UserNamesFollowTheFirstNameOnlyAndRefuseBlanks) {
  TqdzDataSet data;
  data.SetName("qdzDBDataset1");
  EXPECT_EQ(data.UserName(), "qdzDBDataset1");
  // Only the first SetName carries over to the user name. A later rename leaves it alone, so
  // whatever refers to the dataset by user name keeps working.
  data.SetName("Renamed");
  EXPECT_EQ(data.UserName(), "qdzDBDataset1");
  // Three spaces count as blank. The setter raises before it stores anything, which is why the old
  // name is still there on the next line.
  EXPECT_EQ(test::MessageOf([&] { data.SetUserName("   "); }), "prInvProp");
  EXPECT_EQ(data.UserName(), "qdzDBDataset1");
}

TEST(ReportDataSet, TheUserDatasetAsksTheProgramAndTheSecondEventSeesTheFirst) {
  TqdzUserDataSet data;
  // One field name per line. Lookup by name ignores case, so "valor" finds VALOR.
  data.Fields().SetText("NOME\r\nVALOR\r\n");
  EXPECT_EQ(data.FieldsCount(), 2);
  EXPECT_TRUE(data.HasField("valor"));
  // For GetValue both handlers share one Variant: the first leaves "NOME!", the second finds it
  // not Null and appends "?", giving "NOME!?". The Null branch of the second handler shows whether
  // it was started afresh.
  data.OnGetValue = [](const std::string& Name, Variant& Value) { Value = Variant(Name + "!"); };
  data.OnNewGetValue = [](TObject*, const std::string&, Variant& Value) {
    Value = VarIsNull(Value) ? Variant("fresh") : Variant(VarToStr(Value) + "?");
  };
  EXPECT_EQ(VarToStr(data.GetValue("NOME")), "NOME!?");
  // Display text starts from Null for each event: the second's text wins.
  EXPECT_EQ(data.GetDisplayText("NOME"), "fresh");
}

TEST(ReportDataSet, TwoReportsWithEqualUserNamesDoNotSeeEachOthersDataset) {
  test::StartReportScripting();
  TqdzReport first;
  TqdzReport second;
  auto* own = new TqdzDataSet(&first);
  // The two user names differ only in case, so a name search alone would match both datasets. The
  // report passed to qdzFindDataSet decides which one is returned.
  own->SetUserName("Dados");
  auto* other = new TqdzDataSet(&second);
  other->SetUserName("dados");
  EXPECT_EQ(qdzFindDataSet(nullptr, "DADOS", &first), own);
  EXPECT_EQ(qdzFindDataSet(nullptr, "DADOS", &second), other);
  EXPECT_EQ(qdzFindDataSet(nullptr, "", &first), nullptr);
  // A disabled dataset drops out of the global list, while the enabled one of the other report
  // stays in it.
  other->SetEnabled(false);
  TStringList list;
  qdzGetDataSetList(list);
  EXPECT_GE(list.IndexOfObject(own), 0);
  EXPECT_LT(list.IndexOfObject(other), 0);

  auto* user = new TqdzUserDataSet(&first);
  user->SetUserName("Usuario");
  first.DataSets()->Add(own);
  first.DataSets()->Add(user);
  first.GetDataSetList(list);
  EXPECT_EQ(list.Text(), "Dados\r\nUsuario\r\n");
  // With true as second argument the TqdzUserDataSet is left out and the plain dataset remains.
  first.GetDataSetList(list, true);
  EXPECT_EQ(list.Text(), "Dados\r\n");
  // With the global list switched off, the active list comes from EnabledDataSets alone. Both
  // datasets are already in DataSets, yet the list is empty until one is added to EnabledDataSets.
  first.EngineOptions()->SetUseGlobalDataSetList(false);
  first.GetActiveDataSetList(list);
  EXPECT_EQ(list.Count(), 0);
  first.EnabledDataSets()->Add(user);
  first.GetActiveDataSetList(list);
  EXPECT_EQ(list.Text(), "Usuario\r\n");
  EXPECT_EQ(first.GetAlias(user), "Usuario");
  // A dataset of another report yields a message in place of an alias, not an exception.
  EXPECT_EQ(first.GetAlias(other), "(dataset is not included in Report.DataSets)");
}

// The month report's table: the columns the template reads.
class DBDataSetTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::StartReportScripting();
    Table = std::make_unique<TFDMemTable>();
    Table->SetName("memNotas");
    Table->FieldDefs().Add("AD_SERIE", ftString, 3);
    Table->FieldDefs().Add("AD_VALOR", ftCurrency);
    Table->FieldDefs().Add("AD_TOTAL", ftLargeint);
    Table->FieldDefs().Add("AD_XML", ftMemo);
    Table->FieldDefs().Add("AD_BLOB", ftBlob);
    Table->FieldDefs().Add("AD_PESO", ftSingle);
    Table->FieldDefs().Add("AD_CANCELADA", ftBoolean);
    Table->FieldDefs().Add("virtualData", ftString, 10, fkCalculated);
    // virtualData is computed from AD_SERIE of the same row, so row 1 reads "S1" and row 2 "S2"
    // with nothing stored for it below.
    Table->OnCalcFields = [](TFDMemTable& T) {
      T.FieldByName("virtualData")->SetAsString("S" + T.FieldByName("AD_SERIE")->AsString());
    };
    Table->Open();
    for (int i = 1; i <= 3; ++i) {
      Table->Append();
      Table->FieldByName("AD_SERIE")->SetAsString(std::to_string(i));
      Table->FieldByName("AD_VALOR")->SetAsCurrency(Currency::FromDouble(10.5 * i));
      // Above the range of a 32-bit integer, so a read that narrows the value would show in the
      // tests.
      Table->FieldByName("AD_TOTAL")->SetAsLargeInt(3000000000LL + i);
      Table->FieldByName("AD_XML")->SetAsString("<nfe>\xC3\xA7</nfe>");
      // The explicit length keeps the zero byte and the "y" after it; built from the bare literal
      // the string would end at "b".
      Table->FieldByName("AD_BLOB")->SetAsString(std::string("b\0y", 3));
      Table->FieldByName("AD_PESO")->SetAsFloat(0.1);
      Table->FieldByName("AD_CANCELADA")->SetAsBoolean(i == 2);
      Table->Post();
    }
    // Appending leaves the table on the last row. The tests count on starting at row 1, as one
    // Next must land on row 2.
    Table->First();
    Report = std::make_unique<TqdzReport>();
    Report->SetName("Report1");
    Data = new TqdzDBDataset(Report.get());
    Data->SetName("qdzDBDataset1");
    Data->SetDataSet(Table.get());
    Report->DataSets()->Add(Data);
    // This name becomes the prefix of the lines the report adds to Errors, as in "Memo1: Field not
    // found".
    Report->SetCurObject("Memo1");
  }
  // The report goes first because its dataset still points at the table. A test that has already
  // freed the table is fine, as a second reset does nothing.
  void TearDown() override {
    Report.reset();
    Table.reset();
  }

  ScopedFormatSettings FPtBR{TFormatSettings::PtBR()};
  std::unique_ptr<TFDMemTable> Table;
  std::unique_ptr<TqdzReport> Report;
  // Not owned here: the dataset was created with the report as owner and goes away with it.
  TqdzDBDataset* Data = nullptr;
};

TEST_F(DBDataSetTest, FieldsReadByTheirKind) {
  Report->DataSets()->Initialize();
  Data->First();
  EXPECT_EQ(Data->RecordCount(), 3);
  const Variant total = Data->GetValue("AD_TOTAL");
  EXPECT_EQ(total.Type(), varInt64);
  EXPECT_EQ(total.AsInt64(), 3000000001LL);
  EXPECT_EQ(VarToStr(Data->GetValue("AD_XML")), "<nfe>\xC3\xA7</nfe>");
  EXPECT_EQ(VarToStr(Data->GetValue("AD_BLOB")), std::string("b\0y", 3));
  EXPECT_TRUE(VarIsStr(Data->GetValue("AD_BLOB")));
  const Variant weight = Data->GetValue("AD_PESO");
  EXPECT_EQ(weight.Type(), varDouble);
  // The field holds a single, so the expected value is 0.1F widened to double. A plain 0.1 is a
  // different double and would not compare equal.
  EXPECT_EQ(weight.AsDouble(), static_cast<double>(0.1F));
  EXPECT_EQ(VarToStr(Data->GetValue("virtualData")), "S1");
  EXPECT_EQ(Data->GetValue("AD_VALOR").AsCurrency(), Currency::FromDouble(10.5));
  Data->Next();
  EXPECT_EQ(VarToStr(Data->GetValue("virtualData")), "S2");
  EXPECT_TRUE(Data->GetValue("AD_CANCELADA").AsBoolean());
  EXPECT_EQ(Data->GetFieldType("AD_SERIE"), fftString);
  EXPECT_EQ(Data->GetFieldType("AD_XML"), fftString);
  EXPECT_EQ(Data->GetFieldType("AD_CANCELADA"), fftBoolean);
  EXPECT_EQ(Data->GetFieldType("AD_VALOR"), fftNumeric);
  // A field the table lacks is reported as numeric, not as an error.
  EXPECT_EQ(Data->GetFieldType("NADA"), fftNumeric);
  // The width of a string field is its declared size, here 3; the large integer declares none and
  // gets 15.
  EXPECT_EQ(Data->GetDisplayWidth("AD_SERIE"), 3);
  EXPECT_EQ(Data->GetDisplayWidth("AD_TOTAL"), 15);
  EXPECT_TRUE(Data->IsBlobField("AD_XML"));
  EXPECT_FALSE(Data->IsBlobField("AD_SERIE"));
  Report->DataSets()->Finalize();
}

TEST_F(DBDataSetTest, AnUnknownFieldIsNullAndAnErrorLineOfTheReport) {
  Report->DataSets()->Initialize();
  Data->First();
  EXPECT_TRUE(VarIsNull(Data->GetValue("AD_NADA")));
  // A value read logs the failure under the current object's name, while the display text below
  // returns the same message without that prefix.
  EXPECT_EQ(Report->Errors().Text(), "Memo1: Field not found: qdzDBDataset1.\"AD_NADA\"\r\n");
  EXPECT_EQ(Data->GetDisplayText("AD_NADA"), "Field not found: qdzDBDataset1.\"AD_NADA\"");
  Report->DataSets()->Finalize();
}

TEST_F(DBDataSetTest, AliasesNameTheVisibleFieldsAndADashHidesOne) {
  // Each line is field=alias. Once aliases are given, the list shows only what they name: of the
  // eight fields, AD_VALOR is visible, AD_SERIE is hidden by its dash and the other six are left
  // out.
  Data->FieldAliases().SetText("AD_VALOR=Valor\r\n-AD_SERIE=Serie\r\n");
  TStringList list;
  Data->GetFieldList(list);
  EXPECT_EQ(list.Text(), "Valor\r\n");
  EXPECT_EQ(Data->FieldsCount(), 1);
  // GetAlias goes from field to alias and ConvertAlias back, both ignoring case. A name without an
  // alias comes back unchanged.
  EXPECT_EQ(Data->GetAlias("ad_valor"), "Valor");
  EXPECT_EQ(Data->ConvertAlias("VALOR"), "AD_VALOR");
  EXPECT_EQ(Data->ConvertAlias("Outro"), "Outro");
  Report->DataSets()->Initialize();
  Data->First();
  EXPECT_EQ(Data->GetValue("Valor").AsCurrency(), Currency::FromDouble(10.5));
  // The alias of a hidden field does not resolve; it reads as Null and adds one error line like an
  // unknown field.
  EXPECT_TRUE(VarIsNull(Data->GetValue("Serie")));
  EXPECT_EQ(Report->Errors().Count(), 1);
  Report->DataSets()->Finalize();
}

TEST_F(DBDataSetTest, AClosedTableShowsTheReferenceText) {
  Table->Close();
  EXPECT_EQ(Data->GetDisplayText("AD_VALOR"), "qdzDBDataset1.\"AD_VALOR\"");
}

TEST_F(DBDataSetTest, BlobsGoIntoLinesOrStreams) {
  Report->DataSets()->Initialize();
  Data->First();
  TqdzWideStrings lines;
  Data->AssignBlobTo("AD_XML", &lines);
  // The line break at the end comes from the string list, which closes each line in Text; the memo
  // itself has none.
  EXPECT_EQ(lines.Text(), "<nfe>\xC3\xA7</nfe>\r\n");
  TqdzWideStrings none;
  // Only text goes into lines: the binary blob leaves the list empty.
  Data->AssignBlobTo("AD_BLOB", &none);
  EXPECT_EQ(none.Count(), 0);
  TMemoryStream stream;
  // Bytes already in the stream stay and the blob is added after them. The position is then back
  // at 0, so reading gives 2 + 3 = 5 bytes.
  stream.WriteBytes("xx");
  Data->AssignBlobTo("AD_BLOB", &stream);
  EXPECT_EQ(stream.Position(), 0);
  EXPECT_EQ(stream.ReadToEnd(), std::string("xxb\0y", 5));
  Report->DataSets()->Finalize();
}

TEST_F(DBDataSetTest, ARangeFromTheCurrentRowToItselfIsOneRowAndThePositionComesBack) {
  Table->Next();
  Data->SetRangeBegin(rbCurrent);
  Data->SetRangeEnd(reCurrent);
  Report->DataSets()->Initialize();
  EXPECT_EQ(RowsOf(*Data), 1);
  EXPECT_EQ(VarToStr(Data->GetValue("AD_SERIE")), "2");
  // Moves the table away from row 2 so that Finalize has something to restore; the position it
  // returns to is the one found at Initialize.
  Table->Last();
  Report->DataSets()->Finalize();
  EXPECT_EQ(Table->FieldByName("AD_SERIE")->AsString(), "2");
}

TEST_F(DBDataSetTest, TheTablesOwnHooksAreChainedDuringARunAndGivenBack) {
  std::vector<std::string> log;
  // The table is already open from SetUp, so that first opening is not in the log. The hooks must
  // be set before Initialize, which chains onto them.
  Table->AfterOpen = [&log](TFDMemTable&) { log.push_back("open"); };
  Table->BeforeClose = [&log](TFDMemTable&) { log.push_back("close"); };
  Data->SetCloseDataSource(true);
  Report->DataSets()->Initialize();
  EXPECT_EQ(RowsOf(*Data), 3);
  // Closing the table behind the dataset's back also ends its initialized state, which it learns
  // through the chained hook.
  Table->Close();
  EXPECT_FALSE(Data->Initialized());
  // The next read opens it again, with its field list rebuilt.
  EXPECT_TRUE(VarIsNull(Data->GetValue("AD_SERIE")));
  EXPECT_EQ(Report->Errors().Count(), 0);
  Report->DataSets()->Finalize();
  EXPECT_FALSE(Table->Active());
  // The entries come in turn from the explicit Close, the read that reopened the table, and
  // Finalize, which closes it because SetCloseDataSource is on.
  EXPECT_EQ(log, (std::vector<std::string>{"close", "open", "close"}));
  Table->Open();
  EXPECT_EQ(log.back(), "open");
}

TEST_F(DBDataSetTest, WithoutATableTheRunStopsWithTheComponentsName) {
  Data->SetDataSet(nullptr);
  EXPECT_EQ(test::MessageOf([&] { Report->DataSets()->Initialize(); }),
            "DataSet qdzDBDataset1 is not connected to data");
}

TEST_F(DBDataSetTest, AFreedTableOrSourceIsForgotten) {
  // The source is local and dies when the body ends, before TearDown frees the dataset, so the
  // dataset has to drop its pointer to it by then.
  TDataSource source;
  source.SetDataSet(Table.get());
  Data->SetDataSource(&source);
  // Setting a source clears the direct table reference. GetDataSet still finds the table by going
  // through the source.
  EXPECT_EQ(Data->DataSet(), nullptr);
  EXPECT_EQ(Data->GetDataSet(), Table.get());
  Report->DataSets()->Initialize();
  EXPECT_EQ(RowsOf(*Data), 3);
  // Freed in the middle of a run on purpose: the dataset must forget the table, and Finalize must
  // then cope with having none.
  Table.reset();
  EXPECT_EQ(Data->GetDataSet(), nullptr);
  EXPECT_EQ(Data->DS(), nullptr);
  Report->DataSets()->Finalize();
  // Clearing the table does not clear the source; only the setting of a source affects the other
  // reference.
  Data->SetDataSet(nullptr);
  EXPECT_EQ(Data->DataSource(), &source);
}

}  // namespace
}  // namespace quil
