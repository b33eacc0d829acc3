#include "foundation/runtime/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/Properties.h"

namespace quil {

namespace {

const bool kStreamsPublished = PublishedClass<TStream>("TStream", "TObject") &&
                               PublishedClass<TMemoryStream>("TMemoryStream", "TStream") &&
                               PublishedClass<TFileStream>("TFileStream", "TStream");

constexpr int64_t kCopyChunk = 64 * 1024;

std::string SystemErrorText(int error) { return std::system_category().message(error); }

// The file name as the messages show it: made absolute.
std::string ExpandedName(const std::string& name) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(name, ec);
  return ec ? name : abs.lexically_normal().string();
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

std::string TStream::ReadBytes(int64_t Count) {
  if (Count < 0) throw EReadError("Stream read error");
  std::string bytes(static_cast<size_t>(Count), '\0');
  ReadBuffer(bytes.data(), Count);
  return bytes;
}

std::string TStream::ReadToEnd() {
  const int64_t left = Size() - Position();
  return left > 0 ? ReadBytes(left) : std::string();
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
  const int64_t end = FPosition + Count;
  if (end > Size()) FData.resize(static_cast<size_t>(end), '\0');
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = end;
  return Count;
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

void TMemoryStream::SaveToFile(const std::string& FileName) { WriteFileBytes(FileName, FData); }

// TStringStream

std::string TStringStream::ReadString(int64_t Count) {
  const int64_t n = std::clamp<int64_t>(std::min(Count, Size() - FPosition), 0, Size());
  return ReadBytes(n);
}

// TFileStream

TFileStream::TFileStream(const std::string& AFileName, uint16_t Mode) : FFileName(AFileName) {
  const bool create = (Mode & fmCreate) == fmCreate;
  int flags = O_CLOEXEC;
  if (create) {
    flags |= O_RDWR | O_CREAT | O_TRUNC;
  } else {
    switch (Mode & 0x3) {
      case fmOpenWrite:
        flags |= O_WRONLY;
        break;
      case fmOpenReadWrite:
        flags |= O_RDWR;
        break;
      default:
        flags |= O_RDONLY;
        break;
    }
  }
  do {
    FHandle = ::open(AFileName.c_str(), flags, 0666);
  } while (FHandle < 0 && errno == EINTR);
  int error = FHandle < 0 ? errno : 0;
  struct stat st {};
  if (FHandle >= 0 && ::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(FHandle);
    FHandle = -1;
    error = EISDIR;
  }
  if (FHandle < 0) {
    const std::string reason = FileErrorText(AFileName, error);
    if (create) throw EFCreateError("Cannot create file " + reason);
    throw EFOpenError("Cannot open file " + reason);
  }
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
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
  if (pos < 0) throw EStreamError(SystemErrorText(errno));
  return pos;
}

void TFileStream::SetSize(int64_t NewSize) {
  Seek(NewSize, soFromBeginning);
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) throw EStreamError(SystemErrorText(errno));
}

std::string FileErrorText(const std::string& FileName, int Error) {
  return "\"" + ExpandedName(FileName) + "\". " + SystemErrorText(Error);
}

// Whole files

std::string ReadFileBytes(const std::string& FileName) {
  TFileStream file(FileName, fmOpenRead | fmShareDenyWrite);
  // The size from the open file and one read, instead of the seeks that
  // find a stream's size: programs read many small files one after another.
  struct stat st {};
  if (::fstat(file.Handle(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    bytes.resize(static_cast<size_t>(file.Read(bytes.data(), static_cast<int64_t>(bytes.size()))));
    return bytes;
  }
  // No size to go by (an empty file, or one the system makes up as it is
  // read): to the end, a block at a time.
  std::string bytes;
  char bloco[65536];
  for (int64_t n; (n = file.Read(bloco, sizeof bloco)) > 0;) bytes.append(bloco, static_cast<size_t>(n));
  return bytes;
}

void WriteFileBytes(const std::string& FileName, std::string_view Bytes) {
  TFileStream file(FileName, fmCreate);
  file.WriteBytes(Bytes);
}

}  // namespace quil
