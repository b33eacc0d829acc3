#pragma once
// The month report of the main window: the report qdzReport1 with the
// month's template and its dataset qdzDBDataset1 over the rows the
// download selects. Made once the report start-up has run, since every
// report takes its engine and store from it.
#include <memory>
#include <string>
#include <string_view>

#include "app/DownloadServices.h"

namespace quil {

class TqdzReport;
class TqdzDBDataset;

namespace app {

// The month's template, report XML compiled into the program.
std::string_view ModeloRelatorioDoMes();

class TRelatorioDoMes : public IMonthReport {
public:
  // Loads the month's template into qdzReport1; a template the engine
  // cannot read raises with its message.
  TRelatorioDoMes();
  ~TRelatorioDoMes() override;

  void SetVariable(const std::string& Name, const std::string& Value) override;
  // Binds qdzDBDataset1 to Rows, clears the earlier pages, prepares and
  // shows the preview until it closes.
  void ShowReport(TFDMemTable& Rows) override;

  TqdzReport& qdzReport1() { return *FReport; }
  TqdzDBDataset& qdzDBDataset1() { return *FDataSet; }

private:
  // The dataset first: the template finds it by its name as it loads.
  std::unique_ptr<TqdzDBDataset> FDataSet;
  std::unique_ptr<TqdzReport> FReport;
};

}  // namespace app
}  // namespace quil
