/*
 * Makes a fresh folder with mkdtemp and, unless kept, removes it and everything in it in the
 * destructor, ignoring every error there.
 */
#include "support/temp_dir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "os/error_text.h"

namespace tarvel::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tarvel-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern becomes the path it made.
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("no temporary folder " + pattern + " could be made: " + error_text(errno));
  path_ = pattern;
}

TempDir::~TempDir() {
  if (kept_) return;
  namespace fs = std::filesystem;
  std::error_code ignored;
  // A folder inside that a test made unwritable would keep its files.
  for (auto it = fs::recursive_directory_iterator(path_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    // Symbolic links are not followed, so permissions change only inside the folder.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(path_, fs::perms::owner_all, ignored);
  fs::remove_all(path_, ignored);
}

}  // namespace tarvel::testing
