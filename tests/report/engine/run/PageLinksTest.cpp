// What a click on a link of a prepared page does with its target: the
// table of targets a file may hold, trusted or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/engine/run/PageLinks.h"

namespace quil {
namespace {

// One target and the whole action expected for it. Page is nonzero only for the Page kind, Target
// is filled only for Anchor and Open, and Status only for Refused, so a refused link hands its
// caller nothing to open.
struct LinkCase {
  std::string URL;
  TqdzLinkKind Kind;
  int Page;
  std::string Target;
  std::string Status;
};

// The first character decides between page ("@") and anchor ("#"); other targets open only as
// http, https or mailto, in upper or lower case, with something after the scheme. A blank or line
// break inside refuses the whole target.
TEST(PageLinks, TargetsAFileMayHold) {
  const std::string refused = "Only web and mail addresses are opened: ";
  // The refused target follows this text with each control character shown as a blank, so "\r\n"
  // gives two, and the target holding the byte \xff shows as a lone "?".
  const std::vector<LinkCase> cases = {
      {"@3", TqdzLinkKind::Page, 3, "", ""},
      {"@ 12", TqdzLinkKind::Page, 12, "", ""},
      {"@tres", TqdzLinkKind::Refused, 0, "", "The link names no page: @tres"},
      {"@", TqdzLinkKind::Refused, 0, "", "The link names no page: @"},
      {"#Totais", TqdzLinkKind::Anchor, 0, "Totais", ""},
      {"#", TqdzLinkKind::Anchor, 0, "", ""},
      {"https://example.com/nota?id=1", TqdzLinkKind::Open, 0, "https://example.com/nota?id=1", ""},
      {"HTTP://example.com", TqdzLinkKind::Open, 0, "HTTP://example.com", ""},
      {"mailto:contato@example.com", TqdzLinkKind::Open, 0, "mailto:contato@example.com", ""},
      {"MailTo:contato@example.com", TqdzLinkKind::Open, 0, "MailTo:contato@example.com", ""},
      {"mailto:", TqdzLinkKind::Refused, 0, "", refused + "mailto:"},
      {"/etc/passwd", TqdzLinkKind::Refused, 0, "", refused + "/etc/passwd"},
      {"file:///etc/passwd", TqdzLinkKind::Refused, 0, "", refused + "file:///etc/passwd"},
      {"javascript:alert(1)", TqdzLinkKind::Refused, 0, "", refused + "javascript:alert(1)"},
      {"relatorio.pdf", TqdzLinkKind::Refused, 0, "", refused + "relatorio.pdf"},
      {"https:///etc/passwd", TqdzLinkKind::Refused, 0, "", refused + "https:///etc/passwd"},
      {"https://", TqdzLinkKind::Refused, 0, "", refused + "https://"},
      {"https://example.com/a b", TqdzLinkKind::Refused, 0, "", refused + "https://example.com/a b"},
      {"https://example.com/\n--x", TqdzLinkKind::Refused, 0, "", refused + "https://example.com/ --x"},
      {"mailto:a@b\r\nBcc:c@d", TqdzLinkKind::Refused, 0, "", refused + "mailto:a@b  Bcc:c@d"},
      {"https://example.com/\xff", TqdzLinkKind::Refused, 0, "", refused + "?"},
      {"", TqdzLinkKind::Refused, 0, "", "The link is empty"},
  };
  for (const LinkCase& c : cases) {
    const TqdzLinkAction action = qdzLinkAction(c.URL);
    EXPECT_EQ(action.Kind, c.Kind) << c.URL;
    EXPECT_EQ(action.Page, c.Page) << c.URL;
    EXPECT_EQ(action.Target, c.Target) << c.URL;
    EXPECT_EQ(action.Status, c.Status) << c.URL;
  }
  // These two only build the message for a link that passed the check but then failed to open, or
  // whose anchor was not found.
  EXPECT_EQ(qdzLinkNotOpened("https://example.com"), "The link could not be opened: https://example.com");
  EXPECT_EQ(qdzAnchorNotFound("Totais"), "No anchor is named Totais");
}

}  // namespace
}  // namespace quil
