// Round trips against python3's json module: every document of the corpus
// in tests/data/json/corpus, and random documents that
// tests/data/json/roundtrip.py generates with a fixed seed, is parsed here,
// written compact and indented, and python must read each output as equal to
// its own reading of the original.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "foundation/json/Json.h"
#include "foundation/runtime/Streams.h"
#include "tests/common/TempDir.h"

using namespace quil;

namespace {

const std::string kScript = std::string(QUIL_TEST_DATA_DIR) + "/json/roundtrip.py";

// Runs the command; its output, and its exit status in `status`.
std::string RunCommand(const std::string& command, int& status) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = pclose(pipe);
  return output;
}

}  // namespace

TEST(JsonOracle, RoundTripsAgreeWithPython) {
  test::TempDir folder;
  const std::string dir = folder.Path().string();
  for (const auto& entry : std::filesystem::directory_iterator(std::string(QUIL_TEST_DATA_DIR) + "/json/corpus"))
    std::filesystem::copy_file(entry.path(), folder.Path() / entry.path().filename());
  int status = -1;
  RunCommand("/usr/bin/python3 " + kScript + " generate '" + dir + "' 300", status);
  ASSERT_EQ(status, 0);

  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) files.push_back(entry.path().string());
  int documents = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    auto root = TJsonBaseObject::ParseFromFile(file);
    ASSERT_NE(root, nullptr) << file;
    root->SaveToFile(file + ".out-compact", true);
    root->SaveToFile(file + ".out-indented", false);
    // Written in UTF-16 and read back, through the other reader.
    TMemoryStream utf16;
    root->SaveToStream(utf16, true, TJsonEncoding::UTF16LE, false);
    utf16.SetPosition(0);
    WriteFileBytes(file + ".out-utf16", TJsonBaseObject::ParseFromStream(utf16)->ToJSON());
    ++documents;
  }
  EXPECT_GT(documents, 300);

  const std::string report = RunCommand("/usr/bin/python3 " + kScript + " compare '" + dir + "'", status);
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "checked " + std::to_string(documents * 3) + "\n");
}
