// The report layouts, as bytes out and fields in.

#include <gtest/gtest.h>

#include "card/card.h"
#include "support/recording_transport.h"

namespace {

using testing_support::Bytes;
using testing_support::CardFixture;

// The expected report has 9 bytes: a leading 0, the code, digOuts, out3, out4, two zeros and 0x10
// twice. The code and both outs are 32 bits wide here so that a row can pass values that do not
// fit their byte.
struct OutCase {
  const char* what;
  std::uint8_t digOuts;
  std::int32_t out3, out4;
  std::int32_t code;
  Bytes expected;
};

class OutputReport : public ::testing::TestWithParam<OutCase> {};

TEST_P(OutputReport, CarriesTheRecord) {
  const OutCase& c = GetParam();
  CardFixture card;
  card._card.digOuts = c.digOuts;
  card._card.out3 = c.out3;
  card._card.out4 = c.out4;
  ASSERT_EQ(card.VK_Write(c.code), 0);
  // Exactly one report per write; the ASSERT also keeps the index below from reading an empty
  // list.
  ASSERT_EQ(card.device.written().size(), 1u);
  EXPECT_EQ(card.device.written()[0], c.expected);
  EXPECT_EQ(card._card.digOuts, c.digOuts) << "the record is not changed by a write";
}

// Each output has one bit, output 1 the lowest: 0x85 is 0x80 + 0x04 + 0x01, outputs 8, 3 and 1.
// The last row shows the cut to one byte: code 0x105 goes out as 5, 0x1234 as 0x34 and -1 as 0xFF.
// Codes 3 and 4 still carry digOuts.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutputReport,
    ::testing::Values(OutCase{"outputs 1, 3 and 8 on", 0x85, 0, 0, 5, {0, 5, 0x85, 0, 0, 0, 0, 0x10, 0x10}},
                      OutCase{"all off", 0x00, 0, 0, 5, {0, 5, 0, 0, 0, 0, 0, 0x10, 0x10}},
                      OutCase{
                          "counter 1 reset, outputs 2 and 4 on", 0x0A, 0, 0, 3, {0, 3, 0x0A, 0, 0, 0, 0, 0x10, 0x10}},
                      OutCase{"counter 2 reset", 0xFF, 0, 0, 4, {0, 4, 0xFF, 0, 0, 0, 0, 0x10, 0x10}},
                      OutCase{"only the low 8 bits of the code and out3/out4",
                              0,
                              0x1234,
                              -1,
                              0x105,
                              {0, 5, 0, 0x34, 0xFF, 0, 0, 0x10, 0x10}}));

// The fields are wider than the bytes they come from, so 255 and 65535 must arrive as positive
// numbers, not as -1.
struct InCase {
  const char* what;
  Bytes report;
  std::uint8_t digIns;
  std::int32_t ana1, ana2, ctr1, ctr2;
};

class InputReport : public ::testing::TestWithParam<InCase> {};

TEST_P(InputReport, FillsTheRecord) {
  const InCase& c = GetParam();
  CardFixture card;
  card.device.queueRead(c.report);
  ASSERT_EQ(card.VK_Read(), 0);
  EXPECT_EQ(card._card.digIns, c.digIns);
  EXPECT_EQ(card._card.anaIn1, c.ana1);
  EXPECT_EQ(card._card.anaIn2, c.ana2);
  EXPECT_EQ(card._card.ctr1, c.ctr1);
  EXPECT_EQ(card._card.ctr2, c.ctr2);
}

// Digital inputs are in byte 1, the analog values in bytes 3 and 4, and the counters follow with
// the low byte first: 0x34, 0x12 is 0x1234 = 4660, and 0x00, 0x01 is 256. The 0x0E row shows that
// the record keeps the raw digital byte, with no bit masked away at this level.
INSTANTIATE_TEST_SUITE_P(
    Cases, InputReport,
    ::testing::Values(
        InCase{"byte 2 is ignored", {0, 0x11, 0x7F, 0x80, 0xFF, 0x34, 0x12, 0x00, 0x01}, 0x11, 128, 255, 4660, 256},
        InCase{"counters at their top", {0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 0, 0, 0, 65535, 65535},
        InCase{"bits 1 to 3 kept whole", {0, 0x0E, 0, 0, 0, 0, 0, 0, 0}, 0x0E, 0, 0, 0, 0}));

// The first read fills every input field with a different nonzero value, so a failed read that
// cleared or overwrote one of them would show.
TEST(CardExchange, FailedReadKeepsTheOldValues) {
  CardFixture card;
  card.device.queueRead({0, 0x11, 0, 0x80, 0xFF, 0x34, 0x12, 0x00, 0x01});
  ASSERT_EQ(card.VK_Read(), 0);
  card.device.failReads = true;
  EXPECT_EQ(card.VK_Read(), -1);
  EXPECT_EQ(card._card.digIns, 0x11);
  EXPECT_EQ(card._card.anaIn1, 128);
  EXPECT_EQ(card._card.anaIn2, 255);
  EXPECT_EQ(card._card.ctr1, 4660);
  EXPECT_EQ(card._card.ctr2, 256);
}

TEST(CardExchange, FailedWriteReportsMinusOne) {
  CardFixture card;
  card.device.failWrites = true;
  card._card.digOuts = 0x04;
  EXPECT_EQ(card.VK_Write(5), -1);
  EXPECT_EQ(card._card.digOuts, 0x04);
}

TEST(CardExchange, NoBoardMeansFailure) {
  tamsel::Card card(nullptr);
  EXPECT_EQ(card.VK_Read(), -1);
  EXPECT_EQ(card.VK_Write(5), -1);
}

// Closing clears digOuts from 0x81 to 0 and sends that with code 5, so the outputs go off. After
// it the card refuses both directions.
TEST(CardClosing, ClosingReportIsTheLastExchange) {
  CardFixture card;
  card._card.digOuts = 0x81;
  card.closeCard();
  EXPECT_EQ(card._card.digOuts, 0);
  EXPECT_TRUE(card.cardClosed());
  // A report is ready to be read, so the refusal comes from the closed card and not from an empty
  // queue; digIns would turn 0x11 if it got through.
  card.device.queueRead({0, 0x11, 0, 1, 2, 3, 4, 5, 6});
  const int readsBefore = card.device.reads();
  EXPECT_EQ(card.VK_Write(5), -1);
  EXPECT_EQ(card.VK_Read(), -1);
  card.closeCard();  // a second close sends nothing more
  EXPECT_EQ(card.device.reads(), readsBefore);
  // The whole list is compared: the closing report alone, with nothing added by the refused write
  // or the second close.
  EXPECT_EQ(card.device.written(), (std::vector<Bytes>{{0, 5, 0, 0, 0, 0, 0, 0x10, 0x10}}));
  EXPECT_EQ(card._card.digIns, 0);
}

}  // namespace
