// Loading a month of downloaded invoice files into the document collection
// (read the file, decode it, cut it into documents, read each into a new
// item the collection keeps) against the NF-e reader alone, given the same
// work around it: it reads the same files and keeps the models it fills
// until the next call, as the collection keeps its items. Both sides are
// ours, so the ratio is what decoding, cutting and the collection's items
// cost. The files are the stand-in server's demo invoices of March 2021,
// written as the download writes them. The target: these keep at least 80%
// of the reader's throughput (a time ratio of at most 1.25).
//
// The reader on texts read beforehand, each model freed before the next, is
// shown beside it, without a target: against it the ratio also counts the
// file calls and the fresh pages of the invoices kept, which on a virtual
// machine can cost a quarter of the reader's own time.
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "bench/Harness.h"
#include "bench/ReadInvoices.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/StringList.h"
#include "nfe/component/QuilNFe.h"
#include "server/CloudDatabase.h"
#include "server/DemoDatabase.h"
#include "xml/QuilLibXml2.h"

namespace {

using namespace quil::bench;

const std::string MonthCase = "month";

// The month's invoice files, as the download writes them: the stored text,
// every line ended by CR LF.
void WriteMonth() {
  const std::string database = ScratchFolder() + "/cloud.db";
  quil::CreateDemoDatabase(database, quil::EncodeDate(2024, 3, 31));
  quil::TCloudDatabase db(database);
  const quil::TCloudDataSet notes =
      db.Select("SELECT AD_NUMERO, AD_XML FROM VOQ_SAD WHERE AD_TIPO='1' AND AD_DATA='2103' ORDER BY LANC");
  if (notes.Rows.empty()) throw std::runtime_error("no demo invoices");
  for (const quil::TCloudRow& row : notes.Rows) {
    quil::TStringList text;
    text.SetText(std::get<std::string>(row[1]));
    WriteCaseFile(MonthCase, std::get<std::string>(row[0]) + ".XML", text.Text());
  }
}

// What the application does at each download: empty, then every file.
TCall LoadFromFile(const std::string& Case) {
  quil::InitLibXml2Interface();
  auto files = std::make_shared<std::vector<std::string>>(CaseFiles(Case));
  auto component = std::make_shared<quil::TQuilNFe>();
  return [files, component] {
    component->NotasFiscais().Clear();
    for (const std::string& file : *files) component->NotasFiscais().LoadFromFile(file, false);
    Keep(component->NotasFiscais().Count());
  };
}

// The reader alone, doing what loading does around it: each file read
// whole, its model kept until the next call.
TCall ReadFilesKeepingModels(const std::string& Case) {
  quil::InitLibXml2Interface();
  auto files = std::make_shared<std::vector<std::string>>(CaseFiles(Case));
  auto kept = std::make_shared<std::vector<std::unique_ptr<quil::TNFe>>>();
  return [files, kept] {
    kept->clear();
    for (const std::string& file : *files) {
      auto nfe = std::make_unique<quil::TNFe>();
      ReadInvoice(*nfe, ReadFile(file));
      kept->push_back(std::move(nfe));
    }
    Keep(kept->size());
  };
}

}  // namespace

int main(int argc, char** argv) {
  Register("load_from_file", LoadFromFile);
  Register("reader_alone", ReadInvoices);
  Register("reader_files_kept", ReadFilesKeepingModels);
  if (const auto code = RunChild(argc, argv)) return *code;
  Initialize(argc, argv);
  WriteMonth();
  TComparison load;
  load.Title = "Loading a month of invoice files into the collection";
  load.Cases = {MonthCase};
  load.Ours = {"LoadFromFile", {Ours("load_from_file")}};
  load.Peers = {{{"TNFeXmlReader alone on the same files, keeping its models (ours too)", {Ours("reader_files_kept")}},
                 1.25,
                 1.25},
                {{"TNFeXmlReader alone on texts read beforehand (ours too)", {Ours("reader_alone")}},
                 std::nullopt,
                 std::nullopt}};
  return Compare({load});
}
