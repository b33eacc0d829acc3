#pragma once
// Private to the printing layer: what the kernel counts as having moved on
// a TCP connection. Apart from everything else, as the kernel's own record
// of a connection cannot share a file with the C library's older one.
#include <cstdint>

namespace quil::print {

// Bytes the peer took of ours and bytes it sent us, together; -1 for a
// socket the kernel keeps no such count of (a local one).
int64_t TcpBytesMoved(int Socket);
// Bytes sent that the peer has not taken yet; 0 when none (or unknown).
int64_t TcpBytesWaiting(int Socket);

}  // namespace quil::print
