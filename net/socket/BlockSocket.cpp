#include "net/socket/BlockSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/time.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/IpAddress.h"
#include "foundation/util/SocketUtil.h"
#include "net/socket/KernelCount.h"

namespace quil {

namespace {

// The socket layer is started once for the process and released at its end.
struct SocketLayer {
  TWSAData Data;
  SocketLayer() {
    if (!InitSocketInterface("ws2_32.dll")) throw EHalvexError("Error loading Socket interface (ws2_32.dll)!", 0, "");
    Data.wVersion = 0x0202;
    Data.wHighVersion = 0x0202;
    Data.szDescription = "POSIX sockets";
    Data.szSystemStatus = "Running";
  }
  ~SocketLayer() { DestroySocketInterface(); }
};

const SocketLayer& Layer() {
  static const SocketLayer layer;
  return layer;
}

// Starts the layer with the program rather than with the first socket.
[[maybe_unused]] const SocketLayer& StartUp = Layer();

std::string LittleEndian32(uint32_t Value) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
  return s;
}

std::string BigEndian32(uint32_t Value) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[3 - i] = static_cast<char>((Value >> (8 * i)) & 0xFF);
  return s;
}

// What tells one lookup's question from another's (StartLookup).
std::string Question(std::string_view Kind, std::string_view Name, std::string_view Port, int Family, int Protocol,
                     int Type, bool PreferIP4) {
  std::string text(Kind);
  for (const std::string_view part : {Name, Port}) (text += '\n') += part;
  for (const int number : {Family, Protocol, Type, static_cast<int>(PreferIP4)})
    (text += ' ') += std::to_string(number);
  return text;
}

int PollWait(pollfd* Fds, nfds_t Count, int Timeout) {
  int r;
  do {
    r = ::poll(Fds, Count, Timeout < 0 ? -1 : Timeout);
  } while (r < 0 && errno == EINTR);
  return r;
}

}  // namespace

const TWSAData& WsaDataRecord() { return Layer().Data; }

// --- The bound of an exchange by its progress ------------------------------------

void TProgressBound::Start(int IdleMs) {
  if (IdleMs <= 0) {
    FState = TState::NotStarted;
    return;
  }
  const int64_t now = Ticks(TClock::now());
  FIdle = std::chrono::duration_cast<TClock::duration>(std::chrono::milliseconds(IdleMs)).count();
  FLastMove = now;
  FWindowStart = now;
  FWindowBytes = 0;
  FRequestSent = false;
  FCarried = now - FIdle;
  FAwaiting = false;
  FBoughtDeadline = 0;
  {
    const std::lock_guard lock(FLately);
    FLatelyBytes = 0;
    FLatelyAt = now;
  }
  FState = TState::Running;
}

void TProgressBound::Stop() {
  if (FState == TState::Running) FState = TState::Stopped;
}

void TProgressBound::Moved(int64_t Count) {
  if (FState != TState::Running || Count <= 0) return;
  const int64_t now = Ticks(TClock::now());
  // The peer answers: it has read what it took, and what was carried for
  // it ends; the answer has the idle time and a window from its first
  // byte, no more. Its window begins again only while what the peer took
  // was still carried, or once the window it runs in would leave it less
  // than the idle time: an answer under way whose peer took a few more
  // bytes meanwhile (the rest of a request it began to answer early) has
  // not begun again, else a drip that takes a byte now and then would
  // open itself a window with each.
  if (const int64_t carried = FCarried; carried + FIdle > now) {
    FCarried = now - FIdle;
    if (carried > now || FWindowStart + FIdle < now) {
      FWindowStart = now;
      FWindowBytes = 0;
    }
  }
  this->Count(Count, now);
}

void TProgressBound::Taken(int64_t Count) {
  if (FState != TState::Running || Count <= 0) return;
  const int64_t now = Ticks(TClock::now());
  // A reader at the carried rate reads them once it has read what it took
  // before, and is never waited for longer than CarriedAtMost from now:
  // neither grows with the idle time, which the peer has again once they
  // are read.
  constexpr double perSecond = static_cast<double>(TClock::period::den) / static_cast<double>(TClock::period::num);
  const int64_t most = std::chrono::duration_cast<TClock::duration>(CarriedAtMost).count();
  const double reading = static_cast<double>(Count) / static_cast<double>(CarriedBytesPerSecond) * perSecond;
  const int64_t from = std::max(FCarried.load(), now);
  FCarried = from + static_cast<int64_t>(std::min(reading, static_cast<double>(now + most - from)));
  this->Count(Count, now);
}

void TProgressBound::Count(int64_t Count, int64_t Now) {
  if (FLastMove < Now) FLastMove = Now;
  if (FWindowBytes.fetch_add(Count) + Count >= LeastBytes) {
    FWindowBytes = 0;
    if (FWindowStart < Now) FWindowStart = Now;
  }
  // What moved lately (over about the idle time), either way.
  const double idle = static_cast<double>(FIdle);
  double lately;
  {
    const std::lock_guard lock(FLately);
    FLatelyBytes = FLatelyBytes * std::exp(-static_cast<double>(Now - FLatelyAt) / idle) + static_cast<double>(Count);
    FLatelyAt = Now;
    lately = FLatelyBytes;
  }
  if (!FAwaiting) return;
  // The time these bytes take at the least rate, and how far ahead of now
  // a purchase may reach: the idle time, or what the bytes moved lately
  // buy, so that a burst pays for the pause its reader takes before the
  // next, and a drip below the rate for nothing but the idle time.
  const auto bought = [&](double Bytes) {
    return std::min(Bytes, static_cast<double>(LeastBytes)) / static_cast<double>(LeastBytes) * 2 * idle;
  };
  const int64_t reach = Now + static_cast<int64_t>(std::clamp(bought(lately), idle, 2 * idle));
  const int64_t deadline = FBoughtDeadline;
  FBoughtDeadline =
      std::max(deadline, std::min(deadline + static_cast<int64_t>(bought(static_cast<double>(Count))), reach));
}

int64_t TProgressBound::IdleDeadline() const {
  const int64_t idle = FIdle;
  return std::min(FLastMove + idle, FWindowStart + 2 * idle);
}

void TProgressBound::SetAwaitingPeer(bool Value) {
  if (FState != TState::Running || FAwaiting == Value) return;
  if (Value) {
    // What was left of the time carries over, and what the peer's rate
    // bought while bytes last waited for it (the queue may empty between
    // two sends); not what is carried for bytes out of sight, which it
    // shows it has not read while it takes no more.
    FBoughtDeadline = std::max(FBoughtDeadline.load(), IdleDeadline());
    FAwaiting = true;
    return;
  }
  // The peer took everything: what it took is carried for as long as the
  // least rate needs for it (Deadline).
  FAwaiting = false;
}

TProgressBound::TClock::time_point TProgressBound::Deadline() const {
  if (FState != TState::Running) return TClock::time_point::max();
  if (FAwaiting) return TClock::time_point(TClock::duration(FBoughtDeadline.load()));
  return TClock::time_point(TClock::duration(std::max(IdleDeadline(), FCarried + FIdle)));
}

TProgressBound::TClock::time_point TProgressBound::LastProgress() const {
  const int64_t last = FLastMove;
  return TClock::time_point(TClock::duration(FAwaiting ? last : std::max(last, FCarried.load())));
}

TExchangeBound::TExchangeBound(TBlockSocket& Socket, int IdleMs) : TExchangeBound(Socket.Progress().get(), IdleMs) {}

TExchangeBound::TExchangeBound(TProgressBound* Bound, int IdleMs) {
  if (!Bound || Bound->Running()) return;
  Bound->Start(IdleMs);
  if (Bound->Running()) FStarted = Bound;
}

TExchangeBound::~TExchangeBound() {
  if (FStarted) FStarted->Stop();
}

int FamilyToAF(TSocketFamily Family) {
  switch (Family) {
    case SF_IP4:
      return AF_INET;
    case SF_IP6:
      return AF_INET6;
    default:
      return AF_UNSPEC;
  }
}

TBlockSocket::TBlockSocket() { Layer(); }

TBlockSocket::TBlockSocket(std::string_view /*Stub*/) : TBlockSocket() {}

TBlockSocket::~TBlockSocket() {
  // The virtual close of a derived class has already run in its destructor.
  if (FSocket != INVALID_SOCKET) TBlockSocket::CloseSocket();
}

// --- Status and hooks ---------------------------------------------------------

void TBlockSocket::DoStatus(THookSocketReason Reason, const std::string& Value) {
  if (FOnStatus) FOnStatus(this, Reason, Value);
}

void TBlockSocket::DoReadFilter(char* Buffer, int& Length) {
  if (!FOnReadFilter) return;
  std::string s(Buffer, static_cast<size_t>(Length));
  FOnReadFilter(this, s);
  if (static_cast<int>(s.size()) < Length) Length = static_cast<int>(s.size());
  std::memcpy(Buffer, s.data(), static_cast<size_t>(Length));
}

void TBlockSocket::DoMonitor(bool Writing, const void* Buffer, int Length) {
  if (FOnMonitor) FOnMonitor(this, Writing, Buffer, Length);
}

void TBlockSocket::DoCreateSocket() {
  if (FOnCreateSocket) FOnCreateSocket(this);
}

void TBlockSocket::DoHeartbeat() {
  if (FOnHeartbeat && FHeartbeatRate != 0) FOnHeartbeat(this);
}

bool TBlockSocket::TestStopFlag() {
  DoHeartbeat();
  if (!FStopFlag.exchange(false)) return false;
  SetLastError(WSAECONNABORTED);
  ExceptCheck();
  return true;
}

void TBlockSocket::LimitBandwidth(int Length, int MaxB, uint32_t& Next) {
  if (FStopFlag || MaxB <= 0) return;
  uint32_t now = GetTick();
  if (static_cast<int32_t>(Next - now) > 0) {
    uint32_t wait = Next - now;
    DoStatus(HR_Wait, std::to_string(wait));
    Sleep(static_cast<int>(wait % 250));
    for (uint32_t n = 0; n < wait / 250 && !FStopFlag; ++n) Sleep(250);
  }
  Next = GetTick() + static_cast<uint32_t>(static_cast<double>(Length) / MaxB * 1000.0);
}

// --- Errors -------------------------------------------------------------------

void TBlockSocket::ResetLastError() {
  FLastError = 0;
  FLastErrorDesc.clear();
  FLookupTimedOut.clear();
}

void TBlockSocket::SetLastError(int Code) {
  FLastError = Code;
  FLookupTimedOut.clear();
  FLastErrorDesc = GetErrorDesc(Code);
}

int TBlockSocket::SockCheck(int SockResult) {
  ResetLastError();
  if (SockResult == SOCKET_ERROR) SetLastError(WSAGetLastError());
  return FLastError;
}

void TBlockSocket::ExceptCheck() {
  std::string desc = GetErrorDescEx();
  FLastErrorDesc = desc;
  if (FLastError == 0 || FLastError == WSAEWOULDBLOCK || FLastError == WSAEINPROGRESS) return;
  DoStatus(HR_Error, std::to_string(FLastError) + "," + desc);
  if (FRaiseExcept)
    throw EHalvexError("Halvex TCP/IP Socket error " + std::to_string(FLastError) + ": " + desc, FLastError, desc);
}

std::string TBlockSocket::GetErrorDescEx() {
  // No connection was tried: the name was not found in time.
  if (FLastError == WSAETIMEDOUT && !FLookupTimedOut.empty()) return "Name lookup of " + FLookupTimedOut + " timed out";
  return GetErrorDesc(FLastError);
}

std::string TBlockSocket::GetErrorDesc(int ErrorCode) {
  switch (ErrorCode) {
    case 0:
      return "";
    case WSAEINTR:
      return "Interrupted system call";
    case WSAEBADF:
      return "Bad file number";
    case WSAEACCES:
      return "Permission denied";
    case WSAEFAULT:
      return "Bad address";
    case WSAEINVAL:
      return "Invalid argument";
    case WSAEMFILE:
      return "Too many open files";
    case WSAEWOULDBLOCK:
      return "Operation would block";
    case WSAEINPROGRESS:
      return "Operation now in progress";
    case WSAEALREADY:
      return "Operation already in progress";
    case WSAENOTSOCK:
      return "Socket operation on nonsocket";
    case WSAEDESTADDRREQ:
      return "Destination address required";
    case WSAEMSGSIZE:
      return "Message too long";
    case WSAEPROTOTYPE:
      return "Protocol wrong type for Socket";
    case WSAENOPROTOOPT:
      return "Protocol not available";
    case WSAEPROTONOSUPPORT:
      return "Protocol not supported";
    case WSAESOCKTNOSUPPORT:
      return "Socket not supported";
    case WSAEOPNOTSUPP:
      return "Operation not supported on Socket";
    case WSAEPFNOSUPPORT:
      return "Protocol family not supported";
    case WSAEAFNOSUPPORT:
      return "Address family not supported";
    case WSAEADDRINUSE:
      return "Address already in use";
    case WSAEADDRNOTAVAIL:
      return "Can't assign requested address";
    case WSAENETDOWN:
      return "Network is down";
    case WSAENETUNREACH:
      return "Network is unreachable";
    case WSAENETRESET:
      return "Network dropped connection on reset";
    case WSAECONNABORTED:
      return "Software caused connection abort";
    case WSAECONNRESET:
      return "Connection reset by peer";
    case WSAENOBUFS:
      return "No Buffer space available";
    case WSAEISCONN:
      return "Socket is already connected";
    case WSAENOTCONN:
      return "Socket is not connected";
    case WSAESHUTDOWN:
      return "Can't send after Socket shutdown";
    case WSAETOOMANYREFS:
      return "Too many references:can't splice";
    case WSAETIMEDOUT:
      return "Connection timed out";
    case WSAECONNREFUSED:
      return "Connection refused";
    case WSAELOOP:
      return "Too many levels of symbolic links";
    case WSAENAMETOOLONG:
      return "File name is too long";
    case WSAEHOSTDOWN:
      return "Host is down";
    case WSAEHOSTUNREACH:
      return "No route to host";
    case WSAENOTEMPTY:
      return "Directory is not empty";
    case WSAEPROCLIM:
      return "Too many processes";
    case WSAEUSERS:
      return "Too many users";
    case WSAEDQUOT:
      return "Disk quota exceeded";
    case WSAESTALE:
      return "Stale NFS file handle";
    case WSAEREMOTE:
      return "Too many levels of remote in path";
    case WSASYSNOTREADY:
      return "Network subsystem is unusable";
    case WSAVERNOTSUPPORTED:
      return "Winsock DLL cannot support this application";
    case WSANOTINITIALISED:
      return "Winsock not initialized";
    case WSAEDISCON:
      return "Disconnect";
    case WSAHOST_NOT_FOUND:
      return "Host not found";
    case WSATRY_AGAIN:
      return "Non authoritative - host not found";
    case WSANO_RECOVERY:
      return "Non recoverable error";
    case WSANO_DATA:
      return "Valid name, no data record of requested type";
    default:
      return "Other Winsock error (" + std::to_string(ErrorCode) + ")";
  }
}

// --- Addresses and socket creation ----------------------------------------------

void TBlockSocket::SetSin(TVarSin& Sin, std::string_view IP, std::string_view Port) {
  std::string asPassed = std::string(IP) + ":" + std::string(Port);
  DoStatus(HR_ResolvingBegin, asPassed);
  ResetLastError();
  TSocketFamily family = FFamily;
  if (FSocket == INVALID_SOCKET && FFamily == SF_Any) {
    if (IsIP(IP))
      family = SF_IP4;
    else if (IsIP6(IP))
      family = SF_IP6;
  }
  const int af = FamilyToAF(family), protocol = GetSocketProtocol(), type = GetSocketType();
  const bool preferIP4 = FPreferIP4;
  // The family the resolver asks for first.
  const int first = af != AF_UNSPEC ? af : preferIP4 ? AF_INET : AF_INET6;
  if (!LookupMayWait(IP, first)) {
    FLastError = SetVarSin(Sin, IP, Port, af, protocol, type, preferIP4);
  } else {
    Sin = TVarSin();
    const std::string ip(IP), port(Port);
    TLookupAnswer answer;
    if (AwaitLookup(
            ip, Question("sin", ip, port, af, protocol, type, preferIP4),
            [=] {
              TLookupAnswer a;
              a.Error = SetVarSin(a.Sin, ip, port, af, protocol, type, preferIP4);
              return a;
            },
            answer)) {
      Sin = answer.Sin;
      FLastError = answer.Error;
    }
  }
  if (FLastError != 0) FLastErrorDesc = GetErrorDescEx();
  DoStatus(HR_ResolvingEnd, GetSinIP(Sin) + ":" + std::to_string(GetSinPort(Sin)));
}

bool TBlockSocket::AwaitLookup(std::string_view Name, const std::string& Question, std::function<TLookupAnswer()> Work,
                               TLookupAnswer& Answer) {
  using Clock = std::chrono::steady_clock;
  const std::shared_ptr<TPendingLookup> lookup = StartLookup(Question, std::move(Work));
  // As a connection is waited for: within its time-out and the deadline of
  // the bound that runs, for ever without either.
  const Clock::time_point until =
      FConnectionTimeout > 0 ? Clock::now() + std::chrono::milliseconds(FConnectionTimeout) : Clock::time_point::max();
  while (true) {
    int wait = WithinDeadline(-1, std::min(until, ProgressDeadline()));
    if (wait == -2) {
      SetLastError(WSAETIMEDOUT);
      FLookupTimedOut = Name;
      FLastErrorDesc = GetErrorDescEx();
      return false;
    }
    if (FHeartbeatRate > 0) wait = wait < 0 ? FHeartbeatRate : std::min(wait, FHeartbeatRate);
    if (lookup->Wait(wait)) {
      Answer = lookup->Answer();
      return true;
    }
    if (FHeartbeatRate > 0) {
      DoHeartbeat();
      if (FStopFlag.exchange(false)) {
        SetLastError(WSAECONNABORTED);
        return false;
      }
    }
  }
}

void TBlockSocket::InternalCreateSocket(const TVarSin& Sin) {
  FStopFlag = false;
  FRecvCounter = 0;
  FSendCounter = 0;
  ResetLastError();
  if (FSocket != INVALID_SOCKET) return;
  FQueued = 0;
  ClearBuffer();
  FBinded = false;
  FIP6used = Sin.AddressFamily() == AF_INET6;
  FSocket = ::socket(Sin.AddressFamily(), GetSocketType() | SOCK_CLOEXEC, GetSocketProtocol());
  if (FSocket == INVALID_SOCKET) SetLastError(WSAGetLastError());
  FdZero(FFDSet);
  FdSet(FSocket, FFDSet);
  ExceptCheck();
  if (FSocket == INVALID_SOCKET) return;
  DoStatus(HR_SocketCreate, FIP6used ? "IPv6" : "IPv4");
  ProcessDelayedOptions();
  DoCreateSocket();
}

void TBlockSocket::CreateSocket() {
  ResetLastError();
  if (FFamily == SF_Any || FSocket != INVALID_SOCKET) return;
  TVarSin sin;
  sin.sa.sa_family = FFamily == SF_IP6 ? AF_INET6 : AF_INET;
  InternalCreateSocket(sin);
}

void TBlockSocket::CreateSocketByName(std::string_view Value) {
  ResetLastError();
  if (FSocket != INVALID_SOCKET) return;
  TVarSin sin;
  SetSin(sin, Value, "0");
  if (FLastError == 0) InternalCreateSocket(sin);
}

void TBlockSocket::Bind(std::string_view IP, std::string_view Port) {
  ResetLastError();
  if (FSocket == INVALID_SOCKET && FFamily == SF_Any && IP == "0.0.0.0" && Port == "0") return;
  TVarSin sin;
  SetSin(sin, IP, Port);
  if (FLastError == 0) {
    if (FSocket == INVALID_SOCKET) InternalCreateSocket(sin);
    if (FLastError == 0 && SockCheck(quil::Bind(FSocket, sin)) == 0) {
      GetSinLocal();
      ClearBuffer();
      FBinded = true;
    }
  }
  ExceptCheck();
  DoStatus(HR_Bind, std::string(IP) + ":" + std::string(Port));
}

void TBlockSocket::Connect(std::string_view IP, std::string_view Port) {
  TVarSin sin;
  SetSin(sin, IP, Port);
  if (FLastError == 0) {
    if (FSocket == INVALID_SOCKET) InternalCreateSocket(sin);
    if (FLastError == 0) {
      // Under a bound, or with a time-out, the connection is waited for
      // by the socket, never in the system.
      if (FConnectionTimeout <= 0 && !RunningBound()) {
        SockCheck(quil::Connect(FSocket, sin));
      } else {
        bool wasNonBlock = FNonBlockMode;
        SetNonBlockMode(true);
        SockCheck(quil::Connect(FSocket, sin));
        if (FLastError == WSAEINPROGRESS || FLastError == WSAEWOULDBLOCK) {
          if (!CanWrite(FConnectionTimeout > 0 ? FConnectionTimeout : -1)) {
            SetLastError(WSAETIMEDOUT);
          } else {
            // Writable also means the attempt failed; the socket says which.
            int err = 0;
            socklen_t len = sizeof err;
            if (::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
            if (err != 0) SetLastError(ErrnoToSocketError(err));
          }
        }
        int code = FLastError;
        SetNonBlockMode(wasNonBlock);
        if (code != 0) SetLastError(code);
      }
      if (FLastError == 0) GetSins();
    }
  }
  ClearBuffer();
  FLastCR = false;
  ExceptCheck();
  DoStatus(HR_Connect, std::string(IP) + ":" + std::string(Port));
}

void TBlockSocket::Listen() {
  SockCheck(::listen(FSocket, 0x7FFFFFFF));
  int code = FLastError;
  GetSins();
  FLastError = code;
  ExceptCheck();
  DoStatus(HR_Listen, "");
}

TSocket TBlockSocket::Accept() {
  ResetLastError();
  TSocket result = quil::Accept(FSocket, FRemoteSin);
  ExceptCheck();
  DoStatus(HR_Accept, "");
  return result;
}

void TBlockSocket::AbortSocket() {
  if (FSocket != INVALID_SOCKET) quil::CloseSocket(FSocket);
  FSocket = INVALID_SOCKET;
  FFamily = FFamilySave;
  DoStatus(HR_SocketClose, "");
}

void TBlockSocket::CloseSocket() { AbortSocket(); }

void TBlockSocket::SetRemoteSin(std::string_view IP, std::string_view Port) { SetSin(FRemoteSin, IP, Port); }

void TBlockSocket::SetSocket(TSocket Value) {
  FQueued = 0;
  FRecvCounter = 0;
  FSendCounter = 0;
  FSocket = Value;
  FdZero(FFDSet);
  FdSet(FSocket, FFDSet);
  GetSins();
  FIP6used = FRemoteSin.AddressFamily() == AF_INET6;
}

void TBlockSocket::SetFamily(TSocketFamily Value) {
  FFamily = Value;
  FFamilySave = Value;
}

void TBlockSocket::GetSinLocal() {
  if (FSocket != INVALID_SOCKET) GetSockName(FSocket, FLocalSin);
}

void TBlockSocket::GetSinRemote() {
  if (FSocket != INVALID_SOCKET) GetPeerName(FSocket, FRemoteSin);
}

void TBlockSocket::GetSins() {
  GetSinLocal();
  GetSinRemote();
}

std::string TBlockSocket::GetLocalSinIP() { return GetSinIP(FLocalSin); }
std::string TBlockSocket::GetRemoteSinIP() { return GetSinIP(FRemoteSin); }
int TBlockSocket::GetLocalSinPort() { return GetSinPort(FLocalSin); }
int TBlockSocket::GetRemoteSinPort() { return GetSinPort(FRemoteSin); }

std::string TBlockSocket::LocalName() {
  std::string name = GetHostName();
  return name.empty() ? "127.0.0.1" : name;
}

void TBlockSocket::ResolveNameToIP(std::string_view Name, TStrings& IPList) {
  std::vector<std::string> addresses;
  LookUpAddresses(Name, addresses);
  IPList.Clear();
  for (const std::string& address : addresses) IPList.Add(address);
  ExceptCheck();
}

void TBlockSocket::LookUpAddresses(std::string_view Name, std::vector<std::string>& Addresses) {
  ResetLastError();
  Addresses.clear();
  const int af = FamilyToAF(FFamily), protocol = GetSocketProtocol(), type = GetSocketType();
  const auto lookUp = [=, name = std::string(Name)] {
    TStringList list;
    TLookupAnswer a;
    a.Error = quil::ResolveNameToIP(name, af, protocol, type, list);
    for (int i = 0; i < list.Count(); ++i) a.Addresses.push_back(list[i]);
    return a;
  };
  TLookupAnswer answer;
  // The resolver is asked for either family, whatever the socket's.
  if (!LookupMayWait(Name, AF_UNSPEC))
    answer = lookUp();
  else if (!AwaitLookup(Name, Question("ips", Name, "", af, protocol, type, false), lookUp, answer))
    return;
  Addresses = std::move(answer.Addresses);
  if (answer.Error != 0) SetLastError(answer.Error);
}

std::string TBlockSocket::ResolveName(std::string_view Name) {
  TStringList list;
  ResolveNameToIP(Name, list);
  return list.Count() > 0 ? list[0] : std::string();
}

uint16_t TBlockSocket::ResolvePort(std::string_view Port) {
  return quil::ResolvePort(Port, FamilyToAF(FFamily), GetSocketProtocol(), GetSocketType());
}

std::string TBlockSocket::ResolveIPToName(std::string_view IP) {
  ResetLastError();
  std::string ip(IP);
  if (!IsIP(ip) && !IsIP6(ip)) {
    std::vector<std::string> addresses;
    LookUpAddresses(ip, addresses);
    if (FLastError != 0 || addresses.empty()) return std::string(IP);
    ip = addresses.front();
  }
  // The name of an address is a lookup too, which may wait on a name
  // server, unless the hosts file holds it.
  const int af = FamilyToAF(FFamily), protocol = GetSocketProtocol(), type = GetSocketType();
  const auto lookUp = [=] {
    TLookupAnswer a;
    a.Name = quil::ResolveIPToName(ip, af, protocol, type);
    return a;
  };
  if (!ReverseLookupMayWait(ip)) return lookUp().Name;
  TLookupAnswer answer;
  if (!AwaitLookup(ip, Question("name", ip, "", af, protocol, type, false), lookUp, answer)) return ip;
  return answer.Name;
}

// --- Options ------------------------------------------------------------------------

void TBlockSocket::DelayedOption(std::unique_ptr<TWendoOption> Value) {
  if (FSocket != INVALID_SOCKET) SetDelayedOption(*Value);
  // An option is a setting of this object, not of one socket: every socket
  // it makes later gets it too, the last value of each kind.
  std::erase_if(FDelayedOptions, [&](const auto& Option) { return Option->Option == Value->Option; });
  FDelayedOptions.push_back(std::move(Value));
}

void TBlockSocket::ProcessDelayedOptions() {
  for (const auto& option : FDelayedOptions) SetDelayedOption(*option);
}

void TBlockSocket::SetDelayedOption(const TWendoOption& Value) {
  auto setInt = [this](int Level, int Name, int V) { ::setsockopt(FSocket, Level, Name, &V, sizeof V); };
  auto setTime = [this](int Name, int Ms) {
    timeval tv{Ms / 1000, static_cast<suseconds_t>((Ms % 1000) * 1000)};
    ::setsockopt(FSocket, SOL_SOCKET, Name, &tv, sizeof tv);
  };
  switch (Value.Option) {
    case SOT_Linger: {
      linger l{Value.Enabled ? 1 : 0, Value.Value / 1000};
      ::setsockopt(FSocket, SOL_SOCKET, SO_LINGER, &l, sizeof l);
      break;
    }
    case SOT_RecvBuff:
      setInt(SOL_SOCKET, SO_RCVBUF, Value.Value);
      break;
    case SOT_SendBuff:
      setInt(SOL_SOCKET, SO_SNDBUF, Value.Value);
      break;
    case SOT_NonBlock: {
      int flags = ::fcntl(FSocket, F_GETFL);
      if (flags != -1) ::fcntl(FSocket, F_SETFL, Value.Enabled ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
      FNonBlockMode = Value.Enabled;
      break;
    }
    case SOT_RecvTimeout:
      setTime(SO_RCVTIMEO, Value.Value);
      break;
    case SOT_SendTimeout:
      setTime(SO_SNDTIMEO, Value.Value);
      break;
    case SOT_Reuse:
      setInt(SOL_SOCKET, SO_REUSEADDR, Value.Enabled ? 1 : 0);
      break;
    case SOT_TTL:
      if (FIP6used)
        setInt(IPPROTO_IPV6, IPV6_UNICAST_HOPS, Value.Value);
      else
        setInt(IPPROTO_IP, IP_TTL, Value.Value);
      break;
    case SOT_Broadcast:
      setInt(SOL_SOCKET, SO_BROADCAST, Value.Enabled ? 1 : 0);
      break;
    case SOT_MulticastTTL:
      if (FIP6used)
        setInt(IPPROTO_IPV6, IPV6_MULTICAST_HOPS, Value.Value);
      else
        setInt(IPPROTO_IP, IP_MULTICAST_TTL, Value.Value);
      break;
    case SOT_MulticastLoop:
      if (FIP6used)
        setInt(IPPROTO_IPV6, IPV6_MULTICAST_LOOP, Value.Enabled ? 1 : 0);
      else
        setInt(IPPROTO_IP, IP_MULTICAST_LOOP, Value.Enabled ? 1 : 0);
      break;
  }
}

namespace {
std::unique_ptr<TWendoOption> MakeOption(TWendoOptionType Type, bool Enabled, int32_t Value) {
  auto o = std::make_unique<TWendoOption>();
  o->Option = Type;
  o->Enabled = Enabled;
  o->Value = Value;
  return o;
}
}  // namespace

void TBlockSocket::SetLinger(bool Enable, int Linger) { DelayedOption(MakeOption(SOT_Linger, Enable, Linger)); }

int TBlockSocket::SizeRecvBuffer() {
  int v = 0;
  socklen_t len = sizeof v;
  ResetLastError();
  if (SockCheck(::getsockopt(FSocket, SOL_SOCKET, SO_RCVBUF, &v, &len)) != 0) v = 1024;
  return v;
}

void TBlockSocket::SetSizeRecvBuffer(int Size) { DelayedOption(MakeOption(SOT_RecvBuff, false, Size)); }

int TBlockSocket::SizeSendBuffer() {
  int v = 0;
  socklen_t len = sizeof v;
  if (SockCheck(::getsockopt(FSocket, SOL_SOCKET, SO_SNDBUF, &v, &len)) != 0) v = 1024;
  return v;
}

void TBlockSocket::SetSizeSendBuffer(int Size) { DelayedOption(MakeOption(SOT_SendBuff, false, Size)); }
void TBlockSocket::SetNonBlockMode(bool Value) { DelayedOption(MakeOption(SOT_NonBlock, Value, 0)); }

void TBlockSocket::SetTimeout(int Timeout) {
  SetSendTimeout(Timeout);
  SetRecvTimeout(Timeout);
}

void TBlockSocket::SetSendTimeout(int Timeout) { DelayedOption(MakeOption(SOT_SendTimeout, false, Timeout)); }
void TBlockSocket::SetRecvTimeout(int Timeout) { DelayedOption(MakeOption(SOT_RecvTimeout, false, Timeout)); }
void TBlockSocket::EnableReuse(bool Value) { DelayedOption(MakeOption(SOT_Reuse, Value, 0)); }

int TBlockSocket::TTL() {
  int v = 0;
  socklen_t len = sizeof v;
  if (FIP6used)
    ::getsockopt(FSocket, IPPROTO_IPV6, IPV6_UNICAST_HOPS, &v, &len);
  else
    ::getsockopt(FSocket, IPPROTO_IP, IP_TTL, &v, &len);
  return v;
}

void TBlockSocket::SetTTL(int TTL) { DelayedOption(MakeOption(SOT_TTL, false, TTL)); }

// --- Sending ------------------------------------------------------------------------

int TBlockSocket::SendBuffer(const void* Buffer, int Length) { return PlainSendBuffer(Buffer, Length); }

int TBlockSocket::PlainSendBuffer(const void* Buffer, int Length) {
  ResetLastError();
  if (TestStopFlag()) return 0;
  const TExchangeBound bound = CallBound(FNonblockSendTimeout);
  DoMonitor(true, Buffer, Length);
  const char* p = static_cast<const char*>(Buffer);
  int sent = 0;
  while (sent < Length) {
    int chunk = std::min(FSendMaxChunk, Length - sent);
    if (chunk <= 0) break;
    LimitBandwidthSend(chunk);
    // Room is waited for within the bound, where the stop flag is seen
    // too; the send then takes what fits and never blocks.
    if (!CanWrite(-1)) {
      if (FLastError == 0) SetLastError(ProgressEnded() ? WSAETIMEDOUT : WSAECONNABORTED);
      break;
    }
    const int r = Send(FSocket, p + sent, chunk, MSG_DONTWAIT);
    SockCheck(r);
    if (FLastError == WSAEWOULDBLOCK) {
      ResetLastError();
      continue;
    }
    if (FLastError != 0) break;
    sent += r;
    AfterSend(r);
  }
  ExceptCheck();
  return sent;
}

void TBlockSocket::AfterSend(int Count) {
  FSendCounter += Count;
  // The bytes wait in the queue until the peer takes them: that is their
  // progress, counted once, by the look at the queue.
  FQueued += Count;
  LookAtQueue();
  DoStatus(HR_WriteCount, std::to_string(Count));
}

void TBlockSocket::SendByte(uint8_t Data) { SendBuffer(&Data, 1); }

void TBlockSocket::SendString(std::string_view Data) { SendBuffer(Data.data(), static_cast<int>(Data.size())); }

void TBlockSocket::SendInteger(int32_t Data) { SendString(LittleEndian32(static_cast<uint32_t>(Data))); }

void TBlockSocket::SendBlock(std::string_view Data) {
  SendString(LittleEndian32(static_cast<uint32_t>(Data.size())) + std::string(Data));
}

void TBlockSocket::InternalSendStream(TStream& Stream, bool WithSize, bool Indy) {
  ResetLastError();
  uint32_t count = static_cast<uint32_t>(Stream.Size() - Stream.Position());
  std::string prefix;
  if (WithSize) prefix = Indy ? BigEndian32(count) : LittleEndian32(count);
  std::string piece(static_cast<size_t>(std::max(FSendMaxChunk, 1)), '\0');
  bool first = true;
  while (true) {
    int64_t n = Stream.Read(piece.data(), static_cast<int64_t>(piece.size()));
    // An empty stream still tells the peer its size.
    if (n <= 0 && !(first && WithSize)) break;
    std::string_view data(piece.data(), static_cast<size_t>(std::max<int64_t>(n, 0)));
    if (first && WithSize)
      SendString(prefix + std::string(data));
    else
      SendString(data);
    first = false;
    if (FLastError != 0 || n <= 0) break;
  }
}

void TBlockSocket::SendStreamRaw(TStream& Stream) { InternalSendStream(Stream, false, false); }
void TBlockSocket::SendStream(TStream& Stream) { InternalSendStream(Stream, true, false); }
void TBlockSocket::SendStreamIndy(TStream& Stream) { InternalSendStream(Stream, true, true); }

int TBlockSocket::SendBufferTo(const void* Buffer, int Length) {
  ResetLastError();
  if (TestStopFlag()) return 0;
  DoMonitor(true, Buffer, Length);
  LimitBandwidthSend(Length);
  int r = SendTo(FSocket, Buffer, Length, 0, FRemoteSin);
  SockCheck(r);
  ExceptCheck();
  if (r > 0) {
    FSendCounter += r;
    DoStatus(HR_WriteCount, std::to_string(r));
  }
  return r;
}

// --- Receiving --------------------------------------------------------------------------

void TBlockSocket::AfterReceive(char* Buffer, int& Count) {
  FRecvCounter += Count;
  Progressed(Count);
  DoStatus(HR_ReadCount, std::to_string(Count));
  DoMonitor(false, Buffer, Count);
  DoReadFilter(Buffer, Count);
}

int TBlockSocket::RecvBuffer(void* Buffer, int Len) { return PlainRecvBuffer(Buffer, Len); }

int TBlockSocket::PlainRecvBuffer(void* Buffer, int Len) {
  ResetLastError();
  if (TestStopFlag()) return 0;
  LimitBandwidthRecv(Len);
  int r = Recv(FSocket, Buffer, Len, 0);
  if (r == 0)
    SetLastError(WSAECONNRESET);
  else
    SockCheck(r);
  ExceptCheck();
  if (r > 0) AfterReceive(static_cast<char*>(Buffer), r);
  return r;
}

void TBlockSocket::SetProgress(std::shared_ptr<TProgressBound> Value) {
  FProgress = Value ? std::move(Value) : std::make_shared<TProgressBound>();
}

TExchangeBound TBlockSocket::CallBound(int IdleMs) { return {RunningBound() ? nullptr : &FCallProgress, IdleMs}; }

TProgressBound* TBlockSocket::RunningBound() const {
  if (FProgress->Running()) return FProgress.get();
  if (FCallProgress.Running()) return const_cast<TProgressBound*>(&FCallProgress);
  return nullptr;
}

TBlockSocket::TDeadline TBlockSocket::ProgressDeadline() const {
  const TProgressBound* bound = RunningBound();
  return bound ? bound->Deadline() : NoDeadline;
}

void TBlockSocket::Progressed(int Count) {
  if (Count <= 0) return;
  if (TProgressBound* bound = RunningBound()) bound->Moved(Count);
}

void TBlockSocket::TakenByPeer(int Count) {
  if (Count <= 0) return;
  if (TProgressBound* bound = RunningBound()) bound->Taken(Count);
}

void TBlockSocket::LookAtQueue() {
  const int queued = FSocket == INVALID_SOCKET ? 0 : BytesWaitingForPeer(FSocket);
  // The bytes the peer took since the last look: what a slow reader of a
  // request that has left is doing.
  if (queued < FQueued) TakenByPeer(FQueued - queued);
  FQueued = std::max(queued, 0);
  if (TProgressBound* bound = RunningBound()) bound->SetAwaitingPeer(FQueued > 0);
}

int TBlockSocket::PeerGone() {
  // Readable with nothing counted to read: the end of the stream, or a
  // reset, which the socket keeps as its error until it is read (after
  // the data that came before it), or bytes the count missed.
  char probe;
  const int r = FSocket == INVALID_SOCKET ? -1 : Recv(FSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (r > 0) return r;
  const int code = r < 0 ? WSAGetLastError() : 0;
  SetLastError(code == WSAENETRESET ? WSAENETRESET : WSAECONNRESET);
  return 0;
}

int TBlockSocket::WithinDeadline(int Timeout, TDeadline deadline) const {
  if (deadline == NoDeadline) return Timeout;
  // Rounded up: a wait that ends a little before the deadline would only
  // wait again.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  if (left <= 0) return -2;
  return Timeout < 0 || left < Timeout ? static_cast<int>(std::min<int64_t>(left, INT_MAX)) : Timeout;
}

int TBlockSocket::WaitPacket(int Timeout) {
  Sleep(0);
  // Past the deadline nothing more is taken; before it, the wait keeps it
  // as progress moves it.
  if (RunningBound()) LookAtQueue();
  if (ProgressEnded()) {
    SetLastError(WSAETIMEDOUT);
    return 0;
  }
  int n = WaitingData();
  if (n > 0) return n;
  if (!CanRead(Timeout)) {
    SetLastError(WSAETIMEDOUT);
    return 0;
  }
  n = WaitingData();
  if (n <= 0) n = PeerGone();
  return std::max(n, 0);
}

int TBlockSocket::DropLineEndHalf(char* Data, int Count) {
  if (!FConvertLineEnd || Count <= 0) return Count;
  if (FLastCR && Data[0] == '\n') std::memmove(Data, Data + 1, static_cast<size_t>(--Count));
  FLastCR = false;
  return Count;
}

int TBlockSocket::AppendPacket(int Timeout) {
  const int n = WaitPacket(Timeout);
  if (n <= 0) return 0;
  if (FBufferPos > 0) {
    FBuffer.erase(0, FBufferPos);
    FBufferPos = 0;
  }
  const size_t old = FBuffer.size();
  FBuffer.resize(old + static_cast<size_t>(n));
  int got = 0;
  try {
    got = DropLineEndHalf(FBuffer.data() + old, std::max(RecvBuffer(FBuffer.data() + old, n), 0));
  } catch (...) {
    FBuffer.resize(old);
    throw;
  }
  FBuffer.resize(old + static_cast<size_t>(got));
  return got;
}

void TBlockSocket::Consume(size_t Count) {
  FBufferPos += Count;
  if (FBufferPos >= FBuffer.size()) ClearBuffer();
}

void TBlockSocket::DropBufferedLineEndHalf() {
  if (!FConvertLineEnd || FBuffer.empty()) return;
  const char first = FBuffer[FBufferPos];
  const bool half = FLastCR && first == '\n';
  FLastCR = false;
  if (half) Consume(1);
}

std::string TBlockSocket::RecvPacket(int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  std::string result;
  if (!FBuffer.empty()) {
    if (FBufferPos == 0)
      result.swap(FBuffer);
    else
      result.assign(FBuffer, FBufferPos);
    ClearBuffer();
  } else if (const int n = WaitPacket(Timeout); n > 0) {
    result.resize(static_cast<size_t>(n));
    result.resize(static_cast<size_t>(std::max(RecvBuffer(result.data(), n), 0)));
  }
  result.resize(static_cast<size_t>(DropLineEndHalf(result.data(), static_cast<int>(result.size()))));
  ExceptCheck();
  return result;
}

int TBlockSocket::RecvPacketBuffer(void* Buffer, int Len, int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  if (Len <= 0) return 0;
  char* out = static_cast<char*>(Buffer);
  int got = 0;
  if (FBuffer.empty()) {
    // A packet that fits goes straight into the buffer; a larger one goes
    // to the line buffer, where what Len leaves of it stays, as after
    // RecvPacket.
    const int n = WaitPacket(Timeout);
    if (n > Len) {
      FBuffer.resize(static_cast<size_t>(n));
      FBuffer.resize(static_cast<size_t>(std::max(RecvBuffer(FBuffer.data(), n), 0)));
      FBufferPos = 0;
    } else if (n > 0) {
      got = DropLineEndHalf(out, std::max(RecvBuffer(out, n), 0));
    }
  }
  if (!FBuffer.empty()) {
    DropBufferedLineEndHalf();
    const std::string_view pending = LineBuffer();
    got = static_cast<int>(std::min(pending.size(), static_cast<size_t>(Len)));
    std::memcpy(out, pending.data(), static_cast<size_t>(got));
    Consume(static_cast<size_t>(got));
  }
  ExceptCheck();
  return got;
}

int TBlockSocket::RecvExact(int Len, int Timeout, const std::function<int(int Want, int Timeout)>& Packet) {
  int got = 0;
  while (true) {
    uint32_t start = GetTick();
    got += Packet(Len - got, Timeout);
    if (FLastError != 0 || got >= Len) break;
    if (!FInterPacketTimeout) {
      Timeout -= static_cast<int>(TickDelta(start, GetTick()));
      if (Timeout <= 0) {
        SetLastError(WSAETIMEDOUT);
        break;
      }
    }
  }
  return got;
}

int TBlockSocket::RecvBufferEx(void* Buffer, int Len, int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  if (Len <= 0) return 0;
  char* out = static_cast<char*>(Buffer);
  return RecvExact(Len, Timeout, [&](int Want, int Wait) {
    const int n = RecvPacketBuffer(out, Want, Wait);
    out += n;
    return n;
  });
}

std::string TBlockSocket::RecvBufferStr(int Len, int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  if (Len < 1) return {};
  // Grows with what arrives: the length may come from the peer.
  TMemoryStream received;
  RecvExact(Len, Timeout, [&](int Want, int Wait) {
    return static_cast<int>(received.WriteFrom(
        Want, [&](char* At, int64_t Room) { return RecvPacketBuffer(At, static_cast<int>(Room), Wait); }));
  });
  if (FLastError != 0) return {};
  std::string s;
  received.TakeBytes(s);
  return s;
}

std::string TBlockSocket::RecvTerminated(int Timeout, std::string_view Terminator) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  if (Terminator.empty()) return {};
  const bool lineEnd = FConvertLineEnd && Terminator == CRLF;
  // The line is the front of the line buffer, and packets are appended to
  // it until it ends. Each search goes on where the last one stopped: a
  // line costs its length, however many packets bring it.
  DropBufferedLineEndHalf();
  bool take = FBuffer.empty();
  size_t from = 0;
  size_t at = std::string::npos;
  size_t termLen = Terminator.size();
  while (true) {
    const uint32_t start = GetTick();
    if (take) {
      AppendPacket(Timeout);
      if (FLastError != 0) break;
    }
    take = true;
    const std::string_view line = LineBuffer();
    if (lineEnd) {
      // CR LF is one line end, LF alone another; LF CR is two (the second
      // a line of its own, or a lone CR), never one.
      at = line.find_first_of("\r\n", from);
      if (at != std::string::npos) {
        termLen = 1;
        if (line[at] == '\r') {
          if (at + 1 < line.size() && line[at + 1] == '\n')
            termLen = 2;
          else
            FLastCR = true;
        }
      }
      from = line.size();
    } else {
      at = line.find(Terminator, from);
      from = line.size() - std::min(line.size(), Terminator.size() - 1);
    }
    // The limit is on the line: the bytes that arrived after its end (the
    // next lines of one large packet), or that begin its terminator, do not
    // count.
    size_t length = at;
    if (at == std::string::npos) {
      length = line.size();
      for (size_t k = std::min(line.size(), Terminator.size() - 1); k > 0; --k)
        if (line.ends_with(Terminator.substr(0, k))) {
          length -= k;
          break;
        }
    }
    if (FMaxLineLength != 0 && length > static_cast<size_t>(FMaxLineLength)) {
      at = std::string::npos;
      SetLastError(WSAENOBUFS);
      break;
    }
    if (at != std::string::npos) break;
    if (!FInterPacketTimeout) {
      Timeout -= static_cast<int>(TickDelta(start, GetTick()));
      if (Timeout <= 0) {
        SetLastError(WSAETIMEDOUT);
        break;
      }
    }
  }
  std::string result;
  if (at != std::string::npos && FLastError == 0) {
    result.assign(LineBuffer().substr(0, at));
    Consume(at + termLen);
  }
  ExceptCheck();
  return result;
}

std::string TBlockSocket::RecvString(int Timeout) {
  std::string s = RecvTerminated(Timeout, CRLF);
  if (FLastError != 0) return {};
  return s;
}

uint8_t TBlockSocket::RecvByte(int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  uint8_t result = 0;
  if (FBuffer.empty()) SetLineBuffer(RecvPacket(Timeout));
  if (FLastError == 0 && !FBuffer.empty()) {
    result = static_cast<uint8_t>(FBuffer[FBufferPos]);
    Consume(1);
  }
  ExceptCheck();
  return result;
}

int32_t TBlockSocket::RecvInteger(int Timeout) {
  std::string s = RecvBufferStr(4, Timeout);
  if (FLastError != 0 || s.size() < 4) return 0;
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(s[static_cast<size_t>(i)]);
  return static_cast<int32_t>(v);
}

std::string TBlockSocket::RecvBlock(int Timeout) {
  int32_t n = RecvInteger(Timeout);
  if (FLastError != 0) return {};
  return RecvBufferStr(n, Timeout);
}

// The packets go straight into the stream, which takes them in its own
// memory where it has some (see TStream::WriteFrom).
void TBlockSocket::RecvStreamRaw(TStream& Stream, int Timeout) {
  const TExchangeBound bound = CallBound(Timeout);
  const auto packet = [&](char* At, int64_t Room) {
    return RecvPacketBuffer(At, static_cast<int>(std::min<int64_t>(Room, INT_MAX)), Timeout);
  };
  while (true) {
    Stream.WriteFrom(INT_MAX, packet);
    if (FLastError != 0) break;
  }
}

void TBlockSocket::RecvStreamSize(TStream& Stream, int Timeout, int64_t Size) {
  const TExchangeBound bound = CallBound(Timeout);
  ResetLastError();
  if (FSendMaxChunk <= 0) return;
  // The packets are offered all the room the rest of the body needs, so
  // that each lands in the stream whole, while the time-out, when it bounds
  // more than one packet, bounds each piece of FSendMaxChunk bytes.
  int wait = Timeout;
  int64_t left = Size, piece = 0;
  while (left > 0) {
    const uint32_t start = GetTick();
    const int64_t got = Stream.WriteFrom(left, [&](char* At, int64_t Room) {
      return RecvPacketBuffer(At, static_cast<int>(std::min<int64_t>(Room, INT_MAX)), wait);
    });
    if (FLastError != 0) return;
    left -= got;
    piece += got;
    if (piece >= FSendMaxChunk) {
      piece = 0;
      wait = Timeout;
    } else if (!FInterPacketTimeout) {
      wait -= static_cast<int>(TickDelta(start, GetTick()));
      if (wait <= 0) {
        SetLastError(WSAETIMEDOUT);
        return;
      }
    }
  }
}

void TBlockSocket::RecvStream(TStream& Stream, int Timeout) {
  int32_t n = RecvInteger(Timeout);
  if (FLastError == 0) RecvStreamSize(Stream, Timeout, static_cast<uint32_t>(n));
}

void TBlockSocket::RecvStreamIndy(TStream& Stream, int Timeout) {
  int32_t n = RecvInteger(Timeout);
  if (FLastError == 0) RecvStreamSize(Stream, Timeout, ntohl(static_cast<uint32_t>(n)));
}

int TBlockSocket::RecvBufferFrom(void* Buffer, int Length) {
  ResetLastError();
  if (TestStopFlag()) return 0;
  LimitBandwidthRecv(Length);
  int r = RecvFrom(FSocket, Buffer, Length, 0, FRemoteSin);
  SockCheck(r);
  ExceptCheck();
  if (r > 0) {
    FRecvCounter += r;
    DoStatus(HR_ReadCount, std::to_string(r));
    DoMonitor(false, Buffer, r);
  }
  return r;
}

int TBlockSocket::PeekBuffer(void* Buffer, int Length) {
  int r = Recv(FSocket, Buffer, Length, MSG_PEEK);
  SockCheck(r);
  ExceptCheck();
  return r;
}

uint8_t TBlockSocket::PeekByte(int Timeout) {
  ResetLastError();
  uint8_t b = 0;
  if (CanRead(Timeout))
    SockCheck(Recv(FSocket, &b, 1, MSG_PEEK));
  else
    SetLastError(WSAETIMEDOUT);
  ExceptCheck();
  return b;
}

// --- Waiting ------------------------------------------------------------------------------

int TBlockSocket::WaitingData() {
  int n = 0;
  if (::ioctl(FSocket, FIONREAD, &n) != 0) return 0;
  return std::clamp(n, 0, 65536);
}

int TBlockSocket::WaitingDataEx() {
  if (!FBuffer.empty()) return static_cast<int>(LineBuffer().size());
  return WaitingData();
}

bool TBlockSocket::PollOne(bool ForWrite, int Timeout) {
  // poll passes over a negative handle and would wait the whole time-out
  // (or for ever) on no socket at all.
  if (FSocket == INVALID_SOCKET) {
    SetLastError(WSAENOTSOCK);
    return false;
  }
  pollfd p{FSocket, static_cast<short>(ForWrite ? POLLOUT : POLLIN), 0};
  int r = PollWait(&p, 1, Timeout);
  SockCheck(r);
  return FLastError == 0 && r > 0;
}

bool TBlockSocket::InternalCanRead(int Timeout) { return PollOne(false, Timeout); }
bool TBlockSocket::InternalCanWrite(int Timeout) { return PollOne(true, Timeout); }

bool TBlockSocket::WaitFor(bool ForWrite, int Timeout) {
  using Clock = std::chrono::steady_clock;
  FWaitTimedOut = false;
  if (Timeout == 0) {
    if (RunningBound()) LookAtQueue();
    return ForWrite ? InternalCanWrite(0) : InternalCanRead(0);
  }
  // One clock for every wait: the time-out and the bound's deadline are
  // moments, read again at each step, so that steps cut short (by the
  // heartbeat, by looks at the queue, by a busy machine) never stretch
  // the wait past them, and progress seen meanwhile moves the deadline.
  // Under a bound, a time-out counts from the last progress the bound saw
  // (bytes the peer takes from the queue while the socket waits start it
  // again), and while bytes wait there the bound alone judges the peer, by
  // its rate.
  Clock::time_point until = Timeout < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(Timeout);
  while (true) {
    bool awaiting = false;
    if (const TProgressBound* bound = RunningBound()) {
      LookAtQueue();
      if (Timeout > 0) until = std::max(until, bound->LastProgress() + std::chrono::milliseconds(Timeout));
      awaiting = FQueued > 0;
    }
    int wait = WithinDeadline(-1, awaiting ? ProgressDeadline() : std::min(until, ProgressDeadline()));
    if (wait == -2) {
      FWaitTimedOut = true;
      return false;
    }
    if (FHeartbeatRate > 0) wait = wait < 0 ? FHeartbeatRate : std::min(wait, FHeartbeatRate);
    if (FQueued > 0 && RunningBound()) wait = wait < 0 ? QueueLookMs : std::min(wait, QueueLookMs);
    if (ForWrite ? InternalCanWrite(wait) : InternalCanRead(wait)) return true;
    if (FLastError != 0) return false;
    if (FHeartbeatRate > 0) {
      DoHeartbeat();
      if (FStopFlag.exchange(false)) return false;
    }
  }
}

bool TBlockSocket::CanRead(int Timeout) {
  const bool r = WaitFor(false, Timeout);
  ExceptCheck();
  if (r) DoStatus(HR_CanRead, "");
  return r;
}

bool TBlockSocket::CanWrite(int Timeout) {
  const bool r = WaitFor(true, Timeout);
  ExceptCheck();
  if (r) DoStatus(HR_CanWrite, "");
  return r;
}

bool TBlockSocket::CanReadEx(int Timeout) {
  if (!FBuffer.empty()) return true;
  return CanRead(Timeout);
}

bool TBlockSocket::GroupCanRead(const std::vector<TObject*>& SocketList, int Timeout,
                                std::vector<TObject*>& CanReadList) {
  std::vector<pollfd> fds;
  std::vector<TObject*> owners;
  for (TObject* o : SocketList) {
    auto* s = dynamic_cast<TBlockSocket*>(o);
    if (!s || s->Socket() == INVALID_SOCKET) continue;
    if (fds.size() >= FD_SETSIZE_SOCKETS) break;
    fds.push_back(pollfd{s->Socket(), POLLIN, 0});
    owners.push_back(o);
  }
  int r = 0;
  if (fds.empty()) {
    // With nothing to wait on, poll would only sleep.
    SetLastError(WSAEINVAL);
  } else {
    r = PollWait(fds.data(), fds.size(), Timeout);
    SockCheck(r);
  }
  ExceptCheck();
  CanReadList.clear();
  if (r > 0)
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents != 0) CanReadList.push_back(owners[i]);
  return r > 0;
}

bool TBlockSocket::PeerHungUp() {
  if (FSocket == INVALID_SOCKET) return true;
  pollfd p{FSocket, static_cast<short>(POLLIN | POLLRDHUP), 0};
  if (PollWait(&p, 1, 0) <= 0) return false;
  // A hang-up shows even behind bytes not yet read (a TLS close notify).
  if ((p.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL)) != 0) return true;
  char probe;
  const int r = Recv(FSocket, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
  if (r == 0) return true;
  if (r > 0) return false;
  const int code = WSAGetLastError();
  return code != WSAEWOULDBLOCK && code != WSAEINTR;
}

void TBlockSocket::Purge() {
  Sleep(1);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(PurgeMaxMs);
  int64_t taken = 0;
  try {
    while ((!FBuffer.empty() || WaitingData() > 0) && taken < PurgeMaxBytes &&
           std::chrono::steady_clock::now() < until) {
      taken += static_cast<int64_t>(RecvPacket(0).size());
      if (FLastError != 0) break;
    }
  } catch (const std::exception&) {
  }
  ClearBuffer();
  ResetLastError();
}

}  // namespace quil
