#pragma once
// Shared pieces of the XML tests: canonical form through xmllint and the
// NF-e samples of the shared data.
#include <string>

#include "tests/common/Oracle.h"

namespace quil::test {

inline std::string SampleNFe(const std::string& name) {
  return std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/" + name;
}

// The canonical form (Canonical XML 1.0) of a file, as xmllint writes it.
inline std::string Canonical(const std::string& file) { return RunShell("xmllint --c14n '" + file + "' 2>&1").Output; }

inline std::string CanonicalOfText(const std::string& xml) {
  return RunShell("xmllint --c14n - 2>&1", WithInput(xml)).Output;
}

}  // namespace quil::test
