#pragma once
// The one way the library writes a file, by one of four routes, each with
// one rule for what may sit at the name, at the scratch name and at every
// folder level below the folder the user chose, for the mode and owner of
// the result, and for what a crash at each step leaves:
//  - replaced (WriteFileReplacing): the bytes go whole into a scratch file
//    beside the file (its name + ".~" + the process id, created new, never
//    over any entry), onto the disk, and the scratch file is then renamed
//    over the name. A link (dangling or not) at the name is replaced,
//    never opened nor followed (but for a file the user names,
//    TWriteOptions::ThroughLink, saved where the system's following of the
//    link leads, within the protected-links rule: SaveTargetThroughLinks);
//    a folder, a fifo, a socket or a device there, or reached through the
//    user's link, is an error, never opened. A
//    replaced regular file keeps its mode, owner, group, access list and
//    extended attributes; a save over a file the user may not write, or
//    whose owner and group cannot be kept, is refused and leaves it as it
//    was. A crash leaves the old file whole, or the new one (and, before the
//    rename, the scratch file beside it).
//  - numbered, always new (WriteNewFiles): each file is written whole into
//    a file without a name (or, where the file system has none, a scratch
//    file), onto the disk, and only then given its name, by a link that
//    fails on a taken name as an exclusive creation does: a name appears
//    only whole, and never replaces any entry. A crash leaves the files
//    named so far whole, and no file under a name it had not reached; the
//    files of a set of more than one are marked (the sticky bit) and locked
//    by their writer while they are named, so that the next save of a set
//    at that number, or of a set of the same names under any prefix (a
//    set named by its call's time leaves its half under a prefix the next
//    never uses), knows a half-named set a crash left, and takes it back
//    before it names its own: a number holds all of a set, or none.
//    The mark never fails a save: on a disk that keeps no such bit (FAT,
//    exFAT) a set is named unmarked, and a crash between its links leaves
//    its first files alone under their number, which nothing takes back
//    (the next save takes the next number).
//  - appended (AppendToFile): a line at the end of a regular file, created
//    new when missing; a link, a folder or a fifo at the name is refused, and
//    a fifo never blocks it. Nothing makes it wait for another process: the
//    line goes in one append, whole, and one that does not all fit is taken
//    back, as long as nothing was appended after it.
//  - temporary (OpenTemporaryFile): a file without a name, this process's
//    own, which nothing outlives.
// Every route refuses a name holding a NUL byte, creates a new file as a
// plain creation would (the system gives it the umask's permissions, or
// those of the folder's default access list; 0600 and no access list for
// secrets, whatever either grants), and gives its scratch file a name that
// fits wherever the name fits. Below the folder the user chose
// (TWriteOptions::Chosen) the library makes and walks its own folders one
// level at a time, never through a link, so that nothing is written outside
// that folder. The pieces the routes share (TWriteOptions, the open folder,
// the steps) are FileBase.h's; reading is FileReading.h's.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/runtime/FileBase.h"
#include "foundation/runtime/Streams.h"

namespace quil {

// Creates the file Name for reading and writing, with the permissions Mode
// under the umask, only when no entry (file, folder, link, fifo) has that
// name: the handle, or -1 with the system's reason in Error (EEXIST when
// the name is taken).
int CreateNewFile(const std::string& Name, mode_t Mode, int& Error);

// Makes the folder with those missing above it, the levels below
// Options.Chosen one at a time and never through a link: whether it is
// there, made by that rule.
bool MakeFolder(std::string_view Folder, const TWriteOptions& Options = {});

// --- Replaced ------------------------------------------------------------------

// Creates or replaces the file with the bytes (empty ones too). EFCreateError
// with the reason (the system's, or the rule the save would break), or
// EWriteError.
void WriteFileReplacing(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options = {});
// The same for what Write puts into the stream it is given, which is the
// scratch file itself: when Write raises, nothing replaces the old file.
void WriteFileReplacing(std::string_view FileName, const std::function<void(TStream&)>& Write,
                        const TWriteOptions& Options = {});
// Gives the file From (written by the library, in the same folder as To)
// the name To, replacing whatever entry but a folder holds it, a link too,
// never followed. EFCreateError with the reason.
void RenameReplacing(std::string_view From, std::string_view To);

// --- Numbered -------------------------------------------------------------------

// A file of WriteNewFiles: what follows the prefix in its name, and its
// bytes.
struct TNewFile {
  std::string Rest;
  std::string_view Bytes;
};
// What WriteNewFiles does when the files of a number it looks at hold
// exactly the bytes to write: write them again under a number of their
// own, or keep the ones there.
enum class TIdentical { WriteAgain, KeepTheOne };
// Writes each file into Folder (which ends in '/', or is empty for the
// current one) under Prefix + its Rest, each new and whole before it has
// its name; a name is taken only when it is free, so that no file is ever
// replaced, by this process or another, and no link followed. When any of
// those names is taken (by a file, a folder, a link, a fifo), the prefix
// becomes Prefix + "-N", N being a number under which all of them are
// free: the looks go to 1, 2, 3, 5, 9, ... (1 + a doubling step) until one
// is free, then halve the span between the last taken number looked at and
// that free one, down to a free number right after a taken one. The looks
// grow with the logarithm of the numbers taken. When the taken numbers
// follow one another (as this function leaves them) N is the first free
// number; past a gap it can be a later one: with 1 to 5 and 9 taken, the
// looks go 1, 2, 3, 5, 9, 17, 13, 11, 10 and N is 10. With KeepTheOne, when
// the files of a number looked at (the first, the last taken one and those
// the search passes on its way) are regular files holding the very bytes,
// nothing is written and that number is the one taken. The prefix the
// files took. EFCreateError for a name holding a '/', ".." or a NUL byte,
// for numbers taken up to 2^62, and for a failure, which leaves none of the
// files; or EWriteError. A set whose later name another writer takes after
// its first file was named is named again, whole, under the next free
// number.
std::string WriteNewFiles(std::string_view Folder, std::string_view Prefix, const std::vector<TNewFile>& Files,
                          TIdentical Identical = TIdentical::WriteAgain, const TWriteOptions& Options = {});
// The bytes as a new file of that very name, written whole before it has
// the name, which it takes only when no entry (a file, a folder, a link, a
// fifo) holds it: a save that must not replace a file whatever comes
// between a look and the save. EFCreateError ("File exists" when the name
// is taken) or EWriteError.
void WriteNewFile(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options = {});

// --- Appended -------------------------------------------------------------------

// Appends the bytes to the regular file, creating it new when missing,
// never waiting on another process (a lock another holds on the file
// included). A write that fails takes back what it wrote, unless another
// writer appended after it. EFOpenError / EFCreateError with the reason (a
// link, a fifo, a folder at the name are refused), or EWriteError.
void AppendToFile(std::string_view FileName, std::string_view Bytes, const TWriteOptions& Options = {});

// --- Temporary ------------------------------------------------------------------

// A file for this process to write and read back through the handle, which
// the caller closes: created without a name, only its owner's, in Folder
// (the temporary folder, $TMPDIR or else /tmp, when empty), so that nothing
// of it stays once the handle is closed, after a crash too. Where the file
// system has no files without a name, a new scratch file whose name goes at
// once. EFCreateError with the reason.
int OpenTemporaryFile(std::string_view Folder = {});

// Whether new numbered files are written without a name first, where the
// file system has such files (the default), or in a scratch file beside;
// the tests walk the second road too.
void UseUnnamedFiles(bool Use);

}  // namespace quil
