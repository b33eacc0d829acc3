#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/win/ShellApi.h"
#include "tests/common/RecordingShell.h"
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

TEST(ShellApi, OpeningGoesThroughTheSeam) {
  RecordingShell shell;
  ScopedShellSeam seam(shell);
  EXPECT_TRUE(ShellOpen("https://exemplo.com.br", SW_SHOWMAXIMIZED));
  EXPECT_FALSE(ShellOpen(""));
  EXPECT_FALSE(ShellOpen("https://exemplo.com.br/\r\nx"));
  EXPECT_FALSE(ShellOpen(std::string("a\0b", 3)));
  ASSERT_EQ(shell.Opened.size(), 1u);
  EXPECT_EQ(shell.Opened[0], "https://exemplo.com.br");
  EXPECT_EQ(shell.Shows[0], SW_SHOWMAXIMIZED);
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
  // The answer comes once xdg-open has ended: its record is written.
  EXPECT_EQ(ReadFile(record), target + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(ShellOpen("-h"));
}

TEST(ShellApi, WebAddressesAreEncodedOnce) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://downloads.exemplo.com.br/voq_xml/VOQ XML Setup.exe",
       "https://downloads.exemplo.com.br/voq_xml/VOQ%20XML%20Setup.exe"},
      {"https://downloads.exemplo.com.br/voq_xml/VOQ%20XML%20Setup.exe",
       "https://downloads.exemplo.com.br/voq_xml/VOQ%20XML%20Setup.exe"},
      {"https://exemplo.com.br/a%2fb%C3%A7", "https://exemplo.com.br/a%2fb%C3%A7"},
      {"https://exemplo.com.br/100%.exe", "https://exemplo.com.br/100%25.exe"},
      {"https://exemplo.com.br/a%", "https://exemplo.com.br/a%25"},
      {"https://exemplo.com.br/a%4", "https://exemplo.com.br/a%254"},
      {"https://exemplo.com.br/ação", "https://exemplo.com.br/a%C3%A7%C3%A3o"},
      {"https://exemplo.com.br/a?q=x y&r=<1>#\"z\"", "https://exemplo.com.br/a?q=x%20y&r=%3C1%3E#%22z%22"},
      {"https://exemplo.com.br/\\^`{|}", "https://exemplo.com.br/%5C%5E%60%7B%7C%7D"},
      {"https://exemplo.com.br/a-b_c.d~e/f;g=h@i!$&'()*+,", "https://exemplo.com.br/a-b_c.d~e/f;g=h@i!$&'()*+,"},
      {"https://exemplo.com.br/a\tb", "https://exemplo.com.br/a\tb"},  // left to IsWebAddress, which refuses it
      {"https://exemplo.com.br", "https://exemplo.com.br"},
      {"https://usuário@exemplo.com.br/x y", "https://usuário@exemplo.com.br/x%20y"},  // the host as it is
      {"", ""},
  };
  for (const auto& [address, encoded] : cases) {
    EXPECT_EQ(EncodeWebAddress(address), encoded) << address;
    EXPECT_EQ(EncodeWebAddress(encoded), encoded) << encoded;
  }
  EXPECT_TRUE(IsWebAddress(EncodeWebAddress("https://exemplo.com.br/VOQ XML Setup.exe")));
}

// xdg-open's answer is the opener's: its exit status, and a spawn that
// finds no xdg-open at all.
TEST(ShellApi, XdgOpenFailureIsReported) {
  TempDir folder;
  const std::string script = folder.File("xdg-open");
  const char* oldPath = std::getenv("PATH");
  const std::string saved = oldPath ? oldPath : "";
  const std::pair<const char*, bool> cases[] = {
      {"exit 0", true},
      {"exit 3", false},  // no method available for the address
      {"exit 4", false},  // the action failed
      {"kill -9 $$", false},
  };
  setenv("PATH", folder.Path().string().c_str(), 1);
  for (const auto& [body, opened] : cases) {
    {
      std::ofstream out(script);
      out << "#!/bin/sh\n" << body << "\n";
    }
    EXPECT_EQ(chmod(script.c_str(), 0755), 0);
    EXPECT_EQ(ShellOpen("https://exemplo.com.br"), opened) << body;
  }
  std::filesystem::remove(script);
  EXPECT_FALSE(ShellOpen("https://exemplo.com.br"));
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace quil::test
