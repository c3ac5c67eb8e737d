// Who may read the password file, told by its access list. The lists are
// judged as security descriptors written in SDDL ("ME" standing for this
// user's SID): Wine keeps only what Unix mode bits can hold on a file.
#include <windows.h>
// After windows.h, which they need.
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "mqtt/broker.h"
#include "mqtt/system_windows.h"

namespace brevant::mqtt {
namespace {

std::wstring mySid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::string buf(size, '\0');
  std::wstring out;
  wchar_t* text = nullptr;
  if (GetTokenInformation(token, TokenUser, buf.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buf.data())->User.Sid, &text)) {
    out = text;
    LocalFree(text);
  }
  CloseHandle(token);
  return out;
}

class Rights : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(me_.empty());
    ASSERT_TRUE(ConvertStringSidToSidW(me_.c_str(), &meSid_));
  }
  void TearDown() override { LocalFree(meSid_); }
  std::string judge(std::wstring sddl) {
    for (auto at = sddl.find(L"ME"); at != std::wstring::npos; at = sddl.find(L"ME")) sddl.replace(at, 2, me_);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
      return "bad SDDL in the test";
    const std::unique_ptr<void, decltype(&LocalFree)> hold(sd, &LocalFree);
    return rightsProblem(sd, meSid_);
  }
  std::wstring me_ = mySid();
  PSID meSid_ = nullptr;
};

TEST_F(Rights, TheOwnerTheSystemAndTheAdministratorsMayRead) {
  // clang-format off
  const wchar_t* lists[] = {
      L"O:MED:P(A;;FA;;;ME)",
      L"O:MED:P(A;;FR;;;ME)",
      L"O:BAD:P(A;;FA;;;ME)(A;;FA;;;SY)(A;;FA;;;BA)",  // as a file in the user's profile has it
      L"O:SYD:P(A;;FA;;;SY)(A;;FR;;;ME)",
      // Others may see that it is there and who may read it, not what it holds.
      L"O:MED:P(A;;FA;;;ME)(A;;0x120080;;;WD)",
      // A denial grants nothing; a right only handed on to new files is none to this one.
      L"O:MED:P(D;;FA;;;WD)(A;;FA;;;ME)",
      L"O:MED:P(A;;FA;;;ME)(A;OICIIO;FA;;;WD)",
  };
  // clang-format on
  for (const wchar_t* sddl : lists) EXPECT_EQ(judge(sddl), "") << std::filesystem::path(sddl).string();
}

TEST_F(Rights, AnyoneElseWhoMayReadOrWriteRefusesIt) {
  // clang-format off
  const wchar_t* lists[] = {
      L"O:ME",                     // no access list: everyone may
      L"O:MED:P(A;;FA;;;ME)(A;;FR;;;WD)",
      L"O:MED:P(A;;FA;;;ME)(A;;FR;;;BU)",  // as a file in C:\ProgramData has it
      L"O:MED:P(A;;FA;;;ME)(A;;GR;;;AU)",
      L"O:MED:P(A;;FA;;;ME)(A;;FW;;;WD)",
      L"O:MED:P(A;;FA;;;ME)(A;;0x1;;;WD)",  // FILE_READ_DATA alone
      L"O:MED:P(A;;FA;;;ME)(A;;WD;;;WD)",   // may change who reads it
      L"O:MED:P(A;;FA;;;ME)(A;;FA;;;S-1-5-21-1-2-3-1001)",
      // A denial after the grant comes too late to take it back.
      L"O:MED:P(A;;FA;;;ME)(A;;FR;;;WD)(D;;FA;;;WD)",
  };
  // clang-format on
  for (const wchar_t* sddl : lists) {
    const std::string why = judge(sddl);
    EXPECT_NE(why.find("others than its owner"), std::string::npos)
        << std::filesystem::path(sddl).string() << ": " << why;
  }
}

TEST_F(Rights, ANullAccessListLetsEveryoneIn) {
  SECURITY_DESCRIPTOR sd{};
  ASSERT_TRUE(InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION));
  ASSERT_TRUE(SetSecurityDescriptorOwner(&sd, meSid_, FALSE));
  ASSERT_TRUE(SetSecurityDescriptorDacl(&sd, TRUE, nullptr, FALSE));
  EXPECT_NE(rightsProblem(&sd, meSid_).find("others than its owner"), std::string::npos);
}

TEST_F(Rights, AFileOfAnotherUsersIsRefused) {
  for (const wchar_t* sddl : {L"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;ME)", L"O:BUD:P(A;;FA;;;ME)", L"D:P(A;;FA;;;ME)"}) {
    EXPECT_EQ(judge(sddl), "owned by another user") << std::filesystem::path(sddl).string();
  }
}

// The file itself: opened, its rights read from it, its first line taken.
class PasswordFile : public ::testing::Test {
 protected:
  // `others`: also everyone may read it.
  std::string write(const std::string& text, bool others) {
    open();
    std::filesystem::remove(path_);
    std::ofstream(path_, std::ios::binary) << text;
    set(others ? L"D:P(A;;FA;;;ME)(A;;FR;;;WD)" : L"D:P(A;;FA;;;ME)");
    return path_.string();
  }
  void TearDown() override {
    open();
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  // Lets this user remove it again.
  void open() {
    if (std::filesystem::exists(path_)) set(L"D:P(A;;FA;;;ME)");
  }
  void set(std::wstring sddl) {
    for (auto at = sddl.find(L"ME"); at != std::wstring::npos; at = sddl.find(L"ME")) sddl.replace(at, 2, me_);
    PSECURITY_DESCRIPTOR sd = nullptr;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr));
    EXPECT_TRUE(SetFileSecurityW(path_.c_str(), DACL_SECURITY_INFORMATION, sd)) << GetLastError();
    LocalFree(sd);
  }
  std::wstring me_ = mySid();
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() / ("lorimet-pw-" + std::to_string(GetCurrentProcessId()));
};

TEST_F(PasswordFile, ReadsTheFirstLineOfAnOwnersFile) {
  std::string why;
  EXPECT_EQ(readPasswordFile(write("s3cret\r\nnext\r\n", false), &why), "s3cret") << why;
  EXPECT_FALSE(readPasswordFile(write("s3cret\r\n", true), &why));
  EXPECT_NE(why.find("others than its owner"), std::string::npos) << why;
}

TEST_F(PasswordFile, RefusesAnEmptyFirstLineAMissingFileAndAFolder) {
  std::string why;
  EXPECT_FALSE(readPasswordFile(write("\r\nnext\r\n", false), &why));
  EXPECT_NE(why.find("empty"), std::string::npos) << why;
  EXPECT_FALSE(readPasswordFile(path_.string() + ".none", &why));
  EXPECT_FALSE(readPasswordFile(std::filesystem::temp_directory_path().string(), &why));
  EXPECT_NE(why.find("not a regular file"), std::string::npos) << why;
}

}  // namespace
}  // namespace brevant::mqtt
