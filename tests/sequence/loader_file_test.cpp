#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#ifdef __linux__
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/file_bytes.h"
#include "platform/paths.h"
#include "sequence/loader.h"
#include "support/ordinary_user.h"

namespace {

namespace fs = std::filesystem;
using brevant::LoadOutcome;
using brevant::LocaleForms;
using brevant::platform::FileRead;
namespace colours = brevant::colours;

class LoaderFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lorimet-loader-" + std::to_string(::getpid()) + "-" +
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
  LoadOutcome load(const fs::path& path) { return brevant::loadSequenceFile(path, LocaleForms{}); }

  fs::path dir_;
};

const brevant::Status kCantOpen{"Can't open file.", colours::Red, colours::White};

TEST_F(LoaderFile, AFileLoadsAsItsBytesDo) {
  const std::string bytes =
      "\xEF\xBB\xBF"
      "18:00,ON1\r\n\r\n18:01, bl2, 500, 250\r\n";
  const LoadOutcome fromFile = load(write("good.txt", bytes));
  const LoadOutcome fromBytes = brevant::loadSequenceBytes(bytes, LocaleForms{});
  ASSERT_TRUE(fromFile.table);
  EXPECT_EQ(fromFile.status, fromBytes.status);
  EXPECT_EQ(fromFile.table->_triggers, fromBytes.table->_triggers);
  EXPECT_EQ(fromFile.table->_timers2, fromBytes.table->_timers2);
  EXPECT_EQ(fromFile.runEnabled, true);
}

TEST_F(LoaderFile, NoSuchFileChangesNothingElse) {
  // A folder is not a file either.
  for (const std::string& path : {(dir_ / "missing.txt").string(), dir_.string(), std::string()}) {
    SCOPED_TRACE(path);
    const LoadOutcome o = load(path);
    EXPECT_EQ(o.status, kCantOpen);
    EXPECT_FALSE(o.table);
    EXPECT_FALSE(o.runEnabled.has_value());
    EXPECT_TRUE(o.badLines.empty());
  }
}

TEST_F(LoaderFile, AFileThatCannotBeOpenedFailsTheLoad) {
  const std::string path = write("locked.txt", "18:00,ON1\n");
  fs::permissions(path, fs::perms::none);
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps rights in ACLs; the mode bits set here do not refuse a read";
#endif
  const testing_support::OrdinaryUser user({dir_});
  ASSERT_TRUE(user.ok());
  const LoadOutcome o = load(path);
  EXPECT_EQ(o.status, kCantOpen);
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
}

#ifdef __linux__
// The load on a thread of its own: if it waits, the test fails rather than
// hangs. A writer's open, then close, frees a reader waiting on a pipe.
LoadOutcome loadWithin(const std::string& path, std::chrono::seconds limit,
                       brevant::Pipes pipes = brevant::Pipes::Refuse) {
  auto done = std::make_shared<std::promise<LoadOutcome>>();
  std::future<LoadOutcome> outcome = done->get_future();
  std::thread loader([path, done, pipes] { done->set_value(brevant::loadSequenceFile(path, LocaleForms{}, pipes)); });
  if (outcome.wait_for(limit) != std::future_status::ready) {
    ADD_FAILURE() << "the load of " << path << " waited";
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    if (outcome.wait_for(limit) != std::future_status::ready) {
      loader.detach();
      return {};
    }
  }
  loader.join();
  return outcome.get();
}

TEST_F(LoaderFile, WhatIsNotAPlainFileFailsWithoutWaiting) {
  const std::string fifo = (dir_ / "fifo.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A socket fails to open even for root, unlike a file without permissions.
  const std::string socketPath = (dir_ / "socket").string();
  const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketFd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  for (const std::string& path : {fifo, socketPath, std::string("/dev/null"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(brevant::sequenceFileExists(path));
    const LoadOutcome o = loadWithin(path, std::chrono::seconds(5));
    EXPECT_EQ(o.status, kCantOpen);
    EXPECT_FALSE(o.table);
    EXPECT_EQ(o.runEnabled, false);
  }
  ::close(socketFd);
}

TEST_F(LoaderFile, APipeIsReadToItsEndWhereAllowed) {
  const std::string fifo = (dir_ / "fifo.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for the loader
    if (fd < 0) return;
    const std::string text = "18:00,ON1\n18:01,OFF1";
    EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  });
  const LoadOutcome o = loadWithin(fifo, std::chrono::seconds(5), brevant::Pipes::ReadToEnd);
  // Frees the writer if the loader never opened the pipe.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
  EXPECT_EQ(o.status.text, "Ready");
  ASSERT_TRUE(o.table);
  EXPECT_EQ(o.table->size(), 2u);
}

// A handled signal ends the wait for a pipe's writer, even one whose
// handler asks for restarted calls: a stop must reach the loader there.
TEST_F(LoaderFile, AHandledSignalEndsTheWaitForAPipe) {
  const std::string fifo = (dir_ / "fifo.txt").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct sigaction handled {
  }, before{};
  handled.sa_handler = [](int) {};
  handled.sa_flags = SA_RESTART;
  ASSERT_EQ(::sigaction(SIGUSR1, &handled, &before), 0);
  auto done = std::make_shared<std::promise<LoadOutcome>>();
  std::future<LoadOutcome> outcome = done->get_future();
  std::thread loader(
      [fifo, done] { done->set_value(brevant::loadSequenceFile(fifo, LocaleForms{}, brevant::Pipes::ReadToEnd)); });
  // Again and again: the first may come before the loader waits.
  for (int i = 0; i < 100 && outcome.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i)
    ::pthread_kill(loader.native_handle(), SIGUSR1);
  if (outcome.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    ADD_FAILURE() << "the signal did not end the wait";
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
  }
  loader.join();
  ::sigaction(SIGUSR1, &before, nullptr);
  const LoadOutcome o = outcome.get();
  EXPECT_EQ(o.status, kCantOpen);
  EXPECT_FALSE(o.table);
}

// A "regular" proc file whose read blocks; reading it needs root, and it
// takes the kernel's messages from whoever else reads them.
TEST_F(LoaderFile, AFileWhoseReadWouldWaitFailsWithoutWaiting) {
  const int probe = ::open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
  if (probe < 0) GTEST_SKIP() << "/proc/kmsg cannot be opened here";
  ::close(probe);
  for (const auto pipes : {brevant::Pipes::Refuse, brevant::Pipes::ReadToEnd}) {
    const LoadOutcome o = loadWithin("/proc/kmsg", std::chrono::seconds(10), pipes);
    EXPECT_EQ(o.status, kCantOpen);
    EXPECT_FALSE(o.table);
  }
}

TEST_F(LoaderFile, AReadErrorPartWayFailsTheLoad) {
  // Opens, then the first read fails (nothing is mapped at address 0).
  const LoadOutcome o = load("/proc/self/mem");
  EXPECT_EQ(o.status, (brevant::Status{"Unknown error in program.", colours::Red, colours::White}));
  EXPECT_FALSE(o.table);
  EXPECT_EQ(o.runEnabled, false);
}
#endif

TEST_F(LoaderFile, ReadsWholeFilesUpToTheLimit) {
  const std::string big(300000, 'x');  // more than one read
  const std::string path = write("big.txt", big);
  std::string bytes;
  EXPECT_EQ(brevant::platform::readWholeFile(path, bytes, brevant::kSequenceFileLimit), FileRead::Ok);
  EXPECT_EQ(bytes, big);
  EXPECT_EQ(brevant::platform::readWholeFile(path, bytes, big.size()), FileRead::Ok);
  EXPECT_EQ(brevant::platform::readWholeFile(path, bytes, big.size() - 1), FileRead::TooLarge);
  EXPECT_EQ(brevant::platform::readWholeFile(write("empty.txt", ""), bytes, brevant::kSequenceFileLimit), FileRead::Ok);
  EXPECT_TRUE(bytes.empty());
}

TEST_F(LoaderFile, NamesLoadWhateverTheirBytes) {
  const std::string names[] = {
      "Abendlicht \u00E4\u00F6\u00FC \u2600.txt",  // UTF-8 letters
#ifdef __linux__
      // Linux names are bytes (macOS and Windows file systems refuse these).
      "caf\xE9 \xFF\xFE.txt",  // not UTF-8: a Latin-1 name, stray bytes
#endif
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
#ifdef _WIN32
    // Windows names are UTF-16: the name's letters, not its bytes.
    const fs::path path = dir_ / fs::path(std::u8string(name.begin(), name.end()));
    std::ofstream(path, std::ios::binary) << "18:00,ON1\n";
#else
    const std::string path = write(name, "18:00,ON1\n");
#endif
    ASSERT_TRUE(fs::exists(path));
    EXPECT_TRUE(brevant::sequenceFileExists(path));
    EXPECT_EQ(load(path).status.text, "Ready");
  }
}

TEST_F(LoaderFile, OnlyAFolderOrNothingDoesNotExist) {
  EXPECT_TRUE(brevant::sequenceFileExists(write("empty.txt", "")));
  EXPECT_FALSE(brevant::sequenceFileExists(dir_ / "missing.txt"));
  EXPECT_FALSE(brevant::sequenceFileExists(dir_));
  EXPECT_FALSE(brevant::sequenceFileExists(fs::path()));
  EXPECT_FALSE(brevant::sequenceFileExists(brevant::platform::pathFromNative(nullptr)));
}

}  // namespace

namespace {

#ifndef _WIN32  // pipes, devices and the C library's words as POSIX has them
// The reason a person is told beside "Can't open file.", for each way a file
// fails to be read; none once it was read, even when its lines are bad.
TEST_F(LoaderFile, AFileThatIsNotReadSaysWhy) {
  const std::string fifo = (dir_ / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {(dir_ / "missing.txt").string(), "No such file or directory"},
      {dir_.string(), "Is a directory"},
      {(dir_ / "missing" / "a.txt").string(), "No such file or directory"},
      {write("plain.txt", "18:00,ON1\n") + "/a.txt", "Not a directory"},
      {fifo, "not a regular file"},
      {"/dev/null", "not a regular file"},
      {write("bad.txt", "25:00,ON1\n"), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(load(c.path).readFailure, c.why);
  }
}
#endif

TEST_F(LoaderFile, AFileOverTheLimitSaysHowLargeIsTooLarge) {
  const std::string path = write("large.txt", std::string((std::size_t{1} << 20) + 1, '\n'));
  std::string bytes, why;
  EXPECT_EQ(brevant::platform::readWholeFile(path, bytes, std::size_t{1} << 20, brevant::Pipes::Refuse, &why),
            FileRead::TooLarge);
  EXPECT_EQ(why, "file too large (over 1 MiB)");
  EXPECT_EQ(brevant::platform::tooLargeText(brevant::kSequenceFileLimit), "file too large (over 256 MiB)");
}

}  // namespace
