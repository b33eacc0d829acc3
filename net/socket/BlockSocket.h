#pragma once
// The blocking socket: one platform socket with queued options, chunked and
// bandwidth-limited sends, receives with time-outs and a line buffer, lines
// and length-prefixed blocks, numbered errors with English texts, and status
// events for every step. Everything that crosses the wire is byte text.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Object.h"
#include "net/socket/SocketApi.h"

namespace quil {

class TStream;
class TStrings;

enum class TSocketFamily { SF_Any, SF_IP4, SF_IP6 };
using enum TSocketFamily;

enum class THookSocketReason {
  HR_ResolvingBegin,
  HR_ResolvingEnd,
  HR_SocketCreate,
  HR_SocketClose,
  HR_Bind,
  HR_Connect,
  HR_CanRead,
  HR_CanWrite,
  HR_Listen,
  HR_Accept,
  HR_ReadCount,
  HR_WriteCount,
  HR_Wait,
  HR_Error,
};
using enum THookSocketReason;

enum class TWendoOptionType {
  SOT_Linger,
  SOT_RecvBuff,
  SOT_SendBuff,
  SOT_NonBlock,
  SOT_RecvTimeout,
  SOT_SendTimeout,
  SOT_Reuse,
  SOT_TTL,
  SOT_Broadcast,
  SOT_MulticastTTL,
  SOT_MulticastLoop,
};
using enum TWendoOptionType;

// The platform family of a socket family.
int FamilyToAF(TSocketFamily Family);

using THookSocketStatus = std::function<void(TObject* Sender, THookSocketReason Reason, const std::string& Value)>;
using THookDataFilter = std::function<void(TObject* Sender, std::string& Value)>;
using THookCreateSocket = std::function<void(TObject* Sender)>;
using THookMonitor = std::function<void(TObject* Sender, bool Writing, const void* Buffer, int Len)>;
using THookHeartbeat = std::function<void(TObject* Sender)>;

class TWendoOption : public TObject {
public:
  TWendoOptionType Option = SOT_Linger;
  bool Enabled = false;
  int32_t Value = 0;
};

class EHalvexError : public Exception {
public:
  EHalvexError(std::string Message, int AErrorCode, std::string AErrorMessage)
      : Exception(std::move(Message)), ErrorCode(AErrorCode), ErrorMessage(std::move(AErrorMessage)) {}
  int ErrorCode = 0;
  std::string ErrorMessage;
};

// The process-wide start-up record of the socket layer.
const TWSAData& WsaDataRecord();

// How long an exchange may go on, by its progress rather than by the clock
// alone: it runs out of time when nothing moves, sent or received, for the
// idle time, or when it moves fewer than LeastBytes in a window of twice
// the idle time (counted from its start, then from each moment the next
// LeastBytes had moved). A peer that sends or reads a byte now and then
// cannot stretch it past a few idle times, however long it drips, while a
// steady transfer, however long, never meets it.
//
// While bytes sent wait in the system for the peer to take them, the peer
// is judged by the rate at which it takes them alone, not by the idle
// time: a reader with a small buffer reopens it only when half of it is
// free, so that a steady reader shows its progress in bursts, seconds
// apart. Each byte moved then buys the time it takes at the least rate
// (twice the idle time per LeastBytes), and what is bought reaches no
// further ahead than the idle time, or than the bytes moved lately (over
// about the idle time) buy, at most twice the idle time: a reader whose
// bursts pay for the pauses between them keeps its exchange, while one
// below the least rate, in bursts or in drips, runs out of what it bought
// within a few idle times.
//
// Once the peer has taken every byte sent, they may still wait beyond
// sight: in the peer's own buffer, in a proxy's, in the system's on the
// way. So the bytes it took count as moving until a reader at the carried
// rate (CarriedBytesPerSecond), reading whenever it has something to read,
// would have read them all, and never longer than CarriedAtMost from the
// moment it took the last of them (Carried); the far end then has the idle
// time to answer, as any peer that read a request has. So a peer that
// takes a request and sends nothing is left within the idle time plus
// what its bytes are carried for, the idle time plus CarriedAtMost at
// most, whatever the request's length: the credit for bytes a buffering
// relay may still be forwarding never grows with the idle time the user
// sets. A request a relay forwards at the carried rate or above keeps its
// exchange, up to the bytes that rate forwards in CarriedAtMost (960 KiB)
// and more with the idle time. The first byte the peer sends back ends
// what was carried: its answer has begun, and is held to the rule from
// then on, its window counted from that byte; what it takes while it
// answers (the rest of a request it began to answer early) is carried, but
// its answer does not begin again once that ends. While bytes wait for the
// peer again, it is judged by its rate alone, with what its rate bought
// before: what is carried is not its, for a peer that takes no more shows
// it has not read what it took.
//
// The socket that carries the exchange records what moves (each byte once:
// a byte sent moves when the peer takes it from the system's queue, not
// when the system takes it from the socket) and whether bytes wait for the
// peer; the deadline may be read from any thread, so that a caller who
// waits for the exchange elsewhere holds it to the same rule.
class TProgressBound {
public:
  using TClock = std::chrono::steady_clock;
  static constexpr int64_t LeastBytes = 64 * 1024;
  // What the peer took is carried as a reader at this rate reads it, for
  // no longer than CarriedAtMost past the moment it took the last of it.
  static constexpr int64_t CarriedBytesPerSecond = 16 * 1024;
  static constexpr std::chrono::seconds CarriedAtMost{60};

  enum class TState { NotStarted, Running, Stopped };

  // From now on, with IdleMs as the idle time; 0 or less sets no bound.
  void Start(int IdleMs);
  // The exchange is over: no deadline any more.
  void Stop();
  // Count bytes received (or moved either way, as far as the counter can
  // tell): what was carried for bytes taken ends with them.
  void Moved(int64_t Count);
  // Count bytes sent that the peer took from the system's queue.
  void Taken(int64_t Count);
  // Bytes sent wait in the system for the peer (true), or none do any more
  // (false): the rule the exchange is judged by changes with it, the time
  // left carried from one to the other.
  void SetAwaitingPeer(bool Value);
  bool AwaitingPeer() const { return FAwaiting.load(); }
  TState State() const { return FState.load(); }
  bool Running() const { return State() == TState::Running; }
  // The moment the exchange runs out of time unless something moves before;
  // TClock::time_point::max() when no bound runs.
  TClock::time_point Deadline() const;
  bool Expired() const { return Deadline() <= TClock::now(); }
  // The moment of the last progress, from which a wait's own time-out
  // counts; once the peer has taken every byte that waited for it, the
  // moment what it took stops being carried (Carried), when that is later.
  TClock::time_point LastProgress() const;
  // The moment what the peer took so far stops being carried: when a
  // reader at the carried rate would have read it all, CarriedAtMost after
  // it took the last of it at most (the idle time before the start, before
  // it took any, and before its answer, once that began).
  TClock::time_point Carried() const { return TClock::time_point(TClock::duration(FCarried.load())); }
  // The protocol over the socket marks the moment its request has left
  // whole (every byte handed to the system): a failure after it may come
  // after the peer took the request, which a caller must not read as "not
  // sent". Cleared by Start.
  void MarkRequestSent() { FRequestSent = true; }
  bool RequestSent() const { return FRequestSent.load(); }

private:
  static int64_t Ticks(TClock::time_point At) { return At.time_since_epoch().count(); }
  // The deadline of the rule for an exchange that waits on nobody.
  int64_t IdleDeadline() const;
  // Counts Count bytes moved at Now, either way.
  void Count(int64_t Count, int64_t Now);
  std::atomic<TState> FState{TState::NotStarted};
  std::atomic<int64_t> FIdle{0};
  std::atomic<int64_t> FLastMove{0};
  std::atomic<int64_t> FWindowStart{0};
  std::atomic<int64_t> FWindowBytes{0};
  std::atomic<bool> FRequestSent{false};
  std::atomic<int64_t> FCarried{0};
  // While bytes wait for the peer: the deadline its taking of them has
  // bought, and the bytes moved lately (each weighing less as the idle
  // time passes) with the moment they were last counted.
  std::atomic<bool> FAwaiting{false};
  std::atomic<int64_t> FBoughtDeadline{0};
  std::mutex FLately;
  double FLatelyBytes = 0;
  int64_t FLatelyAt = 0;
};

class TBlockSocket;

// One exchange of a protocol over a socket, bounded by its progress with
// IdleMs as the idle time, from its construction to its end: the socket's
// bound runs meanwhile (unless one already runs, which then goes on and is
// left running).
class TExchangeBound {
public:
  TExchangeBound(TBlockSocket& Socket, int IdleMs);
  ~TExchangeBound();
  TExchangeBound(const TExchangeBound&) = delete;
  TExchangeBound& operator=(const TExchangeBound&) = delete;

private:
  friend class TBlockSocket;
  // Starts Bound (none: nothing) with IdleMs, unless it runs already.
  TExchangeBound(TProgressBound* Bound, int IdleMs);
  TProgressBound* FStarted = nullptr;
};

class TBlockSocket : public TObject {
public:
  TBlockSocket();
  // Stub named a socket library to load; the layer is started once for the
  // process, so it is not used.
  explicit TBlockSocket(std::string_view Stub);
  ~TBlockSocket() override;
  TBlockSocket(const TBlockSocket&) = delete;
  TBlockSocket& operator=(const TBlockSocket&) = delete;

  // --- Socket and connection ---
  void CreateSocket();
  void CreateSocketByName(std::string_view Value);
  void Bind(std::string_view IP, std::string_view Port);
  virtual void Connect(std::string_view IP, std::string_view Port);
  virtual void Listen();
  virtual TSocket Accept();
  virtual void CloseSocket();
  virtual void AbortSocket();
  void SetRemoteSin(std::string_view IP, std::string_view Port);
  virtual void SetSocket(TSocket Value);
  virtual void SetFamily(TSocketFamily Value);
  void GetSinLocal();
  void GetSinRemote();
  void GetSins();
  virtual std::string GetLocalSinIP();
  virtual std::string GetRemoteSinIP();
  virtual int GetLocalSinPort();
  virtual int GetRemoteSinPort();
  std::string LocalName();
  // The addresses of a name (an address written out is its own), looked
  // up as Connect looks a name up: a name the hosts file answers at once,
  // any other within the connection time-out and the bound's deadline. A
  // name not found, or whose lookup ran out of time, gives no address and
  // sets LastError (11001, 11004, 10060, ...).
  void ResolveNameToIP(std::string_view Name, TStrings& IPList);
  // The first of them; empty, with LastError set, when there is none.
  std::string ResolveName(std::string_view Name);
  uint16_t ResolvePort(std::string_view Port);
  // The host name of an address, or of a name's first address; the text
  // given when it has none (a name that does not resolve sets LastError).
  std::string ResolveIPToName(std::string_view IP);

  // --- Sending ---
  virtual int SendBuffer(const void* Buffer, int Length);
  virtual void SendByte(uint8_t Data);
  virtual void SendString(std::string_view Data);
  virtual void SendInteger(int32_t Data);
  virtual void SendBlock(std::string_view Data);
  virtual void SendStreamRaw(TStream& Stream);
  virtual void SendStream(TStream& Stream);
  virtual void SendStreamIndy(TStream& Stream);
  virtual int SendBufferTo(const void* Buffer, int Length);

  // --- Receiving ---
  virtual int RecvBuffer(void* Buffer, int Len);
  virtual int RecvBufferEx(void* Buffer, int Len, int Timeout);
  virtual std::string RecvBufferStr(int Len, int Timeout);
  virtual uint8_t RecvByte(int Timeout);
  virtual int32_t RecvInteger(int Timeout);
  virtual std::string RecvString(int Timeout);
  virtual std::string RecvTerminated(int Timeout, std::string_view Terminator);
  virtual std::string RecvPacket(int Timeout);
  // What arrives next, as RecvPacket takes it, into Buffer: at most Len
  // bytes, the rest of a larger packet staying in the line buffer. The
  // count; 0 with LastError set when nothing came.
  int RecvPacketBuffer(void* Buffer, int Len, int Timeout);
  virtual std::string RecvBlock(int Timeout);
  virtual void RecvStreamRaw(TStream& Stream, int Timeout);
  void RecvStreamSize(TStream& Stream, int Timeout, int64_t Size);
  virtual void RecvStream(TStream& Stream, int Timeout);
  virtual void RecvStreamIndy(TStream& Stream, int Timeout);
  virtual int RecvBufferFrom(void* Buffer, int Length);
  virtual int PeekBuffer(void* Buffer, int Length);
  virtual uint8_t PeekByte(int Timeout);

  // --- Waiting ---
  virtual int WaitingData();
  int WaitingDataEx();
  // Timeout in ms, -1 waits for ever.
  virtual bool CanRead(int Timeout);
  virtual bool CanReadEx(int Timeout);
  virtual bool CanWrite(int Timeout);
  bool GroupCanRead(const std::vector<TObject*>& SocketList, int Timeout, std::vector<TObject*>& CanReadList);
  // The peer has hung up or reset the connection, as far as can be told
  // now, without waiting and without taking anything: what it sent and
  // was not read yet stays.
  bool PeerHungUp();
  // Takes and drops what the peer has sent already (the line buffer, then
  // what waits on the socket), never waiting for more, so that a close does
  // not reset the connection: at most PurgeMaxBytes, for at most
  // PurgeMaxMs, so that a peer sending without end cannot keep a close
  // reading.
  void Purge();
  static constexpr int64_t PurgeMaxBytes = 256 * 1024;
  static constexpr int PurgeMaxMs = 100;

  // --- Bound of the exchange ---
  // Every wait of the socket (for data, for room to send, for a connection
  // or a TLS handshake) is bounded by progress, and no send blocks in the
  // system: sends wait for room within the bound and take what fits.
  // The bound is the socket's own (Progress), which a protocol starts for
  // a whole exchange (TExchangeBound); outside one, each send or receive
  // call runs a bound of its own: a receive with its time-out as the idle
  // time (none for 0, a poll, or -1, for ever), a send with
  // NonblockSendTimeout (none when it is 0 or less). A byte sent is
  // progress when the peer takes it from the socket's queue, which the
  // socket looks at while it waits, so that a request the peer reads
  // slowly but steadily after it has left keeps its exchange alive; while
  // bytes wait there, the bound judges the peer by its rate (see
  // TProgressBound). Name lookups wait within the bound too (see
  // SetSin). A wait that reaches the deadline ends as a
  // time-out (10060); once it has passed, every receive that takes from
  // the socket does, whether data waits there or not (what the line buffer
  // holds already is still given).
  using TDeadline = std::chrono::steady_clock::time_point;
  static constexpr TDeadline NoDeadline = TDeadline::max();
  // The bound of the socket's exchanges; it may be shared (another
  // object's, read from another thread), never null.
  const std::shared_ptr<TProgressBound>& Progress() const { return FProgress; }
  void SetProgress(std::shared_ptr<TProgressBound> Value);
  // The deadline of the bound that runs (the exchange's, else the call's),
  // NoDeadline without one.
  TDeadline ProgressDeadline() const;
  // The bound that runs has run out.
  bool ProgressEnded() const { return ProgressDeadline() <= std::chrono::steady_clock::now(); }
  // The last wait for the socket (CanRead, CanWrite) ended because its time
  // ran out: its time-out, or the bound's deadline; not an error, nor the
  // stop flag.
  bool WaitTimedOut() const { return FWaitTimedOut; }
  // The longest a wait sleeps between two looks at the socket's queue
  // while bytes wait there for the peer.
  static constexpr int QueueLookMs = 100;

  // --- Options (applied to the open socket and to every one made after) ---
  void SetLinger(bool Enable, int Linger);
  int SizeRecvBuffer();
  void SetSizeRecvBuffer(int Size);
  int SizeSendBuffer();
  void SetSizeSendBuffer(int Size);
  bool NonBlockMode() const { return FNonBlockMode; }
  void SetNonBlockMode(bool Value);
  void SetTimeout(int Timeout);
  void SetSendTimeout(int Timeout);
  void SetRecvTimeout(int Timeout);
  void EnableReuse(bool Value);
  int TTL();
  void SetTTL(int TTL);

  // --- Errors ---
  void ResetLastError();
  // Records an error number with its text; also for the protocols above the
  // socket, which fail with its numbers where a peer breaks their limits.
  void SetLastError(int Code);
  virtual int SockCheck(int SockResult);
  void ExceptCheck();
  static std::string GetErrorDesc(int ErrorCode);
  virtual std::string GetErrorDescEx();

  virtual int GetSocketType() { return 0; }
  virtual int GetSocketProtocol() { return 0; }

  // --- Properties ---
  const TVarSin& LocalSin() const { return FLocalSin; }
  const TVarSin& RemoteSin() const { return FRemoteSin; }
  TSocket Socket() const { return FSocket; }
  int LastError() const { return FLastError; }
  const std::string& LastErrorDesc() const { return FLastErrorDesc; }
  // What came and was not taken yet.
  std::string_view LineBuffer() const { return std::string_view(FBuffer).substr(FBufferPos); }
  void SetLineBuffer(std::string Value) {
    FBuffer = std::move(Value);
    FBufferPos = 0;
  }
  bool RaiseExcept() const { return FRaiseExcept; }
  void SetRaiseExcept(bool Value) { FRaiseExcept = Value; }
  int MaxLineLength() const { return FMaxLineLength; }
  void SetMaxLineLength(int Value) { FMaxLineLength = Value; }
  int MaxSendBandwidth() const { return FMaxSendBandwidth; }
  void SetMaxSendBandwidth(int Value) { FMaxSendBandwidth = Value; }
  int MaxRecvBandwidth() const { return FMaxRecvBandwidth; }
  void SetMaxRecvBandwidth(int Value) { FMaxRecvBandwidth = Value; }
  void SetMaxBandwidth(int Value) { FMaxSendBandwidth = FMaxRecvBandwidth = Value; }
  bool ConvertLineEnd() const { return FConvertLineEnd; }
  void SetConvertLineEnd(bool Value) { FConvertLineEnd = Value; }
  TSocketFamily Family() const { return FFamily; }
  bool IP6used() const { return FIP6used; }
  bool PreferIP4() const { return FPreferIP4; }
  void SetPreferIP4(bool Value) { FPreferIP4 = Value; }
  bool InterPacketTimeout() const { return FInterPacketTimeout; }
  void SetInterPacketTimeout(bool Value) { FInterPacketTimeout = Value; }
  int64_t RecvCounter() const { return FRecvCounter; }
  int64_t SendCounter() const { return FSendCounter; }
  int SendMaxChunk() const { return FSendMaxChunk; }
  void SetSendMaxChunk(int Value) { FSendMaxChunk = Value; }
  // May be set from another thread to end the current wait.
  bool StopFlag() const { return FStopFlag; }
  void SetStopFlag(bool Value) { FStopFlag = Value; }
  int NonblockSendTimeout() const { return FNonblockSendTimeout; }
  void SetNonblockSendTimeout(int Value) { FNonblockSendTimeout = Value; }
  int HeartbeatRate() const { return FHeartbeatRate; }
  void SetHeartbeatRate(int Value) { FHeartbeatRate = Value; }
  int ConnectionTimeout() const { return FConnectionTimeout; }
  void SetConnectionTimeout(int Value) { FConnectionTimeout = Value; }
  int Tag() const { return FTag; }
  void SetTag(int Value) { FTag = Value; }
  TObject* Owner() const { return FOwner; }
  void SetOwner(TObject* Value) { FOwner = Value; }
  const TWSAData& WSAData() const { return WsaDataRecord(); }

  const THookSocketStatus& OnStatus() const { return FOnStatus; }
  void SetOnStatus(THookSocketStatus Value) { FOnStatus = std::move(Value); }
  void SetOnReadFilter(THookDataFilter Value) { FOnReadFilter = std::move(Value); }
  void SetOnCreateSocket(THookCreateSocket Value) { FOnCreateSocket = std::move(Value); }
  void SetOnMonitor(THookMonitor Value) { FOnMonitor = std::move(Value); }
  void SetOnHeartbeat(THookHeartbeat Value) { FOnHeartbeat = std::move(Value); }

protected:
  virtual void InternalSendStream(TStream& Stream, bool WithSize, bool Indy);
  virtual bool InternalCanRead(int Timeout);
  virtual bool InternalCanWrite(int Timeout);

  // Looks IP and Port up into Sin, as a step of the exchange: a lookup that
  // may ask a name server is waited for as a connection is (within the
  // connection time-out and the bound's deadline, seeing the heartbeat and
  // the stop flag), and ends in 10060 when the time runs out.
  void SetSin(TVarSin& Sin, std::string_view IP, std::string_view Port);
  // Waits for the lookup of Question (StartLookup), which looks Name up, as
  // SetSin says: true with its Answer, or false with LastError set (10060,
  // whose text names the lookup, or 10053 when stopped).
  bool AwaitLookup(std::string_view Name, const std::string& Question, std::function<TLookupAnswer()> Work,
                   TLookupAnswer& Answer);
  // ResolveNameToIP without raising: the addresses, or none with LastError
  // set.
  void LookUpAddresses(std::string_view Name, std::vector<std::string>& Addresses);
  void InternalCreateSocket(const TVarSin& Sin);
  void DelayedOption(std::unique_ptr<TWendoOption> Value);
  void ProcessDelayedOptions();
  void SetDelayedOption(const TWendoOption& Value);
  void DoStatus(THookSocketReason Reason, const std::string& Value);
  void DoReadFilter(char* Buffer, int& Length);
  void DoMonitor(bool Writing, const void* Buffer, int Length);
  void DoCreateSocket();
  void DoHeartbeat();
  bool TestStopFlag();
  void LimitBandwidth(int Length, int MaxB, uint32_t& Next);
  void LimitBandwidthSend(int Length) { LimitBandwidth(Length, FMaxSendBandwidth, FNextSend); }
  void LimitBandwidthRecv(int Length) { LimitBandwidth(Length, FMaxRecvBandwidth, FNextRecv); }
  // The plain (unencrypted) transfers, for derived classes that wrap them.
  int PlainSendBuffer(const void* Buffer, int Length);
  int PlainRecvBuffer(void* Buffer, int Len);
  // Counters, status and hooks after Count bytes arrived; the filter may
  // shorten them.
  void AfterReceive(char* Buffer, int& Count);
  // Takes packets until Len bytes came, an error or the time-out: Packet
  // receives one of at most Want bytes within Timeout and gives its count.
  int RecvExact(int Len, int Timeout, const std::function<int(int Want, int Timeout)>& Packet);
  // Waits up to Timeout, and never past the deadline, for something to
  // read: the count waiting, or 0 with LastError set (time-out, or the peer
  // closed).
  int WaitPacket(int Timeout);
  // Appends what arrives next (within Timeout) to the line buffer: the
  // count; 0 with LastError set when nothing came.
  int AppendPacket(int Timeout);
  // Takes Count bytes from the front of the line buffer.
  void Consume(size_t Count);
  void ClearBuffer() {
    FBuffer.clear();
    FBufferPos = 0;
  }
  // DropLineEndHalf for the front of the line buffer.
  void DropBufferedLineEndHalf();
  // With line ends converted, a packet that starts with the LF of the CR
  // LF pair the last line ended with loses it; the count left.
  int DropLineEndHalf(char* Data, int Count);
  // Waits on one socket for reading or writing, Timeout -1 for ever.
  bool PollOne(bool ForWrite, int Timeout);
  // Timeout (ms, -1 for ever) cut to what is left before Deadline; -2 when
  // it has passed.
  int WithinDeadline(int Timeout, TDeadline Deadline) const;
  // The bound that runs: the exchange's, else the call's; null without one.
  TProgressBound* RunningBound() const;
  // Counts bytes received for the bound that runs.
  void Progressed(int Count);
  // Counts bytes sent that the peer took from the socket's queue.
  void TakenByPeer(int Count);
  // Counts Count bytes sent (counter, status) and looks at the queue, where
  // they wait until the peer takes them.
  void AfterSend(int Count);
  // Counts what the socket's queue handed to the peer since the last look
  // as progress, remembers what is left in it and tells the bound whether
  // bytes wait for the peer.
  void LookAtQueue();
  // Waits up to Timeout (-1 for ever), and never past the deadline of the
  // bound that runs, for the socket to be readable or writable: the one
  // clock is read at every step, whatever the heartbeat rate.
  bool WaitFor(bool ForWrite, int Timeout);
  // Readable with nothing counted to read: the bytes there after all, or
  // 0 when the peer has gone, with 10054 set when it closed the
  // connection, 10052 when it reset it.
  int PeerGone();
  // The bound of a send or receive call outside an exchange: runs while
  // the result lives, when no other bound runs and IdleMs is above 0.
  TExchangeBound CallBound(int IdleMs);

  THookSocketStatus FOnStatus;
  THookDataFilter FOnReadFilter;
  THookCreateSocket FOnCreateSocket;
  THookMonitor FOnMonitor;
  THookHeartbeat FOnHeartbeat;
  TVarSin FLocalSin;
  TVarSin FRemoteSin;
  int FTag = 0;
  // The line buffer: the bytes of FBuffer from FBufferPos on. Taking from
  // it moves the position, not the bytes after it, so that each of many
  // lines in one packet costs its own length and not the packet's; FBuffer
  // is empty whenever nothing is left (FBufferPos is then 0), and the taken
  // bytes go when more are appended.
  std::string FBuffer;
  size_t FBufferPos = 0;
  std::shared_ptr<TProgressBound> FProgress = std::make_shared<TProgressBound>();
  TProgressBound FCallProgress;
  // What the socket's queue held for the peer at the last look.
  int FQueued = 0;
  bool FWaitTimedOut = false;
  bool FRaiseExcept = false;
  bool FNonBlockMode = false;
  int FMaxLineLength = 0;
  int FMaxSendBandwidth = 0;
  int FMaxRecvBandwidth = 0;
  uint32_t FNextSend = 0;
  uint32_t FNextRecv = 0;
  bool FConvertLineEnd = false;
  bool FLastCR = false;
  bool FBinded = false;
  TSocketFamily FFamily = SF_Any;
  TSocketFamily FFamilySave = SF_Any;
  bool FIP6used = false;
  bool FPreferIP4 = true;
  // The last value set of each kind of option, applied to every socket
  // made (and to the open one when set).
  std::vector<std::unique_ptr<TWendoOption>> FDelayedOptions;
  bool FInterPacketTimeout = true;
  TFDSet FFDSet;
  int64_t FRecvCounter = 0;
  int64_t FSendCounter = 0;
  int FSendMaxChunk = 65536;
  std::atomic<bool> FStopFlag{false};
  int FNonblockSendTimeout = 15000;
  int FHeartbeatRate = 0;
  int FConnectionTimeout = 0;
  TSocket FSocket = INVALID_SOCKET;
  int FLastError = 0;
  std::string FLastErrorDesc;
  // The name whose lookup ran out of time, while that is the last error.
  std::string FLookupTimedOut;
  TObject* FOwner = nullptr;
};

}  // namespace quil
