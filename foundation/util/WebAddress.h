#pragma once
// Whether a text from outside (a file, a server's answer) is an address
// that may be handed to the desktop to open: a web address, or a mail one.
// Both refuse blanks, control characters and text that is not UTF-8, so
// that no handler ever reads a second argument, an option or a header of
// its own into them.
#include <string_view>

namespace quil {

// True for an absolute http:// or https:// address (scheme in any case)
// with a host and without blanks or control characters.
bool IsWebAddress(std::string_view Text);

// True for "mailto:" (in any case) and something after it, without blanks
// or control characters.
bool IsMailtoAddress(std::string_view Text);

}  // namespace quil
