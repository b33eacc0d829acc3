#pragma once
// What every file route stands on (the writing routes of FileWriting.h, the
// scratch file of ScratchFile.h, the reading of FileReading.h): what a save
// is told, the folder a save writes into held open, how errors and names
// are worded, the bytes written whole, and the steps a test can stop a save
// at. Nothing here opens a file of its own.
//
// Errors are system codes (errno values, 0 when all went well), which each
// caller may word its own way, and a reason in the library's words.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quil {

// What a save is told besides the name and the bytes.
struct TWriteOptions {
  // The file holds a key or a password: it is created 0600 whatever the
  // umask or the folder's default access list grants, and stays 0600 when
  // replaced, no access list carried over.
  bool Secret = false;
  // The folder the user chose, when the file's folder is that one or lies
  // below it: the user's folder is taken as the system finds it (a link on
  // its way is the user's), and each level below it is the library's, made
  // when missing and refused when it is a link or no folder. Empty: the
  // file's whole folder is the user's.
  std::string Chosen;
  // Folders missing on the way to the file's folder are made.
  bool MakeFolders = false;
  // The user or the configuration named the file: a link at its name is
  // the user's way to it, kept, and the save replaces the file it leads to
  // (WriteFileReplacing), as every program saving a file so named does.
  bool ThroughLink = false;
};

// A route's failure: the system's code and the reason as the library's
// messages give it ("Permission denied on the folder \"/x\"").
struct TFileError {
  int Code = 0;
  std::string Reason;
};

// The system's words for an error code ("Permission denied").
std::string SystemReason(int Code);

// The file, made absolute, and the system's reason for an error code, as
// the file errors word them: "\"/pasta/a.txt\". No such file or directory".
std::string FileErrorText(const std::string& FileName, int Error);
// The same with a reason of our own.
std::string FileErrorText(const std::string& FileName, std::string_view Reason);

// The reason a name is refused when it holds a NUL byte; the name as a
// message shows it, its NUL bytes written "\0".
inline constexpr std::string_view kNulInName = "A file name may hold no NUL byte";
std::string NameShown(std::string_view Name);

// What an entry that is no regular file is, as a refusal says it: "Is a
// link", "Is a fifo", "Is a socket", "Is a device", "Is a directory".
std::string WhatItIs(mode_t Mode);

// Whether an entry of that mode is refused as the target of a save: a
// fifo, a socket, a device, which a save would replace by a file (a
// service run as root saving over /dev/null).
bool IsRefusedTarget(mode_t Mode);

// Where a save of a file the user or the configuration named goes
// (TWriteOptions::ThroughLink), in Target: the name itself when it is no
// link; else the file the system reaches through it, as the system names
// it (or, when nothing is there yet, the name the system would create in
// the folder it reaches). Every link on the way, at the name or in its
// folders, is judged by the protected-links rule whatever the machine's
// setting: one in a world-writable sticky folder is followed only when it
// is this user's or the folder's owner's, else the save is refused naming
// it (EACCES). A device, a socket or a fifo reached is refused ("Is a
// device"), never opened; so is a folder, and a loop (ELOOP).
TFileError SaveTargetThroughLinks(std::string_view FileName, std::string& Target);

// What follows the last '/' of a path: the name of the file in its folder.
std::string NameInFolder(std::string_view Path);

// Folder is Chosen or is written as a folder below it (made absolute; one
// that a ".." takes out of it counts, and a save there is refused), or lies
// in it by its names.
bool IsFolderWithin(std::string_view Folder, std::string_view Chosen);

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

  const TFileError& Error() const { return FError; }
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
  TFileError FError;
};

// The reason a file could not be created in the folder: a folder that
// takes no new file (permissions, a read-only disk) is named, the file
// being named by the message.
TFileError FolderError(const TSaveFolder& Folder, int Code);

// The folder and the name of a file to save: the name's checks (no NUL byte,
// a name after the last '/') and its folder opened.
struct TSaveTarget {
  std::shared_ptr<TSaveFolder> Folder;
  std::string Name;
  TFileError Error;
};
TSaveTarget OpenSaveTarget(std::string_view FileName, const TWriteOptions& Options);

// The mode a new file is created with, for the system to take its umask or
// the folder's default access list from, as a plain creation does: 0666;
// 0600 for a secret.
mode_t CreationMode(bool Secret);
// The mode the umask gives a new file (0600 for a secret), for a file
// whose mode cannot be left to its creation.
mode_t NewFileMode(bool Secret);
// Makes the open file a secret's: 0600, and no access list, which a
// folder's default one may have given it. 0 or the system's reason.
int MakeSecret(int Handle);

// How bytes reach an open file: as ::write, the count written or -1 with
// errno set.
using TFileWriter = std::function<ssize_t(int Handle, const char* Data, size_t Size)>;

// Every byte through Writer (::write when empty); a write that takes nothing
// and reports nothing counts as a full disk. 0 or the system's reason.
int WriteAllBytes(int Handle, std::string_view Bytes, const TFileWriter& Writer = nullptr);

// The steps of a save that replaces a file or gives a new one its name:
// every byte written into the scratch file, the bytes on the disk, the
// name given (the rename, or the link of a numbered file).
enum class TSaveStep { Written, Synced, Named };
// Called at each step of every save, in the saving thread, with the name
// the file takes; the tests stop a save there. Null, the default: nothing.
using TSaveStepHook = void (*)(TSaveStep Step, const std::string& FileName);
void SetSaveStepHook(TSaveStepHook Hook);
// Calls the step hook, when one is set.
void SaveStep(TSaveStep Step, const std::string& FileName);

}  // namespace quil
