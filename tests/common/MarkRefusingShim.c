/* A disk that refuses the sticky bit on its files, as Linux's FAT and exFAT
 * do (EPERM), for a test program run with this library preloaded: a change
 * of mode that asks for the bit, of a file below the folder that
 * QUIL_MARK_REFUSED_IN names, fails with EPERM; every other change is the
 * system's. The folders beside it take the bit as their disk does. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static int Refused(const char* Path, mode_t Mode) {
  const char* folder = getenv("QUIL_MARK_REFUSED_IN");
  if ((Mode & S_ISVTX) == 0 || !folder || !*folder) return 0;
  const size_t n = strlen(folder);
  return strncmp(Path, folder, n) == 0 && (Path[n] == '/' || Path[n] == '\0');
}

/* The path of the open file, as the system shows it (a file without a name
 * shows its folder too). */
static int PathOf(int Handle, char* Path, size_t Size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", Handle);
  const ssize_t n = readlink(link, Path, Size - 1);
  if (n <= 0) return 0;
  Path[n] = '\0';
  return 1;
}

int fchmod(int Handle, mode_t Mode) {
  char path[4096];
  if (PathOf(Handle, path, sizeof path) && Refused(path, Mode)) {
    errno = EPERM;
    return -1;
  }
  return (int)syscall(SYS_fchmod, Handle, Mode);
}

int fchmodat(int Folder, const char* Name, mode_t Mode, int Flags) {
  char path[4096];
  if (Name[0] == '/') {
    snprintf(path, sizeof path, "%s", Name);
  } else if (Folder == AT_FDCWD) {
    if (!getcwd(path, sizeof path)) path[0] = '\0';
    strncat(path, "/", sizeof path - strlen(path) - 1);
    strncat(path, Name, sizeof path - strlen(path) - 1);
  } else if (PathOf(Folder, path, sizeof path)) {
    strncat(path, "/", sizeof path - strlen(path) - 1);
    strncat(path, Name, sizeof path - strlen(path) - 1);
  } else {
    path[0] = '\0';
  }
  if (Refused(path, Mode)) {
    errno = EPERM;
    return -1;
  }
  if (Flags != 0) {
    /* The system call takes no flags: a link's own mode is never changed. */
    errno = EOPNOTSUPP;
    return -1;
  }
  return (int)syscall(SYS_fchmodat, Folder, Name, Mode);
}

int chmod(const char* Name, mode_t Mode) { return fchmodat(AT_FDCWD, Name, Mode, 0); }
