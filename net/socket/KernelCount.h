#pragma once
// What the kernel counts of a connection's bytes, read from the socket
// without touching its data: how a peer is judged by what moved, by the
// socket itself and by those who watch a connection another library drives
// (the print server's) or a client a server's worker serves. Apart from
// everything else, as the kernel's own record of a TCP connection cannot
// share a file with the C library's older one.
#include <cstdint>
#include <optional>

namespace quil {

// What the kernel counts of a TCP connection's bytes.
struct TTcpBytes {
  // Ours the peer acknowledged: in its buffers, whether it read them yet or
  // not (a peer with room takes a whole request before reading a byte).
  int64_t Taken = 0;
  // The peer's that came, whether they were read yet or not.
  int64_t Received = 0;
};

// None for a socket the kernel keeps no such count of (a local one, or no
// socket).
std::optional<TTcpBytes> TcpBytes(int Socket);
// Whether a TCP connection is up: neither end has ended it, nor was it shut
// down; false for any other socket.
bool TcpEstablished(int Socket);
// Bytes the peer took of ours and bytes it sent us, together, whether they
// were read yet or not; -1 for a socket the kernel keeps no such count of
// (a local one, or no socket).
int64_t TcpBytesMoved(int Socket);
// Bytes sent that the peer has not taken yet: on TCP, those it has not
// acknowledged; on a local socket, the room in the system's buffers those it
// has not read hold (more than the bytes, falling as it reads). 0 when
// none, or for no socket.
int BytesWaitingForPeer(int Socket);

}  // namespace quil
