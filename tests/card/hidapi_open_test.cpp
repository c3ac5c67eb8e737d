// Why hidapi could not open a node; a plain file stands in for the node.

#ifdef __linux__
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "card/exclusive_node.h"
#include "card/hid_transport.h"
#include "support/ordinary_user.h"

namespace fs = std::filesystem;

namespace {

class HidapiOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    node_ = (fs::temp_directory_path() / ("lorimet-hidapi-" + std::to_string(::getpid()))).string();
    std::fclose(std::fopen(node_.c_str(), "w"));
  }
  void TearDown() override { fs::remove(node_); }
  tamsel::OpenFailure whyNot(const std::string& path) {
    tamsel::OpenFailure why;
    EXPECT_EQ(transport_->open(path, &why), nullptr);
    return why;
  }
  std::string node_;
  std::unique_ptr<tamsel::HidTransport> transport_ = tamsel::makeHidapiTransport();
};

// Only a refusal by permissions is told as one: the words start-up answers
// with the udev hint.
TEST_F(HidapiOpen, OnlyARefusalByPermissionsIsToldAsOne) {
  tamsel::ExclusiveNode held;
  ASSERT_TRUE(held.take(node_));
  const tamsel::OpenFailure held_ = whyNot(node_);
  EXPECT_EQ(held_.error, tamsel::OpenError::InUse);
  EXPECT_EQ(held_.reason, "in use by another program");
  // No node at all. (A plain file that opens is no test: hidapi then
  // takes it for a hidraw node.)
  const tamsel::OpenFailure why = whyNot(node_ + ".missing");
  EXPECT_EQ(why.error, tamsel::OpenError::Other);
  EXPECT_FALSE(why.reason.empty());
  EXPECT_NE(why.reason, "permission denied");
}

TEST_F(HidapiOpen, ANodeTheUserMayNotOpenIsARefusalByPermissions) {
  ASSERT_EQ(::chmod(node_.c_str(), 0), 0);
  const testing_support::OrdinaryUser user({node_});
  ASSERT_TRUE(user.ok());
  const tamsel::OpenFailure why = whyNot(node_);
  EXPECT_EQ(why.error, tamsel::OpenError::PermissionDenied);
  EXPECT_EQ(why.reason, "permission denied");
}

}  // namespace
#endif
