/*
 * Creates a scratch folder when a TempDir is built and deletes it when it is destroyed, with
 * helpers that move whole files in binary so that line endings arrive unchanged.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    // The process id keeps test processes running side by side apart, the random number two
    // folders within one process.
    path_ = std::filesystem::temp_directory_path() /
            ("lorimet-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    // A test may have taken rights away from the folder, and without write and search rights its
    // entries can't be deleted, so the owner's come back first. The error codes keep the
    // destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Names of everything in the folder, sorted.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path path_;
};

// A file that can't be opened reads as an empty string, just like an empty one.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

#ifdef _WIN32
inline bool runningAsRoot() { return false; }  // no root: rights are per file
#else
inline bool runningAsRoot() { return ::geteuid() == 0; }
#endif

}  // namespace testing_support
