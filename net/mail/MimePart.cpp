/*
 * Turns a tree of MIME parts into message lines and back; each part owns its sub-parts. For
 * writing, EncodePart makes FPartBody from the bytes in FDecodedLines, EncodePartHeader makes
 * FHeaders, and ComposeParts then joins both recursively into FLines. For reading, DecomposeParts
 * (lines) or DecomposePartsBinary (raw bytes) fills the headers, bodies and sub-parts, and
 * DecodePart, called afterwards on a single part, puts its content into FDecodedLines. Parts
 * parsed from lines share one buffer through spans until OwnLines copies a part's lines out.
 * FBinaryDecomposer records which reader ran, because DecodePart joins the body entries
 * differently for each.
 */
#include "net/mail/MimePart.h"

#include <cstdio>
#include <mutex>
#include <random>
#include <utility>

#include "foundation/codecs/Codecs.h"
#include "foundation/runtime/Cp1252.h"
#include "foundation/runtime/Utf8.h"
#include "foundation/util/SocketUtil.h"
#include "net/mail/MimeInline.h"
#include "net/mail/detail/HeaderLine.h"

namespace quil {

// clang-format off
const std::array<TMimeTypeRow, 89> MimeType = {{
    {"HTML", "text", "html"},
    {"HTM", "text", "html"},
    {"SHTML", "text", "html"},
    {"CSS", "text", "css"},
    {"XML", "text", "xml"},
    {"JS", "application", "x-javascript"},
    {"ATOM", "application", "atom+xml"},
    {"RSS", "application", "rss+xml"},
    {"MML", "text", "mathml"},
    {"TXT", "text", "plain"},
    {"JAD", "text", "vnd.sun.j2me.app-descriptor"},
    {"WML", "text", "vnd.wap.wml"},
    {"HTC", "text", "x-component"},
    {"WBMP", "image", "vnd.wap.wbmp"},
    {"ICO", "image", "x-icon"},
    {"JNG", "image", "x-jng"},
    {"SVG", "image", "svg+xml"},
    {"JAR", "application", "java-archive"},
    {"WAR", "application", "java-archive"},
    {"EAR", "application", "java-archive"},
    {"HQX", "application", "mac-binhex40"},
    {"EPS", "application", "postscript"},
    {"AI", "application", "postscript"},
    {"DOC", "application", "MSWord"},
    {"DOCX", "application", "vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"DOTX", "application", "vnd.openxmlformats-officedocument.wordprocessingml.template"},
    {"XLS", "application", "vnd.ms-excel"},
    {"XLAM", "application", "vnd.ms-excel.addin.macroEnabled.12"},
    {"XLSB", "application", "vnd.ms-excel.sheet.binary.macroEnabled.12"},
    {"XLSX", "application", "vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"XLTX", "application", "vnd.openxmlformats-officedocument.spreadsheetml.template"},
    {"PPT", "application", "vnd.ms-powerpoint"},
    {"PPTX", "application", "vnd.openxmlformats-officedocument.presentationml.presentation"},
    {"PPSX", "application", "vnd.openxmlformats-officedocument.presentationml.slideshow"},
    {"POTX", "application", "vnd.openxmlformats-officedocument.presentationml.template"},
    {"WMLC", "application", "vnd.wap.wmlc"},
    {"XHTML", "application", "vnd.wap.xhtml+xml"},
    {"KML", "application", "vnd.google-earth.kml+xml"},
    {"KMZ", "application", "vnd.google-earth.kmz"},
    {"7Z", "application", "x-7z-compressed"},
    {"TAR.GZ", "application", "x-tar"},
    {"TGZ", "application", "x-tar"},
    {"GZ", "application", "x-gzip"},
    {"BZ2", "application", "x-bzip2"},
    {"CCO", "application", "x-cocoa"},
    {"JARDIFF", "application", "x-java-archive-diff"},
    {"JNLP", "application", "x-java-jnlp-file"},
    {"RUN", "application", "x-makeself"},
    {"PL", "application", "x-perl"},
    {"PM", "application", "x-perl"},
    {"PRC", "application", "x-pilot"},
    {"PDB", "application", "x-pilot"},
    {"RAR", "application", "x-rar-compressed"},
    {"RPM", "application", "x-redhat-package-manager"},
    {"SEA", "application", "x-sea"},
    {"SWF", "application", "x-shockwave-flash"},
    {"SIT", "application", "x-stuffit"},
    {"TCL", "application", "x-tcl"},
    {"TK", "application", "x-tcl"},
    {"DER", "application", "x-x509-ca-cert"},
    {"PEM", "application", "x-x509-ca-cert"},
    {"CRT", "application", "x-x509-ca-cert"},
    {"XPI", "application", "x-xpinstall"},
    {"DTD", "application", "xml-dtd"},
    {"AU", "audio", "basic"},
    {"AVI", "video", "x-msvideo"},
    {"BMP", "image", "x-ms-bmp"},
    {"EPS", "application", "Postscript"},
    {"GIF", "image", "GIF"},
    {"JPEG", "image", "JPEG"},
    {"JPG", "image", "JPEG"},
    {"MID", "audio", "midi"},
    {"MOV", "video", "quicktime"},
    {"MPEG", "video", "MPEG"},
    {"MPG", "video", "MPEG"},
    {"MP2", "audio", "mpeg"},
    {"MP3", "audio", "mpeg"},
    {"PDF", "application", "PDF"},
    {"PNG", "image", "PNG"},
    {"PS", "application", "Postscript"},
    {"QT", "video", "quicktime"},
    {"RA", "audio", "x-realaudio"},
    {"RTF", "application", "RTF"},
    {"SND", "audio", "basic"},
    {"TIF", "image", "TIFF"},
    {"TIFF", "image", "TIFF"},
    {"WAV", "audio", "x-wav"},
    {"WPD", "application", "Wordperfect5.1"},
    {"ZIP", "application", "ZIP"},
}};
// clang-format on

namespace {

using detail::HeaderValue;
using detail::StartsWith;

// A full piece of this many bytes makes a Base64 line of 72 characters.
constexpr size_t Base64LineBytes = 54;
// How far into an HTML body a charset declaration is looked for when it has
// no head.
constexpr size_t HtmlDeclarationWindow = 2048;

// All the lines of a list, in a buffer of their own; Closed ends them with
// an empty line, as a header block, when they do not end with one. A list
// that keeps its lines gives them without a copy.
template <class TLines>
detail::TMimeLineSpan SpanOf(const TLines& Lines, bool Closed = false) {
  auto buffer = std::make_shared<detail::TMimeLineBuffer>();
  size_t total = 0;
  for (int n = 0; n < Lines.Count(); ++n) total += Lines[n].size();
  buffer->Bytes.reserve(total);
  // Room for one offset per line, plus a possible closing empty line and the end offset.
  buffer->Starts.reserve(static_cast<size_t>(Lines.Count()) + 2);
  for (int n = 0; n < Lines.Count(); ++n) {
    buffer->Starts.push_back(buffer->Bytes.size());
    buffer->Bytes += std::string_view(Lines[n]);
  }
  int count = Lines.Count();
  // The last start equals the buffer size only when the last line is empty, so this tests for a
  // missing empty line without reading the list again.
  if (Closed && (count == 0 || buffer->Starts.back() != buffer->Bytes.size())) {
    buffer->Starts.push_back(buffer->Bytes.size());
    ++count;
  }
  buffer->Starts.push_back(buffer->Bytes.size());
  return {std::move(buffer), 0, count, false};
}

// The last path component of a file name, whichever separator it uses.
std::string_view LastPathComponent(std::string_view Value) {
  const size_t at = Value.find_last_of("/\\");
  return at == std::string_view::npos ? Value : Value.substr(at + 1);
}

// 1-based position of the last Sub that ends at or before byte From; 0 when
// none. Header and quoted-printable lines are bytes, not UTF-8 text.
size_t LastEndingAt(std::string_view Sub, std::string_view Value, int From) {
  // Compared as int before the casts below, so a negative From gives 0 instead of turning into a
  // huge size.
  if (From < static_cast<int>(Sub.size())) return 0;
  const size_t limit = std::min(static_cast<size_t>(From), Value.size());
  if (limit < Sub.size()) return 0;
  // rfind takes the last allowed start, so the length of Sub comes off the limit. For "; " in "a;
  // b; c" with From 4 the search starts at index 2 and finds index 1, giving 2; the later match
  // ends at byte 6 and is too far.
  const size_t at = Value.rfind(Sub, limit - Sub.size());
  return at == std::string_view::npos ? 0 : at + 1;
}

// Whether an HTML text (upper case) declares its charset in a meta element.
bool DeclaresContentType(std::string_view Upper) {
  // Quotes and blanks are dropped before the search, so HTTP-EQUIV="CONTENT-TYPE" and HTTP-EQUIV =
  // CONTENT-TYPE both match one pattern.
  const auto declared = [](std::string_view Text) {
    std::string packed;
    packed.reserve(Text.size());
    for (char c : Text)
      if (c != '"' && c != ' ') packed += c;
    return packed.find("HTTP-EQUIV=CONTENT-TYPE") != std::string::npos;
  };
  // The head is searched whole, however long it is. When it has no declaration, the start of the
  // text is still tried below.
  if (const size_t end = Upper.find("</HEAD>"); end != std::string_view::npos) {
    std::string_view head = Upper.substr(0, end);
    if (const size_t start = head.find("<HEAD>"); start != std::string_view::npos) head.remove_prefix(start + 6);
    if (declared(head)) return true;
  }
  return declared(Upper.substr(0, HtmlDeclarationWindow));
}

// The buffer scanners give lines as text read in Windows-1252; a part keeps
// its lines as the bytes they were.
void LinesToBytes(TStrings& Lines) {
  for (int n = 0; n < Lines.Count(); ++n) Lines.Put(n, Utf8ToCp1252(Lines.Get(n)));
}

}  // namespace

namespace detail {

// Index is not checked: it must be from 0 to one below the number of lines. The view points into
// Bytes and is good only as long as the buffer lives.
std::string_view TMimeLineBuffer::Line(int Index) const {
  const auto n = static_cast<size_t>(Index);
  return std::string_view(Bytes).substr(Starts[n], Starts[n + 1] - Starts[n]);
}

std::string_view TMimeLineSpan::Line(int Index) const {
  const std::string_view line = Buffer->Line(Begin + Index);
  return TrimmedRight ? TrimRightView(line) : line;
}

// From and To count from this span's own start, and To is one past the last line. Right-trimming
// is inherited: once a span has it, the spans cut from it have it too.
TMimeLineSpan TMimeLineSpan::Sub(int From, int To, bool TrimRight) const {
  return {Buffer, Begin + From, Begin + To, TrimmedRight || TrimRight};
}

}  // namespace detail

TMimePart::TMimePart() : FDefaultCharset(GetIDFromCP(GetCurCP())), FTargetCharset(GetCurCP()) {}

TMimePart::~TMimePart() { ClearSubParts(); }

// Leaves the part's own lines, shared lines, default charset, nesting levels, line limit and walk
// handler as they are. ParseLines and DecomposePartsBinary call this first and depend on the
// nesting levels staying, as they bound the parsing.
void TMimePart::Clear() {
  FPrimary.clear();
  FEncoding.clear();
  FCharset.clear();
  FPrimaryCode = MP_TEXT;
  FEncodingCode = ME_7BIT;
  FCharsetCode = ISO_8859_1;
  FTargetCharset = GetCurCP();
  FSecondary.clear();
  FDisposition.clear();
  FContentID.clear();
  FDescription.clear();
  FBoundary.clear();
  FFileName.clear();
  FPartBody.Clear();
  FHeaders.Clear();
  FPrePart.Clear();
  FPostPart.Clear();
  FDecodedLines.Clear();
  FAttachInside = false;
  FConvertCharset = true;
  FForcedHTMLConvert = false;
  ClearSubParts();
}

// Copies one part without its sub-parts; AssignSubParts adds those. The decoded bytes, the nesting
// levels and the walk handler of the target stay its own.
void TMimePart::Assign(const TMimePart& Value) {
  SetPrimary(Value.FPrimary);
  SetEncoding(Value.FEncoding);
  SetCharset(Value.FCharset);
  FDefaultCharset = Value.FDefaultCharset;
  // The codes are copied after the setters have derived them from the texts, since the two can
  // differ. A cleared part has an empty primary text with the code MP_TEXT, while SetPrimary alone
  // makes MP_BINARY of an empty text.
  FPrimaryCode = Value.FPrimaryCode;
  FEncodingCode = Value.FEncodingCode;
  FCharsetCode = Value.FCharsetCode;
  FTargetCharset = Value.FTargetCharset;
  FSecondary = Value.FSecondary;
  FDescription = Value.FDescription;
  FDisposition = Value.FDisposition;
  FContentID = Value.FContentID;
  FBoundary = Value.FBoundary;
  FFileName = Value.FFileName;
  // Lines still in a parsed tree's buffer are shared, not copied.
  FLines.Assign(Value.FLines);
  FSharedLines = Value.FSharedLines;
  FPartBody.Assign(Value.FPartBody);
  FHeaders.Assign(Value.FHeaders);
  FPrePart.Assign(Value.FPrePart);
  FPostPart.Assign(Value.FPostPart);
  FMaxLineLength = Value.FMaxLineLength;
  FAttachInside = Value.FAttachInside;
  FConvertCharset = Value.FConvertCharset;
}

// Copies go after the sub-parts the target already has, so clear those first when it should hold
// just the copy. Nesting levels are set anew by AddSubPart, counted from the target and not taken
// from Value.
void TMimePart::AssignSubParts(const TMimePart& Value) {
  Assign(Value);
  for (const auto& sub : Value.FSubParts) AddSubPart()->AssignSubParts(*sub);
}

// The parent owns the new part, and the returned pointer lasts until that part is deleted or the
// parent is cleared or destroyed. Further additions do not move it, because the list holds
// pointers. The nesting limit is not checked here: a caller that must respect it asks CanSubPart
// or CanParseSubPart first.
TMimePart* TMimePart::AddSubPart() {
  auto part = std::make_unique<TMimePart>();
  part->FDefaultCharset = FDefaultCharset;
  part->FSubLevel = FSubLevel + 1;
  part->FMaxSubLevel = FMaxSubLevel;
  FSubParts.push_back(std::move(part));
  return FSubParts.back().get();
}

TMimePart* TMimePart::GetSubPart(int Index) const {
  if (Index < 0 || Index >= GetSubPartCount()) return nullptr;
  return FSubParts[static_cast<size_t>(Index)].get();
}

// An index out of range is ignored. Otherwise the part and its whole subtree are destroyed,
// pointers to them go stale, and the parts after it move down by one index.
void TMimePart::DeleteSubPart(int Index) {
  if (Index < 0 || Index >= GetSubPartCount()) return;
  FSubParts.erase(FSubParts.begin() + Index);
}

void TMimePart::ClearSubParts() {
  // Freed one by one from the end, so a part is never reached through a list
  // that is being torn down.
  while (!FSubParts.empty()) FSubParts.pop_back();
}

// A limit of -1 means none. With a limit of 2, parts at levels 0 and 1 can take sub-parts and one
// at level 2 cannot.
bool TMimePart::CanSubPart() const { return FMaxSubLevel == -1 || FSubLevel < FMaxSubLevel; }

// Parsing recurses once per nesting level, so it has a fixed bound of its own that holds even when
// FMaxSubLevel is -1. Without it the depth of a message would set the depth of the call stack.
bool TMimePart::CanParseSubPart() const { return CanSubPart() && FSubLevel < MimeMaxParseLevel; }

// Visits the part before its sub-parts, in list order. The handler is copied into each sub-part on
// the way down and stays set there after the walk.
void TMimePart::WalkPart() {
  if (!FOnWalkPart) return;
  FOnWalkPart(*this);
  // By index: the handler may change the tree under us.
  for (size_t n = 0; n < FSubParts.size(); ++n) {
    TMimePart& sub = *FSubParts[n];
    sub.FOnWalkPart = FOnWalkPart;
    sub.WalkPart();
  }
}

// Compares only the start of the text, ignoring case. What is not text, multipart or message, such
// as "image" or an empty text, counts as MP_BINARY.
void TMimePart::SetPrimary(std::string_view Value) {
  FPrimary = Value;
  const std::string s = UpperCase(Value);
  FPrimaryCode = StartsWith(s, "TEXT")        ? MP_TEXT
                 : StartsWith(s, "MULTIPART") ? MP_MULTIPART
                 : StartsWith(s, "MESSAGE")   ? MP_MESSAGE
                                              : MP_BINARY;
}

// An unknown or empty name gives ME_7BIT, whose content DecodePart passes through undecoded. The
// given text is kept, but EncodePartHeader writes the name that belongs to the code.
void TMimePart::SetEncoding(std::string_view Value) {
  FEncoding = Value;
  const std::string s = UpperCase(Value);
  FEncodingCode = StartsWith(s, "8BIT")               ? ME_8BIT
                  : StartsWith(s, "QUOTED-PRINTABLE") ? ME_QUOTED_PRINTABLE
                  : StartsWith(s, "BASE64")           ? ME_BASE64
                  : StartsWith(s, "X-UU")             ? ME_UU
                  : StartsWith(s, "X-XX")             ? ME_XX
                                                      : ME_7BIT;
}

// An empty name changes nothing. DecodePartHeader relies on this: it sets the default charset
// first, and a Content-Type without a charset parameter then leaves it in force.
void TMimePart::SetCharset(std::string_view Value) {
  if (Value.empty()) return;
  FCharset = Value;
  FCharsetCode = GetCPFromID(Value);
}

// Takes a file name, a path or a bare extension. The extension is what follows the last dot of the
// last path component, so "docs/page.html" gives text/html.
void TMimePart::MimeTypeFromExt(std::string_view Value) {
  SetPrimary("");
  FSecondary.clear();
  const std::string_view name = LastPathComponent(Value);
  std::string ext;
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) ext = UpperCase(name.substr(dot + 1));
  // With no extension in the name, the value itself is tried, so a bare "html" is found as "HTML".
  // A value with a dot gives what follows its first one.
  if (ext.empty()) {
    const std::string s = UpperCase(Value);
    const size_t dot = s.find('.');
    ext = dot == std::string::npos ? s : s.substr(dot + 1);
  }
  // The first matching row wins, so the order of MimeType matters where an extension appears more
  // than once.
  for (const TMimeTypeRow& row : MimeType)
    if (row.Extension == ext) {
      SetPrimary(row.Primary);
      FSecondary = row.Secondary;
      return;
    }
  SetPrimary("application");
  FSecondary = "octet-stream";
}

std::string TMimePart::InlineCode(std::string_view Value) const {
  return InlineCodeEx2(Value, FTargetCharset, FCharsetCode);
}

// A line such as "begin 644 a.txt" counts, in upper or lower case. The word must be followed by a
// blank and then by something other than blanks.
bool TMimePart::IsUUcode(std::string_view Value) {
  return StartsWith(UpperCase(Value), "BEGIN ") && !Trim(SeparateRight(Value, " ")).empty();
}

// --- Writing ---------------------------------------------------------------------

void TMimePart::AddQuotedPrintable(std::string_view Line) {
  // Encodes first and cuts afterwards, since escapes make the text longer. With a limit of 10,
  // "abc def=C3=A9x" has its last usable "=" at position 8 and blank at 4, so the cut is 7: the
  // pieces are "abc def=" and "=C3=A9x".
  std::string t = EncodeQuotedPrintable(Line);
  // A limit below one cannot be kept: such a part's lines are not cut.
  const int limit = FMaxLineLength;
  while (limit > 0 && static_cast<int>(t.size()) >= limit) {
    const size_t a = LastEndingAt("=", t, limit);
    const size_t b = LastEndingAt(" ", t, limit);
    // Never inside an escape; at a blank, the blank starts the next piece.
    size_t cut = a == 0 && b == 0 ? static_cast<size_t>(limit) : b < a ? a - 1 : b - 1;
    // A cut of 0 arises when the only candidate is the first character. It would remove nothing
    // and the loop would never end, so the piece takes the full limit instead.
    if (cut == 0) cut = static_cast<size_t>(limit);
    FPartBody.Add(t.substr(0, cut) + '=');
    t.erase(0, cut);
  }
  // The last piece has no "=" after it, so the real line end follows it. It can be empty when the
  // last cut took the rest of the text, and must still be added, or the line would run into the
  // next one.
  FPartBody.Add(t);
}

void TMimePart::EncodePart() {
  // The UU and XX encodings are only read, never written. As this changes the encoding code,
  // EncodePart must run before EncodePartHeader, or the header would name an encoding the body
  // does not have.
  if (FEncodingCode == ME_UU || FEncodingCode == ME_XX) SetEncoding("base64");
  FPartBody.Clear();
  FDecodedLines.SetPosition(0);
  // The content of these kinds comes from their sub-parts, so the part's own bytes are taken
  // without transfer encoding or charset conversion.
  if (FPrimaryCode == MP_MULTIPART || FPrimaryCode == MP_MESSAGE) {
    FPartBody.SetText(FDecodedLines.Bytes());
    return;
  }
  std::string s = FDecodedLines.Bytes();
  // Text sent as 7bit skips the conversion and keeps its bytes. Otherwise it goes from the local
  // charset to the part's, with that charset's byte order mark, if any, in front. This must come
  // before the transfer encoding, which works on the final bytes.
  if (FPrimaryCode == MP_TEXT && FConvertCharset && FEncodingCode != ME_7BIT)
    s = GetBOM(FCharsetCode) + CharsetConversion(s, FTargetCharset, FCharsetCode);
  // The piece length is a multiple of 3, so padding can occur only in the last line. 100 bytes
  // make pieces of 54 and 46 bytes, that is lines of 72 and 64 characters. Empty content gives no
  // lines.
  if (FEncodingCode == ME_BASE64) {
    for (size_t n = 0; n < s.size(); n += Base64LineBytes)
      FPartBody.Add(EncodeBase64(std::string_view(s).substr(n, Base64LineBytes)));
    return;
  }
  TStringList lines;
  // Binary content stays one entry, because splitting it into lines would lose which line breaks
  // its bytes had. Text is split, and its line ends become those of the message.
  if (FPrimaryCode == MP_BINARY)
    lines.Add(s);
  else
    lines.SetText(s);
  if (FEncodingCode != ME_QUOTED_PRINTABLE) {
    FPartBody.AddStrings(lines);
    return;
  }
  for (int n = 0; n < lines.Count(); ++n) AddQuotedPrintable(lines[n]);
  // A soft break at the end, so that decoding adds no line break to the bytes.
  if (FPrimaryCode == MP_BINARY && FPartBody.Count() > 0)
    FPartBody.Put(FPartBody.Count() - 1, FPartBody[FPartBody.Count() - 1] + '=');
}

void TMimePart::EncodePartHeader() {
  FHeaders.Clear();
  std::string secondary = FSecondary;
  // The default is used for the header line only; FSecondary stays empty.
  if (secondary.empty()) {
    switch (FPrimaryCode) {
      case MP_TEXT:
        secondary = "plain";
        break;
      case MP_MULTIPART:
        secondary = "mixed";
        break;
      case MP_MESSAGE:
        secondary = "rfc822";
        break;
      case MP_BINARY:
        secondary = "octet-stream";
        break;
    }
  }
  const std::string quotedName = FFileName.empty() ? std::string() : QuoteStr(InlineCode(FFileName), U'"');
  std::string line = "Content-type: " + FPrimary + '/' + secondary;
  if (FPrimaryCode == MP_TEXT) line += "; charset=" + GetIDFromCP(FCharsetCode);
  if (FPrimaryCode == MP_MULTIPART) line += "; boundary=\"" + FBoundary + '"';
  if (!FFileName.empty()) line += "; name=" + quotedName;
  FHeaders.Add(line);
  // The table is indexed by the encoding code, so its order must follow TMimeEncoding. Multipart
  // and message parts get no such line, as EncodePart leaves their content unencoded.
  if (FPrimaryCode == MP_TEXT || FPrimaryCode == MP_BINARY) {
    static constexpr std::string_view names[] = {"7bit", "8bit", "Quoted-printable", "Base64", "x-uu", "x-xx"};
    FHeaders.Add("Content-Transfer-Encoding: " + std::string(names[FEncodingCode]));
  }
  if (!FContentID.empty()) FHeaders.Add("Content-ID: <" + FContentID + '>');
  if (!FDisposition.empty()) {
    line = "Content-Disposition: " + LowerCase(FDisposition);
    if (!FFileName.empty()) line += "; FileName=" + quotedName;
    FHeaders.Add(line);
  }
  if (!FDescription.empty()) FHeaders.Add("Content-Description: " + InlineCode(FDescription));
}

// Cuts so that each further line starts with the blank at the fold, which marks it as a
// continuation. With a limit of 30, "Content-type: text/plain; charset=utf-8" is cut after byte
// 25, leaving " charset=utf-8" for the next line. An empty header still gives one empty line.
void TMimePart::FoldHeader(std::string_view Line) {
  const int limit = FMaxLineLength;
  std::string_view rest = Line;
  do {
    size_t cut = rest.size();
    if (static_cast<int>(rest.size()) >= limit) {
      const size_t semicolon = LastEndingAt("; ", rest, limit);
      const size_t blank = LastEndingAt(" ", rest, limit);
      const size_t comma = LastEndingAt(", ", rest, limit);
      // A position of 1 does not count as a fold. A continuation line starts with a blank, and
      // cutting before that one would take nothing off and repeat forever.
      if (semicolon <= 1 && blank <= 1 && comma <= 1) {
        // Nowhere to fold within the limit: at the next blank, if any.
        cut = std::min(rest.find(' ', 1), rest.size());
      } else if (semicolon > 1) {
        // A semicolon is preferred to a comma and a comma to a plain blank, even when the less
        // preferred one would fill the line better, so parameters stay whole where possible.
        cut = semicolon;  // after the ';'
      } else if (comma > 1) {
        cut = comma;  // after the ','
      } else {
        cut = blank - 1;  // before the blank
      }
    }
    FLines->Add(rest.substr(0, cut));
    rest.remove_prefix(cut);
  } while (!rest.empty());
}

// Uses FHeaders and FPartBody as they stand, so the parts of the tree must have been encoded
// before. Each sub-part composes its own FLines first, which are then copied into the parent's.
void TMimePart::ComposeParts() {
  // Shared lines go first: OwnLines prefers them, and would otherwise overwrite the composed lines
  // with those once parsed.
  FSharedLines = {};
  FLines.Clear();
  for (int n = 0; n < FHeaders.Count(); ++n) FoldHeader(FHeaders[n]);
  // The empty line that ends the header; ReadHeaders stops at it when the lines are read back.
  FLines->Add("");
  if (FPrimaryCode == MP_MULTIPART) {
    FLines->AddStrings(FPrePart.View());
    for (const auto& sub : FSubParts) {
      FLines->Add("--" + FBoundary);
      sub->ComposeParts();
      FLines->AddStrings(sub->FLines.View());
    }
    FLines->Add("--" + FBoundary + "--");
    FLines->AddStrings(FPostPart.View());
  }
  if (FPrimaryCode == MP_MESSAGE) {
    // A message part holds one embedded message, so only its first sub-part is written, and its
    // own FPartBody is not.
    if (!FSubParts.empty()) {
      FSubParts.front()->ComposeParts();
      FLines->AddStrings(FSubParts.front()->FLines.View());
    }
  } else {
    FLines->AddStrings(FPartBody);
  }
}

// --- Reading ----------------------------------------------------------------------

void TMimePart::CheckUUcode(std::string_view Line) {
  // Once set, the flag stays until Clear, so the test costs nothing for the lines after the first
  // match.
  if (!FAttachInside) FAttachInside = IsUUcode(Line);
}

// Copies shared lines into FLines on first use and gives up the part's hold on the buffer; later
// calls return the same list. Although const, it changes the part, so a first call needs the same
// locking as a write.
TStringList& TMimePart::OwnLines() const {
  if (FSharedLines.Buffer) {
    const detail::TMimeLineSpan span = std::exchange(FSharedLines, {});
    FLines.Clear();
    FLines->SetCapacity(span.Count());
    for (int n = 0; n < span.Count(); ++n) FLines->Add(span.Line(n));
  }
  return *FLines;
}

// Puts a copy of the lines in a new buffer, so Source may change or go away afterwards. FLines is
// emptied because the shared lines now stand for it.
void TMimePart::ShareLines(const TStringList& Source) {
  FSharedLines = SpanOf(Source);
  FLines.Clear();
}

// Adds one entry per logical header, with folded lines joined. Index is moved along for the
// caller, which reads the body from where the header stopped.
void TMimePart::ReadHeaders(const detail::TMimeLineSpan& Source, int& Index) {
  const auto lineAt = [&Source](int n) { return Source.Line(n); };
  while (Index < Source.Count()) {
    const std::string s = NormalizeHeader(Source.Count(), lineAt, Index);
    if (s.empty()) break;
    FHeaders.Add(s);
  }
}

void TMimePart::DecomposeParts() {
  // A part whose lines are in a buffer reads them there; lines of its own
  // are put in one first, which the sub-parts then share.
  ParseLines(FSharedLines.Buffer ? FSharedLines : SpanOf(FLines.View()));
}

// Source is taken by value so that it keeps the buffer alive while views into it are in use,
// whatever happens to the part's own span.
void TMimePart::ParseLines(detail::TMimeLineSpan Source) {
  FBinaryDecomposer = false;
  Clear();
  int x = 0;
  ReadHeaders(Source, x);
  DecodePartHeader();
  const int count = Source.Count();
  if (FPrimaryCode == MP_MULTIPART) {
    // The opening boundary must match a whole line, trailing blanks aside. Lines before it go to
    // FPrePart; when it never comes, that takes the rest of the part and no sub-part is made.
    const std::string boundary = "--" + FBoundary;
    const std::string closing = boundary + "--";
    while (x < count) {
      const std::string_view s = Source.Line(x++);
      if (TrimRightView(s) == boundary) break;
      FPrePart->Add(s);
      CheckUUcode(s);
    }
    std::string_view last;
    while (x < count && last != closing) {
      if (CanParseSubPart()) {
        // The lines up to the next boundary line, which is passed.
        const int first = x;
        int end = count;
        while (x < count) {
          last = Source.Line(x++);
          // A prefix is enough here because the closing line starts with the same text and must
          // end the sub-part too.
          if (StartsWith(last, boundary)) {
            end = x - 1;
            break;
          }
        }
        TMimePart* sub = AddSubPart();
        sub->FSharedLines = Source.Sub(first, end, false);
        sub->ParseLines(sub->FSharedLines);
      } else {
        // Beyond the nesting limit the lines stay raw in FPartBody, boundary lines included.
        last = Source.Line(x++);
        FPartBody.Add(last);
        CheckUUcode(last);
      }
    }
  }
  if (FPrimaryCode == MP_MESSAGE && CanParseSubPart()) {
    while (x < count && Source.Line(x).empty()) ++x;
    // The embedded message and the parts inside it read their lines with trailing blanks removed,
    // through a span on the same buffer.
    TMimePart* sub = AddSubPart();
    sub->FSharedLines = Source.Sub(x, count, true);
    sub->ParseLines(sub->FSharedLines);
  } else {
    while (x < count) {
      const std::string_view s = Source.Line(x++);
      FPartBody.Add(s);
      CheckUUcode(s);
    }
  }
}

// AHeader holds the header lines; AStx and AEtx bound the body bytes, AEtx being one past the
// last. Bodies stay whole entries with their own line breaks, which the flag set here tells
// DecodePart. It recurses through AddBinarySubPart.
void TMimePart::DecomposePartsBinary(const TStrings& AHeader, const char* AStx, const char* AEtx) {
  Clear();
  FBinaryDecomposer = true;
  int x = 0;
  ReadHeaders(SpanOf(AHeader, true), x);
  DecodePartHeader();
  // A missing or reversed range becomes two null pointers, which the multipart and message
  // branches test before they read.
  if (!AStx || !AEtx || AEtx < AStx) AStx = AEtx = nullptr;
  const char* p = AStx;
  if (FPrimaryCode == MP_MULTIPART && p) {
    TStringList& prePart = *FPrePart;
    CopyLinesFromStreamUntilBoundary(p, AEtx, prePart, FBoundary);
    LinesToBytes(prePart);
    for (int n = 0; n < prePart.Count(); ++n) CheckUUcode(prePart[n]);
    while (p < AEtx) {
      // The start is kept before the search, and the sub-part is what lies between it and the
      // boundary found, or AEtx when there is none.
      const char* begin = p;
      const char* boundary = SearchForBoundary(p, AEtx, FBoundary);
      const char* end = boundary ? boundary : AEtx;
      if (CanParseSubPart())
        AddBinarySubPart(begin, end);
      else
        AddBodyBytes(begin, end);
      if (!boundary) break;
      if (const char* after = MatchLastBoundary(boundary, AEtx, FBoundary)) {
        p = after;
        break;
      }
    }
    // What follows the closing boundary is kept twice, as lines and as one
    // body entry, the way both readers of a part look for it.
    if (const std::string epilogue = BuildStringFromBuffer(p, AEtx); !epilogue.empty()) {
      TStringList& postPart = *FPostPart;
      postPart.SetText(epilogue);
      for (int n = 0; n < postPart.Count(); ++n) CheckUUcode(postPart[n]);
    }
  }
  if (FPrimaryCode == MP_MESSAGE && CanParseSubPart() && p) {
    SkipNullLines(p, AEtx);
    AddBinarySubPart(p, AEtx);
  } else {
    AddBodyBytes(p, AEtx);
  }
}

// The header lines are copied off the front first, so Begin then stands at the body. They are
// turned back into bytes before parsing, as header texts are decoded later by their own charset.
void TMimePart::AddBinarySubPart(const char* Begin, const char* End) {
  TMimePart* sub = AddSubPart();
  TStringList header;
  CopyLinesFromStreamUntilNullLine(Begin, End, header);
  LinesToBytes(header);
  sub->DecomposePartsBinary(header, Begin, End);
}

void TMimePart::AddBodyBytes(const char* Begin, const char* End) {
  const std::string bytes = BuildStringFromBuffer(Begin, End);
  FPartBody.Add(bytes);
  CheckUUcode(bytes);
}

// Sets the values that hold when a header is absent, text/plain in the default charset with 8bit
// encoding, and then lets the header lines replace them. A later line of the same name replaces an
// earlier one.
void TMimePart::DecodePartHeader() {
  SetPrimary("text");
  FSecondary = "plain";
  FDescription.clear();
  SetCharset(FDefaultCharset);
  FFileName.clear();
  SetEncoding("8BIT");
  FDisposition.clear();
  FContentID.clear();
  std::string dispositionName;
  for (int n = 0; n < FHeaders.Count(); ++n) {
    const std::string& line = FHeaders[n];
    if (line.empty()) continue;
    // Names are compared in place: a header line can be as long as the
    // message.
    const auto named = [&line](std::string_view name) { return StartsText(name, line); };
    if (named("CONTENT-TYPE:")) {
      // Parameters are cut off before the split, so "text/html; charset=utf-8" gives "TEXT" and
      // "HTML". A type without a slash leaves the secondary type empty.
      const std::string type = UpperCase(Trim(SeparateLeft(HeaderValue(line), ";")));
      const size_t slash = type.find('/');
      SetPrimary(Trim(type.substr(0, slash)));
      FSecondary = slash == std::string::npos ? std::string() : Trim(type.substr(slash + 1));
      switch (FPrimaryCode) {
        case MP_TEXT:
          SetCharset(UpperCase(GetParameter(line, "charset")));
          FFileName = GetParameter(line, "name");
          break;
        case MP_MULTIPART:
          FBoundary = GetParameter(line, "Boundary");
          break;
        case MP_BINARY:
          FFileName = GetParameter(line, "name");
          break;
        case MP_MESSAGE:
          break;
      }
    } else if (named("CONTENT-TRANSFER-ENCODING:")) {
      SetEncoding(HeaderValue(line));
    } else if (named("CONTENT-DESCRIPTION:")) {
      FDescription = HeaderValue(line);
    } else if (named("CONTENT-DISPOSITION:")) {
      FDisposition = UpperCase(Trim(SeparateLeft(HeaderValue(line), ";")));
      dispositionName = GetParameter(line, "FileName");
    } else if (named("CONTENT-ID:")) {
      FContentID = HeaderValue(line);
    }
  }
  // The name in Content-Disposition wins over the one in Content-Type, whichever line comes first.
  // Decoding then comes before the cut to the last component, since an encoded name shows its
  // separators only once decoded.
  if (!dispositionName.empty()) FFileName = dispositionName;
  // Only the name: a path sent with it must not lead anywhere.
  FFileName = std::string(LastPathComponent(InlineDecode(FFileName, FTargetCharset)));
}

void TMimePart::DecodePart() {
  FDecodedLines.Clear();
  std::string s;
  // A single entry from the binary reader is the exact body and gets no line break added. Entries
  // that are lines lost their breaks when read, so each gets one back, the last included.
  if (FBinaryDecomposer && FPartBody.Count() == 1) {
    s = FPartBody[0];
  } else {
    for (int n = 0; n < FPartBody.Count(); ++n) {
      s += FPartBody[n];
      s += "\r\n";
    }
  }
  switch (FEncodingCode) {
    case ME_QUOTED_PRINTABLE:
      s = DecodeQuotedPrintable(s);
      break;
    case ME_BASE64:
      s = DecodeBase64(s);
      break;
    case ME_UU:
    case ME_XX: {
      // These encodings work line by line, so the body is split again and the decoded lines are
      // joined without breaks.
      TStringList lines;
      lines.SetText(s);
      s.clear();
      for (int n = 0; n < lines.Count(); ++n) s += FEncodingCode == ME_UU ? DecodeUU(lines[n]) : DecodeXX(lines[n]);
      break;
    }
    case ME_7BIT:
    case ME_8BIT:
      break;
  }
  // Conversion follows the transfer decoding, because the charset describes the decoded bytes.
  // Parts that are not text are never converted.
  if (FPrimaryCode == MP_TEXT && FConvertCharset) {
    // An HTML body that declares its own charset is kept as it came, unless
    // conversion is forced.
    if (FForcedHTMLConvert || UpperCase(FSecondary) != "HTML" || !DeclaresContentType(UpperCase(s)))
      s = CharsetConversion(s, FCharsetCode, FTargetCharset);
  }
  // The position goes back to the start so that a reader of the stream begins at the first byte.
  FDecodedLines.WriteBytes(s);
  FDecodedLines.SetPosition(0);
}

// Returns a copy that ends with an empty line, adding one when the list is empty or its last line
// is not.
TStringList HeaderBlock(const TStrings& Lines) {
  TStringList block;
  block.Assign(Lines);
  if (block.Count() == 0 || !block[block.Count() - 1].empty()) block.Add("");
  return block;
}

std::string GenerateBoundary() {
  // A tick that has just changed: two boundaries made in a row differ.
  const uint32_t first = GetTick();
  uint32_t tick = first;
  // Sleeps until the tick moves on, so each call takes at least about a millisecond.
  while (tick == first) {
    Sleep(1);
    tick = GetTick();
  }
  // A generator of our own: the process-wide one is seeded by others.
  static std::mutex lock;
  // Seeded once, on the first call. The lock is needed because drawing a number changes the
  // generator's state, which calls from several threads share.
  static std::mt19937 generator(std::random_device{}() ^ tick);
  uint32_t random = 0;
  {
    std::lock_guard guard(lock);
    random = std::uniform_int_distribution<uint32_t>(0, 2147483646)(generator);
  }
  // Two numbers of eight hex digits, the underscore and the end mark take 18 bytes. A tick of 4660
  // and a random 255 give "00001234_000000FF".
  char text[32];
  std::snprintf(text, sizeof text, "%08X_%08X", tick, random);
  return std::string(text) + "_Halvex_boundary";
}

}  // namespace quil
