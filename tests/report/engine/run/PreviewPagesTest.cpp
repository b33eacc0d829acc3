#include <gtest/gtest.h>

#include <memory>

#include "report/engine/model/Report.h"
#include "report/engine/run/PreviewPages.h"

namespace quil {
namespace {

TEST(PreviewPages, MadeForAReportWithItsParts) {
  TqdzReport Report(nullptr);
  TqdzPreviewPages Pages(&Report);
  EXPECT_EQ(Pages.Report(), &Report);
  EXPECT_EQ(Pages.PictureCache().Count(), 0);
}

}  // namespace
}  // namespace quil
