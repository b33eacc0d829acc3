// The platform starts once for a whole test program, headless, and is torn
// down before main returns. Linked as an object library so that the
// environment registers itself in every program that links it.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/ui/Forms.h"

namespace {

class UiEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    quil::Application.Initialize();
  }
  void TearDown() override { quil::Application.Finalize(); }
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace
