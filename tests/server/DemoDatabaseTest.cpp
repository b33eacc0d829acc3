/*
 * Checks the generated demo database through the same SQL the application sends, comparing column
 * names, kinds and widths, row counts and cell contents with fixed expectations. Most tests query
 * one shared database that is built on first use with 31 March 2024 as its clock; tests about the
 * clock, replacement or planted links build databases of their own. Cells usually pass through one
 * reader that turns strings and integers into text. Where the database cannot vouch for itself,
 * outside tools do: Python's sqlite3 module, an oracle script and xmllint.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "foundation/validators/QuilValidador.h"
#include "server/DemoDatabase.h"
#include "tests/common/FileTraps.h"
#include "tests/common/Oracle.h"
#include "tests/common/TempDir.h"
#include "tests/server/DemoFixture.h"

namespace quil {
namespace {

using test::DemoDatabase;
using test::DemoDatabasePath;
using test::DemoFolder;
using test::MonthQuery;
using test::Quoted;
using test::ReportQuery;
using K = TCloudColumnKind;

// The three numbers rise in this order, Bakery, Market, Wholesale, and the administrator lookup
// relies on it when it compares a list sorted by AD_CNPJ with them.
const std::string Bakery = "47218365000150";     // coupons
const std::string Market = "58193724000189";     // consumer invoices
const std::string Wholesale = "63902417000160";  // invoices
const std::string Accountant = "contador@escritorioexemplo.com.br";

std::vector<std::string> Names(const TCloudDataSet& Data) {
  std::vector<std::string> names;
  for (const TCloudColumn& c : Data.Columns) names.push_back(c.Name);
  return names;
}

// Only strings and integers become text; any other alternative, a double for instance, gives an
// empty string. A test on such a column must look at the variant itself.
std::string Text(const TCloudValue& Value) {
  if (const auto* s = std::get_if<std::string>(&Value)) return *s;
  if (const auto* i = std::get_if<int64_t>(&Value)) return std::to_string(*i);
  return {};
}

// An unknown column records a failure but lets the test go on with an empty string, so a std::stoi
// around the call would then throw. A row past the end throws from at().
std::string Cell(const TCloudDataSet& Data, size_t Row, std::string_view Column) {
  const int index = Data.IndexOf(Column);
  EXPECT_GE(index, 0) << Column;
  return index < 0 ? std::string() : Text(Data.Rows.at(Row).at(static_cast<size_t>(index)));
}

TEST(DemoDatabase, VersionCheckReadsTheNewestBuild) {
  const TCloudDataSet data = DemoDatabase().Select(
      "SELECT AP_CONTEUDO_INT,AP_CONTEUDO_STR,AP_DESCR from VOQ_SADp WHERE AP_PARAMETRO=" + Quoted("P_VERATU"));
  ASSERT_EQ(data.Rows.size(), 1u);
  EXPECT_EQ(Names(data), (std::vector<std::string>{"AP_CONTEUDO_INT", "AP_CONTEUDO_STR", "AP_DESCR"}));
  EXPECT_EQ(data.Columns[0].Kind, K::Integer);
  // Comparing whole TCloudValues checks the alternative held as well as the number: the text "5"
  // would not equal the integer 5.
  EXPECT_EQ(data.Rows[0][0], TCloudValue(int64_t{5}));
  EXPECT_EQ(Cell(data, 0, "AP_DESCR"), "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h");
  EXPECT_TRUE(Cell(data, 0, "AP_CONTEUDO_STR").starts_with("https://"));
}

TEST(DemoDatabase, UserLookupGivesTheCnpjsOfAnAddress) {
  const struct {
    std::string email;
    std::vector<std::string> cnpjs;
  } cases[] = {
      {Accountant, {Bakery, Market}},
      {"fiscal@distribuidoradavila.com.br", {Wholesale}},
      {"nobody@exemplo.com.br", {}},
      {"o'brien@exemplo.com.br", {}},
  };
  for (const auto& c : cases) {
    const TCloudDataSet data = DemoDatabase().Select("SELECT * FROM VOQ_SADu WHERE AU_EMAIL =" + Quoted(c.email));
    const int column = data.IndexOf("AU_CNPJ");
    // The column must be there even for an address without rows, since the metadata is checked
    // before any row is read.
    ASSERT_GE(column, 0);
    EXPECT_EQ(data.Columns[static_cast<size_t>(column)].Kind, K::FixedChar);
    EXPECT_EQ(data.Columns[static_cast<size_t>(column)].Size, 14);
    std::vector<std::string> cnpjs;
    for (size_t r = 0; r < data.Rows.size(); ++r) cnpjs.push_back(Cell(data, r, "AU_CNPJ"));
    EXPECT_EQ(cnpjs, c.cnpjs) << c.email;
  }
}

TEST(DemoDatabase, AdministratorLookupListsEveryCnpjWithDocuments) {
  const TCloudDataSet data =
      DemoDatabase().Select("SELECT AD_CNPJ AS AU_CNPJ FROM VOQ_SAD GROUP BY AD_CNPJ ORDER BY AD_CNPJ");
  EXPECT_EQ(Names(data), std::vector<std::string>{"AU_CNPJ"});
  // The fixed-width kind has to survive the alias: AD_CNPJ comes back under the name AU_CNPJ and
  // is still FixedChar.
  EXPECT_EQ(data.Columns[0].Kind, K::FixedChar);
  std::vector<std::string> cnpjs;
  for (size_t r = 0; r < data.Rows.size(); ++r) cnpjs.push_back(Cell(data, r, "AU_CNPJ"));
  EXPECT_EQ(cnpjs, (std::vector<std::string>{Bakery, Market, Wholesale}));
}

TEST(DemoDatabase, CompanyListingGroupsRepeatedRegistrations) {
  // Four values are asked for and three match; "xx" belongs to no company and must simply drop out
  // of the result.
  const std::string list = Quoted("xx") + "," + Quoted(Bakery) + "," + Quoted(Market) + "," + Quoted("71456283000129");
  const TCloudDataSet data = DemoDatabase().Select("SELECT M00_FANT,M00_CNPJ FROM M00 where M00_CNPJ IN(" + list +
                                                   ")  GROUP BY M00_FANT,M00_CNPJ");
  EXPECT_EQ(Names(data), (std::vector<std::string>{"M00_FANT", "M00_CNPJ"}));
  std::map<std::string, std::string> companies;
  for (size_t r = 0; r < data.Rows.size(); ++r) companies[Cell(data, r, "M00_CNPJ")] = Cell(data, r, "M00_FANT");
  // Counted on the rows because the map would hide a company listed twice: a repeated CNPJ
  // overwrites its own entry.
  EXPECT_EQ(data.Rows.size(), 3u);
  EXPECT_EQ(companies[Bakery], "Padaria São João");
  EXPECT_EQ(companies[Market], "Mercado Bom Preço");
  EXPECT_EQ(companies["71456283000129"], "Lanchonete Pé de Moleque");

  const TCloudDataSet none = DemoDatabase().Select("SELECT M00_FANT,M00_CNPJ FROM M00 where M00_CNPJ IN(" +
                                                   Quoted("xx") + ")  GROUP BY M00_FANT,M00_CNPJ");
  // A listing that matches nothing still describes its columns.
  EXPECT_EQ(Names(none), (std::vector<std::string>{"M00_FANT", "M00_CNPJ"}));
  EXPECT_TRUE(none.Rows.empty());
}

TEST(DemoDatabase, CountsPerCompanyAndMonth) {
  // Bakery's 30 in 2102 is its usual 26 coupons plus four invoices. The zeros cover a month that
  // was never filled (2312) and a company that is registered but has no documents there.
  const struct {
    std::string cnpj, month;
    int64_t count;
  } cases[] = {
      {Bakery, "2101", 26}, {Market, "2102", 18},          {Wholesale, "2103", 12},
      {Bakery, "2402", 26}, {Market, "2403", 18},          {Wholesale, "2402", 12},
      {Bakery, "2312", 0},  {"71456283000129", "2403", 0}, {Bakery, "2102", 30},
  };
  for (const auto& c : cases) {
    const TCloudDataSet data =
        DemoDatabase().Select("SELECT COUNT(*) AS QuantidadeDeRegistros FROM VOQ_SAD where AD_CNPJ=" + Quoted(c.cnpj) +
                              " AND AD_DATA=" + Quoted(c.month));
    EXPECT_EQ(Names(data), std::vector<std::string>{"QuantidadeDeRegistros"});
    // COUNT without GROUP BY gives one row even when nothing matches, so a zero arrives as a value
    // and not as an empty result.
    ASSERT_EQ(data.Rows.size(), 1u);
    EXPECT_EQ(data.Rows[0][0], TCloudValue(c.count)) << c.cnpj << " " << c.month;
  }
}

TEST(DemoDatabase, MonthQueryGivesEveryColumnWithTheApplicationsWidths) {
  const TCloudDataSet data = DemoDatabase().Select(MonthQuery(Bakery, "2101"));
  const struct {
    const char* name;
    K kind;
    int size;
  } expected[] = {
      {"LANC", K::AutoInc, 0},         {"AD_CNPJ", K::FixedChar, 14},   {"AD_DATA", K::FixedChar, 10},
      {"AD_VALOR", K::Single, 0},      {"AD_NUMERO", K::FixedChar, 50}, {"AD_XML", K::Blob, 0},
      {"AD_BAIXADO", K::FixedChar, 1}, {"AD_ID", K::Integer, 0},        {"AD_NUMEROCFE", K::FixedChar, 10},
      {"AD_SERIE", K::FixedChar, 3},   {"AD_TIPO", K::FixedChar, 1},    {"AD_EMISSAO", K::FixedChar, 10},
      {"X_NUMERO", K::String, 6},
  };
  // Must stop the test on a mismatch, because the loop below indexes the expected table by the
  // result's column count.
  ASSERT_EQ(data.Columns.size(), std::size(expected));
  for (size_t i = 0; i < data.Columns.size(); ++i) {
    EXPECT_EQ(data.Columns[i].Name, expected[i].name);
    EXPECT_EQ(data.Columns[i].Kind, expected[i].kind) << expected[i].name;
    EXPECT_EQ(data.Columns[i].Size, expected[i].size) << expected[i].name;
  }
  ASSERT_EQ(data.Rows.size(), 26u);
  for (size_t r = 0; r < data.Rows.size(); ++r) {
    // The six characters before the last ten name the document's number.
    const std::string number = Cell(data, r, "AD_NUMEROCFE");
    // Compared as integers so that leading zeros on either side make no difference.
    EXPECT_EQ(std::stoi(Cell(data, r, "X_NUMERO")), std::stoi(number));
    EXPECT_EQ(Cell(data, r, "AD_DATA"), "2101");
    EXPECT_EQ(Cell(data, r, "AD_EMISSAO").substr(0, 6), "202101");
    EXPECT_EQ(Cell(data, r, "AD_TIPO"), "2");
    // Position 3 is AD_VALOR in the order checked above. It is read straight from the row because
    // Text gives an empty string for a double.
    EXPECT_TRUE(std::holds_alternative<double>(data.Rows[r][3]));
  }
}

TEST(DemoDatabase, InvoiceNumbersAreTheLastSixOfTheirNumberInTheKey) {
  for (const std::string& cnpj : {Market, Wholesale}) {
    const TCloudDataSet data = DemoDatabase().Select(MonthQuery(cnpj, "2101"));
    ASSERT_FALSE(data.Rows.empty());
    for (size_t r = 0; r < data.Rows.size(); ++r) {
      EXPECT_EQ(Cell(data, r, "AD_TIPO"), "1");
      // X_NUMERO holds six characters while an invoice number may have more digits, so only the
      // remainder can agree: 1234567 would show as 234567.
      EXPECT_EQ(std::stoi(Cell(data, r, "X_NUMERO")), std::stoi(Cell(data, r, "AD_NUMEROCFE")) % 1000000);
    }
  }
}

TEST(DemoDatabase, ReportRowsFollowTheNumbersAsIntegers) {
  for (const std::string& cnpj : {Market, Wholesale}) {
    const TCloudDataSet data = DemoDatabase().Select(ReportQuery(cnpj, "2101"));
    std::vector<int> numbers;
    std::vector<std::string> texts;
    for (size_t r = 0; r < data.Rows.size(); ++r) {
      numbers.push_back(std::stoi(Cell(data, r, "AD_NUMEROCFE")));
      texts.push_back(Cell(data, r, "AD_NUMEROCFE"));
    }
    // The two checks work as a pair. With 99 followed by 100 the integers are in order but the
    // texts are not, since "100" sorts before "99"; an ORDER BY that ignored the CAST would
    // therefore fail here.
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << cnpj;
    EXPECT_FALSE(std::is_sorted(texts.begin(), texts.end())) << cnpj << ": the month crosses a power of ten";
    EXPECT_EQ(data.IndexOf("X_NUMERO"), -1);
  }
}

TEST(DemoDatabase, CouponMonthsHaveAGapARestartAndACancellation) {
  const TCloudDataSet data = DemoDatabase().Select(MonthQuery(Bakery, "2102"));
  std::vector<int> numbers;
  int cancellations = 0;
  for (size_t r = 0; r < data.Rows.size(); ++r) {
    if (Cell(data, r, "AD_TIPO") == "1") continue;  // the month's invoices are numbered apart
    numbers.push_back(std::stoi(Cell(data, r, "AD_NUMEROCFE")));
    const std::string name = Cell(data, r, "AD_NUMERO");
    if (name.find("CFeC") == std::string::npos) continue;
    ++cancellations;
    // The summary cuts the cancelled number out of the raw text.
    const std::string xml = Cell(data, r, "AD_XML");
    // The offset counts from the start of "chCanc=": 7 characters for that, 1 for the quote, 3 for
    // the CFe prefix and 31 key digits make 42, and the next six digits are the cancelled coupon's
    // number.
    const std::string cancelled = xml.substr(xml.find("chCanc=") + 42, 6);
    bool before = false;
    // Only rows ahead of the cancellation count, so the cancelled number has to appear earlier in
    // the month's own order.
    for (size_t p = 0; p < r; ++p) before |= std::stoi(Cell(data, p, "AD_NUMEROCFE")) == std::stoi(cancelled);
    EXPECT_TRUE(before) << "cancels " << cancelled;
  }
  EXPECT_EQ(cancellations, 1);
  ASSERT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
  // Differences between neighbouring coupon numbers: 10 followed by 13 is a step of 3, with 11 and
  // 12 missing. The restart is a jump forward of 200 or more, not a return to 1, which is why the
  // numbers can still be required to be sorted.
  std::vector<int> steps;
  for (size_t i = 1; i < numbers.size(); ++i) steps.push_back(numbers[i] - numbers[i - 1]);
  EXPECT_EQ(std::count(steps.begin(), steps.end(), 3), 1) << "two numbers missing";
  EXPECT_EQ(std::count_if(steps.begin(), steps.end(), [](int s) { return s >= 200; }), 1) << "one restart";
}

// February 2021 of the coupon issuer holds four NF-e invoices to businesses
// among its coupons, stored as they were issued: a coupon first, an invoice
// last, and coupons after the first invoice.
TEST(DemoDatabase, OneMonthMixesInvoicesAndCoupons) {
  const TCloudDataSet data = DemoDatabase().Select(MonthQuery(Bakery, "2102"));
  std::string types;
  for (size_t r = 0; r < data.Rows.size(); ++r) {
    types += Cell(data, r, "AD_TIPO");
    if (types.back() != '1') continue;
    EXPECT_TRUE(Cell(data, r, "AD_NUMERO").starts_with("NFe")) << r;
    // The count includes the row just appended, so the invoices must be numbered "1" to "4" in row
    // order, without padding.
    EXPECT_EQ(Cell(data, r, "AD_NUMEROCFE"), std::to_string(std::count(types.begin(), types.end(), '1')));
  }
  EXPECT_EQ(std::count(types.begin(), types.end(), '1'), 4) << types;
  EXPECT_EQ(std::count(types.begin(), types.end(), '2'), 26) << types;
  EXPECT_EQ(types.front(), '2') << types;
  EXPECT_EQ(types.back(), '1') << types;
  // Searches for a coupon from the first invoice onwards. Without any invoice the inner find gives
  // npos, the outer one finds nothing, and the check fails as it should.
  EXPECT_NE(types.find('2', types.find('1')), std::string::npos) << types;
  // The other months of the issuer hold coupons only.
  for (const char* month : {"2101", "2103", "2402", "2403"}) {
    const TCloudDataSet other = DemoDatabase().Select(MonthQuery(Bakery, month));
    for (size_t r = 0; r < other.Rows.size(); ++r) EXPECT_EQ(Cell(other, r, "AD_TIPO"), "2") << month;
  }
}

TEST(DemoDatabase, DocumentsKeepTheirUtf8Bytes) {
  const TCloudDataSet data = DemoDatabase().Select(MonthQuery(Bakery, "2101"));
  const std::string xml = Cell(data, 0, "AD_XML");
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFe>"));
  // The bytes C3 A3 are "ã" in UTF-8. The "o" after them is no hexadecimal digit, so it ends the
  // escape.
  EXPECT_NE(xml.find("<xFant>Padaria S\xC3\xA3o Jo\xC3\xA3o</xFant>"), std::string::npos);
  // Reads the same row by its LANC without going through TCloudDatabase. Writing to stdout.buffer
  // takes bytes, so the script works only if the column is stored as a blob.
  const std::string oracle = test::RunPython(
                                 "import sqlite3,sys\n"
                                 "sys.stdout.buffer.write(sqlite3.connect(sys.argv[1]).execute(\n"
                                 "    'SELECT AD_XML FROM VOQ_SAD WHERE LANC=' + sys.argv[2]).fetchone()[0])\n",
                                 {DemoDatabasePath(), Cell(data, 0, "LANC")})
                                 .Output;
  EXPECT_EQ(xml, oracle);
}

TEST(DemoDatabase, EveryInvoiceValidatesAgainstTheSchema) {
  const TCloudDataSet data = DemoDatabase().Select("SELECT AD_NUMERO, AD_XML FROM VOQ_SAD WHERE AD_TIPO = '1'");
  // Keeps a nearly empty selection from passing the schema check with little to validate.
  ASSERT_GT(data.Rows.size(), 100u);
  std::string files;
  for (size_t r = 0; r < data.Rows.size(); ++r) {
    // The paths are joined with spaces into one shell command, so AD_NUMERO must hold no spaces or
    // shell characters.
    const std::string file = DemoFolder().File(Cell(data, r, "AD_NUMERO") + ".xml");
    std::ofstream(file, std::ios::binary) << Cell(data, r, "AD_XML");
    files += " " + file;
  }
  const test::RunResult xmllint = test::RunShell(
      "xmllint --noout --schema " QUIL_DATA_DIR "/nfe-schemas/PL_009_V4/procNFe_v4.00.xsd" + files + " 2>&1");
  const std::string& out = xmllint.Output;
  EXPECT_EQ(xmllint.ExitStatus, 0) << out;
  // xmllint reports one line per valid file, on stderr, hence the redirection. Any further
  // diagnostic, or a file left out, upsets the count.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), static_cast<long>(data.Rows.size())) << out;
}

TEST(DemoDatabase, TaxNumbersKeysAndTotalsPassAnIndependentCheck) {
  // python-stdnum for the CNPJs, Python's own parsers for the rest.
  const std::string out =
      test::RunShell("/usr/bin/python3 " QUIL_SOURCE_DIR "/tests/server/demo_oracle.py " + DemoDatabasePath() + " 2>&1")
          .Output;
  EXPECT_EQ(out, "OK\n");
  // An empty string is ValidarCNPJ's answer for a valid number.
  for (const std::string& cnpj : {Bakery, Market, Wholesale}) EXPECT_EQ(ValidarCNPJ(cnpj), "") << cnpj;
}

TEST(DemoDatabase, ReferenceMonthsNeverDependOnTheClock) {
  const std::string other = DemoFolder().File("other.db");
  CreateDemoDatabase(other, EncodeDate(2030, 1, 15));
  TCloudDatabase later(other);
  const std::string sql = "SELECT * FROM VOQ_SAD WHERE AD_DATA IN ('2101','2102','2103') ORDER BY LANC";
  const TCloudDataSet a = DemoDatabase().Select(sql), b = later.Select(sql);
  // Three months of 26, 18 and 12 documents make 168, and the four invoices of 2102 bring the
  // total to 172.
  EXPECT_EQ(a.Rows.size(), 3u * (26 + 18 + 12) + 4);
  // The rows compare position by position, LANC included, so the identifiers of the reference
  // months must not shift with the clock either.
  EXPECT_EQ(a.Rows, b.Rows);
  // The clock's month and the one before, across a year's end.
  const TCloudDataSet months = later.Select("SELECT AD_DATA, MAX(AD_EMISSAO) FROM VOQ_SAD GROUP BY AD_DATA");
  std::map<std::string, std::string> latest;
  for (size_t r = 0; r < months.Rows.size(); ++r) latest[Text(months.Rows[r][0])] = Text(months.Rows[r][1]);
  // Three reference months plus 2912 and 3001. AD_EMISSAO is year, month and day as text, so MAX
  // and the comparisons below follow the calendar.
  EXPECT_EQ(latest.size(), 5u);
  EXPECT_LE(latest["3001"], "20300115");
  EXPECT_GE(latest["2912"], "20291201");
}

TEST(DemoDatabase, MonthsOfTheClock) {
  // The three months of 2021 come first, then the month before today in full and today's month up
  // to today. A month already among the three is not repeated: 10 February 2021 adds nothing, and
  // 1 April 2021 adds only April with last day 1, March being there already.
  const struct {
    TDateTime today;
    std::vector<std::pair<int, int>> months;  // year, last day
  } cases[] = {
      {EncodeDate(2024, 3, 31), {{2021, 31}, {2021, 28}, {2021, 31}, {2024, 29}, {2024, 31}}},
      {EncodeDate(2021, 2, 10), {{2021, 31}, {2021, 28}, {2021, 31}}},
      {EncodeDate(2021, 4, 1), {{2021, 31}, {2021, 28}, {2021, 31}, {2021, 1}}},
      {EncodeDate(2025, 1, 2), {{2021, 31}, {2021, 28}, {2021, 31}, {2024, 31}, {2025, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<int, int>> got;
    for (const TDemoMonth& m : DemoMonths(c.today)) got.emplace_back(m.Year, m.LastDay);
    EXPECT_EQ(got, c.months);
  }
  const std::vector<TDemoMonth> months = DemoMonths(EncodeDate(2025, 1, 2));
  // On 2 January the month before belongs to the previous year, so index 3 is December 2024 and
  // index 4 January 2025.
  EXPECT_EQ(months[3].Month, 12);
  EXPECT_EQ(months[4].Month, 1);
}

TEST(DemoDatabase, CheckDigitHelpers) {
  // Twelve digits go in and fourteen come out. The first weighted sum is 102, which leaves 3
  // modulo 11 and gives 11 - 3 = 8; with that 8 appended the second sum is 120, which leaves 10
  // and gives 1.
  EXPECT_EQ(CnpjWithCheckDigits("112223330001"), "11222333000181");
  // A published NF-e key.
  EXPECT_EQ(AccessKeyWithCheckDigit("4318090692938300016355001000000026100001030"),
            "43180906929383000163550010000000261000010301");
}

TEST(DemoDatabase, ReplacesAnExistingFileWhole) {
  const std::string file = DemoFolder().File("replaced.db");
  // Starting from a file that is no SQLite database shows that the old content is replaced, not
  // opened and added to.
  std::ofstream(file) << "not a database";
  CreateDemoDatabase(file, EncodeDate(2024, 3, 31));
  TCloudDatabase db(file);
  // The totals can be equal because this date is the one the shared database was built with.
  EXPECT_EQ(db.Select("SELECT COUNT(*) FROM VOQ_SAD").Rows[0][0],
            DemoDatabase().Select("SELECT COUNT(*) FROM VOQ_SAD").Rows[0][0]);
  // A missing parent folder is reported as an error, not created.
  EXPECT_THROW(CreateDemoDatabase(DemoFolder().File("no/such/folder/x.db"), EncodeDate(2024, 3, 31)),
               ECloudDatabaseError);
}

// Links under every name the database being built, or a journal beside it,
// could foreseeably take: none is followed nor removed, the file they point
// to keeps its bytes, and the database is made all the same.
TEST(DemoDatabase, APlantedLinkNeverTakesTheDatabaseBeingBuilt) {
  // The target lives in a second folder, so the entries counted below are only the links and
  // whatever the build leaves.
  test::TempDir folder, elsewhere;
  const std::filesystem::path victim = elsewhere.Path() / "alheio";
  test::WriteFile(victim, "de outro");
  std::vector<std::string> planted = test::ForeseeableNames("demo.db.new-", "");
  for (const std::string& journal : test::ForeseeableNames("demo.db.new-", "-journal")) planted.push_back(journal);
  test::PlantLinks(folder.Path(), planted, victim);
  const std::string file = folder.File("demo.db");
  CreateDemoDatabase(file, EncodeDate(2024, 3, 31));
  EXPECT_EQ(test::ReadFile(victim), "de outro");
  for (const std::string& name : planted) EXPECT_TRUE(test::IsLinkTo(folder.Path() / name, victim)) << name;
  // The one extra entry is demo.db itself: no working file or journal may stay behind.
  EXPECT_EQ(test::EntriesOf(folder.Path()).size(), planted.size() + 1);
  TCloudDatabase db(file);
  EXPECT_EQ(db.Select("SELECT COUNT(*) FROM VOQ_SAD").Rows[0][0],
            DemoDatabase().Select("SELECT COUNT(*) FROM VOQ_SAD").Rows[0][0]);
}

}  // namespace
}  // namespace quil
