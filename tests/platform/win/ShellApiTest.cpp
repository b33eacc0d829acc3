#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/ShellApi.h"
#include "tests/common/Patience.h"
#include "tests/common/TempDir.h"

namespace quil::test {
namespace {

TEST(ShellApi, WebAddressesAreRecognised) {
  const std::pair<const char*, bool> cases[] = {
      {"https://downloads.exemplo.com.br/voq_xml/VOQ_XML_Setup.exe", true},
      {"http://exemplo.com.br", true},
      {"HTTPS://EXEMPLO.COM.BR/a?b=1&c=2", true},
      {"https://exemplo.com.br/nome%20com%20espaco", true},
      {"", false},
      {"https://", false},
      {"https:///etc/passwd", false},
      {"file:///etc/passwd", false},
      {"/usr/bin/xterm", false},
      {"ftp://exemplo.com.br/a", false},
      {"javascript:alert(1)", false},
      {"-e https://exemplo.com.br", false},
      {"https://exemplo.com.br/a b", false},
      {"https://exemplo.com.br/a\nb", false},
      {"https://exemplo.com.br/a\tb", false},
      {" https://exemplo.com.br", false},
      {"https://exemplo.com.br/\x7f", false},
      {"https://exemplo.com.br/\xff", false},
  };
  for (const auto& [text, web] : cases) EXPECT_EQ(IsWebAddress(text), web) << text;
  EXPECT_FALSE(IsWebAddress(std::string("https://exemplo.com.br/\0x", 26)));
}

class RecordingShell : public TShellSeam {
public:
  std::vector<std::pair<std::string, TShowCommand>> Opened;
  bool Open(const std::string& Target, TShowCommand Show) override {
    Opened.emplace_back(Target, Show);
    return true;
  }
};

TEST(ShellApi, OpeningGoesThroughTheSeam) {
  RecordingShell shell;
  ScopedShellSeam seam(shell);
  EXPECT_TRUE(ShellOpen("https://exemplo.com.br", SW_SHOWMAXIMIZED));
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen("https://exemplo.com.br/\r\nx"));
  EXPECT_FALSE(ShellOpen(std::string("a\0b", 3)));
  ASSERT_EQ(shell.Opened.size(), 1u);
  EXPECT_EQ(shell.Opened[0].first, "https://exemplo.com.br");
  EXPECT_EQ(shell.Opened[0].second, SW_SHOWMAXIMIZED);
}

// The real opener runs the xdg-open found on PATH with the target as its
// one argument: a stand-in records what it received, and shell syntax in
// the target reaches it untouched without running.
TEST(ShellApi, XdgOpenReceivesTheTargetAsOneArgument) {
  TempDir folder;
  const std::string record = folder.File("argv.txt");
  const std::string marker = folder.File("shell-ran");
  const std::string script = folder.File("xdg-open");
  {
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".tmp'\nmv '" << record
        << ".tmp' '" << record << "'\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0755), 0);
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  setenv("PATH", (folder.Path().string() + ":" + saved).c_str(), 1);

  const std::string target = "https://exemplo.com.br/a?x=1;touch " + marker + "&y=$(touch " + marker + ")";
  const bool started = ShellOpen(target);
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(started);
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(record); }));
  EXPECT_EQ(ReadFile(record), target + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(ShellOpen("-h"));
}

}  // namespace
}  // namespace quil::test
