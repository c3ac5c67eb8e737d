// The emulated board behaves like the board, and says what it received.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "card/emulated_board.h"
#include "support/recording_transport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Bytes;
using testing_support::toBytes;

// Gives each test a folder of its own for the trace and control files, through which a test steers
// the board and sees what it logged. The transport stays in a member so that it outlives openFirst
// and can be let go before the folder is removed.
class EmulatedBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("emulated-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a broken-off run of the same name left, so old trace lines are not counted.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    transport.reset();  // Windows removes no file the trace still holds open
    fs::remove_all(dir);
  }

  // Opens the first listed card; at(0) throws when the list is empty.
  std::unique_ptr<tamsel::HidDevice> openFirst(const std::string& cards) {
    transport = tamsel::makeEmulatedTransport({cards, (dir / "trace").string(), (dir / "control").string()});
    auto list = transport->enumerate();
    return transport->open(list->at(0).path, nullptr);
  }

  // Replaces the whole file, so commands from an earlier call are gone. The temporary stream
  // closes at the end of the statement, so the text is on disk before the next board call.
  void control(const std::string& text) {
    // A new size or time makes the board re-read it.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ofstream(dir / "control") << text;
  }

  // The outputs byte goes out with every code, and is 0 unless given.
  static bool write(tamsel::HidDevice& d, std::uint8_t code, std::uint8_t outs = 0) {
    tamsel::Report r{0, code, outs, 0, 0, 0, 0, 16, 16};
    return d.write(r);
  }
  // A failed read marks the test as failed but still returns the report's bytes, so the caller's
  // indexing stays valid.
  static Bytes read(tamsel::HidDevice& d) {
    tamsel::Report r{};
    EXPECT_TRUE(d.read(r));
    return toBytes(r);
  }

  std::vector<std::string> trace() {
    std::ifstream in(dir / "trace");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  fs::path dir;
  std::unique_ptr<tamsel::HidTransport> transport;
};

TEST_F(EmulatedBoard, ListsItsCardsInOrder) {
  transport = tamsel::makeEmulatedTransport({"1,3:busy", "", ""});
  auto list = transport->enumerate();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->at(0).vendor, 0x10CF);
  // The product id is 0x5500 plus the address. A busy card is listed like the others and refuses
  // only the open.
  EXPECT_EQ(list->at(0).product, 0x5501);
  EXPECT_EQ(list->at(1).product, 0x5503);
  EXPECT_NE(transport->open(list->at(0).path, nullptr), nullptr);
  tamsel::OpenFailure why;
  EXPECT_EQ(transport->open(list->at(1).path, &why), nullptr);
  EXPECT_EQ(why.error, tamsel::OpenError::InUse);
  EXPECT_FALSE(why.reason.empty());
  EXPECT_TRUE(tamsel::makeEmulatedTransport({"", "", ""})->enumerate()->empty());
}

TEST_F(EmulatedBoard, InputsFollowTheOutputsInTheInputBitOrder) {
  auto d = openFirst("0");
  struct {
    // Outputs 1 to 5 drive input bits 4, 5, 0, 6 and 7; outputs 6 to 8 drive none. So 0x1F gives
    // 0x10 + 0x20 + 0x01 + 0x40 + 0x80 = 0xF1.
    std::uint8_t outs, digital;
  } cases[] = {{0x01, 0x10}, {0x02, 0x20}, {0x04, 0x01}, {0x08, 0x40}, {0x10, 0x80}, {0xE0, 0x00}, {0x1F, 0xF1}};
  for (auto c : cases) {
    ASSERT_TRUE(write(*d, 5, c.outs));
    EXPECT_EQ(read(*d)[1], c.digital) << "outputs " << int(c.outs);
  }
}

TEST_F(EmulatedBoard, CountersCountRisingEdgesAndReset) {
  auto d = openFirst("0");
  for (int i = 0; i < 3; ++i) {
    write(*d, 5, 0x03);
    write(*d, 5, 0x03);  // no edge
    write(*d, 5, 0x00);
  }
  // Each of the three rounds raised both outputs once; this raises output 2 alone, so the counters
  // stand at 3 and 4.
  write(*d, 5, 0x02);
  Bytes r = read(*d);
  // Counters arrive low byte first.
  EXPECT_EQ(r[5] + 256 * r[6], 3u);
  EXPECT_EQ(r[7] + 256 * r[8], 4u);
  // Code 3 clears the first counter only, code 4 the second.
  write(*d, 3);
  r = read(*d);
  EXPECT_EQ(r[5] + 256 * r[6], 0u);
  EXPECT_EQ(r[7] + 256 * r[8], 4u);
  write(*d, 4);
  r = read(*d);
  EXPECT_EQ(r[7] + 256 * r[8], 0u);
}

TEST_F(EmulatedBoard, ControlFileFixesInputsAndUnplugs) {
  auto d = openFirst("0");
  // The unknown first line must not stop the second from applying. 4660 is 0x1234, read back as
  // 0x34, 0x12; 256 comes as 0x00, 0x01.
  control("nonsense here\ninputs 0x11 128 255 4660 256\n");
  EXPECT_EQ(read(*d), (Bytes{0, 0x11, 0, 128, 255, 0x34, 0x12, 0x00, 0x01}));
  write(*d, 5, 0xFF);
  EXPECT_EQ(read(*d)[1], 0x11) << "fixed inputs no longer follow the outputs";

  control("unplug\n");
  tamsel::Report r{};
  EXPECT_FALSE(d->read(r));
  EXPECT_FALSE(write(*d, 5, 1));

  control("plug\n");
  EXPECT_TRUE(write(*d, 5, 0x01));
  EXPECT_EQ(read(*d)[1], 0x10) << "back to the default behaviour";
}

// A board absent at the start is not listed until plugged; one unplugged
// drops off the list as a real one does, and is listed again when plugged.
TEST_F(EmulatedBoard, AnAbsentOrUnpluggedBoardIsNotListedUntilPlugged) {
  transport = tamsel::makeEmulatedTransport({"1", "", (dir / "control").string()});
  // The last plug or unplug in a file wins. The loopback row follows an unplugged one and is
  // listed, so state comes from the present file alone.
  const struct {
    const char* control;
    bool listed;
  } cases[] = {
      {"absent\n", false},       {"absent\nplug\n", true}, {"unplug\n", false},
      {"plug\nunplug\n", false}, {"loopback\n", true},     {"inputs 1 2 3 4 5\n", true},
  };
  for (const auto& c : cases) {
    control(c.control);
    const auto list = transport->enumerate();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), c.listed ? 1u : 0u) << c.control;
    // An unlisted board offers no path, so the path is spelled out. Its 0 is not the address,
    // which is 1 here.
    EXPECT_EQ(transport->open("emulated:0", nullptr) != nullptr, c.listed) << c.control;
  }
}

// The wait leaves the report to the read, which builds it when it comes:
// an output written in between is in it, and nothing is traced twice.
TEST_F(EmulatedBoard, AWaitLeavesTheReportForTheReadAndAnUnpluggedBoardFailsIt) {
  auto d = openFirst("0");
  ASSERT_TRUE(d->waitForReport());
  write(*d, 5, 0x02);
  EXPECT_EQ(read(*d)[1], 0x20);
  EXPECT_EQ(trace().size(), 2u);  // one OUT, one IN

  control("unplug\n");
  EXPECT_FALSE(d->waitForReport());
}

TEST_F(EmulatedBoard, TracesEveryReportThatWentThrough) {
  auto d = openFirst("2");
  // Outputs 1, 3 and 8: the inputs read 0x10 + 0x01 = 0x11, and only the first counter sees an
  // edge, hence 01 00 00 00 at the end of the IN line.
  write(*d, 5, 0x85);
  read(*d);
  control("unplug\n");
  write(*d, 5, 0x00);  // failed: not traced
  const auto lines = trace();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(\d{16} 2 OUT 00 05 85 00 00 00 00 10 10)"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(R"(\d{16} 2 IN 00 11 00 [0-9A-F]{2} [0-9A-F]{2} 01 00 00 00)")))
      << lines[1];
  // stoll stops at the first space, so it takes just the leading time.
  const long long t0 = std::stoll(lines[0]), t1 = std::stoll(lines[1]);
  EXPECT_LE(t0, t1);
  const long long now =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  EXPECT_NEAR(static_cast<double>(now), static_cast<double>(t1), 60e6) << "wall-clock microseconds";
}

}  // namespace
