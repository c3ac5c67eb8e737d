#pragma once
// Keeps a board to one program. The HID libraries open devices shared
// (hidraw lets anyone open a node; hidapi on Windows asks for shared access
// and falls back to a handle without any), so a board another program holds
// would otherwise open, and then fail every exchange.

#include <cstddef>
#include <optional>
#include <string>

namespace tamsel {

class ExclusiveNode {
 public:
  ExclusiveNode() = default;
  ~ExclusiveNode();
  ExclusiveNode(ExclusiveNode&& other) noexcept;
  ExclusiveNode& operator=(ExclusiveNode&& other) noexcept;
  ExclusiveNode(const ExclusiveNode&) = delete;
  ExclusiveNode& operator=(const ExclusiveNode&) = delete;

  // False when another program holds the device at `path`. Linux: an
  // advisory lock on the node, held until this object goes (every copy of
  // this program takes it). Windows: a probe that opens the device without
  // sharing, which fails while any other program has it open. True where
  // neither applies, and when the node cannot be opened at all: the open
  // proper then says why.
  bool take(const std::string& path);

  // The held node, open for writing where that was allowed (Linux), so a
  // dying process can still send one report with write(2); -1 otherwise.
  int writableFd() const { return writable_ ? fd_ : -1; }

  // A dying process's last report, straight to the held node: POSIX, one
  // write(2), async-signal-safe, false when the node is not held writable;
  // Windows: nullopt, there is no such path.
  std::optional<bool> writeRaw(const void* data, std::size_t size) const noexcept;

 private:
  void release();
  int fd_ = -1;
  bool writable_ = false;
};

}  // namespace tamsel
