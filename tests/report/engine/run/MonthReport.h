// The month-shaped report: an A4 page with 10 mm margins, a page header
// with a title and column captions, five formatted memos over the rows of
// a month's sales, and a footer with their total and a note of three lines.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/runtime/DateTime.h"
#include "tests/report/engine/run/EngineFixture.h"

namespace quil::test {

class MonthReport : public EngineFixture {
public:
  static constexpr double kHeaderHeight = 40;
  static constexpr double kRowHeight = 20;
  static constexpr double kFooterHeight = 60;
  static constexpr const char* kTitle = "Relatório mensal de vendas";

  // The amount of row I in cents: spread over the whole range of the
  // format, thousands included.
  static int64_t Cents(int I) { return (static_cast<int64_t>(I) * 7919 + 13) % 250000 + 100; }
  static std::string Amount(int64_t Cents) {
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(Cents / 100),
                  static_cast<long long>(Cents % 100));
    return text;
  }
  static std::string Customer(int I) {
    char text[32];
    std::snprintf(text, sizeof text, "Cliente %03d", I);
    return text;
  }

  void AddMonthRows(int Count) {
    for (int i = 1; i <= Count; ++i) {
      Table->Append();
      Table->FieldByName("AD_GRUPO")->SetAsString("M");
      Table->FieldByName("AD_NOME")->SetAsString(Customer(i));
      Table->FieldByName("AD_VALOR")->SetAsCurrency(Currency::FromRaw(Cents(i) * 100));
      Table->FieldByName("AD_DATA")->SetAsDateTime(EncodeDate(2026, 11, 1 + (i - 1) % 30));
      Table->FieldByName("AD_DOC")->SetAsInteger(4000 + i);
      Table->FieldByName("AD_QTD")->SetAsFloat(i * 1.25);
      Table->Post();
    }
  }

  void BuildMonthTemplate() {
    auto* header = Band<TqdzPageHeader>("PageHeader1", 0, kHeaderHeight);
    Memo(header, "Memo1", kTitle, 0, 400)->SetHeight(20);
    const std::vector<std::pair<std::string, double>> captions = {
        {"Data", 0}, {"Documento", 90}, {"Cliente", 180}, {"Quantidade", 420}, {"Valor", 560}};
    int n = 2;
    for (const auto& [caption, left] : captions) {
      TqdzMemoView* memo = Memo(header, "Memo" + std::to_string(n++), caption, left, 90);
      memo->SetTop(20);
      memo->SetHeight(18);
    }
    Master = Band<TqdzMasterData>("MasterData1", 60, kRowHeight);
    Master->SetDataSet(Data);
    Formatted(Memo(Master, "Memo10", "[<qdzDBDataset1.\"AD_DATA\">]", 0, 90), TqdzFormatKind::fkDateTime, "dd/mm/yyyy");
    Formatted(Memo(Master, "Memo11", "[<qdzDBDataset1.\"AD_DOC\">]", 90, 90), TqdzFormatKind::fkNumeric, "000000");
    Memo(Master, "Memo12", "[<qdzDBDataset1.\"AD_NOME\">]", 180, 240);
    Formatted(Memo(Master, "Memo13", "[<qdzDBDataset1.\"AD_QTD\">]", 420, 130), TqdzFormatKind::fkNumeric, "#,##0.000");
    Money(Memo(Master, "Memo14", "[<qdzDBDataset1.\"AD_VALOR\">]", 560, 130));
    auto* footer = Band<TqdzFooter>("Footer1", 100, kFooterHeight);
    Money(Memo(footer, "Memo20", "[SUM(<qdzDBDataset1.\"AD_VALOR\">,MasterData1)]", 560, 130));
    TqdzMemoView* note = Memo(footer, "Memo21", "Total do mês\r\nConferido por: Joana\r\nAssinatura: ________", 0, 400);
    note->SetHeight(54);
  }

  // Pages the rows and the footer take: a header on every page.
  static int ExpectedPages(int Rows) {
    const double printable = 297 * qdzUnitsPerMM - 10 * qdzUnitsPerMM - 10 * qdzUnitsPerMM;
    const int perPage = static_cast<int>(std::floor((printable - kHeaderHeight) / kRowHeight));
    const int pages = (Rows + perPage - 1) / perPage;
    const int last = Rows - (pages - 1) * perPage;
    return kHeaderHeight + last * kRowHeight + kFooterHeight <= printable ? pages : pages + 1;
  }

  // The total of the rows as python3's decimal sums them, written as
  // "###,##0.00" writes it in Brazil.
  static std::string OracleTotal(int Rows) {
    std::string command =
        "/usr/bin/python3 -c 'import sys, decimal; t = sum(decimal.Decimal(a) for a in sys.argv[1:]); "
        "print(f\"{t:,.2f}\".translate(str.maketrans(\",.\", \".,\")))'";
    for (int i = 1; i <= Rows; ++i) command += " " + Amount(Cents(i));
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
      ::pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
  }

  TqdzMasterData* Master = nullptr;
  // Beside the test's temporary folder, which takes the place of the
  // system's: what the test writes itself stays out of it.
  TempDir Work{Temp.Path().parent_path()};
};

}  // namespace quil::test
