/*
 * Sorts a link's text by its first character, then by address checks, into an action for the
 * caller to carry out; nothing is opened here. An action starts as Refused, so a branch that
 * recognises nothing only fills in Status. Targets and names quoted in messages pass through Shown
 * first.
 */
#include "report/engine/run/PageLinks.h"

#include <string_view>

#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/WebAddress.h"

namespace quil {

namespace {

// The target as the status line can show it: control characters as blanks.
std::string Shown(const std::string& Target) {
  if (!IsValidUtf8(Target)) return "?";
  std::string shown = Target;
  // The cast matters where char is signed: bytes of multi-byte UTF-8 characters would be negative
  // there and turn into blanks.
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return shown;
}

}  // namespace

TqdzLinkAction qdzLinkAction(const std::string& URL) {
  TqdzLinkAction action;
  if (URL.empty()) {
    action.Status = "The link is empty";
    return action;
  }
  if (URL[0] == '@') {
    int page = 0;
    if (TryStrToInt(std::string_view(URL).substr(1), page)) {
      action.Kind = TqdzLinkKind::Page;
      action.Page = page;
    } else {
      action.Status = "The link names no page: " + Shown(URL);
    }
    return action;
  }
  if (URL[0] == '#') {
    action.Kind = TqdzLinkKind::Anchor;
    action.Target = URL.substr(1);
    return action;
  }
  if (IsWebAddress(URL) || IsMailtoAddress(URL)) {
    action.Kind = TqdzLinkKind::Open;
    action.Target = URL;
    return action;
  }
  action.Status = "Only web and mail addresses are opened: " + Shown(URL);
  return action;
}

std::string qdzLinkNotOpened(const std::string& Target) { return "The link could not be opened: " + Shown(Target); }

std::string qdzAnchorNotFound(const std::string& Name) { return "No anchor is named " + Shown(Name); }

}  // namespace quil
