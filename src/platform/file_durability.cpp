/*
 * Writes a new file with POSIX calls so that its bytes and its directory entry reach the disk
 * before returning. It also works out why a file cannot be written by rehearsing the write with a
 * throwaway probe file. write_all carries both paths past short and interrupted writes. Failures
 * come back as strerror texts with a lower-case first letter, and the empty text means success.
 */
#include "platform/file_durability.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvel {

namespace {

std::string parent_of(const std::string& file_path) {
  const auto parent = std::filesystem::path(file_path).parent_path();
  // A bare name such as settings.ini has no parent, so the current directory is used.
  return parent.empty() ? std::string(".") : parent.string();
}

std::string lower_first(std::string text) {
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] - 'A' + 'a');
  return text;
}

std::string error_text(int error) { return lower_first(std::strerror(error)); }

// Writes all bytes, retrying short writes; returns 0 or the errno.
int write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // EINTR means the call wrote nothing, so it is retried without moving on.
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void sync_directory_of(const std::string& file_path) {
  const int fd = ::open(parent_of(file_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string write_new_file_durably(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the open fail with EEXIST when the path exists, so an existing file is never
  // overwritten.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return error_text(errno);
  int error = write_all(fd, bytes);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error != 0) {
    ::unlink(path.c_str());
    return error_text(error);
  }
  sync_directory_of(path);
  return "";
}

std::string why_file_cannot_be_written(const std::string& file_path, std::size_t size) {
  const std::string folder = parent_of(file_path);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return "the folder " + folder + " cannot be made (" + lower_first(ec.message()) + ")";

  std::string probe = file_path + ".probe-XXXXXX";
  // mkostemp swaps XXXXXX for unique characters and creates the file, so the probe never clashes
  // with an existing name.
  const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
  if (fd < 0) return "no file can be made in " + folder + " (" + error_text(errno) + ")";
  // As many bytes as the new version would take, and a page more.
  int error = write_all(fd, std::string(size + 4096, '\n'));
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  ::unlink(probe.c_str());
  if (error != 0) return error_text(error);

  // Checked last, after the folder has been made, because only then can the path itself be tested.
  if (std::filesystem::is_directory(file_path, ec)) return file_path + " is a folder";
  return "";
}

}  // namespace tarvel
