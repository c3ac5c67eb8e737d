/*
 * Probes whether a device is already open elsewhere, keeping no handle, so fd_ stays -1.
 */
#include <windows.h>

#include "card/exclusive_node.h"

namespace tamsel {

std::optional<bool> ExclusiveNode::writeRaw(const void*, std::size_t) const noexcept { return std::nullopt; }

void ExclusiveNode::release() {
  fd_ = -1;
  writable_ = false;
}

bool ExclusiveNode::take(const std::string& path) {
  release();
  HANDLE probe = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_SHARING_VIOLATION;
  // Closed at once, or our own unshared handle would block the real open.
  CloseHandle(probe);
  return true;
}

}  // namespace tamsel
