// Choosing the board among the HID devices.

#include <gtest/gtest.h>

#include "card/card.h"
#include "support/recording_transport.h"

namespace {

using testing_support::ScriptedTransport;

// The ids come in as unsigned so that the rows can pass plain hex literals; the casts narrow them
// to 16 bits, which a braced return would otherwise refuse.
tamsel::HidDeviceInfo dev(const char* path, unsigned vendor, unsigned product, bool identified = true) {
  return {path, static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product), identified};
}

// The devices stand in the order the transport lists them. expectTried tells two null results
// apart: an empty list means no device was even opened, one path means a match was found and
// refused.
struct OpenCase {
  const char* what;
  std::vector<tamsel::HidDeviceInfo> devices;
  std::vector<std::string> refused;
  bool enumerationFails;
  int card;
  const char* expectOpened;  // null: VK_Open gives null
  std::vector<std::string> expectTried;
};

class OpenBoard : public ::testing::TestWithParam<OpenCase> {
 protected:
  // The transport is global to the program, so it is taken back after each row. This also runs
  // when the ASSERT in the body returns early.
  void TearDown() override { tamsel::setTransport(nullptr); }
};

TEST_P(OpenBoard, SelectsTheFirstMatchingDevice) {
  const OpenCase& c = GetParam();
  auto owned = std::make_unique<ScriptedTransport>();
  // Taken before the move: afterwards the unique_ptr is empty, but the object stays where it is,
  // and the test still has to script it and read its opened list.
  ScriptedTransport& t = *owned;
  t.devices = c.devices;
  t.refused = c.refused;
  t.enumerationFails = c.enumerationFails;
  tamsel::setTransport(std::move(owned));

  // VK_Open gives a raw pointer that the caller owns. The unique_ptr frees it at the end of the
  // body, before TearDown replaces the transport.
  std::unique_ptr<tamsel::HidDevice> handle(tamsel::Card::VK_Open(c.card));
  EXPECT_EQ(handle != nullptr, c.expectOpened != nullptr);
  EXPECT_EQ(t.opened, c.expectTried);
  if (c.expectOpened != nullptr) {
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // opened.
    ASSERT_FALSE(t.opened.empty());
    EXPECT_EQ(t.opened.back(), c.expectOpened);
  }
}

// The product id is 0x5500 plus the board address, so 0x5502 answers to address 2. The 0x5600
// device shares the vendor but belongs to no address asked for here, and board2b repeats address 2
// under another node.
const auto mouse = dev("/dev/hidraw0", 0x046D, 0xC077);
const auto board0 = dev("/dev/hidraw1", 0x10CF, 0x5500);
const auto board2 = dev("/dev/hidraw2", 0x10CF, 0x5502);
const auto other = dev("/dev/hidraw3", 0x10CF, 0x5600);
const auto board2b = dev("/dev/hidraw4", 0x10CF, 0x5502);

// In the held row both devices match address 2, yet only /dev/hidraw2 is expected among the tried
// paths: a refusal ends the search instead of moving on to /dev/hidraw4. Likewise the device
// without identity stands before board0, and board0 must not be opened although it would match. No
// name generator is given, so the rows run under their index, and inserting one shifts the names
// of those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpenBoard,
    ::testing::Values(
        OpenCase{"boards 0 and 2, ask 2", {mouse, board0, board2}, {}, false, 2, "/dev/hidraw2", {"/dev/hidraw2"}},
        OpenCase{"boards 0 and 2, ask 1", {mouse, board0, board2}, {}, false, 1, nullptr, {}},
        OpenCase{"held by another program ends the search",
                 {board2, board2b},
                 {"/dev/hidraw2"},
                 false,
                 2,
                 nullptr,
                 {"/dev/hidraw2"}},
        OpenCase{
            "two boards at one address: the first", {board2, board2b}, {}, false, 2, "/dev/hidraw2", {"/dev/hidraw2"}},
        OpenCase{"no HID device at all", {}, {}, false, 0, nullptr, {}},
        OpenCase{"same vendor, other product", {other}, {}, false, 0, nullptr, {}},
        OpenCase{"enumeration fails", {board0}, {}, true, 0, nullptr, {}},
        OpenCase{"an interface without identity ends the search",
                 {dev("/dev/hidraw9", 0, 0, false), board0},
                 {},
                 false,
                 0,
                 nullptr,
                 {}},
        OpenCase{"address outside one digit", {board0}, {}, false, 10, nullptr, {}}));

// The two reasons differ only where the transport gives no words. The field what becomes part of
// the test name, so it may hold only letters, digits and underscores and must be unique.
struct FailureCase {
  const char* what;
  tamsel::OpenError error;
  const char* reason;        // as the transport says it
  const char* expectReason;  // as the failure tells it
};

class OpenBoardFailure : public ::testing::TestWithParam<FailureCase> {
 protected:
  void TearDown() override { tamsel::setTransport(nullptr); }
};

TEST_P(OpenBoardFailure, NamesTheDeviceTheErrorAndTheReason) {
  const FailureCase& c = GetParam();
  auto t = std::make_unique<ScriptedTransport>();
  t->devices = {board0};
  t->refused = {"/dev/hidraw1"};
  t->refusal = c.error;
  t->refusalReason = c.reason;
  // The pointer is empty after this, so the whole script has to be set above.
  tamsel::setTransport(std::move(t));
  tamsel::OpenFailure f;
  EXPECT_EQ(tamsel::Card::VK_Open(0, &f), nullptr);
  EXPECT_EQ(f.path, "/dev/hidraw1");
  EXPECT_EQ(f.error, c.error);
  EXPECT_EQ(f.reason, c.expectReason);
}

// The last row passes an empty reason and expects the fallback text, so a failure is not reported
// without words.
INSTANTIATE_TEST_SUITE_P(Cases, OpenBoardFailure,
                         ::testing::Values(FailureCase{"PermissionDenied", tamsel::OpenError::PermissionDenied,
                                                       "permission denied", "permission denied"},
                                           FailureCase{"InUse", tamsel::OpenError::InUse, "in use by another program",
                                                       "in use by another program"},
                                           FailureCase{"OtherWithoutWords", tamsel::OpenError::Other, "",
                                                       "it could not be opened"}),
                         [](const auto& row) { return std::string(row.param.what); });

TEST(OpenBoardSuccess, LeavesTheFailureAlone) {
  auto t = std::make_unique<ScriptedTransport>();
  t->devices = {board0};
  tamsel::setTransport(std::move(t));
  tamsel::OpenFailure f;
  std::unique_ptr<tamsel::HidDevice> handle(tamsel::Card::VK_Open(0, &f));
  EXPECT_NE(handle, nullptr);
  EXPECT_TRUE(f.path.empty());
  // A plain TEST has no TearDown, so the reset is done by hand. The checks above are EXPECTs,
  // which carry on after a failure, so this line is still reached.
  tamsel::setTransport(nullptr);
}

}  // namespace
