#include "platform/instance_lock.h"

#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using brevant::platform::acquireInstanceLock;
using brevant::platform::CardLock;
using brevant::platform::InstanceLock;

namespace {

// One copy of the program in a process of its own (locks belong to
// processes): it takes the lock, says what it got, and holds on until
// it is killed, as a kill is the harshest way a copy can end.
class Copy {
 public:
  // `take` runs in the copy: the instance lock, or a card lock.
  explicit Copy(InstanceLock (*take)() = acquireInstanceLock) {
    int up[2];
    if (::pipe(up) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      const char got = static_cast<char>(take());
      (void)!::write(up[1], &got, 1);
      for (;;) ::pause();
    }
    ::close(up[1]);
    char got = -1;
    if (::read(up[0], &got, 1) != 1) got = -1;
    ::close(up[0]);
    result_ = static_cast<InstanceLock>(got);
  }
  ~Copy() { end(); }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;

  InstanceLock result() const { return result_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  InstanceLock result_;
};

class InstanceLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lorimet-lock-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    saveEnv("XDG_RUNTIME_DIR", xdg_);
    saveEnv("TMPDIR", tmp_);
  }
  void TearDown() override {
    restoreEnv("XDG_RUNTIME_DIR", xdg_);
    restoreEnv("TMPDIR", tmp_);
    fs::remove_all(dir_);
  }
  // The per-user folder used when there is no runtime directory.
  fs::path ownFolder() const { return dir_ / ("brevant-" + std::to_string(::getuid())); }
  void useTemporaryDirectory() {
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir_.c_str(), 1);
  }

  fs::path dir_;

 private:
  static void saveEnv(const char* name, std::optional<std::string>& into) {
    if (const char* v = std::getenv(name)) into = v;
  }
  static void restoreEnv(const char* name, const std::optional<std::string>& from) {
    if (from) {
      ::setenv(name, from->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  std::optional<std::string> xdg_, tmp_;
};

TEST_F(InstanceLockTest, ARefusedCopyStillMarksTheProgramAsRunning) {
  ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  Copy first;
  EXPECT_EQ(first.result(), InstanceLock::Acquired);
  Copy second;
  EXPECT_EQ(second.result(), InstanceLock::AlreadyRunning);
  first.end();
  // The second copy's message box is still open: a third is refused.
  Copy third;
  EXPECT_EQ(third.result(), InstanceLock::AlreadyRunning);
  second.end();
  third.end();
  Copy fourth;
  EXPECT_EQ(fourth.result(), InstanceLock::Acquired);
}

TEST_F(InstanceLockTest, WithoutARuntimeDirectoryAFolderOfOurOwnIsMade) {
  useTemporaryDirectory();
  Copy first;
  EXPECT_EQ(first.result(), InstanceLock::Acquired);
  EXPECT_EQ(fs::status(ownFolder()).permissions() & fs::perms::all, fs::perms::owner_all);
  Copy second;
  EXPECT_EQ(second.result(), InstanceLock::AlreadyRunning);
}

TEST_F(InstanceLockTest, AFolderOthersCanChangeOrALinkIsNotUsed) {
  useTemporaryDirectory();
  struct Case {
    const char* what;
    void (*make)(const fs::path& folder, const fs::path& elsewhere);
  };
  const Case cases[] = {
      {"open to everyone",
       [](const fs::path& folder, const fs::path&) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       }},
      {"a link to a folder of ours",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::create_directory(elsewhere);
         fs::permissions(elsewhere, fs::perms::owner_all);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"a file", [](const fs::path& folder, const fs::path&) { std::fclose(std::fopen(folder.c_str(), "w")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(ownFolder());
    fs::remove_all(dir_ / "elsewhere");
    c.make(ownFolder(), dir_ / "elsewhere");
    Copy copy;
    EXPECT_EQ(copy.result(), InstanceLock::Unavailable);
    EXPECT_FALSE(fs::exists(dir_ / "elsewhere" / "brevant.exe.lock"));
  }
}

// A copy that drives the board at address N, for as long as it lives.
template <int N>
InstanceLock driveCard() {
  static CardLock lock;
  return lock.acquire(N);
}

// Copies on different boards run side by side; one board has one driver,
// and it is free again as soon as that driver is gone, however it ended.
TEST_F(InstanceLockTest, ABoardHasOneDriverAtATime) {
  ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  Copy one(driveCard<1>);
  Copy three(driveCard<3>);
  EXPECT_EQ(one.result(), InstanceLock::Acquired);
  EXPECT_EQ(three.result(), InstanceLock::Acquired);
  Copy secondOne(driveCard<1>);
  EXPECT_EQ(secondOne.result(), InstanceLock::AlreadyRunning);
  // The one-copy rule is a lock of its own: a card's driver does not hold it.
  Copy window;
  EXPECT_EQ(window.result(), InstanceLock::Acquired);
  one.end();
  Copy afterKill(driveCard<1>);
  EXPECT_EQ(afterKill.result(), InstanceLock::Acquired);
}

// In one process: released by release() and by a move's source, never twice.
TEST_F(InstanceLockTest, ACardLockIsHeldByOneObject) {
  ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
  CardLock first;
  ASSERT_EQ(first.acquire(2), InstanceLock::Acquired);
  CardLock other;
  EXPECT_EQ(other.acquire(2), InstanceLock::AlreadyRunning);
  CardLock moved = std::move(first);
  first.release();  // the source holds nothing any more
  EXPECT_EQ(other.acquire(2), InstanceLock::AlreadyRunning);
  moved.release();
  EXPECT_EQ(other.acquire(2), InstanceLock::Acquired);
}

}  // namespace
#endif
