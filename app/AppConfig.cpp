/*
 * Builds the settings in layers, starting from the struct's defaults and letting the INI file and
 * then the environment replace a field only with a usable value. The program-wide copy is made on
 * the first call of either accessor, and a read that fails is kept as a message beside settings
 * made without the file.
 */
#include "app/AppConfig.h"

#include <cstdlib>
#include <exception>

#include "app/AppMessages.h"
#include "foundation/runtime/Format.h"
#include "foundation/runtime/IniFile.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"

namespace quil::app {

namespace {

// A blank value changes nothing, so an empty environment variable cannot erase the host the INI
// gave.
void TakeText(std::string& Target, const std::string& Value) {
  if (!Trim(Value).empty()) Target = Trim(Value);
}

void TakePort(int& Target, const std::string& Value) {
  int port = 0;
  if (TryStrToInt(Trim(Value), port) && port >= 1 && port <= 65535) Target = port;
}

std::string Env(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

}  // namespace

TAppConfig LoadAppConfig(const std::string& IniFile) {
  TAppConfig config;
  if (!IniFile.empty()) {
    // No file there: no values; one that cannot be read raises, by the one
    // look the reading takes.
    TMemIniFile ini(IniFile, TTextEncoding::UTF8);
    TakeText(config.ServerHost, ini.ReadString("Servidor", "Host", ""));
    TakePort(config.ServerPort, ini.ReadString("Servidor", "Porta", ""));
    TakeText(config.AdminEmail, ini.ReadString("Administrador", "Email", ""));
  }
  TakeText(config.ServerHost, Env("QUIL_SERVER_HOST"));
  TakePort(config.ServerPort, Env("QUIL_SERVER_PORT"));
  TakeText(config.AdminEmail, Env("QUIL_ADMIN_EMAIL"));
  // Done after the last layer, so whichever one gave the address is covered.
  config.AdminEmail = AnsiLowerCase(config.AdminEmail);
  return config;
}

namespace {

struct TAppConfigRead {
  TAppConfig Config;
  std::string Error;
};

const TAppConfigRead& AppConfigRead() {
  static const TAppConfigRead read = [] {
    TAppConfigRead r;
    try {
      r.Config = LoadAppConfig(ApplicationPath() + AppConfigFileName);
    } catch (const std::exception& e) {
      r.Error = Format(SConfiguracaoIlegivel, {Trim(e.what())});
      // The empty name skips the INI branch, so the file cannot raise again; the environment still
      // applies.
      r.Config = LoadAppConfig({});
    }
    return r;
  }();
  return read;
}

}  // namespace

const TAppConfig& AppConfig() { return AppConfigRead().Config; }

const std::string& AppConfigError() { return AppConfigRead().Error; }

}  // namespace quil::app
