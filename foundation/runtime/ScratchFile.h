#pragma once
// A file written beside another one and then renamed over it, so that the
// other is never seen half-written and survives any failure whole. The
// scratch file is always a new file: a name that anything already holds (a
// link planted there included) is never opened, followed nor truncated, and
// another name is tried instead. Until it takes the target's place only its
// owner may read it.
//
// Errors are system codes (errno values, 0 when all went well): each caller
// words them its own way.
#include <string>
#include <string_view>

#include "foundation/runtime/FileWriting.h"

namespace quil {

class TScratchFile {
public:
  // Creates the scratch file in Target's folder, named Prefix + the process
  // id + Suffix; when that name is taken, the process id is followed by "-"
  // and a random number, a bounded number of times. Error() tells why none
  // could be created.
  TScratchFile(std::string Target, std::string_view Prefix, std::string_view Suffix);
  // The library's scratch file for Target: its name + ".~" + the process id.
  explicit TScratchFile(std::string Target);
  // A file not committed is removed.
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // 0 while the file is open; the reason it could not be created or written.
  int Error() const { return FError; }
  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  const std::string& Target() const { return FTarget; }

  // Every byte, through Writer (::write when empty); a write that takes
  // nothing and reports nothing counts as a full disk. 0 or the reason.
  int Write(std::string_view Bytes, const TFileWriter& Writer = nullptr);

  // Gives the file the permissions (and, where allowed, the owner) of the
  // regular file it replaces, or those of a new file under the process's
  // umask; puts its bytes on disk, renames it over the target (whatever
  // entry but a folder holds that name, a link is replaced, not followed)
  // and puts the rename on disk. 0 or the reason; on failure the scratch
  // file is removed and the target left as it was.
  int Commit();

private:
  void Discard();

  std::string FTarget;
  std::string FFileName;
  int FHandle = -1;
  int FError = 0;
};

}  // namespace quil
