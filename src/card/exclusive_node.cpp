#include "card/exclusive_node.h"

#include <utility>

// take() and release() are per platform: exclusive_node_posix.cpp and
// exclusive_node_windows.cpp, one chosen by the build.

namespace tamsel {

ExclusiveNode::~ExclusiveNode() { release(); }

ExclusiveNode::ExclusiveNode(ExclusiveNode&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(std::exchange(other.writable_, false)) {}

ExclusiveNode& ExclusiveNode::operator=(ExclusiveNode&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = std::exchange(other.writable_, false);
  }
  return *this;
}

}  // namespace tamsel
