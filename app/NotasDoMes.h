#pragma once
// The month's invoices in the main window's NF-e component: the collection
// the download clears at each click and loads every invoice file into.
#include <string>

#include "app/DownloadServices.h"

namespace quil {

class TQuilNFe;

namespace app {

class TNotasDoMes : public IInvoiceLoader {
public:
  explicit TNotasDoMes(TQuilNFe& QuilNFe) : FQuilNFe(QuilNFe) {}

  void Clear() override;
  // A document the reader refuses takes the file's other documents out of
  // the collection with it: the totals count whole files only. A file
  // without an invoice raises too, naming what it holds.
  void LoadFromFile(const std::string& Path) override;

private:
  TQuilNFe& FQuilNFe;
};

}  // namespace app
}  // namespace quil
