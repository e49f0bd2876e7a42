#pragma once
// One Tarvel per settings file, whatever path leads to it: a lock (flock)
// named after the settings file's one name, taken before the settings file
// or the port is opened, and held until Tarvel ends. The lock, not the
// hand-over socket beside it, is what keeps a second Tarvel out; a Tarvel
// killed outright leaves the lock file, which the kernel has let go.
//
// Both live in a folder only this user may enter: $XDG_RUNTIME_DIR when it
// is one (owned by the user, mode 0700), else /run/user/<uid> when that is
// one, else /tmp/tarvel-<uid>, made here with mode 0700. A /tmp/tarvel-<uid>
// that is not such a folder (another user made it first) is refused: Tarvel
// does not start, and says whose it is and how to remove it. Plain POSIX,
// no Qt: it is taken before the application object is made.
#include <string>

namespace tarvel {

// The settings file's one name, found once at the start: absolute, its
// symbolic links followed to the file they end at (which need not exist
// yet: a link into a dotfiles folder before the first save), and the
// folders on the way resolved. A link the kernel follows to something with
// no name of its own (/dev/stdin on a pipe) is kept as it is given.
std::string resolved_settings_path(const std::string& path);

class InstanceLock {
 public:
  // Finds the folder and tries the lock once; see held() and refusal().
  explicit InstanceLock(const std::string& settings_path);
  // Removes the lock file when held (while still holding it).
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this start holds the lock: no other Tarvel runs on the file.
  bool held() const { return fd_ >= 0; }
  // Tries again (the Tarvel that held it may just have ended).
  bool try_again();

  // Why no lock can be had at all, so that this start must end; empty when
  // the folder is usable.
  const std::string& refusal() const { return refusal_; }
  // What to tell though the start goes on (a runtime folder that is not
  // usable, and the one taken instead); empty when nothing.
  const std::string& notice() const { return notice_; }

  const std::string& settings_path() const { return settings_path_; }
  const std::string& folder() const { return folder_; }
  // <folder>/tarvel-<hash of the settings file's name>, and ".lock" after it.
  std::string socket_path() const;
  std::string lock_path() const { return socket_path() + ".lock"; }

 private:
  bool find_folder();
  bool take();

  std::string settings_path_;
  std::string folder_;
  std::string refusal_;
  std::string notice_;
  int fd_ = -1;
};

}  // namespace tarvel
