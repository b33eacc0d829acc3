#pragma once
// What the download hands the invoices to. The document collection that
// loads them and the month report that totals and prints them are plugged
// into the main window from outside; without them the download writes the
// files and builds the coupon summary only.
#include <string>

namespace quil {

class TStrings;
class TFDMemTable;

namespace app {

// The document collection of the month's invoices.
class IInvoiceLoader {
public:
  virtual ~IInvoiceLoader() = default;
  // Empties the collection.
  virtual void Clear() = 0;
  // Loads the invoices of one downloaded file into the collection, as
  // stored (no document is written again).
  virtual void LoadFromFile(const std::string& Path) = 0;
};

// The month report of the invoices.
class IMonthReport {
public:
  virtual ~IMonthReport() = default;
  // The totals per CFOP of the collection's items, one formatted line per
  // CFOP, into Dest (emptied first).
  virtual void CfopTotals(TStrings& Dest) = 0;
  // Sets a report variable; Value is an expression (quoted text).
  virtual void SetVariable(const std::string& Name, const std::string& Value) = 0;
  // Prepares the report over Rows (earlier pages cleared) and shows it
  // until its preview closes.
  virtual void ShowReport(TFDMemTable& Rows) = 0;
};

}  // namespace app
}  // namespace quil
