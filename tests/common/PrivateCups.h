#pragma once
// A print server of the test's own: cupsd on a port of 127.0.0.1 it picks,
// with every folder it uses in a scratch folder, an open policy, and a
// backend ("quilfile") that files each job it is given as job-<number> in
// the scratch's jobs folder, as the queue received it. Queues are added
// with lpadmin; programs reach the server through CUPS_SERVER. The daemon
// is stopped by its process number when the object goes.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "tests/common/LoopbackPeer.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/TempDir.h"

namespace quil::test {

class PrivateCups {
public:
  static constexpr const char* Daemon = "/usr/sbin/cupsd";

  // Available() tells whether it runs, Installed() whether cupsd is on
  // the machine at all; when it does not run, Why says why.
  PrivateCups() {
    if (::access(Daemon, X_OK) != 0) {
      FWhy = std::string(Daemon) + " is not installed";
      return;
    }
    FInstalled = true;
    const std::filesystem::path root = FDir.Path();
    for (const char* sub : {"conf", "spool", "tmp", "state", "cache", "log", "jobs", "bin/backend", "bin/filter"})
      std::filesystem::create_directories(root / sub);
    std::filesystem::create_directory_symlink("/usr/lib/cups/daemon", root / "bin/daemon");
    // Run as the daemon's own user when the daemon runs as root (mode 0700),
    // so that it may write the scratch folder.
    const std::string backend = (root / "bin/backend/quilfile").string();
    WriteFile(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && exit 0\n"
              "out=\"${DEVICE_URI#*:}/job-$1\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi && mv \"$out.part\" "
              "\"$out\"\n");
    ::chmod(backend.c_str(), 0700);
    FPort = FreePort();
    Server = "127.0.0.1:" + std::to_string(FPort);
    WriteFile(root / "conf/cupsd.conf",
              "Listen " + Server +
                  "\nLogLevel info\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                  "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                  "<Policy default>\n  <Limit All>\n    Order allow,deny\n    Allow all\n  </Limit>\n</Policy>\n");
    const auto dir = [&root](const char* sub) { return (root / sub).string(); };
    WriteFile(root / "conf/cups-files.conf",
              "ServerRoot " + dir("conf") + "\nServerBin " + dir("bin") + "\nRequestRoot " + dir("spool") +
                  "\nTempDir " + dir("tmp") + "\nStateDir " + dir("state") + "\nCacheDir " + dir("cache") +
                  "\nErrorLog " + dir("log") + "/error_log\nAccessLog " + dir("log") + "/access_log\nPageLog " +
                  dir("log") + "/page_log\nPrintcap " + dir("state") + "/printcap\n");
    FDaemon = std::make_unique<ChildProcess>(std::vector<std::string>{Daemon, "-f", "-c", dir("conf") + "/cupsd.conf",
                                                                      "-s", dir("conf") + "/cups-files.conf"},
                                             root / "log/daemon.log");
    if (!WaitUntil([this] { return !FDaemon->Running() || Accepts(); }) || !FDaemon->Running()) {
      FWhy = "cupsd did not start: " + ReadFile(root / "log/daemon.log") + ReadFile(root / "log/error_log");
      FDaemon.reset();
    }
  }

  PrivateCups(const PrivateCups&) = delete;
  PrivateCups& operator=(const PrivateCups&) = delete;

  bool Installed() const { return FInstalled; }
  bool Available() const { return FDaemon != nullptr; }
  const std::string& Why() const { return FWhy; }
  // "CUPS_SERVER=127.0.0.1:<port>", for the programs that use it.
  std::string Environment() const { return "CUPS_SERVER=" + Server; }
  std::string JobsDir() const { return (FDir.Path() / "jobs").string(); }
  std::string Log() const { return ReadFile(FDir.Path() / "log/error_log"); }

  // A raw queue filing its jobs; the server's default when asked. What
  // lpadmin printed when it failed, else empty.
  std::string AddRawQueue(const std::string& Name, bool Default) {
    RunOptions options;
    options.Environment = {Environment()};
    RunResult added = Run({"lpadmin", "-p", Name, "-E", "-v", "quilfile:" + JobsDir(), "-m", "raw"}, options);
    if (added.ExitStatus != 0) return "lpadmin -p failed";
    if (Default && Run({"lpadmin", "-d", Name}, options).ExitStatus != 0) return "lpadmin -d failed";
    return {};
  }

  // A queue with a driver described by the PPD text Ppd, filing its jobs as
  // they come (its one filter passes them untouched). What lpadmin printed
  // when it failed, else empty.
  std::string AddPpdQueue(const std::string& Name, const std::string& Ppd) {
    const std::filesystem::path file = FDir.Path() / (Name + ".ppd");
    WriteFile(file, Ppd);
    RunOptions options;
    options.Environment = {Environment()};
    RunResult added = Run({"lpadmin", "-p", Name, "-E", "-v", "quilfile:" + JobsDir(), "-P", file.string()}, options);
    return added.ExitStatus == 0 ? std::string() : "lpadmin -p failed: " + added.Output;
  }

  // Removes a queue; what lpadmin printed when it failed, else empty.
  std::string RemoveQueue(const std::string& Name) {
    RunOptions options;
    options.Environment = {Environment()};
    RunResult removed = Run({"lpadmin", "-x", Name}, options);
    return removed.ExitStatus == 0 ? std::string() : "lpadmin -x failed: " + removed.Output;
  }

  // The bytes of job Number as the queue received them; empty when it did
  // not come.
  std::string Job(int Number) const {
    const std::filesystem::path file = std::filesystem::path(JobsDir()) / ("job-" + std::to_string(Number));
    if (!WaitUntil([&] { return std::filesystem::exists(file); })) return {};
    return ReadFile(file);
  }

  std::string Server;

private:
  static int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = LoopbackAddress(0);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
  }

  bool Accepts() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = LoopbackAddress(FPort);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  TempDir FDir;
  int FPort = 0;
  bool FInstalled = false;
  std::string FWhy;
  std::unique_ptr<ChildProcess> FDaemon;
};

}  // namespace quil::test

namespace quil::test {

// Set in the programs a test starts against its own print server.
inline constexpr const char* PrintChildVariable = "QUIL_PRINT_TEST_CHILD";

// Keeps a test program away from the machine's printers: CUPS is looked
// for behind a socket that does not exist, unless the program is a child
// started against a private server. For a static initializer, before any
// CUPS call.
inline bool IsolateFromMachinePrinters() {
  if (!std::getenv(PrintChildVariable)) ::setenv("CUPS_SERVER", "/nonexistent/quil-test/cups.sock", 1);
  return true;
}

// Every program that includes this is kept away from the machine's printers
// from its start.
[[maybe_unused]] inline const bool IsolatedFromMachinePrinters = IsolateFromMachinePrinters();

// The PDF printer on (or off) for the life of the object.
class ScopedPdfPrinter {
public:
  explicit ScopedPdfPrinter(bool On) {
    if (On)
      ::unsetenv("QUIL_NO_PDF_PRINTER");
    else
      ::setenv("QUIL_NO_PDF_PRINTER", "1", 1);
  }
  ~ScopedPdfPrinter() { ::unsetenv("QUIL_NO_PDF_PRINTER"); }
  ScopedPdfPrinter(const ScopedPdfPrinter&) = delete;
  ScopedPdfPrinter& operator=(const ScopedPdfPrinter&) = delete;
};

// Runs this test program again with only the tests of Filter, against
// Cups; its output, and whether all of them passed.
inline RunResult RunChildTests(const PrivateCups& Cups, const std::string& Filter,
                               std::vector<std::string> Environment = {}) {
  RunOptions options;
  options.Environment = std::move(Environment);
  options.Environment.push_back(Cups.Environment());
  options.Environment.push_back(std::string(PrintChildVariable) + "=1");
  return Run({std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_filter=" + Filter}, options);
}

}  // namespace quil::test
