#pragma once
// Root reads and writes past every mode bit, so a test of a refusal by
// permissions takes an ordinary user's rights for its body instead of
// skipping: the paths it names become that user's, and the effective ids
// (real and effective) are that user's until the end of the scope. Run as anyone else it
// changes nothing.

#include <filesystem>
#include <initializer_list>

#ifdef _WIN32
namespace testing_support {
// No root there: the read-only attribute holds for everyone.
struct OrdinaryUser {
  explicit OrdinaryUser(std::initializer_list<std::filesystem::path>) {}
  bool ok() const { return true; }
};
}  // namespace testing_support
#else
#include <sys/types.h>
#include <unistd.h>

namespace testing_support {

class OrdinaryUser {
 public:
  static constexpr uid_t kId = 54321;  // no account here has it

  explicit OrdinaryUser(std::initializer_list<std::filesystem::path> theirs) {
    if (::geteuid() != 0) return;
    for (const auto& p : theirs) giveAway(p);
    // Real ids too, for access(); the saved ones stay root's, to come back.
    switched_ = ::setresgid(kId, kId, 0) == 0 && ::setresuid(kId, kId, 0) == 0;
  }
  ~OrdinaryUser() {
    if (!switched_) return;
    [[maybe_unused]] const int u = ::setresuid(0, 0, 0);
    [[maybe_unused]] const int g = ::setresgid(0, 0, 0);
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  // False only when root could not give its rights away.
  bool ok() const { return ::geteuid() != 0; }

 private:
  static void giveAway(const std::filesystem::path& p) {
    [[maybe_unused]] const int r = ::lchown(p.c_str(), kId, kId);
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(p, ec))) return;
    for (const auto& e : std::filesystem::recursive_directory_iterator(p, ec)) {
      [[maybe_unused]] const int c = ::lchown(e.path().c_str(), kId, kId);
    }
  }

  bool switched_ = false;
};

}  // namespace testing_support
#endif
