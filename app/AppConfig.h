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
// that is no number between 1 and 65535 keeps the value before it.
TAppConfig LoadAppConfig(const std::string& IniFile);

// The program's configuration, loaded once from beside the program.
const TAppConfig& AppConfig();

}  // namespace quil::app
