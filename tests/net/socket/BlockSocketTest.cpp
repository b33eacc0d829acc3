#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "net/socket/TcpSocket.h"
#include "tests/common/AnsweringNameServer.h"
#include "tests/common/NetTestPeers.h"
#include "tests/common/Oracle.h"
#include "tests/common/Patience.h"
#include "tests/common/SilentNameServer.h"
#include "tests/common/TempDir.h"

namespace quil {
namespace {

using namespace test;

// --- Addresses ------------------------------------------------------------------

TEST(SocketApi, WildcardAndLoopbackAddresses) {
  struct Case {
    const char* ip;
    int family;
    const char* text;
  } cases[] = {
      {"0.0.0.0", AF_INET, "0.0.0.0"},
      {"::0", AF_INET6, "::"},
      {"127.0.0.1", AF_INET, "127.0.0.1"},
      {"::1", AF_INET6, "::1"},
  };
  for (const auto& c : cases) {
    TVarSin sin;
    EXPECT_EQ(SetVarSin(sin, c.ip, "8080", c.family, IPPROTO_TCP, SOCK_STREAM, true), 0) << c.ip;
    EXPECT_EQ(sin.AddressFamily(), c.family) << c.ip;
    EXPECT_EQ(GetSinIP(sin), c.text) << c.ip;
    EXPECT_EQ(GetSinPort(sin), 8080) << c.ip;
    EXPECT_EQ(SizeOfVarSin(sin), c.family == AF_INET ? 16 : 28);
  }
}

TEST(SocketApi, FamilyPreferenceAndFailedLookups) {
  TVarSin sin;
  ASSERT_EQ(SetVarSin(sin, "localhost", "80", AF_UNSPEC, IPPROTO_TCP, SOCK_STREAM, true), 0);
  EXPECT_EQ(sin.AddressFamily(), AF_INET);
  // A raw lookup ignores the port.
  ASSERT_EQ(SetVarSin(sin, "127.0.0.1", "80", AF_INET, 0, SOCK_RAW, true), 0);
  EXPECT_EQ(GetSinPort(sin), 0);
  // An IPv4-only literal still resolves when IPv6 is preferred.
  ASSERT_EQ(SetVarSin(sin, "10.1.2.3", "81", AF_UNSPEC, IPPROTO_TCP, SOCK_STREAM, false), 0);
  EXPECT_EQ(GetSinIP(sin), "10.1.2.3");
  int code = SetVarSin(sin, "no-such-host.invalid", "80", AF_INET, IPPROTO_TCP, SOCK_STREAM, true);
  EXPECT_NE(code, 0);
  EXPECT_EQ(sin.AddressFamily(), 0);
  EXPECT_EQ(SizeOfVarSin(sin), 0);
}

TEST(SocketApi, NamesPortsAndAddresses) {
  TStringList list;
  EXPECT_EQ(ResolveNameToIP("127.0.0.1", AF_INET, IPPROTO_TCP, SOCK_STREAM, list), 0);
  EXPECT_EQ(list.Text(), "127.0.0.1\r\n");
  // No address of the family, or none at all: an error and no address,
  // never one that was not found.
  EXPECT_EQ(ResolveNameToIP("127.0.0.1", AF_INET6, IPPROTO_TCP, SOCK_STREAM, list), WSANO_DATA);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(ResolveNameToIP("no-such-host.invalid", AF_UNSPEC, IPPROTO_TCP, SOCK_STREAM, list), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(ResolvePort("8080", AF_INET, IPPROTO_TCP, SOCK_STREAM), 8080);
  EXPECT_EQ(ResolvePort("no-such-service", AF_INET, IPPROTO_TCP, SOCK_STREAM), 0);
  EXPECT_EQ(ResolveIPToName("no-such-host.invalid", AF_INET, IPPROTO_TCP, SOCK_STREAM), "no-such-host.invalid");
}

TEST(SocketApi, OldStyleLookups) {
  SockEnhancedApi = false;
  TVarSin sin;
  EXPECT_EQ(SetVarSin(sin, "255.255.255.255", "80", AF_INET, IPPROTO_TCP, SOCK_STREAM, true), 0);
  EXPECT_EQ(sin.in4.sin_addr.s_addr, 0xFFFFFFFFu);
  EXPECT_EQ(GetSinIP(sin), "255.255.255.255");
  EXPECT_EQ(SetVarSin(sin, "127.0.0.1", "8081", AF_INET, IPPROTO_TCP, SOCK_STREAM, true), 0);
  EXPECT_EQ(GetSinPort(sin), 8081);
  EXPECT_EQ(ResolvePort("8082", AF_INET, IPPROTO_TCP, SOCK_STREAM), 8082);
  TStringList list;
  EXPECT_EQ(ResolveNameToIP("127.0.0.1", AF_INET, IPPROTO_TCP, SOCK_STREAM, list), 0);
  EXPECT_EQ(list.Text(), "127.0.0.1\r\n");
  EXPECT_NE(ResolveNameToIP("no-such-host.invalid", AF_INET, IPPROTO_TCP, SOCK_STREAM, list), 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_NE(SetVarSin(sin, "no-such-host.invalid", "80", AF_INET, IPPROTO_TCP, SOCK_STREAM, true), 0);
  SockEnhancedApi = true;
}

TEST(SocketApi, SocketSetAndLoadCount) {
  TFDSet set;
  FdZero(set);
  for (int i = 0; i < 70; ++i) FdSet(100 + i, set);
  EXPECT_EQ(set.fd_count, 64u);
  EXPECT_TRUE(FdIsSet(163, set));
  EXPECT_FALSE(FdIsSet(164, set));

  // The layer holds one start for the process.
  ASSERT_TRUE(SocketInterfaceLoaded());
  EXPECT_TRUE(InitSocketInterface(""));
  EXPECT_TRUE(DestroySocketInterface());
  EXPECT_TRUE(SocketInterfaceLoaded());
}

TEST(BlockSocket, ErrorTexts) {
  struct Case {
    int code;
    const char* text;
  } cases[] = {{0, ""},
               {10054, "Connection reset by peer"},
               {10055, "No Buffer space available"},
               {10059, "Too many references:can't splice"},
               {10060, "Connection timed out"},
               {10061, "Connection refused"},
               {10091, "Network subsystem is unusable"},
               {11003, "Non recoverable error"},
               {11004, "Valid name, no data record of requested type"},
               {12345, "Other Winsock error (12345)"}};
  for (const auto& c : cases) EXPECT_EQ(TBlockSocket::GetErrorDesc(c.code), c.text);
  EXPECT_EQ(ErrnoToSocketError(ECONNREFUSED), 10061);
  EXPECT_EQ(ErrnoToSocketError(EPIPE), 10054);
}

// --- Loopback connections ----------------------------------------------------------

// A listening socket on 127.0.0.1 and a client connected to it.
struct Pair {
  Pair() {
    Server.Bind("127.0.0.1", "0");
    Server.Listen();
    Client.Connect("127.0.0.1", std::to_string(Server.GetLocalSinPort()));
    Peer.SetSocket(Server.Accept());
  }
  TTCPBlockSocket Server, Client, Peer;
};

TEST(BlockSocket, ConnectsAndReportsItsSteps) {
  std::vector<std::string> steps;
  TTCPBlockSocket server;
  server.SetOnStatus([&](TObject*, THookSocketReason r, const std::string& v) {
    steps.push_back(std::to_string(static_cast<int>(r)) + "=" + v);
  });
  server.Bind("127.0.0.1", "0");
  server.Listen();
  EXPECT_EQ(server.LastError(), 0);
  std::vector<std::string> expected = {"0=127.0.0.1:0", "1=127.0.0.1:0", "2=IPv4", "4=127.0.0.1:0", "8="};
  EXPECT_EQ(steps, expected);
  TTCPBlockSocket client;
  client.Connect("127.0.0.1", std::to_string(server.GetLocalSinPort()));
  EXPECT_EQ(client.LastError(), 0);
  EXPECT_EQ(client.GetRemoteSinIP(), "127.0.0.1");
  EXPECT_EQ(client.GetRemoteSinPort(), server.GetLocalSinPort());
}

TEST(BlockSocket, WildcardBindOfAFreshSocketDoesNothing) {
  // Counted until the socket is gone: closing it is told too.
  int events = 0;
  TTCPBlockSocket s;
  s.SetOnStatus([&](TObject*, THookSocketReason, const std::string&) { ++events; });
  s.Bind("0.0.0.0", "0");
  EXPECT_EQ(s.Socket(), INVALID_SOCKET);
  EXPECT_EQ(events, 0);
}

// Options are settings of the object: set before a socket exists, they
// apply when it is made; set while one is open, at once; and every socket
// made after a close gets them again, the last value of each kind.
TEST(BlockSocket, OptionsApplyToEverySocketMade) {
  TTCPBlockSocket s;
  s.SetSizeRecvBuffer(4096);
  s.SetSizeRecvBuffer(8192);  // the later setting wins
  s.SetNonBlockMode(true);
  s.SetFamily(SF_IP4);
  s.CreateSocket();
  ASSERT_NE(s.Socket(), INVALID_SOCKET);
  EXPECT_EQ(s.SizeRecvBuffer(), 2 * 8192);  // the kernel doubles it for bookkeeping
  EXPECT_TRUE(s.NonBlockMode());
  s.CloseSocket();
  s.CreateSocket();
  EXPECT_EQ(s.SizeRecvBuffer(), 2 * 8192);
  s.SetSizeRecvBuffer(4096);
  EXPECT_EQ(s.SizeRecvBuffer(), 2 * 4096);
  s.CloseSocket();
  s.CreateSocket();
  EXPECT_EQ(s.SizeRecvBuffer(), 2 * 4096);
}

TEST(BlockSocket, LinesWithEveryLineEnd) {
  Pair p;
  p.Client.SetConvertLineEnd(true);
  p.Peer.SendString("a\r");
  EXPECT_EQ(p.Client.RecvString(2000), "a");
  p.Peer.SendString("\nb\r\n");
  EXPECT_EQ(p.Client.RecvString(2000), "b");
  // LF CR is two line ends (the CR one alone), never one pair.
  p.Peer.SendString("c\n\rd\r\ne\nf\r\n");
  for (const char* line : {"c", "", "d", "e", "f"}) EXPECT_EQ(p.Client.RecvString(2000), line);
  p.Peer.SendString("x||y||");
  EXPECT_EQ(p.Client.RecvTerminated(2000, "||"), "x");
  EXPECT_EQ(p.Client.RecvTerminated(2000, "||"), "y");
}

TEST(BlockSocket, TheLineLimitIsOnTheLineNotOnWhatFollowsIt) {
  Pair p;
  p.Client.SetMaxLineLength(10);
  // One send: the lines arrive together, longer than the limit.
  p.Peer.SendString("abc\r\n0123456789\r\ndefgh\r\n");
  EXPECT_EQ(p.Client.RecvString(2000), "abc");
  EXPECT_EQ(p.Client.RecvString(2000), "0123456789");
  EXPECT_EQ(p.Client.RecvString(2000), "defgh");
  EXPECT_EQ(p.Client.LastError(), 0);
}

TEST(BlockSocket, LongLineTimeOutAndPeerClose) {
  Pair p;
  p.Client.SetMaxLineLength(10);
  p.Peer.SendString("01234567890");
  EXPECT_EQ(p.Client.RecvString(2000), "");
  EXPECT_EQ(p.Client.LastError(), 10055);
  EXPECT_EQ(p.Client.LineBuffer(), "01234567890");
  p.Client.SetLineBuffer({});
  EXPECT_EQ(p.Client.RecvPacket(50), "");
  EXPECT_EQ(p.Client.LastError(), 10060);
  EXPECT_EQ(p.Client.LastErrorDesc(), "Connection timed out");
  p.Peer.AbortSocket();
  p.Client.RecvPacket(2000);
  EXPECT_EQ(p.Client.LastError(), 10054);
  EXPECT_EQ(p.Client.LastErrorDesc(), "Connection reset by peer");
}

TEST(BlockSocket, ExactLengthsBlocksAndStreams) {
  Pair p;
  p.Peer.SendString("0123456789abcde");
  char buf[10];
  EXPECT_EQ(p.Client.RecvBufferEx(buf, 10, 2000), 10);
  EXPECT_EQ(std::string(buf, 10), "0123456789");
  EXPECT_EQ(p.Client.LineBuffer(), "abcde");
  EXPECT_EQ(p.Client.RecvBufferStr(5, 2000), "abcde");

  p.Peer.SendBlock("abc");
  p.Peer.SendInteger(0x01020304);
  EXPECT_EQ(p.Client.RecvBufferStr(11, 2000), std::string("\x03\0\0\0abc\x04\x03\x02\x01", 11));
  TStringStream three("xyz");
  p.Peer.SendStreamIndy(three);
  EXPECT_EQ(p.Client.RecvBufferStr(7, 2000), std::string("\0\0\0\x03xyz", 7));

  p.Peer.SendBlock("block");
  EXPECT_EQ(p.Client.RecvBlock(2000), "block");
  TStringStream data(std::string(200000, 'q'));
  p.Peer.SendStream(data);
  TStringStream got;
  p.Client.RecvStream(got, 2000);
  EXPECT_EQ(got.DataString(), std::string(200000, 'q'));
  TStringStream empty;
  p.Peer.SendStream(empty);  // an empty stream still sends its count
  p.Peer.SendByte(7);
  EXPECT_EQ(p.Client.RecvInteger(2000), 0);
  EXPECT_EQ(p.Client.RecvByte(2000), 7);
  EXPECT_EQ(p.Peer.SendCounter(), 15 + 11 + 7 + 9 + 4 + 200000 + 4 + 1);
}

// A body read into a stream takes exactly its bytes, whether they wait in
// the line buffer behind a line or still come in packets, and into a memory
// stream (its own memory) as into any other; what follows stays for the
// next read. A body read to the end of the connection takes all of it.
TEST(BlockSocket, BodiesLandInAnyStreamWithTheirBytesOnly) {
  std::string body;
  for (int i = 0; body.size() < 150000; ++i) body += std::to_string(i) + ",";
  TempDir dir;
  for (const bool file : {false, true}) {
    SCOPED_TRACE(file ? "file stream" : "memory stream");
    Pair p;
    p.Client.SetSendMaxChunk(4096);
    p.Peer.SendString("head\r\n" + body + "tail\r\n");
    EXPECT_EQ(p.Client.RecvString(2000), "head");
    std::unique_ptr<TStream> stream;
    if (file)
      stream = std::make_unique<TFileStream>(dir.File("body"), fmCreate);
    else
      stream = std::make_unique<TMemoryStream>();
    stream->WriteBytes("before:");
    p.Client.RecvStreamSize(*stream, 2000, static_cast<int64_t>(body.size()));
    EXPECT_EQ(p.Client.LastError(), 0);
    EXPECT_EQ(p.Client.RecvString(2000), "tail");
    p.Peer.SendString(body);
    p.Peer.CloseSocket();
    p.Client.RecvStreamRaw(*stream, 2000);
    EXPECT_EQ(p.Client.LastError(), 10054);
    stream->SetPosition(0);
    EXPECT_TRUE(stream->ReadToEnd() == "before:" + body + body);
  }
}

// What is taken from the line buffer goes, whatever takes it, and what is
// left stays for the next take of any kind.
TEST(BlockSocket, EveryKindOfTakeSharesTheLineBuffer) {
  Pair p;
  p.Peer.SendString("line1\r\nXYZ12345tail\r\nrest");
  EXPECT_EQ(p.Client.RecvString(2000), "line1");
  EXPECT_EQ(p.Client.RecvByte(2000), 'X');
  EXPECT_EQ(p.Client.RecvBufferStr(2, 2000), "YZ");
  EXPECT_EQ(p.Client.LineBuffer(), "12345tail\r\nrest");
  EXPECT_EQ(p.Client.WaitingDataEx(), 15);
  char five[5];
  EXPECT_EQ(p.Client.RecvPacketBuffer(five, 5, 2000), 5);
  EXPECT_EQ(std::string(five, 5), "12345");
  EXPECT_EQ(p.Client.RecvString(2000), "tail");
  EXPECT_TRUE(p.Client.CanReadEx(0));
  EXPECT_EQ(p.Client.RecvPacket(2000), "rest");
  EXPECT_EQ(p.Client.LineBuffer(), "");
}

// A socket without a connection whose peer's packets are given: each wait
// finds the next one, and none is left at the end.
class TScriptedPeer : public TBlockSocket {
public:
  explicit TScriptedPeer(std::vector<std::string> Packets) : FPackets(std::move(Packets)) {}
  int WaitingData() override { return FNext < FPackets.size() ? static_cast<int>(FPackets[FNext].size()) : 0; }
  int RecvBuffer(void* Buffer, int Len) override {
    ResetLastError();
    if (FNext >= FPackets.size()) return 0;
    const std::string packet = FPackets[FNext++];
    const int n = std::min(Len, static_cast<int>(packet.size()));
    std::memcpy(Buffer, packet.data(), static_cast<size_t>(n));
    return n;
  }

private:
  std::vector<std::string> FPackets;
  size_t FNext = 0;
};

// A terminator or a line end split between packets, and a line brought a
// byte at a time, are found where they are.
TEST(BlockSocket, LinesAcrossPackets) {
  TScriptedPeer bars({"abc|", "|def", "|", "|gh||"});
  EXPECT_EQ(bars.RecvTerminated(0, "||"), "abc");
  EXPECT_EQ(bars.RecvTerminated(0, "||"), "def");
  EXPECT_EQ(bars.RecvTerminated(0, "||"), "gh");
  TScriptedPeer halves({"a\r", "\nb\r\nc", "\r\n"});
  halves.SetConvertLineEnd(true);
  EXPECT_EQ(halves.RecvString(0), "a");
  EXPECT_EQ(halves.RecvString(0), "b");
  EXPECT_EQ(halves.RecvString(0), "c");
  std::vector<std::string> bytes;
  std::string line;
  for (int i = 0; i < 3000; ++i) line += static_cast<char>('a' + i % 26);
  for (const char c : line + "\r\nnext\r\n") bytes.emplace_back(1, c);
  TScriptedPeer drip(bytes);
  drip.SetMaxLineLength(3000);
  EXPECT_EQ(drip.RecvString(0), line);
  EXPECT_EQ(drip.RecvString(0), "next");
  EXPECT_EQ(drip.RecvString(0), "");
  EXPECT_EQ(drip.LastError(), 10060);
}

// The deadline of a bound of progress ends every receive from the socket
// at it: one that a peer would stretch a byte at a time (every 20 ms, for
// ten seconds, far below the bytes the bound asks of its window) and, once
// past, one whose data waits there (what came before it is still given);
// with the bound stopped the same socket reads on.
TEST(BlockSocket, ADeadlineEndsEveryReceiveAtIt) {
  Pair p;
  std::atomic<bool> stop{false};
  std::thread drip([&] {
    for (int i = 0; i < 500 && !stop; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      p.Peer.SendString("x");
    }
  });
  const auto start = std::chrono::steady_clock::now();
  // Its window, twice the idle time, ends 300 ms from now: the drip keeps
  // the idle time from running out, never the window.
  const auto bound = std::make_shared<TProgressBound>();
  p.Client.SetProgress(bound);
  bound->Start(150);
  EXPECT_EQ(p.Client.RecvString(PatienceMs), "");
  EXPECT_EQ(p.Client.LastError(), 10060);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  stop = true;
  drip.join();
  const std::string before(p.Client.LineBuffer());
  EXPECT_EQ(before.find_first_not_of('x'), std::string::npos) << before;
  p.Peer.SendString("end\r\n");
  // Data waits at the socket (a wait for it would end at the deadline too).
  ASSERT_TRUE(WaitUntil([&] { return p.Client.WaitingData() > 0; }));
  EXPECT_EQ(p.Client.RecvPacket(PatienceMs), before);
  EXPECT_EQ(p.Client.LastError(), 0);
  EXPECT_EQ(p.Client.RecvPacket(PatienceMs), "");
  EXPECT_EQ(p.Client.LastError(), 10060);
  bound->Stop();
  const std::string line = p.Client.RecvString(PatienceMs);
  EXPECT_EQ(p.Client.LastError(), 0);
  EXPECT_TRUE(line.ends_with("end")) << line;
  EXPECT_EQ(line.find_first_not_of('x'), line.size() - 3);
}

// What the peer took of a request is carried for the time a reader at the
// carried rate (16 KiB/s) needs for it, whatever the buffers between, and
// never past a minute from when the peer took it, whatever the idle time:
// the peer then has the idle time to answer. So a peer that takes a
// request and sends nothing is left at the idle time plus that credit:
// 3000 bytes at an idle time of 1 s leave about 1.2 s, 200 KB at 30 s
// about 42 s (where the credit once grew with the idle time to three
// minutes), 2 MiB at 5 s and 20 MB at 30 s the idle time plus a minute,
// however much is taken again. While bytes still wait for the peer, the
// peer is judged by its rate, at most twice the idle time ahead. The
// peer's first byte back ends what was carried: its answer is held to the
// rule from then on. A wait's own time-out counts from the last progress,
// carried as the bound is. The bound's moments are read between two looks
// at the clock.
TEST(ProgressBound, WhatThePeerTookIsCarriedAtTheLeastRateAndNoLonger) {
  using Clock = TProgressBound::TClock;
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  const auto at = [](int64_t Bytes) {
    return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(Bytes) / static_cast<double>(TProgressBound::CarriedBytesPerSecond)));
  };
  EXPECT_EQ(TProgressBound::CarriedBytesPerSecond, 16 << 10);
  EXPECT_EQ(TProgressBound::CarriedAtMost, seconds(60));
  const struct {
    const char* name;
    milliseconds idle;
    std::vector<int64_t> taken;  // each taken at once, one after the other
    bool waitedFirst;            // the bytes waited in the queue before the peer took them
    Clock::duration carried;
  } cases[] = {
      {"a request taken at once", seconds(1), {3000}, false, at(3000)},
      {"a request that waited, then was taken", seconds(1), {3000}, true, at(3000)},
      {"half of 64 KiB taken at once", seconds(1), {32 << 10}, false, at(32 << 10)},
      {"200 KB at 30 s", seconds(30), {200000}, false, at(200000)},
      {"200 KB in two parts at 5 s", seconds(5), {100000, 100000}, false, at(200000)},
      {"2 MiB taken at once", seconds(1), {2 << 20}, false, seconds(60)},
      {"2 MiB that waited, then was taken", seconds(1), {2 << 20}, true, seconds(60)},
      {"2 MB at 5 s", seconds(5), {2000000}, false, seconds(60)},
      {"20 MB at 30 s", seconds(30), {20000000}, false, seconds(60)},
      {"2 MB taken, then 2 MB more at 30 s", seconds(30), {2000000, 2000000}, false, seconds(60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TProgressBound bound;
    bound.Start(static_cast<int>(c.idle.count()));
    if (c.waitedFirst) bound.SetAwaitingPeer(true);
    const Clock::time_point before = Clock::now();
    for (const int64_t taken : c.taken) bound.Taken(taken);
    if (c.waitedFirst) {
      // Still waiting for the peer: judged by its rate, never far ahead.
      EXPECT_LE(bound.Deadline(), Clock::now() + 2 * c.idle);
      bound.SetAwaitingPeer(false);
    }
    const Clock::time_point after = Clock::now();
    EXPECT_GE(bound.Deadline(), before + c.idle + c.carried);
    EXPECT_LE(bound.Deadline(), after + c.idle + c.carried);
    EXPECT_LE(bound.Deadline(), after + c.idle + TProgressBound::CarriedAtMost);
    EXPECT_GE(bound.LastProgress() + c.idle, before + c.idle + c.carried);
    EXPECT_LE(bound.LastProgress() + c.idle, after + c.idle + c.carried);
    EXPECT_FALSE(bound.Expired());
    // The answer begins.
    const Clock::time_point answered = Clock::now();
    bound.Moved(1);
    EXPECT_GE(bound.Deadline(), answered + c.idle);
    EXPECT_LE(bound.Deadline(), Clock::now() + c.idle);
    EXPECT_LE(bound.Carried(), Clock::now());
  }
}

// An answer is held to the rule from its first byte: a peer that began to
// answer while it took the rest of the request, and drips, is left within
// twice the idle time of that byte, however the bytes it took and the
// bytes it sent alternate; one that answers only once what it took was
// carried and its window ran out still has the idle time from its first
// byte.
TEST(ProgressBound, AnAnswerUnderWayDoesNotBeginAgain) {
  using Clock = TProgressBound::TClock;
  using std::chrono::milliseconds;
  {
    SCOPED_TRACE("a drip that takes the rest of the request meanwhile");
    constexpr milliseconds idle(1000);
    TProgressBound bound;
    bound.Start(static_cast<int>(idle.count()));
    bound.Taken(100);
    bound.Moved(1);
    const Clock::time_point answered = Clock::now();
    for (int i = 0; i < 8 && !bound.Expired(); ++i) {
      std::this_thread::sleep_for(milliseconds(200));
      if (i < 3) bound.Taken(500);
      std::this_thread::sleep_for(milliseconds(50));
      bound.Moved(1);
      EXPECT_LE(bound.Deadline(), answered + 2 * idle) << i;
    }
  }
  {
    SCOPED_TRACE("an answer once the credit was spent");
    constexpr milliseconds idle(1000);
    TProgressBound bound;
    bound.Start(static_cast<int>(idle.count()));
    // Carried for a second, and the idle time after it.
    bound.Taken(TProgressBound::CarriedBytesPerSecond);
    std::this_thread::sleep_for(milliseconds(1500));
    ASSERT_FALSE(bound.Expired());
    const Clock::time_point answered = Clock::now();
    bound.Moved(1);
    EXPECT_GE(bound.Deadline(), answered + idle);
    EXPECT_LE(bound.Deadline(), Clock::now() + idle);
  }
}

// Every send is bounded by its progress, inside an exchange or not: to a
// peer that reads nothing, a send outside any exchange ends at the bound
// of the call (NonblockSendTimeout as its idle time) with a time-out,
// instead of waiting in the system for as long as the peer likes.
TEST(BlockSocket, ASendOutsideAnExchangeEndsWhenThePeerReadsNothing) {
  Pair p;
  p.Client.SetNonblockSendTimeout(200);
  const std::string lot(8 << 20, 'x');
  int sent = 0;
  EXPECT_LT(Timed([&] { sent = p.Client.SendBuffer(lot.data(), static_cast<int>(lot.size())); }),
            std::chrono::seconds(30));
  EXPECT_EQ(p.Client.LastError(), 10060);
  EXPECT_GT(sent, 0);
  EXPECT_LT(sent, static_cast<int>(lot.size()));
}

// The bytes the socket's queue hands to a peer that reads slowly but
// steadily (above the least rate) are progress: a lot that has left the
// client whole, and waits in its queue far longer than the idle time while
// the peer reads it, keeps its exchange alive until the peer answers.
TEST(BlockSocket, WhatTheQueueHandsToThePeerIsProgress) {
  TTCPBlockSocket server, client, peer;
  server.SetSizeRecvBuffer(8192);
  server.Bind("127.0.0.1", "0");
  server.Listen();
  client.SetSizeSendBuffer(65536);
  client.Connect("127.0.0.1", std::to_string(server.GetLocalSinPort()));
  peer.SetSocket(server.Accept());
  constexpr int Lot = 400000;
  std::thread reader([&] {
    // 8 KiB every 40 ms: 200 KB a second, steady.
    int64_t got = 0;
    while (got < Lot) {
      got += static_cast<int64_t>(
          peer.RecvBufferStr(static_cast<int>(std::min<int64_t>(8192, Lot - got)), PatienceMs).size());
      if (peer.LastError() != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    peer.SendString("done\r\n");
  });
  const TExchangeBound bound(client, 400);
  const std::string lot(Lot, 'l');
  EXPECT_EQ(client.SendBuffer(lot.data(), Lot), Lot);
  EXPECT_EQ(client.RecvString(PatienceMs), "done");
  EXPECT_EQ(client.LastError(), 0);
  reader.join();
}

// A wait reads the one clock at each step, however long the heartbeat
// handler holds it: a second's wait, with a handler that takes a quarter
// of a second at each 50 ms beat, ends after about a second and a beat,
// not after twenty beats of handler and wait.
TEST(BlockSocket, AWaitEndsAtItsTimeWhateverTheHeartbeatTakes) {
  Pair p;
  p.Client.SetHeartbeatRate(50);
  p.Client.SetOnHeartbeat([](TObject*) { std::this_thread::sleep_for(std::chrono::milliseconds(250)); });
  bool readable = true;
  EXPECT_LT(Timed([&] { readable = p.Client.CanRead(1000); }), std::chrono::milliseconds(4000));
  EXPECT_FALSE(readable);
  // A reset is told from a close: data ended by a reset ends in an error.
  p.Peer.SetLinger(true, 0);
  p.Peer.SendString("abc");
  p.Peer.AbortSocket();
  p.Client.SetHeartbeatRate(0);
  EXPECT_EQ(p.Client.RecvPacket(PatienceMs), "abc");
  EXPECT_EQ(p.Client.RecvPacket(PatienceMs), "");
  EXPECT_EQ(p.Client.LastError(), 10052);
}

// A peer that always has more to send: without a pause (64 KiB waiting at
// every look), and a byte at a time, each slowly. Either way a purge
// stops at its bound of bytes or of time.
class TEndlessPeer : public TBlockSocket {
public:
  // Limit lies far past any bound, so that a purge without one still ends.
  TEndlessPeer(int APacket, std::chrono::milliseconds APause, int64_t ALimit)
      : Packet(APacket), Pause(APause), Limit(ALimit) {}
  int WaitingData() override { return Taken < Limit ? Packet : 0; }
  int RecvBuffer(void* Buffer, int Len) override {
    ResetLastError();
    std::this_thread::sleep_for(Pause);
    std::memset(Buffer, 'f', static_cast<size_t>(Len));
    Taken += Len;
    return Len;
  }
  const int Packet;
  const std::chrono::milliseconds Pause;
  const int64_t Limit;
  int64_t Taken = 0;
};

TEST(BlockSocket, APurgeIsBoundedInBytesAndTime) {
  TEndlessPeer flood(65536, std::chrono::milliseconds(0), int64_t{256} << 20);
  flood.Purge();
  EXPECT_LE(flood.Taken, TBlockSocket::PurgeMaxBytes + 65536);
  EXPECT_EQ(flood.LineBuffer(), "");
  EXPECT_EQ(flood.LastError(), 0);

  // Ten seconds of bytes.
  TEndlessPeer slow(1, std::chrono::milliseconds(2), 5000);
  const auto start = std::chrono::steady_clock::now();
  slow.Purge();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_LT(slow.Taken, 5000);
}

// The largest resident size since the last reset, in kB.
long PeakResidentKb() {
  std::string status = ReadFile("/proc/self/status");
  size_t at = status.find("VmHWM:");
  return at == std::string::npos ? 0 : std::stol(status.substr(at + 6));
}

TEST(BlockSocket, ABlockLengthFromThePeerIsNotTakenOnTrust) {
  Pair p;
  p.Peer.SendInteger(600 << 20);  // announces 600 MiB, sends three bytes and closes
  p.Peer.SendString("abc");
  p.Peer.AbortSocket();
  WriteFile("/proc/self/clear_refs", "5");  // restarts the peak
  long before = PeakResidentKb();
  EXPECT_EQ(p.Client.RecvBlock(2000), "");
  EXPECT_EQ(p.Client.LastError(), 10054);
  EXPECT_LT(PeakResidentKb() - before, 64 * 1024);
}

TEST(BlockSocket, HandlesAreNotInheritedByChildPrograms) {
  Pair p;
  for (TSocket h : {p.Server.Socket(), p.Client.Socket(), p.Peer.Socket()}) {
    int flags = ::fcntl(h, F_GETFD);
    ASSERT_NE(flags, -1);
    EXPECT_TRUE(flags & FD_CLOEXEC) << h;
  }
}

TEST(BlockSocket, WaitsWithoutASocketFailAtOnce) {
  TTCPBlockSocket s;
  EXPECT_FALSE(s.CanRead(5000));
  EXPECT_EQ(s.LastError(), 10038);
  EXPECT_FALSE(s.CanWrite(5000));
  EXPECT_EQ(s.LastError(), 10038);
  std::vector<TObject*> list = {&s}, ready = {&s};
  EXPECT_FALSE(s.GroupCanRead(list, 5000, ready));
  EXPECT_EQ(s.LastError(), 10022);
  EXPECT_TRUE(ready.empty());
}

TEST(BlockSocket, ReadFilterAndPeek) {
  Pair p;
  p.Client.SetOnReadFilter([](TObject*, std::string& v) { v = v.substr(0, 2); });
  p.Peer.SendString("hello");
  ASSERT_TRUE(p.Client.CanRead(2000));
  EXPECT_EQ(p.Client.PeekByte(2000), 'h');
  EXPECT_EQ(p.Client.RecvPacket(2000), "he");
}

TEST(BlockSocket, RefusedConnectionRaisesWhenAsked) {
  RefusingPort refusing;
  int port = refusing.Port;
  TTCPBlockSocket s;
  s.Connect("127.0.0.1", std::to_string(port));
  EXPECT_EQ(s.LastError(), 10061);
  s.CloseSocket();
  s.SetRaiseExcept(true);
  try {
    s.Connect("127.0.0.1", std::to_string(port));
    FAIL() << "no exception";
  } catch (const EHalvexError& e) {
    EXPECT_STREQ(e.what(), "Halvex TCP/IP Socket error 10061: Connection refused");
    EXPECT_EQ(e.ErrorCode, 10061);
    EXPECT_EQ(e.ErrorMessage, "Connection refused");
  }
}

TEST(BlockSocket, ConnectTimesOutOnAFullAcceptQueue) {
  // A listener that never accepts, with its queue filled, lets the next
  // handshake hang.
  TTCPBlockSocket server;
  server.Bind("127.0.0.1", "0");
  ::listen(server.Socket(), 0);
  std::string port = std::to_string(server.GetLocalSinPort());
  std::vector<std::unique_ptr<TTCPBlockSocket>> fillers;
  TTCPBlockSocket probe;
  probe.SetConnectionTimeout(300);
  for (int i = 0; i < 8; ++i) {
    auto f = std::make_unique<TTCPBlockSocket>();
    f->SetConnectionTimeout(300);
    f->Connect("127.0.0.1", port);
    bool timedOut = f->LastError() == 10060;
    fillers.push_back(std::move(f));
    if (timedOut) break;
  }
  EXPECT_EQ(fillers.back()->LastError(), 10060);
  EXPECT_FALSE(fillers.back()->NonBlockMode());
  // Without a time-out of its own, a connection made under the bound of an
  // exchange is bounded by it, not left to the system.
  TTCPBlockSocket bounded;
  const TExchangeBound bound(bounded, 300);
  EXPECT_LT(Timed([&] { bounded.Connect("127.0.0.1", port); }), std::chrono::seconds(30));
  EXPECT_EQ(bounded.LastError(), 10060);
}

// A name server that never answers holds a connection no longer than any
// other wait of the socket: the lookup is left at the bound of the exchange
// or at the connection's time-out (10060), or when the stop flag is seen
// (10053), while the system's resolver, which was asked, goes on in a
// thread of its own until it gives up. A second connection to the same name
// meanwhile shares the lookup that runs, and every lookup thread ends.
TEST(BlockSocket, ANameServerThatNeverAnswersHoldsNoWaitPastItsBound) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0; }));
  SilentNameServer dns(3);
  const struct {
    const char* name;
    int bound, connection, stopAfterBeats, error;
  } cases[] = {
      {"the bound of the exchange", 500, 0, 0, 10060},
      {"the connection's time-out", 0, 500, 0, 10060},
      {"the stop flag", 0, 0, 3, 10053},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string host = std::string("nao-responde-") + std::to_string(&c - cases) + ".teste.";
    TTCPBlockSocket s;
    s.SetConnectionTimeout(c.connection);
    std::atomic<int> beats{0};
    if (c.stopAfterBeats > 0) {
      s.SetHeartbeatRate(20);
      s.SetOnHeartbeat([&](TObject*) {
        if (++beats == c.stopAfterBeats) s.SetStopFlag(true);
      });
    }
    const TExchangeBound bound(s, c.bound);
    EXPECT_LT(Timed([&] { s.Connect(host, "80"); }), std::chrono::seconds(30));
    if (dns.Queries() == 0 && s.LastError() != c.error)
      GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
    EXPECT_EQ(s.LastError(), c.error);
    EXPECT_EQ(s.Socket(), INVALID_SOCKET);
    // The resolver still waits for its answer, on its own.
    EXPECT_GE(RunningLookups(), 1);
    if (c.bound > 0) {
      const int running = RunningLookups();
      TTCPBlockSocket again;
      const TExchangeBound second(again, 300);
      again.Connect(host, "80");
      EXPECT_EQ(again.LastError(), 10060);
      EXPECT_EQ(RunningLookups(), running);
    }
  }
  EXPECT_GT(dns.Queries(), 0);
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0; }));
}

// Lookup threads are shared by the callers of one question, and a lookup a
// caller waits for gets a thread of its own at once, however many run,
// while those every caller has left are bounded in number: past
// MaxLeftLookups of them a lookup waits its turn, in order, and is
// answered once a thread is free; one whose callers have all left it is
// never run. A question left by its callers while it runs is shared by
// whoever asks it again. Each thread ends with its lookups.
TEST(SocketApi, LookupThreadsAreSharedAndOnlyTheLeftOnesBounded) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::atomic<int> ran{0};
  const auto held = [&] {
    ++ran;
    std::unique_lock wait(lock);
    opened.wait(wait, [&] { return open; });
    TLookupAnswer a;
    a.Name = "feito";
    return a;
  };
  // Far more than the left ones may be, each waited for: a thread each.
  constexpr int Waited = MaxLeftLookups + 32;
  std::vector<std::shared_ptr<TPendingLookup>> lookups;
  for (int i = 0; i < Waited; ++i) lookups.push_back(StartLookup("pergunta " + std::to_string(i), held));
  EXPECT_EQ(RunningLookups(), Waited);
  EXPECT_EQ(WaitingLookups(), 0);
  EXPECT_EQ(LeftLookups(), 0);
  EXPECT_EQ(StartLookup("pergunta 3", held), lookups[3]);
  // Left by their callers, all but 33, one fewer than MaxLeftLookups: a
  // new caller still gets a thread at once.
  lookups.resize(33);
  EXPECT_EQ(LeftLookups(), MaxLeftLookups - 1);
  lookups.push_back(StartLookup("nova", held));
  EXPECT_EQ(RunningLookups(), Waited + 1);
  EXPECT_EQ(WaitingLookups(), 0);
  // Asked again while it runs: shared, and no longer left.
  lookups.push_back(StartLookup("pergunta 40", [] {
    ADD_FAILURE() << "a question that runs was asked again";
    return TLookupAnswer();
  }));
  EXPECT_EQ(LeftLookups(), MaxLeftLookups - 2);
  EXPECT_EQ(RunningLookups(), Waited + 1);
  // All left but three: past MaxLeftLookups.
  lookups.erase(lookups.begin() + 1, lookups.begin() + 33);
  EXPECT_EQ(LeftLookups(), MaxLeftLookups + 30);
  // Past the left ones: waiting, not refused; shared while it waits; and
  // one left by its callers is not kept.
  const std::shared_ptr<TPendingLookup> waiting = StartLookup("mais uma", held);
  EXPECT_FALSE(waiting->Wait(0));
  EXPECT_EQ(StartLookup("mais uma", held), waiting);
  StartLookup("deixada", [&] {
    ADD_FAILURE() << "a lookup no caller waits for ran";
    return TLookupAnswer();
  });
  EXPECT_EQ(RunningLookups(), Waited + 1);
  EXPECT_EQ(WaitingLookups(), 2);
  EXPECT_FALSE(lookups[0]->Wait(50));
  {
    std::lock_guard release(lock);
    open = true;
  }
  opened.notify_all();
  lookups.push_back(waiting);
  for (const auto& l : lookups) {
    ASSERT_TRUE(l->Wait(PatienceMs));
    EXPECT_EQ(l->Answer().Error, 0);
    EXPECT_EQ(l->Answer().Name, "feito");
  }
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  EXPECT_EQ(LeftLookups(), 0);
  EXPECT_EQ(ran, Waited + 2);
}

// A random stress of lookups past the threads: from several threads at
// once, questions asked again and again (shared), each caller waiting for
// its answer or leaving at once or after a while, the work taking a random
// time. Every answer a caller gets is its own question's, nothing is used
// after its callers have left it (the run is under the address checker),
// and every thread ends with the lookups.
TEST(SocketApi, ALookupStressSharesWaitsAndLeavesCleanly) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  // Every thread lookups left by their callers may hold taken first, so
  // that the callers' lookups wait their turn.
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  for (int i = 0; i < MaxLeftLookups; ++i)
    StartLookup("ocupada " + std::to_string(i), [&] {
      std::unique_lock wait(lock);
      opened.wait(wait, [&] { return open; });
      return TLookupAnswer();
    });
  EXPECT_EQ(LeftLookups(), MaxLeftLookups);
  std::atomic<int> wrong{0}, answered{0};
  std::vector<std::thread> callers;
  for (int t = 0; t < 8; ++t)
    callers.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(1000 + t));
      for (int i = 0; i < 40; ++i) {
        const std::string question = "pergunta " + std::to_string(random() % 60);
        const int work = static_cast<int>(random() % 30);
        const std::shared_ptr<TPendingLookup> lookup = StartLookup(question, [question, work] {
          std::this_thread::sleep_for(std::chrono::milliseconds(work));
          TLookupAnswer a;
          a.Name = question;
          return a;
        });
        switch (random() % 3) {
          case 0:
            break;  // left at once
          case 1:
            lookup->Wait(static_cast<int>(random() % 20));  // left after a while, or answered
            if (lookup->Wait(0) && lookup->Answer().Name != question) ++wrong;
            break;
          default:
            if (!lookup->Wait(PatienceMs) || lookup->Answer().Name != question) ++wrong;
            ++answered;
        }
      }
    });
  EXPECT_TRUE(WaitUntil([] { return WaitingLookups() > 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    std::lock_guard release(lock);
    open = true;
  }
  opened.notify_all();
  for (std::thread& c : callers) c.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(answered, 0);
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
}

// Whether a lookup may ask a name server, as the system would answer it:
// an address written out never does; a name the hosts file holds (an
// address of the family asked, any letter case, an alias, not a comment)
// does not when the name service switch reads the hosts file first, and
// does when it asks the name servers first, goes on past a found name, or
// says nothing; the files are read as the system reads them, through a
// link too.
TEST(SocketApi, NamesTheHostsFileSettlesNeverWait) {
  TempDir dir;
  const std::string hosts = dir.File("hosts");
  WriteFile(hosts,
            "# the machine\n127.0.0.1\tlocalhost\n::1 ip6-localhost ip6-loopback\n"
            "10.0.0.5  Servidor.Local servidor   # the office\n#10.0.0.6 comentado\n\n  \n10.0.0.7\n");
  const std::string linked = dir.File("hosts-link");
  ASSERT_EQ(::symlink(hosts.c_str(), linked.c_str()), 0);
  const struct {
    const char* name;
    const char* nsswitch;  // nullptr: no file
    bool filesFirst;
  } switches[] = {
      {"files, then the name servers", "passwd: files\nhosts:          files dns\n", true},
      {"files and a source of the machine's own", "hosts: files mdns4_minimal [NOTFOUND=return] dns myhostname\n",
       true},
      {"no blank after the colon", "hosts:files dns\n", true},
      {"the name servers first", "hosts: dns files\n", false},
      {"files, going on past a found name", "hosts: files [SUCCESS=continue] dns\n", false},
      {"a commented line", "#hosts: files dns\nhosts: dns files\n", false},
      {"no hosts line", "passwd: files\n", false},
      {"no file", nullptr, false},
  };
  for (const auto& w : switches) {
    SCOPED_TRACE(w.name);
    const std::string nsswitch = dir.File("nsswitch.conf");
    std::filesystem::remove(nsswitch);
    if (w.nsswitch) WriteFile(nsswitch, w.nsswitch);
    for (const std::string& file : {hosts, linked}) {
      SetHostsFilesForTesting(file, nsswitch);
      const bool held = w.filesFirst;
      EXPECT_NE(LookupMayWait("localhost"), held);
      EXPECT_NE(LookupMayWait("LocalHost", AF_INET), held);
      EXPECT_NE(LookupMayWait("ip6-loopback", AF_INET6), held);
      EXPECT_NE(LookupMayWait("servidor"), held);
      EXPECT_NE(LookupMayWait("servidor.local"), held);
      EXPECT_NE(ReverseLookupMayWait("10.0.0.5"), held);
      EXPECT_NE(ReverseLookupMayWait("0:0::1"), held);
      // Never held there.
      EXPECT_TRUE(LookupMayWait("localhost", AF_INET6));
      EXPECT_TRUE(LookupMayWait("ip6-localhost", AF_INET));
      EXPECT_TRUE(LookupMayWait("comentado"));
      EXPECT_TRUE(LookupMayWait("servidor.local."));
      EXPECT_TRUE(LookupMayWait("outro"));
      EXPECT_TRUE(LookupMayWait("the"));
      EXPECT_TRUE(ReverseLookupMayWait("10.0.0.6"));
      EXPECT_TRUE(ReverseLookupMayWait("servidor"));
      // Written out: never a lookup.
      EXPECT_FALSE(LookupMayWait("10.9.8.7"));
      EXPECT_FALSE(LookupMayWait("::2"));
      EXPECT_FALSE(LookupMayWait(""));
    }
  }
  // No hosts file: every name may wait.
  WriteFile(dir.File("nsswitch.conf"), "hosts: files dns\n");
  SetHostsFilesForTesting(dir.File("none"), dir.File("nsswitch.conf"));
  EXPECT_TRUE(LookupMayWait("localhost"));
  SetHostsFilesForTesting("", "");
}

// A lookup never reads as found when it was not: a name the name server
// does not know, and one it does not answer in time, give no address
// (never 0.0.0.0) and an error, raised when the socket raises; a
// connection to it fails with the error; and SOCKS with local resolution
// sends the proxy no request for it. Beside them, the honest: a name the
// name server knows, a name of the hosts file, an address written out.
TEST(BlockSocket, AFailedLookupIsAnErrorNeverAnAddress) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const AnsweringNameServer dns(std::chrono::milliseconds(200));
  const bool hostsFile = !LookupMayWait("localhost", AF_INET);
  const struct {
    const char* name;
    const char* host;
    int bound;
    const char* address;  // nullptr: none, with the error
    int error;
  } cases[] = {
      {"a name the name server knows", "conhecido.teste.", 0, "127.0.0.2", 0},
      {"an address written out", "10.1.2.3", 0, "10.1.2.3", 0},
      {"a name the name server does not know", "nao-existe.teste.", 0, nullptr, WSAHOST_NOT_FOUND},
      {"a name not answered in time", "conhecido-tarde.teste.", 100, nullptr, WSAETIMEDOUT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTCPBlockSocket s;
    s.SetConnectionTimeout(c.bound > 0 ? 0 : PatienceMs);
    const TExchangeBound bound(s, c.bound);
    TStringList list;
    s.ResolveNameToIP(c.host, list);
    if (dns.Queries() == 0 && std::string_view(c.host).ends_with('.') && c.address && s.LastError() != 0)
      GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
    if (c.address) {
      EXPECT_EQ(s.LastError(), 0);
      EXPECT_EQ(list.Text(), std::string(c.address) + "\r\n");
      EXPECT_EQ(s.ResolveName(c.host), c.address);
      continue;
    }
    EXPECT_EQ(s.LastError(), c.error);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(s.ResolveName(c.host), "");
    EXPECT_EQ(s.LastError(), c.error);
    s.Connect(c.host, "80");
    EXPECT_EQ(s.LastError(), c.error);
    s.SetRaiseExcept(true);
    try {
      s.ResolveNameToIP(c.host, list);
      ADD_FAILURE() << "no exception";
    } catch (const EHalvexError& e) {
      EXPECT_EQ(e.ErrorCode, c.error);
    }
  }
  // SOCKS with the names resolved here: a name that resolves goes as its
  // address; one that does not, nowhere.
  const struct {
    const char* name;
    const char* host;
    std::vector<std::string> steps;
    const char* got;
    int error;
  } socks[] = {
      {"a name the name server knows",
       "conhecido.teste.",
       {"r:3", "w:0500", "r:10", "w:05000001c0a80001abcd"},
       "050100"
       "050100017f0000020050",
       0},
      {"a name the name server does not know",
       "nao-existe.teste.",
       {"r:3", "w:0500", "r:10"},
       "050100",
       WSAHOST_NOT_FOUND},
  };
  for (const auto& c : socks) {
    SCOPED_TRACE(c.name);
    PythonPeer peer(PeerScript("raw_peer.py"), c.steps);
    ASSERT_NE(peer.Port, 0);
    {
      TTCPBlockSocket s;
      s.SetSocksIP("127.0.0.1");
      s.SetSocksPort(std::to_string(peer.Port));
      s.SetSocksResolver(false);
      s.SetConnectionTimeout(PatienceMs);
      s.Connect(c.host, "80");
      EXPECT_EQ(s.LastError(), c.error);
      EXPECT_EQ(s.UsingSocks(), c.error == 0);
    }
    WaitForExit(peer.Proc);
    EXPECT_EQ(ToHex(peer.Read("got")), c.got);
  }
  if (!hostsFile) GTEST_SKIP() << "the system does not read localhost from its hosts file first";
  TBlockSocket s;
  EXPECT_EQ(s.ResolveName("localhost"), "127.0.0.1");
  EXPECT_EQ(s.LastError(), 0);
}

// Lookups wait their turn by time, not by a count: 100 names asked at once
// of a name server that answers each in 3 s, past the lookup threads, all
// resolve within their callers' bound (generous: they take about four
// rounds of 3 s), by connections and by lookups alike.
TEST(BlockSocket, ManyLookupsOfASlowNameServerAllResolve) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const AnsweringNameServer dns(std::chrono::seconds(3));
  TTCPBlockSocket server;
  server.Bind("127.0.0.2", "0");
  server.Listen();
  const std::string port = std::to_string(server.GetLocalSinPort());
  constexpr int Names = 100;
  std::vector<int> errors(Names, -1);
  std::vector<std::string> addresses(Names);
  std::vector<std::thread> threads;
  for (int i = 0; i < Names; ++i)
    threads.emplace_back([&, i] {
      TTCPBlockSocket s;
      s.SetConnectionTimeout(120000);
      const std::string host = "nome-" + std::to_string(i) + ".teste.";
      if (i % 2 == 0) {
        s.Connect(host, port);
        addresses[static_cast<size_t>(i)] = s.GetRemoteSinIP();
      } else {
        addresses[static_cast<size_t>(i)] = s.ResolveName(host);
      }
      errors[static_cast<size_t>(i)] = s.LastError();
    });
  for (std::thread& t : threads) t.join();
  if (dns.Queries() == 0 && errors[0] != 0)
    GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
  for (int i = 0; i < Names; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[static_cast<size_t>(i)], 0);
    EXPECT_EQ(addresses[static_cast<size_t>(i)], "127.0.0.2");
  }
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
}

// After a name server's outage, with 40 lookup threads held by lookups
// their callers have left (the resolver waits 8 s for each family), a name
// of the hosts file still resolves, and a connection to it is made, while
// those threads are still held: it is no question for the name server.
TEST(BlockSocket, TheHostsFileAnswersAtOnceAfterAnOutage) {
  if (LookupMayWait("localhost", AF_INET))
    GTEST_SKIP() << "the system does not read localhost from its hosts file first";
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const SilentNameServer dns(8, 1);
  constexpr int Left = 40;
  std::vector<std::thread> threads;
  for (int i = 0; i < Left; ++i)
    threads.emplace_back([i] {
      TTCPBlockSocket s;
      s.SetConnectionTimeout(300);
      s.Connect("fora-do-ar-" + std::to_string(i) + ".teste.", "80");
    });
  for (std::thread& t : threads) t.join();
  if (dns.Queries() == 0) GTEST_SKIP() << "the system's resolver does not ask the name server it is given";
  EXPECT_EQ(RunningLookups(), Left);
  EXPECT_EQ(LeftLookups(), Left);
  TTCPBlockSocket server;
  server.Bind("127.0.0.1", "0");
  server.Listen();
  TTCPBlockSocket s;
  std::string address;
  EXPECT_LT(Timed([&] { address = s.ResolveName("localhost"); }), std::chrono::seconds(10));
  EXPECT_EQ(address, "127.0.0.1");
  EXPECT_EQ(s.LastError(), 0);
  const TExchangeBound bound(s, 30000);
  EXPECT_LT(Timed([&] { s.Connect("localhost", std::to_string(server.GetLocalSinPort())); }), std::chrono::seconds(10));
  EXPECT_EQ(s.LastError(), 0);
  EXPECT_EQ(s.GetRemoteSinIP(), "127.0.0.1");
  EXPECT_EQ(RunningLookups(), Left);
}

// Lookups never wait behind lookups nobody waits for: after 40 lookups of a
// domain whose name servers are out were left by their callers (each at
// its 300 ms bound, the resolver going on for 8 s), a name the name server
// answers in 200 ms resolves, and a connection to it is made, within the
// library's default bound of 5 s, while those lookups still run. Each
// lookup left says it was the lookup that ran out of time, naming it, not
// a connection.
TEST(BlockSocket, ALiveNameResolvesBesideLookupsLeftByTheirCallers) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const AnsweringNameServer dns(std::chrono::milliseconds(200), "127.0.0.2", 8, 1);
  constexpr int Left = 40;
  std::vector<std::string> descs(Left);
  std::vector<int> errors(Left, -1);
  std::vector<std::thread> threads;
  for (int i = 0; i < Left; ++i)
    threads.emplace_back([&, i] {
      TTCPBlockSocket s;
      s.SetConnectionTimeout(300);
      s.Connect("fora-do-ar-" + std::to_string(i) + ".teste.", "80");
      errors[static_cast<size_t>(i)] = s.LastError();
      descs[static_cast<size_t>(i)] = s.LastErrorDesc();
    });
  for (std::thread& t : threads) t.join();
  if (dns.Queries() == 0) GTEST_SKIP() << "the system's resolver does not ask the name server it is given";
  for (int i = 0; i < Left; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[static_cast<size_t>(i)], 10060);
    EXPECT_EQ(descs[static_cast<size_t>(i)], "Name lookup of fora-do-ar-" + std::to_string(i) + ".teste. timed out");
  }
  EXPECT_EQ(LeftLookups(), Left);
  TTCPBlockSocket server;
  server.Bind("127.0.0.2", "0");
  server.Listen();
  TTCPBlockSocket s;
  s.SetConnectionTimeout(5000);
  std::string address;
  EXPECT_LT(Timed([&] { address = s.ResolveName("vivo.teste."); }), std::chrono::seconds(5));
  EXPECT_EQ(s.LastError(), 0);
  EXPECT_EQ(address, "127.0.0.2");
  EXPECT_LT(Timed([&] { s.Connect("outro-vivo.teste.", std::to_string(server.GetLocalSinPort())); }),
            std::chrono::seconds(5));
  EXPECT_EQ(s.LastError(), 0);
  EXPECT_EQ(s.GetRemoteSinIP(), "127.0.0.2");
  EXPECT_EQ(LeftLookups(), Left);
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
}

// A lookup that waited for a thread (past the lookups left by their
// callers) and ran out of time, and one that ran and ran out of time, say
// so, naming the lookup: no connection was tried. Beside them, a lookup of
// an address written out on the same socket clears it.
TEST(BlockSocket, ALookupOutOfTimeSaysItWasTheLookup) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const SilentNameServer dns(4, 1);
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  const auto hold = [&] {
    for (int i = 0; i < MaxLeftLookups; ++i)
      StartLookup("ocupada " + std::to_string(i), [&] {
        std::unique_lock wait(lock);
        opened.wait(wait, [&] { return open; });
        return TLookupAnswer();
      });
  };
  const struct {
    const char* name;
    bool queued;
  } cases[] = {{"run, and left", false}, {"waited for a thread", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.queued) hold();
    const std::string host = std::string(c.queued ? "na-fila" : "sem-resposta") + ".teste.";
    TTCPBlockSocket s;
    s.SetConnectionTimeout(300);
    s.Connect(host, "80");
    if (!c.queued && dns.Queries() == 0 && s.LastError() != 10060)
      GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
    EXPECT_EQ(WaitingLookups(), c.queued ? 1 : 0);
    EXPECT_EQ(s.LastError(), 10060);
    EXPECT_EQ(s.LastErrorDesc(), "Name lookup of " + host + " timed out");
    TStringList list;
    s.ResolveNameToIP(host, list);
    EXPECT_EQ(s.LastError(), 10060);
    EXPECT_EQ(s.LastErrorDesc(), "Name lookup of " + host + " timed out");
    s.SetRaiseExcept(true);
    try {
      s.ResolveNameToIP(host, list);
      ADD_FAILURE() << "no exception";
    } catch (const EHalvexError& e) {
      EXPECT_EQ(e.ErrorCode, 10060);
      EXPECT_EQ(e.ErrorMessage, "Name lookup of " + host + " timed out");
    }
    s.SetRaiseExcept(false);
    EXPECT_EQ(s.ResolveName("10.1.2.3"), "10.1.2.3");
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.LastErrorDesc(), "");
  }
  {
    std::lock_guard release(lock);
    open = true;
  }
  opened.notify_all();
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
}

// Lookups a caller waits for each run at once: 200 names asked together of
// a name server that answers each in 1 s all resolve within the library's
// default bound of 5 s (lookups that took turns 32 at a time would need
// seven rounds; the margin is for a busy machine, where 400 threads start).
TEST(BlockSocket, TwoHundredNamesOfASlowNameServerResolveWithinTheirBound) {
  ASSERT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
  const AnsweringNameServer dns(std::chrono::seconds(1));
  constexpr int Names = 200;
  std::vector<int> errors(Names, -1);
  std::vector<std::string> addresses(Names);
  std::vector<std::thread> threads;
  for (int i = 0; i < Names; ++i)
    threads.emplace_back([&, i] {
      TTCPBlockSocket s;
      s.SetConnectionTimeout(5000);
      addresses[static_cast<size_t>(i)] = s.ResolveName("lento-" + std::to_string(i) + ".teste.");
      errors[static_cast<size_t>(i)] = s.LastError();
    });
  for (std::thread& t : threads) t.join();
  if (dns.Queries() == 0 && errors[0] != 0)
    GTEST_SKIP() << "the system's resolver does not ask the name server it is given (hosts in nsswitch.conf)";
  for (int i = 0; i < Names; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(errors[static_cast<size_t>(i)], 0);
    EXPECT_EQ(addresses[static_cast<size_t>(i)], "127.0.0.2");
  }
  EXPECT_TRUE(WaitUntil([] { return RunningLookups() == 0 && WaitingLookups() == 0; }));
}

TEST(BlockSocket, StopFlagEndsAHeartbeatWait) {
  Pair p;
  p.Client.SetHeartbeatRate(20);
  std::atomic<int> beats{0};
  p.Client.SetOnHeartbeat([&](TObject*) { ++beats; });
  std::thread stopper([&] {
    while (beats < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    p.Client.SetStopFlag(true);
  });
  EXPECT_FALSE(p.Client.CanRead(PatienceMs));
  stopper.join();
  EXPECT_FALSE(p.Client.StopFlag());
  // A stop flag set before a transfer aborts it with 10053.
  p.Client.SetStopFlag(true);
  EXPECT_EQ(p.Client.SendBuffer("x", 1), 0);
  EXPECT_EQ(p.Client.LastError(), 10053);
}

TEST(BlockSocket, GroupWaitReportsReadableSockets) {
  Pair a, b;
  b.Peer.SendString("!");
  std::vector<TObject*> list = {&a.Client, &b.Client}, ready;
  EXPECT_TRUE(a.Client.GroupCanRead(list, 2000, ready));
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0], &b.Client);
}

TEST(BlockSocket, BandwidthLimitWaits) {
  std::vector<int> waits;
  Pair p;
  p.Peer.SetMaxSendBandwidth(1);
  // The stop flag cuts the wait short once it has been announced.
  p.Peer.SetOnStatus([&](TObject*, THookSocketReason r, const std::string& v) {
    if (r != HR_Wait) return;
    waits.push_back(std::stoi(v));
    p.Peer.SetStopFlag(true);
  });
  // 400 bytes at one byte a second: the second send comes well inside the
  // 400 s the first one earns, however slow the machine.
  p.Peer.SendString(std::string(400, 'a'));
  EXPECT_TRUE(waits.empty());
  p.Peer.SendString(std::string(400, 'a'));
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_GT(waits[0], 0);
  EXPECT_LE(waits[0], 400000);
  p.Peer.SetStopFlag(false);
  EXPECT_EQ(p.Client.RecvBufferStr(800, 2000).size(), 800u);
}

TEST(BlockSocket, RawBytesSeenBySocat) {
  QUIL_REQUIRE_PROGRAM("/usr/bin/socat");
  TempDir dir;
  ChildProcess socat({"/usr/bin/socat", "-d", "-d", "-T", "600", "-u", "TCP-LISTEN:0,bind=127.0.0.1",
                      "OPEN:" + (dir.Path() / "got").string() + ",creat,trunc"},
                     dir.Path() / "socat.log");
  int port = WaitForLoggedPort(dir.Path() / "socat.log", socat);
  ASSERT_NE(port, 0) << ReadFile(dir.Path() / "socat.log");
  TTCPBlockSocket s;
  s.Connect("127.0.0.1", std::to_string(port));
  ASSERT_EQ(s.LastError(), 0);
  s.SendBlock("abc");
  TStringStream three("xyz");
  s.SendStreamIndy(three);
  s.CloseSocket();
  ASSERT_TRUE(WaitForExit(socat));
  EXPECT_EQ(ReadFile(dir.Path() / "got"), std::string("\x03\0\0\0abc\0\0\0\x03xyz", 14));
}

}  // namespace
}  // namespace quil
