// Who may read the password file, told by its mode bits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "mqtt/broker.h"

namespace brevant::mqtt {
namespace {

class PasswordFile : public ::testing::Test {
 protected:
  // The mode is set by chmod because the umask would cut one given at creation. After mode 0400 an
  // ordinary user can't write the file again, so a test should use that mode last.
  std::string write(const std::string& text, mode_t mode) {
    std::ofstream(path_, std::ios::binary) << text;
    ::chmod(path_.c_str(), mode);
    return path_;
  }
  void TearDown() override { std::remove(path_.c_str()); }
  std::string path_ = (std::filesystem::temp_directory_path() / ("lorimet-pw-" + std::to_string(::getpid()))).string();
};

TEST_F(PasswordFile, ReadsTheFirstLineOfAnOwnersFile) {
  std::string why;
  // The line ends before the CR LF, and what follows is ignored; the next case has no line end at
  // all.
  EXPECT_EQ(readPasswordFile(write("s3cret\r\nnext\n", 0600), &why), "s3cret") << why;
  EXPECT_EQ(readPasswordFile(write("only", 0400), &why), "only") << why;
}

TEST_F(PasswordFile, RefusesAFileOthersMayReadAndAnEmptyOne) {
  // Each mode gives the group or others one right too many. 0602 lets others write but not read,
  // and is refused as well.
  for (const mode_t mode : {0640, 0604, 0660, 0602}) {
    std::string why;
    EXPECT_FALSE(readPasswordFile(write("s3cret\n", mode), &why)) << std::oct << mode;
    EXPECT_NE(why.find("owner"), std::string::npos) << why;
  }
  std::string why;
  EXPECT_FALSE(readPasswordFile(write("\n", 0600), &why));
  EXPECT_FALSE(readPasswordFile(path_ + ".none", &why));
  EXPECT_FALSE(readPasswordFile("/tmp", &why));
}

}  // namespace
}  // namespace brevant::mqtt
