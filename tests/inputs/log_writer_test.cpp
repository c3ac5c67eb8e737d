#include "inputs/log_writer.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "inputs/temp_dir.h"
#include "platform/atomic_file.h"
#include "support/ordinary_user.h"

namespace brevant {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

std::filesystem::path fileIn(const TempDir& dir, int address = 0) { return dir.path() / logFileName(address); }

struct TextCase {
  const char* name;
  InputReading reading;
  std::string bytes;
};

class LogFileBytes : public ::testing::TestWithParam<TextCase> {};

TEST_P(LogFileBytes, NineLinesWithCrLf) {
  TempDir dir;
  logWriter(dir.str(), 0, GetParam().reading);
  EXPECT_EQ(readFile(fileIn(dir)), GetParam().bytes);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});  // no temporary left
}

INSTANTIATE_TEST_SUITE_P(
    Readings, LogFileBytes,
    ::testing::Values(
        TextCase{"AllZero", {0, 0, 0, 0, 0}, "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n"},
        TextCase{"Inputs1And3", {0x11, 4660, 256, 128, 255}, "1\r\n0\r\n1\r\n0\r\n0\r\n4660\r\n256\r\n128\r\n255\r\n"},
        TextCase{"NoInputBits", {0x0E, 1, 2, 3, 4}, "0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n2\r\n3\r\n4\r\n"},
        TextCase{
            "Largest", {0xFF, 65535, 65535, 255, 255}, "1\r\n1\r\n1\r\n1\r\n1\r\n65535\r\n65535\r\n255\r\n255\r\n"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LogFile, AllZeroIs27BytesAndLargestIs39) {
  EXPECT_EQ(logFileText({}).size(), 27u);
  EXPECT_EQ(logFileText({0xFF, 65535, 65535, 255, 255}).size(), 39u);
}

TEST(LogFile, NameCarriesTheCardAddress) {
  TempDir dir;
  logWriter(dir.str(), 2, {0x11, 1, 2, 3, 4});
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD2-INS.txt"});
}

TEST(LogFile, SeparatorIsAddedEvenAfterOne) {
#ifdef _WIN32
  const std::string sep = "\\";
#else
  const std::string sep = "/";
#endif
  EXPECT_EQ(logFilePath("/data", 0), "/data" + sep + "CARD0-INS.txt");
  EXPECT_EQ(logFilePath("/data/", 0), "/data/" + sep + "CARD0-INS.txt");
  EXPECT_EQ(logFilePath("", 3), sep + "CARD3-INS.txt");

  TempDir dir;
  logWriter(dir.str() + "/", 0, {});
  EXPECT_EQ(readFile(fileIn(dir)).size(), 27u);  // the doubled separator names the same file
}

TEST(LogFile, EachWriteReplacesTheWholeFile) {
  TempDir dir;
  logWriter(dir.str(), 0, {0xFF, 65535, 65535, 255, 255});
  logWriter(dir.str(), 0, {});
  EXPECT_EQ(readFile(fileIn(dir)).size(), 27u);  // nothing of the longer file is left
}

TEST(LogFile, AMissingOrImpossibleFolderChangesNothingAndSaysNothing) {
  TempDir dir;
  writeFile(dir.path() / "plain", "x");
  for (const std::string& folder : {dir.str() + "/missing", dir.str() + "/plain", dir.str() + "/plain/sub"}) {
    SCOPED_TRACE(folder);
    EXPECT_NO_THROW(logWriter(folder, 0, {0x11, 1, 2, 3, 4}));
  }
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
  EXPECT_EQ(readFile(dir.path() / "plain"), "x");
  // The lock is free again for the next writer.
  ASSERT_TRUE(mutLogFile.try_lock());
  mutLogFile.unlock();
}

// At the system's calls the path would end at the NUL: "victim.txt" would
// be replaced by a reading at every poll.
TEST(LogFile, AFolderWithANulIsNeverWritten) {
  TempDir dir;
  writeFile(dir.path() / "victim.txt", "precious");
  const std::string nul(1, '\0');
  for (const std::string& folder : {dir.str() + "/victim.txt" + nul + "/x", dir.str() + nul}) {
    logWriter(folder, 0, {0x11, 1, 2, 3, 4});
  }
  EXPECT_EQ(readFile(dir.path() / "victim.txt"), "precious");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"victim.txt"});
}

// A user's choices about the file outlive our writes.
TEST(LogFile, KeepsItsPermissionsAndALinkToIt) {
#ifdef _WIN32
  GTEST_SKIP() << "modes and symbolic links as POSIX has them; Windows refuses a link";
#endif
  TempDir dir, elsewhere;
  const auto real = elsewhere.path() / "inputs.txt";
  writeFile(real, "old");
  std::filesystem::permissions(real, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::create_symlink(real, fileIn(dir));
  logWriter(dir.str(), 0, {0x11, 4660, 256, 128, 255});
  logWriter(dir.str(), 0, {});
  EXPECT_TRUE(std::filesystem::is_symlink(fileIn(dir)));
  EXPECT_EQ(readFile(real), logFileText({}));
  EXPECT_EQ(std::filesystem::status(real).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(elsewhere.entries(), std::vector<std::string>{"inputs.txt"});
}

TEST(LogFile, AReadOnlyFolderKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps rights in ACLs; the mode bits set here only mark files read-only";
#endif
  TempDir dir;
  logWriter(dir.str(), 0, {0x11, 4660, 256, 128, 255});
  const std::string before = readFile(fileIn(dir));
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    const testing_support::OrdinaryUser user({dir.path()});
    ASSERT_TRUE(user.ok());
    logWriter(dir.str(), 0, {});
  }
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(readFile(fileIn(dir)), before);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});
}

TEST(LogFile, AFolderInTheFilesPlaceIsLeftAlone) {
  TempDir dir;
  std::filesystem::create_directory(fileIn(dir));
  logWriter(dir.str(), 0, {});
  EXPECT_TRUE(std::filesystem::is_directory(fileIn(dir)));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});
}

// Other programs read the file while we rewrite it: each read must find
// one whole reading, never a part of one or an empty file.
TEST(LogFile, AReaderInATightLoopOnlyEverSeesWholeFiles) {
  TempDir dir;
  const InputReading a{0x11, 4660, 256, 128, 255};
  const InputReading b{0x00, 7, 65535, 0, 9};
  const std::string textA = logFileText(a), textB = logFileText(b);
  logWriter(dir.str(), 0, a);

  std::atomic<bool> done{false};
  int reads = 0, bad = 0;
  std::string badText;
  std::thread reader([&] {
    const auto path = fileIn(dir);
    do {
      std::ifstream in(path, std::ios::binary);
#ifdef _WIN32
      // An open that meets the replace fails there; such a reader tries again.
      if (!in.is_open()) continue;
#endif
      const std::string t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++reads;
      if (t != textA && t != textB) {
        ++bad;
        badText = t;
      }
    } while (!done);
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < 2; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) logWriter(dir.str(), 0, i % 2 == 0 ? b : a);
    });
  for (auto& t : writers) t.join();
  done = true;
  reader.join();
  EXPECT_EQ(bad, 0) << "a reader saw: '" << badText << "'";
  EXPECT_GT(reads, 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});
}

// An unchanged reading leaves the file as it is, but for its modification
// time, which moves on with every reading, as long as it is still the file
// we wrote; anything that changed the file or the reading writes it.
struct Rewrite {
  const char* name;
  void (*between)(const std::filesystem::path& file);  // after the first write
  InputReading second;
  bool rewritten;
};

void PrintTo(const Rewrite& c, std::ostream* os) { *os << c.name; }

class LogRewrite : public ::testing::TestWithParam<Rewrite> {};

const InputReading kFirst{0x11, 4660, 256, 128, 255};

TEST_P(LogRewrite, OnlyWhatChangedIsWrittenAgain) {
  const Rewrite& c = GetParam();
  TempDir dir;
  const auto file = fileIn(dir);
  logWriter(dir.str(), 0, kFirst);
  c.between(file);
  const auto before = std::filesystem::exists(file) ? fileStamp(file) : std::nullopt;
  // Past the file system's clock granularity, so that a new time shows.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  logWriter(dir.str(), 0, c.second);
  const auto after = fileStamp(file);
  ASSERT_TRUE(after);
  const bool newFile = !before || before->inode != after->inode;  // a rewrite is a new file
  EXPECT_EQ(newFile, c.rewritten);
  if (before) {
    EXPECT_NE(after->modifiedNs, before->modifiedNs);  // the time moves on, written or not
  }
  EXPECT_EQ(readFile(file), logFileText(c.second));
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"CARD0-INS.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    LogFile, LogRewrite,
    ::testing::Values(Rewrite{"SameReadingUntouched", [](const auto&) {}, kFirst, false},
                      Rewrite{"NewReading", [](const auto&) {}, InputReading{0x11, 4660, 256, 128, 254}, true},
                      Rewrite{"FileRemoved", [](const auto& f) { std::filesystem::remove(f); }, kFirst, true},
                      Rewrite{"ReplacedByAnotherProgram",
                              [](const auto& f) {
                                const auto other = f.parent_path() / "other";
                                writeFile(other, "9\r\n");
                                std::filesystem::rename(other, f);
                              },
                              kFirst, true},
                      Rewrite{"WrittenInPlaceShorter", [](const auto& f) { writeFile(f, "0\r\n"); }, kFirst, true},
                      Rewrite{"WrittenInPlaceSameSizeAndTimeSetBack",
                              [](const auto& f) {
                                std::string text = logFileText(kFirst);
                                text[0] = '0';
                                writeFile(f, text);
                                std::filesystem::last_write_time(f, std::filesystem::file_time_type{});
                              },
                              kFirst, true}),
    [](const auto& row) { return std::string(row.param.name); });

#ifndef _WIN32
// What the log folder's path leads to may change between two polls with
// the same reading: the file goes where the path leads now, and never
// through a link that another user may have put on the way.
struct Swap {
  const char* name;
  bool othersLink;  // the swap plants a link of another user's
  // After the first write into `logs` (in a folder all may write; `moved`
  // is free beside it): returns where that first file is now.
  std::filesystem::path (*swap)(const std::filesystem::path& logs, const std::filesystem::path& moved,
                                const std::filesystem::path& victim);
  bool writtenInNewFolder;  // else nothing is written anywhere
};

void PrintTo(const Swap& c, std::ostream* os) { *os << c.name; }

void plantOthersLink(const std::filesystem::path& to, const std::filesystem::path& at) {
  std::filesystem::create_symlink(to, at);
  EXPECT_EQ(::lchown(at.c_str(), 4321, 4321), 0);
}

class LogFolderSwapped : public ::testing::TestWithParam<Swap> {};

TEST_P(LogFolderSwapped, TheFileGoesWhereThePathLeadsNowAndOnlyThroughSafeLinks) {
  namespace fs = std::filesystem;
  const Swap& c = GetParam();
  if (c.othersLink && !testing_support::runningAsRoot()) GTEST_SKIP() << "only root can make a link of another user's";
  // The next poll's reading the same (the time moved on) or a new one (the
  // file replaced).
  for (const InputReading& next : {kFirst, InputReading{0x11, 4660, 256, 128, 254}}) {
    SCOPED_TRACE(logFileText(next));
    TempDir dir;
    const fs::path shared = dir.path() / "shared", logs = shared / "logs", victim = dir.path() / "victim";
    fs::create_directories(logs);
    fs::create_directory(victim);
    ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    writeFile(victim / "CARD0-INS.txt", "precious");
    fs::last_write_time(victim / "CARD0-INS.txt", longAgo);

    logWriter(logs.string(), 0, kFirst);
    const fs::path first = c.swap(logs, shared / "moved", victim);
    // The path no longer leads to the first file: it stays as it is.
    fs::last_write_time(first, longAgo);
    for (int poll = 0; poll < 2; ++poll) logWriter(logs.string(), 0, next);

    EXPECT_EQ(readFile(first), logFileText(kFirst));
    EXPECT_EQ(fs::last_write_time(first), longAgo);
    EXPECT_EQ(readFile(victim / "CARD0-INS.txt"), "precious");
    EXPECT_EQ(fs::last_write_time(victim / "CARD0-INS.txt"), longAgo);
    EXPECT_EQ(std::distance(fs::directory_iterator(victim), fs::directory_iterator()), 1);
    if (c.writtenInNewFolder) {
      EXPECT_EQ(readFile(logs / "CARD0-INS.txt"), logFileText(next));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(LogFile, LogFolderSwapped,
                         ::testing::Values(Swap{"MovedAndANewFolderMade", false,
                                                [](const auto& logs, const auto& moved, const auto&) {
                                                  std::filesystem::rename(logs, moved);
                                                  std::filesystem::create_directory(logs);
                                                  return moved / "CARD0-INS.txt";
                                                },
                                                true},
                                           Swap{"ReplacedByAnotherUsersLink", true,
                                                [](const auto& logs, const auto& moved, const auto& victim) {
                                                  std::filesystem::rename(logs, moved);
                                                  plantOthersLink(victim, logs);
                                                  return moved / "CARD0-INS.txt";
                                                },
                                                false},
                                           Swap{"FileReplacedByAnotherUsersLink", true,
                                                [](const auto& logs, const auto& moved, const auto& victim) {
                                                  std::filesystem::permissions(logs, std::filesystem::perms::all);
                                                  std::filesystem::rename(logs / "CARD0-INS.txt", moved);
                                                  plantOthersLink(victim / "CARD0-INS.txt", logs / "CARD0-INS.txt");
                                                  return std::filesystem::path(moved);
                                                },
                                                false}),
                         [](const auto& test) { return std::string(test.param.name); });
#endif  // symbolic links and owners as POSIX has them

TEST(LogFile, AnUnchangedReadingInAnotherFolderOrForAnotherCardIsWritten) {
  TempDir first, second;
  logWriter(first.str(), 0, kFirst);
  logWriter(second.str(), 0, kFirst);
  logWriter(second.str(), 1, kFirst);
  EXPECT_EQ(readFile(fileIn(second)), logFileText(kFirst));
  EXPECT_EQ(readFile(second.path() / "CARD1-INS.txt"), logFileText(kFirst));
}

}  // namespace
}  // namespace brevant
