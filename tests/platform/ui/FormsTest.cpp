#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Forms.h"
#include "tests/common/TempDir.h"
#include "tests/platform/ui/UiFixture.h"

namespace quil::test {
namespace {

using Kind = RecordingDialogs::Kind;
using FormsTest = UiTest;

TEST_F(FormsTest, MessagesGoThroughTheSeam) {
  ShowMessage("Informe o email !");
  EXPECT_EQ(MessageDlg("Nenhum arquivo encontrado !", mtWarning, {mbOK}), mrOk);
  EXPECT_EQ(MessageDlg("Processo concluido !", mtInformation, {mbOK}), mrOk);
  Dialogs.DlgAnswers = {mrNo};
  EXPECT_EQ(MessageDlg("Continuar?", mtConfirmation, {mbYes, mbNo}), mrNo);
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>{"Informe o email !"});
  ASSERT_EQ(Dialogs.Log.size(), 4u);
  EXPECT_EQ(Dialogs.Log[1].Text, "Nenhum arquivo encontrado !");
  EXPECT_EQ(Dialogs.Log[1].DlgType, mtWarning);
  EXPECT_EQ(Dialogs.Log[1].Buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(Dialogs.Log[2].DlgType, mtInformation);
  EXPECT_EQ(Dialogs.Log[3].DlgType, mtConfirmation);
  EXPECT_TRUE(Dialogs.Log[3].Buttons.Contains(mbYes));
  EXPECT_FALSE(Dialogs.Log[3].Buttons.Contains(mbOK));
}

TEST_F(FormsTest, ButtonsGiveTheirModalResults) {
  const std::pair<TMsgDlgBtn, TModalResult> cases[] = {
      {mbYes, mrYes},     {mbNo, mrNo},         {mbOK, mrOk},   {mbCancel, mrCancel},   {mbAbort, mrAbort},
      {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll},
      {mbHelp, mrHelp},   {mbClose, mrClose},
  };
  for (const auto& [button, result] : cases) EXPECT_EQ(ModalResultOf(button), result) << button;
}

TEST_F(FormsTest, SaveDialogProposesAndReturnsTheChosenName) {
  TSaveDialog dialog;
  dialog.SetTitle("Salvar resumo");
  dialog.SetFileName("11222333000181");
  Dialogs.SaveAnswers = {std::nullopt, "/home/contador/11222333000181"};
  EXPECT_FALSE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "11222333000181");
  EXPECT_TRUE(dialog.Execute());
  EXPECT_EQ(dialog.FileName(), "/home/contador/11222333000181");
  EXPECT_EQ(Dialogs.Texts(Kind::Save), (std::vector<std::string>{"11222333000181", "11222333000181"}));
}

// A small modal window with an OK button, recording its events.
class Notice : public TForm {
public:
  TButton Ok{*this};
  std::vector<std::string> Events;
  TCloseAction Answer = caHide;

  Notice() {
    SetCaption("Aviso de atualização obrigatória");
    SetBorderStyle(TFormBorderStyle::ToolWindow);
    SetBorderIcons(0);
    SetClientWidth(401);
    SetClientHeight(179);
    SetPosition(TFormPosition::MainFormCenter);
    Ok.SetText("Sair");
    Ok.SetBounds(150, 140, 100, 30);
    Ok.OnClick = [this](TObject*) { SetModalResult(mrOk); };
    OnShow = [this](TObject* Sender) {
      EXPECT_EQ(Sender, this);
      EXPECT_TRUE(Widget()->isVisible());
      Events.push_back("show");
    };
    OnClose = [this](TObject*, TCloseAction& Action) {
      Events.push_back("close");
      Action = Answer;
      Answer = caHide;
    };
  }
};

TEST_F(FormsTest, ShowModalRunsUntilAResultIsSet) {
  Notice notice;
  Dialogs.ModalAnswers.push_back([](TForm& Form) {
    EXPECT_TRUE(Form.Modal());
    QTest::mouseClick(static_cast<Notice&>(Form).Ok.Widget(), Qt::LeftButton);
    return mrNone;
  });
  EXPECT_EQ(notice.ShowModal(), mrOk);
  EXPECT_EQ(notice.Events, (std::vector<std::string>{"show", "close"}));
  EXPECT_FALSE(notice.Visible());
  EXPECT_FALSE(notice.Modal());
  EXPECT_EQ(Dialogs.Texts(Kind::Modal), std::vector<std::string>{"Aviso de atualização obrigatória"});
  EXPECT_EQ(notice.ClientWidth(), 401);
  EXPECT_EQ(notice.ClientHeight(), 179);
}

TEST_F(FormsTest, ClosingAModalFormCancelsUnlessOnCloseRefuses) {
  Notice notice;
  notice.Answer = caNone;
  const auto close = [](TForm& Form) {
    Form.Close();
    return mrNone;
  };
  Dialogs.ModalAnswers = {close, close};
  EXPECT_EQ(notice.ShowModal(), mrCancel);
  EXPECT_EQ(notice.Events, (std::vector<std::string>{"show", "close", "close"}));
  EXPECT_TRUE(Dialogs.ModalAnswers.empty());
  // A queued answer without any action is the result.
  Dialogs.ModalAnswers = {[](TForm&) { return mrYes; }};
  EXPECT_EQ(notice.ShowModal(), mrYes);
}

TEST_F(FormsTest, ShowModalRefusesAVisibleFormAndLeavesOnRaise) {
  Notice notice;
  notice.Show();
  EXPECT_THROW(notice.ShowModal(), EInvalidOperation);
  notice.Hide();
  notice.OnShow = [](TObject*) { throw EConvertError("'x' is not a valid integer value"); };
  EXPECT_THROW(notice.ShowModal(), EConvertError);
  EXPECT_FALSE(notice.Visible());
  EXPECT_FALSE(notice.Modal());
}

TEST_F(FormsTest, WindowCloseCommandAsksTheForm) {
  Notice notice;
  notice.Show();
  notice.Answer = caNone;
  notice.Widget()->close();
  EXPECT_TRUE(notice.Visible());
  notice.Widget()->close();
  EXPECT_FALSE(notice.Visible());
  EXPECT_EQ(notice.Events, (std::vector<std::string>{"show", "close", "close"}));
}

TEST_F(FormsTest, FormPictureIsAPngAt96Dpi) {
  Notice notice;
  TLabel label(notice);
  label.SetText("NOVA VERSÃO DISPONIVEL");
  label.SetBounds(10, 10, 300, 20);
  TempDir folder;
  for (bool shown : {false, true}) {
    if (shown) notice.Show();
    const std::string file = folder.File(shown ? "shown.png" : "hidden.png");
    SaveFormImage(notice, file);
    EXPECT_EQ(ReadFile(file).substr(0, 8), "\x89PNG\r\n\x1A\n");
    QImage image(QString::fromStdString(file));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 401);
    EXPECT_EQ(image.height(), 179);
    EXPECT_EQ(image.dotsPerMeterX(), 3780);
    EXPECT_EQ(image.dotsPerMeterY(), 3780);
    // The label's text left dark pixels on the light window.
    int dark = 0;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 200; ++x) dark += qGray(image.pixel(x, y)) < 100;
    EXPECT_GT(dark, 20) << file;
  }
  EXPECT_THROW(SaveFormImage(notice, folder.File("missing/dir.png")), EFCreateError);
}

TEST_F(FormsTest, HideAndActivationEventsFollowTheWindow) {
  Notice first, second;
  std::vector<std::string> events;
  const auto log = [&events](const char* What, TForm& Form) {
    return [&events, What, &Form](TObject* Sender) {
      EXPECT_EQ(Sender, &Form);
      events.push_back(std::string(What) + (&Form == Sender ? "" : "?"));
    };
  };
  first.OnHide = log("hide 1", first);
  first.OnActivate = log("activate 1", first);
  first.OnDeactivate = log("deactivate 1", first);
  second.OnActivate = log("activate 2", second);
  ShowActive(first);
  second.Show();
  QApplication::setActiveWindow(second.Widget());
  ASSERT_TRUE(QTest::qWaitForWindowActive(second.Widget()));
  first.Hide();
  first.Hide();  // hidden already: nothing
  first.Show();
  first.Close();
  EXPECT_EQ(events, (std::vector<std::string>{"activate 1", "activate 2", "deactivate 1", "hide 1", "hide 1"}));
}

TEST_F(FormsTest, AReleasedFormGoesWhenMessagesAreHandled) {
  bool destroyed = false;
  auto* form = new Notice;
  form->OnDestroy = [&](TObject* Sender) {
    // The form's own part is whole while its handler runs.
    EXPECT_EQ(static_cast<TForm*>(Sender)->Caption(), "Aviso de atualização obrigatória");
    destroyed = true;
  };
  form->Show();
  form->Release();
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(destroyed);
  Application.ProcessMessages();
  EXPECT_TRUE(destroyed);

  // A component that owns it is told.
  TComponent owner;
  auto* owned = new Notice;
  owner.InsertComponent(owned);
  owned->Release();
  owned->Release();  // once only
  Application.ProcessMessages();
  EXPECT_EQ(owner.ComponentCount(), 0);
}

// A point of a control in its window, for input the window gets from the
// system (through the window, as the system delivers it).
QPoint InWindow(const TControl& Control) {
  QWidget* w = Control.Widget();
  return w->mapTo(w->window(), w->rect().center());
}

// Work beside the message loop runs on a thread of its own while the
// window's thread handles its messages: timers fire and the window
// redraws. A click or a key meant for the window waits, in its order,
// until the work has ended; a click on an open control is taken at once,
// here the one that lets the work end.
TEST_F(FormsTest, WorkBesideTheLoopLeavesTheWindowLiveAndHoldsItsInput) {
  TForm form;
  TButton listar(form), sair(form);
  TEdit edit(form);
  listar.SetBounds(10, 10, 100, 30);
  sair.SetBounds(10, 50, 100, 30);
  edit.SetBounds(10, 90, 200, 28);
  ShowActive(form);
  edit.SetFocus();
  QWindow* window = form.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);

  std::atomic<bool> stop{false};
  std::vector<std::string> events;
  listar.OnClick = [&](TObject*) { events.push_back(stop ? "listar" : "listar durante o trabalho"); };
  sair.OnClick = [&](TObject*) {
    events.push_back("sair");
    stop = true;
    stop.notify_all();
  };
  struct PaintCounter : QObject {
    int Count = 0;
    bool eventFilter(QObject*, QEvent* E) override {
      if (E->type() == QEvent::Paint) ++Count;
      return false;
    }
  } paints;
  form.Widget()->installEventFilter(&paints);

  int ticks = 0, paintsBefore = 0;
  std::thread::id worker;
  Application.RunBeside(
      &form, {&sair}, 10,
      [&] {
        switch (++ticks) {
          case 1:
            paintsBefore = paints.Count;
            form.Widget()->update();
            QTest::keyClick(window, Qt::Key_X);
            QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(listar));
            break;
          case 2:
            events.push_back(paints.Count > paintsBefore ? "redesenhada" : "sem desenho");
            events.push_back("texto: " + edit.Text());
            QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(sair));
            break;
          default:
            break;
        }
      },
      [&] {
        worker = std::this_thread::get_id();
        stop.wait(false);
      });
  events.push_back("fim do trabalho");
  EXPECT_NE(worker, std::this_thread::get_id());
  Application.ProcessMessages();
  EXPECT_EQ(events, (std::vector<std::string>{"redesenhada", "texto: ", "sair", "fim do trabalho", "listar"}));
  // The key went where the focus was when it was typed, and the click then
  // took the focus, as it would have.
  EXPECT_EQ(edit.Text(), "x");
  EXPECT_TRUE(listar.Widget()->hasFocus());
  form.Widget()->removeEventFilter(&paints);

  // Input held for work after which the window takes none (the user chose
  // to leave) goes.
  events.clear();
  Application.RunBeside(
      &form, {&sair}, 10,
      [&] {
        if (!stop) return;
        QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(listar));
        stop = false;
        stop.notify_all();
      },
      [&] { stop.wait(true); }, [] { return false; });
  Application.ProcessMessages();
  EXPECT_EQ(events, std::vector<std::string>{});

  // What the work raises is raised where it was run.
  EXPECT_THROW(Application.RunBeside(&form, {}, 0, nullptr, [] { throw EConvertError("sem número"); }), EConvertError);
}

// What the user does while work runs beside the loop, in the handling of
// a click that ran it, goes to the window once that handling has ended, as
// the window would have taken it then: a held click moves the focus before
// the keys after it, and so does a held Tab; a box opened during the work
// or after it drops what it covers; a handler that runs work twice hands
// nothing over between; the user leaving drops it all; a click on a
// control disabled while the handler ran is none; Escape is the stop
// button's click, and goes nowhere else.
TEST_F(FormsTest, HeldInputGoesAsTheWindowWouldHaveTakenIt) {
  TForm form;
  TButton ok(form), sair(form);
  TEdit a(form), b(form);
  ok.SetBounds(10, 10, 100, 30);
  sair.SetBounds(120, 10, 100, 30);
  a.SetBounds(10, 50, 200, 28);
  b.SetBounds(10, 90, 200, 28);
  // The button that runs the work takes no focus, as a toolbar's: the keys
  // find the focus where the case puts it.
  ok.Widget()->setFocusPolicy(Qt::NoFocus);
  ShowActive(form);
  QWindow* window = form.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);

  enum class Step { Type1, Type2, ClickB, ClickSair, Escape, Tab, Box };
  struct Case {
    const char* What;
    std::vector<Step> During;  // while the (first) work runs
    bool BoxAfter;             // the handler shows a message after its work
    bool Twice;                // the handler runs work again after handling messages
    bool Keep;                 // the window takes what was held
    std::string A, B;
    bool DisableB = false;  // the handler disables b while it runs
  };
  const Case cases[] = {
      {"keys, a click, keys", {Step::Type1, Step::ClickB, Step::Type2}, false, false, true, "1", "2"},
      {"Tab, then a key", {Step::Tab, Step::Type1}, false, false, true, "", "1"},
      {"the stop button between keys", {Step::Type1, Step::ClickSair, Step::Type2}, false, false, true, "12", ""},
      {"Escape between keys", {Step::Type1, Step::Escape, Step::Type2}, false, false, true, "12", ""},
      {"a box after the work", {Step::Type1, Step::ClickB, Step::Type2}, true, false, true, "", ""},
      {"a box during the work", {Step::Type1, Step::Box, Step::ClickB, Step::Type2}, false, false, true, "", "2"},
      {"work twice", {Step::ClickB, Step::Type1, Step::Type2}, false, true, true, "", "12"},
      {"leaving", {Step::ClickB, Step::Type1}, false, false, false, "", ""},
      {"a click on a control disabled meanwhile", {Step::ClickB, Step::Type1}, false, false, true, "1", "", true},
  };
  const Case* current = nullptr;
  std::vector<std::string> seen;
  int stops = 0;
  sair.OnClick = [&](TObject*) { ++stops; };
  ok.OnClick = [&](TObject*) {
    const Case& c = *current;
    b.SetEnabled(!c.DisableB);
    std::atomic<bool> go{false};
    Application.RunBeside(
        &form, {&sair}, 10,
        [&] {
          if (go) return;
          for (Step step : c.During) switch (step) {
              case Step::Type1:
                QTest::keyClick(window, '1');
                break;
              case Step::Type2:
                QTest::keyClick(window, '2');
                break;
              case Step::ClickB:
                QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(b));
                break;
              case Step::ClickSair:
                QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(sair));
                break;
              case Step::Escape:
                QTest::keyClick(window, Qt::Key_Escape);
                break;
              case Step::Tab:
                QTest::keyClick(window, Qt::Key_Tab);
                break;
              case Step::Box:
                ShowMessage("Não consegui acessar o servidor na nuvem !");
                break;
            }
          go = true;
          go.notify_all();
        },
        [&] { go.wait(false); }, [&] { return c.Keep; });
    if (c.Twice) {
      Application.ProcessMessages();
      seen.push_back("entre: " + a.Text() + "|" + b.Text());
      Application.RunBeside(&form, {&sair}, 0, nullptr, [] {});
    }
    if (c.BoxAfter) ShowMessage("Não consegui acessar o servidor na nuvem !");
    b.SetEnabled(true);
    seen.push_back("fim: " + a.Text() + "|" + b.Text());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    current = &c;
    a.SetText("");
    b.SetText("");
    a.SetFocus();
    seen.clear();
    stops = 0;
    QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(ok));
    Application.ProcessMessages();
    EXPECT_EQ(a.Text(), c.A);
    EXPECT_EQ(b.Text(), c.B);
    // Nothing went to the window while its handler ran.
    std::vector<std::string> expected;
    if (c.Twice) expected.push_back("entre: |");
    expected.push_back("fim: |");
    EXPECT_EQ(seen, expected);
    // Escape while the work runs is the stop button's click.
    EXPECT_EQ(stops, std::count(c.During.begin(), c.During.end(), Step::ClickSair) +
                         std::count(c.During.begin(), c.During.end(), Step::Escape));
  }
  // A box from the work, and one after it.
  EXPECT_EQ(Dialogs.Texts(Kind::Message), std::vector<std::string>(2, "Não consegui acessar o servidor na nuvem !"));
  // The stop button takes the focus again once the work is over.
  QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(sair));
  EXPECT_TRUE(sair.Widget()->hasFocus());
}

// Input held for a form that its handler releases after the work goes
// nowhere: the form is freed before the input's turn, and a form made
// afterwards takes only its own.
TEST_F(FormsTest, HeldInputForAFormFreedMeanwhileGoesNowhere) {
  auto* form = new TForm;
  auto* ok = new TButton(*form);
  auto* edit = new TEdit(*form);
  ok->SetBounds(10, 10, 100, 30);
  edit->SetBounds(10, 50, 200, 28);
  ShowActive(*form);
  QWindow* window = form->Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  const QPoint onEdit = InWindow(*edit);
  bool destroyed = false;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  ok->OnClick = [&](TObject*) {
    std::atomic<bool> go{false};
    Application.RunBeside(
        form, {}, 10,
        [&] {
          if (go) return;
          QTest::mouseClick(window, Qt::LeftButton, {}, onEdit);
          QTest::keyClick(window, '7');
          go = true;
          go.notify_all();
        },
        [&] { go.wait(false); });
    form->Release();
  };
  QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(*ok));
  Application.ProcessMessages();
  Application.ProcessMessages();
  EXPECT_TRUE(destroyed);

  TForm next;
  TEdit other(next);
  other.SetBounds(10, 50, 200, 28);
  ShowActive(next);
  other.SetFocus();
  QTest::keyClick(next.Widget()->windowHandle(), '8');
  EXPECT_EQ(other.Text(), "8");
}

// A wait that handles the user's input, as an animation's, run by the
// handler after its work: the keys held during the work, and those typed
// during the wait, still wait for the handler's end, and then go in their
// order.
TEST_F(FormsTest, AWaitAfterTheWorkLeavesTheHeldInputHeld) {
  TForm form;
  TButton ok(form);
  TEdit a(form);
  ok.SetBounds(10, 10, 100, 30);
  a.SetBounds(10, 50, 200, 28);
  ok.Widget()->setFocusPolicy(Qt::NoFocus);
  ShowActive(form);
  a.SetFocus();
  QWindow* window = form.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  std::string during;
  ok.OnClick = [&](TObject*) {
    std::atomic<bool> go{false};
    Application.RunBeside(
        &form, {}, 10,
        [&] {
          if (go) return;
          QTest::keyClick(window, '1');
          go = true;
          go.notify_all();
        },
        [&] { go.wait(false); });
    bool waited = false;
    QTimer::singleShot(10, [&] {
      QTest::keyClick(window, '2');
      waited = true;
    });
    while (!waited) Application.HandleMessage();
    during = a.Text();
  };
  QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(ok));
  Application.ProcessMessages();
  EXPECT_EQ(during, "");
  EXPECT_EQ(a.Text(), "12");
}

// A double click on a button whose click ran work is that one click: its
// second press, whether the work still runs or is over, goes with it. Two
// clicks of their own, or a double click on a button that runs no work,
// are two clicks.
TEST_F(FormsTest, ADoubleClickOnAButtonThatRunsWorkIsOneClick) {
  TForm form;
  TButton listar(form);
  listar.SetBounds(10, 10, 150, 30);
  ShowActive(form);
  QWindow* window = form.Widget()->windowHandle();
  ASSERT_NE(window, nullptr);
  // The double clicks the window gets from the system.
  struct DoubleClicks : QObject {
    QWindow* Window = nullptr;
    int Count = 0;
    bool eventFilter(QObject* Watched, QEvent* Event) override {
      if (Watched == Window && Event->type() == QEvent::MouseButtonDblClick) ++Count;
      return false;
    }
  } doubles;
  doubles.Window = window;
  qApp->installEventFilter(&doubles);

  struct Case {
    const char* What;
    bool Double;  // the second click is the second half of a double click
    bool During;  // it comes while the first click's work runs
    bool Work;    // the button's click runs work
    int Clicks;
  };
  const Case cases[] = {
      {"a double click during the work", true, true, true, 1},
      {"a double click after the work", true, false, true, 1},
      {"two clicks", false, true, true, 2},
      {"a double click without work", true, false, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    int clicks = 0;
    // The system's clock of the input: the second press comes at once
    // after the first, or long after it.
    const int first = QTest::lastMouseTimestamp + 1;
    const auto second = [&] {
      QTest::lastMouseTimestamp = first + (c.Double ? 0 : QTest::mouseDoubleClickInterval);
      QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(listar));
    };
    listar.OnClick = [&](TObject*) {
      const bool once = ++clicks == 1;
      if (!c.Work) return;
      std::atomic<bool> go{!once || !c.During};
      Application.RunBeside(
          &form, {}, 10,
          [&] {
            if (go) return;
            second();
            go = true;
            go.notify_all();
          },
          [&] { go.wait(false); });
    };
    doubles.Count = 0;
    QTest::mouseClick(window, Qt::LeftButton, {}, InWindow(listar));
    if (!c.During) second();
    Application.ProcessMessages();
    EXPECT_EQ(doubles.Count, c.Double ? 1 : 0);
    EXPECT_EQ(clicks, c.Clicks);
  }
  qApp->removeEventFilter(&doubles);
}

TEST_F(FormsTest, AModalFormReleasedEndsItsRunUnaskedAndGoesAfterIt) {
  bool destroyed = false;
  auto* form = new Notice;
  form->OnDestroy = [&](TObject*) { destroyed = true; };
  form->OnCloseQuery = [](TObject*, bool& CanClose) {
    ADD_FAILURE() << "a released form is not asked";
    CanClose = false;
  };
  Dialogs.ModalAnswers.push_back([](TForm& Form) {
    Form.Release();
    // Messages handled inside the run leave the form alone.
    Application.ProcessMessages();
    return mrNone;
  });
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(form->Events, std::vector<std::string>{"show"});
  EXPECT_FALSE(destroyed);
  Application.ProcessMessages();
  EXPECT_TRUE(destroyed);
}

TEST(ApplicationDeathTest, TheApplicationsFormsAreToldOfTheirMakingAndTheirRelease) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        static std::vector<std::string> events;
        struct Made : Notice {
          Made() {
            OnCreate = [this](TObject* Sender) { events.push_back(Sender == this ? "create" : "create?"); };
            OnDestroy = [](TObject*) { events.push_back("destroy"); };
          }
        };
        Notice* main = nullptr;
        Made* second = nullptr;
        Application.CreateForm(main);
        Application.CreateForm(second);
        second->Release();
        Application.ProcessMessages();
        const bool ok = (events == std::vector<std::string>{"create", "destroy"}) && !Application.Terminated() &&
                        Application.MainForm() == main;
        Application.Finalize();
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationDeathTest, RunEndsWhenTheMainFormCloses) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        RecordingDialogs dialogs;
        ScopedDialogSeam seam(dialogs);
        Notice* main = nullptr;
        Notice* second = nullptr;
        Application.CreateForm(main);
        Application.CreateForm(second);
        if (Application.MainForm() != main) std::exit(1);
        main->OnShow = [&](TObject*) {
          QTimer::singleShot(0, [&] {
            // The main form's work runs inside the loop; closing it ends the loop.
            Application.ProcessMessages();
            main->Close();
          });
        };
        Application.Run();
        const bool ok = Application.Terminated() && !main->Visible() && !second->Visible() &&
                        main->Events == std::vector<std::string>{"close"} && dialogs.Log.empty();
        Application.Finalize();
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ApplicationDeathTest, TerminateEndsAModalRun) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        bool ok = false;
        {
          Notice notice;
          QTimer::singleShot(0, [] { Application.Terminate(); });
          const TModalResult result = notice.ShowModal();
          ok = result == mrCancel && Application.Terminated() && !notice.Visible();
        }
        Application.Finalize();
        std::exit(ok ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
}

// Qt's own dialogs (the real file dialog behind the seam) speak Portuguese.
TEST_F(FormsTest, StandardDialogsArePortuguese) {
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Procurar em:");
  EXPECT_NE(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
}

}  // namespace
}  // namespace quil::test
