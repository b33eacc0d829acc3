#pragma once
// The property stream: how an object's own data that has no published
// property (a template's dataset list, variables and styles, a memo's
// lines) is written as bytes and read back. A template carries these bytes
// as the hexadecimal "PropData" attribute; the bytes are our own tagged
// form, written and read only here:
//
//   "QDZP", version 1, then property after property:
//   0x01 name    u32 length, UTF-8 bytes: the property that follows
//   0x02         list begin
//   0x03         list end
//   0x04 text    u32 length, UTF-8 bytes
//   0x05 integer 8 bytes, two's complement, least significant first
//   0x06 / 0x07  False / True
//   0x08 bytes   u32 length, the bytes (8-bit text of the ANSI code page)
//
// Lengths are little-endian. A writer that writes no property writes no
// byte at all, not even the mark.
//
// An object takes part by defining its properties with a filer: a writer
// writes those that have data, a reader reads the one the stream names.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Streams.h"

namespace quil {

// Bytes that do not start with the mark and version (from elsewhere).
inline constexpr std::string_view SPropDataUnknownFormat = "PropData: unknown format";
// A tag the form does not know, a length beyond the end, a value of
// another kind than the property reads.
inline constexpr std::string_view SPropDataDamaged = "PropData: damaged data";

class TReader;
class TWriter;

enum class TPropValueType { EndOfStream, PropertyName, ListBegin, ListEnd, Text, Integer, Boolean, Bytes };

class TFiler {
public:
  using TReaderProc = std::function<void(TReader&)>;
  using TWriterProc = std::function<void(TWriter&)>;

  virtual ~TFiler() = default;
  // A writer writes the property (its name, then what WriteData writes)
  // when HasData is set; a reader that is at that property reads it with
  // ReadData. Names match ignoring case.
  virtual void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                              bool HasData) = 0;
};

// What an object does to define its properties on a filer.
using TDefineProperties = std::function<void(TFiler&)>;

class TWriter : public TFiler {
public:
  // Writes at Stream's position.
  explicit TWriter(TStream& Stream) : FStream(Stream) {}

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  // Every property Define defines.
  void WriteProperties(const TDefineProperties& Define) { Define(*this); }

  void WriteListBegin();
  void WriteListEnd();
  void WriteString(std::string_view Value);
  void WriteInteger(int64_t Value);
  void WriteBoolean(bool Value);
  void WriteBytes(std::string_view Value);

private:
  void WriteTag(uint8_t Tag);
  void WriteCounted(uint8_t Tag, std::string_view Bytes);

  TStream& FStream;
  bool FStarted = false;
};

class TReader : public TFiler {
public:
  // Reads from Stream's position to its end.
  explicit TReader(TStream& Stream) : FStream(Stream) {}

  void DefineProperty(std::string_view Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  // Every property of the stream, each through Define. Empty bytes hold no
  // property. EReadError: SPropDataUnknownFormat for bytes without the
  // mark, SPropDataDamaged for broken ones, "Property <name> does not
  // exist" for one Define does not define.
  void ReadProperties(const TDefineProperties& Define);

  // The kind of the next value, without reading it.
  TPropValueType NextValue();
  bool EndOfList() { return NextValue() == TPropValueType::ListEnd; }
  // Each reads a value of its kind, or raises EReadError SPropDataDamaged.
  void ReadListBegin();
  void ReadListEnd();
  std::string ReadString();
  int64_t ReadInteger();
  bool ReadBoolean();
  std::string ReadBytes();
  // Skips the next value, a whole list with what it holds.
  void SkipValue();

private:
  [[noreturn]] static void Damaged();
  uint8_t ReadTag();
  std::string ReadCounted();
  void Expect(TPropValueType Type);

  TStream& FStream;
  // The property being read, until a definition takes it.
  std::string FPropName;
};

}  // namespace quil
