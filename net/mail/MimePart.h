#pragma once
// One node of a MIME part tree. Writing: a part's fields and decoded body
// become header lines and encoded body lines, and a whole tree is composed
// into text lines. Reading: such text (lines, or a byte buffer) is parsed
// back into a tree, and bodies are decoded.
//
// Bodies, header texts and lines are byte strings. Text handed in or out
// passes through the local 8-bit charset (TargetCharset, the process code page
// unless set): a decoded text body is converted into it, an encoded text body
// is converted from it into the part's MIME charset. Nothing here raises.
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/LargeArray.h"
#include "foundation/runtime/Object.h"
#include "foundation/runtime/Streams.h"
#include "foundation/runtime/StringList.h"
#include "net/mail/MimeChar.h"

namespace quil {

enum TMimePrimary { MP_TEXT, MP_MULTIPART, MP_MESSAGE, MP_BINARY };

enum TMimeEncoding { ME_7BIT, ME_8BIT, ME_QUOTED_PRINTABLE, ME_BASE64, ME_UU, ME_XX };

// One row of the extension table: the upper-case extension and its type.
struct TMimeTypeRow {
  std::string_view Extension;
  std::string_view Primary;
  std::string_view Secondary;
};

// Searched from the first row; the first match wins.
extern const std::array<TMimeTypeRow, 89> MimeType;

// Parts deeper than this are not split into sub-parts when parsing, whatever
// MaxSubLevel allows: received mail decides the depth of the recursion, and
// the stack must not. What lies deeper stays the body of the last level.
inline constexpr int MimeMaxParseLevel = 64;

namespace detail {

// The lines of a parsed message, kept once for its whole tree: their bytes
// one after another and where each starts. A large message's buffer is
// made anew for every parse, in blocks mapped for large pages.
struct TMimeLineBuffer {
  std::basic_string<char, std::char_traits<char>, TLargeArrayAllocator<char>> Bytes;
  std::vector<size_t, TLargeArrayAllocator<size_t>> Starts;  // one more than the lines: the end of the last

  std::string_view Line(int Index) const;
};

// The lines a parse gave a part: a run of the buffer, as the part's own list
// of lines. An embedded message reads its lines without trailing blanks.
struct TMimeLineSpan {
  std::shared_ptr<const TMimeLineBuffer> Buffer;
  int Begin = 0;
  int End = 0;
  bool TrimmedRight = false;

  int Count() const { return End - Begin; }
  std::string_view Line(int Index) const;
  // Its lines From up to To as a span of their own, trimmed when this one
  // or TrimRight says so.
  TMimeLineSpan Sub(int From, int To, bool TrimRight) const;
};

// A member made on its first use. Most parts of a parsed tree never hold a
// preamble, an epilogue or lines of their own, and a tree of many parts is
// as much memory as its parts' members. Once made it stays, so that a
// reference to it lives as long as its owner.
template <class T>
class TOnDemand {
public:
  bool Made() const { return FValue != nullptr; }
  T& operator*() {
    if (!FValue) FValue = std::make_unique<T>();
    return *FValue;
  }
  T* operator->() { return &**this; }
  // What it holds, or an empty one when it was never made.
  const T& View() const { return FValue ? *FValue : Empty(); }
  // Empties it when it was made.
  void Clear() {
    if (FValue) FValue->Clear();
  }
  // Source's contents, when either of them holds any.
  void Assign(const TOnDemand& Source) {
    if (Source.Made() || Made()) (**this).Assign(Source.View());
  }

private:
  static const T& Empty() {
    static const T empty;
    return empty;
  }

  std::unique_ptr<T> FValue;
};

}  // namespace detail

class TMimePart;
using TWalkPart = std::function<void(TMimePart& Sender)>;

class TMimePart : public TObject {
public:
  TMimePart();
  ~TMimePart() override;
  TMimePart(const TMimePart&) = delete;
  TMimePart& operator=(const TMimePart&) = delete;

  // Empties the fields, lists, decoded body and sub-parts; Lines,
  // DefaultCharset and the level settings stay.
  void Clear();
  // Copies the fields and the line lists (not the decoded body, the
  // sub-parts, the levels or the handler).
  void Assign(const TMimePart& Value);
  // Assign, then the sub-parts of Value copied recursively.
  void AssignSubParts(const TMimePart& Value);

  // --- Tree ---
  // A new sub-part one level down, with this part's default charset and
  // level limit.
  TMimePart* AddSubPart();
  // None when Index is not below the count.
  TMimePart* GetSubPart(int Index) const;
  int GetSubPartCount() const { return static_cast<int>(FSubParts.size()); }
  // An index not below the count does nothing.
  void DeleteSubPart(int Index);
  void ClearSubParts();
  // Whether this level may hold sub-parts when parsing.
  bool CanSubPart() const;
  // Calls the handler for this part, then for every sub-part (pre-order).
  void WalkPart();

  // --- Writing ---
  // DecodedLines to PartBody in the part's transfer encoding.
  void EncodePart();
  // The part's header lines into Headers.
  void EncodePartHeader();
  // The whole tree into Lines: folded headers, empty line, body.
  void ComposeParts();

  // --- Reading ---
  // Lines parsed into this part and its sub-parts.
  void DecomposeParts();
  // The same over the bytes from AStx up to AEtx, with the header lines
  // given apart.
  void DecomposePartsBinary(const TStrings& AHeader, const char* AStx, const char* AEtx);
  // Headers into the fields.
  void DecodePartHeader();
  // PartBody decoded into DecodedLines, rewound.
  void DecodePart();

  // Primary type and subtype from a file name or an extension.
  void MimeTypeFromExt(std::string_view Value);
  // InlineCodeEx2 from TargetCharset into the part's charset.
  std::string InlineCode(std::string_view Value) const;
  // A line opening a uuencoded block ("begin <mode> <name>").
  static bool IsUUcode(std::string_view Value);

  // --- Properties ---
  const std::string& Primary() const { return FPrimary; }
  void SetPrimary(std::string_view Value);
  TMimePrimary PrimaryCode() const { return FPrimaryCode; }
  void SetPrimaryCode(TMimePrimary Value) { FPrimaryCode = Value; }
  const std::string& Secondary() const { return FSecondary; }
  void SetSecondary(std::string_view Value) { FSecondary = Value; }
  const std::string& Encoding() const { return FEncoding; }
  void SetEncoding(std::string_view Value);
  TMimeEncoding EncodingCode() const { return FEncodingCode; }
  void SetEncodingCode(TMimeEncoding Value) { FEncodingCode = Value; }
  const std::string& DefaultCharset() const { return FDefaultCharset; }
  void SetDefaultCharset(std::string_view Value) { FDefaultCharset = Value; }
  const std::string& Charset() const { return FCharset; }
  // An empty name is ignored.
  void SetCharset(std::string_view Value);
  TMimeChar CharsetCode() const { return FCharsetCode; }
  void SetCharsetCode(TMimeChar Value) { FCharsetCode = Value; }
  TMimeChar TargetCharset() const { return FTargetCharset; }
  void SetTargetCharset(TMimeChar Value) { FTargetCharset = Value; }
  const std::string& Description() const { return FDescription; }
  void SetDescription(std::string_view Value) { FDescription = Value; }
  const std::string& Disposition() const { return FDisposition; }
  void SetDisposition(std::string_view Value) { FDisposition = Value; }
  const std::string& ContentID() const { return FContentID; }
  void SetContentID(std::string_view Value) { FContentID = Value; }
  const std::string& Boundary() const { return FBoundary; }
  void SetBoundary(std::string_view Value) { FBoundary = Value; }
  const std::string& FileName() const { return FFileName; }
  void SetFileName(std::string_view Value) { FFileName = Value; }
  // A parsed part's lines are copied out of the tree's buffer on the first
  // call.
  TStringList& Lines() { return OwnLines(); }
  const TStringList& Lines() const { return OwnLines(); }
  TStringList& PartBody() { return FPartBody; }
  const TStringList& PartBody() const { return FPartBody; }
  TStringList& Headers() { return FHeaders; }
  const TStringList& Headers() const { return FHeaders; }
  TStringList& PrePart() { return *FPrePart; }
  const TStringList& PrePart() const { return FPrePart.View(); }
  TStringList& PostPart() { return *FPostPart; }
  const TStringList& PostPart() const { return FPostPart.View(); }
  TMemoryStream& DecodedLines() { return FDecodedLines; }
  const TWalkPart& OnWalkPart() const { return FOnWalkPart; }
  void SetOnWalkPart(TWalkPart Value) { FOnWalkPart = std::move(Value); }
  int MaxLineLength() const { return FMaxLineLength; }
  void SetMaxLineLength(int Value) { FMaxLineLength = Value; }
  int SubLevel() const { return FSubLevel; }
  void SetSubLevel(int Value) { FSubLevel = Value; }
  int MaxSubLevel() const { return FMaxSubLevel; }
  void SetMaxSubLevel(int Value) { FMaxSubLevel = Value; }
  bool AttachInside() const { return FAttachInside; }
  bool ConvertCharset() const { return FConvertCharset; }
  void SetConvertCharset(bool Value) { FConvertCharset = Value; }
  bool ForcedHTMLConvert() const { return FForcedHTMLConvert; }
  void SetForcedHTMLConvert(bool Value) { FForcedHTMLConvert = Value; }
  bool BinaryDecomposer() const { return FBinaryDecomposer; }

private:
  // A message hands its lines to its root part through ShareLines.
  friend class TMimeMess;

  // FLines, with the lines a parse left in the shared buffer copied in.
  TStringList& OwnLines() const;
  // DecomposeParts over Source, the part's lines.
  void ParseLines(detail::TMimeLineSpan Source);
  // Source's lines become this part's, in a buffer of their own that a
  // parse shares with the sub-parts.
  void ShareLines(const TStringList& Source);
  // Whether parsing may split this part into sub-parts.
  bool CanParseSubPart() const;
  // Marks a uuencoded block when the line opens one.
  void CheckUUcode(std::string_view Line);
  // A sub-part of the bytes from Begin up to End: its header lines, then its
  // body.
  void AddBinarySubPart(const char* Begin, const char* End);
  // The bytes from Begin up to End as one body entry.
  void AddBodyBytes(const char* Begin, const char* End);
  // The header lines of Source (up to an empty line) into Headers.
  void ReadHeaders(const detail::TMimeLineSpan& Source, int& Index);
  // One header line folded at MaxLineLength into Lines.
  void FoldHeader(std::string_view Line);
  // One quoted-printable line cut at MaxLineLength into PartBody.
  void AddQuotedPrintable(std::string_view Line);

  std::string FPrimary;
  TMimePrimary FPrimaryCode = MP_TEXT;
  std::string FSecondary;
  std::string FEncoding;
  TMimeEncoding FEncodingCode = ME_7BIT;
  std::string FDefaultCharset;
  std::string FCharset;
  TMimeChar FCharsetCode = ISO_8859_1;
  TMimeChar FTargetCharset;
  std::string FDescription;
  std::string FDisposition;
  std::string FContentID;
  std::string FBoundary;
  std::string FFileName;
  // The whole part as lines. After a parse they stay in FSharedLines, the
  // run of the buffer the tree shares, until asked for: a part nested N deep
  // would otherwise hold a copy of all that the N levels below it hold.
  mutable detail::TOnDemand<TStringList> FLines;
  mutable detail::TMimeLineSpan FSharedLines;
  TStringList FPartBody;
  TStringList FHeaders;
  detail::TOnDemand<TStringList> FPrePart;
  detail::TOnDemand<TStringList> FPostPart;
  TMemoryStream FDecodedLines;
  std::vector<std::unique_ptr<TMimePart>> FSubParts;
  TWalkPart FOnWalkPart;
  int FMaxLineLength = 78;
  int FSubLevel = 0;
  int FMaxSubLevel = -1;
  bool FAttachInside = false;
  bool FConvertCharset = true;
  bool FForcedHTMLConvert = false;
  bool FBinaryDecomposer = false;
};

// A new multipart boundary; two made in a row differ.
std::string GenerateBoundary();

// Header lines given apart from their body, closed by the empty line that
// ends a header block. Joining folded lines never takes a list's last line
// as a continuation, so without it a folded last field (a boundary on its
// own line, say) would be lost.
TStringList HeaderBlock(const TStrings& Lines);

}  // namespace quil
