/*
 * Collects the fields, recipients, bodies and attachments of one e-mail, composes them into a MIME
 * message and sends it over SMTP. Text is held as UTF-8 and converted to the local charset
 * (fIDECharsetCode) as it enters the message object, where the To and CC lists already live.
 * BuildMimeMess fills that object and keeps the composed bytes in fArqMIMe, which SaveToFile
 * writes after a build of its own, SaveToStream writes as they stand, and SendMail measures for
 * the MailFrom size. Errors raised through DoException always leave by an exception, so code after
 * such a call relies on it not returning.
 */
#include "net/mail/QuilMail.h"

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/DateTime.h"
#include "foundation/runtime/FileReading.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/QuilUtilFiles.h"
#include "foundation/util/QuilUtilStrings.h"
#include "foundation/util/SocketUtil.h"

namespace quil {

namespace {

// The name of a file without its folder.
std::string FileNameOnly(std::string_view Path) {
  // Only '/' separates folders: "docs/a.txt" gives "a.txt", a path without a slash is returned
  // whole, and "docs/" gives an empty name.
  const size_t slash = Path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? Path : Path.substr(slash + 1));
}

// '"name" <address>', the address as given.
std::string NamedAddress(std::string_view Name, std::string_view Email) {
  return "\"" + std::string(Name) + "\" <" + std::string(Email) + ">";
}

// The text with CR, LF and NUL written out as \r, \n and \0, so that a
// message naming it stays one line.
std::string WithLineBreaksShown(std::string_view Text) {
  std::string shown;
  shown.reserve(Text.size());
  for (const char c : Text) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  return shown;
}

// Custom header lines that start with Name are dropped, so that a message
// built twice carries the header once.
void RemoveHeader(TStrings& Headers, std::string_view Name) {
  // Runs from the last line down, since a deletion shifts the lines after it and an upward loop
  // would skip one.
  for (int n = Headers.Count() - 1; n >= 0; --n)
    if (StartsText(Name, Headers.Get(n))) Headers.Delete(n);
}

}  // namespace

// --- Attachments -------------------------------------------------------------------

void TMailAttachment::Clear() {
  // The disposition is not reset here; Assign copies it separately.
  FFileName.clear();
  FDescription.clear();
  FStream.Clear();
}

void TMailAttachment::Assign(const TMailAttachment& Source) {
  // Without this check Clear would empty the source before it is copied.
  if (&Source == this) return;
  Clear();
  FFileName = Source.FFileName;
  FDescription = Source.FDescription;
  FStream.WriteBytes(Source.FStream.Bytes());
  // Writing leaves the position at the end, so it is rewound for whoever reads the stream next.
  FStream.SetPosition(0);
  FDisposition = Source.FDisposition;
}

// --- The component --------------------------------------------------------------------

TQuilMail::TQuilMail(TComponent* AOwner)
    : TQuilComponent(AOwner),
      fSMTP(std::make_unique<TSMTPSend>()),
      fMIMEMess(std::make_unique<TMimeMess>()),
      fAttachments(std::make_unique<TMailAttachments>()) {
  // Strict delimiting makes ';' the only separator when delimited text is set, so a space inside a
  // display name does not split an entry.
  fReplyTo.SetDelimiter(';');
  fReplyTo.SetStrictDelimiter(true);
  fBCC.SetDelimiter(';');
  fBCC.SetStrictDelimiter(true);
  fSMTP->Sock().SSL().SSLType = LT_all;
  fMIMEMess->Header().SetPriority(MP_normal);
}

TQuilMail::~TQuilMail() { ClearAttachments(); }

// Used for text that goes into fMIMEMess; FromLocal is the way back, needed when recipients are
// read out of its header lists.
std::string TQuilMail::ToLocal(std::string_view Text) const { return CharsetConversion(Text, UTF_8, fIDECharsetCode); }

std::string TQuilMail::FromLocal(std::string_view Bytes) const {
  return CharsetConversion(Bytes, fIDECharsetCode, UTF_8);
}

std::string TQuilMail::Sender() const {
  // A blank name gives the bare address instead of an empty pair of quotes before it.
  return ToLocal(Trim(fFromName).empty() ? fFrom : NamedAddress(fFromName, fFrom));
}

void TQuilMail::SetAttempts(int Value) {
  if (Value == fAttempts) return;
  fAttempts = static_cast<uint8_t>(Value);
  // The send loops run from 1 to fAttempts, so a zero would skip every try and fail without having
  // contacted the server. The test is on the stored byte, so 256, which wraps to 0, also becomes
  // 1.
  if (fAttempts == 0) fAttempts = 1;
}

void TQuilMail::Clear() {
  // Only the content of a message is emptied. The sender, server settings, charsets and handlers
  // stay for the next mail, and so does fArqMIMe, which keeps the last built message readable
  // through SaveToStream.
  ClearAttachments();
  // The priority is an option of the component, kept in the header.
  const TMessPriority priority = fMIMEMess->Header().Priority();
  fMIMEMess->Clear();
  fMIMEMess->Header().SetPriority(priority);
  fReplyTo.Clear();
  fBCC.Clear();
  fSubject.clear();
  fBody.Clear();
  fAltBody.Clear();
}

void TQuilMail::CheckAddress(std::string_view aEmail) {
  // A line break would end the header line or SMTP command the address is written into. The check
  // returns only for an accepted address, so callers store the value without testing a result.
  if (!HasLineBreakOrNul(aEmail)) return;
  DoException(std::make_exception_ptr(Exception(
      "Endereço de e-mail inválido (contém quebra de linha ou caractere nulo): " + WithLineBreaksShown(aEmail))));
}

void TQuilMail::SetFrom(std::string_view Value) {
  CheckAddress(Value);
  fFrom = Value;
}

void TQuilMail::AddEmailWithDelimitersToList(std::string_view aEmail, TStrings& aList, bool Local) {
  const std::string email = Trim(aEmail);
  // A space as the result means no delimiter was found, and the whole text is one entry. Otherwise
  // the text is cut at the delimiter found: "a;b;" gives "a", "b" and perhaps an empty piece,
  // which the loop drops. The quote character is passed along for quoted names.
  const char32_t delimiter = FindDelimiterInText(email, ";,|");
  std::vector<std::string> pieces;
  if (delimiter == U' ')
    pieces.push_back(email);
  else
    AddDelimitedTextToList(email, delimiter, pieces, U'"');
  for (const std::string& piece : pieces) {
    // An empty piece (a trailing delimiter) is no recipient.
    if (Trim(piece).empty()) continue;
    // Local is true for the To and CC lists, which belong to the message header and hold converted
    // text. Reply-to and BCC entries stay UTF-8 in this component's own lists.
    aList.Add(Local ? ToLocal(piece) : piece);
  }
}

void TQuilMail::AddEmailToList(std::string_view aEmail, std::string_view aName, TStrings& aList, bool Local) {
  CheckAddress(aEmail);
  // Only an address without a name may hold several recipients. With a name, the whole of aEmail
  // goes between the angle brackets as a single entry.
  if (Trim(aName).empty()) {
    AddEmailWithDelimitersToList(aEmail, aList, Local);
    return;
  }
  const std::string entry = NamedAddress(aName, aEmail);
  aList.Add(Local ? ToLocal(entry) : entry);
}

void TQuilMail::AddAddress(std::string_view aEmail, std::string_view aName) {
  AddEmailToList(aEmail, aName, fMIMEMess->Header().ToList(), true);
}

void TQuilMail::AddCC(std::string_view aEmail, std::string_view aName) {
  AddEmailToList(aEmail, aName, fMIMEMess->Header().CCList(), true);
}

void TQuilMail::AddReplyTo(std::string_view aEmail, std::string_view aName) {
  AddEmailToList(aEmail, aName, fReplyTo, false);
}

void TQuilMail::AddBCC(std::string_view aEmail) {
  CheckAddress(aEmail);
  AddEmailWithDelimitersToList(aEmail, fBCC, false);
}

void TQuilMail::AddAttachment(const std::string& aFileName, std::string_view aDescription,
                              TMailAttachmentDisposition aDisposition) {
  // The one look at the file is the reading's: a file that is not there is
  // told as such, any other that cannot be read as the reading tells it.
  TMemoryStream bytes;
  // The file is read into a temporary stream before the attachment is created, so a failed read
  // leaves the list as it was. Only a missing file goes through DoException; other read errors
  // pass straight to the caller.
  try {
    bytes.LoadFromFile(aFileName);
  } catch (const EFNotFound&) {
    DoException(std::make_exception_ptr(Exception("Add Attachment: File not Exists.")));
  }
  TMailAttachment* attachment = fAttachments->New();
  attachment->SetFileName(aFileName);
  attachment->SetDescription(aDescription.empty() ? FileNameOnly(aFileName) : std::string(aDescription));
  attachment->SetDisposition(aDisposition);
  attachment->Stream().WriteBytes(bytes.Bytes());
  attachment->Stream().SetPosition(0);
}

void TQuilMail::AddAttachment(const std::string& aFileName) { AddAttachment(aFileName, "", adInline); }

void TQuilMail::AddAttachment(TStream* aStream, std::string_view aDescription,
                              TMailAttachmentDisposition aDisposition) {
  if (!aStream) DoException(std::make_exception_ptr(Exception("Add Attachment: Access Violation.")));
  std::string description(aDescription);
  // The generated name is the time down to the millisecond: 14:05:09.007 gives "file_140509007".
  // It has no extension from which a MIME type could be found.
  if (Trim(description).empty()) description = "file_" + FormatDateTime("hhnnsszzz", Now());
  // The stream is copied from its start, wherever the caller left its position. The attachment
  // keeps its own bytes and does not hold on to aStream.
  aStream->SetPosition(0);
  TMailAttachment* attachment = fAttachments->New();
  attachment->SetFileName(description);
  attachment->SetDescription(description);
  attachment->SetDisposition(aDisposition);
  attachment->Stream().WriteBytes(aStream->ReadToEnd());
  attachment->Stream().SetPosition(0);
}

void TQuilMail::AddAttachment(TStream* aStream) { AddAttachment(aStream, "", adInline); }

void TQuilMail::ClearAttachments() { fAttachments->Clear(); }

void TQuilMail::MailProcess(TMailStatus Status) {
  if (fOnMailProcess) fOnMailProcess(this, Status);
}

void TQuilMail::DoException(std::exception_ptr E) {
  // Without a handler the error goes to the caller unchanged. With one, the handler may clear
  // throwIt to suppress the original error, but EAbort is thrown instead, so the operation that
  // failed still stops.
  if (!fOnMailException) std::rethrow_exception(E);
  bool throwIt = true;
  try {
    std::rethrow_exception(E);
  } catch (const std::exception& error) {
    fOnMailException(this, error, throwIt);
  }
  if (throwIt) std::rethrow_exception(E);
  throw EAbort();
}

void TQuilMail::SmtpError(const std::string& Msg) {
  // The text is stored and the status reported before DoException, because nothing after that call
  // would run.
  fGetLastSmtpError = Msg;
  MailProcess(pmsError);
  DoException(std::make_exception_ptr(Exception(Msg)));
}

void TQuilMail::BuildMimeMess() {
  // Runs before any field is read, so the handler can still change the subject, bodies or
  // recipients.
  if (fOnBeforeMailProcess) fOnBeforeMailProcess(this);
  MailProcess(pmsStartProcess);
  MailProcess(pmsConfigHeaders);

  TMessHeader& header = fMIMEMess->Header();
  header.SetCharsetCode(fDefaultCharsetCode);
  header.SetTargetCharset(fIDECharsetCode);
  header.SetSubject(ToLocal(fSubject));
  const std::string sender = Sender();
  header.SetFrom(sender);
  if (fReplyTo.Count() > 0) {
    // Each reply-to entry by its address: the header field holds a list.
    std::string replyTo;
    for (int n = 0; n < fReplyTo.Count(); ++n) {
      if (n > 0) replyTo += ", ";
      replyTo += GetEmailAddr(fReplyTo[n]);
    }
    header.SetReplyTo(ToLocal(replyTo));
  }
  TStringList& custom = header.CustomHeaders();
  // Both lines are removed even when no confirmation is wanted, otherwise a request from an
  // earlier build would stay after its option was switched off.
  RemoveHeader(custom, "Disposition-Notification-To:");
  RemoveHeader(custom, "Return-Receipt-To:");
  // Written as the From field is: a name holding a line break or a non-ASCII
  // letter goes out as an encoded word, never as raw header text.
  const std::string encodedSender = header.InlineEmail(sender);
  if (fReadingConfirmation) custom.Insert(0, "Disposition-Notification-To: " + encodedSender);
  if (fDeliveryConfirmation) custom.Insert(0, "Return-Receipt-To: " + encodedSender);
  header.SetXMailer("Halvex - QuilMail");

  MailProcess(pmsAddingMimeParts);
  // With both bodies the tree is alternative(plain, related(html, attachments)), so a reader
  // chooses between the texts and the HTML keeps its images beside it. In the other cases it is a
  // flat mixed(text, attachments). fBody goes out only when fIsHTML is set; plain text comes from
  // fAltBody.
  const bool alternative = fIsHTML && fBody.Count() > 0 && fAltBody.Count() > 0;
  const bool convert = fDefaultCharsetCode != fIDECharsetCode;
  const auto setCharsets = [&](TMimePart* Part) {
    Part->SetCharsetCode(fDefaultCharsetCode);
    Part->SetTargetCharset(fIDECharsetCode);
    Part->SetConvertCharset(convert);
  };
  const auto addText = [&](TMimePart* Parent, const TStrings& Lines, std::string_view Secondary,
                           std::string_view Description) {
    TMimePart* part = fMIMEMess->AddPart(Parent);
    // The body is stored in the local charset because EncodePart converts from the target charset
    // to the part's own. Charsets and encoding must therefore be set before it is called.
    part->DecodedLines().WriteBytes(ToLocal(Lines.Text()));
    part->SetPrimary("text");
    part->SetSecondary(Secondary);
    part->SetDescription(Description);
    part->SetDisposition("inline");
    setCharsets(part);
    part->SetEncodingCode(ME_BASE64);
    part->EncodePart();
    part->EncodePartHeader();
  };

  TMimePart* root = fMIMEMess->AddPartMultipart(alternative ? "alternative" : "mixed", nullptr);
  setCharsets(root);
  TMimePart* parent = root;
  if (fAltBody.Count() > 0) addText(root, fAltBody, "plain", "Message text");
  if (alternative) {
    parent = fMIMEMess->AddPartMultipart("related", root);
    setCharsets(parent);
  }
  if (fIsHTML && fBody.Count() > 0) addText(parent, fBody, "html", "HTML text");

  // Lower-cased once here, since every attachment is searched for in it.
  const std::string body = LowerCase(fBody.Text());
  for (const TMailAttachment* attachment : *fAttachments) {
    TMimePart* part = fMIMEMess->AddPart(parent);
    part->DecodedLines().WriteBytes(attachment->Stream().Bytes());
    part->SetDescription(ToLocal(attachment->Description()));
    part->SetDisposition(attachment->Disposition() == adInline ? "inline" : "attachment");
    // An inline image is recognised by its description after a colon: a body with "cid:logo.png"
    // matches an attachment described as "Logo.png". The content ID keeps the description's own
    // case.
    if (fIsHTML && body.find(":" + LowerCase(attachment->Description())) != std::string::npos)
      part->SetContentID(ToLocal(attachment->Description()));
    const std::string fileName = ToLocal(FileNameOnly(attachment->FileName()));
    part->SetFileName(fileName);
    part->SetEncodingCode(ME_BASE64);
    // Equal charsets and no conversion keep the attachment's bytes as they are, even for a text
    // file.
    part->SetCharsetCode(fIDECharsetCode);
    part->SetTargetCharset(fIDECharsetCode);
    part->SetConvertCharset(false);
    part->MimeTypeFromExt(fileName);
    part->EncodePart();
    part->EncodePartHeader();
  }

  fMIMEMess->EncodeMessage();
  // Replaces the bytes of the previous build, so that SaveToStream and the size given to MailFrom
  // match this message.
  fArqMIMe.Clear();
  fArqMIMe.WriteBytes(fMIMEMess->Lines().Text());
}

void TQuilMail::SaveToFile(const std::string& AFileName) {
  BuildMimeMess();
  // With an empty name the message is only built, which is enough to prepare it for SaveToStream.
  if (!AFileName.empty()) WriteFileReplacing(AFileName, fArqMIMe.Bytes());
}

bool TQuilMail::SaveToStream(TStream& AStream) {
  try {
    // Writes what the last BuildMimeMess left and builds nothing itself. A write error is told as
    // false instead of being raised.
    AStream.WriteBytes(fArqMIMe.Bytes());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TQuilMail::SendMail() {
  std::string errorMsg;
  const auto addErrorMsg = [&errorMsg](const std::string& Text) {
    // Text already contained in the message is not added again, so three tries failing alike give
    // one line.
    if (Trim(Text).empty() || errorMsg.find(Text) != std::string::npos) return;
    if (!errorMsg.empty()) errorMsg += CRLF;
    errorMsg += Text;
  };
  // Each step is tried Attempts times; after the last failed try the step's
  // message and what the failures said are raised.
  const auto step = [&](const std::function<bool()>& Try, std::string_view Failure) {
    // With Attempts at 3, Try runs up to three times and the first success returns. errorMsg is
    // shared by all steps, so a later failure also shows what earlier tries reported.
    for (int attempt = 1; attempt <= fAttempts; ++attempt) {
      if (Try()) return;
      addErrorMsg(fSMTP->ResultString());
    }
    SmtpError(std::string(Failure) + CRLF + errorMsg);
  };

  try {
    BuildMimeMess();
    // Zero leaves the time-outs of the SMTP object unchanged.
    if (fTimeOut > 0) {
      fSMTP->SetTimeout(fTimeOut);
      fSMTP->Sock().SetConnectionTimeout(fTimeOut);
    }

    MailProcess(pmsLoginSMTP);
    if (fSMTP->TargetHost().empty()) SmtpError("SMTP Error: Server not informed");
    bool loggedIn = false;
    // Login has a loop of its own because it also records the socket's error number and text,
    // which tell a failed connection from a refused login.
    for (int attempt = 1; attempt <= fAttempts && !loggedIn; ++attempt) {
      loggedIn = fSMTP->Login();
      if (loggedIn) break;
      addErrorMsg(fSMTP->ResultString());
      addErrorMsg(std::to_string(fSMTP->Sock().LastError()) + " - " + fSMTP->Sock().LastErrorDesc());
    }
    if (!loggedIn) SmtpError("SMTP Error: Unable to Login." + CRLF + errorMsg);

    if (fDeliveryConfirmation) {
      // Can be asked only after the login, when the server has announced its capabilities. The
      // request is set before the envelope, because SMTP carries it on the sender and recipient
      // commands.
      if (fSMTP->FindCap("DSN").empty())
        SmtpError("SMTP Error: The SMTP Server does not support Delivery Status Notification");
      fSMTP->SetDeliveryStatusNotification({dsnSucecess, dsnFailure});
    } else {
      // A request left by an earlier send with confirmation asked for.
      fSMTP->SetDeliveryStatusNotification({});
    }

    MailProcess(pmsStartSends);
    const std::string from = GetEmailAddr(fFrom);
    const int64_t size = static_cast<int64_t>(fArqMIMe.Bytes().size());
    step([&] { return fSMTP->MailFrom(from, size); }, "SMTP Error: Unable to send MailFrom.");

    const auto sendList = [&](const TStrings& List, bool Local, std::string_view Failure) {
      for (int n = 0; n < List.Count(); ++n) {
        // Undoes the conversion made when the entry was added, then takes the bare address out of
        // a '"name" <address>' entry.
        const std::string address = GetEmailAddr(Local ? FromLocal(List.Get(n)) : List.Get(n));
        // A recipient still refused after the last try raises, so the message data is not sent to
        // the others either.
        step([&] { return fSMTP->MailTo(address); }, Failure);
      }
    };
    MailProcess(pmsSendTo);
    sendList(fMIMEMess->Header().ToList(), true, "SMTP Error: Unable to send MailTo.");
    if (fMIMEMess->Header().CCList().Count() > 0) {
      MailProcess(pmsSendCC);
      sendList(fMIMEMess->Header().CCList(), true, "SMTP Error: Unable to send CC list.");
    }
    // BCC recipients appear only here, as envelope recipients; BuildMimeMess writes no header for
    // them.
    if (fBCC.Count() > 0) {
      MailProcess(pmsSendBCC);
      sendList(fBCC, false, "SMTP Error: Unable to send BCC list.");
    }

    MailProcess(pmsSendData);
    step([&] { return fSMTP->MailData(fMIMEMess->Lines()); }, "SMTP Error: Unable to send Mail data.");

    MailProcess(pmsLogoutSMTP);
    step([&] { return fSMTP->Logout(); }, "SMTP Error: Unable to Logout.");

    MailProcess(pmsDone);
    // Called before Clear, so the handler still finds the recipients, subject and attachments of
    // the mail just sent.
    if (fOnAfterMailProcess) fOnAfterMailProcess(this);
  } catch (...) {
    // A failed send empties the message as a successful one does, so a caller who wants to try
    // again must fill it in again.
    Clear();
    throw;
  }
  Clear();
}

void TQuilMail::Send(bool UseThreadNow) {
  // The argument alone decides here; fUseThread is not consulted.
  if (UseThreadNow)
    SendEmailByThread(this);
  else
    SendMail();
}

void TQuilMail::Assign(const TPersistent* Source) {
  const auto* source = dynamic_cast<const TQuilMail*>(Source);
  // A null Source fails the cast too and ends here.
  if (!source) throw Exception("Source must be TQuilMail");
  // Assigning to itself would clear the attachments before they could be copied.
  if (source == this) return;
  SetHost(source->Host());
  SetPort(source->Port());
  SetUsername(source->Username());
  SetPassword(source->Password());
  SetSetSSL(source->SetSSL());
  SetSetTLS(source->SetTLS());
  // The TLS version, the time-out and the delivery notification belong to
  // the send as much as the server does: a copy sent on a thread keeps them.
  SetSSLType(source->SSLType());
  fTimeOut = source->fTimeOut;
  fDeliveryConfirmation = source->fDeliveryConfirmation;
  SetPriority(source->Priority());
  fReadingConfirmation = source->fReadingConfirmation;
  fIsHTML = source->fIsHTML;
  fUseThread = source->fUseThread;
  SetAttempts(source->fAttempts);
  fFrom = source->fFrom;
  fFromName = source->fFromName;
  fSubject = source->fSubject;
  fDefaultCharsetCode = source->fDefaultCharsetCode;
  fIDECharsetCode = source->fIDECharsetCode;
  fOnMailProcess = source->fOnMailProcess;
  fOnMailException = source->fOnMailException;
  fOnAfterMailProcess = source->fOnAfterMailProcess;
  fOnBeforeMailProcess = source->fOnBeforeMailProcess;
  SetTag(source->Tag());
  ClearAttachments();
  // Each attachment is copied with its bytes, so the source may be cleared or destroyed while the
  // copy is being sent.
  for (const TMailAttachment* attachment : *source->fAttachments) fAttachments->New()->Assign(*attachment);
  fAltBody.Assign(source->fAltBody);
  fBody.Assign(source->fBody);
  fReplyTo.Assign(source->fReplyTo);
  fBCC.Assign(source->fBCC);
  // The To and CC lists exist only in the message header, so they are copied from there. The
  // composed parts and fArqMIMe are not copied; the copy builds its own message when it is sent or
  // saved.
  TMessHeader& header = fMIMEMess->Header();
  const TMessHeader& from = source->fMIMEMess->Header();
  header.ToList().Assign(from.ToList());
  header.CCList().Assign(from.CCList());
  header.SetOrganization(from.Organization());
  header.CustomHeaders().Assign(from.CustomHeaders());
  header.SetDate(from.Date());
  header.SetXMailer(from.XMailer());
}

}  // namespace quil
