#pragma once
// Where the application finds its server and who the administrator is.
// Read from an INI file next to the program; the environment overrides it:
//
//   [Servidor]                 QUIL_SERVER_HOST
//   Host=127.0.0.1             QUIL_SERVER_PORT
//   Porta=8080
//   [Administrador]            QUIL_ADMIN_EMAIL
//   Email=administrador@voq.com.br
#include <string>

namespace quil::app {

struct TAppConfig {
  std::string ServerHost = "127.0.0.1";
  int ServerPort = 8080;
  // Always lower case: it is compared with the lower-case e-mail field.
  std::string AdminEmail = "administrador@voq.com.br";
};

// The INI file's name beside the program.
inline constexpr const char* AppConfigFileName = "voq_xml.ini";

// The defaults, then IniFile (when it exists), then the environment. A port
// that is no number between 1 and 65535 keeps the value before it. The INI
// file is read as the user gave it, through a link at its name (packaged
// installs and dotfile managers link it); one that is there but cannot be
// read (a fifo, a folder, no permission) raises the reading's error.
TAppConfig LoadAppConfig(const std::string& IniFile);

// The program's configuration, loaded once from beside the program; never
// raises. When the INI file there could not be read, the defaults and the
// environment, and AppConfigError() says why (SConfiguracaoIlegivel):
// the program's start ends with that message.
const TAppConfig& AppConfig();
// Empty when the configuration was read, or when there is no INI file.
const std::string& AppConfigError();

}  // namespace quil::app
