#pragma once
// The client of the mail submission protocol: connects directly or with
// implicit TLS, greets with EHLO (HELO when refused), upgrades with STARTTLS,
// authenticates with the first usable of PLAIN, LOGIN, CRAM-MD5 and XOAUTH2,
// and sends the envelope and the message lines. Every command waits for the
// server's reply and answers true or false; the reply (code, last line, all
// lines, enhanced status code) stays readable until the next command.
//
// Commands, addresses and credentials are native text, sent as bytes of the
// process code page (Windows-1252); replies are read in that code page. The
// message lines of MailData are bytes and go out as they are. Nothing here
// raises unless the socket's own exception setting is on.
//
// Thread rule: one thread at a time per client.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "foundation/runtime/StringList.h"
#include "net/socket/TcpSocket.h"

namespace quil {

inline constexpr std::string_view cSmtpProtocol = "25";

enum class TDeliveryStatusNotification { dsnSucecess, dsnFailure, dsnDelay };
using enum TDeliveryStatusNotification;
using TDeliveryStatusNotifications = std::set<TDeliveryStatusNotification>;

// True when Value holds a byte that ends or cuts a protocol or header line
// (CR, LF or NUL): such a value, put into a command or a header, would add
// lines of its own.
bool HasLineBreakOrNul(std::string_view Value);

class TSMTPSend : public TWendoClient {
public:
  TSMTPSend();
  ~TSMTPSend() override;
  TSMTPSend(const TSMTPSend&) = delete;
  TSMTPSend& operator=(const TSMTPSend&) = delete;

  // Connects, reads the greeting (220), greets, upgrades with STARTTLS when
  // asked and offered, authenticates when credentials are set and reads the
  // SIZE limit. True also when authentication failed or was not possible:
  // AuthDone tells.
  bool Login();
  // QUIT, then the socket is closed; true for 221.
  bool Logout();
  bool Reset();
  bool NoOp();
  // SIZE when the server announced it and Size > 0; RET=FULL with any DSN
  // request. An address with a line break or NUL is refused (false) before
  // anything is sent.
  bool MailFrom(std::string_view Value, int64_t Size);
  // NOTIFY and ORCPT with DSN requests; an address with a line break or NUL
  // is refused as by MailFrom.
  bool MailTo(std::string_view Value);
  // DATA, the lines dot-stuffed, and the closing dot, bounded by their
  // progress with Timeout as the idle time (TProgressBound): a server that
  // reads the message slowly but steadily takes it all, one that reads
  // nothing, or drips, ends it with 10060 within a few time-outs.
  bool MailData(const TStrings& Value);
  bool Etrn(std::string_view Value);
  bool Verify(std::string_view Value);
  // False when the server does not offer it; true once TLS runs.
  bool StartTLS();
  // The first capability line starting with Value (any letter case), as
  // stored; empty when none.
  std::string FindCap(std::string_view Value) const;
  // The enhanced status code of the last reply in words
  // ("Permanent Failure-Delivery not authorized, message refused").
  std::string EnhCodeString() const;

  TTCPBlockSocket& Sock() { return *FSock; }
  int ResultCode() const { return FResultCode; }
  const std::string& ResultString() const { return FResultString; }
  const TStringList& FullResult() const { return FFullResult; }
  const TStringList& ESMTPcap() const { return FESMTPcap; }
  bool ESMTP() const { return FESMTP; }
  bool AuthDone() const { return FAuthDone; }
  bool ESMTPSize() const { return FESMTPSize; }
  int MaxSize() const { return FMaxSize; }
  int EnhCode1() const { return FEnhCode1; }
  int EnhCode2() const { return FEnhCode2; }
  int EnhCode3() const { return FEnhCode3; }
  const std::string& SystemName() const { return FSystemName; }
  void SetSystemName(std::string Value) { FSystemName = std::move(Value); }
  bool AutoTLS() const { return FAutoTLS; }
  void SetAutoTLS(bool Value) { FAutoTLS = Value; }
  bool FullSSL() const { return FFullSSL; }
  void SetFullSSL(bool Value) { FFullSSL = Value; }
  const TDeliveryStatusNotifications& DeliveryStatusNotification() const { return FDeliveryStatusNotification; }
  void SetDeliveryStatusNotification(TDeliveryStatusNotifications Value) {
    FDeliveryStatusNotification = std::move(Value);
  }

protected:
  bool Connect();
  // Reads one reply, continuation lines included; the result is its code.
  int ReadResult();
  void EnhancedCode(std::string_view Value);
  bool Ehlo();
  bool Helo();
  bool AuthPlain();
  bool AuthLogin();
  bool AuthCram();
  bool AuthXOauth2();

private:
  // One command line, CR LF added, in the process code page.
  void SendCommand(std::string_view Command);
  // The capabilities of the last EHLO reply.
  void ReadCapabilities();

  std::unique_ptr<TTCPBlockSocket> FSock;
  int FResultCode = 0;
  std::string FResultString;
  TStringList FFullResult;
  TStringList FESMTPcap;
  bool FESMTP = false;
  bool FAuthDone = false;
  bool FESMTPSize = false;
  int FMaxSize = 0;
  int FEnhCode1 = 0;
  int FEnhCode2 = 0;
  int FEnhCode3 = 0;
  std::string FSystemName;
  bool FAutoTLS = false;
  bool FFullSSL = false;
  TDeliveryStatusNotifications FDeliveryStatusNotification;
};

}  // namespace quil
