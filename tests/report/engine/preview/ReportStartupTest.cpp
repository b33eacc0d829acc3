// The report's start-up for programs: host services, engine and store
// classes, printers and the script libraries in place, and all of it gone
// again after the shut-down, as often as a program repeats the pair.
#include <gtest/gtest.h>

#include <vector>

#include "report/engine/bindings/ReportRTTI.h"
#include "report/engine/core/HostServices.h"
#include "report/engine/core/PrinterModel.h"
#include "report/engine/model/Report.h"
#include "report/engine/preview/ReportStartup.h"
#include "report/engine/print/Printers.h"
#include "report/engine/run/Engine.h"
#include "report/engine/run/PreviewPages.h"
#include "report/script/ScriptItems.h"
#include "report/script/SysFunctions.h"
#include "tests/common/PrivateCups.h"

namespace quil {
namespace {

bool HasModule(TzkwRTTIModuleClass Module) {
  for (TzkwRTTIModuleClass m : *zkwRTTIModules())
    if (m == Module) return true;
  return false;
}

TEST(ReportStartup, StartsAndStopsTwice) {
  // Other tests of this program keep modules of their own in the list.
  const std::vector<TzkwRTTIModuleClass> before = *zkwRTTIModules();
  zkwRTTIModules()->clear();
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    qdzStartReports();
    qdzStartReports();  // once is enough
    ASSERT_TRUE(qdzReportsStarted());
    EXPECT_TRUE(qdzHasHostServices());
    ASSERT_TRUE(qdzEngineClass());
    ASSERT_TRUE(qdzPreviewPagesClass());
    ASSERT_TRUE(qdzOutlineClass());
    // A report made now gets the run layer's engine and store, and a
    // preview window to show its pages in.
    {
      TqdzReport report;
      EXPECT_NE(dynamic_cast<TqdzEngine*>(report.Engine()), nullptr);
      EXPECT_NE(dynamic_cast<TqdzPreviewPages*>(report.PreviewPages()), nullptr);
      EXPECT_NE(report.PreviewPages()->Outline(), nullptr);
    }
    std::unique_ptr<TqdzPreviewWindow> window = qdzHostServices().CreatePreviewWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<TqdzCustomPreview*>(window->PreviewControl()), nullptr);
    window.reset();
    EXPECT_NE(dynamic_cast<TqdzPrinters*>(&qdzPrinters()), nullptr);
    EXPECT_TRUE(HasModule(zkwModuleClass<zkw_qdzclassrtti::TFunctions>));
    EXPECT_TRUE(HasModule(zkwModuleClass<TzkwSysFunctions>));

    qdzStopReports();
    qdzStopReports();
    EXPECT_FALSE(qdzReportsStarted());
    EXPECT_FALSE(qdzHasHostServices());
    EXPECT_FALSE(qdzEngineClass());
    EXPECT_FALSE(qdzPreviewPagesClass());
    EXPECT_EQ(qdzHostServices().CreatePreviewWindow(), nullptr);
    EXPECT_EQ(dynamic_cast<TqdzPrinters*>(&qdzPrinters()), nullptr);
    EXPECT_TRUE(zkwRTTIModules()->empty());
  }
  *zkwRTTIModules() = before;
}

}  // namespace
}  // namespace quil
