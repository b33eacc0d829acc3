#pragma once
// The NF-e texts the XML benchmarks read: the six samples of the test data
// and a large invoice made from one of them, written as the cases of the
// harness's scratch folder.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/Harness.h"

namespace quil::bench {

inline const std::vector<std::string> SampleNames = {
    "2017nfe_antiga_v310.xml", "NFe.xml", "nfce.xml", "nfe_4.0.xml", "nfe_layout4.xml", "nfe_layout4_com_prot.xml"};

inline std::string ReadSample(const std::string& Name) {
  return ReadFile(std::string(QUIL_TEST_DATA_DIR) + "/samples/nfe/" + Name);
}

// A large invoice: the sample's single item repeated 990 times with
// distinct nItem.
inline std::string LargeInvoice() {
  const std::string sample = ReadSample("nfe_4.0.xml");
  const std::string_view open = "<det nItem=\"1\">";
  const size_t start = sample.find(open);
  const size_t end = sample.find("</det>", start) + std::string_view("</det>").size();
  if (start == std::string::npos || end < start) throw std::runtime_error("no det element in the sample");
  const std::string itemTail = sample.substr(start + open.size(), end - start - open.size());
  std::string all = sample.substr(0, start);
  for (int i = 1; i <= 990; ++i) all += "<det nItem=\"" + std::to_string(i) + "\">" + itemTail + "\n";
  return all + sample.substr(end);
}

inline const std::string LargeInvoiceCase = "LargeInvoice990";

// The large invoice as its case, and the samples: all six as the case
// "samples", or each as a case of its own.
inline void WriteLargeInvoiceCase() { WriteCaseFile(LargeInvoiceCase, "0.xml", LargeInvoice()); }

inline void WriteSamplesCase() {
  for (size_t i = 0; i < SampleNames.size(); ++i)
    WriteCaseFile("samples", std::to_string(i) + ".xml", ReadSample(SampleNames[i]));
}

inline std::vector<std::string> WriteSampleCases() {
  std::vector<std::string> cases;
  for (const std::string& name : SampleNames) {
    WriteCaseFile(name, "0.xml", ReadSample(name));
    cases.push_back(name);
  }
  return cases;
}

}  // namespace quil::bench
