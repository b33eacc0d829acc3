// The platform starts once for a whole test program, headless, and is torn
// down before main returns. Linked as an object library so that the
// environment registers itself in every program that links it.
//
// The offscreen screen is 1024 x 768 at 96 dpi, the smallest the program
// is made for: a maximized window takes its size, a centred one its middle.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/Forms.h"

namespace {

class UiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    // Qt reads the screens from a file named in the platform's arguments,
    // which ':' separates.
    std::filesystem::path folder = std::filesystem::temp_directory_path();
    if (folder.string().find(':') != std::string::npos) folder = "/tmp";
    const std::filesystem::path screens = folder / ("quil-test-screen-" + std::to_string(::getpid()) + ".json");
    std::ofstream(screens) << R"({"screens": [{"name": "quil", "x": 0, "y": 0, "width": 1024, "height": 768, )"
                              R"("logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.string()).c_str(), 1);
    quil::Application.Initialize();
    // Read once at start: the programs a test starts find no file gone.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::error_code ignored;
    std::filesystem::remove(screens, ignored);
  }
  void TearDown() override { quil::Application.Finalize(); }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
