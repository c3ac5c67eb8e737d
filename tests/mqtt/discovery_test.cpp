// The discovery config against what Home Assistant's MQTT integration
// requires of each entity (its documentation of discovery, binary_sensor,
// sensor and button): read back as JSON.
#include "mqtt/discovery.h"

#include <gtest/gtest.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <regex>
#include <set>

#include "mqtt/command.h"

namespace brevant::mqtt {
namespace {

// Per component: the keys it must have, and the topic key that must be ours.
const std::map<std::string, std::vector<std::string>> kRequired = {
    {"binary_sensor", {"state_topic", "payload_on", "payload_off"}},
    {"sensor", {"state_topic"}},
    {"button", {"command_topic", "payload_press"}},
};
// Every entity of ours: a device in the registry needs unique_id and the
// device's identifiers; availability ties it to the will.
const std::vector<std::string> kEvery = {
    "name", "unique_id", "availability_topic", "payload_available", "payload_not_available", "device"};

// One discovery message taken apart: the ids from its topic and the JSON object from its payload.
struct Parsed {
  std::string component, node, object;
  QJsonObject config;
};

// Uses EXPECT throughout, since ASSERT returns without a value and can't stand in a function that
// returns one. A message with a bad topic is reported and left out; one with bad JSON stays in
// with an empty config, so the key checks fail for it too.
std::vector<Parsed> parse(const std::vector<Message>& messages) {
  std::vector<Parsed> out;
  // <discovery prefix>/<component>/<node_id>/<object_id>/config, ids of [a-zA-Z0-9_-].
  const std::regex topic(R"(homeassistant/([a-z_]+)/([a-zA-Z0-9_-]+)/([a-zA-Z0-9_-]+)/config)");
  for (const auto& m : messages) {
    std::smatch match;
    // The whole topic has to match, so a slash, space or quote that slipped into an id fails here.
    EXPECT_TRUE(std::regex_match(m.topic, match, topic)) << m.topic;
    if (match.empty()) continue;
    QJsonParseError error;
    const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(m.payload), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << m.payload;
    EXPECT_TRUE(doc.isObject()) << m.payload;
    out.push_back({match[1], match[2], match[3], doc.object()});
  }
  return out;
}

class Discovery : public ::testing::Test {
 protected:
  // The quotes in the prefix and in the id have to be escaped in the JSON, and neither they nor
  // the space may reach the ids in the topic, which parse() holds to letters, digits, "_" and "-".
  Topics topics{"lorimet/shed \"1\"/card2"};
  DiscoveryInfo info{2, "shed \"1\"_card2", "1.2.3", true};
};

TEST_F(Discovery, EveryEntityHasWhatHomeAssistantRequires) {
  const auto all = parse(discoveryMessages(topics, info));
  std::set<std::string> ids;
  for (const auto& p : all) {
    // Stops the test at an unknown component, for which kRequired.at() below would throw.
    ASSERT_TRUE(kRequired.count(p.component)) << p.component;
    for (const auto& key : kRequired.at(p.component))
      EXPECT_TRUE(p.config.contains(QString::fromStdString(key))) << p.object << " lacks " << key;
    for (const auto& key : kEvery)
      EXPECT_TRUE(p.config.contains(QString::fromStdString(key))) << p.object << " lacks " << key;
    // insert() reports false for an id already seen. Home Assistant tells entities apart by
    // unique_id, so a repeated one would cost an entity.
    EXPECT_TRUE(ids.insert(p.config["unique_id"].toString().toStdString()).second) << p.object;
    EXPECT_EQ(p.config["availability_topic"].toString().toStdString(), topics.availability());
    EXPECT_EQ(p.config["payload_available"].toString(), "online");
    EXPECT_EQ(p.config["payload_not_available"].toString(), "offline");
    const QJsonObject device = p.config["device"].toObject();
    ASSERT_TRUE(device["identifiers"].isArray()) << p.object;
    EXPECT_FALSE(device["identifiers"].toArray().isEmpty());
    EXPECT_EQ(device["name"].toString(), "Lorimet card 2");
    EXPECT_EQ(device["model"].toString(), "K8055");
    EXPECT_EQ(device["sw_version"].toString(), "1.2.3");
    // Home Assistant groups entities by the device's identifiers, so each entity has to carry the
    // same block as the first.
    EXPECT_EQ(all.front().config["device"].toObject(), device) << "one device for all";
    EXPECT_EQ(p.node, all.front().node);
    if (p.config.contains("state_topic")) {
      // Compares one character more than the prefix, the slash, so that a topic under ".../card20"
      // doesn't pass for one under ".../card2".
      EXPECT_EQ(p.config["state_topic"].toString().left(int(topics.prefix.size()) + 1),
                QString::fromStdString(topics.prefix + "/"));
    }
    if (p.component == "button") {
      EXPECT_EQ(p.config["command_topic"].toString().toStdString(), topics.command());
      // Home Assistant sends payload_press back on the command topic unchanged, so a button works
      // only if parseCommand() accepts that text.
      EXPECT_TRUE(parseCommand(p.config["payload_press"].toString().toStdString()).command) << p.object;
    }
  }
}

TEST_F(Discovery, HasEveryOutputInputAndCommand) {
  std::map<std::string, int> count;
  for (const auto& p : parse(discoveryMessages(topics, info))) ++count[p.component];
  EXPECT_EQ(count["binary_sensor"], 8 + 5);
  EXPECT_EQ(count["sensor"], 2 + 2 + 4);  // analog, counters, status, mode, steps, file
  // Four commands without a number, two counters to reset and eight outputs to test make 14
  // buttons.
  EXPECT_EQ(count["button"], 4 + 2 + 8);
  info.commands = false;
  count.clear();
  for (const auto& p : parse(discoveryMessages(topics, info))) ++count[p.component];
  // The map was cleared, and operator[] gives 0 for a component that never came up.
  EXPECT_EQ(count["button"], 0) << "no buttons without commands";
  EXPECT_EQ(count["binary_sensor"], 13);
}

TEST(Json, EscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(jsonString("a\"b\\c\n\x01"), "\"a\\\"b\\\\c\\u000a\\u0001\"");
}

}  // namespace
}  // namespace brevant::mqtt
