// Where a save lands when the settings path is a link the kernel follows to
// a file with no name any more: /dev/stdin after the file it read was
// replaced by a save.
#include "os/file_durability.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace tarvel {
namespace {

TEST(FinalTarget, ALinkToAReplacedFileEndsTheChainInsteadOfNamingANewFile) {
  testing::TempDir dir;
  const std::string file = dir.file("Tarvel.ini");
  std::ofstream(file) << "[Startup]\n";
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  EXPECT_EQ(final_target_of(link), file);

  // A save renames a new file over it: the descriptor keeps the old one,
  // which /proc names "<file> (deleted)".
  std::ofstream(dir.file("new")) << "[Startup]\nTZ=1\n";
  std::filesystem::rename(dir.file("new"), file);
  EXPECT_EQ(final_target_of(link), link);
  ::close(fd);
}

TEST(FinalTarget, FollowsLinksToAFileThatIsNotThereYet) {
  testing::TempDir dir;
  std::filesystem::create_symlink("dotfiles/Tarvel.ini", dir.file("Tarvel.ini"));
  EXPECT_EQ(final_target_of(dir.file("Tarvel.ini")), dir.file("dotfiles/Tarvel.ini"));
}

}  // namespace
}  // namespace tarvel
