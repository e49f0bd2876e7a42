#pragma once
// Serial port lock files (LCK..ttyUSB0), the convention by which programs on
// Linux keep off a port that another program has open: which process a lock
// file names and whether it still runs, the removal of a lock whose process
// is gone, Tarvel's own lock, and the words that tell the user.
//
// A lock file names its process by number: on its first line, padded to ten
// characters (" 1234", uucp and lockdev), followed by more words ("1234
// minicom alice"), or as Qt's five lines (number, program, host, machine id,
// boot id); or as four bytes, the number in binary. The lock folder is world
// writable on most systems, so whatever stands under a lock file's name is
// looked at before it is opened: only a regular file of a lock file's size
// is ever opened, never through a symbolic link, never waited on, and never
// read further than a lock file reaches.
#include <sys/types.h>

#include <string>

namespace tarvel {

// Where serial programs keep their lock files (on Debian a link to
// /run/lock).
inline constexpr const char* kDefaultLockFolder = "/var/lock";

// The most a lock file holds: a number and a few words, or Qt's five short
// lines. A longer file is no lock file.
inline constexpr long long kLockFileMostBytes = 512;

// The lock file of a device in `folder`: "LCK.." and the device's path
// without "/dev/", '/' turned into '_' (/dev/pts/3: LCK..pts_3).
std::string port_lock_file(const std::string& device, const std::string& folder = kDefaultLockFolder);

struct PortLock {
  enum class Holder {
    none,        // there is no lock file
    running,     // the process it names runs
    gone,        // the process it names no longer runs (or ran before this boot)
    unnamed,     // it names no process: empty, garbled or unreadable
    not_a_file,  // something else stands under its name: a FIFO, a folder...
    too_big,     // longer than any lock file
  };
  std::string path;
  Holder holder = Holder::none;
  long pid = 0;
  // running: the process's command name (/proc/<pid>/comm), when readable.
  std::string command;
  // running: who runs the process; otherwise who owns the lock file.
  std::string user;
  // not_a_file: what it is ("a folder"); too_big: its size in bytes.
  std::string kind;
  long long size = 0;
};

// What the lock file at `path` says and whether its process runs.
PortLock read_port_lock(const std::string& path);

// Removes the lock file at `path` if its process is gone, as other serial
// programs do; it is read again under an exclusive lock first so that a lock
// just taken by another program is never removed. Returns the empty text
// when it was removed (or is gone already), otherwise why not.
std::string remove_stale_port_lock(const std::string& path);

// Tarvel's own lock file of a port, held from the open to the close.
class OwnPortLock {
 public:
  OwnPortLock() = default;
  ~OwnPortLock() { release(); }
  OwnPortLock(const OwnPortLock&) = delete;
  OwnPortLock& operator=(const OwnPortLock&) = delete;

  // Makes the lock file at `path`, new (never an existing file, never
  // through a symbolic link), holding this process's number as ten
  // characters and a newline. Returns 0, or the errno of the failure
  // (EEXIST: another lock file stands there now).
  int take(const std::string& path);
  // Removes the lock file, if it is still the one taken; never another file
  // put in its place.
  void release();
  bool held() const { return fd_ >= 0; }

 private:
  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Whether this user may delete the file at `path`; when not, the fix the
// user is given starts with sudo.
bool may_remove_file(const std::string& path);

// The one message for a port kept closed by its lock file. `port` names the
// port ("Com3 (/dev/ttyUSB0)"); `why_not_removed` says why a lock whose
// process is gone was not removed.
std::string port_lock_refusal(const std::string& port, const PortLock& lock, const std::string& why_not_removed = {});
// The notice that a stale lock file was removed.
std::string port_lock_removed_notice(const std::string& port, const PortLock& lock);

}  // namespace tarvel
