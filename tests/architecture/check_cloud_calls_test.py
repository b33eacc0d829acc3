#!/usr/bin/python3
"""The check of the windows' road to the cloud on small trees of its own:
what it lets through and what it stops."""
import pathlib
import sys
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_cloud_calls  # noqa: E402
from product_sources import written_tree  # noqa: E402

ROAD = (
    "bool TFmMain::SelectMemTable(std::string_view Sql, TFDMemTable& Table) {\n"
    "  std::optional<TFDJSONDataSets> r;\n"
    "  Application.RunBeside(this, {&CornerButton2}, 250, [&] { Show(); },\n"
    "                        [&] { r = SelectCloudDataSets(DSRestConnection1, Sql); });\n"
    "  return FillMemTable(std::move(r), Table);\n"
    "}\n"
)


def check(files):
    with written_tree(files) as root:
        return check_cloud_calls.offences(root)


class CloudCalls(unittest.TestCase):
    def test_each_way_around_the_road_is_refused(self):
        for call in [
            "SelectCloudDataSets(DSRestConnection1, sql);",
            "quil::SelectMemTable(DSRestConnection1, sql, table);",
            "SelectMemTable(DSRestConnection1, sql, table);",
            "ExecuteSQL(DSRestConnection1, sql);",
            "TServerMethods1Client proxy(DSRestConnection1);",
            "ClientREST->SelectCloud(sql, \"\");",
            "auto r = DSRestConnection1.Request(\"GET\", path);",
            "TDSRestCommand c(DSRestConnection1);",
            "THTTPSend http;",
        ]:
            for name in ["app/UnMain.cpp", "app/UnResumo.cpp", "app/Novo.h"]:
                # The road, in the file that has it; as many lines of
                # comment elsewhere.
                before = ROAD if name == "app/UnMain.cpp" else "//\n" * ROAD.count("\n")
                with self.subTest(call=call, name=name):
                    found = check({name: before + "void f() {\n  " + call + "\n}\n"})
                    self.assertEqual(len(found), 1, found)
                    self.assertTrue(found[0].startswith(name + ":8: "), found)

    def test_the_road_the_proxy_comments_and_others_pass(self):
        files = {
            "app/UnMain.cpp": (
                '#include "app/ServerMethods.h"\n'
                + ROAD
                + "bool TFmMain::ConsultarMes() { return SelectMemTable(sql, mem_ArquivosXML); }\n"
                "// quil::SelectMemTable(c, sql, t) would freeze the window\n"
                'const char* s = "ExecuteSQL(c, x)";\n'
            ),
            "app/ServerMethods.cpp": "bool SelectMemTable(TDSRestConnection& C, std::string_view S, TFDMemTable& T) {\n"
            "  return FillMemTable(SelectCloudDataSets(C, S), T);\n}\n",
            "app/ServerMethods.h": "class TServerMethods1Client;\n",
            "tests/app/MainTest.cpp": "SelectMemTable(Connection, sql, table);\n",
            "server/Cloud.cpp": "TDSRestCommand c(connection);\n",
        }
        self.assertEqual(check(files), [])

    def test_the_road_is_only_the_main_windows(self):
        other = ROAD.replace("TFmMain", "TFmResumo")
        found = check({"app/UnResumo.cpp": other})
        self.assertEqual(len(found), 1, found)
        self.assertTrue(found[0].startswith("app/UnResumo.cpp:4: SelectCloudDataSets"), found)


if __name__ == "__main__":
    unittest.main()
