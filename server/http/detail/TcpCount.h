#pragma once
// Private to the HTTP server: what the kernel counts as having moved on a
// client's TCP connection. Apart from everything else, as the kernel's own
// record of a connection cannot share a file with the C library's older one.
#include <cstdint>

namespace quil::http {

// Bytes the client took of ours and bytes it sent us, together, whether
// the server has read them yet or not; -1 for a socket the kernel keeps no
// such count of.
int64_t TcpBytesMoved(int Socket);

}  // namespace quil::http
