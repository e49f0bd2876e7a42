#pragma once
// Small POSIX helpers for files that must survive a crash and must never
// stall the program: reading a small regular file without blocking on
// whatever else may sit at its path, replacing a file so that a crash leaves
// the old or the new version, writing a new file to disk before going on,
// and finding out in plain words why a file cannot be written.
#include <cstddef>
#include <optional>
#include <string>

namespace tarvel {

struct SmallFileRead {
  enum class Outcome {
    missing,     // nothing at the path (nor a folder on the way)
    read,        // `bytes` holds the whole file
    not_a_file,  // `what` says what is there instead: "a named pipe (FIFO)"...
    too_big,     // a regular file of `size` bytes, more than the limit
    failed,      // `what` holds the error: "permission denied"...
  };
  Outcome outcome = Outcome::missing;
  std::string bytes;
  std::string what;
  unsigned long long size = 0;
};

// Reads `path` (following symbolic links) when it is a regular file of at
// most `limit` bytes. Anything else is never read, and a pipe, device or
// socket is never even opened: opening one can block, or have effects of
// its own (a serial line raises its modem lines). The check is made again on
// the opened descriptor, so a file swapped in between is caught as well.
SmallFileRead read_small_regular_file(const std::string& path, std::size_t limit);

// What the file type in `mode` (from stat) is, in words: "a folder",
// "a character device"...
std::string kind_of_file(unsigned mode);

// The path that a write to `path` lands on: `path` itself, or the file that
// its chain of symbolic links ends at (which need not exist yet). A link
// that the kernel follows to something its text does not name (/dev/stdin
// on a pipe or on a deleted file) ends the chain. Empty when the links go
// round in a loop.
std::string final_target_of(const std::string& path);

// Replaces `path` (no symbolic link: see final_target_of) with the given
// bytes: a new file beside it, flushed, renamed over it, and the folder
// flushed, so that a crash at any moment leaves the old or the new file. The
// new file keeps the old one's permissions. Returns the empty text, or what
// went wrong in words ("no space left on device").
std::string replace_file_durably(const std::string& path, const std::string& bytes);

// Removes the new files that replacements of `path` left beside it when they
// were killed before their rename. Only for a caller that knows that no
// replacement of `path` runs now: the settings store calls it holding the
// file's lock, under which alone it replaces the file.
void remove_killed_replacements(const std::string& path);

// Creates `path` (it must not exist yet) with the given bytes and flushes it
// and its directory to disk. Returns the empty text, or what went wrong.
std::string write_new_file_durably(const std::string& path, const std::string& bytes);

// Flushes the directory that holds `file_path`, so that a rename into it
// survives a power loss. Errors are ignored: not every file system has them.
void sync_directory_of(const std::string& file_path);

// Why a new version of `file_path` (`size` bytes, written beside it and
// renamed over it) cannot be written: "not a directory", "no space left on
// device"... Tries the steps such a write takes, leaving nothing behind.
// Returns the empty text when every step went through.
std::string why_file_cannot_be_written(const std::string& file_path, std::size_t size);

// Why this process may not write the settings file `path` at all (a
// read-only file system, a file or folder of another user), judged with the
// effective ids as a write would be, or nothing when it may. A folder not made
// yet counts as the nearest folder there is, where the first save makes it.
std::optional<std::string> why_settings_are_read_only(const std::string& path);

}  // namespace tarvel
