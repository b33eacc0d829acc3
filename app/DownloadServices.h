#pragma once
// What the download hands the invoices to. The main window loads them into
// its own NF-e component unless another collection is plugged in; the month
// report that prints them is plugged in from outside, and without one the
// download writes the files, totals the invoices and builds the coupon
// summary only.
#include <string>

namespace quil {

class TFDMemTable;

namespace app {

// The document collection of the month's invoices.
class IInvoiceLoader {
public:
  virtual ~IInvoiceLoader() = default;
  // Empties the collection.
  virtual void Clear() = 0;
  // Loads the invoices of one downloaded file into the collection, as
  // stored (no document is written again). A file that cannot be read
  // raises with the reader's message, and one without an invoice with
  // its own; none of its documents stays in the collection, those loaded
  // before stay.
  virtual void LoadFromFile(const std::string& Path) = 0;
};

// The month report of the invoices.
class IMonthReport {
public:
  virtual ~IMonthReport() = default;
  // Sets a report variable; Value is an expression (quoted text), or a
  // text holding a line break, which stands as it is.
  virtual void SetVariable(const std::string& Name, const std::string& Value) = 0;
  // Prepares the report over Rows (earlier pages cleared) and shows it
  // until its preview closes.
  virtual void ShowReport(TFDMemTable& Rows) = 0;
};

}  // namespace app
}  // namespace quil
