/*
 * Builds and parses whole mail messages. A message keeps three things in step: its header fields,
 * a tree of parts under one root, and the flat lines of the complete text. To send, a caller fills
 * the fields, adds parts and then calls EncodeMessage, which merges header and root part into the
 * lines. To read, the lines are filled first and DecodeMessage turns them into fields and parts;
 * DecodeMessageBinary does the same from header lines plus a memory block. Each method that adds a
 * part sets its properties first and encodes it last.
 */
#include "net/mail/MimeMess.h"

#include <charconv>

#include "foundation/runtime/Clock.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/mail/MimeInline.h"
#include "net/mail/detail/HeaderLine.h"

namespace quil {

namespace {

using detail::HeaderValue;
using detail::StartsWith;

// The mailer line written when none is set: the library, its language and its
// makers.
constexpr std::string_view DefaultXMailer = "X-mailer: Halvex - C++ sockets and mail library by the Quil developers";

// Header names a message takes from its root part, in the order they follow
// the message's own header lines.
constexpr std::string_view RootPartHeaders[] = {"CONTENT-TYPE", "CONTENT-DESCRIPTION", "CONTENT-DISPOSITION",
                                                "CONTENT-ID", "CONTENT-TRANSFER-ENCODING"};

// Header lines a message takes without storing them: the parts read them.
constexpr std::string_view PartHeaders[] = {"MIME-VERSION:",        "CONTENT-TYPE:", "CONTENT-DESCRIPTION:",
                                            "CONTENT-DISPOSITION:", "CONTENT-ID:",   "CONTENT-TRANSFER-ENCODING:"};

// The addresses of a To or CC value, decoded.
void AddAddresses(std::string_view Value, TMimeChar CP, TStrings& List) {
  while (!Value.empty()) {
    // The split at commas comes before the decoding, so a comma that appears only once an encoded
    // word is decoded does not cut an address. Quotes shield commas too: '"Doe, Jo" <a@b>, c@d'
    // gives two entries.
    const std::string address = InlineDecode(Trim(FetchEx(Value, ",", "\"")), CP);
    if (!address.empty()) List.Add(address);
  }
}

// A text file as lines of the local charset: a file with a UTF-8 byte-order
// mark is converted, any other is taken as Windows-1252 bytes.
void LoadLocalLines(const std::string& FileName, TStrings& Lines) {
  Lines.SetText(Utf8ToCp1252(DecodeText(ReadFileBytes(FileName), TTextEncoding::ANSI)));
}

// The name of a file without its folder, in the local charset.
std::string LocalFileName(const std::string& FileName) {
  // Only '/' separates folders: "/tmp/a.txt" gives "a.txt", and a name without a slash is taken
  // whole.
  const size_t slash = FileName.find_last_of('/');
  return Utf8ToCp1252(slash == std::string::npos ? FileName : FileName.substr(slash + 1));
}

// A text part of the lines, as text of the local charset with a line break
// after every line; charset and encoding are the caller's.
TMimePart* TextPart(TMimePart* Part, const TStrings& Value, std::string_view Secondary, std::string_view Description) {
  Part->DecodedLines().WriteBytes(Value.Text());
  Part->SetPrimary("text");
  Part->SetSecondary(Secondary);
  Part->SetDescription(Description);
  Part->SetDisposition("inline");
  return Part;
}

// A Base64 part of the whole stream, typed by the file name. A file arrives
// as its bytes: typed as text (an XML document, say) it is still not
// converted from the local charset, which would alter every byte that charset
// reads otherwise than the file's own.
TMimePart* FilePart(TMimePart* Part, TStream& Stream, std::string_view FileName) {
  Part->DecodedLines().LoadFromStream(Stream);
  Part->MimeTypeFromExt(FileName);
  Part->SetConvertCharset(false);
  Part->SetFileName(FileName);
  Part->SetEncodingCode(ME_BASE64);
  return Part;
}

// Finishing step of the Add methods. Type, charset, encoding and disposition must be set before
// it, because the body and the header lines are produced here from the part's properties.
TMimePart* Encoded(TMimePart* Part) {
  Part->EncodePart();
  Part->EncodePartHeader();
  return Part;
}

}  // namespace

// --- TMessHeader --------------------------------------------------------------------

TMessHeader::TMessHeader() : FCharsetCode(GetCurCP()), FTargetCharset(GetCurCP()) {}

// Both charsets survive a Clear, which DecodeHeaders relies on: it clears first and then decodes
// into FCharsetCode.
void TMessHeader::Clear() {
  FFrom.clear();
  FToList.Clear();
  FCCList.Clear();
  FSubject.clear();
  FOrganization.clear();
  FCustomHeaders.Clear();
  FDate = 0;
  FXMailer.clear();
  FReplyTo.clear();
  FMessageID.clear();
  FPriority = MP_unknown;
}

// Writes the fields as header lines in front of whatever Value already holds. From, Date,
// MIME-Version and X-mailer are always written; the other lines appear only when their field has
// content, and the priority lines only for high or low.
void TMessHeader::EncodeHeaders(TStrings& Value) {
  // Zero stands for "no date set". The current time is stored in the field, not just written, so
  // encoding the same header again repeats the same date.
  if (FDate == 0) FDate = Now();
  TStringList lines;
  const auto addressList = [this](const TStrings& List) {
    std::string s;
    for (int n = 0; n < List.Count(); ++n) {
      if (n > 0) s += ", ";
      s += InlineEmail(List.Get(n));
    }
    return s;
  };
  lines.Add("From: " + InlineEmail(FFrom));
  if (FToList.Count() > 0) lines.Add("To: " + addressList(FToList));
  if (!FSubject.empty()) lines.Add("Subject: " + InlineCode(FSubject));
  lines.Add("Date: " + Rfc822DateTime(FDate));
  if (FCCList.Count() > 0) lines.Add("CC: " + addressList(FCCList));
  if (!FOrganization.empty()) lines.Add("Organization: " + InlineCode(FOrganization));
  lines.Add("MIME-Version: 1.0 (produced by Halvex)");
  lines.Add(FXMailer.empty() ? std::string(DefaultXMailer) : "X-mailer: " + FXMailer);
  if (!FMessageID.empty()) lines.Add("Message-ID: <" + Trim(FMessageID) + '>');
  if (!FReplyTo.empty()) lines.Add("Reply-To: " + GetEmailAddr(FReplyTo));
  if (FPriority == MP_high) {
    lines.Add("Priority: urgent");
    lines.Add("X-Priority: 1");
    lines.Add("X-MSMAIL-Priority: High");
  } else if (FPriority == MP_low) {
    lines.Add("Priority: non-urgent");
    lines.Add("X-Priority: 5");
    lines.Add("X-MSMAIL-Priority: low");
  }
  // Custom lines go out as they stand, without encoding. Empty ones are skipped, since a blank
  // line would end the header block early.
  for (int n = 0; n < FCustomHeaders.Count(); ++n)
    if (!FCustomHeaders[n].empty()) lines.Add(FCustomHeaders[n]);
  // Inserting line n at index n keeps the order and pushes older content down: two new lines in
  // front of an existing A give L0, L1, A.
  for (int n = 0; n < lines.Count(); ++n) Value.Insert(n, lines[n]);
}

// Replaces all fields with those read from the top of Value, stopping at the first empty header,
// so body lines after the blank line are not looked at.
void TMessHeader::DecodeHeaders(const TStrings& Value) {
  Clear();
  // Clear does not touch these three, so without this reset a priority from an earlier message
  // would carry over.
  Fpri = Fxpri = Fxmspri = MP_unknown;
  int x = 0;
  while (x < Value.Count()) {
    // The loop never moves x itself; it depends on NormalizeHeader advancing x past the lines it
    // has joined into one header.
    const std::string s = NormalizeHeader(Value, x);
    if (s.empty()) break;
    if (!DecodeHeader(s)) FCustomHeaders.Add(s);
  }
  // The three priority headers rank by name, not by their order in the message. With no Priority
  // line, "X-Priority: 1" and "X-MSMail-Priority: low" together give MP_high.
  FPriority = Fpri != MP_unknown ? Fpri : Fxpri != MP_unknown ? Fxpri : Fxmspri;
}

// Stores one unfolded header line in its field. True means the line is dealt with; on false
// DecodeHeaders keeps it as a custom header. A repeated To or CC adds to its list, while a
// repeated single field such as Subject keeps the last value.
bool TMessHeader::DecodeHeader(std::string_view Value) {
  // Names are compared in place: a header line can be as long as the message.
  const auto named = [Value](std::string_view name) { return StartsText(name, Value); };
  const std::string value = HeaderValue(Value);
  if (named("X-MAILER:")) {
    FXMailer = value;
  } else if (named("FROM:")) {
    FFrom = InlineDecode(value, FCharsetCode);
  } else if (named("SUBJECT:")) {
    FSubject = InlineDecode(value, FCharsetCode);
  } else if (named("ORGANIZATION:")) {
    FOrganization = InlineDecode(value, FCharsetCode);
  } else if (named("TO:")) {
    AddAddresses(value, FCharsetCode, FToList);
  } else if (named("CC:")) {
    AddAddresses(value, FCharsetCode, FCCList);
  } else if (named("DATE:")) {
    FDate = DecodeRfcDateTime(value);
  } else if (named("REPLY-TO:")) {
    FReplyTo = InlineDecode(value, FCharsetCode);
  } else if (named("MESSAGE-ID:")) {
    FMessageID = GetEmailAddr(value);
  } else if (named("PRIORITY:")) {
    // The priority branches pass the full line, because ParsePriority extracts the header value
    // itself.
    Fpri = ParsePriority(Value);
  } else if (named("X-PRIORITY:")) {
    Fxpri = ParsePriority(Value);
  } else if (named("X-MSMAIL-PRIORITY:")) {
    Fxmspri = ParsePriority(Value);
  } else {
    // Swallowing these lines keeps them out of the custom headers. Otherwise encoding a decoded
    // message would write them twice, once as custom lines and once from EncodeHeaders or the root
    // part.
    for (std::string_view name : PartHeaders)
      if (named(name)) return true;
    return false;
  }
  return true;
}

// Searches just the custom headers, so a field such as Subject is not found here after decoding.
// The match is by prefix and ignores case: "X-Foo" also hits "X-Foobar: 1", while "X-Foo:" does
// not. The first hit wins, and no hit gives an empty string.
std::string TMessHeader::FindHeader(std::string_view Value) const {
  const std::string name = UpperCase(Value);
  for (int n = 0; n < FCustomHeaders.Count(); ++n)
    if (StartsWith(UpperCase(FCustomHeaders[n]), name)) return HeaderValue(FCustomHeaders[n]);
  return {};
}

void TMessHeader::FindHeaderList(std::string_view Value, TStrings& HeaderList) const {
  HeaderList.Clear();
  const std::string name = UpperCase(Value);
  for (int n = 0; n < FCustomHeaders.Count(); ++n)
    if (StartsWith(UpperCase(FCustomHeaders[n]), name)) HeaderList.Add(HeaderValue(FCustomHeaders[n]));
}

// On encoding, field texts are read as FTargetCharset and written in FCharsetCode. Decoding yields
// FCharsetCode, so fields that were decoded and are then encoded again need the two to be equal,
// as they are after construction.
std::string TMessHeader::InlineCode(std::string_view Value) const {
  return InlineCodeEx2(Value, FTargetCharset, FCharsetCode);
}

std::string TMessHeader::InlineEmail(std::string_view Value) const {
  return InlineEmailEx2(Value, FTargetCharset, FCharsetCode);
}

// Judges only the first word of the value, as a number or as a name: "X-Priority: 2 (High)" leaves
// "2" and gives MP_high.
TMessPriority TMessHeader::ParsePriority(std::string_view Value) {
  const std::string word = SeparateLeft(HeaderValue(Value), " ");
  int number = 0;
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
  // The whole word must be a number. "1st" stops after the digit and falls through to the names
  // below, where it ends as MP_unknown.
  if (!word.empty() && error == std::errc() && end == word.data() + word.size()) {
    switch (number) {
      case 1:
      case 2:
        return MP_high;
      case 3:
        return MP_normal;
      case 4:
      case 5:
        return MP_low;
      default:
        return MP_unknown;
    }
  }
  const std::string w = LowerCase(word);
  if (w == "urgent" || w == "high" || w == "highest") return MP_high;
  if (w == "normal" || w == "medium") return MP_normal;
  if (w == "low" || w == "lowest" || w == "no-priority" || w == "non-urgent") return MP_low;
  return MP_unknown;
}

// --- TMimeMess ----------------------------------------------------------------------

TMimeMess::TMimeMess() : TMimeMess(std::make_unique<TMessHeader>()) {}

// Takes ownership of Header, which must not be null, as the other methods use it unchecked.
TMimeMess::TMimeMess(std::unique_ptr<TMessHeader> Header)
    : FMessagePart(std::make_unique<TMimePart>()), FHeader(std::move(Header)) {}

// An empty factory, or one that returns null, falls back to the plain header class.
std::unique_ptr<TMimeMess> TMimeMess::CreateAltHeaders(const TMessHeaderClass& HeadClass) {
  std::unique_ptr<TMessHeader> header = HeadClass ? HeadClass() : nullptr;
  if (!header) header = std::make_unique<TMessHeader>();
  return std::unique_ptr<TMimeMess>(new TMimeMess(std::move(header)));
}

void TMimeMess::Clear() {
  FMessagePart->Clear();
  FLines.Clear();
  FHeader->Clear();
}

// Without a parent the root part itself is cleared and reused, so a second call with null discards
// what the first one built. A message with several parts therefore starts with AddPartMultipart on
// null and passes the part it returns as parent.
TMimePart* TMimeMess::AddPart(TMimePart* PartParent) {
  TMimePart* part = PartParent ? PartParent->AddSubPart() : FMessagePart.get();
  part->Clear();
  return part;
}

TMimePart* TMimeMess::AddPartMultipart(std::string_view MultipartType, TMimePart* PartParent) {
  TMimePart* part = AddPart(PartParent);
  part->SetPrimary("Multipart");
  part->SetSecondary(MultipartType);
  part->SetDescription("Multipart message");
  part->SetBoundary(GenerateBoundary());
  // Only the header is encoded, after the boundary is set. The body of a multipart consists of its
  // subparts, which are joined when EncodeMessage composes the tree.
  part->EncodePartHeader();
  return part;
}

TMimePart* TMimeMess::AddPartText(const TStrings& Value, TMimePart* PartParent) {
  TMimePart* part = TextPart(AddPart(PartParent), Value, "plain", "Message text");
  // The text is judged by its first 1024 bytes. Plain ASCII gets ISO_8859_1, the first candidate
  // that survives the round trip; AddPartTextEx lets the caller name the charset instead.
  part->SetCharsetCode(IdealCharsetCoding(Value.Text(), part->TargetCharset(), IdealCharsets));
  part->SetEncodingCode(ME_QUOTED_PRINTABLE);
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartTextEx(const TStrings& Value, TMimePart* PartParent, TMimeChar PartCharset, bool Raw,
                                    TMimeEncoding PartEncoding) {
  TMimePart* part = TextPart(AddPart(PartParent), Value, "plain", "Message text");
  part->SetCharsetCode(PartCharset);
  part->SetEncodingCode(PartEncoding);
  // Raw means the lines are already bytes of PartCharset, so they must not be converted a second
  // time.
  part->SetConvertCharset(!Raw);
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartHTML(const TStrings& Value, TMimePart* PartParent) {
  TMimePart* part = TextPart(AddPart(PartParent), Value, "html", "HTML text");
  part->SetCharsetCode(UTF_8);
  part->SetEncodingCode(ME_QUOTED_PRINTABLE);
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartTextFromFile(const std::string& FileName, TMimePart* PartParent) {
  TStringList lines;
  LoadLocalLines(FileName, lines);
  return AddPartText(lines, PartParent);
}

TMimePart* TMimeMess::AddPartHTMLFromFile(const std::string& FileName, TMimePart* PartParent) {
  TStringList lines;
  LoadLocalLines(FileName, lines);
  return AddPartHTML(lines, PartParent);
}

TMimePart* TMimeMess::AddPartBinary(TStream& Stream, std::string_view FileName, TMimePart* PartParent) {
  TMimePart* part = FilePart(AddPart(PartParent), Stream, FileName);
  part->SetDescription("Attached file: " + std::string(FileName));
  part->SetDisposition("attachment");
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartBinaryFromFile(const std::string& FileName, TMimePart* PartParent) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  return AddPartBinary(stream, LocalFileName(FileName), PartParent);
}

// Cid is the name under which the HTML part refers to this one, as in src="cid:logo".
TMimePart* TMimeMess::AddPartHTMLBinary(TStream& Stream, std::string_view FileName, std::string_view Cid,
                                        TMimePart* PartParent) {
  TMimePart* part = FilePart(AddPart(PartParent), Stream, FileName);
  part->SetDescription("Included file: " + std::string(FileName));
  part->SetDisposition("inline");
  part->SetContentID(Cid);
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartHTMLBinaryFromFile(const std::string& FileName, std::string_view Cid,
                                                TMimePart* PartParent) {
  TMemoryStream stream;
  stream.LoadFromFile(FileName);
  return AddPartHTMLBinary(stream, LocalFileName(FileName), Cid, PartParent);
}

TMimePart* TMimeMess::AddPartMess(const TStrings& Value, TMimePart* PartParent) {
  TMimePart* part = AddPart(PartParent);
  // The embedded message becomes a child of the message/rfc822 part and is parsed at once, so its
  // own parts can be reached in the tree.
  TMimePart* message = part->AddSubPart();
  message->Lines().AddStrings(Value);
  message->DecomposeParts();
  part->SetPrimary("message");
  part->SetSecondary("rfc822");
  part->SetDescription("E-mail Message");
  return Encoded(part);
}

TMimePart* TMimeMess::AddPartMessFromFile(const std::string& FileName, TMimePart* PartParent) {
  TStringList lines;
  LoadLocalLines(FileName, lines);
  return AddPartMess(lines, PartParent);
}

// Rebuilds FLines from the header fields and the part tree. Changes made to either afterwards show
// up in FLines only after another call.
void TMimeMess::EncodeMessage() {
  TStringList lines;
  FHeader->EncodeHeaders(lines);
  // This is a reference to the very list the Assign below overwrites, so the content headers have
  // to be collected first. Root headers outside the five names are dropped.
  const TStringList& partHeaders = FMessagePart->Headers();
  for (std::string_view name : RootPartHeaders) {
    const int x = IndexByBegin(name, partHeaders);
    if (x >= 0) lines.Add(partHeaders[x]);
  }
  FMessagePart->Headers().Assign(lines);
  FMessagePart->ComposeParts();
  FLines.Assign(FMessagePart->Lines());
}

// Expects the complete message in FLines. Header fields and parts are both read from those lines.
void TMimeMess::DecodeMessage() {
  FHeader->Clear();
  FHeader->DecodeHeaders(FLines);
  // The root part takes the lines in a buffer the parsed tree shares.
  FMessagePart->ShareLines(FLines);
  FMessagePart->DecomposeParts();
}

// Here FLines receives only the header lines; the body is parsed straight from the memory of
// AData, from its first byte up to Size.
void TMimeMess::DecodeMessageBinary(const TStrings& AHeader, TMemoryStream& AData) {
  FHeader->Clear();
  FLines.Assign(AHeader);
  FHeader->DecodeHeaders(HeaderBlock(FLines));
  const char* data = AData.Memory();
  FMessagePart->DecomposePartsBinary(AHeader, data, data + AData.Size());
}

}  // namespace quil
