/*
 * Checks on Linux that a hold on a device path shuts out a second holder, follows a move, and ends
 * with the object that carries it.
 */
#include "card/exclusive_node.h"

#ifdef __linux__
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class ExclusiveNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = (fs::temp_directory_path() / ("lorimet-node-" + std::to_string(::getpid()))).string();
    std::fclose(std::fopen(node_.c_str(), "w"));
  }
  void TearDown() override { fs::remove(node_); }
  std::string node_;  // a plain file stands in for a device node
};

TEST_F(ExclusiveNodeTest, ADeviceHeldByOneOpenIsRefusedToTheNextUntilLetGo) {
  tamsel::ExclusiveNode first;
  ASSERT_TRUE(first.take(node_));
  {
    tamsel::ExclusiveNode second;
    EXPECT_FALSE(second.take(node_));
    // Declared inside the block, so the hold ends at the brace although first lives on; third can
    // then take the node.
    tamsel::ExclusiveNode moved = std::move(first);  // the hold moves with it
    EXPECT_FALSE(second.take(node_));
  }
  tamsel::ExclusiveNode third;
  EXPECT_TRUE(third.take(node_));
}

TEST_F(ExclusiveNodeTest, ANodeThatCannotBeOpenedIsLeftToTheOpenProper) {
  tamsel::ExclusiveNode node;
  // True means only that no other holder was found, not that a node is held.
  EXPECT_TRUE(node.take(node_ + ".missing"));
}

}  // namespace
#endif
