#include "app/RelatorioDoMes.h"

#include "foundation/runtime/Streams.h"
#include "report/engine/model/DBDataSet.h"
#include "report/engine/model/Report.h"
#include "report/engine/model/Variables.h"

namespace quil::app {

TRelatorioDoMes::TRelatorioDoMes() : FDataSet(std::make_unique<TqdzDBDataset>()) {
  FDataSet->SetName("qdzDBDataset1");
  FDataSet->SetUserName("qdzDBDataset1");
  FReport = std::make_unique<TqdzReport>();
  FReport->SetName("qdzReport1");
  TStringStream modelo{std::string(ModeloRelatorioDoMes())};
  FReport->LoadFromStream(modelo);
}

TRelatorioDoMes::~TRelatorioDoMes() {
  // The report lets go of the dataset before the dataset goes.
  FReport.reset();
  FDataSet.reset();
}

void TRelatorioDoMes::SetVariable(const std::string& Name, const std::string& Value) {
  FReport->Variables()->SetVariable(Name, Variant(Value));
}

void TRelatorioDoMes::ShowReport(TFDMemTable& Rows) {
  FDataSet->SetDataSet(&Rows);
  // The rows belong to the main window: the dataset never outlives its
  // hold on them, however the report ends.
  try {
    FReport->ShowReport(true);
  } catch (...) {
    FDataSet->SetDataSet(nullptr);
    throw;
  }
  FDataSet->SetDataSet(nullptr);
}

}  // namespace quil::app
