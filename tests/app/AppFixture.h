#pragma once
// The application's four windows, built as the program builds them, with
// every dialog answered by a recorder and the desktop opener recorded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/Globals.h"
#include "app/UnAtualizarSistema.h"
#include "app/UnMain.h"
#include "app/UnNovaVersao.h"
#include "app/UnResumo.h"
#include "foundation/runtime/FormatSettings.h"
#include "foundation/runtime/StringList.h"
#include "platform/win/ShellApi.h"
#include "tests/common/RecordingDialogs.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/TempDir.h"

namespace quil::test {

using Kind = RecordingDialogs::Kind;

class AppTest : public ::testing::Test {
protected:
  RecordingDialogs Dialogs;
  ScopedDialogSeam Seam{Dialogs};
  RecordingShell Shell;
  ScopedShellSeam ShellSeam{Shell};
  ScopedFormatSettings Settings{TFormatSettings::PtBR()};
  std::unique_ptr<app::TFmMain> Main = std::make_unique<app::TFmMain>();
  std::unique_ptr<app::TFmNovaVersao> NovaVersao = std::make_unique<app::TFmNovaVersao>();
  std::unique_ptr<app::TFmAtualizarSistema> Atualizar = std::make_unique<app::TFmAtualizarSistema>();
  std::unique_ptr<app::TFmResumo> Resumo = std::make_unique<app::TFmResumo>();
  std::vector<int> Halts;
  std::function<void(int)> SavedHalt = app::TFmMain::HaltProcess;

  AppTest() {
    app::FmMain = Main.get();
    app::FmNovaVersao = NovaVersao.get();
    app::FmAtualizarSistema = Atualizar.get();
    app::FmResumo = Resumo.get();
    app::TFmMain::HaltProcess = [this](int Code) { Halts.push_back(Code); };
  }
  ~AppTest() override {
    app::TFmMain::HaltProcess = SavedHalt;
    app::FmMain = nullptr;
    app::FmNovaVersao = nullptr;
    app::FmAtualizarSistema = nullptr;
    app::FmResumo = nullptr;
  }
};

inline std::string Golden(const std::string& Name) { return std::string(QUIL_TEST_DATA_DIR) + "/app/" + Name; }

// A folder in which nothing can be created: one of Scratch without write
// permission, or, for root, whom permissions do not stop, the kernel's
// /sys.
inline std::filesystem::path ProtectedFolder(const TempDir& Scratch) {
  if (::geteuid() == 0) return "/sys";
  const std::filesystem::path folder = Scratch.Path() / "protegida";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  return folder;
}

}  // namespace quil::test
