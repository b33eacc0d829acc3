#!/usr/bin/python3
"""The check of the routes by which a program's code runs during a report's
run, on small trees of its own: what it lets through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_run_breaks  # noqa: E402
from product_sources import written_tree  # noqa: E402


def check(files):
    with written_tree(files) as root:
        return check_run_breaks.offences(root)


class RunBreaks(unittest.TestCase):
    def test_each_route_outside_its_places_is_refused(self):
        for where, call in [
            ("report/engine/run/EngineOutput.cpp", "qdzHostServices().ProcessMessages();"),
            ("report/engine/run/EngineTree.cpp", "qdzHostServices() . ProcessMessages ( );"),
            ("report/engine/model/MemoView.cpp", "report->OnBeforePrint(this);"),
            ("report/engine/run/Aggregates.cpp", "FReport->OnGetValue(name, value);"),
            ("report/engine/run/EngineOutput.cpp", "report->OnManualBuild(FPage);"),
            ("report/engine/model/Report.cpp", "data->OnNext(data);"),
            ("report/engine/core/Helpers.cpp", "if (OnProgress) OnProgress(this, ptRunning, 1);"),
        ]:
            with self.subTest(call=call):
                found = check({where: "void f() {\n  " + call + "\n}\n"})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(where + ":2: "), found)

    def test_the_places_declarations_getters_comments_and_other_layers_pass(self):
        files = {
            "report/engine/model/Report.cpp": (
                "void TqdzReport::AppHandleMessage() { qdzHostServices().ProcessMessages(); CheckRunIntact(); }\n"
                "void TqdzReport::DoBeforePrint(C* c) { OnBeforePrint(c); CheckRunIntact(); }\n"
            ),
            "report/engine/model/ReportExpressions.cpp": "void g() { OnGetValue(e, v); CheckRunIntact(); }\n",
            "report/engine/model/DataSets.cpp": "void TqdzDataSet::Next() { OnNext(this); qdzCheckRunsIntact(); }\n",
            "report/engine/run/Engine.cpp": "void e() { report->OnManualBuild(FPage); report->CheckRunIntact(); }\n",
            "report/engine/core/HostServices.h": "  virtual void ProcessMessages() = 0;\n",
            "report/engine/core/HostServices.cpp": "  void ProcessMessages() override {}\n",
            "report/engine/model/ComponentTree.h": (
                "  const std::string& OnBeforePrint() const { return F; }\n"
                "  void SetOnBeforePrint(std::string_view V) { F = V; }\n"
            ),
            "report/engine/run/Engine2.cpp": (
                "report->DoNotifyEvent(Page, Page->OnBeforePrint);\n"
                "report->DoNotifyEvent(C, C->OnAfterPrint());\n"
                "// OnBeforePrint(c) frees\n"
                'const char* s = "ProcessMessages()";\n'
            ),
            "report/engine/preview/Preview.cpp": "qdzHostServices().ProcessMessages();\n",
            "report/script/libraries/FormsRTTI.cpp": "Application.ProcessMessages();\n",
            "tests/report/engine/run/Test.cpp": "Report->OnBeforePrint(c);\n",
        }
        self.assertEqual(check(files), [])

    def test_the_preview_prepares_its_report_again_by_one_way(self):
        one_way = (
            "bool TqdzPreview::PrepareReportAgain() {\n"
            "  const ObjectRef self(this);\n"
            "  report->PrepareReport(true);\n"
            "  return self.IsAlive();\n"
            "}\n"
            "void TqdzPreview::RefreshReport() {\n"
            "  if (!PrepareReportAgain()) return;\n"
            "}\n"
        )
        self.assertEqual(
            check(
                {
                    "report/engine/preview/Preview.cpp": one_way + "// PrepareReport(true) in a comment\n",
                    "report/engine/preview/Preview.h": "  bool PrepareReport(bool Clear);\n",
                    "report/engine/model/Report.cpp": "bool TqdzReport::Show() { return PrepareReport(false); }\n",
                    "app/Main.cpp": "report->PrepareReport();\n",
                }
            ),
            [],
        )
        for where, code in [
            (
                "report/engine/preview/Preview.cpp",
                one_way + "void TqdzPreview::PageSetupDlg() {\n  Report()->PrepareReport(true);\n}\n",
            ),
            ("report/engine/preview/PreviewForm.cpp", "void f() {\n  report->PrepareReport ( );\n}\n"),
        ]:
            with self.subTest(where=where):
                found = check({where: code})
                self.assertEqual(len(found), 1, found)
                self.assertTrue(found[0].startswith(where + ":"), found)
                self.assertIn("PrepareReport called outside", found[0])


if __name__ == "__main__":
    unittest.main()
