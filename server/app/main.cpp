// quil_cloud_server: the cloud database of the download application.
//   --db FILE     the database file (default: quil_cloud.db in the current folder)
//   --demo        (re)creates FILE with the demo companies and documents first
#include <cstring>
#include <iostream>
#include <string>

#include "foundation/Clock.h"
#include "server/CloudDatabase.h"
#include "server/DemoDatabase.h"

int main(int argc, char** argv) {
  std::string database = "quil_cloud.db";
  bool demo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--demo") {
      demo = true;
    } else if (arg == "--db" && i + 1 < argc) {
      database = argv[++i];
    } else {
      std::cerr << "usage: " << argv[0] << " [--db FILE] [--demo]\n";
      return 2;
    }
  }
  try {
    if (demo) quil::CreateDemoDatabase(database, quil::Date());
    quil::TCloudDatabase db(database);
    std::cout << "cloud database " << database << " ready\n";
  } catch (const std::exception& e) {
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
