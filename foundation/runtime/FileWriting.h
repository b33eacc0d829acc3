#pragma once
// The one way the library writes a file, in one of three kinds:
//  - a file replaced, or created when missing (WriteFileReplacing): its
//    bytes go whole into a scratch file beside it, onto the disk, and then
//    the scratch file is renamed over the name. Whatever held the name (a
//    link too, dangling or not, a fifo) is replaced by the file, never
//    opened nor followed; a folder there is an error. A failure, or the
//    process killed half-way, leaves the old file whole, or the new one.
//  - a file that must be new (CreateNewFile): created by this call, never
//    over an entry of its name, never through a link.
//  - a line at the end of a log (AppendToFile): only a regular file is
//    appended to, never what a link names, and a fifo never blocks it.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/runtime/Streams.h"

namespace quil {

// How bytes reach an open file: as ::write, the count written or -1 with
// errno set.
using TFileWriter = std::function<ssize_t(int Handle, const char* Data, size_t Size)>;

// Creates the file Name for reading and writing, with the permissions Mode
// under the umask, only when no entry (file, folder, link, fifo) has that
// name: the handle, or -1 with the system's reason in Error (EEXIST when
// the name is taken).
int CreateNewFile(const std::string& Name, mode_t Mode, int& Error);

// Every byte through Writer (::write when empty); a write that takes nothing
// and reports nothing counts as a full disk. 0 or the system's reason.
int WriteAllBytes(int Handle, std::string_view Bytes, const TFileWriter& Writer = nullptr);

// Puts the folder's list of names on disk, so that a file created or
// renamed in it stays after a crash; a file system that cannot is let be.
void SyncFolderOf(const std::string& File);

// Creates or replaces the file with the bytes (empty ones too). A replaced
// file keeps its permissions (a new one gets a new file's). EFCreateError
// with the system's reason, or EWriteError.
void WriteFileReplacing(std::string_view FileName, std::string_view Bytes);
// The same for what Write puts into the stream it is given, which is the
// scratch file itself: when Write raises, nothing replaces the old file.
void WriteFileReplacing(std::string_view FileName, const std::function<void(TStream&)>& Write);

// Appends the bytes to the regular file, creating it new when missing. A
// write that fails takes back what it wrote. EFOpenError / EFCreateError
// with the reason (a link, a fifo, a folder at the name are refused), or
// EWriteError.
void AppendToFile(std::string_view FileName, std::string_view Bytes);

}  // namespace quil
