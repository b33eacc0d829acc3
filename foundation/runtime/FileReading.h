#pragma once
// The one way the library reads a file, whoever wrote it: the files of the
// folders another program or user may write (the fiscal integrator's
// answers, the month's downloaded documents, the certificate store, the
// schemas, the documents a collection loads) are read as an attacker would
// shape them. Only a regular file is read: a link at its name is never
// followed (the folders on its way are the user's, as the system finds
// them), a fifo never holds the reader (it is opened without waiting for a
// writer, then refused), a device or a folder is refused, and no file is
// read past a bound, which a file larger than it breaks with an error
// before a byte is read. The writing routes are FileWriting.h's.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/runtime/Exceptions.h"
#include "foundation/runtime/FileBase.h"

namespace quil {

// A file the reading rule refuses, whatever the system would let it read:
// a link at its name, no regular file, a file past the bound. Looking
// again changes nothing until another writes the name anew.
QUIL_DECLARE_EXCEPTION(EFReadRefused, EFOpenError)

// The most bytes a file read whole may hold, unless its reader takes
// fewer: a folder another program writes may hold a file of any size,
// which must not take the memory.
inline constexpr int64_t kLargestFileRead = int64_t{256} << 20;

// Opens the file Name of the folder open as Folder (AT_FDCWD: Name is a
// path) for reading, by the rule above: the handle, whose reads wait for
// their bytes as a regular file's do, and in Size the file's size; or -1
// and the reason in Error (ELOOP for a link, ENODEV for what is no regular
// file nor folder, EISDIR, EFBIG for a file past Largest, or the system's).
// IsRefusal tells the rule's refusals from the system's failures. Info,
// when given, takes what the system told of the file opened.
int OpenFileToRead(int Folder, const std::string& Name, int64_t Largest, int64_t& Size, TFileError& Error,
                   struct stat* Info = nullptr);
bool IsRefusal(const TFileError& Error);
// EFReadRefused or EFOpenError, "Cannot open file " and the file and the
// reason.
[[noreturn]] void RaiseOpenError(const std::string& FileName, const TFileError& Error);

// The whole file as bytes: a file that grows while it is read gives the
// bytes it held when opened. EFReadRefused ("Cannot open file \"/x\". Not
// a regular file", "... File too large: ..."), EFOpenError with the
// system's reason, or EReadError.
std::string ReadFileBytes(const std::string& FileName, int64_t Largest = kLargestFileRead);
// The same, and in Info what the system tells of the very file read (its
// mode, owner, times), for a reader that judges the file by them.
std::string ReadFileBytes(const std::string& FileName, struct stat& Info, int64_t Largest = kLargestFileRead);
// The same without raising, for a reader that words its own failure: true
// with the bytes, or false with the reason in Error (IsRefusal tells the
// rule's refusals) and no bytes.
bool TryReadFileBytes(const std::string& FileName, std::string& Bytes, TFileError& Error,
                      int64_t Largest = kLargestFileRead);

}  // namespace quil
