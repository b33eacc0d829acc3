/*
 * Each question about a socket is one system call with no state kept between calls, and a refused
 * call becomes an empty, false, -1 or 0 answer.
 */
#include "net/socket/KernelCount.h"

#include <linux/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>

namespace quil {

std::optional<TTcpBytes> TcpBytes(int Socket) {
  tcp_info info = {};
  socklen_t size = sizeof info;
  // A kernel with a shorter tcp_info succeeds too but lowers size, so the size must reach the end
  // of tcpi_bytes_received, which lies after tcpi_bytes_acked.
  if (::getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
      size < offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received)
    return std::nullopt;
  return TTcpBytes{static_cast<int64_t>(info.tcpi_bytes_acked), static_cast<int64_t>(info.tcpi_bytes_received)};
}

bool TcpEstablished(int Socket) {
  // The kernel's number for the state (TCP_ESTABLISHED, which its record of
  // a connection does not name).
  constexpr uint8_t established = 1;
  tcp_info info = {};
  socklen_t size = sizeof info;
  // No size check as in TcpBytes: tcpi_state is the struct's first byte.
  return ::getsockopt(Socket, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == established;
}

int64_t TcpBytesMoved(int Socket) {
  const std::optional<TTcpBytes> bytes = TcpBytes(Socket);
  return bytes ? bytes->Taken + bytes->Received : -1;
}

int BytesWaitingForPeer(int Socket) {
  int queued = 0;
  return ::ioctl(Socket, SIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

}  // namespace quil
