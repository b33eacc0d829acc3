#pragma once
// The pieces of the file-writing routes (FileWriting.h): the folder a save
// writes into, held open so that every step happens in that very folder,
// and the scratch file written beside a target and renamed over it, so
// that the target is never seen half-written and survives any failure
// whole. The scratch file is always a new file: a name that anything
// already holds (a link planted there included) is never opened, followed
// nor truncated, and another name is tried instead. Until it takes the
// target's place only its owner may read it.
//
// Errors are system codes (errno values, 0 when all went well), which each
// caller may word its own way, and a reason in the library's words.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/FileWriting.h"

namespace quil {

// A save's failure: the system's code and the reason as the library's
// messages give it ("Permission denied on the folder \"/x\"").
struct TSaveError {
  int Code = 0;
  std::string Reason;
};

// The folder a save writes into, open. The part of it the user chose is
// opened as the system finds it; each level below Options.Chosen is opened
// on its own, never through a link, and made when missing (with
// Options.MakeFolders, as are the folders missing above it).
class TSaveFolder {
public:
  TSaveFolder(std::string_view Folder, const TWriteOptions& Options);
  ~TSaveFolder();
  TSaveFolder(const TSaveFolder&) = delete;
  TSaveFolder& operator=(const TSaveFolder&) = delete;

  const TSaveError& Error() const { return FError; }
  int Handle() const { return FHandle; }
  // The folder's path as given, ending in '/' (empty for the current one).
  const std::string& Path() const { return FPath; }
  // The longest name a file of the folder may have.
  size_t NameMax() const;
  // Puts the folder's list of names on disk, so that a file created or
  // renamed in it stays after a crash; a file system that cannot is let be.
  void Sync() const;

private:
  std::string FPath;
  int FHandle = -1;
  TSaveError FError;
};

// The folder and the name of a file to save: the name's checks (no NUL byte,
// a name after the last '/') and its folder opened.
struct TSaveTarget {
  std::shared_ptr<TSaveFolder> Folder;
  std::string Name;
  TSaveError Error;
};
TSaveTarget OpenSaveTarget(std::string_view FileName, const TWriteOptions& Options);

// What follows the last '/' of a path: the name of the file in its folder.
std::string NameInFolder(std::string_view Path);

// The system's words for an error code ("Permission denied").
std::string SystemReason(int Code);

// The reason a file could not be created in the folder: a folder that
// takes no new file (permissions, a read-only disk) is named, the file
// being named by the message.
TSaveError FolderError(const TSaveFolder& Folder, int Code);

// The reason a name is refused when it holds a NUL byte; the name as a
// message shows it, its NUL bytes written "\0".
inline constexpr std::string_view kNulInName = "A file name may hold no NUL byte";
std::string NameShown(std::string_view Name);

// Creates a new file in the folder named Prefix + a unique part + Suffix,
// only over no entry, with Mode under the umask: the unique part is the
// process id, then the process id, "-" and a random number, a bounded number
// of times. Where the name would not fit in the folder, the part of Prefix
// that is Base (or its end) is cut. The handle and the name, or -1 and why.
int CreateScratchIn(const TSaveFolder& Folder, std::string_view Base, std::string_view Prefix, std::string_view Suffix,
                    mode_t Mode, std::string& Name, TSaveError& Error);

// The mode of a new file: 0600 for a secret, else 0666 under the umask.
mode_t NewFileMode(bool Secret);

// Whether new numbered files are written without a name first, where the
// file system has such files (the default), or in a scratch file beside;
// the tests walk the second road too.
void UseUnnamedFiles(bool Use);

// Calls the step hook, when one is set.
void SaveStep(TSaveStep Step, const std::string& FileName);

class TScratchFile {
public:
  // Creates the scratch file in Target's folder, named Prefix + the process
  // id + Suffix; when that name is taken, the process id is followed by "-"
  // and a random number, a bounded number of times. Error() tells why none
  // could be created.
  TScratchFile(std::string Target, std::string_view Prefix, std::string_view Suffix, const TWriteOptions& Options = {});
  // The library's scratch file for Target: its name + ".~" + the process id.
  explicit TScratchFile(std::string Target, const TWriteOptions& Options = {});
  // A file not committed is removed.
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // 0 while the file is open; the reason it could not be created or written.
  int Error() const { return FError.Code; }
  // The reason in the library's words.
  const std::string& ErrorText() const { return FError.Reason; }
  int Handle() const { return FHandle; }
  // The scratch file's path: the target's folder as given and its name.
  const std::string& FileName() const { return FFileName; }
  const std::string& Target() const { return FTarget; }

  // Every byte, through Writer (::write when empty); a write that takes
  // nothing and reports nothing counts as a full disk. 0 or the reason.
  int Write(std::string_view Bytes, const TFileWriter& Writer = nullptr);

  // Gives the file what it must have in the target's place: a regular file
  // there keeps its permissions, owner, group, access list and extended
  // attributes (a save over one the user may not write, or whose owner and
  // group cannot be kept, is refused: EACCES, EPERM); any other entry, or
  // none, gives a new file's mode (0600 for a secret). Then puts its bytes
  // on disk, renames it over the target (whatever entry but a folder holds
  // that name, a link is replaced, not followed) and puts the rename on
  // disk. 0 or the reason; on failure the scratch file is removed and the
  // target left as it was.
  int Commit();

private:
  void Fail(TSaveError Error);
  void Discard();
  int Refuse(int Code, std::string Reason);

  std::string FTarget;
  std::string FName;  // the target's name in its folder
  std::shared_ptr<TSaveFolder> FFolder;
  std::string FScratchName;
  std::string FFileName;
  bool FSecret = false;
  int FHandle = -1;
  TSaveError FError;
};

}  // namespace quil
