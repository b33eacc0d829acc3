#pragma once
// Readings of a MIME header line that the message and its parts share.
#include <string>
#include <string_view>

#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"

namespace quil::detail {

inline bool StartsWith(std::string_view Value, std::string_view Prefix) { return Value.starts_with(Prefix); }

// The trimmed text after the first ':' of a header line.
inline std::string HeaderValue(std::string_view Line) { return Trim(SeparateRight(Line, ":")); }

}  // namespace quil::detail
