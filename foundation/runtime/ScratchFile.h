#pragma once
// The scratch file of the replacing route (FileWriting.h): written beside a
// target and renamed over it, so that the target is never seen
// half-written and survives any failure whole. The scratch file is always
// a new file: a name that anything already holds (a link planted there
// included) is never opened, followed nor truncated, and another name is
// tried instead. Written over a regular file, only its owner may read it
// until it takes the file's place; written for a new file, it is created
// as a plain creation would create that file, so that the system gives it
// the umask's or the folder's default access list's permissions.
//
// Errors are system codes (errno values, 0 when all went well), which each
// caller may word its own way, and a reason in the library's words.
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "foundation/runtime/FileBase.h"

namespace quil {

// Creates a new file in the folder named Prefix + a unique part + Suffix,
// only over no entry, with Mode under the umask: the unique part is the
// process id, then the process id, "-" and a random number, a bounded number
// of times. Where the name would not fit in the folder, the part of Prefix
// that is Base (or its end) is cut. The handle and the name, or -1 and why.
int CreateScratchIn(const TSaveFolder& Folder, std::string_view Base, std::string_view Prefix, std::string_view Suffix,
                    mode_t Mode, std::string& Name, TFileError& Error);

class TScratchFile {
public:
  // Creates the scratch file in Target's folder, named Prefix + the process
  // id + Suffix; when that name is taken, the process id is followed by "-"
  // and a random number, a bounded number of times. It is its owner's alone
  // when a regular file holds the target's name (or the save is a
  // secret's), else created with a new file's mode for the system to mask.
  // Error() tells why none could be created.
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
  // none, leaves it what its creation gave it, as a new file (0600 and no
  // access list for a secret). Then puts its bytes
  // on disk, renames it over the target (whatever entry but a folder holds
  // that name, a link is replaced, not followed) and puts the rename on
  // disk. 0 or the reason; on failure the scratch file is removed and the
  // target left as it was.
  int Commit();

private:
  void Fail(TFileError Error);
  void Discard();
  int Refuse(int Code, std::string Reason);

  std::string FTarget;
  std::string FName;  // the target's name in its folder
  std::shared_ptr<TSaveFolder> FFolder;
  std::string FScratchName;
  std::string FFileName;
  bool FSecret = false;
  // Created with a new file's mode, for no regular file held the name.
  bool FCreatedNew = false;
  int FHandle = -1;
  TFileError FError;
};

}  // namespace quil
