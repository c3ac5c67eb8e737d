// Modes, owners and symbolic links as POSIX has them.
#ifndef _WIN32
#include "platform/atomic_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "inputs/temp_dir.h"

namespace brevant {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::runningAsRoot;
using testing_support::TempDir;
using testing_support::writeFile;

mode_t modeOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

// A pid that was ours a moment ago and is no process now.
pid_t deadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

std::vector<std::string> entriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string temporaryName(const std::string& target, pid_t pid, int n) {
  return "." + target + "." + std::to_string(pid) + "-" + std::to_string(n) + ".brevant-tmp";
}

TEST(ReplaceFile, KeepsThePermissionsOfTheFileItReplaces) {
  for (const mode_t mode : {0600, 0640, 0604, 0660}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const fs::path file = dir.path() / "settings";
    writeFile(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_TRUE(replaceFile(file, "new", true));
    EXPECT_EQ(readFile(file), "new");
    EXPECT_EQ(modeOf(file), mode);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"settings"});
  }
}

TEST(ReplaceFile, ANewFileTakesTheUsualPermissions) {
  TempDir dir;
  const mode_t mask = ::umask(022);
  const bool written = replaceFile(dir.path() / "new", "x", false);
  ::umask(mask);
  ASSERT_TRUE(written);
  EXPECT_EQ(modeOf(dir.path() / "new"), 0644u);
}

TEST(ReplaceFile, KeepsTheOwnerWhereItMaySetIt) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const fs::path file = dir.path() / "log";
  writeFile(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  ASSERT_TRUE(replaceFile(file, "new", false));
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
}

// The link stays; the file it names, in its own folder, is replaced.
struct LinkCase {
  const char* name;
  std::string linkText;  // "@" stands for the other folder's path, "^" for "../" and its name
};

class ReplaceFileThroughALink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ReplaceFileThroughALink, ReplacesTheFileItNames) {
  TempDir here, there;
  const fs::path real = there.path() / "real.ini";
  writeFile(real, "old");
  ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
  std::string text = GetParam().linkText;
  if (text.rfind('@', 0) == 0) text = there.str() + text.substr(1);
  if (text.rfind('^', 0) == 0) text = "../" + there.path().filename().string() + text.substr(1);
  fs::create_symlink(text, here.path() / "lorimet.ini");
  fs::create_symlink("real.ini", there.path() / "hop");  // for the chain

  ASSERT_TRUE(replaceFile(here.path() / "lorimet.ini", "new", true));
  EXPECT_TRUE(fs::is_symlink(here.path() / "lorimet.ini"));
  EXPECT_EQ(readFile(real), "new");
  EXPECT_EQ(modeOf(real), 0600u);
  EXPECT_EQ(here.entries(), std::vector<std::string>{"lorimet.ini"});
  EXPECT_EQ(there.entries(), (std::vector<std::string>{"hop", "real.ini"}));
}

INSTANTIATE_TEST_SUITE_P(Links, ReplaceFileThroughALink,
                         ::testing::Values(LinkCase{"Absolute", "@/real.ini"}, LinkCase{"ThroughAnotherLink", "@/hop"},
                                           LinkCase{"Relative", "^/real.ini"},
                                           LinkCase{"RelativeThroughAnotherLink", "^/hop"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReplaceFile, ADanglingLinkOfOursGetsItsFile) {
  TempDir dir;
  fs::create_symlink(dir.path() / "made", dir.path() / "link");
  ASSERT_TRUE(replaceFile(dir.path() / "link", "new", false));
  EXPECT_EQ(readFile(dir.path() / "made"), "new");
  EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
}

// Someone else's link in a folder others may write (a sticky /tmp): the
// link is never followed, and what it names is never written.
TEST(ReplaceFile, ALinkPlantedByAnotherUserIsRefused) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  writeFile(dir.path() / "victim", "precious");
  fs::create_symlink(dir.path() / "victim", shared / "CARD0-INS.txt");
  ASSERT_EQ(::lchown((shared / "CARD0-INS.txt").c_str(), 4321, 4321), 0);

  EXPECT_FALSE(replaceFile(shared / "CARD0-INS.txt", "new", false));
  EXPECT_EQ(readFile(dir.path() / "victim"), "precious");
  EXPECT_TRUE(fs::is_symlink(shared / "CARD0-INS.txt"));
  EXPECT_EQ(entriesOf(shared), std::vector<std::string>{"CARD0-INS.txt"});

  // The same link in a folder only we may write is ours in effect.
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  EXPECT_TRUE(replaceFile(shared / "CARD0-INS.txt", "new", false));
  EXPECT_EQ(readFile(dir.path() / "victim"), "new");
}

// Whose link is followed, at the end of the path or in its folders: ours
// anywhere; another user's only in a folder no one else may write.
struct OwnerCase {
  const char* name;
  bool inTheFolders;  // the link stands for a folder on the way, else for the file
  bool othersLink;
  mode_t sharedMode;  // of the folder the link is in
  bool followed;
};

class ReplaceFileLinkOwners : public ::testing::TestWithParam<OwnerCase> {};

TEST_P(ReplaceFileLinkOwners, FollowsOnlyLinksNoOtherUserCanHaveMade) {
  const OwnerCase& c = GetParam();
  if (c.othersLink && !runningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
  TempDir dir;
  const fs::path shared = dir.path() / "shared", victim = dir.path() / "victim";
  fs::create_directory(shared);
  fs::create_directory(victim);
  writeFile(victim / "CARD0-INS.txt", "precious");
  const fs::path link = shared / (c.inTheFolders ? "logs" : "CARD0-INS.txt");
  fs::create_symlink(c.inTheFolders ? victim : victim / "CARD0-INS.txt", link);
  if (c.othersLink) {
    ASSERT_EQ(::lchown(link.c_str(), 4321, 4321), 0);
  }
  ASSERT_EQ(::chmod(shared.c_str(), c.sharedMode), 0);
  const fs::path target = c.inTheFolders ? link / "CARD0-INS.txt" : link;

  EXPECT_EQ(replaceFile(target, "new", false), c.followed);
  EXPECT_EQ(readFile(victim / "CARD0-INS.txt"), c.followed ? "new" : "precious");
  EXPECT_EQ(fileStamp(target).has_value(), c.followed);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(entriesOf(shared), std::vector<std::string>{link.filename().string()});
  EXPECT_EQ(entriesOf(victim), std::vector<std::string>{"CARD0-INS.txt"});
}

INSTANTIATE_TEST_SUITE_P(Owners, ReplaceFileLinkOwners,
                         ::testing::Values(OwnerCase{"OursInAFolderAllMayWrite", false, false, 0777, true},
                                           OwnerCase{"OthersInAFolderAllMayWrite", false, true, 0777, false},
                                           OwnerCase{"OthersInAStickyFolder", false, true, 01777, false},
                                           OwnerCase{"OthersInAFolderItsGroupMayWrite", false, true, 0775, false},
                                           OwnerCase{"OthersInAFolderOnlyWeMayWrite", false, true, 0755, true},
                                           OwnerCase{"OurFolderLinkInAFolderAllMayWrite", true, false, 0777, true},
                                           OwnerCase{"OthersFolderLinkInAFolderAllMayWrite", true, true, 0777, false},
                                           OwnerCase{"OthersFolderLinkInAStickyFolder", true, true, 01777, false},
                                           OwnerCase{"OthersFolderLinkInAFolderOnlyWeMayWrite", true, true, 0755,
                                                     true}),
                         [](const auto& row) { return std::string(row.param.name); });

// Its time is moved on only through links that would be followed for a write.
TEST(TouchFile, NeverThroughAnotherUsersLinkInASharedFolder) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
  TempDir dir;
  const fs::path shared = dir.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  writeFile(dir.path() / "victim", "precious");
  const auto before = fs::last_write_time(dir.path() / "victim") - std::chrono::hours(1);
  fs::last_write_time(dir.path() / "victim", before);
  fs::create_symlink(dir.path() / "victim", shared / "CARD0-INS.txt");
  ASSERT_EQ(::lchown((shared / "CARD0-INS.txt").c_str(), 4321, 4321), 0);

  EXPECT_FALSE(touchFile(shared / "CARD0-INS.txt"));
  EXPECT_EQ(fs::last_write_time(dir.path() / "victim"), before);
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  EXPECT_TRUE(touchFile(shared / "CARD0-INS.txt"));
  EXPECT_GT(fs::last_write_time(dir.path() / "victim"), before);
}

// As many links as the system follows in one path, and no more; a loop ends.
TEST(ReplaceFile, FollowsAChainOfLinksUpToTheSystemsLimit) {
  for (const int links : {1, 40, 41}) {
    SCOPED_TRACE(links);
    TempDir dir;
    writeFile(dir.path() / "real", "old");
    // One link in the folders, the rest a chain to the file.
    fs::create_directory_symlink(dir.path(), dir.path() / "here");
    for (int i = 1; i < links; ++i)
      fs::create_symlink(i == 1 ? "real" : "l" + std::to_string(i - 1), dir.path() / ("l" + std::to_string(i)));
    const fs::path target = dir.path() / "here" / (links == 1 ? "real" : "l" + std::to_string(links - 1));
    const bool within = links <= 40;
    EXPECT_EQ(replaceFile(target, "new", false), within);
    EXPECT_EQ(readFile(dir.path() / "real"), within ? "new" : "old");
  }
  TempDir dir;
  fs::create_symlink("b", dir.path() / "a");
  fs::create_symlink("a", dir.path() / "b");
  EXPECT_FALSE(replaceFile(dir.path() / "a", "new", false));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a", "b"}));
}

// ".." after a link to a folder is that folder's own parent, as the system takes it.
TEST(ReplaceFile, DotDotAfterAFolderLinkIsItsRealParent) {
  TempDir here, there;
  fs::create_directory(there.path() / "deep");
  writeFile(there.path() / "real", "old");
  fs::create_directory_symlink(there.path() / "deep", here.path() / "in");
  ASSERT_TRUE(replaceFile(here.path() / "in" / ".." / "real", "new", false));
  EXPECT_EQ(readFile(there.path() / "real"), "new");
  EXPECT_EQ(here.entries(), std::vector<std::string>{"in"});
}

// Links planted under the names our temporaries take: we neither follow
// them nor, since they are not ours, remove them.
TEST(ReplaceFile, ALinkInPlaceOfTheTemporaryIsNeverFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
  TempDir dir;
  writeFile(dir.path() / "victim", "precious");
  for (int n = 1; n <= 2000; ++n) {
    const fs::path planted = dir.path() / temporaryName("log", ::getpid(), n);
    fs::create_symlink(dir.path() / "victim", planted);
    ASSERT_EQ(::lchown(planted.c_str(), 4321, 4321), 0);
  }
  for (int i = 0; i < 3; ++i) replaceFile(dir.path() / "log", "new", false);
  EXPECT_EQ(readFile(dir.path() / "victim"), "precious");
}

// Not a regular file: a link to a device is ours and safe to follow, but
// a device (or a pipe, or a folder) is never replaced by a file.
TEST(ReplaceFile, OnlyARegularFileIsReplaced) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder");
  fs::create_symlink("/dev/null", dir.path() / "null");
  for (const char* name : {"fifo", "folder", "null"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(replaceFile(dir.path() / name, "new", false));
  }
  EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
  EXPECT_EQ(fs::status(dir.path() / "fifo").type(), fs::file_type::fifo);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"fifo", "folder", "null"}));
}

// The system's calls would stop at the NUL and replace "victim".
TEST(ReplaceFile, ANameWithANulIsRefused) {
  TempDir dir;
  writeFile(dir.path() / "victim", "precious");
  const std::string name = (dir.path() / "victim").string() + std::string(1, '\0') + "/x";
  EXPECT_FALSE(replaceFile(fs::path(name), "new", false));
  EXPECT_EQ(readFile(dir.path() / "victim"), "precious");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"victim"});
}

// What a killed writer left goes at the first write; what is not ours,
// not of this target, or of a live process stays.
TEST(ReplaceFile, RemovesOurStaleTemporariesOfThatTarget) {
  TempDir dir;
  const pid_t dead = deadPid();
  const std::vector<std::string> stale = {temporaryName("log", dead, 7), temporaryName("log", ::getpid(), 999999)};
  const std::vector<std::string> kept = {temporaryName("other", dead, 1),  // another target's
                                         temporaryName("log", 1, 1),       // a live process's (init)
                                         ".log.notours.brevant-tmp", ".log." + std::to_string(dead) + "-1.tmp",
                                         "log.bak"};
  for (const auto& name : stale) writeFile(dir.path() / name, "half");
  for (const auto& name : kept) writeFile(dir.path() / name, "keep");

  ASSERT_TRUE(replaceFile(dir.path() / "log", "new", false));
  std::vector<std::string> want = kept;
  want.push_back("log");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(dir.entries(), want);
}

// A bare name is in the working directory of the moment: a new one gets
// its own sweep.
TEST(ReplaceFile, SweepsEachWorkingDirectoryItWritesIn) {
  TempDir a, b;
  const pid_t dead = deadPid();
  const auto before = fs::current_path();
  std::vector<std::vector<std::string>> left;
  for (const TempDir* dir : {&a, &b}) {
    writeFile(dir->path() / temporaryName("settings.ini", dead, 1), "half");
    fs::current_path(dir->path());
    EXPECT_TRUE(replaceFile("settings.ini", "new", false));
    left.push_back(dir->entries());
  }
  fs::current_path(before);
  for (const auto& entries : left) EXPECT_EQ(entries, std::vector<std::string>{"settings.ini"});
}

}  // namespace
}  // namespace brevant
#endif
