#pragma once
// Plain SVG 1.1, written by hand: elements, attributes and text, every
// character that XML gives a meaning escaped, tags closed in order.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brevant::timeline {

// Text for character data and attribute values alike.
std::string escapeXml(std::string_view text);

// A length or a coordinate: one decimal, no trailing ".0".
std::string svgNumber(double value);

class SvgWriter {
 public:
  using Attributes = std::initializer_list<std::pair<std::string_view, std::string>>;

  SvgWriter(double width, double height);
  void open(std::string_view tag, Attributes attributes = {});
  void close();
  // An element without content.
  void leaf(std::string_view tag, Attributes attributes = {});
  // An element holding only text, e.g. <title> or <text>.
  void textElement(std::string_view tag, std::string_view text, Attributes attributes = {});
  // The document, every open element closed.
  std::string finish();

 private:
  void start(std::string_view tag, Attributes attributes);

  std::string out_;
  std::vector<std::string> open_;
};

}  // namespace brevant::timeline
