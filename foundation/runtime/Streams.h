#pragma once
// Byte streams: the abstract stream with positioned reads and writes, and the
// memory, file, bytes and string streams over it. Bytes are held in
// std::string.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileReading.h"  // ReadFileBytes, the one way files are read
#include "foundation/runtime/Object.h"

namespace quil {

enum TSeekOrigin : uint16_t {
  soFromBeginning = 0,
  soFromCurrent = 1,
  soFromEnd = 2,
  soBeginning = soFromBeginning,
  soCurrent = soFromCurrent,
  soEnd = soFromEnd,
};

// Puts up to Count bytes at Buffer; the result is the count it put there
// (0 or less: none).
using TFillBuffer = std::function<int64_t(char* Buffer, int64_t Count)>;

class TStream : public TObject {
public:
  // Reads up to Count bytes into Buffer; the result is the count read
  // (0 at the end).
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  // Writes up to Count bytes; the result is the count written.
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  // Moves the position and returns the new one.
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual void SetSize(int64_t NewSize) = 0;
  virtual int64_t Size();

  int64_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(int64_t Pos) { Seek(Pos, soFromBeginning); }

  // Exactly Count bytes, or EReadError / EWriteError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // ReadBuffer into a byte string of Count bytes; a stream over a file
  // named to read refuses a count past the bound of a file read whole
  // (EFReadRefused, "File too large: ..."), before a byte is read.
  std::string ReadBytes(int64_t Count);
  // What is left from the position to the end, so bounded.
  std::string ReadToEnd();
  void WriteBytes(std::string_view Bytes) { WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size())); }

  // Copies Count bytes from Source's position; Count 0 copies the whole
  // Source from its beginning. The result is the count copied.
  int64_t CopyFrom(TStream& Source, int64_t Count);

  // Refuses a read of Count bytes at once that the stream does not allow:
  // nothing, but for a file named to read (TFileStream).
  virtual void CheckWholeRead(int64_t Count);

  // Room for Count more bytes after the position, for a writer that knows
  // how many are coming; a hint, which a stream may pass over.
  virtual void Reserve(int64_t Count);
  // Writes at the position what Fill puts into a place of up to Count
  // bytes: the stream's own memory where it has some, so that the bytes
  // land once, else a buffer written after. The result is the count
  // written.
  virtual int64_t WriteFrom(int64_t Count, const TFillBuffer& Fill);
};

// A stream over a growable block of memory.
class TMemoryStream : public TStream {
public:
  TMemoryStream() = default;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Keeps the position unless it falls past the new end.
  void SetSize(int64_t NewSize) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void Reserve(int64_t Count) override;
  // At the end, Fill writes straight into the memory, which grows without
  // being filled first.
  int64_t WriteFrom(int64_t Count, const TFillBuffer& Fill) override;

  char* Memory() { return FData.data(); }
  const std::string& Bytes() const { return FData; }
  // Hands the contents over to Into without copying them; the stream is
  // left empty, keeping the room Into had for what it holds next.
  void TakeBytes(std::string& Into);
  void Clear();
  // Replace the contents with the whole file or stream; the position ends at 0.
  void LoadFromStream(TStream& Stream);
  void LoadFromFile(const std::string& FileName);
  // Write the whole contents, whatever the position.
  void SaveToStream(TStream& Stream);
  void SaveToFile(const std::string& FileName);

protected:
  std::string FData;
  int64_t FPosition = 0;
};

// A memory stream built over a byte string.
class TBytesStream : public TMemoryStream {
public:
  TBytesStream() = default;
  explicit TBytesStream(std::string ABytes) { FData = std::move(ABytes); }
};

// A memory stream whose bytes are read and written as a string.
class TStringStream : public TBytesStream {
public:
  TStringStream() = default;
  explicit TStringStream(std::string AString) : TBytesStream(std::move(AString)) {}

  // The whole contents, whatever the position.
  const std::string& DataString() const { return FData; }
  // Up to Count bytes from the position.
  std::string ReadString(int64_t Count);
  void WriteString(std::string_view AString) { WriteBytes(AString); }
};

// Open modes of TFileStream. fmCreate creates (or truncates) the file for
// reading and writing; the share flags are accepted and have no effect.
// Whatever the mode, only a regular file is opened, never waiting on a
// fifo; a file opened only to read is opened by the reading rule
// (FileReading.h) as a file the user names, through a link at its name,
// and of any size: a stream reads in parts, as its reader asks. A file
// opened to write is never opened through a link at its name.
enum : uint16_t {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmShareCompat = 0x0000,
  fmShareExclusive = 0x0010,
  fmShareDenyWrite = 0x0020,
  fmShareDenyRead = 0x0030,
  fmShareDenyNone = 0x0040,
  fmCreate = 0xFF00,
};

class TFileStream : public TStream {
public:
  // EFCreateError / EFOpenError with the system's reason when the file
  // cannot be created or opened.
  TFileStream(const std::string& AFileName, uint16_t Mode);
  // A stream over a file opened elsewhere, which its opener closes, or the
  // stream when it owns the handle.
  TFileStream(int AHandle, std::string AFileName, bool AOwnsHandle = false);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  // Truncates or extends the file; the position moves to NewSize.
  void SetSize(int64_t NewSize) override;

  const std::string& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }
  // The size of a regular file as it was opened; -1 for anything else.
  int64_t SizeWhenOpened() const { return FSizeWhenOpened; }
  // A file named to read is read in parts of any size, or whole within
  // the bound of a whole read (kLargestFileRead): a reader that takes it
  // all at once (ReadToEnd, ReadBytes of its size) meets EFReadRefused
  // ("File too large: ...") before a byte is read.
  void CheckWholeRead(int64_t Count) override;

private:
  std::string FFileName;
  int FHandle = -1;
  int64_t FSizeWhenOpened = -1;
  bool FOwnsHandle = true;
  // The most bytes read at once: a file named to read keeps the bound of
  // a whole read; the library's own files over a handle, none.
  int64_t FLargestWholeRead = INT64_MAX;
};

// Creates or replaces the file with the bytes (WriteFileReplacing), or
// EFCreateError / EWriteError.
void WriteFileBytes(const std::string& FileName, std::string_view Bytes);

}  // namespace quil
