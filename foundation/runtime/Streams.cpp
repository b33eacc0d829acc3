#include "foundation/runtime/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/LargeArray.h"
#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

const bool kStreamsPublished = PublishedClass<TStream>("TStream", "TObject") &&
                               PublishedClass<TMemoryStream>("TMemoryStream", "TStream") &&
                               PublishedClass<TFileStream>("TFileStream", "TStream");

constexpr int64_t kCopyChunk = 64 * 1024;

// Growing a string fills its new bytes with zeros, a pass over all of them
// before they are written: a body of some megabytes read into a stream paid
// it on top of its copy. C++23 grows a string unfilled with
// resize_and_overwrite; before it, libstdc++ keeps the length setter that
// does so private, and an explicit instantiation, to which access rules do
// not apply, names it. The length may only grow within the capacity.
#if defined(__cpp_lib_string_resize_and_overwrite)
void SetUnfilledLength(std::string& Bytes, size_t Length) {
  Bytes.resize_and_overwrite(Length, [](char*, size_t Size) { return Size; });
}
#elif defined(__GLIBCXX__) && _GLIBCXX_USE_CXX11_ABI
void SetUnfilledLength(std::string& Bytes, size_t Length);
template <void (std::string::*SetLength)(size_t)>
struct TLengthSetter {
  friend void SetUnfilledLength(std::string& Bytes, size_t Length) { (Bytes.*SetLength)(Length); }
};
template struct TLengthSetter<&std::string::_M_set_length>;
#else
void SetUnfilledLength(std::string& Bytes, size_t Length) { Bytes.resize(Length); }
#endif

// Bytes the stream writes through a buffer: as many as a packet of the
// network or a piece of a copy.
constexpr int64_t kWriteFromBuffer = 64 * 1024;

// A block of some megabytes is touched for the first time as its bytes
// land in it, a fault every page: with the system's small pages those
// faults cost more than the bytes' copy (a body of 50 MB took 12,800 of
// them). Such a block is offered for the large pages before what it holds
// moves into it, since the move is the first touch of its pages.
constexpr size_t kLargePagesFrom = size_t{4} << 20;

// Room for Capacity bytes in all, growing as a string does (at least
// twice the room it had), so that writes one after another move the bytes
// a few times only.
void GrowRoom(std::string& Bytes, size_t Capacity) {
  if (Capacity <= Bytes.capacity()) return;
  if (Capacity < kLargePagesFrom) {
    Bytes.reserve(Capacity);
    return;
  }
  std::string grown;
  grown.reserve(std::max(Capacity, std::min(2 * Bytes.capacity(), Bytes.max_size())));
  AdviseLargePages(grown.data(), grown.capacity());
  grown.append(Bytes);
  Bytes.swap(grown);
}

}  // namespace

// TStream

int64_t TStream::Size() {
  const int64_t pos = Seek(0, soFromCurrent);
  const int64_t size = Seek(0, soFromEnd);
  Seek(pos, soFromBeginning);
  return size;
}

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count != 0 && Read(Buffer, Count) != Count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count != 0 && Write(Buffer, Count) != Count) throw EWriteError("Stream write error");
}

void TStream::CheckWholeRead(int64_t) {}

std::string TStream::ReadBytes(int64_t Count) {
  if (Count < 0) throw EReadError("Stream read error");
  CheckWholeRead(Count);
  std::string bytes(static_cast<size_t>(Count), '\0');
  ReadBuffer(bytes.data(), Count);
  return bytes;
}

std::string TStream::ReadToEnd() {
  const int64_t left = Size() - Position();
  return left > 0 ? ReadBytes(left) : std::string();
}

void TStream::Reserve(int64_t) {}

int64_t TStream::WriteFrom(int64_t Count, const TFillBuffer& Fill) {
  if (Count <= 0) return 0;
  const int64_t size = std::min(Count, kWriteFromBuffer);
  const auto buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(size));
  const int64_t n = std::min(Fill(buffer.get(), size), size);
  if (n <= 0) return 0;
  WriteBuffer(buffer.get(), n);
  return n;
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  std::string chunk(static_cast<size_t>(std::clamp<int64_t>(Count, 0, kCopyChunk)), '\0');
  int64_t left = Count;
  while (left > 0) {
    const int64_t n = std::min(left, kCopyChunk);
    Source.ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  return Count;
}

// TMemoryStream

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t size = Size();
  if (FPosition < 0 || Count <= 0 || FPosition >= size) return 0;
  const int64_t n = std::min(Count, size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
  FPosition += n;
  return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || Count <= 0) return 0;
  const auto* bytes = static_cast<const char*>(Buffer);
  const auto position = static_cast<size_t>(FPosition);
  const auto count = static_cast<size_t>(Count);
  // A gap between the end and the position is zeros; what lies within the
  // contents is overwritten and the rest appended, so that growing fills
  // nothing it is about to write.
  GrowRoom(FData, position + count);
  if (position > FData.size()) FData.resize(position, '\0');
  const size_t inside = std::min(count, FData.size() - position);
  std::memcpy(FData.data() + position, bytes, inside);
  FData.append(bytes + inside, count - inside);
  FPosition += Count;
  return Count;
}

void TMemoryStream::Reserve(int64_t Count) {
  if (FPosition < 0 || Count <= 0 || Count > static_cast<int64_t>(FData.max_size()) - FPosition) return;
  // Only a hint: room the system will not give is left to growth.
  try {
    GrowRoom(FData, static_cast<size_t>(FPosition + Count));
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
}

int64_t TMemoryStream::WriteFrom(int64_t Count, const TFillBuffer& Fill) {
  if (FPosition != Size()) return TStream::WriteFrom(Count, Fill);
  if (Count <= 0) return 0;
  const size_t size = FData.size();
  // Room for a packet at least, growing as a string does; the room offered
  // is no more than the memory holds then, so that a count a peer announces
  // takes memory only as the bytes come.
  const auto wanted = static_cast<size_t>(std::min<int64_t>(Count, static_cast<int64_t>(FData.max_size() - size)));
  if (FData.capacity() - size < std::min<size_t>(wanted, kWriteFromBuffer))
    GrowRoom(FData, size + std::min<size_t>(wanted, kWriteFromBuffer));
  const size_t room = std::min(wanted, FData.capacity() - size);
  SetUnfilledLength(FData, size + room);
  int64_t n = 0;
  try {
    n = std::clamp<int64_t>(Fill(FData.data() + size, static_cast<int64_t>(room)), 0, static_cast<int64_t>(room));
  } catch (...) {
    FData.resize(size);
    throw;
  }
  FData.resize(size + static_cast<size_t>(n));
  FPosition += n;
  return n;
}

void TMemoryStream::TakeBytes(std::string& Into) {
  Into.swap(FData);
  FData.clear();
  FPosition = 0;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soFromBeginning:
      FPosition = Offset;
      break;
    case soFromCurrent:
      FPosition += Offset;
      break;
    case soFromEnd:
      FPosition = Size() + Offset;
      break;
  }
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Stream write error");
  FData.resize(static_cast<size_t>(NewSize), '\0');
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FData.shrink_to_fit();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
  Stream.SetPosition(0);
  FData = Stream.ReadBytes(Stream.Size());
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  FData = ReadFileBytes(FileName);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) { Stream.WriteBytes(FData); }

// TStringStream

std::string TStringStream::ReadString(int64_t Count) {
  const int64_t n = std::clamp<int64_t>(std::min(Count, Size() - FPosition), 0, Size());
  return ReadBytes(n);
}

// TFileStream

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode) : FFileName(AFileName) {
  const bool create = (Mode & fmCreate) == fmCreate;
  if (!create && (Mode & 0x3) != fmOpenWrite && (Mode & 0x3) != fmOpenReadWrite) {
    // A stream reads in parts, as its reader asks: no bound on the file,
    // which a whole-file read keeps.
    TFileError error;
    FHandle = OpenFileToRead(AT_FDCWD, AFileName, TFileNamed::ByUser, kAnyFileSize, FSizeWhenOpened, error);
    if (FHandle < 0) RaiseOpenError(AFileName, error);
    FLargestWholeRead = kLargestFileRead;
    return;
  }
  // A script's own streams written: whatever it names, only a regular
  // file, never through a link and never waiting on a fifo.
  do {
    FHandle = ::open(AFileName.c_str(),
                     (create || (Mode & 0x3) == fmOpenReadWrite ? O_RDWR : O_WRONLY) |
                         (create ? O_CREAT | O_TRUNC : 0) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0666);
  } while (FHandle < 0 && errno == EINTR);
  int error = FHandle < 0 ? errno : 0;
  std::string reason;
  struct stat st {};
  if (FHandle >= 0 && ::fstat(FHandle, &st) == 0 && !S_ISREG(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    reason = WhatItIs(st.st_mode);
  }
  if (FHandle >= 0) {
    const int flags = ::fcntl(FHandle, F_GETFL);
    if (flags >= 0) ::fcntl(FHandle, F_SETFL, flags & ~O_NONBLOCK);
    FSizeWhenOpened = static_cast<int64_t>(st.st_size);
    return;
  }
  // What the name holds, when the opening failed on it.
  if (reason.empty() && (error == ELOOP || error == ENXIO) && ::lstat(AFileName.c_str(), &st) == 0 &&
      !S_ISREG(st.st_mode))
    reason = WhatItIs(st.st_mode);
  const std::string text = reason.empty() ? FileErrorText(AFileName, error) : FileErrorText(AFileName, reason);
  if (create) throw EFCreateError("Cannot create file " + text);
  throw EFOpenError("Cannot open file " + text);
}

TFileStream::TFileStream(int AHandle, std::string AFileName, bool AOwnsHandle)
    : FFileName(std::move(AFileName)), FHandle(AHandle), FOwnsHandle(AOwnsHandle) {}

void TFileStream::CheckWholeRead(int64_t Count) {
  if (Count > FLargestWholeRead) RaiseOpenError(FFileName, {EFBIG, TooLarge(FSizeWhenOpened, FLargestWholeRead)});
}

TFileStream::~TFileStream() {
  if (FHandle >= 0 && FOwnsHandle) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  auto* out = static_cast<char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::read(FHandle, out + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  const auto* in = static_cast<const char*>(Buffer);
  int64_t done = 0;
  while (done < Count) {
    const ssize_t n = ::write(FHandle, in + done, static_cast<size_t>(Count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int whence = Origin == soFromCurrent ? SEEK_CUR : Origin == soFromEnd ? SEEK_END : SEEK_SET;
  const off_t pos = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
  if (pos < 0) throw EStreamError(SystemReason(errno));
  return pos;
}

void TFileStream::SetSize(int64_t NewSize) {
  Seek(NewSize, soFromBeginning);
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) throw EStreamError(SystemReason(errno));
}

}  // namespace quil
