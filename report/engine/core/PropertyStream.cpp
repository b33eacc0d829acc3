/*
 * Writes properties as tagged values and reads them back through the same definitions. The writer
 * puts each property's name before its data; the reader takes a name from the stream, runs the
 * whole Define, and lets the matching definition consume the data. FPropName carries the name
 * between those steps, and its being emptied tells that a definition took it. Values are checked
 * by tag as they are read, so a callback must read them in the order and kinds they were written.
 */
#include "report/engine/core/PropertyStream.h"

#include "foundation/runtime/Format.h"
#include "foundation/runtime/Properties.h"
#include "foundation/runtime/Utf8.h"

namespace quil {

namespace {

constexpr std::string_view kMark = "QDZP\x01";

enum : uint8_t {
  kName = 0x01,
  kListBegin = 0x02,
  kListEnd = 0x03,
  kText = 0x04,
  kInteger = 0x05,
  kFalse = 0x06,
  kTrue = 0x07,
  kBytes = 0x08,
};

}  // namespace

// TWriter

void TWriter::DefineProperty(std::string_view Name, const TReaderProc&, const TWriterProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  // The mark goes out once, before the first property with data. FStarted belongs to the writer,
  // so one writer must serve the whole stream.
  if (!FStarted) {
    FStream.WriteBytes(kMark);
    FStarted = true;
  }
  WriteCounted(kName, Name);
  WriteData(*this);
}

void TWriter::WriteTag(uint8_t Tag) { FStream.WriteBuffer(&Tag, 1); }

void TWriter::WriteCounted(uint8_t Tag, std::string_view Bytes) {
  // Checked before the tag goes out, so an oversized value leaves no half-written record of its
  // own.
  if (Bytes.size() > UINT32_MAX) throw EWriteError("PropData: a value too long to write");
  WriteTag(Tag);
  const auto n = static_cast<uint32_t>(Bytes.size());
  // Split by shifts, so the order does not depend on the machine: 300 becomes 44, 1, 0, 0.
  const unsigned char length[4] = {static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                                   static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)};
  FStream.WriteBuffer(length, 4);
  FStream.WriteBytes(Bytes);
}

void TWriter::WriteListBegin() { WriteTag(kListBegin); }

void TWriter::WriteListEnd() { WriteTag(kListEnd); }

void TWriter::WriteString(std::string_view Value) { WriteCounted(kText, Value); }

void TWriter::WriteInteger(int64_t Value) {
  WriteTag(kInteger);
  unsigned char bytes[8];
  // Unsigned, so shifting brings in zeros; -2 is written as 254 and then seven bytes of 255.
  auto bits = static_cast<uint64_t>(Value);
  for (unsigned char& b : bytes) {
    b = static_cast<unsigned char>(bits);
    bits >>= 8;
  }
  FStream.WriteBuffer(bytes, 8);
}

void TWriter::WriteBoolean(bool Value) { WriteTag(Value ? kTrue : kFalse); }

void TWriter::WriteBytes(std::string_view Value) { WriteCounted(kBytes, Value); }

// TReader

void TReader::Damaged() { throw EReadError(std::string(SPropDataDamaged)); }

void TReader::DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc&, bool) {
  if (FPropName.empty() || !ReadData || !SameText(Name, FPropName)) return;
  // Emptied before reading, so ReadProperties sees the property as taken and a second definition
  // of the same name does not read again.
  FPropName.clear();
  ReadData(*this);
}

void TReader::ReadProperties(const TDefineProperties& Define) {
  if (FStream.Size() - FStream.Position() <= 0) return;
  std::string mark(kMark.size(), '\0');
  if (FStream.Read(mark.data(), static_cast<int64_t>(mark.size())) != static_cast<int64_t>(mark.size()) ||
      mark != kMark)
    throw EReadError(std::string(SPropDataUnknownFormat));
  while (NextValue() != TPropValueType::EndOfStream) {
    // Data that a definition left unread shows up here as a tag other than a name.
    if (ReadTag() != kName) Damaged();
    const std::string name = ReadCounted();
    FPropName = name;
    Define(*this);
    if (!FPropName.empty()) {
      FPropName.clear();
      throw EReadError(Format(SUnknownProperty, {name}));
    }
  }
}

uint8_t TReader::ReadTag() {
  uint8_t tag = 0;
  if (FStream.Read(&tag, 1) != 1) Damaged();
  return tag;
}

std::string TReader::ReadCounted() {
  unsigned char length[4];
  if (FStream.Read(length, 4) != 4) Damaged();
  // The top byte is widened before its shift, so a length of 2 GiB or more stays positive; 44, 1,
  // 0, 0 gives 300.
  const int64_t n = length[0] | (length[1] << 8) | (length[2] << 16) | (int64_t{length[3]} << 24);
  // Checked against what is left before anything is allocated.
  if (n > FStream.Size() - FStream.Position()) Damaged();
  return FStream.ReadBytes(n);
}

TPropValueType TReader::NextValue() {
  uint8_t tag = 0;
  if (FStream.Read(&tag, 1) != 1) return TPropValueType::EndOfStream;
  // Steps back over the tag so that the value's own reader finds it again; the stream must
  // therefore allow seeking.
  FStream.Seek(-1, soFromCurrent);
  switch (tag) {
    case kName:
      return TPropValueType::PropertyName;
    case kListBegin:
      return TPropValueType::ListBegin;
    case kListEnd:
      return TPropValueType::ListEnd;
    case kText:
      return TPropValueType::Text;
    case kInteger:
      return TPropValueType::Integer;
    case kFalse:
    case kTrue:
      return TPropValueType::Boolean;
    case kBytes:
      return TPropValueType::Bytes;
    default:
      Damaged();
  }
}

void TReader::Expect(TPropValueType Type) {
  if (NextValue() != Type) Damaged();
}

void TReader::ReadListBegin() {
  Expect(TPropValueType::ListBegin);
  ReadTag();
}

void TReader::ReadListEnd() {
  Expect(TPropValueType::ListEnd);
  ReadTag();
}

std::string TReader::ReadString() {
  Expect(TPropValueType::Text);
  ReadTag();
  return ReadCounted();
}

int64_t TReader::ReadInteger() {
  Expect(TPropValueType::Integer);
  ReadTag();
  unsigned char bytes[8];
  if (FStream.Read(bytes, 8) != 8) Damaged();
  uint64_t bits = 0;
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[i];
  return static_cast<int64_t>(bits);
}

bool TReader::ReadBoolean() {
  Expect(TPropValueType::Boolean);
  return ReadTag() == kTrue;
}

std::string TReader::ReadBytes() {
  Expect(TPropValueType::Bytes);
  ReadTag();
  return ReadCounted();
}

void TReader::SkipValue() {
  // Lists nest without recursion: a depth count is all a skip needs.
  int64_t depth = 0;
  // Runs once for a simple value. A list holding one text goes to depth 1, reads the text, and
  // stops when its end brings the depth back to 0.
  do {
    switch (NextValue()) {
      case TPropValueType::EndOfStream:
      case TPropValueType::PropertyName:
        Damaged();
      case TPropValueType::ListBegin:
        ReadTag();
        ++depth;
        break;
      case TPropValueType::ListEnd:
        // An end with no list opened here belongs to the enclosing list, so there is no value to
        // skip.
        if (depth == 0) Damaged();
        ReadTag();
        --depth;
        break;
      case TPropValueType::Text:
        ReadString();
        break;
      case TPropValueType::Integer:
        ReadInteger();
        break;
      case TPropValueType::Boolean:
        ReadBoolean();
        break;
      case TPropValueType::Bytes:
        ReadBytes();
        break;
    }
  } while (depth > 0);
}

}  // namespace quil
