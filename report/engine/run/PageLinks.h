#pragma once
// What a click on a hyperlink of a prepared page does. Prepared pages come
// from files of any origin, so a link's target is not trusted: "@" and a
// number go to that page of the preview, "#" and a name to that anchor,
// and only web addresses (http and https) and mail addresses ("mailto:")
// are handed to the desktop to open; anything else (file names, other
// schemes, text with blanks or control characters) is refused, and the
// status line says why.
#include <string>

namespace quil {

enum class TqdzLinkKind { Page, Anchor, Open, Refused };

struct TqdzLinkAction {
  TqdzLinkKind Kind = TqdzLinkKind::Refused;
  // The page number from 1 (Page), the anchor's name (Anchor) or the
  // target (Open).
  int Page = 0;
  std::string Target;
  // Why nothing happens (Refused).
  std::string Status;
};

TqdzLinkAction qdzLinkAction(const std::string& URL);

// What the status line says when the desktop could not open Target, and
// when no anchor has that name.
std::string qdzLinkNotOpened(const std::string& Target);
std::string qdzAnchorNotFound(const std::string& Name);

}  // namespace quil
