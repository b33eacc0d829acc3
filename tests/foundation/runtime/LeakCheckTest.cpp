// The sanitized build's leak checker still reports a leak with the defaults
// every program links (cmake/SanitizerDefaults.cpp), and a program that
// frees what it holds passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/common/Oracle.h"

namespace quil {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeakChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeakChecked = true;
#else
constexpr bool kLeakChecked = false;
#endif
#else
constexpr bool kLeakChecked = false;
#endif

constexpr const char* kChildVariable = "QUIL_LEAK_CHECK_CHILD";

test::RunResult RunChild(const std::string& Filter, const std::string& Environment) {
  // The test command may have turned the checker off for a run by hand;
  // the child asks for it by name, with the program's own defaults under it.
  test::RunOptions options;
  options.Environment = {std::string(kChildVariable) + "=1", "ASAN_OPTIONS=" + Environment};
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  return test::RunShell("'" + self + "' --gtest_filter='" + Filter + "' 2>&1", options);
}

TEST(LeakCheck, ALeakIsReportedAndACleanRunPasses) {
  if (!kLeakChecked) GTEST_SKIP() << "built without AddressSanitizer";
  const test::RunResult leak = RunChild("LeakCheckChild.Leaks", "detect_leaks=1");
  EXPECT_NE(leak.ExitStatus, 0) << leak.Output;
  EXPECT_NE(leak.Output.find("ERROR: LeakSanitizer: detected memory leaks"), std::string::npos) << leak.Output;
  EXPECT_NE(leak.Output.find("LeakOnPurpose"), std::string::npos) << leak.Output;

  const test::RunResult clean = RunChild("LeakCheckChild.FreesWhatItHolds", "detect_leaks=1");
  EXPECT_EQ(clean.ExitStatus, 0) << clean.Output;
  EXPECT_EQ(clean.Output.find("LeakSanitizer"), std::string::npos) << clean.Output;
}

// What the leaking child loses: a block reachable from nothing once the
// function returns, allocated by a function of its own name so that the
// report can be told apart from any other.
__attribute__((noinline)) void LeakOnPurpose() {
  volatile char* lost = static_cast<char*>(std::malloc(4096));
  lost[0] = 1;
  lost = nullptr;
}

TEST(LeakCheckChild, Leaks) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child run of LeakCheck";
  LeakOnPurpose();
}

TEST(LeakCheckChild, FreesWhatItHolds) {
  if (!std::getenv(kChildVariable)) GTEST_SKIP() << "the child run of LeakCheck";
  char* held = static_cast<char*>(std::malloc(4096));
  held[0] = 1;
  std::free(held);
}

}  // namespace
}  // namespace quil
