/*
 * Checks the two texts that place the program on a broker: the URL, split into host, port and
 * whether the scheme is mqtts, and the topic prefix, built from a host name and card number.
 */
#include "mqtt/broker.h"
#include "mqtt/topics.h"

#include <gtest/gtest.h>

namespace brevant::mqtt {
namespace {

TEST(BrokerUrl, ReadsHostPortAndScheme) {
  // Without a port the scheme decides, 1883 or 8883. An IPv6 host loses its brackets, and a lone
  // slash at the end is allowed.
  struct Case {
    const char* url;
    BrokerAddress want;
  } cases[] = {
      {"mqtt://broker", {"broker", 1883, false}},
      {"mqtts://broker.lan", {"broker.lan", 8883, true}},
      {"mqtt://127.0.0.1:1884", {"127.0.0.1", 1884, false}},
      {"mqtts://[::1]:9999/", {"::1", 9999, true}},
      {"mqtt://[::1]", {"::1", 1883, false}},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto a = parseBrokerUrl(c.url, &why);
    ASSERT_TRUE(a) << c.url << ": " << why;
    EXPECT_EQ(*a, c.want) << c.url;
  }
}

TEST(BrokerUrl, RefusesOthers) {
  // Ports 0 and 65536 lie just outside the valid range; 99999999999 would overflow 32 bits and
  // must not wrap into it.
  for (const char* url :
       {"", "broker", "http://broker", "mqtt://", "mqtt://:1883", "mqtt://b:0", "mqtt://b:65536", "mqtt://b:12x",
        "mqtt://b:", "mqtt://user@b", "mqtt://b/path", "mqtt://[::1", "mqtt://[::1]x", "mqtt://b:99999999999"}) {
    std::string why;
    EXPECT_FALSE(parseBrokerUrl(url, &why)) << url;
    EXPECT_FALSE(why.empty()) << url;
  }
}

TEST(Prefix, DefaultIsOneLevelPerPart) {
  EXPECT_EQ(defaultPrefix("shed", 2), "lorimet/shed/card2");
  // Each slash, wildcard and space turns into one underscore, so "+#" gives two.
  EXPECT_EQ(defaultPrefix("a/b+#c d", 0), "lorimet/a_b__c_d/card0");
  EXPECT_EQ(defaultPrefix("", 1), "lorimet/localhost/card1");
  EXPECT_TRUE(prefixProblem(defaultPrefix("a/b+#c d", 0)).empty());
}

TEST(Prefix, RefusesWildcardsAndEmptyLevels) {
  EXPECT_TRUE(prefixProblem("home/shed/lamps").empty());
  for (const char* p : {"", "/a", "a/", "a//b", "a/+/b", "a/#", "$SYS/x", "a\nb"})
    EXPECT_FALSE(prefixProblem(p).empty()) << p;
  EXPECT_FALSE(prefixProblem(std::string(201, 'a')).empty());
}

}  // namespace
}  // namespace brevant::mqtt
