#include "net/mail/SmtpSend.h"

#include <algorithm>
#include <chrono>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/NumberText.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/ssl/SslOpenSSL.h"

namespace quil {

namespace {

// A reply line longer than this, or a reply of more lines, is no answer of
// a mail server: a peer that sends one must not fill memory. Real replies
// stay far below (a line is at most 512 bytes, an EHLO reply a few dozen
// lines).
constexpr int MaxReplyLineLength = 16384;
constexpr int MaxReplyLines = 1000;

// Messages are sent in pieces that reach this length.
constexpr size_t DataBlockSize = 1500;

// The three digits of a reply's code; 0 when the line does not start with them.
int ReplyCode(std::string_view Line) {
  if (Line.size() < 3) return 0;
  for (size_t n = 0; n < 3; ++n)
    if (Line[n] < '0' || Line[n] > '9') return 0;
  return (Line[0] - '0') * 100 + (Line[1] - '0') * 10 + (Line[2] - '0');
}

bool IsDigits(std::string_view Value) {
  if (Value.empty()) return false;
  for (char c : Value)
    if (c < '0' || c > '9') return false;
  return true;
}

struct TEnhCodeText {
  int Subject;
  int Detail;
  std::string_view Text;
};

constexpr TEnhCodeText EnhCodeTexts[] = {
    {0, 0, "Other undefined Status"},
    {1, 0, "Other address status"},
    {1, 1, "Bad destination mailbox address"},
    {1, 2, "Bad destination system address"},
    {1, 3, "Bad destination mailbox address syntax"},
    {1, 4, "Destination mailbox address ambiguous"},
    {1, 5, "Destination mailbox address valid"},
    {1, 6, "Mailbox has moved"},
    {1, 7, "Bad sender's mailbox address syntax"},
    {1, 8, "Bad sender's system address"},
    {2, 0, "Other or undefined mailbox status"},
    {2, 1, "Mailbox disabled, not accepting messages"},
    {2, 2, "Mailbox full"},
    {2, 3, "Message Length exceeds administrative limit"},
    {2, 4, "Mailing list expansion problem"},
    {3, 0, "Other or undefined mail system status"},
    {3, 1, "Mail system full"},
    {3, 2, "System not accepting network messages"},
    {3, 3, "System not capable of selected features"},
    {3, 4, "Message too big for system"},
    {3, 5, "System incorrectly configured"},
    {4, 0, "Other or undefined network or routing status"},
    {4, 1, "No answer from host"},
    {4, 2, "Bad connection"},
    {4, 3, "Routing server failure"},
    {4, 4, "Unable to route"},
    {4, 5, "Network congestion"},
    {4, 6, "Routing loop detected"},
    {4, 7, "Delivery time expired"},
    {5, 0, "Other or undefined protocol status"},
    {5, 1, "Invalid command"},
    {5, 2, "Syntax error"},
    {5, 3, "Too many recipients"},
    {5, 4, "Invalid command arguments"},
    {5, 5, "Wrong protocol version"},
    {6, 0, "Other or undefined media error"},
    {6, 1, "Media not supported"},
    {6, 2, "Conversion required and prohibited"},
    {6, 3, "Conversion required but not supported"},
    {6, 4, "Conversion with loss performed"},
    {6, 5, "Conversion failed"},
    {7, 0, "Other or undefined security status"},
    {7, 1, "Delivery not authorized, message refused"},
    {7, 2, "Mailing list expansion prohibited"},
    {7, 3, "Security conversion required but not possible"},
    {7, 4, "Security features not supported"},
    {7, 5, "Cryptographic failure"},
    {7, 6, "Cryptographic algorithm not supported"},
    {7, 7, "Message integrity failure"},
};

// The socket of a client: its TLS plug-in is the OpenSSL one.
std::unique_ptr<TTCPBlockSocket> NewSocket() {
  InstallSSLOpenSSL();
  return std::make_unique<TTCPBlockSocket>();
}

}  // namespace

bool HasLineBreakOrNul(std::string_view Value) {
  return Value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

TSMTPSend::TSMTPSend() : FSock(NewSocket()) {
  FSock->SetOwner(this);
  FSock->SetConvertLineEnd(true);
  FSock->SetMaxLineLength(MaxReplyLineLength);
  // The reply wait bounds a whole reply, not each packet of it.
  FSock->SetInterPacketTimeout(false);
  FTimeout = 60000;
  FTargetPort = cSmtpProtocol;
  FSystemName = FSock->LocalName();
}

TSMTPSend::~TSMTPSend() = default;

void TSMTPSend::SendCommand(std::string_view Command) { FSock->SendString(Utf8ToCp1252(Command) + CRLF); }

int TSMTPSend::ReadResult() {
  FFullResult.Clear();
  FResultString.clear();
  FResultCode = 0;
  FEnhCode1 = FEnhCode2 = FEnhCode3 = 0;
  // The time-out bounds the whole reply; a negative one waits for ever.
  const bool forever = FTimeout < 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(forever ? 0 : FTimeout);
  bool complete = false;
  while (FFullResult.Count() < MaxReplyLines) {
    int wait = -1;
    if (!forever) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      wait = static_cast<int>(std::max<int64_t>(left, 0));
    }
    const std::string line = Cp1252ToUtf8(FSock->RecvString(wait));
    FResultString = line;
    FFullResult.Add(line);
    if (FSock->LastError() != 0) break;
    if (line.find('-') != 3) {
      complete = true;
      break;
    }
  }
  if (!complete) {
    // A reply cut short (dropped, timed out, too long) answers nothing,
    // whatever its first line said, and the connection is dropped: what is
    // left of the reply must not be read as the answer to the next command,
    // nor drained from a peer that never stops sending.
    FSock->AbortSocket();
    return 0;
  }
  FResultCode = ReplyCode(FFullResult[0]);
  EnhancedCode(FFullResult[0]);
  return FResultCode;
}

void TSMTPSend::EnhancedCode(std::string_view Value) {
  FEnhCode1 = FEnhCode2 = FEnhCode3 = 0;
  // "class.subject.detail" after the reply code: a class of one digit other
  // than 0, a subject and a detail of one to three digits.
  const std::string rest = Copy(Value, 5);
  const size_t dot1 = rest.find('.');
  if (dot1 == std::string::npos) return;
  const size_t dot2 = rest.find('.', dot1 + 1);
  if (dot2 == std::string::npos) return;
  const std::string c1 = Trim(rest.substr(0, dot1));
  const std::string c2 = Trim(rest.substr(dot1 + 1, dot2 - dot1 - 1));
  const std::string c3 = SeparateLeft(TrimLeft(rest.substr(dot2 + 1)), " ");
  if (c1.size() != 1 || !IsDigits(c1) || c1 == "0") return;
  if (c2.size() > 3 || !IsDigits(c2) || c3.size() > 3 || !IsDigits(c3)) return;
  FEnhCode1 = c1[0] - '0';
  FEnhCode2 = StrToIntDef(c2, 0);
  FEnhCode3 = StrToIntDef(c3, 0);
}

std::string TSMTPSend::EnhCodeString() const {
  std::string result;
  switch (FEnhCode1) {
    case 2:
      result = "Success-";
      break;
    case 4:
      result = "Persistent Transient Failure-";
      break;
    case 5:
      result = "Permanent Failure-";
      break;
    default:
      result = "?\?\?-";
      break;
  }
  for (const TEnhCodeText& row : EnhCodeTexts)
    if (row.Subject == FEnhCode2 && row.Detail == FEnhCode3) return result + std::string(row.Text);
  return result;
}

bool TSMTPSend::Connect() {
  // The connection and its TLS handshake, bounded by their progress.
  const TExchangeBound bound(*FSock, FTimeout);
  FSock->CloseSocket();
  FSock->Bind(FIPInterface, "0");
  if (FSock->LastError() == 0) FSock->Connect(FTargetHost, FTargetPort);
  if (FSock->LastError() == 0 && FFullSSL) FSock->SSLDoConnect();
  return FSock->LastError() == 0;
}

bool TSMTPSend::Ehlo() {
  SendCommand("EHLO " + FSystemName);
  const int code = ReadResult();
  return code >= 250 && code <= 259;
}

bool TSMTPSend::Helo() {
  SendCommand("HELO " + FSystemName);
  const int code = ReadResult();
  return code >= 250 && code <= 259;
}

void TSMTPSend::ReadCapabilities() {
  FESMTPcap.Clear();
  for (int n = 1; n < FFullResult.Count(); ++n) FESMTPcap.Add(Copy(FFullResult[n], 5));
}

bool TSMTPSend::Login() {
  FESMTP = true;
  FAuthDone = false;
  FESMTPcap.Clear();
  FESMTPSize = false;
  FMaxSize = 0;
  if (!Connect()) return false;
  if (ReadResult() != 220) return false;
  if (!Ehlo()) {
    FESMTP = false;
    if (!Helo()) return false;
  }
  if (!FESMTP) return true;
  ReadCapabilities();
  if (!FFullSSL && FAutoTLS && !FindCap("STARTTLS").empty()) {
    if (!StartTLS()) return false;
    Ehlo();
    ReadCapabilities();
  }
  if (!FUserName.empty() || !FPassword.empty()) {
    std::string auths = FindCap("AUTH ");
    if (auths.empty()) auths = FindCap("AUTH=");
    auths = UpperCase(auths);
    if (!auths.empty()) {
      if (auths.find("PLAIN") != std::string::npos) FAuthDone = AuthPlain();
      if (!FAuthDone && auths.find("LOGIN") != std::string::npos) FAuthDone = AuthLogin();
      if (!FAuthDone && auths.find("CRAM-MD5") != std::string::npos) FAuthDone = AuthCram();
      if (!FAuthDone && auths.find("XOAUTH2") != std::string::npos) FAuthDone = AuthXOauth2();
    }
  }
  const std::string size = FindCap("SIZE");
  if (!size.empty()) {
    FESMTPSize = true;
    FMaxSize = StrToIntDef(Copy(size, 6), 0);
  }
  return true;
}

bool TSMTPSend::AuthPlain() {
  const std::string user = Utf8ToCp1252(FUserName);
  const std::string pass = Utf8ToCp1252(FPassword);
  FSock->SendString("AUTH PLAIN " + EncodeBase64(std::string(1, '\0') + user + '\0' + pass) + CRLF);
  return ReadResult() == 235;
}

bool TSMTPSend::AuthLogin() {
  FSock->SendString("AUTH LOGIN" + CRLF);
  if (ReadResult() != 334) return false;
  FSock->SendString(EncodeBase64(Utf8ToCp1252(FUserName)) + CRLF);
  if (ReadResult() != 334) return false;
  FSock->SendString(EncodeBase64(Utf8ToCp1252(FPassword)) + CRLF);
  return ReadResult() == 235;
}

bool TSMTPSend::AuthCram() {
  FSock->SendString("AUTH CRAM-MD5" + CRLF);
  if (ReadResult() != 334) return false;
  const std::string challenge = DecodeBase64(Utf8ToCp1252(Copy(FResultString, 5)));
  const std::string digest = StrToHex(HMAC_MD5(challenge, Utf8ToCp1252(FPassword)));
  FSock->SendString(EncodeBase64(Utf8ToCp1252(FUserName) + " " + digest) + CRLF);
  return ReadResult() == 235;
}

bool TSMTPSend::AuthXOauth2() {
  const std::string token =
      "user=" + Utf8ToCp1252(FUserName) + '\x01' + "auth=Bearer " + Utf8ToCp1252(FPassword) + '\x01' + '\x01';
  FSock->SendString("AUTH XOAUTH2 " + EncodeBase64(token) + CRLF);
  return ReadResult() == 235;
}

bool TSMTPSend::StartTLS() {
  if (FindCap("STARTTLS").empty()) return false;
  SendCommand("STARTTLS");
  // A refusal is a failure: going on in plain text would send the
  // credentials and the message unprotected.
  if (ReadResult() != 220 || FSock->LastError() != 0) return false;
  const TExchangeBound bound(*FSock, FTimeout);
  FSock->SSLDoConnect();
  return FSock->LastError() == 0;
}

bool TSMTPSend::Logout() {
  SendCommand("QUIT");
  const bool result = ReadResult() == 221;
  FSock->CloseSocket();
  return result;
}

bool TSMTPSend::Reset() {
  SendCommand("RSET");
  return ReadResult() / 100 == 2;
}

bool TSMTPSend::NoOp() {
  SendCommand("NOOP");
  return ReadResult() / 100 == 2;
}

bool TSMTPSend::MailFrom(std::string_view Value, int64_t Size) {
  if (HasLineBreakOrNul(Value)) return false;
  std::string command = "MAIL FROM:<" + std::string(Value) + ">";
  if (FESMTPSize && Size > 0) command += " SIZE=" + std::to_string(Size);
  if (!FDeliveryStatusNotification.empty()) command += " RET=FULL";
  SendCommand(command);
  return ReadResult() / 100 == 2;
}

bool TSMTPSend::MailTo(std::string_view Value) {
  if (HasLineBreakOrNul(Value)) return false;
  std::string command = "RCPT TO:<" + std::string(Value) + ">";
  if (!FDeliveryStatusNotification.empty()) {
    std::string words;
    static constexpr std::pair<TDeliveryStatusNotification, std::string_view> notify[] = {
        {dsnSucecess, "SUCCESS"}, {dsnFailure, "FAILURE"}, {dsnDelay, "DELAY"}};
    for (const auto& [dsn, word] : notify) {
      if (!FDeliveryStatusNotification.contains(dsn)) continue;
      if (!words.empty()) words += ',';
      words += word;
    }
    command += " NOTIFY=" + words + " ORCPT=rfc822;" + std::string(Value);
  }
  SendCommand(command);
  return ReadResult() / 100 == 2;
}

bool TSMTPSend::MailData(const TStrings& Value) {
  // The message, however large, is bounded by its progress: a server that
  // takes DATA and then reads nothing, or a byte now and then, ends the
  // send within a few time-outs, while one that reads steadily takes all.
  const TExchangeBound bound(*FSock, FTimeout);
  SendCommand("DATA");
  if (ReadResult() != 354) return false;
  std::string block;
  for (int n = 0; n < Value.Count() && FSock->LastError() == 0; ++n) {
    std::string line = Value.Get(n);
    if (!line.empty() && line[0] == '.') line.insert(0, 1, '.');
    if (!block.empty() && block.size() + line.size() >= DataBlockSize) {
      FSock->SendString(block);
      block.clear();
    }
    block += line + CRLF;
  }
  if (!block.empty() && FSock->LastError() == 0) FSock->SendString(block);
  if (FSock->LastError() != 0) return false;
  FSock->SendString("." + CRLF);
  return ReadResult() / 100 == 2;
}

bool TSMTPSend::Etrn(std::string_view Value) {
  SendCommand("ETRN " + std::string(Value));
  const int code = ReadResult();
  return code >= 250 && code <= 259;
}

bool TSMTPSend::Verify(std::string_view Value) {
  SendCommand("VRFY " + std::string(Value));
  const int code = ReadResult();
  return code >= 250 && code <= 259;
}

std::string TSMTPSend::FindCap(std::string_view Value) const {
  const std::string name = UpperCase(Value);
  for (int n = 0; n < FESMTPcap.Count(); ++n)
    if (UpperCase(FESMTPcap[n]).starts_with(name)) return FESMTPcap[n];
  return {};
}

}  // namespace quil
