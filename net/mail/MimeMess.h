#pragma once
// An Internet message: a header (sender, recipients, subject, date, priority
// and other fields) joined with a MIME part tree. One adder per kind of part
// a message is built from; EncodeMessage gives the text lines the SMTP client
// sends, and DecodeMessage reads such lines back.
//
// Header texts are bytes of the local charset (TargetCharset); encoded words
// in the headers use CharsetCode. Nothing here raises, except the file-open
// error of a "...FromFile" adder.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "foundation/runtime/Types.h"
#include "net/mail/MimeChar.h"
#include "net/mail/MimePart.h"

namespace quil {

enum TMessPriority { MP_unknown, MP_low, MP_normal, MP_high };

class TMessHeader : public TObject {
public:
  TMessHeader();

  // Empties every field but the charsets; no date, unknown priority.
  virtual void Clear();
  // The header lines put at the top of Value, above what it already holds.
  // A date of 0 becomes the current local time first.
  virtual void EncodeHeaders(TStrings& Value);
  // The header lines of Value (up to the first empty line) into the fields;
  // lines no field takes become custom headers.
  void DecodeHeaders(const TStrings& Value);
  // Takes one logical header line; false when no field takes it.
  virtual bool DecodeHeader(std::string_view Value);
  // The value of the first custom header that starts with Value (ignoring
  // case); '' when none.
  std::string FindHeader(std::string_view Value) const;
  // The values of all such headers, in order.
  void FindHeaderList(std::string_view Value, TStrings& HeaderList) const;
  std::string InlineCode(std::string_view Value) const;
  std::string InlineEmail(std::string_view Value) const;
  // The priority a Priority, X-Priority or X-MSMAIL-Priority line gives.
  static TMessPriority ParsePriority(std::string_view Value);

  const std::string& From() const { return FFrom; }
  void SetFrom(std::string_view Value) { FFrom = Value; }
  TStringList& ToList() { return FToList; }
  const TStringList& ToList() const { return FToList; }
  TStringList& CCList() { return FCCList; }
  const TStringList& CCList() const { return FCCList; }
  const std::string& Subject() const { return FSubject; }
  void SetSubject(std::string_view Value) { FSubject = Value; }
  const std::string& Organization() const { return FOrganization; }
  void SetOrganization(std::string_view Value) { FOrganization = Value; }
  TStringList& CustomHeaders() { return FCustomHeaders; }
  const TStringList& CustomHeaders() const { return FCustomHeaders; }
  // 0 means not set.
  TDateTime Date() const { return FDate; }
  void SetDate(TDateTime Value) { FDate = Value; }
  const std::string& XMailer() const { return FXMailer; }
  void SetXMailer(std::string_view Value) { FXMailer = Value; }
  TMimeChar CharsetCode() const { return FCharsetCode; }
  void SetCharsetCode(TMimeChar Value) { FCharsetCode = Value; }
  TMimeChar TargetCharset() const { return FTargetCharset; }
  void SetTargetCharset(TMimeChar Value) { FTargetCharset = Value; }
  const std::string& ReplyTo() const { return FReplyTo; }
  void SetReplyTo(std::string_view Value) { FReplyTo = Value; }
  const std::string& MessageID() const { return FMessageID; }
  void SetMessageID(std::string_view Value) { FMessageID = Value; }
  TMessPriority Priority() const { return FPriority; }
  void SetPriority(TMessPriority Value) { FPriority = Value; }

private:
  std::string FFrom;
  TStringList FToList;
  TStringList FCCList;
  std::string FSubject;
  std::string FOrganization;
  TStringList FCustomHeaders;
  TDateTime FDate = 0;
  std::string FXMailer;
  TMimeChar FCharsetCode;
  TMimeChar FTargetCharset;
  std::string FReplyTo;
  std::string FMessageID;
  TMessPriority FPriority = MP_unknown;
  // The priorities the three priority headers gave while decoding.
  TMessPriority Fpri = MP_unknown;
  TMessPriority Fxpri = MP_unknown;
  TMessPriority Fxmspri = MP_unknown;
};

// Makes the header of a message: TMessHeader or a class derived from it.
using TMessHeaderClass = std::function<std::unique_ptr<TMessHeader>()>;

template <class T>
TMessHeaderClass MessHeaderClass() {
  return [] { return std::make_unique<T>(); };
}

class TMimeMess : public TObject {
public:
  // With a TMessHeader.
  TMimeMess();
  // With a header of the given class.
  static std::unique_ptr<TMimeMess> CreateAltHeaders(const TMessHeaderClass& HeadClass);
  TMimeMess(const TMimeMess&) = delete;
  TMimeMess& operator=(const TMimeMess&) = delete;

  virtual void Clear();

  // Each adder returns the part it made. A PartParent of none means the root
  // part; every part but a bare AddPart is encoded when added.
  TMimePart* AddPart(TMimePart* PartParent);
  TMimePart* AddPartMultipart(std::string_view MultipartType, TMimePart* PartParent);
  // The lines as text of the local charset; the charset that carries them
  // best, quoted-printable.
  TMimePart* AddPartText(const TStrings& Value, TMimePart* PartParent);
  // With the given charset and encoding; Raw leaves the bytes unconverted.
  TMimePart* AddPartTextEx(const TStrings& Value, TMimePart* PartParent, TMimeChar PartCharset, bool Raw,
                           TMimeEncoding PartEncoding);
  // UTF-8, quoted-printable.
  TMimePart* AddPartHTML(const TStrings& Value, TMimePart* PartParent);
  TMimePart* AddPartTextFromFile(const std::string& FileName, TMimePart* PartParent);
  TMimePart* AddPartHTMLFromFile(const std::string& FileName, TMimePart* PartParent);
  // The whole stream as an attachment named FileName (local charset).
  TMimePart* AddPartBinary(TStream& Stream, std::string_view FileName, TMimePart* PartParent);
  TMimePart* AddPartBinaryFromFile(const std::string& FileName, TMimePart* PartParent);
  // The whole stream as an inline file that HTML refers to by Cid.
  TMimePart* AddPartHTMLBinary(TStream& Stream, std::string_view FileName, std::string_view Cid, TMimePart* PartParent);
  TMimePart* AddPartHTMLBinaryFromFile(const std::string& FileName, std::string_view Cid, TMimePart* PartParent);
  // The lines (a whole message) as an embedded message.
  TMimePart* AddPartMess(const TStrings& Value, TMimePart* PartParent);
  TMimePart* AddPartMessFromFile(const std::string& FileName, TMimePart* PartParent);

  // The header and the composed part tree into Lines. The parts must have
  // been encoded before (the adders do it).
  virtual void EncodeMessage();
  // Lines into the header and the part tree.
  virtual void DecodeMessage();
  // The header lines and the body bytes given apart.
  void DecodeMessageBinary(const TStrings& AHeader, TMemoryStream& AData);

  TMimePart& MessagePart() { return *FMessagePart; }
  TStringList& Lines() { return FLines; }
  TMessHeader& Header() { return *FHeader; }

private:
  explicit TMimeMess(std::unique_ptr<TMessHeader> Header);

  std::unique_ptr<TMimePart> FMessagePart;
  TStringList FLines;
  std::unique_ptr<TMessHeader> FHeader;
};

}  // namespace quil
