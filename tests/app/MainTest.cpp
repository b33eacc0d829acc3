// The main window against the cloud server started in the test, on the demo
// database or on a copy of it changed for the case.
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
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>

#include "app/AppMessages.h"
#include "app/Arquivos.h"
#include "app/ServerMethods.h"
#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilStrings.h"
#include "server/CloudServer.h"
#include "tests/app/AppFixture.h"
#include "tests/app/MainFixture.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Patience.h"
#include "tests/platform/rest/RestPeer.h"
#include "tests/server/DemoFixture.h"

namespace quil::test {
namespace {

// The text with CR LF and CR line ends read as LF.
std::string Lf(const std::string& Text) { return ChangeLineBreak(Text, "\n"); }

// Puts a writer in place of the file layer's while the object lives.
class ScopedEscrita {
public:
  explicit ScopedEscrita(app::TEscritaDeArquivo Escrita)
      : FSaved(std::exchange(app::EscritaDeArquivo, std::move(Escrita))) {}
  ~ScopedEscrita() { app::EscritaDeArquivo = std::move(FSaved); }
  ScopedEscrita(const ScopedEscrita&) = delete;
  ScopedEscrita& operator=(const ScopedEscrita&) = delete;

private:
  app::TEscritaDeArquivo FSaved;
};

// A disk with Livre bytes free in all: it takes what fits of a write and
// then refuses, as a full one does.
struct DiscoPequeno {
  size_t Livre;
  ssize_t operator()(int Handle, const char* Dados, size_t Tamanho) {
    if (Livre == 0) {
      errno = ENOSPC;
      return -1;
    }
    const size_t n = std::min(Tamanho, Livre);
    Livre -= n;
    return ::write(Handle, Dados, n);
  }
};

TEST_F(MainTest, TheVersionCheckShowsTheNoticeOnlyForANewerBuild) {
  struct Case {
    const char* What;
    std::vector<std::string> Sql;
    bool Notice;
  };
  const Case cases[] = {
      {"same build", {}, false},
      {"newer build", {"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=6 WHERE AP_PARAMETRO='P_VERATU'"}, true},
      {"older build", {"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=4 WHERE AP_PARAMETRO='P_VERATU'"}, false},
      {"no row", {"DELETE FROM VOQ_SADp"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Server.reset();
    ServeChanged(c.Sql);
    Dialogs.Log.clear();
    std::string version, available, link;
    if (c.Notice)
      Dialogs.ModalAnswers = {[&](TForm& Form) {
        EXPECT_EQ(&Form, Atualizar.get());
        version = Atualizar->Label_VersaoATual.Text();
        available = Atualizar->Label_VersaoDisponivel.Text();
        link = Atualizar->Label_Link.Text();
        Atualizar->Button2.Click();
        return mrClose;
      }};
    Main->Show();
    Main->Hide();
    EXPECT_TRUE(Dialogs.Texts(Kind::Message).empty());
    EXPECT_EQ(Dialogs.Texts(Kind::Modal).size(), c.Notice ? 1u : 0u);
    if (c.Notice) {
      EXPECT_EQ(Dialogs.Texts(Kind::Modal)[0], "Aviso de atualização obrigatória");
      EXPECT_EQ(version, "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h");
      EXPECT_EQ(available, "VERSÃO:  1.2.3 - 09/09/2025 - 16:16h");
      EXPECT_EQ(link, "https://downloads.exemplo.com.br/voq_xml/VOQ_XML_Setup.exe");
      EXPECT_TRUE(Shell.Opened.empty());
    }
  }
  // The month shown is the one before the clock's, the day kept where it can be.
  EXPECT_EQ(Main->DateEdit1.Date(), EncodeDate(2021, 3, 20));
  EXPECT_EQ(Main->DateEdit1.Text(), "março/2021");
}

// The update link goes to the desktop's handler with what no address may
// hold encoded, once; the program leaves only when the handler took it. A
// link that is no web address, or that the handler fails to open, is told
// in Portuguese and the notice stays.
TEST_F(MainTest, TheUpdateButtonOpensTheEncodedLinkOrSaysItCouldNot) {
  const std::string base = "https://downloads.exemplo.com.br/voq_xml/";
  const std::string setup = base + "VOQ_XML_Setup.exe";
  const std::string aviso =
      "O sistema será fechado e o download será iniciado.\rQuando terminar o download, descompacte o arquivo "
      "baixado e execute o VOQ_XMLSAT.exe";
  const auto falha = [](const std::string& Link) {
    return "Não foi possível abrir o endereço de download da nova versão:\r\n" + Link +
           "\r\nVerifique a conexão e tente novamente, ou abra o endereço no navegador.";
  };
  const struct {
    std::string Link;
    bool HandlerSucceeds;
    std::string Opened;  // empty when nothing goes to the handler
    bool Leaves;
  } cases[] = {
      {setup, true, setup, true},
      {" " + setup, true, setup, true},  // blanks around the address, as typed into the server's table
      {"\t" + setup + " \r\n", true, setup, true},
      {base + "VOQ XML Setup.exe", true, base + "VOQ%20XML%20Setup.exe", true},
      {base + "VOQ%20XML%20Setup.exe", true, base + "VOQ%20XML%20Setup.exe", true},
      {base + "Instalação 100%.exe?v=1 2", true, base + "Instala%C3%A7%C3%A3o%20100%25.exe?v=1%202", true},
      {base + "VOQ XML Setup.exe", false, base + "VOQ%20XML%20Setup.exe", false},
      {setup, false, setup, false},
      {"file:///etc/passwd", true, "", false},
      {" file:///etc/passwd", true, "", false},
      {"/usr/bin/xterm", true, "", false},
      {"", true, "", false},
  };
  bool closedByButton = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Link);
    Server.reset();
    ServeChanged({"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=9, AP_CONTEUDO_STR=" + Quoted(c.Link)});
    Dialogs.Log.clear();
    Shell.Opened.clear();
    Shell.Succeeds = c.HandlerSucceeds;
    bool mainClosed = false, noticeOpen = false;
    Main->OnClose = [&](TObject*, TCloseAction&) { mainClosed = true; };
    Dialogs.ModalAnswers = {[&](TForm&) {
      Atualizar->Button1.Click();
      // What the button did; the notice then leaves as by "Sair".
      closedByButton = mainClosed;
      noticeOpen = Atualizar->ModalResult() == mrNone;
      return mrClose;
    }};
    Main->Show();
    Main->Hide();
    if (!c.Leaves) {
      EXPECT_TRUE(noticeOpen);
    }
    std::vector<std::string> shown;
    if (!c.Opened.empty()) shown.push_back(aviso);
    if (!c.Leaves) shown.push_back(falha(Trim(c.Link)));
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), shown);
    if (!c.Leaves) {
      EXPECT_EQ(Dialogs.Log.back().DlgType, mtError);
    }
    EXPECT_EQ(Shell.Opened, c.Opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Opened});
    EXPECT_EQ(closedByButton, c.Leaves);
  }
}

// The real opener: xdg-open's failure (no handler for the address) keeps
// the program open with the message; its success lets it leave.
TEST_F(MainTest, TheUpdateButtonTakesXdgOpensAnswer) {
  const std::string link = "https://downloads.exemplo.com.br/voq_xml/VOQ XML Setup.exe";
  const std::string opened = "https://downloads.exemplo.com.br/voq_xml/VOQ%20XML%20Setup.exe";
  const std::string record = Folder.File("argv.txt");
  const std::string script = Folder.File("xdg-open");
  // The stand-in first on PATH and the real opener in place of the
  // recorder, while the test runs.
  struct RealOpener {
    std::string SavedPath;
    TShellSeam* Recording;
    explicit RealOpener(const fs::path& Folder)
        : SavedPath(std::getenv("PATH") ? std::getenv("PATH") : ""), Recording(SetShellSeam(nullptr)) {
      setenv("PATH", (Folder.string() + ":" + SavedPath).c_str(), 1);
    }
    ~RealOpener() {
      setenv("PATH", SavedPath.c_str(), 1);
      SetShellSeam(Recording);
    }
  } opener(Folder.Path());
  for (const int status : {4, 0}) {
    SCOPED_TRACE(status);
    WriteFile(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record + "'\nexit " + std::to_string(status) + "\n");
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    Server.reset();
    ServeChanged({"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=9, AP_CONTEUDO_STR=" + Quoted(link)});
    Dialogs.Log.clear();
    bool mainClosed = false, closedByButton = false;
    Main->OnClose = [&](TObject*, TCloseAction&) { mainClosed = true; };
    Dialogs.ModalAnswers = {[&](TForm&) {
      Atualizar->Button1.Click();
      closedByButton = mainClosed;
      return mrClose;
    }};
    Main->Show();
    Main->Hide();
    EXPECT_EQ(ReadFile(record), opened + "\n");
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg).size(), status == 0 ? 1u : 2u);
    EXPECT_EQ(StartsStr("Não foi possível abrir", Dialogs.Texts(Kind::MessageDlg).back()), status != 0);
    EXPECT_EQ(closedByButton, status == 0);
  }
}

// The notice offers no way back to the old build: its close command leaves
// as its "Sair" does.
TEST_F(MainTest, ClosingTheUpdateNoticeLeavesToo) {
  ServeChanged({"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=6"});
  int mainClosed = 0;
  Main->OnClose = [&](TObject*, TCloseAction&) { ++mainClosed; };
  Dialogs.ModalAnswers = {[&](TForm& Form) {
    EXPECT_EQ(&Form, Atualizar.get());
    Atualizar->Close();
    return mrCancel;
  }};
  Main->Show();
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Aviso de atualização obrigatória"});
  EXPECT_EQ(mainClosed, 1);
  EXPECT_FALSE(Main->Visible());
  EXPECT_TRUE(Shell.Opened.empty());
}

TEST_F(MainTest, AnUnreachableServerIsReportedOnceAndTheWindowStaysOpen) {
  test::RefusingPort down;
  Main->DSRestConnection1.SetHost("127.0.0.1");
  Main->DSRestConnection1.SetPort(down.Port);
  Main->Show();
  EXPECT_TRUE(Main->Visible());
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{Unreachable});
  EXPECT_EQ(Dialogs.Log.size(), 1u);
  Main->Hide();
}

TEST(ValidarEMail, TheFormRules) {
  const std::string admin = "administrador@voq.com.br";
  const std::pair<const char*, bool> cases[] = {
      {"a@bc.com", true},
      {"a@b.com", false},
      {"@bc.com", false},
      {"abc.com@", false},
      {"@", false},
      {"", false},
      {"Contador@Exemplo.COM", true},
      {"  a@bc.d  ", true},
      {"a@bcd", false},
      {"a@.bc", false},
      {"a@b@c.d", true},
      {"58306274", true},
      {"x@y", false},
  };
  for (const auto& [text, valid] : cases) EXPECT_EQ(app::ValidarEMail(text, admin), valid) << text;
  EXPECT_FALSE(app::ValidarEMail("58306274", "a@b.c"));
}

TEST_F(MainTest, LeavingTheAddressLooksUpItsCompanies) {
  ServeDemo();
  Main->Edit_EmailExit(&Main->Edit_Email);  // empty: nothing at all
  EXPECT_TRUE(Dialogs.Log.empty());
  EXPECT_FALSE(Main->memo3.Visible());

  Main->Edit_Email.SetText("contador@x.c");
  Main->Edit_EmailExit(&Main->Edit_Email);
  Main->Edit_Email.SetText("ninguem@exemplo.com.br");
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Dialogs.Texts(Kind::Message), (std::vector<std::string>{"Email inválido !", "Email não localizado !"}));
  EXPECT_EQ(Main->Edit_Email.Text(), "");

  Main->Edit_Email.SetText("CONTADOR@escritorioexemplo.com.br");
  EXPECT_EQ(Main->Edit_Email.Text(), Contador);  // the field holds lower case
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Main->Memo_ListaDeCNPJ.Text(), Padaria + "\r\n" + Mercado + "\r\n");
  EXPECT_FALSE(Main->memo3.Visible());

  Main->Edit_Email.SetText("58306274");
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Main->Edit_Email.Text(), Main->AdminEmail);
  EXPECT_TRUE(Main->memo3.Visible());
  EXPECT_EQ(Main->Memo_ListaDeCNPJ.Text(), Padaria + "\r\n" + Mercado + "\r\n" + Distribuidora + "\r\n");
  EXPECT_EQ(Dialogs.Log.size(), 2u);
}

TEST_F(MainTest, TheListShowsEachCompanyWithItsCount) {
  const std::string umDoc = CnpjWithCheckDigits("123456780001");
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('teste@exemplo.com.br', '" + Padaria +
          "'), "
          "('teste@exemplo.com.br', '" +
          Lanchonete + "'), ('teste@exemplo.com.br', '" + umDoc +
          "'), "
          "('teste@exemplo.com.br', '" +
          Mercado + "')",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Empório D''Ávila', '" + umDoc +
          "'), "
          "(6, 'Empório D''Ávila', '" +
          umDoc + "'), (7, 'Mercado Bom Preço Filial', '" + Mercado + "')",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO) VALUES ('" + umDoc +
          "', '2103', 'CFe1', '<CFe/>', '2'), ('" + umDoc + "', '2102', 'CFe2', '<CFe/>', '2')",
  });
  List("teste@exemplo.com.br");
  EXPECT_EQ(Dialogs.Log.size(), 0u);
  const int padaria = CountOf(Padaria, "2103"), mercado = CountOf(Mercado, "2103");
  ASSERT_GT(padaria, 1);
  const std::map<std::string, std::string> expected{
      {Padaria, std::to_string(padaria) + " XMLs"},
      {Mercado, std::to_string(mercado) + " XMLs"},
      {Lanchonete, ""},
      {umDoc, "1 XML"},
  };
  EXPECT_EQ(Listed(), expected);
  // One item per name and CNPJ: the same pair twice is one item, a second
  // name of the same CNPJ is another.
  TListView::TItems& items = Main->ListView_empresa.Items();
  std::vector<std::string> names;
  for (int i = 0; i < items.Count(); ++i) {
    names.push_back(items[i].Data("Text1"));
    EXPECT_EQ(items[i].Data("Text3"), "Empresa: ");
    EXPECT_EQ(items[i].Data("Text4"), "CNPJ: ");
    EXPECT_EQ(items[i].Data("Text7"), "Ver detalhes");
    EXPECT_EQ(items[i].Data("TextButton5"), "Download");
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"EMPÓRIO D'ÁVILA", "LANCHONETE PÉ DE MOLEQUE", "MERCADO BOM PREÇO",
                                             "MERCADO BOM PREÇO FILIAL", "PADARIA SÃO JOÃO"}));
  EXPECT_EQ(Main->ListView_empresa.ItemIndex(), 0);
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_EQ(Main->memo3.Lines()[0], "Quantidade de empresas: 5");
}

// An item reads left to right: captions, name and CNPJ, count and details
// link, and the "Download" button at the item's right edge.
TEST_F(MainTest, AnItemsPartsSitSideBySideWithTheButtonAtTheRight) {
  ServeDemo();
  Main->Show();
  List(Contador);
  Application.ProcessMessages();
  ASSERT_GT(Main->ListView_empresa.Items().Count(), 0);
  const auto bounds = [&](const char* Name) { return Main->ListView_empresa.ObjectBounds(0, Name); };
  const auto right = [](const TBounds& B) { return B.Left + B.Width; };
  const TBounds caption = bounds("Text3"), name = bounds("Text1"), cnpj = bounds("Text2"), count = bounds("Text6"),
                details = bounds("Text7"), button = bounds("TextButton5");
  ASSERT_GT(button.Width, 0);
  EXPECT_LE(right(caption), name.Left);
  EXPECT_LE(right(name), count.Left);
  EXPECT_LE(right(cnpj), details.Left);
  EXPECT_LE(right(count), button.Left);
  EXPECT_LE(right(details), button.Left);
  // No empty band beside the button: it ends where the item does, less a margin.
  const TBounds lista = Main->ListView_empresa.Bounds();
  EXPECT_GE(right(button), lista.Width - 32) << "button ends at " << right(button) << " of " << lista.Width;
  Main->Hide();
}

TEST_F(MainTest, ListingNeedsAnAddressAndAServer) {
  ServeDemo();
  Main->Button1.Click();
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{"Informe o email !"});
  Main->Edit_Email.SetText("58306274");
  Main->Edit_EmailExit(&Main->Edit_Email);
  Main->Button1.Click();
  ASSERT_EQ(Main->ListView_empresa.Items().Count(), 3);
  // In the order the server groups them: by name.
  EXPECT_EQ(Main->memo3.Text(), "Quantidade de empresas: 3\r\n" + Distribuidora + "-Distribuidora D'Ávila\r\n" +
                                    Mercado + "-Mercado Bom Preço\r\n" + Padaria + "-Padaria São João\r\n");
  test::RefusingPort down;
  Main->DSRestConnection1.SetPort(down.Port);
  Main->Button1.Click();
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);  // nothing from stale rows
  EXPECT_EQ(Dialogs.Texts(Kind::Message), (std::vector<std::string>{"Informe o email !", Unreachable}));
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
}

TEST_F(MainTest, AMonthOfCouponsIsWrittenAndSummarised) {
  ServeDemo();
  RecordingLoader loader;
  RecordingReport report;
  Main->InvoiceLoader = &loader;
  Main->MonthReport = &report;
  List(Contador);
  const fs::path chosen = Folder.Path() / "escolhida" / Padaria;
  Dialogs.SaveAnswers = {chosen.string()};
  std::string summary;
  Dialogs.ModalAnswers = {[&](TForm& Form) {
    EXPECT_EQ(&Form, Resumo.get());
    summary = Resumo->Memo2.Text();
    return mrCancel;
  }};
  Download(Padaria);

  EXPECT_EQ(Dialogs.Texts(Kind::Save), std::vector<std::string>{Padaria});
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Resumo"});
  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), std::vector<std::string>{"Processo concluido !"});
  const auto stored = Stored(Padaria, "2103");
  ASSERT_EQ(FilesIn(chosen).size(), stored.size());
  for (const auto& [name, xml] : stored) {
    const std::string file = ReadFile((chosen / name).string());
    EXPECT_EQ(Lf(file), Lf(xml) + "\n") << name;
    EXPECT_EQ(CountStr(file, "\n"), CountStr(file, "\r\n")) << name;
    EXPECT_NE(file.substr(0, 3), "\xEF\xBB\xBF") << name;
  }
  EXPECT_EQ(loader.Calls, std::vector<std::string>{"Clear"});
  EXPECT_EQ(report.Shown, 0);
  EXPECT_EQ(Main->Memo4.Text(), "");  // a month of coupons has no invoice to total
  EXPECT_TRUE(StartsStr("Empresa: " + Padaria + " - PADARIA SÃO JOÃO\r\n\r\n+----", summary)) << summary;
  for (const char* part : {"Possivel reinicio do SAT", "** FALTA **", "CANCELADO PELO DO CFE", "CANCELAMENTO DO CFE",
                           "TOTAIS POR CFOP", "SEQUENCIA DE CUPONS", "| Ultimo       |"})
    EXPECT_NE(summary.find(part), std::string::npos) << part;
  EXPECT_TRUE(StartsStr("Primeiro CFe...: ", Main->memo3.Lines()[0]));
  EXPECT_TRUE(StartsStr("Ultimo CFe.....: 000", Main->memo3.Lines()[1]));
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_TRUE(Main->ListView_empresa.Enabled());
}

// The server goes away once the last file of a coupon month is on disk: the
// report's query fails and that is told, and the coupons written are
// summarised all the same, as they are when the server stays.
TEST_F(MainTest, ACouponMonthIsSummarisedWhenTheServerDropsAfterItsFiles) {
  ServeDemo();
  RecordingReport report;
  Main->MonthReport = &report;
  List(Contador);
  std::vector<std::string> summaries;
  const auto summarise = [&](TForm& Form) {
    EXPECT_EQ(&Form, Resumo.get());
    summaries.push_back(Resumo->Memo2.Text());
    return mrCancel;
  };
  Dialogs.SaveAnswers = {(Folder.Path() / "antes").string()};
  Dialogs.ModalAnswers = {summarise};
  Download(Padaria);
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_TRUE(Dialogs.Texts(Kind::Message).empty());

  const auto docs = InWritingOrder(Padaria, "2103");
  size_t restante = 0;
  for (const auto& doc : docs) restante += app::TextoDoArquivo(doc.second).size();
  ScopedEscrita queda([&](int Handle, const char* Dados, size_t Tamanho) {
    const ssize_t n = ::write(Handle, Dados, Tamanho);
    if (n > 0 && (restante -= static_cast<size_t>(n)) == 0) Server->Stop();
    return n;
  });
  const fs::path chosen = Folder.Path() / Padaria;
  Dialogs.SaveAnswers = {chosen.string()};
  Dialogs.ModalAnswers = {summarise};
  Download(Padaria);

  EXPECT_EQ(restante, 0u);
  EXPECT_EQ(FilesIn(chosen).size(), docs.size());
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{Unreachable});
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), (std::vector<std::string>{"Resumo", "Resumo"}));
  // Told first, then the summary, which tells when it is built.
  ASSERT_GE(Dialogs.Log.size(), 3u);
  const auto last = Dialogs.Log.end() - 3;
  EXPECT_EQ(last[0].What, Kind::Message);
  EXPECT_EQ(last[1].Text, "Processo concluido !");
  EXPECT_EQ(last[2].What, Kind::Modal);
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[1], summaries[0]);
  EXPECT_NE(summaries[1].find("SEQUENCIA DE CUPONS"), std::string::npos) << summaries[1];
  EXPECT_EQ(report.Shown, 0);
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_TRUE(Main->ListView_empresa.Enabled());
}

TEST_F(MainTest, AnInvoiceMonthGoesToTheReportAndNotToTheSummary) {
  ServeDemo();
  RecordingLoader loader;
  RecordingReport report;
  Main->InvoiceLoader = &loader;
  Main->MonthReport = &report;
  List("58306274");
  Dialogs.SaveAnswers = {(Folder.Path() / Distribuidora).string()};
  Download(Distribuidora);
  const auto stored = Stored(Distribuidora, "2103");
  EXPECT_EQ(loader.Calls.size(), stored.size() + 1);
  EXPECT_EQ(loader.Calls.front(), "Clear");
  EXPECT_TRUE(Dialogs.Texts(Kind::Modal).empty());
  EXPECT_EQ(report.Shown, 1);
  const std::vector<std::pair<std::string, std::string>> variables{
      {"EMPRESA_NOME", "'DISTRIBUIDORA D''ÁVILA'"},
      {"EMPRESA_CNPJ", "'" + Distribuidora + "'"},
      {"RESUMO", "''"},  // the recording loader loads nothing to total
      {"MES", "'MARÇO/2021'"},
  };
  EXPECT_EQ(report.Variables, variables);
  // The report's rows in number order, with their issue dates turned round.
  ASSERT_EQ(report.Rows.size(), stored.size());
  for (size_t i = 1; i < report.Rows.size(); ++i)
    EXPECT_LT(std::stoi(report.Rows[i - 1]), std::stoi(report.Rows[i])) << report.Rows[i];
  EXPECT_NE(report.Rows[0].find("/03/2021"), std::string::npos) << report.Rows[0];
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 0);
}

// A coupon after the month's first invoice counts as much as one before it:
// the report of the invoice, then the summary of the coupons.
TEST_F(MainTest, AnInvoiceFirstStillOpensTheSummaryAfterTheReport) {
  const std::string loja = CnpjWithCheckDigits("123456780001");
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', '" + loja + "')",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Loja', '" + loja + "')",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO, AD_NUMEROCFE) VALUES "
      "('" +
          loja +
          "', '2103', 'NFe1', '<nfeProc><NFe><det><prod><CFOP>5102</CFOP></prod></det></NFe></nfeProc>', '1', '1'), "
          "('" +
          loja +
          "', '2103', 'CFe1', '<CFe><ide><nCFe>000001</nCFe><dEmi>20210301</dEmi></ide><det><prod><CFOP>5102</CFOP>"
          "<vItem>1.00</vItem></prod></det><total><vCFe>1.00</vCFe></total></CFe>', '2', '1'), "
          "('" +
          loja +
          "', '2103', 'CFe2', '<CFe><ide><nCFe>000002</nCFe><dEmi>20210302</dEmi></ide><total><vCFe>2.00</vCFe>"
          "</total></CFe>', '2', '2')",
  });
  RecordingLoader loader;
  RecordingReport report;
  Main->InvoiceLoader = &loader;
  Main->MonthReport = &report;
  List("loja@exemplo.com.br");
  Dialogs.SaveAnswers = {(Folder.Path() / loja).string()};
  int shownBefore = -1;
  Dialogs.ModalAnswers = {[&](TForm& Form) {
    EXPECT_EQ(&Form, Resumo.get());
    shownBefore = report.Shown;
    return mrCancel;
  }};
  Download(loja);
  EXPECT_EQ(loader.Calls, (std::vector<std::string>{"Clear", "NFe1.XML"}));
  EXPECT_EQ(report.Shown, 1);
  EXPECT_EQ(shownBefore, 1);
  // The report's rows are the invoices'.
  EXPECT_EQ(report.Rows, std::vector<std::string>{"1 //"});
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Resumo"});
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 2);
  EXPECT_EQ(FilesIn(Folder.Path() / loja), (std::vector<std::string>{"CFe1.XML", "CFe2.XML", "NFe1.XML"}));
}

TEST_F(MainTest, WithoutLoaderOrReportTheFilesAreStillWritten) {
  ServeDemo();
  Main->InvoiceLoader = nullptr;
  List(Contador);
  Dialogs.SaveAnswers = {(Folder.Path() / Mercado).string()};
  Download(Mercado);  // invoices only: files, no report, no summary
  EXPECT_EQ(FilesIn(Folder.Path() / Mercado).size(), Stored(Mercado, "2103").size());
  EXPECT_TRUE(Dialogs.Texts(Kind::Modal).empty());
  EXPECT_TRUE(Dialogs.Texts(Kind::MessageDlg).empty());
  EXPECT_EQ(Main->Memo4.Text(), "");
  EXPECT_EQ(Main->QuilNFe1.NotasFiscais().Count(), 0);
}

TEST_F(MainTest, NumbersThatAreNoPlainFileNameAreNotWritten) {
  const std::string loja = CnpjWithCheckDigits("123456780001");
  std::string rows;
  for (const char* numero :
       {"''", "'.'", "'..'", "'../fora'", "'a\\b'", "'a' || char(0) || 'b'", "'/tmp/abs'", "'CFe000001'", "'..CFe'"})
    rows += std::string(rows.empty() ? "" : ", ") + "('" + loja + "', '2103', " + numero + ", '<CFe/>', '2')";
  ServeChanged({
      "INSERT INTO VOQ_SADu (AU_EMAIL, AU_CNPJ) VALUES ('loja@exemplo.com.br', '" + loja + "')",
      "INSERT INTO M00 (M00_ID, M00_FANT, M00_CNPJ) VALUES (5, 'Loja', '" + loja + "')",
      "INSERT INTO VOQ_SAD (AD_CNPJ, AD_DATA, AD_NUMERO, AD_XML, AD_TIPO) VALUES " + rows,
  });
  List("loja@exemplo.com.br");
  const fs::path chosen = Folder.Path() / "dentro" / loja;
  Dialogs.SaveAnswers = {chosen.string()};
  Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
  Download(loja);
  EXPECT_EQ(FilesIn(Folder.Path()),
            (std::vector<std::string>{"cloud.db", "dentro", "dentro/" + loja, "dentro/" + loja + "/..CFe.XML",
                                      "dentro/" + loja + "/CFe000001.XML"}));
  EXPECT_FALSE(fs::exists("/tmp/abs.XML"));
  // The two written hold a coupon without a number, which the summary
  // cannot take.
  const std::string semNumero = ": o número do cupom (nCFe) não é um número: \"\"";
  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg),
            (std::vector<std::string>{
                std::string(app::SNumerosRecusados) +
                    "\r\n''\r\n'.'\r\n'..'\r\n'../fora'\r\n'a\\b'\r\n'a?b'\r\n'/tmp/abs'\r\n\r\n" +
                    std::string(app::SNotasNaoLidas) + "\r\nCFe000001" + semNumero + "\r\n..CFe" + semNumero,
                "Processo concluido !"}));
  EXPECT_EQ(Resumo->memTable_Docto.RecordCount(), 0);
}

TEST_F(MainTest, NothingToDownloadIsRefusedBeforeAskingForAFolder) {
  ServeDemo();
  List("58306274");
  Main->Edit_Email.SetText("lanchonete@pedemoleque.com.br");
  Main->Edit_EmailExit(&Main->Edit_Email);
  Main->Button1.Click();
  ASSERT_EQ(Main->ListView_empresa.Items().Count(), 1);
  Download(Lanchonete);
  EXPECT_TRUE(Dialogs.Texts(Kind::Save).empty());
  ASSERT_EQ(Dialogs.Log.size(), 1u);
  EXPECT_EQ(Dialogs.Log[0].Text, "Não existe aquivo para download !");
  EXPECT_EQ(Dialogs.Log[0].DlgType, mtWarning);

  // A click beside the button clears the collection and does nothing else.
  RecordingLoader loader;
  Main->InvoiceLoader = &loader;
  Main->ListView_EmpresaItemClickEx(&Main->ListView_empresa, 0, {}, nullptr);
  EXPECT_EQ(loader.Calls, std::vector<std::string>{"Clear"});
  EXPECT_EQ(Dialogs.Log.size(), 1u);
}

TEST_F(MainTest, AFailedMonthQueryWritesNothing) {
  ServeDemo();
  List(Contador);
  test::RefusingPort down;
  Main->DSRestConnection1.SetPort(down.Port);
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  Download(Padaria);
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{Unreachable});
  EXPECT_FALSE(fs::exists(Folder.Path() / Padaria));
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
}

// A server whose answer never ends, or comes a byte at a time, is stopped
// at the connection's limits: the download says the server could not be
// reached and writes nothing.
TEST_F(MainTest, AnAnswerThatNeverEndsWritesNothing) {
  ServeDemo();
  List(Contador);
  const struct {
    const char* mode;
    int callTimeLimit;
  } cases[] = {{"endless", 600000}, {"drip", 1000}};
  std::vector<std::string> messages;
  for (const auto& c : cases) {
    test::HostilePeer hostile(c.mode);
    ASSERT_GT(hostile.Port, 0) << c.mode;
    Main->DSRestConnection1.SetPort(hostile.Port);
    Main->DSRestConnection1.SetAnswerLimit(1 << 20);
    Main->DSRestConnection1.SetCallTimeLimit(c.callTimeLimit);
    Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
    Download(Padaria);
    messages.push_back(Unreachable);
    EXPECT_EQ(Dialogs.Texts(Kind::Message), messages) << c.mode;
    EXPECT_FALSE(fs::exists(Folder.Path() / Padaria)) << c.mode;
    EXPECT_FALSE(Main->Panel_Aviso.Visible()) << c.mode;
  }
}

// A point of a control in the main window, where a click from the system
// lands.
QPoint InWindow(const TControl& Control) {
  QWidget* w = Control.Widget();
  return w->mapTo(w->window(), w->rect().center());
}

// Counts the paint events of a widget while it lives.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* Widget) : FWidget(Widget) { Widget->installEventFilter(this); }
  ~PaintCounter() override { FWidget->removeEventFilter(this); }
  int Count = 0;

protected:
  bool eventFilter(QObject*, QEvent* Event) override {
    if (Event->type() == QEvent::Paint) ++Count;
    return false;
  }

private:
  QWidget* FWidget;
};

TEST(TextoDoAndamento, TellsTheKilobytesBegun) {
  const struct {
    int64_t Recebidos, Anunciados;
    const char* Texto;
  } cases[] = {
      {0, 0, "Aguardando resposta do servidor..."},
      {0, 5000, "Aguardando resposta do servidor..."},
      {1, 0, "Recebendo: 1 KB"},
      {1024, 0, "Recebendo: 1 KB"},
      {1025, 0, "Recebendo: 2 KB"},
      {5 * 1024 * 1024, 0, "Recebendo: 5.120 KB"},
      {4096 + 180, 350000, "Recebendo: 5 de 342 KB"},
      // The head's bytes beyond the body's length.
      {350000 + 180, 350000, "Recebendo: 342 de 342 KB"},
  };
  ScopedFormatSettings settings(TFormatSettings::PtBR());
  for (const auto& c : cases)
    EXPECT_EQ(app::TextoDoAndamento(c.Recebidos, c.Anunciados), c.Texto) << c.Recebidos << " " << c.Anunciados;
}

// The month's answer comes slowly, its first kilobytes and then, long
// after, the rest: meanwhile the window redraws and its overlay tells the
// kilobytes received of the answer's, and once the answer is whole the
// month is written as it would have been at once.
TEST_F(MainTest, WhileTheMonthArrivesTheWindowRedrawsAndTellsTheBytes) {
  ServeDemo();
  Main->Show();
  List(Contador);
  test::RelayPeer relay(Server->Port(), 4096);
  ASSERT_GT(relay.Port, 0);
  Main->DSRestConnection1.SetPort(relay.Port);
  PaintCounter paints(Main->Widget());

  std::vector<std::string> seen;
  int paintsBefore = -1;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!relay.Holding() || !Main->Chamando() || !StartsStr("Recebendo: ", Main->Label_Aviso.Text())) return;
    if (paintsBefore < 0) {
      seen.push_back(Main->Label_Aviso.Text() + (Main->Panel_Aviso.Visible() ? "" : " (oculto)"));
      paintsBefore = paints.Count;
      Main->Widget()->update();
      return;
    }
    if (paints.Count == paintsBefore) return;
    seen.push_back("redesenhada");
    relay.LetGo();
    look.stop();
  });
  look.start(20);
  const fs::path chosen = Folder.Path() / Padaria;
  Dialogs.SaveAnswers = {chosen.string()};
  Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
  Download(Padaria);

  ASSERT_EQ(seen.size(), 2u);
  const std::regex texto(R"(Recebendo: (\d+) de ([\d.]+) KB)");
  std::smatch partes;
  ASSERT_TRUE(std::regex_match(seen[0], partes, texto)) << seen[0];
  const int64_t inteiro = relay.HeldLength();
  std::string total = partes[2].str();
  std::erase(total, '.');  // the thousands' separator
  EXPECT_EQ(std::stoll(total), (inteiro + 1023) / 1024);
  EXPECT_LT(std::stoll(partes[1].str()), std::stoll(total));
  EXPECT_EQ(seen[1], "redesenhada");
  // The month as the direct road writes it.
  const auto stored = Stored(Padaria, "2103");
  std::vector<std::string> names;
  for (const auto& [name, xml] : stored) {
    names.push_back(name);
    EXPECT_EQ(Lf(ReadFile(chosen / name)), Lf(xml) + "\n") << name;
  }
  EXPECT_EQ(FilesIn(chosen), names);
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Resumo"});
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{});
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_FALSE(Main->Chamando());
}

// A server that takes the request and never answers: "Sair", Escape (the
// stop button's key while the call runs), or the window's close command,
// stops the call under way at once, long before any time-out, and the
// program leaves as it was asked, without a word of the server and without
// a file; a download first asks. A key typed while the call ran, held for
// its end, goes with it.
TEST_F(MainTest, LeavingStopsACallThatNeverEnds) {
  enum class Stop { Fechar, Sair, Escape };
  struct Case {
    const char* What;
    bool Download;
    Stop How;
  };
  // "Sair" ends the whole test program's message loop: it comes last.
  const Case cases[] = {
      {"fechar-listando", false, Stop::Fechar}, {"fechar-baixando", true, Stop::Fechar},
      {"sair-listando", false, Stop::Sair},     {"sair-baixando", true, Stop::Sair},
      {"esc-listando", false, Stop::Escape},    {"esc-baixando", true, Stop::Escape},
  };
  ServeDemo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Main->Show();
    Main->DSRestConnection1.SetPort(Server->Port());
    List(Contador);
    ASSERT_EQ(Main->ListView_empresa.Items().Count(), 2);
    // The keys go to the month field (leaving the address looks it up).
    QApplication::setActiveWindow(Main->Widget());
    ASSERT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
    auto* month = Main->DateEdit1.Widget()->findChild<QLineEdit*>();
    if (!c.Download) month->setFocus(Qt::TabFocusReason);
    Dialogs.Log.clear();
    Halts.clear();
    test::HostilePeer silent("silent");
    ASSERT_GT(silent.Port, 0);
    Main->DSRestConnection1.SetPort(silent.Port);
    Main->DSRestConnection1.SetTimeout(test::PatienceMs);
    Main->DSRestConnection1.SetCallTimeLimit(test::PatienceMs);
    bool asked = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (asked || !Main->Chamando() || !fs::exists(silent.Dir.Path() / "request")) return;
      asked = true;
      QTest::keyClick(Main->Widget()->windowHandle(), Qt::Key_1);
      if (c.How == Stop::Fechar)
        Main->Widget()->close();
      else if (c.How == Stop::Escape)
        QTest::keyClick(Main->Widget()->windowHandle(), Qt::Key_Escape);
      else
        QTest::mouseClick(Main->Widget()->windowHandle(), Qt::LeftButton, {}, InWindow(Main->CornerButton2));
    });
    look.start(20);
    const fs::path chosen = Folder.Path() / c.What;
    const auto took = test::Timed([&] {
      if (c.Download) {
        Dialogs.SaveAnswers = {chosen.string()};
        Dialogs.DlgAnswers = {mrYes};
        Download(Padaria);
      } else {
        Main->Button1.Click();
      }
    });
    look.stop();
    EXPECT_TRUE(asked);
    EXPECT_LT(took, test::Patience / 4);
    EXPECT_FALSE(Main->Chamando());
    EXPECT_FALSE(Main->Baixando());
    // Only the question of the download, nothing of the server.
    const std::vector<std::string> question{"Há um download em andamento. Deseja interromper e sair?"};
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), c.Download ? question : std::vector<std::string>{});
    EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(Main->ListView_empresa.Items().Count(), c.Download ? 2 : 0);
    const bool fechar = c.How == Stop::Fechar;
    EXPECT_EQ(Halts, fechar ? std::vector<int>{} : std::vector<int>{0});
    EXPECT_EQ(Main->Visible(), !fechar);
    EXPECT_EQ(ClientREST, nullptr);
    Application.ProcessMessages();
    EXPECT_EQ(month->text().toStdString(), "março/2021");
  }
}

TEST_F(MainTest, LeavingEndsTheProcess) {
  ServeDemo();
  List(Contador);
  Main->CornerButton2.Click();
  EXPECT_EQ(Halts, std::vector<int>{0});
  EXPECT_EQ(Main->Memo_ListaDeCNPJ.Lines().Count(), 0);
  EXPECT_FALSE(Main->memTable_Empresas.Active());
  EXPECT_FALSE(Main->mem_ArquivosXML.Active());
}

// Pictures of the four windows as a person would see them, written to
// QUIL_SCREENSHOT_DIR when it is set (a temporary folder otherwise).
TEST_F(MainTest, PicturesOfTheWindows) {
  ServeChanged({"UPDATE VOQ_SADp SET AP_CONTEUDO_INT=6"});
  const char* dir = std::getenv("QUIL_SCREENSHOT_DIR");
  const fs::path out = dir && *dir ? fs::path(dir) : Folder.Path() / "telas";
  fs::create_directories(out);
  Dialogs.ModalAnswers = {[&](TForm&) {
    SaveFormImage(*Atualizar, (out / "atualizar_sistema.png").string());
    return mrClose;
  }};
  Main->Show();
  List(Contador);
  Main->Edit_Email.SetText("58306274");
  Main->Edit_EmailExit(&Main->Edit_Email);
  Main->Button1.Click();
  SaveFormImage(*Main, (out / "principal.png").string());
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  Dialogs.ModalAnswers = {[&](TForm&) {
    SaveFormImage(*Resumo, (out / "resumo.png").string());
    return mrCancel;
  }};
  Download(Padaria);
  Main->Hide();
  SaveFormImage(*NovaVersao, (out / "nova_versao.png").string());
  for (const char* name : {"principal.png", "atualizar_sistema.png", "resumo.png", "nova_versao.png"})
    EXPECT_GT(fs::file_size(out / name), 1000u) << name;
}

// A disk that fills up half-way through a file: the files before it are
// whole, the one it cut is nowhere (an older file of its name keeps its
// content), the run ends and the message names the file, the folder, the
// reason and the count.
TEST_F(MainTest, AFullDiskLeavesOnlyWholeFilesAndNamesTheOneItStopped) {
  ServeDemo();
  List(Contador);
  const auto docs = InWritingOrder(Padaria, "2103");
  const size_t inteiros = 8;
  ASSERT_GT(docs.size(), inteiros + 1);
  size_t livre = 0;
  for (size_t i = 0; i < inteiros; ++i) livre += app::TextoDoArquivo(docs[i].second).size();
  livre += app::TextoDoArquivo(docs[inteiros].second).size() / 2;
  const fs::path chosen = Folder.Path() / Padaria;
  const std::string cortado = docs[inteiros].first;
  fs::create_directories(chosen);
  WriteFile(chosen / cortado, "versão anterior");
  ScopedEscrita disco(DiscoPequeno{livre});
  Dialogs.SaveAnswers = {chosen.string()};
  Download(Padaria);

  EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg),
            std::vector<std::string>{"Não foi possível gravar o arquivo " + cortado + " na pasta " + chosen.string() +
                                     ": não há espaço livre no disco.\r\n"
                                     "O download foi interrompido. Arquivos gravados antes dele: 8."});
  EXPECT_EQ(Dialogs.Log.back().DlgType, mtError);
  std::vector<std::string> expected{cortado};
  for (size_t i = 0; i < inteiros; ++i) expected.push_back(docs[i].first);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(chosen), expected);  // no partial copy under any name
  for (size_t i = 0; i < inteiros; ++i) EXPECT_EQ(Lf(ReadFile(chosen / docs[i].first)), Lf(docs[i].second) + "\n");
  EXPECT_EQ(ReadFile(chosen / cortado), "versão anterior");
  EXPECT_TRUE(Dialogs.Texts(Kind::Modal).empty());
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_TRUE(Main->ListView_empresa.Enabled());
  EXPECT_FALSE(Main->Baixando());
}

// "Sair" or the window's close command while the third file is written: the
// question, and on "Sim" the run stops with that file whole and the program
// leaves the way it was asked to; on "Não" the month is written and
// summarised.
TEST_F(MainTest, LeavingDuringADownloadAsksAndStopsBetweenFiles) {
  struct Case {
    const char* What;
    bool Fechar;
    TModalResult Resposta;
  };
  // "Sair" ends the whole test program's message loop: it comes last.
  const Case cases[] = {
      {"sair-nao", false, mrNo},
      {"fechar-nao", true, mrNo},
      {"fechar-sim", true, mrYes},
      {"sair-sim", false, mrYes},
  };
  ServeDemo();
  const size_t total = Stored(Padaria, "2103").size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Main->Show();
    List(Contador);
    Dialogs.Log.clear();
    Halts.clear();
    const fs::path chosen = Folder.Path() / c.What;
    int escritas = 0;
    ScopedEscrita terceira([&](int Handle, const char* Dados, size_t Tamanho) {
      if (++escritas == 3)
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
              if (c.Fechar)
                Main->Widget()->close();
              else
                QTest::mouseClick(Main->CornerButton2.Widget(), Qt::LeftButton);
            },
            Qt::QueuedConnection);
      return ::write(Handle, Dados, Tamanho);
    });
    Dialogs.SaveAnswers = {chosen.string()};
    Dialogs.DlgAnswers = {c.Resposta};
    if (c.Resposta == mrNo) Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
    Download(Padaria);

    ASSERT_GE(Dialogs.Log.size(), 2u);
    const RecordingDialogs::Shown& question = Dialogs.Log[1];  // after the folder choice
    EXPECT_EQ(question.Text, "Há um download em andamento. Deseja interromper e sair?");
    EXPECT_EQ(question.DlgType, mtConfirmation);
    EXPECT_EQ(question.Buttons, (TMsgDlgButtons{mbYes, mbNo}));
    EXPECT_FALSE(Main->Baixando());
    if (c.Resposta == mrNo) {
      EXPECT_EQ(FilesIn(chosen).size(), total);
      EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Resumo"});
      EXPECT_TRUE(Halts.empty());
      EXPECT_TRUE(Main->Visible());
      continue;
    }
    const auto docs = InWritingOrder(Padaria, "2103");
    EXPECT_EQ(FilesIn(chosen), (std::vector<std::string>{docs[0].first, docs[1].first, docs[2].first}));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(Lf(ReadFile(chosen / docs[i].first)), Lf(docs[i].second) + "\n");
    // Before leaving, the window says what of the month is on disk and how
    // to complete it.
    ASSERT_EQ(Dialogs.Log.size(), 3u);
    EXPECT_EQ(Dialogs.Log[2].Text, "O download foi interrompido: 3 de " + std::to_string(total) +
                                       " arquivos do mês foram gravados na pasta " + chosen.string() +
                                       ", sem o resumo e o relatório do mês.\r\n"
                                       "Baixe o mês de novo para completá-lo.");
    EXPECT_EQ(Dialogs.Log[2].DlgType, mtWarning);
    EXPECT_EQ(Dialogs.Log[2].Buttons, TMsgDlgButtons{mbOK});
    EXPECT_TRUE(Dialogs.Texts(Kind::Modal).empty());
    EXPECT_EQ(Halts, c.Fechar ? std::vector<int>{} : std::vector<int>{0});
    EXPECT_EQ(Main->Visible(), !c.Fechar);
  }
}

// Typed while the address is looked up (after Tab, with the month field
// holding the focus), a click on the address and "12" go where the window
// takes them once the lookup is over: the keys into the address, the
// month untouched. When the lookup fails, the box that says so drops them:
// nothing changes behind it.
TEST_F(MainTest, InputDuringTheLookupGoesWhereTheWindowTakesIt) {
  ServeDemo();
  Main->Show();
  QApplication::setActiveWindow(Main->Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
  QWindow* window = Main->Widget()->windowHandle();
  QWidget* email = Main->Edit_Email.Widget();
  // Past the end of the address typed: the keys go after it.
  const QPoint endOfAddress = email->mapTo(Main->Widget(), QPoint(email->width() - 4, email->height() / 2));
  struct Case {
    const char* What;
    bool Answers;
    std::string Email;
    std::vector<std::string> Messages;
  };
  const Case cases[] = {
      {"the server answers", true, Contador + "12", {}},
      {"the server fails", false, Contador, {Unreachable}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Dialogs.Log.clear();
    std::optional<test::RelayPeer> relay;
    std::optional<test::HostilePeer> silent;
    if (c.Answers)
      relay.emplace(Server->Port(), 16);
    else
      silent.emplace("silent");
    const int port = c.Answers ? relay->Port : silent->Port;
    ASSERT_GT(port, 0);
    Main->DSRestConnection1.SetPort(port);
    Main->DSRestConnection1.SetTimeout(test::PatienceMs);
    Main->DSRestConnection1.SetCallTimeLimit(test::PatienceMs);
    Main->DateEdit1.SetDateTime(EncodeDate(2021, 3, 10));
    Main->Edit_Email.SetText(Contador);
    Main->Edit_Email.SetFocus();
    bool typed = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (typed || !Main->Chamando()) return;
      if (!(c.Answers ? relay->Holding() : fs::exists(silent->Dir.Path() / "request"))) return;
      typed = true;
      QTest::mouseClick(window, Qt::LeftButton, {}, endOfAddress);
      QTest::keyClick(window, '1');
      QTest::keyClick(window, '2');
      if (c.Answers)
        relay->LetGo();
      else
        silent.reset();  // the connection drops: the lookup fails
    });
    look.start(20);
    QTest::keyClick(window, Qt::Key_Tab);
    Application.ProcessMessages();
    look.stop();
    EXPECT_TRUE(typed);
    EXPECT_FALSE(Main->Chamando());
    EXPECT_EQ(Main->Edit_Email.Text(), c.Email);
    EXPECT_EQ(Main->DateEdit1.Text(), "março/2021");
    EXPECT_EQ(Dialogs.Texts(Kind::Message), c.Messages);
  }
  Main->Hide();
}

// A double click on "MOSTRAR EMPRESAS", its second press while the list's
// first call runs, lists once: the listing runs to its end with every
// count, and no second one follows.
TEST_F(MainTest, ADoubleClickListsOnce) {
  ServeDemo();
  List(Contador);
  const std::map<std::string, std::string> listed = Listed();
  ASSERT_EQ(listed.size(), 2u);
  Main->Show();
  // Another month and back: the list is empty.
  PickMonth(2021, 2, 10);
  PickMonth(2021, 3, 10);
  ASSERT_EQ(Main->ListView_empresa.Items().Count(), 0);
  QApplication::setActiveWindow(Main->Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
  QWindow* window = Main->Widget()->windowHandle();
  test::RelayPeer relay(Server->Port(), 16);
  ASSERT_GT(relay.Port, 0);
  Main->DSRestConnection1.SetPort(relay.Port);

  int listings = 0;
  const TNotifyEvent listar = Main->Button1.OnClick;
  Main->Button1.OnClick = [&](TObject* Sender) {
    ++listings;
    listar(Sender);
  };
  // The system's clock of the input: the second press right after the
  // first makes the double click.
  const int first = QTest::lastMouseTimestamp + 1;
  bool doubled = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (doubled || !Main->Chamando() || !relay.Holding()) return;
    doubled = true;
    QTest::lastMouseTimestamp = first;
    QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(Main->Button1));
    relay.LetGo();
  });
  look.start(20);
  QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(Main->Button1));
  Application.ProcessMessages();
  look.stop();
  EXPECT_TRUE(doubled);
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(Listed(), listed);
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_EQ(Dialogs.Log.size(), 0u);
  Main->Hide();
}

// The overlay's bar tells what its label tells: during a call the bytes
// received of the length announced (busy while no length is known yet),
// during the month's files the files written, and during the report's
// call after them the bytes of that call again, not the files' full bar.
TEST_F(MainTest, TheBarMovesWithTheCallAndTheFiles) {
  ServeDemo();
  Main->Show();
  List(Contador);
  RecordingReport report;
  Main->MonthReport = &report;
  TProgressBar& bar = Main->ProgressBar1;
  const auto state = [&] {
    return Main->Label_Aviso.Text() + (bar.Indeterminate() ? " ocupada" : "") + " " +
           std::to_string(static_cast<int64_t>(bar.Value())) + "/" + std::to_string(static_cast<int64_t>(bar.Max()));
  };
  // The label's "N de M KB", and the bar's value and maximum in bytes,
  // agree.
  const auto agree = [](const std::string& Seen, int64_t Length) {
    const std::regex texto(R"(Recebendo: (\d+) de ([\d.]+) KB (\d+)/(\d+))");
    std::smatch partes;
    if (!std::regex_match(Seen, partes, texto)) return ::testing::AssertionFailure() << Seen;
    const int64_t valor = std::stoll(partes[3].str()), maximo = std::stoll(partes[4].str());
    std::string total = partes[2].str();
    std::erase(total, '.');
    if (maximo != Length || valor <= 0 || valor >= maximo || (valor + 1023) / 1024 != std::stoll(partes[1].str()) ||
        (maximo + 1023) / 1024 != std::stoll(total))
      return ::testing::AssertionFailure() << Seen << " of " << Length;
    return ::testing::AssertionSuccess();
  };

  // The month's answer held after its first bytes, then the report's.
  const size_t total = Stored(Padaria, "2103").size();
  ASSERT_GT(total, 3u);
  test::RelayPeer mes(Server->Port(), 4096);
  ASSERT_GT(mes.Port, 0);
  Main->DSRestConnection1.SetPort(mes.Port);
  // The report's call goes through a relay of its own.
  test::RelayPeer relatorio(Server->Port(), 16);
  ASSERT_GT(relatorio.Port, 0);
  std::vector<std::string> seen;
  test::RelayPeer* held = &mes;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (!held || !held->Holding() || !Main->Chamando() || !StartsStr("Recebendo: ", Main->Label_Aviso.Text())) return;
    seen.push_back(state());
    EXPECT_TRUE(agree(seen.back(), held->HeldLength()));
    held->LetGo();
    held = nullptr;
  });
  look.start(20);
  size_t escritas = 0;
  ScopedEscrita contar([&](int Handle, const char* Dados, size_t Tamanho) {
    if (++escritas == 3) seen.push_back(state());
    if (escritas == total) {
      Main->DSRestConnection1.SetPort(relatorio.Port);
      held = &relatorio;
    }
    return ::write(Handle, Dados, Tamanho);
  });
  Dialogs.SaveAnswers = {(Folder.Path() / Padaria).string()};
  Dialogs.ModalAnswers = {[&](TForm&) {
    seen.push_back("resumo");
    return mrCancel;
  }};
  Download(Padaria);
  look.stop();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[1], "Baixando 2/" + std::to_string(total) + " 2/" + std::to_string(total));
  EXPECT_EQ(seen[3], "resumo");
  EXPECT_FALSE(Main->Panel_Aviso.Visible());
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{});

  // A server that has not answered yet: a busy bar, and once the call is
  // over (the connection dropped) the bar as it was.
  std::optional<test::HostilePeer> silent(std::in_place, "silent");
  ASSERT_GT(silent->Port, 0);
  Main->DSRestConnection1.SetPort(silent->Port);
  Main->DSRestConnection1.SetTimeout(test::PatienceMs);
  Main->DSRestConnection1.SetCallTimeLimit(test::PatienceMs);
  seen.clear();
  QTimer wait;
  QObject::connect(&wait, &QTimer::timeout, [&] {
    if (!silent || !Main->Chamando() || !Main->Panel_Aviso.Visible() || !fs::exists(silent->Dir.Path() / "request"))
      return;
    seen.push_back(Main->Label_Aviso.Text() + (bar.Indeterminate() ? " ocupada" : " parada"));
    silent.reset();
  });
  wait.start(20);
  bar.SetMax(7);
  bar.SetValue(3);
  Main->CornerButton1Click(&Main->CornerButton1);
  wait.stop();
  EXPECT_EQ(seen, std::vector<std::string>{"Aguardando resposta do servidor... ocupada"});
  EXPECT_FALSE(bar.Indeterminate());
  EXPECT_EQ(bar.Value(), 3);
  EXPECT_EQ(bar.Max(), 7);
  Main->Hide();
}

// The month field takes the keys as a date edit does: Tab from the address
// reaches it with the month selected, Down goes a month back, Page Down a
// year, and digits write the month and then the year ("2", "2021"); a new
// month empties the list, as one picked from the calendar does.
TEST_F(MainTest, TheMonthFieldTakesTheKeys) {
  ServeDemo();
  // Far from February 2021: the month shown is November 2026.
  ScopedClock later{UTCToInstant(EncodeDateTime(2026, 12, 14, 15, 0, 0, 0))};
  Main->Show();
  QApplication::setActiveWindow(Main->Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main->Widget()));
  EXPECT_EQ(Main->DateEdit1.Text(), "novembro/2026");
  Main->Edit_Email.SetText(Contador);
  Main->Edit_Email.SetFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QWidget* month = QApplication::focusWidget();
  ASSERT_EQ(month, Main->DateEdit1.Widget()->findChild<QLineEdit*>());
  EXPECT_EQ(static_cast<QLineEdit*>(month)->selectedText().toStdString(), "novembro");

  QTest::keyClicks(month, "22021");
  EXPECT_EQ(Main->DateEdit1.Date(), EncodeDate(2021, 2, 14));
  EXPECT_EQ(Main->DateEdit1.Text(), "fevereiro/2021");
  Main->Button1.Click();
  const auto texto = [](int n) { return n == 0 ? std::string() : n == 1 ? "1 XML" : std::to_string(n) + " XMLs"; };
  EXPECT_EQ(Listed(), (std::map<std::string, std::string>{{Padaria, texto(CountOf(Padaria, "2102"))},
                                                          {Mercado, texto(CountOf(Mercado, "2102"))}}));

  QTest::keyClick(month, Qt::Key_Home);
  QTest::keyClick(month, Qt::Key_Up);
  EXPECT_EQ(Main->DateEdit1.Text(), "março/2021");
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);
  Main->Button1.Click();
  EXPECT_EQ(Listed(), (std::map<std::string, std::string>{{Padaria, texto(CountOf(Padaria, "2103"))},
                                                          {Mercado, texto(CountOf(Mercado, "2103"))}}));
  QTest::keyClick(month, Qt::Key_PageDown);
  QTest::keyClick(month, Qt::Key_Down);
  EXPECT_EQ(Main->DateEdit1.Text(), "fevereiro/2020");
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);
  Main->Button1.Click();
  ASSERT_EQ(Main->ListView_empresa.Items().Count(), 2);

  // A keystroke that makes no month ("13", "00") or year ("0000") is
  // refused with what was typed before it: the field keeps the month shown
  // before, and its list, the part being typed stays selected, and the
  // next digit begins it anew.
  const auto selected = [month] { return static_cast<QLineEdit*>(month)->selectedText().toStdString(); };
  const auto shown = [month] { return static_cast<QLineEdit*>(month)->text().toStdString(); };
  QTest::keyClicks(month, "13");
  EXPECT_EQ(Main->DateEdit1.Text(), "fevereiro/2020");
  EXPECT_EQ(shown(), "fevereiro/2020");
  EXPECT_EQ(selected(), "fevereiro");
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 2);
  QTest::keyClicks(month, "03");
  EXPECT_EQ(Main->DateEdit1.Text(), "março/2020");
  EXPECT_EQ(selected(), "2020");
  QTest::keyClick(month, Qt::Key_Home);
  QTest::keyClicks(month, "00");
  EXPECT_EQ(Main->DateEdit1.Date(), EncodeDate(2020, 3, 14));
  EXPECT_EQ(shown(), "março/2020");
  EXPECT_EQ(selected(), "março");
  QTest::keyClick(month, Qt::Key_Right);
  QTest::keyClicks(month, "0000");
  EXPECT_EQ(Main->DateEdit1.Date(), EncodeDate(2020, 3, 14));
  EXPECT_EQ(shown(), "março/2020");
  EXPECT_EQ(selected(), "2020");
  QTest::keyClicks(month, "2019");
  EXPECT_EQ(Main->DateEdit1.Text(), "março/2019");
}

// The counts shown are always those of the address and the month on screen.
TEST_F(MainTest, TheListBelongsToTheAddressAndTheMonthShown) {
  ServeDemo();
  Main->Show();
  List(Contador);
  ASSERT_EQ(Main->ListView_empresa.Items().Count(), 2);
  Main->ListView_empresa.SetSearchText("padaria");
  PickMonth(2021, 3, 28);  // another day of the same month: the counts hold
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 2);
  EXPECT_EQ(Main->ListView_empresa.SearchText(), "padaria");

  PickMonth(2021, 2, 10);
  EXPECT_EQ(Main->DateEdit1.Text(), "fevereiro/2021");
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);
  EXPECT_EQ(Main->ListView_empresa.SearchText(), "");
  Main->Button1.Click();
  const auto texto = [](int n) { return n == 0 ? std::string() : n == 1 ? "1 XML" : std::to_string(n) + " XMLs"; };
  const std::map<std::string, std::string> fevereiro{{Padaria, texto(CountOf(Padaria, "2102"))},
                                                     {Mercado, texto(CountOf(Mercado, "2102"))}};
  EXPECT_EQ(Listed(), fevereiro);
  const fs::path chosen = Folder.Path() / "fevereiro";
  Dialogs.SaveAnswers = {chosen.string()};
  Download(Mercado);
  std::vector<std::string> stored;
  for (const auto& [name, xml] : Stored(Mercado, "2102")) stored.push_back(name);
  EXPECT_EQ(FilesIn(chosen), stored);

  // Leaving the same address again keeps the list; another one empties it,
  // and so does an address the server does not know.
  Main->Edit_Email.SetText(Contador);
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 2);
  Main->ListView_empresa.SetSearchText("mercado");
  Main->Edit_Email.SetText("58306274");
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);
  EXPECT_EQ(Main->ListView_empresa.SearchText(), "");
  Main->Button1.Click();
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 3);
  Main->Edit_Email.SetText("ninguem@exemplo.com.br");
  Main->Edit_EmailExit(&Main->Edit_Email);
  EXPECT_EQ(Main->ListView_empresa.Items().Count(), 0);
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{"Email não localizado !"});
  Main->Hide();
}

// A folder the download cannot make or fill: a Portuguese message with the
// path and the reason, nothing written, no summary.
TEST_F(MainTest, AFolderThatCannotBeMadeOrWrittenIsToldInPortuguese) {
  ServeDemo();
  List(Contador);
  const fs::path arquivo = Folder.Path() / "notas.txt";
  WriteFile(arquivo, "x");
  const fs::path protegida = ProtectedFolder(Folder);
  const fs::path longa = Folder.Path() / std::string(300, 'a');
  const std::string primeiro = InWritingOrder(Padaria, "2103").at(0).first;
  const std::pair<fs::path, std::string> cases[] = {
      {arquivo, "Não foi possível criar a pasta " + arquivo.string() + ": já existe um arquivo com esse nome"},
      {arquivo / Padaria,
       "Não foi possível criar a pasta " + (arquivo / Padaria).string() + ": uma parte do caminho não é uma pasta"},
      {protegida / Padaria, "Não foi possível criar a pasta " + (protegida / Padaria).string() + ": permissão negada"},
      {longa, "Não foi possível criar a pasta " + longa.string() + ": o nome é longo demais"},
      {protegida, "Não foi possível gravar o arquivo " + primeiro + " na pasta " + protegida.string() +
                      ": permissão negada.\r\nO download foi interrompido. Arquivos gravados antes dele: 0."},
  };
  for (const auto& [target, message] : cases) {
    SCOPED_TRACE(target.string());
    Dialogs.Log.clear();
    Dialogs.SaveAnswers = {target.string()};
    Download(Padaria);
    EXPECT_EQ(Dialogs.Texts(Kind::MessageDlg), std::vector<std::string>{message});
    EXPECT_EQ(Dialogs.Log.back().DlgType, mtError);
    EXPECT_TRUE(Dialogs.Texts(Kind::Modal).empty());
    EXPECT_FALSE(Main->Panel_Aviso.Visible());
  }
  EXPECT_EQ(ReadFile(arquivo), "x");
  std::error_code erro;
  EXPECT_FALSE(fs::exists(longa, erro));
}

// The summary's "Salvar" opens in the month's folder and asks before
// replacing a file; the folder chooser of the download takes an existing
// folder as it is.
TEST_F(MainTest, TheSummaryIsSavedFromTheMonthsFolderAskingBeforeReplacing) {
  ServeDemo();
  List(Contador);
  const fs::path chosen = Folder.Path() / Padaria;
  Dialogs.SaveAnswers = {chosen.string(), (chosen / "resumo.txt").string()};
  Dialogs.ModalAnswers = {[&](TForm&) {
    Resumo->Button2.Click();
    return mrCancel;
  }};
  Download(Padaria);
  ASSERT_EQ(Dialogs.SaveDialogs.size(), 2u);
  EXPECT_FALSE(Dialogs.SaveDialogs[0].OverwritePrompt());
  EXPECT_EQ(Dialogs.SaveDialogs[1].Title(), "Salvar resumo");
  EXPECT_EQ(Dialogs.SaveDialogs[1].InitialDir(), chosen.string());
  EXPECT_TRUE(Dialogs.SaveDialogs[1].OverwritePrompt());
  EXPECT_TRUE(StartsStr("Empresa: " + Padaria, ReadFile(chosen / "resumo.txt")));
}

// The real file dialog of "Salvar", in a program whose system locale is C:
// it opens in the month's folder, names and dates its entries in
// Portuguese, and asks in Portuguese before replacing the summary there.
TEST_F(MainTest, TheRealSaveDialogSpeaksPortugueseAndAsksBeforeReplacing) {
  ServeDemo();
  List(Contador);
  const fs::path chosen = Folder.Path() / Padaria;
  const fs::path anteriores = chosen / "anteriores";
  fs::create_directories(anteriores);
  std::tm quando{};
  quando.tm_year = 2021 - 1900;
  quando.tm_mon = 2;
  quando.tm_mday = 5;
  quando.tm_hour = 14;
  quando.tm_min = 7;
  quando.tm_isdst = -1;
  const timespec vezes[2] = {{std::mktime(&quando), 0}, {std::mktime(&quando), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, anteriores.c_str(), vezes, 0), 0);
  const std::string nome = "Resumo_mar21_" + Padaria + ".txt";
  WriteFile(chosen / nome, "antigo");

  struct Seen {
    std::string Title, Folder, FolderType, FolderDate, FileSize, DateHeader, Accept, Question, Yes, No;
    bool OpenAfterNo = false;
  } seen;
  const auto inspect = [&] {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog) return ADD_FAILURE() << "no file dialog";
    seen.Title = dialog->windowTitle().toStdString();
    seen.Folder = dialog->directory().absolutePath().toStdString();
    auto* view = dialog->findChild<QTreeView*>();
    auto* files = dialog->findChild<QFileSystemModel*>();
    QAbstractItemModel* model = view->model();
    const auto row = [&](const QString& Name) {
      for (int r = 0; r < model->rowCount(view->rootIndex()); ++r)
        if (model->index(r, 0, view->rootIndex()).data().toString() == Name) return r;
      return -1;
    };
    // The list is read in the background; it is there when both names are.
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(files, &QFileSystemModel::directoryLoaded, &wait, &QEventLoop::quit);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &wait, &QEventLoop::quit);
    bound.start(60000);
    while ((row(QStringLiteral("anteriores")) < 0 || row(QString::fromStdString(nome)) < 0) && bound.isActive())
      wait.exec();
    const int pasta = row(QStringLiteral("anteriores")), resumo = row(QString::fromStdString(nome));
    if (pasta < 0 || resumo < 0) {
      dialog->reject();
      return ADD_FAILURE() << "the folder's entries did not appear";
    }
    const auto text = [&](int Row, int Column) {
      return model->index(Row, Column, view->rootIndex()).data().toString().toStdString();
    };
    seen.FolderType = text(pasta, 2);
    seen.FolderDate = text(pasta, 3);
    seen.FileSize = text(resumo, 1);
    seen.DateHeader = model->headerData(3, Qt::Horizontal).toString().toStdString();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QAbstractButton* accept = nullptr;
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) accept = b;
    seen.Accept = accept->text().toStdString();

    // The proposed name is the summary already there: the dialog asks.
    const auto answer = [&](QMessageBox::StandardButton Button) {
      QTimer::singleShot(0, dialog, [&, Button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return ADD_FAILURE() << "no question";
        seen.Question = box->text().toStdString();
        seen.Yes = box->button(QMessageBox::Yes)->text().toStdString();
        seen.No = box->button(QMessageBox::No)->text().toStdString();
        box->button(Button)->click();
      });
      accept->click();
    };
    answer(QMessageBox::No);
    seen.OpenAfterNo = dialog->isVisible();
    answer(QMessageBox::Yes);
  };

  Dialogs.SaveAnswers = {chosen.string()};
  Dialogs.ModalAnswers = {[&](TForm&) {
    TDialogSeam* recording = SetDialogSeam(nullptr);
    QObject during;  // the inspection belongs to this dialog and no later one
    QTimer::singleShot(0, &during, inspect);
    Resumo->Button2.Click();
    SetDialogSeam(recording);
    return mrCancel;
  }};
  // An earlier test's "Sair" told the application to terminate, after which
  // Qt ends every event loop at once, a dialog's too. A main loop that quits
  // by itself clears that.
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  Download(Padaria);

  EXPECT_EQ(seen.Title, "Salvar resumo");
  EXPECT_EQ(seen.Folder, chosen.string());
  EXPECT_EQ(seen.FolderType, "Pasta");
  EXPECT_EQ(seen.FolderDate, "05/03/2021 14:07");
  EXPECT_EQ(seen.FileSize, "6 bytes");
  EXPECT_EQ(seen.DateHeader, "Data de modificação");
  EXPECT_EQ(seen.Accept, "&Salvar");
  EXPECT_EQ(seen.Question, nome + " já existe.\nDeseja substituí-la?");
  EXPECT_EQ(seen.Yes, "&Sim");
  EXPECT_EQ(seen.No, "&Não");
  EXPECT_TRUE(seen.OpenAfterNo);
  EXPECT_TRUE(StartsStr("Empresa: " + Padaria, ReadFile(chosen / nome)));
}

// What a file dialog showed: where it was, the name it offered, and
// whether it was still open after its accept button.
struct DialogSeen {
  std::string Folder, Name;
  bool OpenAfterAccept = false;
};

// Acts on the next file dialog once it shows, while the object lives: goes
// to Go when given, records the dialog and presses its accept button; a
// dialog still open after that is cancelled.
class OnFileDialog : public QObject {
public:
  OnFileDialog(std::vector<DialogSeen>& Seen, std::string Go) : FSeen(Seen), FGo(std::move(Go)) { Later(); }

private:
  std::vector<DialogSeen>& FSeen;
  std::string FGo;
  int FTries = 0;

  void Later() {
    QTimer::singleShot(0, this, [this] { Act(); });
  }

  void Act() {
    QFileDialog* dialog = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
    if (!dialog) {
      if (++FTries < 1000) return Later();
      return ADD_FAILURE() << "no file dialog";
    }
    if (!FGo.empty()) dialog->setDirectory(QString::fromStdString(FGo));
    DialogSeen s;
    s.Folder = dialog->directory().absolutePath().toStdString();
    s.Name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text().toStdString();
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    for (QAbstractButton* b : buttons->buttons())
      if (buttons->buttonRole(b) == QDialogButtonBox::AcceptRole) b->click();
    s.OpenAfterAccept = dialog->isVisible();
    if (s.OpenAfterAccept) dialog->reject();
    FSeen.push_back(s);
  }
};

// The folder chooser of the download, for real, as a second download of a
// company goes: its summary saved in the month's folder in between, the
// dialog opens where the first one chose, offers the same name, and
// "Salvar" takes that existing folder as the choice instead of going into
// it, so the month is written where it was the first time.
TEST_F(MainTest, ASecondDownloadWithTheOfferedNameGoesToTheSameFolder) {
  ServeDemo();
  List(Contador);
  TDialogSeam* recording = SetDialogSeam(nullptr);
  Dialogs.SaveThrough = &DialogSeam();
  SetDialogSeam(recording);
  // As in TheRealSaveDialogSpeaksPortugueseAndAsksBeforeReplacing: a main
  // loop that quits by itself clears an earlier test's "Sair".
  QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();

  std::vector<DialogSeen> seen;
  const fs::path month = Folder.Path() / Padaria;
  {
    OnFileDialog first(seen, Folder.Path().string());
    Dialogs.ModalAnswers = {[&](TForm&) {
      OnFileDialog summary(seen, "");
      Resumo->Button2.Click();
      return mrCancel;
    }};
    Download(Padaria);
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].Folder, month.string());  // the summary's own dialog
  const std::string resumo = "Resumo_mar21_" + Padaria + ".txt";
  ASSERT_TRUE(fs::exists(month / resumo));

  {
    OnFileDialog second(seen, "");
    Dialogs.ModalAnswers = {[](TForm&) { return mrCancel; }};
    Download(Padaria);
  }
  Dialogs.SaveThrough = nullptr;
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].Folder, Folder.Path().string());
  EXPECT_EQ(seen[2].Name, Padaria);
  EXPECT_FALSE(seen[2].OpenAfterAccept);
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), (std::vector<std::string>{"Resumo", "Resumo"}));
  std::vector<std::string> expected{resumo};
  for (const auto& [name, xml] : Stored(Padaria, "2103")) expected.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesIn(month), expected);
}

}  // namespace
}  // namespace quil::test
