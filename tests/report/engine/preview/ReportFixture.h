#pragma once
// A report with a recording store and an A4 page with margins of 10 mm, for the preview's
// windows, made where the model's declarations are seen (they and the
// user interface's name the mouse buttons alike, so no test file includes
// both). The report's settings file lies in a folder of its own.
#include <memory>

namespace quil {
class TqdzReport;
class TqdzReportPage;
}  // namespace quil

namespace quil::test {

class ReportFixture {
public:
  ReportFixture();
  ~ReportFixture();
  ReportFixture(const ReportFixture&) = delete;
  ReportFixture& operator=(const ReportFixture&) = delete;

  TqdzReport& Report();
  TqdzReportPage& Page();
  // The page the store's preview shows, counted from 1.
  void SetPreviewPage(int Page);
  // Writes the unit of lengths into the report's settings file.
  void SetUnits(int Units);

private:
  struct Parts;
  std::unique_ptr<Parts> FParts;
};

}  // namespace quil::test
