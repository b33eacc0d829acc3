#pragma once
// The library's mail component: sender, recipients, subject, an HTML body, a
// plain-text body and attachments become a MIME message of a fixed layout,
// sent over SMTP with a number of attempts per protocol step. Every step is
// reported to OnMailProcess, and every failure of a send becomes one
// exception whose message starts with "SMTP Error: " (an OnMailException
// handler may keep it from being raised). A send can also run on a worker
// thread, on a private copy of the component.
//
// Texts (addresses, names, subject, bodies, credentials) are native text.
// They are held for the message in the local charset IDECharset names
// (Windows-1252 unless set): characters it lacks become '?'.
//
// Thread rule: one thread at a time per component. Threaded sends run one at
// a time in the process; their events reach the handlers on the main thread
// (MainThread.h), and every send still running when the process ends is
// waited for.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/util/QuilBase.h"
#include "net/mail/MailAttachment.h"
#include "net/mail/MimeChar.h"
#include "net/mail/MimeMess.h"
#include "net/mail/SmtpSend.h"

namespace quil {

enum class TMailStatus {
  pmsStartProcess,
  pmsConfigHeaders,
  pmsAddingMimeParts,
  pmsLoginSMTP,
  pmsStartSends,
  pmsSendTo,
  pmsSendCC,
  pmsSendBCC,
  pmsSendReplyTo,  // never reported: reply-to addresses are no recipients
  pmsSendData,
  pmsLogoutSMTP,
  pmsDone,
  pmsError,
};
using enum TMailStatus;

// Sender is the component that sends (on a thread: its copy).
using TMailProcessEvent = std::function<void(TObject* Sender, TMailStatus Status)>;
// A handler that clears ThrowIt keeps the exception from being raised; the
// operation then ends with EAbort, which nobody reports.
using TMailExceptionEvent = std::function<void(TObject* Sender, const std::exception& E, bool& ThrowIt)>;
using TMailNotifyEvent = std::function<void(TObject* Sender)>;

class TQuilMailThread;

class TQuilMail : public TQuilComponent {
public:
  explicit TQuilMail(TComponent* AOwner = nullptr);
  ~TQuilMail() override;

  // Copies everything a send needs from another TQuilMail: server, options,
  // sender, texts, recipients, attachments (as copies), header fields and
  // event handlers.
  void Assign(const TPersistent* Source) override;

  // Empties the attachments, the message with its header (recipients,
  // custom headers, date), the reply-to and blind-copy lists, the subject
  // and both bodies. Sender, server and options stay.
  void Clear();

  // With a name that is not blank, one entry '"name" <address>'; without
  // one, each address of a text that joins several with ';', ',' or '|'.
  // An address text holding a line break or NUL is refused whole (raised as
  // the attachment errors are) and nothing of it is added.
  void AddAddress(std::string_view aEmail, std::string_view aName = "");
  void AddCC(std::string_view aEmail, std::string_view aName = "");
  void AddReplyTo(std::string_view aEmail, std::string_view aName = "");
  void AddBCC(std::string_view aEmail);

  // The file's bytes are read at once; the description defaults to the
  // file's name without its folder. A missing file raises.
  void AddAttachment(const std::string& aFileName, std::string_view aDescription,
                     TMailAttachmentDisposition aDisposition);
  void AddAttachment(const std::string& aFileName);
  // Every byte of the stream (from its start). A blank description becomes
  // "file_" and the time of day; no stream raises.
  void AddAttachment(TStream* aStream, std::string_view aDescription, TMailAttachmentDisposition aDisposition);
  void AddAttachment(TStream* aStream);
  void ClearAttachments();

  // Sends in the caller's thread, or on a worker thread with UseThreadNow
  // (the caller returns at once and hears of the send only through the
  // events).
  void Send(bool UseThreadNow);
  void Send() { Send(fUseThread); }

  // The message as it would be sent, kept as bytes.
  void BuildMimeMess();
  // Builds the message and writes it to the file (replaced whole); an empty
  // name writes nothing.
  void SaveToFile(const std::string& AFileName);
  // The last built message (nothing is built here); false when writing fails.
  bool SaveToStream(TStream& AStream);

  // --- Properties ---
  TSMTPSend& SMTP() { return *fSMTP; }
  TMimeMess& MIMEMess() { return *fMIMEMess; }
  bool ReadingConfirmation() const { return fReadingConfirmation; }
  void SetReadingConfirmation(bool Value) { fReadingConfirmation = Value; }
  bool DeliveryConfirmation() const { return fDeliveryConfirmation; }
  void SetDeliveryConfirmation(bool Value) { fDeliveryConfirmation = Value; }
  bool IsHTML() const { return fIsHTML; }
  void SetIsHTML(bool Value) { fIsHTML = Value; }
  uint8_t Attempts() const { return fAttempts; }
  // Taken as a byte (modulo 256); 0 becomes 1.
  void SetAttempts(int Value);
  const std::string& From() const { return fFrom; }
  // Refused as the recipients' addresses are; the sender then stays.
  void SetFrom(std::string_view Value);
  const std::string& FromName() const { return fFromName; }
  void SetFromName(std::string_view Value) { fFromName = Value; }
  const std::string& Subject() const { return fSubject; }
  void SetSubject(std::string_view Value) { fSubject = Value; }
  TStringList& Body() { return fBody; }
  TStringList& AltBody() { return fAltBody; }
  TMailAttachments& Attachments() { return *fAttachments; }
  TStringList& ReplyTo() { return fReplyTo; }
  TStringList& BCC() { return fBCC; }
  int TimeOut() const { return fTimeOut; }
  void SetTimeOut(int Value) { fTimeOut = Value; }
  bool UseThread() const { return fUseThread; }
  void SetUseThread(bool Value) { fUseThread = Value; }
  TMimeChar DefaultCharset() const { return fDefaultCharsetCode; }
  void SetDefaultCharset(TMimeChar Value) { fDefaultCharsetCode = Value; }
  TMimeChar IDECharset() const { return fIDECharsetCode; }
  void SetIDECharset(TMimeChar Value) { fIDECharsetCode = Value; }
  const std::string& GetLastSmtpError() const { return fGetLastSmtpError; }

  const std::string& Host() const { return fSMTP->TargetHost(); }
  void SetHost(std::string Value) { fSMTP->SetTargetHost(std::move(Value)); }
  const std::string& Port() const { return fSMTP->TargetPort(); }
  void SetPort(std::string Value) { fSMTP->SetTargetPort(std::move(Value)); }
  const std::string& Username() const { return fSMTP->UserName(); }
  void SetUsername(std::string Value) { fSMTP->SetUserName(std::move(Value)); }
  const std::string& Password() const { return fSMTP->Password(); }
  void SetPassword(std::string Value) { fSMTP->SetPassword(std::move(Value)); }
  // Implicit TLS right after connecting.
  bool SetSSL() const { return fSMTP->FullSSL(); }
  void SetSetSSL(bool Value) { fSMTP->SetFullSSL(Value); }
  // STARTTLS when the server offers it.
  bool SetTLS() const { return fSMTP->AutoTLS(); }
  void SetSetTLS(bool Value) { fSMTP->SetAutoTLS(Value); }
  TSSLType SSLType() const { return fSMTP->Sock().SSL().SSLType; }
  void SetSSLType(TSSLType Value) { fSMTP->Sock().SSL().SSLType = Value; }
  TMessPriority Priority() const { return fMIMEMess->Header().Priority(); }
  void SetPriority(TMessPriority Value) { fMIMEMess->Header().SetPriority(Value); }

  const TMailProcessEvent& OnMailProcess() const { return fOnMailProcess; }
  void SetOnMailProcess(TMailProcessEvent Value) { fOnMailProcess = std::move(Value); }
  const TMailExceptionEvent& OnMailException() const { return fOnMailException; }
  void SetOnMailException(TMailExceptionEvent Value) { fOnMailException = std::move(Value); }
  const TMailNotifyEvent& OnAfterMailProcess() const { return fOnAfterMailProcess; }
  void SetOnAfterMailProcess(TMailNotifyEvent Value) { fOnAfterMailProcess = std::move(Value); }
  const TMailNotifyEvent& OnBeforeMailProcess() const { return fOnBeforeMailProcess; }
  void SetOnBeforeMailProcess(TMailNotifyEvent Value) { fOnBeforeMailProcess = std::move(Value); }

private:
  friend class TQuilMailThread;

  // The whole send: build, login, envelope, data, logout; the component is
  // cleared at the end, whatever happened.
  void SendMail();
  // Records Msg as the last error, reports pmsError and raises it.
  [[noreturn]] void SmtpError(const std::string& Msg);
  // Raises E, unless the OnMailException handler clears ThrowIt: then EAbort.
  [[noreturn]] void DoException(std::exception_ptr E);
  void MailProcess(TMailStatus Status);
  // Raises the refusal of an address that would break the envelope or the
  // header into lines of its own.
  void CheckAddress(std::string_view aEmail);
  // Adds each address of a text that may join several (see AddAddress).
  void AddEmailWithDelimitersToList(std::string_view aEmail, TStrings& aList, bool Local);
  // The named entry, or each address of the text; Local: in the message's
  // charset (the header's lists).
  void AddEmailToList(std::string_view aEmail, std::string_view aName, TStrings& aList, bool Local);
  // Native text in the local charset of the message, and back.
  std::string ToLocal(std::string_view Text) const;
  std::string FromLocal(std::string_view Bytes) const;
  // The sender as the header shows it (local charset).
  std::string Sender() const;

  std::unique_ptr<TSMTPSend> fSMTP;
  std::unique_ptr<TMimeMess> fMIMEMess;
  TMemoryStream fArqMIMe;
  bool fReadingConfirmation = false;
  bool fDeliveryConfirmation = false;
  TMailProcessEvent fOnMailProcess;
  TMailExceptionEvent fOnMailException;
  bool fIsHTML = false;
  uint8_t fAttempts = 3;
  std::string fFrom;
  std::string fFromName;
  std::string fSubject;
  TStringList fBody;
  TStringList fAltBody;
  std::unique_ptr<TMailAttachments> fAttachments;
  TStringList fReplyTo;
  TStringList fBCC;
  int fTimeOut = 0;
  bool fUseThread = false;
  TMimeChar fDefaultCharsetCode = UTF_8;
  TMimeChar fIDECharsetCode = CP1252;
  TMailNotifyEvent fOnAfterMailProcess;
  TMailNotifyEvent fOnBeforeMailProcess;
  std::string fGetLastSmtpError;
};

// Sends a copy of MailToClone on a worker thread and returns at once; the
// caller's component keeps its message. The send raises nothing: its errors
// reach the program through OnMailException only.
void SendEmailByThread(TQuilMail* MailToClone);

// Waits until every threaded send started so far has ended. Never call it
// from an event handler of a threaded send, nor from the main thread while a
// send may still wait on a dispatcher that only this thread pumps.
void WaitForMailThreads();

}  // namespace quil
