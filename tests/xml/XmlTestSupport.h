#pragma once
// Shared pieces of the XML tests: canonical form through xmllint and the
// NF-e samples of the shared data.
#include <cstdio>
#include <string>

#include "../foundation/TempFolder.h"

namespace quil::test {

inline std::string SampleNFe(const std::string& name) {
  return std::string(QUIL_SHARED_DATA_DIR) + "/samples/nfe/" + name;
}

// The canonical form (Canonical XML 1.0) of a file, as xmllint writes it.
inline std::string Canonical(const std::string& file) {
  std::string out;
  if (FILE* pipe = ::popen(("xmllint --c14n '" + file + "' 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

inline std::string CanonicalOfText(const std::string& xml) {
  TempFolder folder;
  WriteRaw(folder.File("doc.xml"), xml);
  return Canonical(folder.File("doc.xml"));
}

}  // namespace quil::test
