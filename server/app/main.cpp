// quil_cloud_server: the cloud application server of the download
// application, on a local SQLite file.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "foundation/runtime/Clock.h"
#include "server/CloudDatabase.h"
#include "server/CloudServer.h"
#include "server/DemoDatabase.h"
#include "server/http/StopSignals.h"

namespace {

// Turns the command line into settings, then runs one server until it is told to stop. Arguments
// are read left to right, so a repeated option keeps its last value, and nothing is opened or
// written until all of them are accepted. The exit code is 0 after a stop or --help, 2 for a bad
// argument and 1 for an exception.
constexpr const char* Usage =
    "usage: quil_cloud_server [--db FILE] [--demo] [--listen IP] [--port N] [--memory MIB]\n"
    "  --db FILE      the cloud database (default quil_cloud.db)\n"
    "  --demo         first (re)create FILE with the demo companies and documents\n"
    "  --listen IP    the address to serve on (default 127.0.0.1)\n"
    "  --port N       the port to serve on (default 8080)\n"
    "  --memory MIB   what the answers held at once may take, all clients together\n"
    "                 (default 1024); past it a query makes room by letting go of\n"
    "                 the slowest client holding more than its share, or is answered 503\n";

}  // namespace

int main(int argc, char** argv) {
  std::string database = "quil_cloud.db", listen = "127.0.0.1", port = "8080";
  bool demo = false;
  int64_t memory = quil::CloudMemoryBudget;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last, without its value, matches no branch below and is reported as
    // unexpected.
    const bool hasValue = i + 1 < argc;
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--db" && hasValue) {
      database = argv[++i];
    } else if (arg == "--listen" && hasValue) {
      listen = argv[++i];
    } else if (arg == "--port" && hasValue) {
      port = argv[++i];
    } else if (arg == "--memory" && hasValue && std::atoll(argv[i + 1]) > 0) {
      // MiB to bytes: 1024 << 20 is 1073741824. The cap of 2^30 MiB keeps the shift within
      // int64_t.
      memory = std::min<int64_t>(std::atoll(argv[++i]), int64_t{1} << 30) << 20;
    } else {
      std::cerr << (arg == "--help" ? "" : "quil_cloud_server: unexpected argument " + arg + "\n") << Usage;
      return arg == "--help" ? 0 : 2;
    }
  }

  // Made before the server starts, and outlives it.
  const quil::TStopSignals stop;

  try {
    if (demo) {
      quil::CreateDemoDatabase(database, quil::Date());
      std::cout << "demo database written to " << database << std::endl;
    }
    // Declared before the server, so it is destroyed after it, also when an exception unwinds.
    quil::TCloudDatabase db(database);
    db.SetMemoryBudget(memory);
    quil::TCloudServer server(db, listen, port);
    // Set before Start, so no line is logged without it.
    server.OnLog = [](const std::string& line) { std::cout << line << std::endl; };
    server.Start();
    std::cout << "serving " << database << " on http://" << listen << ":" << server.Port()
              << "/datasnap/rest/TServerMethods1/ (Ctrl+C stops)" << std::endl;
    stop.Wait();
    server.Stop();
  } catch (const std::exception& e) {
    std::cerr << "quil_cloud_server: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
