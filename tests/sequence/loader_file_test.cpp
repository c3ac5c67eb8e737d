#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "sequence/file_bytes.h"
#include "sequence/loader.h"

namespace {

namespace fs = std::filesystem;
using brevant::FileRead;
using brevant::LoadOutcome;
using brevant::LocaleForms;
namespace colours = brevant::colours;

class LoaderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("lorimet-loader-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(dir_ / "locked.txt", fs::perms::owner_all, ec);
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }
  LoadOutcome load(const std::string& path) { return brevant::loadSequenceFile(path, LocaleForms{}); }

  fs::path dir_;
};

const brevant::Status kCantOpen{"Can't open file.", colours::Red, colours::White};

TEST_F(LoaderFile, AFileLoadsAsItsBytesDo) {
  const std::string bytes = "\xEF\xBB\xBF" "18:00,ON1\r\n\r\n18:01, bl2, 500, 250\r\n";
  const LoadOutcome fromFile = load(write("good.txt", bytes));
  const LoadOutcome fromBytes = brevant::loadSequenceBytes(bytes, LocaleForms{});
  ASSERT_TRUE(fromFile.table);
  EXPECT_EQ(fromFile.status, fromBytes.status);
  EXPECT_EQ(fromFile.table->_triggers, fromBytes.table->_triggers);
  EXPECT_EQ(fromFile.table->_timers2, fromBytes.table->_timers2);
  EXPECT_EQ(fromFile.runEnabled, true);
  EXPECT_TRUE(fromFile.resetStepsDone);
}

TEST_F(LoaderFile, NoSuchFileChangesNothingElse) {
  // A folder is not a file either.
  for (const std::string& path : {(dir_ / "missing.txt").string(), dir_.string(), std::string()}) {
    SCOPED_TRACE(path);
    const LoadOutcome o = load(path);
    EXPECT_EQ(o.status, kCantOpen);
    EXPECT_FALSE(o.table);
    EXPECT_FALSE(o.runEnabled.has_value());
    EXPECT_FALSE(o.resetStepsDone);
    EXPECT_TRUE(o.badLines.empty());
  }
}

TEST_F(LoaderFile, AFileThatCannotBeOpenedFailsTheLoad) {
  const std::string path = write("locked.txt", "18:00,ON1\n");
  fs::permissions(path, fs::perms::none);
  if (std::ifstream(path).is_open()) GTEST_SKIP() << "permissions do not hold for this user (root)";
  const LoadOutcome o = load(path);
  EXPECT_EQ(o.status, kCantOpen);
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
  EXPECT_TRUE(o.resetStepsDone);
}

#ifdef __linux__
TEST_F(LoaderFile, ASocketIsThereButCannotBeOpened) {
  // Fails to open even for root, unlike a file without permissions.
  const std::string path = (dir_ / "socket").string();
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const LoadOutcome o = load(path);
  ::close(fd);
  EXPECT_EQ(o.status, kCantOpen);
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
  EXPECT_TRUE(o.resetStepsDone);
}

TEST_F(LoaderFile, AReadErrorPartWayFailsTheLoad) {
  // Opens, then the first read fails (nothing is mapped at address 0).
  const LoadOutcome o = load("/proc/self/mem");
  EXPECT_EQ(o.status, (brevant::Status{"Unknown error in program.", colours::Red, colours::White}));
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
  EXPECT_TRUE(o.resetStepsDone);
}
#endif

TEST_F(LoaderFile, ReadsWholeFilesUpToTheLimit) {
  const std::string big(300000, 'x');  // more than one read
  const std::string path = write("big.txt", big);
  std::string bytes;
  EXPECT_EQ(brevant::readWholeFile(path, bytes), FileRead::Ok);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(brevant::readWholeFile(path, bytes, big.size()), FileRead::Ok);
  EXPECT_EQ(brevant::readWholeFile(path, bytes, big.size() - 1), FileRead::TooLarge);
  EXPECT_EQ(brevant::readWholeFile(write("empty.txt", ""), bytes), FileRead::Ok);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(LoaderFile, NonAsciiPaths) {
  const LoadOutcome o = load(write("Abendlicht \u00E4\u00F6\u00FC \u2600.txt", "18:00,ON1\n"));
  EXPECT_EQ(o.status.text, "Ready");
}

}  // namespace
