#pragma once
// Small POSIX helpers for files that must survive a crash: writing a new file
// to disk before going on, flushing a directory after a rename into it, and
// finding out in plain words why a file cannot be written.
#include <string>

namespace tarvel {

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

}  // namespace tarvel
