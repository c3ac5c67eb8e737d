/*
 * Reads a whole file into a string through stdio and tells at which stage it failed. readWholeFile
 * checks the path's status, opens the file, then reads chunks until a short one marks the end; the
 * File handle closes the stream on each way out. After a failure inside the loop, bytes still
 * holds what was read so far.
 */
#include "sequence/file_bytes.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace brevant {

namespace {

struct CloseFile {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// stdio rather than a stream: ferror tells a failed read from the end.
File openForReading(const std::filesystem::path& file) {
#ifdef _WIN32
  return File(_wfopen(file.c_str(), L"rb"));
#else
  return File(std::fopen(file.c_str(), "rb"));
#endif
}

}  // namespace

FileRead readWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
  namespace fs = std::filesystem;
  bytes.clear();
  const fs::path file(std::u8string(path.begin(), path.end()));
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status) || fs::is_directory(status)) return FileRead::Missing;

  const File in = openForReading(file);
  if (!in) return FileRead::CantOpen;

  constexpr std::size_t kChunk = std::size_t{1} << 16;
  // A regular file's size saves the regrowing; a pipe is read to its end.
  if (fs::is_regular_file(status)) {
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec && size > limit) return FileRead::TooLarge;
    // The spare chunk is for the loop, which grows bytes by kChunk before each read, even the
    // last.
    if (!ec) bytes.reserve(static_cast<std::size_t>(size) + kChunk);
  }
  for (;;) {
    const std::size_t had = bytes.size();
    bytes.resize(had + kChunk);
    const std::size_t got = std::fread(bytes.data() + had, 1, kChunk, in.get());
    bytes.resize(had + got);
    // Tested before the short count, as a failed read also comes back short and would pass for the
    // end.
    if (std::ferror(in.get())) return FileRead::ReadError;
    // Still needed for pipes and for files that grew after the size was taken; exactly limit bytes
    // is accepted.
    if (bytes.size() > limit) return FileRead::TooLarge;
    if (got < kChunk) break;
  }
  return FileRead::Ok;
}

}  // namespace brevant
