#pragma once
// Serial port lock files (LCK..ttyUSB0), the convention by which programs on
// Linux keep off a port that another program has open: where Qt Serial Port
// keeps them, which process a lock file names and whether it still runs, the
// removal of a lock whose process is gone, and the words that tell the user.
//
// A lock file names its process by number on its first line: padded ("
// 1234", uucp and lockdev), followed by more words ("1234 minicom alice"), or
// Qt's own five lines (number, program, host, machine id, boot id).
#include <string>

namespace tarvel {

// The lock file that Qt Serial Port takes for a device, as Qt 6 finds it:
// "LCK.." and the device's path without "/dev/", '/' turned into '_'
// (/dev/pts/3: LCK..pts_3), in the first of Qt's lock directories (/var/lock,
// /etc/locks, ..., /run/lock, the temporary folder) that the user may read
// and that either holds that file or may be written. Empty when none is.
std::string port_lock_file(const std::string& device);

struct PortLock {
  enum class Holder {
    none,     // there is no lock file
    running,  // the process it names runs
    gone,     // the process it names no longer runs (or ran before this boot)
    unnamed,  // it names no process: empty, garbled or unreadable
  };
  std::string path;
  Holder holder = Holder::none;
  long pid = 0;
  // running: the process's command name (/proc/<pid>/comm), when readable.
  std::string command;
  // running: who runs the process; otherwise who owns the lock file.
  std::string user;
};

// What the lock file at `path` says and whether its process runs.
PortLock read_port_lock(const std::string& path);

// Removes the lock file at `path` if its process is gone, as other serial
// programs do; it is read again under an exclusive lock first so that a lock
// just taken by another program is never removed. Returns the empty text
// when it was removed (or is gone already), otherwise why not.
std::string remove_stale_port_lock(const std::string& path);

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
