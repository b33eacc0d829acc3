#pragma once
// The one way the library reads a file, whoever wrote it, in two kinds,
// told apart by who named the file:
//  - a file the user or the configuration names (a certificate, a key, a
//    CA file or folder, a schema and the files it includes, an INI, a PFX,
//    a report template, a document to load, /dev/stdin) is read as every
//    program on the system reads it: through a link at its name, to the
//    file the link leads to (TFileNamed::ByUser: ReadFileBytes,
//    TryReadFileBytes, TFileStream, every LoadFromFile);
//  - an entry the library found itself in a folder another program or
//    user can write (the fiscal integrator's answers, the month folders the
//    application reads back) or below a chosen folder is its own only when
//    it is no link: a link there is refused, never followed
//    (TFileNamed::InFolder: ReadFoundFileBytes, TryReadFoundFileBytes).
// Either way the file is judged by what it is, once, on the very file
// opened: only a regular file is read, a fifo never holds the reader (it is
// opened without waiting for a writer, then refused), a device, a socket or
// a folder is refused, and no file is read whole past a bound, which a file
// larger than it breaks with an error before a byte is read. A refusal names
// the file and says what it is ("Is a link", "Is a fifo"). The writing
// routes are FileWriting.h's.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileBase.h"

namespace quil {

// A file the reading rule refuses, whatever the system would let it read:
// a link found in a folder, no regular file, a file past the bound.
// Looking again changes nothing until another writes the name anew.
QUIL_DECLARE_EXCEPTION(EFReadRefused, EFOpenError)
// A file that is not there (nor, for a link, what it leads to): the one
// failure a reader may word as "not found", or pass over.
QUIL_DECLARE_EXCEPTION(EFNotFound, EFOpenError)

// Who named the file a read opens, which decides what a link at its name
// is: the way to the file for a name the user or the configuration gave,
// no file of the folder for an entry the library found there.
enum class TFileNamed { ByUser, InFolder };

// The most bytes a file read whole may hold, unless its reader takes
// fewer: a folder another program writes may hold a file of any size,
// which must not take the memory.
inline constexpr int64_t kLargestFileRead = int64_t{256} << 20;
// No bound: for a reader that takes the file in parts, never whole.
inline constexpr int64_t kAnyFileSize = INT64_MAX;

// The reason a file past the bound is not read: "File too large: it holds
// N bytes, more than the M bytes a file read may hold" (Size -1: "more").
std::string TooLarge(int64_t Size, int64_t Largest);

// Opens the file Name of the folder open as Folder (AT_FDCWD: Name is a
// path) for reading, by the rule above for a name named as Named: the
// handle, whose reads wait for their bytes as a regular file's do, and in
// Size the file's size; or -1 and the reason in Error (ELOOP for a link
// refused, ENODEV for what is no regular file nor folder, EISDIR, EFBIG for
// a file past Largest, or the system's: ENOENT for a missing file, a link
// that leads nowhere included). IsRefusal tells the rule's refusals from
// the system's failures. Info, when given, takes what the system told of
// the file opened.
int OpenFileToRead(int Folder, const std::string& Name, TFileNamed Named, int64_t Largest, int64_t& Size,
                   TFileError& Error, struct stat* Info = nullptr);
bool IsRefusal(const TFileError& Error);
// The file is not there (nor, for a link, what it leads to): the one
// failure a reader may word as "not found".
bool IsMissing(const TFileError& Error);
// Whether the name the user gave leads to nothing, as a read of it would
// find: for a component that must say "not found" before it hands the name
// to a reader further on. Whatever is there (a fifo, a folder) is for the
// reader to judge.
bool FileIsMissing(const std::string& FileName);
// EFReadRefused, EFNotFound or EFOpenError, "Cannot open file " and the
// file and the reason.
[[noreturn]] void RaiseOpenError(const std::string& FileName, const TFileError& Error);

// The whole file the user or the configuration named, as bytes, through a
// link at its name: a file that grows while it is read gives the bytes it
// held when opened. EFReadRefused ("Cannot open file \"/x\". Is a fifo",
// "... File too large: ..."), EFOpenError with the system's reason, or
// EReadError.
std::string ReadFileBytes(const std::string& FileName, int64_t Largest = kLargestFileRead);
// The same, and in Info what the system tells of the very file read (its
// mode, owner, times), for a reader that judges the file by them.
std::string ReadFileBytes(const std::string& FileName, struct stat& Info, int64_t Largest = kLargestFileRead);
// The same, or false and no bytes when the file is not there (nor, for a
// link, what it leads to), for a reader that takes a default or words its
// own "not found"; any other failure raises as ReadFileBytes raises.
bool ReadFileBytesIfThere(const std::string& FileName, std::string& Bytes, int64_t Largest = kLargestFileRead);
// The same without raising, for a reader that words its own failure: true
// with the bytes, or false with the reason in Error (IsRefusal tells the
// rule's refusals, IsMissing a file that is not there) and no bytes.
bool TryReadFileBytes(const std::string& FileName, std::string& Bytes, TFileError& Error,
                      int64_t Largest = kLargestFileRead);

// The whole entry the library found in a folder others can write, or below
// a chosen folder, as bytes: as ReadFileBytes, but a link at its name is
// refused ("Cannot open file \"/x\". Is a link"); the folders on its way
// are taken as the system finds them.
std::string ReadFoundFileBytes(const std::string& FileName, int64_t Largest = kLargestFileRead);
bool TryReadFoundFileBytes(const std::string& FileName, std::string& Bytes, TFileError& Error,
                           int64_t Largest = kLargestFileRead);

}  // namespace quil
