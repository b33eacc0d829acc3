#include "net/socket/SocketApi.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <resolv.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <span>
#include <thread>

#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/IpAddress.h"

namespace quil {

namespace {

int LoadCount = 0;

// A decimal number made of digits only, or nothing.
bool DecimalValue(std::string_view Text, int& Value) {
  Value = 0;
  if (Text.empty()) return false;
  auto [p, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  return ec == std::errc() && p == Text.data() + Text.size();
}

int ResolverError(int Code) {
  switch (Code) {
    case 0:
      return 0;
    case EAI_NONAME:
      return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
      return WSATRY_AGAIN;
    case EAI_FAIL:
      return WSANO_RECOVERY;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return WSANO_DATA;
#endif
    case EAI_SERVICE:
      return WSATYPE_NOT_FOUND;
    case EAI_FAMILY:
      return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE:
      return WSAESOCKTNOSUPPORT;
    case EAI_BADFLAGS:
      return WSAEINVAL;
    case EAI_MEMORY:
      return WSAENOBUFS;
    case EAI_SYSTEM:
      return ErrnoToSocketError(errno);
    default:
      return WSANO_RECOVERY;
  }
}

int HostError(int Code) {
  switch (Code) {
    case 0:
      return 0;
    case HOST_NOT_FOUND:
      return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
      return WSATRY_AGAIN;
    case NO_RECOVERY:
      return WSANO_RECOVERY;
    case NO_DATA:
      return WSANO_DATA;
    default:
      return WSANO_RECOVERY;
  }
}

addrinfo Hints(int Flags, int Family, int SockType, int SockProtocol) {
  addrinfo h{};
  h.ai_flags = Flags;
  h.ai_family = Family;
  h.ai_socktype = SockType;
  h.ai_protocol = SockProtocol;
  return h;
}

// One address-info lookup; the wildcard and loopback texts are asked without
// a node so the resolver gives the family's own address.
int GetAddr(std::string_view IP, std::string_view Port, addrinfo Hints, TVarSin& Sin) {
  Sin = TVarSin();
  std::string node(IP), service(Port);
  const char* pNode = node.c_str();
  const char* pService = service.c_str();
  if (Hints.ai_socktype == SOCK_RAW) {
    Hints.ai_socktype = 0;
    Hints.ai_protocol = 0;
    pService = nullptr;
  } else if (IP == "0.0.0.0" || IP == "::0") {
    Hints.ai_flags = AI_PASSIVE;
    pNode = nullptr;
  } else if (IP == "127.0.0.1" || IP == "::1") {
    pNode = nullptr;
  }
  addrinfo* list = nullptr;
  int r = getaddrinfo(pNode, pService, &Hints, &list);
  if (r == 0 && list) {
    std::memcpy(&Sin.in6, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof(TVarSin)));
  }
  if (list) freeaddrinfo(list);
  return ResolverError(r);
}

std::string NumericHost(const sockaddr* Addr, socklen_t Len, int Flags) {
  char host[1025] = {};
  char serv[32] = {};
  if (getnameinfo(Addr, Len, host, sizeof host, serv, sizeof serv, Flags) != 0) return {};
  return host;
}

constexpr uint32_t INADDR_NONE_VALUE = 0xFFFFFFFFu;

uint32_t InetAddr(std::string_view IP) { return inet_addr(std::string(IP).c_str()); }

}  // namespace

const in6_addr in6addr_any_value = IN6ADDR_ANY_INIT;
const in6_addr in6addr_loopback_value = IN6ADDR_LOOPBACK_INIT;

std::atomic<bool> SockEnhancedApi{false};
std::atomic<bool> SockWship6Api{false};

std::mutex& SynSockCS() {
  static std::mutex cs;
  return cs;
}

int ErrnoToSocketError(int Errno) {
  switch (Errno) {
    case 0:
      return 0;
    case EINTR:
      return WSAEINTR;
    case EBADF:
      return WSAEBADF;
    case EACCES:
    case EPERM:
      return WSAEACCES;
    case EFAULT:
      return WSAEFAULT;
    case EINVAL:
      return WSAEINVAL;
    case EMFILE:
    case ENFILE:
      return WSAEMFILE;
    case EAGAIN:
      return WSAEWOULDBLOCK;
    case EINPROGRESS:
      return WSAEINPROGRESS;
    case EALREADY:
      return WSAEALREADY;
    case ENOTSOCK:
      return WSAENOTSOCK;
    case EDESTADDRREQ:
      return WSAEDESTADDRREQ;
    case EMSGSIZE:
      return WSAEMSGSIZE;
    case EPROTOTYPE:
      return WSAEPROTOTYPE;
    case ENOPROTOOPT:
      return WSAENOPROTOOPT;
    case EPROTONOSUPPORT:
      return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
      return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP:
      return WSAEOPNOTSUPP;
    case EPFNOSUPPORT:
      return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT:
      return WSAEAFNOSUPPORT;
    case EADDRINUSE:
      return WSAEADDRINUSE;
    case EADDRNOTAVAIL:
      return WSAEADDRNOTAVAIL;
    case ENETDOWN:
      return WSAENETDOWN;
    case ENETUNREACH:
      return WSAENETUNREACH;
    case ENETRESET:
      return WSAENETRESET;
    case ECONNABORTED:
      return WSAECONNABORTED;
    // The peer reset the connection: its data ended in an error.
    case ECONNRESET:
      return WSAENETRESET;
    // A send to a peer that has gone away: the peer closed the connection.
    case EPIPE:
      return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM:
      return WSAENOBUFS;
    case EISCONN:
      return WSAEISCONN;
    case ENOTCONN:
      return WSAENOTCONN;
    case ESHUTDOWN:
      return WSAESHUTDOWN;
    case ETOOMANYREFS:
      return WSAETOOMANYREFS;
    case ETIMEDOUT:
      return WSAETIMEDOUT;
    case ECONNREFUSED:
      return WSAECONNREFUSED;
    case ELOOP:
      return WSAELOOP;
    case ENAMETOOLONG:
      return WSAENAMETOOLONG;
    case EHOSTDOWN:
      return WSAEHOSTDOWN;
    case EHOSTUNREACH:
      return WSAEHOSTUNREACH;
    case ENOTEMPTY:
      return WSAENOTEMPTY;
    case EUSERS:
      return WSAEUSERS;
    case EDQUOT:
      return WSAEDQUOT;
    case ESTALE:
      return WSAESTALE;
    case EREMOTE:
      return WSAEREMOTE;
    default:
      return Errno;
  }
}

int WSAGetLastError() { return ErrnoToSocketError(errno); }

int SizeOfVarSin(const TVarSin& Sin) {
  switch (Sin.AddressFamily()) {
    case AF_INET:
      return sizeof(sockaddr_in);
    case AF_INET6:
      return sizeof(sockaddr_in6);
    default:
      return 0;
  }
}

void FdZero(TFDSet& Set) { Set.fd_count = 0; }

void FdSet(TSocket Socket, TFDSet& Set) {
  if (Set.fd_count < FD_SETSIZE_SOCKETS) Set.fd_array[Set.fd_count++] = Socket;
}

bool FdIsSet(TSocket Socket, const TFDSet& Set) {
  for (uint32_t i = 0; i < Set.fd_count; ++i)
    if (Set.fd_array[i] == Socket) return true;
  return false;
}

bool InitSocketInterface(std::string_view /*Stack*/) {
  std::lock_guard lock(SynSockCS());
  if (LoadCount == 0) {
    // The C library always has the address-info calls.
    SockEnhancedApi = true;
    SockWship6Api = false;
  }
  ++LoadCount;
  return true;
}

bool DestroySocketInterface() {
  std::lock_guard lock(SynSockCS());
  if (LoadCount > 0) --LoadCount;
  return true;
}

bool SocketInterfaceLoaded() {
  std::lock_guard lock(SynSockCS());
  return LoadCount > 0;
}

bool IsNewApi(int Family) { return SockEnhancedApi || (Family == AF_INET6 && SockWship6Api); }

int SetVarSin(TVarSin& Sin, std::string_view IP, std::string_view Port, int Family, int SockProtocol, int SockType,
              bool PreferIP4) {
  Sin = TVarSin();
  if (IsNewApi(Family)) {
    addrinfo first = Hints(0, Family, SockType, SockProtocol);
    addrinfo second = first;
    bool two = Family == AF_UNSPEC;
    if (two) {
      first.ai_family = PreferIP4 ? AF_INET : AF_INET6;
      second.ai_family = PreferIP4 ? AF_INET6 : AF_INET;
    }
    int r = GetAddr(IP, Port, first, Sin);
    if (r != 0 && two) {
      TVarSin other;
      r = GetAddr(IP, Port, second, other);
      if (r == 0) Sin = other;
    }
    return r;
  }
  std::lock_guard lock(SynSockCS());
  int result = 0;
  Sin.in4.sin_family = AF_INET;
  int portNumber = 0;
  bool numeric = DecimalValue(Port, portNumber);
  protoent* proto = getprotobynumber(SockProtocol);
  servent* serv = nullptr;
  if (proto && !numeric) serv = getservbyname(std::string(Port).c_str(), proto->p_name);
  Sin.in4.sin_port = serv ? static_cast<uint16_t>(serv->s_port) : htons(static_cast<uint16_t>(portNumber));
  if (IP == "255.255.255.255") {
    Sin.in4.sin_addr.s_addr = INADDR_NONE_VALUE;
  } else {
    Sin.in4.sin_addr.s_addr = InetAddr(IP);
    if (Sin.in4.sin_addr.s_addr == INADDR_NONE_VALUE) {
      hostent* host = gethostbyname(std::string(IP).c_str());
      result = host ? 0 : HostError(h_errno);
      if (host && host->h_addrtype == AF_INET && host->h_addr_list[0])
        std::memcpy(&Sin.in4.sin_addr, host->h_addr_list[0], 4);
    }
  }
  return result;
}

std::string GetSinIP(const TVarSin& Sin) {
  if (IsNewApi(Sin.AddressFamily())) {
    socklen_t len = static_cast<socklen_t>(SizeOfVarSin(Sin));
    if (len == 0) return {};
    return NumericHost(&Sin.sa, len, NI_NUMERICHOST | NI_NUMERICSERV);
  }
  char buf[INET_ADDRSTRLEN] = {};
  if (!inet_ntop(AF_INET, &Sin.in4.sin_addr, buf, sizeof buf)) return {};
  return buf;
}

int GetSinPort(const TVarSin& Sin) { return ntohs(Sin.in4.sin_port); }

int ResolveNameToIP(std::string_view Name, int Family, int SockProtocol, int SockType, TStrings& IPList) {
  IPList.Clear();
  std::string name(Name);
  int error = 0;
  if (IsNewApi(Family)) {
    addrinfo hints = Hints(0, AF_UNSPEC, SockType, SockProtocol);
    addrinfo* list = nullptr;
    error = ResolverError(getaddrinfo(name.c_str(), nullptr, &hints, &list));
    if (error == 0) {
      for (addrinfo* a = list; a; a = a->ai_next) {
        if (Family == AF_INET6 && a->ai_family == AF_INET) continue;
        if (Family == AF_INET && a->ai_family == AF_INET6) continue;
        std::string host = NumericHost(a->ai_addr, a->ai_addrlen, NI_NUMERICHOST | NI_NUMERICSERV);
        if (!host.empty()) IPList.Add(host);
      }
    }
    if (list) freeaddrinfo(list);
  } else if (InetAddr(Name) == INADDR_NONE_VALUE) {
    std::lock_guard lock(SynSockCS());
    hostent* host = gethostbyname(name.c_str());
    error = host ? 0 : HostError(h_errno);
    if (host && host->h_addrtype == AF_INET) {
      for (char** p = host->h_addr_list; *p; ++p) {
        auto* b = reinterpret_cast<const uint8_t*>(*p);
        IPList.Add(std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." +
                   std::to_string(b[3]));
      }
    }
  } else {
    IPList.Add(name);
  }
  // A name the resolver knows, but with no address of the family asked.
  if (error == 0 && IPList.Count() == 0) error = WSANO_DATA;
  return error;
}

uint16_t ResolvePort(std::string_view Port, int Family, int SockProtocol, int SockType) {
  std::string port(Port);
  if (IsNewApi(Family)) {
    addrinfo hints = Hints(AI_PASSIVE, AF_UNSPEC, SockType, SockProtocol);
    addrinfo* list = nullptr;
    uint16_t result = 0;
    if (getaddrinfo(nullptr, port.c_str(), &hints, &list) == 0 && list) {
      if (list->ai_family == AF_INET || list->ai_family == AF_INET6) {
        TVarSin sin;
        std::memcpy(&sin.in6, list->ai_addr, std::min<size_t>(list->ai_addrlen, sizeof sin));
        result = static_cast<uint16_t>(GetSinPort(sin));
      }
    }
    if (list) freeaddrinfo(list);
    return result;
  }
  std::lock_guard lock(SynSockCS());
  protoent* proto = getprotobynumber(SockProtocol);
  servent* serv = proto ? getservbyname(port.c_str(), proto->p_name) : nullptr;
  if (serv) return ntohs(static_cast<uint16_t>(serv->s_port));
  int value = 0;
  DecimalValue(Port, value);
  return static_cast<uint16_t>(value);
}

std::string ResolveIPToName(std::string_view IP, int Family, int SockProtocol, int SockType) {
  std::string result(IP);
  if (IsNewApi(Family)) {
    addrinfo hints = Hints(0, AF_UNSPEC, SockType, SockProtocol);
    addrinfo* list = nullptr;
    if (getaddrinfo(result.c_str(), nullptr, &hints, &list) == 0 && list) {
      std::string host = NumericHost(list->ai_addr, list->ai_addrlen, NI_NUMERICSERV);
      if (!host.empty()) result = host;
    }
    if (list) freeaddrinfo(list);
    return result;
  }
  uint32_t addr = InetAddr(IP);
  if (addr != INADDR_NONE_VALUE) {
    std::lock_guard lock(SynSockCS());
    hostent* host = gethostbyaddr(&addr, 4, AF_INET);
    if (host && host->h_name) result = host->h_name;
  }
  return result;
}

// --- Lookups that a caller may leave ------------------------------------------------------

namespace {

// A question that runs or waits for a thread: the lookup its callers hold
// (none once they have all left), where its answer goes, its work, and
// the name server of the tests it is to ask.
struct TLookupEntry {
  std::weak_ptr<TPendingLookup> Callers;
  std::shared_ptr<TPendingLookup::TDelivery> Delivery;
  std::function<TLookupAnswer()> Work;
  bool Override = false;
  sockaddr_in Server{};
  int SecondsPerTry = 0;
  int Tries = 0;
  bool Started = false;
};

// What the lookup threads share. Never destroyed: a thread the process
// left in the resolver may still end after the process's statics are gone.
struct TLookups {
  std::mutex Lock;
  // Every question that runs or waits, by its key.
  std::map<std::string, TLookupEntry> Entries;
  // The keys of those that wait for a thread, in order.
  std::deque<std::string> Queue;
  int Threads = 0;
  // The name server of the tests, and its generation, which tells apart
  // lookups asked under different ones.
  bool Override = false;
  sockaddr_in Server{};
  int SecondsPerTry = 0;
  int Tries = 0;
  int Generation = 0;
  // The files LookupMayWait reads, when the tests name others.
  std::string HostsPath;
  std::string NsSwitchPath;
};

TLookups& Lookups() {
  static auto* lookups = new TLookups;
  return *lookups;
}

// The tests' name server, for the resolver of the calling thread (its
// settings are the thread's own).
void UseNameServer(const sockaddr_in& Server, int SecondsPerTry, int Tries) {
  res_init();
  _res.nscount = 1;
  _res.nsaddr_list[0] = Server;
  _res.retrans = SecondsPerTry;
  _res.retry = Tries;
}

// The bytes of a configuration file of the system, read as the system
// reads it (through a link at its name too); empty when it cannot be read.
bool ReadSystemFile(const std::string& Path, std::string& Bytes) {
  // A hosts file may hold a long list of names; glibc reads it whole at
  // every lookup too, but not one of any size.
  constexpr int64_t Largest = int64_t{64} << 20;
  char* real = ::realpath(Path.c_str(), nullptr);
  if (!real) return false;
  const std::string target(real);
  std::free(real);
  TFileError error;
  return TryReadFileBytes(target, Bytes, error, Largest);
}

// The words of a line up to its comment.
std::vector<std::string_view> Words(std::string_view Line) {
  Line = Line.substr(0, Line.find('#'));
  std::vector<std::string_view> words;
  size_t at = 0;
  while (true) {
    at = Line.find_first_not_of(" \t\r\v\f", at);
    if (at == std::string_view::npos) break;
    const size_t end = std::min(Line.find_first_of(" \t\r\v\f", at), Line.size());
    words.push_back(Line.substr(at, end - at));
    at = end;
  }
  return words;
}

// The family of an address as the hosts file writes it (a scope after %
// aside); 0 for none.
int FamilyOf(std::string_view Address) {
  const std::string text(Address.substr(0, Address.find('%')));
  in6_addr bytes{};
  if (inet_pton(AF_INET, text.c_str(), &bytes) == 1) return AF_INET;
  if (inet_pton(AF_INET6, text.c_str(), &bytes) == 1) return AF_INET6;
  return 0;
}

// The same address, whatever way each is written.
bool SameAddress(std::string_view A, std::string_view B) {
  const std::string a(A.substr(0, A.find('%'))), b(B.substr(0, B.find('%')));
  for (const int family : {AF_INET, AF_INET6}) {
    in6_addr x{}, y{};
    if (inet_pton(family, a.c_str(), &x) == 1)
      return inet_pton(family, b.c_str(), &y) == 1 && std::memcmp(&x, &y, sizeof x) == 0;
  }
  return false;
}

// The words of each line of a system file, handed to Line until it says it
// has what it looked for: the file the tests named in Lookups().*Override,
// else Default. False when the file cannot be read or no line had it.
bool AnyLineOf(std::string TLookups::*Override, const char* Default,
               const std::function<bool(std::span<const std::string_view> Words)>& Line) {
  std::string path;
  {
    std::lock_guard lock(Lookups().Lock);
    path = Lookups().*Override;
  }
  std::string text;
  if (!ReadSystemFile(path.empty() ? Default : path, text)) return false;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = std::min(text.find('\n', from), text.size());
    const std::vector<std::string_view> words = Words(std::string_view(text).substr(from, end - from));
    from = end + 1;
    if (Line(words)) return true;
  }
  return false;
}

// The system reads the hosts file before it asks any name server: the
// first source of the name service switch's "hosts" line is "files", and
// an answer from it is final. glibc without a configuration asks the name
// servers first.
bool HostsFileFirst() {
  bool first = false;
  AnyLineOf(&TLookups::NsSwitchPath, "/etc/nsswitch.conf", [&](std::span<const std::string_view> Words) {
    if (Words.empty()) return false;
    std::string_view database = Words[0];
    std::vector<std::string_view> sources(Words.begin() + 1, Words.end());
    // "hosts:files dns" and "hosts: files dns" alike.
    if (const size_t colon = database.find(':'); colon != std::string_view::npos) {
      if (colon + 1 < database.size()) sources.insert(sources.begin(), database.substr(colon + 1));
      database = database.substr(0, colon);
    } else if (!sources.empty() && sources[0].starts_with(':')) {
      if (sources[0].size() > 1)
        sources[0] = sources[0].substr(1);
      else
        sources.erase(sources.begin());
    } else {
      return false;
    }
    if (database != "hosts") return false;
    if (sources.empty() || sources[0] != "files") return true;
    // An action after it that goes on past a found name.
    std::string actions;
    for (size_t i = 1; i < sources.size() && (i == 1 ? sources[i].starts_with('[') : !actions.ends_with(']')); ++i)
      actions += sources[i];
    for (char& c : actions) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    first = actions.find("success=continue") == std::string::npos;
    return true;
  });
  return first;
}

// Whether the hosts file has a line Holds takes (its address and names).
bool HostsFileHas(const std::function<bool(std::string_view Address, std::span<const std::string_view> Names)>& Holds) {
  return HostsFileFirst() &&
         AnyLineOf(&TLookups::HostsPath, "/etc/hosts", [&](std::span<const std::string_view> Words) {
           return Words.size() >= 2 && Holds(Words[0], Words.subspan(1));
         });
}

}  // namespace

// Runs the lookup of a key, then each that waits for a thread while any of
// its callers still waits for it, and ends when none is left.
struct TLookupRunner {
  static void Run(std::string Key);
  static void Refuse(TPendingLookup::TDelivery& Delivery) {
    const std::lock_guard deliver(Delivery.Lock);
    Delivery.Answer.Error = WSATRY_AGAIN;
    Delivery.Done = true;
    Delivery.Came.notify_all();
  }
  // The threads that run lookups every caller has left (under the lock).
  static int Left(const TLookups& All) {
    return static_cast<int>(std::count_if(All.Entries.begin(), All.Entries.end(), [](const auto& Entry) {
      return Entry.second.Started && Entry.second.Callers.expired();
    }));
  }
};

void TLookupRunner::Run(std::string Key) {
  TLookups& all = Lookups();
  bool overridden = false;
  std::unique_lock lock(all.Lock);
  while (true) {
    TLookupEntry& entry = all.Entries.at(Key);
    std::function<TLookupAnswer()> work = std::move(entry.Work);
    const std::shared_ptr<TPendingLookup::TDelivery> delivery = entry.Delivery;
    const bool testServer = entry.Override;
    const sockaddr_in server = entry.Server;
    const int secondsPerTry = entry.SecondsPerTry, tries = entry.Tries;
    lock.unlock();
    // Each lookup with the name servers of its own time: the tests', or
    // the system's again after them.
    if (testServer)
      UseNameServer(server, secondsPerTry, tries);
    else if (overridden)
      res_init();
    overridden = testServer;
    TLookupAnswer answer = work();
    work = nullptr;
    lock.lock();
    // Asked from now on, the question is asked again.
    all.Entries.erase(Key);
    lock.unlock();
    {
      std::lock_guard deliver(delivery->Lock);
      delivery->Answer = std::move(answer);
      delivery->Done = true;
      delivery->Came.notify_all();
    }
    lock.lock();
    Key.clear();
    while (!all.Queue.empty() && Key.empty()) {
      std::string next = std::move(all.Queue.front());
      all.Queue.pop_front();
      const auto it = all.Entries.find(next);
      if (it == all.Entries.end()) continue;
      // Left by every caller: never asked.
      if (it->second.Callers.expired()) {
        all.Entries.erase(it);
        continue;
      }
      it->second.Started = true;
      Key = std::move(next);
    }
    if (Key.empty()) {
      --all.Threads;
      return;
    }
  }
}

bool TPendingLookup::Wait(int Ms) {
  TDelivery& delivery = *FDelivery;
  std::unique_lock lock(delivery.Lock);
  if (Ms < 0) {
    delivery.Came.wait(lock, [&] { return delivery.Done; });
    return true;
  }
  return delivery.Came.wait_for(lock, std::chrono::milliseconds(Ms), [&] { return delivery.Done; });
}

std::shared_ptr<TPendingLookup> StartLookup(const std::string& Question, std::function<TLookupAnswer()> Work) {
  TLookups& lookups = Lookups();
  std::unique_lock lock(lookups.Lock);
  const std::string key = std::to_string(lookups.Generation) + '\n' + Question;
  auto pending = std::make_shared<TPendingLookup>();
  if (const auto it = lookups.Entries.find(key); it != lookups.Entries.end()) {
    if (std::shared_ptr<TPendingLookup> asked = it->second.Callers.lock()) return asked;
    // Left by every caller before, and still running or waiting: its
    // answer comes no later than that of the question asked again.
    pending->FDelivery = it->second.Delivery;
    it->second.Callers = pending;
    return pending;
  }
  const bool threadFree = TLookupRunner::Left(lookups) < MaxLeftLookups;
  TLookupEntry& entry = lookups.Entries[key];
  entry = {pending,        pending->FDelivery,    std::move(Work), lookups.Override,
           lookups.Server, lookups.SecondsPerTry, lookups.Tries,   threadFree};
  if (threadFree) {
    ++lookups.Threads;
    // The thread is made without the lock, which other callers wait for
    // meanwhile; it reads its lookup under the lock, started as it is.
    lock.unlock();
    try {
      std::thread(TLookupRunner::Run, key).detach();
      return pending;
    } catch (const std::system_error&) {
      lock.lock();
      --lookups.Threads;
      TLookupEntry& unstarted = lookups.Entries.at(key);
      unstarted.Started = false;
      // No thread to be had: one that runs takes it in its turn, or, with
      // none, the lookup fails, as a resolver short of means does.
      if (lookups.Threads == 0) {
        const std::shared_ptr<TPendingLookup::TDelivery> delivery = unstarted.Delivery;
        lookups.Entries.erase(key);
        lock.unlock();
        TLookupRunner::Refuse(*delivery);
        return pending;
      }
      lookups.Queue.push_back(key);
      return pending;
    }
  }
  // Lookups whose callers have all left are no longer kept.
  std::erase_if(lookups.Queue, [&](const std::string& Queued) {
    const auto it = lookups.Entries.find(Queued);
    if (it == lookups.Entries.end()) return true;
    if (!it->second.Callers.expired()) return false;
    lookups.Entries.erase(it);
    return true;
  });
  lookups.Queue.push_back(key);
  return pending;
}

int RunningLookups() {
  std::lock_guard lock(Lookups().Lock);
  return Lookups().Threads;
}

int LeftLookups() {
  std::lock_guard lock(Lookups().Lock);
  return TLookupRunner::Left(Lookups());
}

int WaitingLookups() {
  std::lock_guard lock(Lookups().Lock);
  return static_cast<int>(Lookups().Queue.size());
}

bool LookupMayWait(std::string_view Host, int Family) {
  if (Host.empty() || IsIP(Host) || IsIP6(Host)) return false;
  return !HostsFileHas([&](std::string_view Address, std::span<const std::string_view> Names) {
    const int family = FamilyOf(Address);
    if (family == 0 || (Family != AF_UNSPEC && family != Family)) return false;
    return std::any_of(Names.begin(), Names.end(), [&](std::string_view Name) { return SameText(Name, Host); });
  });
}

bool ReverseLookupMayWait(std::string_view Address) {
  if (!IsIP(Address) && !IsIP6(Address)) return true;
  return !HostsFileHas(
      [&](std::string_view Written, std::span<const std::string_view>) { return SameAddress(Written, Address); });
}

void SetHostsFilesForTesting(std::string_view HostsPath, std::string_view NsSwitchPath) {
  std::lock_guard lock(Lookups().Lock);
  Lookups().HostsPath = HostsPath;
  Lookups().NsSwitchPath = NsSwitchPath;
}

void SetNameServerForTesting(std::string_view IP, int Port, int SecondsPerTry, int Tries) {
  TLookups& lookups = Lookups();
  std::lock_guard lock(lookups.Lock);
  ++lookups.Generation;
  lookups.Override = !IP.empty();
  lookups.Server = sockaddr_in{};
  lookups.Server.sin_family = AF_INET;
  lookups.Server.sin_port = htons(static_cast<uint16_t>(Port));
  inet_pton(AF_INET, std::string(IP).c_str(), &lookups.Server.sin_addr);
  lookups.SecondsPerTry = SecondsPerTry;
  lookups.Tries = Tries;
}

int Bind(TSocket s, const TVarSin& Sin) { return ::bind(s, &Sin.sa, static_cast<socklen_t>(SizeOfVarSin(Sin))); }

int Connect(TSocket s, const TVarSin& Sin) {
  int r;
  do {
    r = ::connect(s, &Sin.sa, static_cast<socklen_t>(SizeOfVarSin(Sin)));
  } while (r < 0 && errno == EINTR);
  return r;
}

int GetSockName(TSocket s, TVarSin& Sin) {
  Sin = TVarSin();
  socklen_t len = sizeof(TVarSin);
  return ::getsockname(s, &Sin.sa, &len);
}

int GetPeerName(TSocket s, TVarSin& Sin) {
  Sin = TVarSin();
  socklen_t len = sizeof(TVarSin);
  return ::getpeername(s, &Sin.sa, &len);
}

TSocket Accept(TSocket s, TVarSin& Sin) {
  socklen_t len = sizeof(TVarSin);
  int r;
  do {
    // Not inherited by programs the process starts.
    r = ::accept4(s, &Sin.sa, &len, SOCK_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  return r;
}

int Send(TSocket s, const void* Buf, int Len, int Flags) {
  ssize_t r;
  do {
    r = ::send(s, Buf, static_cast<size_t>(Len), Flags | MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int Recv(TSocket s, void* Buf, int Len, int Flags) {
  ssize_t r;
  do {
    r = ::recv(s, Buf, static_cast<size_t>(Len), Flags);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int SendTo(TSocket s, const void* Buf, int Len, int Flags, const TVarSin& Sin) {
  TVarSin copy = Sin;
  ssize_t r;
  do {
    r = ::sendto(s, Buf, static_cast<size_t>(Len), Flags | MSG_NOSIGNAL, &copy.sa,
                 static_cast<socklen_t>(SizeOfVarSin(copy)));
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int RecvFrom(TSocket s, void* Buf, int Len, int Flags, TVarSin& Sin) {
  socklen_t len = sizeof(TVarSin);
  ssize_t r;
  do {
    r = ::recvfrom(s, Buf, static_cast<size_t>(Len), Flags, &Sin.sa, &len);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int CloseSocket(TSocket s) { return ::close(s); }

std::string GetHostName() {
  char buf[255] = {};
  if (::gethostname(buf, 254) != 0) return {};
  return std::string(buf, strnlen(buf, sizeof buf));
}

}  // namespace quil
