#pragma once
// The socket interface under the blocking socket: process-wide start-up state,
// the address record able to hold either family, the socket set, and name,
// port and address resolution. Hosts, ports and addresses are byte text.
//
// Errors are numbered as the socket layer's callers expect them (10054 for a
// connection the peer closed, 10052 for one it reset, so that data ended by
// a reset is never taken for data that ended, 10060 for a time-out, 11001
// for an unknown host, ...):
// the platform's errno and resolver codes are mapped to those numbers.
#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quil {

class TStrings;

using TSocket = int;
inline constexpr TSocket INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// Error numbers of the socket layer.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEDESTADDRREQ = 10039;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTOTYPE = 10041;
inline constexpr int WSAENOPROTOOPT = 10042;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAESOCKTNOSUPPORT = 10044;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEPFNOSUPPORT = 10046;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAENETRESET = 10052;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETOOMANYREFS = 10059;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAELOOP = 10062;
inline constexpr int WSAENAMETOOLONG = 10063;
inline constexpr int WSAEHOSTDOWN = 10064;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSAENOTEMPTY = 10066;
inline constexpr int WSAEPROCLIM = 10067;
inline constexpr int WSAEUSERS = 10068;
inline constexpr int WSAEDQUOT = 10069;
inline constexpr int WSAESTALE = 10070;
inline constexpr int WSAEREMOTE = 10071;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEDISCON = 10101;
inline constexpr int WSATYPE_NOT_FOUND = 10109;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// The error number of an errno value; values without a counterpart are kept.
int ErrnoToSocketError(int Errno);
// The error number of the calling thread's last socket call (errno).
int WSAGetLastError();

// Address record for either family: family, port (network order), then the
// IPv4 address or the IPv6 flow information, address and scope.
struct TVarSin {
  union {
    sockaddr sa;
    sockaddr_in in4;
    sockaddr_in6 in6;
  };
  TVarSin() : in6{} {}
  uint16_t AddressFamily() const { return sa.sa_family; }
};
static_assert(sizeof(TVarSin) == 28);

// 16 for an IPv4 record, 28 for IPv6, 0 otherwise.
int SizeOfVarSin(const TVarSin& Sin);

// A set of up to 64 sockets, for waiting on several at once.
inline constexpr int FD_SETSIZE_SOCKETS = 64;
struct TFDSet {
  uint32_t fd_count = 0;
  TSocket fd_array[FD_SETSIZE_SOCKETS] = {};
};
void FdZero(TFDSet& Set);
// Stores the handle while fewer than 64 are held; a 65th is dropped.
void FdSet(TSocket Socket, TFDSet& Set);
bool FdIsSet(TSocket Socket, const TFDSet& Set);

extern const in6_addr in6addr_any_value;
extern const in6_addr in6addr_loopback_value;

// Guards loading, the load count and every old-style (non-reentrant) lookup.
std::mutex& SynSockCS();
// The address-info calls are available for every family.
extern std::atomic<bool> SockEnhancedApi;
// The address-info calls are available for IPv6 only.
extern std::atomic<bool> SockWship6Api;

// Counted start of the socket interface; Stack names the interface and only
// matters on platforms that load it from a library file.
bool InitSocketInterface(std::string_view Stack);
// Releases one start; the count never falls below 0. Always true.
bool DestroySocketInterface();
// The socket interface is started (load count above 0).
bool SocketInterfaceLoaded();
// Whether the address-info calls serve this family.
bool IsNewApi(int Family);

// Fills Sin for a host and a port or service name; 0 on success, else the
// resolver's error number. A failed lookup leaves Sin zero.
int SetVarSin(TVarSin& Sin, std::string_view IP, std::string_view Port, int Family, int SockProtocol, int SockType,
              bool PreferIP4);
// The numeric address text; '' when it cannot be formed.
std::string GetSinIP(const TVarSin& Sin);
// The port in host order.
int GetSinPort(const TVarSin& Sin);
// The numeric addresses of a name (an address written out is its own):
// 0, or the resolver's error number (11004 when the name has no address of
// Family) and no address at all; never an address that was not found.
int ResolveNameToIP(std::string_view Name, int Family, int SockProtocol, int SockType, TStrings& IPList);
// The port of a numeric or named service; 0 when unknown.
uint16_t ResolvePort(std::string_view Port, int Family, int SockProtocol, int SockType);
// The host name of an address, or the address itself.
std::string ResolveIPToName(std::string_view IP, int Family, int SockProtocol, int SockType);

// --- Lookups that a caller may leave ---
// The system's resolver waits on name servers as long as its own settings
// say (20 s by default, minutes with longer ones), with no way to end it
// sooner. So a lookup that may ask a name server runs on a thread of its
// own, which its caller waits for only as long as its own bound allows, and
// may leave: the thread ends when the resolver answers or gives up, keeping
// what it needs meanwhile. Callers that ask the same question while it
// runs, or waits to run, share it, even once every caller before them has
// left it. A lookup a caller waits for gets a thread at once, however many
// run: the threads of lookups callers wait for are as many as those
// callers' own threads at most, and a lookup every caller has left never
// keeps a new caller from its bound. What a resolver that never answers
// could gather is the lookups left by their callers, whose threads run on
// until the resolver gives up: while MaxLeftLookups of them run, a new
// lookup waits for a thread, in order, for as long as its callers wait for
// it (their own bound, a time, not a count), and is never run once they
// have all left it. So the threads are at most MaxLeftLookups, plus one for
// each caller that waited when its lookup began. Names the hosts file
// answers, and addresses written out, never wait at all (LookupMayWait):
// they are no question for a name server.

// What a lookup gives: the result of SetVarSin (Error and Sin), of
// ResolveNameToIP (Addresses) or of ResolveIPToName (Name).
struct TLookupAnswer {
  int Error = 0;
  TVarSin Sin;
  std::vector<std::string> Addresses;
  std::string Name;
};

// A lookup as its callers hold it: the thread that runs it holds what it
// delivers to, not this, so that it knows when every caller has left.
class TPendingLookup {
public:
  // Waits up to Ms (-1 for ever) for the answer; true once it came.
  bool Wait(int Ms);
  // The answer, once Wait gave true.
  const TLookupAnswer& Answer() const { return FDelivery->Answer; }

  // Where the answer goes, shared by the callers' lookup and its thread.
  struct TDelivery {
    std::mutex Lock;
    std::condition_variable Came;
    bool Done = false;
    TLookupAnswer Answer;
  };

private:
  friend std::shared_ptr<TPendingLookup> StartLookup(const std::string& Question, std::function<TLookupAnswer()> Work);
  friend struct TLookupRunner;
  std::shared_ptr<TDelivery> FDelivery = std::make_shared<TDelivery>();
};

// How many threads of lookups every caller has left may run before a new
// lookup waits for a thread: each holds a thread (some tens of KiB) until
// the resolver gives up.
inline constexpr int MaxLeftLookups = 128;

// Runs Work, the lookup of Question (a text that tells lookups apart), on a
// thread of its own (once one is free, while MaxLeftLookups run lookups
// their callers left), or joins the lookup of the same question that runs
// or waits to run.
std::shared_ptr<TPendingLookup> StartLookup(const std::string& Question, std::function<TLookupAnswer()> Work);
// How many lookup threads run now.
int RunningLookups();
// How many of them run lookups every caller has left.
int LeftLookups();
// How many lookups wait for a thread now, callers or none.
int WaitingLookups();

// Whether looking Host up for Family (AF_INET, AF_INET6, or AF_UNSPEC for
// either) may ask a name server: not for an address written out (nor for
// nothing), nor for a name the hosts file holds an address of that family
// for when the system reads the hosts file before asking any name server
// (its name service switch's "hosts" line; without one the system asks
// the name servers first).
bool LookupMayWait(std::string_view Host, int Family = AF_UNSPEC);
// Whether finding the name of Address may ask a name server: not when the
// hosts file holds the address and the system reads it first.
bool ReverseLookupMayWait(std::string_view Address);

// For tests: the paths of the hosts file and of the name service switch
// configuration LookupMayWait reads, in place of the system's; empty paths
// give them back.
void SetHostsFilesForTesting(std::string_view HostsPath, std::string_view NsSwitchPath);

// For tests: the lookups that run on their own threads ask the name server
// at IP:Port alone, waiting SecondsPerTry for each of Tries tries, in place
// of the system's configuration; an empty IP gives it back.
void SetNameServerForTesting(std::string_view IP, int Port, int SecondsPerTry, int Tries);

// Typed calls: addresses passed in go with their own length, addresses
// received are given the whole record.
int Bind(TSocket s, const TVarSin& Sin);
int Connect(TSocket s, const TVarSin& Sin);
int GetSockName(TSocket s, TVarSin& Sin);
int GetPeerName(TSocket s, TVarSin& Sin);
TSocket Accept(TSocket s, TVarSin& Sin);
// Sends never raise SIGPIPE: a closed peer is an error number.
int Send(TSocket s, const void* Buf, int Len, int Flags);
int Recv(TSocket s, void* Buf, int Len, int Flags);
int SendTo(TSocket s, const void* Buf, int Len, int Flags, const TVarSin& Sin);
int RecvFrom(TSocket s, void* Buf, int Len, int Flags, TVarSin& Sin);
int CloseSocket(TSocket s);
std::string GetHostName();

// The start-up record of the socket layer (version 2.2).
struct TWSAData {
  uint16_t wVersion = 0;
  uint16_t wHighVersion = 0;
  std::string szDescription;
  std::string szSystemStatus;
};

}  // namespace quil
