#pragma once
// The main window against the cloud server the test starts, on the demo
// database or on a copy of it changed for the case: the server, the
// company list, the download button, and recording stand-ins for the
// invoice collection and the month report.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>

#include "app/AppMessages.h"
#include "app/Arquivos.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "server/CloudServer.h"
#include "tests/app/AppFixture.h"
#include "tests/common/NetTestPeers.h"
#include "tests/server/DemoFixture.h"

namespace quil::test {

namespace fs = std::filesystem;

inline const std::string Padaria = CnpjWithCheckDigits("472183650001");        // coupons
inline const std::string Mercado = CnpjWithCheckDigits("581937240001");        // consumer invoices
inline const std::string Distribuidora = CnpjWithCheckDigits("639024170001");  // invoices
inline const std::string Lanchonete = CnpjWithCheckDigits("714562830001");     // nothing
inline const std::string Contador = "contador@escritorioexemplo.com.br";
inline const std::string Unreachable(app::SServerUnreachable);

class RecordingLoader : public app::IInvoiceLoader {
public:
  std::vector<std::string> Calls;
  void Clear() override { Calls.push_back("Clear"); }
  void LoadFromFile(const std::string& Path) override { Calls.push_back(fs::path(Path).filename().string()); }
};

class RecordingReport : public app::IMonthReport {
public:
  std::vector<std::pair<std::string, std::string>> Variables;
  std::vector<std::string> Rows;  // AD_NUMEROCFE and virtualData of each row, in order
  int Shown = 0;
  void SetVariable(const std::string& Name, const std::string& Value) override { Variables.emplace_back(Name, Value); }
  void ShowReport(TFDMemTable& Table) override {
    ++Shown;
    for (Table.First(); !Table.Eof(); Table.Next())
      Rows.push_back(Table.FieldByName("AD_NUMEROCFE")->AsString() + " " +
                     Table.FieldByName("virtualData")->AsString());
  }
};

class MainTest : public AppTest {
protected:
  TempDir Folder;
  std::unique_ptr<TCloudDatabase> Db;
  std::unique_ptr<TCloudServer> Server;
  ScopedClock Clock{UTCToInstant(EncodeDateTime(2021, 4, 20, 15, 0, 0, 0))};

  ~MainTest() override {
    if (Server) Server->Stop();
  }

  void Serve(const std::string& File) {
    Db = std::make_unique<TCloudDatabase>(File);
    Server = std::make_unique<TCloudServer>(*Db, "127.0.0.1", "0");
    Server->Start();
    Main->DSRestConnection1.SetHost("127.0.0.1");
    Main->DSRestConnection1.SetPort(Server->Port());
  }
  void ServeDemo() { Serve(DemoDatabasePath()); }
  // A copy of the demo database changed by the statements.
  void ServeChanged(const std::vector<std::string>& Sql) {
    const std::string file = Folder.File("cloud.db");
    fs::copy_file(DemoDatabasePath(), file, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    for (const std::string& s : Sql) EXPECT_EQ(sqlite3_exec(db, s.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << s;
    sqlite3_close(db);
    Serve(file);
  }

  int CountOf(const std::string& Cnpj, const std::string& Month) {
    const TCloudDataSet d =
        Db->Select("SELECT COUNT(*) FROM VOQ_SAD WHERE AD_CNPJ=" + Quoted(Cnpj) + " AND AD_DATA=" + Quoted(Month));
    return static_cast<int>(std::get<int64_t>(d.Rows.at(0).at(0)));
  }

  // Types the address, leaves the field, picks the month of Day (March
  // 2021 unless told) and lists.
  void List(const std::string& Email, TDateTime Day = EncodeDate(2021, 3, 10)) {
    Main->Edit_Email.SetText(Email);
    Main->Edit_EmailExit(&Main->Edit_Email);
    Main->DateEdit1.SetDateTime(Day);
    Main->Button1.Click();
  }

  std::map<std::string, std::string> Listed() {
    std::map<std::string, std::string> counts;
    TListView::TItems& items = Main->ListView_empresa.Items();
    for (int i = 0; i < items.Count(); ++i) counts[items[i].Data("Text2")] = items[i].Data("Text6");
    return counts;
  }

  int IndexOf(const std::string& Cnpj) {
    TListView::TItems& items = Main->ListView_empresa.Items();
    for (int i = 0; i < items.Count(); ++i)
      if (items[i].Data("Text2") == Cnpj) return i;
    ADD_FAILURE() << "no item for " << Cnpj;
    return -1;
  }

  // Presses "Download" on the company's item as the list's click does.
  void Download(const std::string& Cnpj) {
    const int index = IndexOf(Cnpj);
    Main->ListView_empresa.SetItemIndex(index);
    Main->ListView_EmpresaItemClickEx(&Main->ListView_empresa, index, {},
                                      Main->ListView_empresa.Items()[index].FindObject("TextButton5"));
  }

  // The names and stored texts of a company's month in the order the
  // download writes them: the order of the application's own query.
  std::vector<std::pair<std::string, std::string>> InWritingOrder(const std::string& Cnpj, const std::string& Month) {
    const TCloudDataSet d = Db->Select(MonthQuery(Cnpj, Month));
    const int numero = d.IndexOf("AD_NUMERO"), xml = d.IndexOf("AD_XML");
    std::vector<std::pair<std::string, std::string>> docs;
    for (const TCloudRow& r : d.Rows)
      docs.emplace_back(std::get<std::string>(r.at(numero)) + ".XML", std::get<std::string>(r.at(xml)));
    return docs;
  }

  // Picks a day in the date edit's calendar, as the user does.
  void PickMonth(int Year, int Month, int Day) {
    QTest::mouseClick(Main->DateEdit1.Widget()->findChild<QToolButton*>(), Qt::LeftButton);
    auto* calendar = qobject_cast<QCalendarWidget*>(QApplication::activePopupWidget());
    ASSERT_NE(calendar, nullptr);
    emit calendar->clicked(QDate(Year, Month, Day));
  }

  std::vector<std::string> FilesIn(const fs::path& Dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(Dir)) names.push_back(fs::relative(e.path(), Dir).string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // The stored documents of a company's month: file name -> stored bytes.
  std::map<std::string, std::string> Stored(const std::string& Cnpj, const std::string& Month) {
    std::map<std::string, std::string> docs;
    const TCloudDataSet d = Db->Select("SELECT AD_NUMERO, AD_XML FROM VOQ_SAD WHERE AD_CNPJ=" + Quoted(Cnpj) +
                                       " AND AD_DATA=" + Quoted(Month));
    for (const TCloudRow& r : d.Rows) docs[std::get<std::string>(r[0]) + ".XML"] = std::get<std::string>(r[1]);
    return docs;
  }
};

}  // namespace quil::test
