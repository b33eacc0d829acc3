// Which texts from outside may be handed to the desktop to open. The web
// addresses' own table stands with the shell's tests, which open them.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "foundation/util/WebAddress.h"

namespace quil {
namespace {

TEST(WebAddress, MailtoAddresses) {
  const std::pair<std::string, bool> cases[] = {
      {"mailto:contato@example.com", true},
      {"MAILTO:contato@example.com?subject=Nota", true},
      {"mailto:jos\xC3\xA9@example.com", true},
      {"mailto:", false},
      {"mailto", false},
      {"", false},
      {" mailto:a@b", false},
      {"mailto:a@b c", false},
      {"mailto:a@b\r\nBcc:c@d", false},
      {"mailto:a@b\x7F", false},
      {"mailto:a@b\xFF", false},
      {std::string("mailto:a@b\0c", 12), false},
      {"https://example.com", false},
  };
  for (const auto& [text, mail] : cases) EXPECT_EQ(IsMailtoAddress(text), mail) << text;
}

// A web address is no mail one, and the other way round: a link opens as
// one or the other or not at all.
TEST(WebAddress, WebAndMailDoNotOverlap) {
  for (const char* text : {"https://example.com", "http://example.com/a?b", "mailto:a@example.com",
                           "mailto:https://example.com", "https://mailto:a@example.com"})
    EXPECT_FALSE(IsWebAddress(text) && IsMailtoAddress(text)) << text;
  EXPECT_TRUE(IsWebAddress("https://mailto:a@example.com"));
  EXPECT_TRUE(IsMailtoAddress("mailto:https://example.com"));
}

}  // namespace
}  // namespace quil
