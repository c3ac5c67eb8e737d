#include "app/core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "inputs/temp_dir.h"
#include "support/ordinary_user.h"

namespace brevant {
namespace {

using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

// One row of the reading table: the raw bytes of a settings file and what the reader must make of
// them.
struct ReadCase {
  const char* name;
  // A std::string rather than a char pointer, so a row can hold NUL bytes; such a row passes its
  // length, as a plain literal would end at the first NUL. "500\r\n/tmp/victim.txt\0/x\r\n" counts
  // 5 + 15 + 1 + 2 + 2 = 25.
  std::string bytes;
  std::optional<Settings> expected;  // nullopt: both defaults
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

// The two values stand or fall together: "99\r\nx\r\n" has a usable folder, but its number is out
// of range, so the folder is dropped with it. A missing folder is no error, though: "500" alone
// gives 500 and an empty folder.
TEST_P(SettingsRead, GivesTheStoredValuesOrBothDefaults) {
#ifdef _WIN32
  // Windows paths reach 32767 characters: no folder within 4 KiB is longer.
  if (std::string(GetParam().name) == "FolderLongerThanAnyPath") GTEST_SKIP();
#endif
  TempDir dir;
  writeFile(dir.path() / kSettingsFileName, GetParam().bytes);
  EXPECT_EQ(iniReader(dir.path()), GetParam().expected.value_or(defaultSettings()));
}

// Puts the byte order mark FF FE first, then each character as its low byte and a zero. The braces
// matter: std::string{c, '\0'} is two characters, while parentheses would ask for c copies of NUL.
// The loop goes by length, so a NUL inside the text is encoded like the rest.
std::string utf16le(const std::string& ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) out += std::string{c, '\0'};
  return out;
}
// The same with the mark FE FF and the high byte first, so '2' becomes 00 32 instead of 32 00.
std::string utf16be(const std::string& ascii) {
  std::string out = "\xFE\xFF";
  for (const char c : ascii) out += std::string{'\0', c};
  return out;
}

// `n` euro signs as UTF-16LE: 2 bytes each, 3 as UTF-8.
std::string euros(int n) {
  std::string out;
  // U+20AC with its low byte first and no byte order mark, so the result is only valid after text
  // from utf16le. With 1400 signs the file has 2 + 10 + 2800 = 2812 bytes, yet the folder takes
  // 4200 bytes as UTF-8: it passes a 4096-byte limit on the file and must be refused for its
  // length once converted.
  for (int i = 0; i < n; ++i) out += "\xAC\x20";
  return out;
}

// The number may have blanks around it and a plus sign, but no separators, and must lie in 100 to
// 999999. The folder is kept byte for byte, outer spaces included, unless it holds a control
// character. CR LF, LF and CR each end a line. The size limit is 4096 bytes for the whole file: 5
// for "500\r\n", 4089 for the folder and 2 for the last line end make exactly 4096 and pass, while
// one more letter gives the defaults.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsRead,
    ::testing::Values(
        ReadCase{"AsWritten", "500\r\nD:\\Logs\r\n", Settings{500, "D:\\Logs"}}, ReadCase{"Empty", "", std::nullopt},
        ReadCase{"SpacesAroundTheNumber", "  250  \r\nD:\\Logs\r\n", Settings{250, "D:\\Logs"}},
        ReadCase{"TabsAroundTheNumber", "\t250\t\r\nx\r\n", Settings{250, "x"}},
        ReadCase{"LeadingPlus", "+250\r\nx\r\n", Settings{250, "x"}},
        ReadCase{"ThousandsSeparator", "1,000\r\nD:\\Logs\r\n", std::nullopt},
        ReadCase{"DecimalPoint", "1000.0\r\nD:\\Logs\r\n", std::nullopt},
        ReadCase{"SpaceInsideTheNumber", "1 000\r\nx\r\n", std::nullopt},
        ReadCase{"NotANumber", "fast\r\nx\r\n", std::nullopt}, ReadCase{"EmptyFirstLine", "\r\nx\r\n", std::nullopt},
        ReadCase{"SignAlone", "-\r\nx\r\n", std::nullopt}, ReadCase{"BelowTheRange", "99\r\nx\r\n", std::nullopt},
        ReadCase{"Negative", "-500\r\nx\r\n", std::nullopt},
        ReadCase{"LowestInRange", "100\r\nx\r\n", Settings{100, "x"}},
        ReadCase{"HighestInRange", "999999\r\nx\r\n", Settings{999999, "x"}},
        ReadCase{"AboveTheRange", "1000000\r\nx\r\n", std::nullopt},
        ReadCase{"BeyondInt32", "99999999999\r\nx\r\n", std::nullopt}, ReadCase{"OneLine", "500", Settings{500, ""}},
        ReadCase{"OneLineWithItsEnd", "500\r\n", Settings{500, ""}},
        ReadCase{"EmptySecondLine", "500\r\n\r\n", Settings{500, ""}},
        ReadCase{"ThreeLines", "500\r\nD:\\Logs\r\nmore\r\n", Settings{500, "D:\\Logs"}},
        ReadCase{"LfEnds", "500\nD:\\Logs\n", Settings{500, "D:\\Logs"}},
        ReadCase{"CrEnds", "500\rD:\\Logs\r", Settings{500, "D:\\Logs"}},
        ReadCase{"FolderTakenUnchanged", "500\r\n  /no/such folder/ \r\n", Settings{500, "  /no/such folder/ "}},
        ReadCase{"Utf8Folder", "500\r\n/home/j\xC3\xBCrgen\r\n", Settings{500, "/home/j\xC3\xBCrgen"}},
        ReadCase{"Utf8Bom",
                 "\xEF\xBB\xBF"
                 "250\r\nD:\\Logs\r\n",
                 Settings{250, "D:\\Logs"}},
        ReadCase{"Utf8BomAlone", "\xEF\xBB\xBF", std::nullopt},
        ReadCase{"Utf16LeBom", utf16le("250\r\nD:\\Logs\r\n"), Settings{250, "D:\\Logs"}},
        ReadCase{"Utf16BeBom", utf16be("250\r\nD:\\Logs\r\n"), Settings{250, "D:\\Logs"}},
        ReadCase{"Utf16Cut", utf16le("250\r\n") + "x", std::nullopt},
        // A NUL would cut the folder short at the system's calls.
        ReadCase{"NulInTheFolder", std::string("500\r\n/tmp/victim.txt\0/x\r\n", 25), std::nullopt},
        ReadCase{"NulInUtf16", utf16le(std::string("500\r\n/a\0b\r\n", 11)), std::nullopt},
        ReadCase{"TabInTheFolder", "500\r\n/tmp/a\tb\r\n", std::nullopt},
        ReadCase{"EscapeInTheFolder", "500\r\n/tmp/\x1B[2J\r\n", std::nullopt},
        ReadCase{"DeleteInTheFolder", "500\r\n/tmp/\x7F\r\n", std::nullopt},
        ReadCase{"C1ControlInTheFolder", "500\r\n/tmp/\xC2\x85\r\n", std::nullopt},
        ReadCase{"NoBreakSpaceIsNoControl", "500\r\n/tmp/\xC2\xA0\r\n", Settings{500, "/tmp/\xC2\xA0"}},
        ReadCase{"Latin1BytesAreNoControl", "500\r\n/tmp/caf\xE9\x85\r\n", Settings{500, "/tmp/caf\xE9\x85"}},
        ReadCase{"ControlsAfterLine2AreIgnored", "500\r\nx\r\n\x01\0\r\n", Settings{500, "x"}},
        ReadCase{"AtTheSizeLimit", "500\r\n" + std::string(4089, 'a') + "\r\n", Settings{500, std::string(4089, 'a')}},
        ReadCase{"OverTheSizeLimit", "500\r\n" + std::string(4090, 'a') + "\r\n", std::nullopt},
        // Within 4 KiB as UTF-16, longer than any path as UTF-8.
        ReadCase{"FolderLongerThanAnyPath", utf16le("500\r\n") + euros(1400), std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(SettingsReader, NoFileGivesTheDefaults) {
  TempDir dir;
  EXPECT_EQ(iniReader(dir.path()), defaultSettings());
  EXPECT_EQ(defaultSettings()._InputPollTime, 1000);
#ifdef _WIN32
  EXPECT_EQ(defaultLogfilePath(), "C:\\");
#else
  EXPECT_EQ(defaultLogfilePath(), std::getenv("HOME"));
#endif
}

// The name exists here but opens as no regular file, unlike the case above where nothing is there.
TEST(SettingsReader, AFileThatCannotBeReadGivesTheDefaults) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / kSettingsFileName);  // unreadable, even for root
  EXPECT_EQ(iniReader(dir.path()), defaultSettings());
}

TEST(SettingsReader, AFileWithoutReadPermissionGivesTheDefaults) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps rights in ACLs; the mode bits set here only mark files read-only";
#endif
  TempDir dir;
  writeFile(dir.path() / kSettingsFileName, "500\r\nx\r\n");
  // The file must be written before its rights are taken away. Its content is valid and differs
  // from the defaults, so a read that got through would show.
  std::filesystem::permissions(dir.path() / kSettingsFileName, std::filesystem::perms::none);
  // Root reads a file whatever its mode bits say, so the refusal can only be seen with an ordinary
  // user's rights; the assertion stops the test if those were not obtained.
  const testing_support::OrdinaryUser user({dir.path()});
  ASSERT_TRUE(user.ok());
  EXPECT_EQ(iniReader(dir.path()), defaultSettings());
}

// Whatever the file is, the reader neither waits on it nor reads more
// than a settings file can hold.
#ifndef _WIN32  // pipes, devices and links as POSIX makes them
struct KindCase {
  const char* name;
  // A plain function pointer, which the table's lambdas convert to because they capture nothing.
  // An ASSERT inside one leaves only the lambda, not the test.
  void (*make)(const std::filesystem::path& file);
  bool readable;  // read as the file it names, else both defaults
};

class SettingsFileKinds : public ::testing::TestWithParam<KindCase> {};

// Runs the reader on a thread of its own, because a reader that blocks on a pipe or reads an
// endless device could not be stopped from the thread it blocks.
TEST_P(SettingsFileKinds, AreReadWithoutWaiting) {
  TempDir dir;
  const auto file = dir.path() / kSettingsFileName;
  GetParam().make(file);
  // Shared with the thread, which also takes its own copy of the path: if the reader has to be
  // detached, it may outlive this function, and a promise on this stack would be gone when it sets
  // the value.
  auto done = std::make_shared<std::promise<Settings>>();
  std::future<Settings> read = done->get_future();
  std::thread reader([path = dir.path(), done] { done->set_value(iniReader(path)); });
  if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Frees a reader stuck on a pipe, so the test fails rather than hangs.
    const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    // For a pipe, opening succeeds only if a reader holds the other end; without one, O_NONBLOCK
    // makes it fail at once instead of waiting. Closing this only writer gives the reader its end
    // of file.
    if (writer >= 0) ::close(writer);
    if (read.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // FAIL returns from the test, and destroying a thread that is neither joined nor detached
      // ends the whole process.
      reader.detach();
      FAIL() << "the reader waited";
    }
    // Does not return, unlike FAIL: the reader has finished by now, so the thread is still joined
    // and its result compared.
    ADD_FAILURE() << "the reader waited for a writer";
  }
  reader.join();
  const Settings want = GetParam().readable ? Settings{300, "/var/log"} : defaultSettings();
  EXPECT_EQ(read.get(), want);
}

// Only the last row is taken, which shows that a link as such is no reason to refuse; what it
// leads to decides.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SettingsFileKinds,
    ::testing::Values(
        KindCase{"Pipe", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, false},
        KindCase{"LinkToDevZero", [](const auto& f) { std::filesystem::create_symlink("/dev/zero", f); }, false},
        KindCase{"LinkToDevUrandom", [](const auto& f) { std::filesystem::create_symlink("/dev/urandom", f); }, false},
        KindCase{"SparseGigabyte",
                 [](const auto& f) {
                   writeFile(f, "300\r\n/var/log\r\n");
                   // The two valid lines stay in front and zeros follow up to 1073741824 bytes.
                   // The good start must not be enough: the file is over the size limit, so the
                   // defaults apply.
                   std::filesystem::resize_file(f, std::uintmax_t{1} << 30);
                 },
                 false},
        KindCase{"ProcFileThatNeverEnds",  // a regular file of size 0 that reads on and on
                 [](const auto& f) { std::filesystem::create_symlink("/proc/self/pagemap", f); }, false},
        KindCase{"LinkToARegularFile",
                 [](const auto& f) {
                   writeFile(f.string() + ".real", "300\r\n/var/log\r\n");
                   // The target is a bare file name, which the system resolves from the folder the
                   // link is in.
                   std::filesystem::create_symlink(f.filename().string() + ".real", f);
                 },
                 true}),
    [](const auto& row) { return std::string(row.param.name); });
#endif

#ifndef _WIN32  // owners and modes as POSIX has them
// Root takes only a settings file that root alone can have written, as ssh
// takes its configuration; any other user takes what is there.
struct TrustCase {
  const char* name;
  bool asRoot;      // who reads: root, or a user
  bool readersOwn;  // the file is the reader's, else another user's
  mode_t mode;
  const char* refusal;  // nullptr: the file is taken
};

class SettingsTrust : public ::testing::TestWithParam<TrustCase> {};

// Bare numbers are enough for chown and seteuid, so no such accounts need exist. The two must
// differ from each other and from 0, or "another user's file" would be the reader's own.
constexpr uid_t kOtherUser = 4321;
constexpr uid_t kReadingUser = 4322;

// Root acting as another user while it lives; every thread follows.
class AsUser {
 public:
  // The group goes first, since after seteuid the process no longer has the right to set any group
  // it likes. EXPECT is used because ASSERT returns a value expression, which a constructor may
  // not.
  explicit AsUser(uid_t uid) {
    EXPECT_EQ(::setegid(uid), 0);
    EXPECT_EQ(::seteuid(uid), 0);
  }
  // The reverse order for the same reason: the user must be root again before the group can be set
  // back. This works because seteuid leaves the real user ID at 0.
  ~AsUser() {
    EXPECT_EQ(::seteuid(0), 0);
    EXPECT_EQ(::setegid(0), 0);
  }
};

// Started without root, only the rows where a user reads a file of their own can run; the others
// are skipped.
TEST_P(SettingsTrust, RootTakesOnlyAFileNoOneElseCanHaveWritten) {
  const TrustCase& c = GetParam();
  const bool root = testing_support::runningAsRoot();
  if (c.asRoot && !root) GTEST_SKIP() << "only root reads as root";
  if (!c.readersOwn && !root) GTEST_SKIP() << "only root gives a file to another user";
  TempDir dir;
  // Lets the reading user, who does not own the folder, pass through it to the file, while only
  // its owner may write in it.
  std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
  const auto file = dir.path() / kSettingsFileName;
  writeFile(file, "300\r\n/var/log\r\n");
  // For "AnotherUsersForRoot" the reader is 0 and the owner 4321. For "UsersOwn" both are 4322
  // when the test runs as root, and both are the current user otherwise, in which case the file
  // already has the right owner and no chown is needed.
  const uid_t reader = c.asRoot ? 0 : root ? kReadingUser : ::geteuid();
  const uid_t owner = c.readersOwn ? reader : kOtherUser;
  if (root) {
    ASSERT_EQ(::chown(file.c_str(), owner, owner), 0);
  }
  // chmod sets the mode exactly, where the mode given at creation would be cut by the umask. It
  // comes after chown, which needs no particular mode.
  ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);

  std::string refused;
  Settings read, defaults;
  {
    // The block ends the borrowed identity before the comparisons and before the temporary folder
    // is removed. For a root reader, or a test not run as root, it stays empty.
    std::optional<AsUser> as;
    if (root && !c.asRoot) as.emplace(kReadingUser);
    read = iniReader(dir.path(), &refused);
    // Taken under the same user as the read, so both sides of the comparison are made under the
    // same conditions.
    defaults = defaultSettings();
  }
  if (c.refusal == nullptr) {
    EXPECT_EQ(read, (Settings{300, "/var/log"}));
    EXPECT_EQ(refused, "");
  } else {
    EXPECT_EQ(read, defaults);
    EXPECT_EQ(refused, file.string() + ": " + c.refusal + ", so the defaults apply");
  }
}

constexpr const char* kNotRoots = "not owned by root";
constexpr const char* kWritable = "writable by group or others";

// For root, ownership and write bits are separate conditions: another user's file is refused even
// with mode 0600, and root's own as soon as group (0664) or others (0646) may write. No row breaks
// both, so the table does not fix which reason would be reported first. For an ordinary reader
// neither condition counts.
INSTANTIATE_TEST_SUITE_P(Owners, SettingsTrust,
                         ::testing::Values(TrustCase{"RootsOwn", true, true, 0644, nullptr},
                                           TrustCase{"RootsOwnPrivate", true, true, 0600, nullptr},
                                           TrustCase{"RootsOwnGroupMayWrite", true, true, 0664, kWritable},
                                           TrustCase{"RootsOwnOthersMayWrite", true, true, 0646, kWritable},
                                           TrustCase{"RootsOwnAllMayWrite", true, true, 0666, kWritable},
                                           TrustCase{"AnotherUsersForRoot", true, false, 0644, kNotRoots},
                                           TrustCase{"AnotherUsersPrivateForRoot", true, false, 0600, kNotRoots},
                                           TrustCase{"UsersOwn", false, true, 0644, nullptr},
                                           TrustCase{"UsersOwnAllMayWrite", false, true, 0666, nullptr},
                                           TrustCase{"AnotherUsersForAUser", false, false, 0644, nullptr},
                                           TrustCase{"AnotherUsersAllMayWriteForAUser", false, false, 0666, nullptr}),
                         [](const auto& row) { return std::string(row.param.name); });

// A link another user made in a folder anyone may write would let them
// choose which of root's files is read.
TEST(SettingsTrustLinks, RootFollowsNoLinkAnotherUserMayHaveMade) {
  if (!testing_support::runningAsRoot()) GTEST_SKIP() << "only root reads as root";
  TempDir dir;
  const auto shared = dir.path() / "shared";
  std::filesystem::create_directory(shared);
  writeFile(dir.path() / "roots.ini", "300\r\n/var/log\r\n");
  ASSERT_EQ(::chmod((dir.path() / "roots.ini").c_str(), 0644), 0);
  std::filesystem::create_symlink(dir.path() / "roots.ini", shared / kSettingsFileName);
  // lchown changes the link itself; chown would follow it and give away roots.ini, which would
  // then be refused for its owner and not for the link.
  ASSERT_EQ(::lchown((shared / kSettingsFileName).c_str(), kOtherUser, kOtherUser), 0);

  ASSERT_EQ(::chmod(shared.c_str(), 0777), 0);
  std::string refused;
  EXPECT_EQ(iniReader(shared, &refused), defaultSettings());
  EXPECT_EQ(refused, (shared / kSettingsFileName).string() +
                         ": reached through a link that another user may have made, so the "
                         "defaults apply");
  // In a folder only root may write, the link is root's choice.
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  refused.clear();
  // The link still belongs to the other user; only the folder's mode changed from 0777 to 0755. So
  // it is the right to write in the folder that decides here.
  EXPECT_EQ(iniReader(shared, &refused), (Settings{300, "/var/log"}));
  EXPECT_EQ(refused, "");
}
#endif

TEST(SettingsWriter, LeavesTwoLinesWithCrLf) {
  TempDir dir;
  ASSERT_TRUE(iniWriter({500, "D:\\Logs"}, dir.path()));
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "500\r\nD:\\Logs\r\n");
  // Shorter or longer, the new content takes the place of the old; nothing is appended and no tail
  // of the earlier text remains.
  ASSERT_TRUE(iniWriter({1000, "C:\\"}, dir.path()));
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "1000\r\nC:\\\r\n");
  ASSERT_TRUE(iniWriter({250, ""}, dir.path()));
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "250\r\n\r\n");     // an empty folder, an empty line
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kSettingsFileName});  // no temporary left
}

TEST(SettingsWriter, WhatItWritesReadsBack) {
  TempDir dir;
  // Both ends of the number's range, a folder with outer spaces, an empty one and one outside
  // ASCII: values where trimming or recoding on either side would show.
  for (const Settings& s : {Settings{100, "/var/log/lorimet"}, Settings{999999, " spaced "}, Settings{1000, ""},
                            Settings{300, "/home/j\xC3\xBCrgen"}}) {
    ASSERT_TRUE(iniWriter(s, dir.path()));
    EXPECT_EQ(iniReader(dir.path()), s);
  }
}

// The reader passes on only two lines, so saving what was read drops the rest of the file for
// good.
TEST(SettingsWriter, ReplacesAThreeLineFileWithTwoLines) {
  TempDir dir;
  writeFile(dir.path() / kSettingsFileName, "500\r\nD:\\Logs\r\nmore\r\nand more\r\n");
  const Settings read = iniReader(dir.path());
  ASSERT_TRUE(iniWriter(read, dir.path()));
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "500\r\nD:\\Logs\r\n");
}

TEST(SettingsWriter, AFailedWriteChangesNothing) {
  TempDir dir;
  writeFile(dir.path() / "plain", "x");
  // A folder that cannot exist (under a regular file), and a folder in the
  // file's place: both fail for root too.
  EXPECT_FALSE(iniWriter({500, "x"}, dir.path() / "plain" / "sub"));
  std::filesystem::create_directory(dir.path() / kSettingsFileName);
  EXPECT_FALSE(iniWriter({500, "x"}, dir.path()));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / kSettingsFileName));
  // The exact list also shows that neither failed call left a temporary file behind.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{kSettingsFileName, "plain"}));
}

// Longer than the longest path the platform opens.
#ifdef _WIN32
constexpr std::size_t kLongerThanAnyPath = 32768;
#else
constexpr std::size_t kLongerThanAnyPath = 5000;
#endif

// Written, such a folder would come back cut at its line break, or as the
// defaults.
TEST(SettingsWriter, AFolderWithAControlCharacterKeepsTheOldFile) {
  // "/tmp/new\nline" would be read back as "/tmp/new", since a lone LF ends a line, and the tab
  // would make the reader refuse the whole file. The writer must therefore refuse what the reader
  // could not return unchanged. The length 14 keeps the text after the NUL in the string.
  for (const std::string& folder : {std::string("/tmp/new\nline"), std::string("/tmp/carriage\rreturn"),
                                    std::string("/tmp/ends\r\n"), std::string("\n"), std::string("/tmp/victim\0/x", 14),
                                    std::string("/tmp/a\tb"), std::string(kLongerThanAnyPath, 'a')}) {
    // PrintToString escapes the control characters, so a failure message stays on one line and
    // shows them.
    SCOPED_TRACE(testing::PrintToString(folder));
    TempDir dir;
    writeFile(dir.path() / kSettingsFileName, "700\r\nold\r\n");
    EXPECT_FALSE(iniWriter({500, folder}, dir.path()));
    EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "700\r\nold\r\n");
    EXPECT_EQ(dir.entries(), std::vector<std::string>{kSettingsFileName});
  }
}

TEST(SettingsWriter, AReadOnlyFolderKeepsTheOldFile) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows keeps rights in ACLs; the mode bits set here only mark files read-only";
#endif
  TempDir dir;
  writeFile(dir.path() / kSettingsFileName, "700\r\nold\r\n");
  // The folder can still be listed and entered, but no file can be created, renamed or removed in
  // it.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  {
    const testing_support::OrdinaryUser user({dir.path()});
    ASSERT_TRUE(user.ok());
    EXPECT_FALSE(iniWriter({500, "new"}, dir.path()));
  }
  // Gives the owner full rights again, so that the folder can be emptied and removed at the end.
  std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "700\r\nold\r\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{kSettingsFileName});
}

// The folder stays writable here, and POSIX lets a rename replace a file whatever that file's own
// mode. A writer that swaps in a temporary file must therefore respect the read-only mark itself.
TEST(SettingsWriter, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  writeFile(dir.path() / kSettingsFileName, "700\r\nold\r\n");
  std::filesystem::permissions(dir.path() / kSettingsFileName, std::filesystem::perms::owner_read);
  {
    const testing_support::OrdinaryUser user({dir.path()});
    ASSERT_TRUE(user.ok());
    EXPECT_FALSE(iniWriter({500, "new"}, dir.path()));
  }
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "700\r\nold\r\n");
}

// Without a folder both use the working directory at the moment of the call.
TEST(SettingsFile, LivesInTheWorkingDirectory) {
  TempDir dir;
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  const bool written = iniWriter({400, "here"});
  const Settings read = iniReader();
  // The working directory belongs to the whole process, so it is restored before any check and
  // before the temporary folder is removed. The results are kept in variables until then.
  std::filesystem::current_path(before);
  EXPECT_TRUE(written);
  EXPECT_EQ(read, (Settings{400, "here"}));
  EXPECT_EQ(readFile(dir.path() / kSettingsFileName), "400\r\nhere\r\n");
}

}  // namespace
}  // namespace brevant
