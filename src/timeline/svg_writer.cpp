/*
 * Builds an SVG document in one growing string. The constructor writes the XML declaration and
 * opens the root; open() pushes each tag on a stack that close() pops, so end tags come in reverse
 * order, while leaf() and textElement() leave the stack alone. Attribute values and text go
 * through escapeXml(), but tag and attribute names are written as given. finish() closes what is
 * still open and hands the string over.
 */
#include "timeline/svg_writer.h"

#include <cmath>
#include <cstdio>

namespace brevant::timeline {

std::string escapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      // Bytes from 0x80 up are copied, so UTF-8 sequences stay whole; the unsigned cast below
      // keeps them from comparing as negative.
      default:
        // Control characters other than tab and line ends are not XML at all.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
          out += ' ';
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string svgNumber(double value) {
  char text[32];
  // 12.34 becomes 12.3, and 11.96 becomes 12, written without a decimal.
  const double rounded = std::round(value * 10) / 10;
  if (rounded == std::floor(rounded)) {
    std::snprintf(text, sizeof text, "%.0f", rounded);
  } else {
    std::snprintf(text, sizeof text, "%.1f", rounded);
  }
  // A small negative such as -0.04 rounds to negative zero, which prints as "-0".
  return std::string(text) == "-0" ? "0" : text;
}

SvgWriter::SvgWriter(double width, double height) {
  out_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The root stays on the stack, so one close() too many would end the document early.
  open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
               {"version", "1.1"},
               {"width", svgNumber(width)},
               {"height", svgNumber(height)},
               {"viewBox", "0 0 " + svgNumber(width) + ' ' + svgNumber(height)}});
}

void SvgWriter::start(std::string_view tag, Attributes attributes) {
  out_ += '<';
  out_ += tag;
  for (const auto& [name, value] : attributes) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    out_ += escapeXml(value);
    out_ += '"';
  }
}

void SvgWriter::open(std::string_view tag, Attributes attributes) {
  start(tag, attributes);
  out_ += ">\n";
  open_.emplace_back(tag);
}

void SvgWriter::close() {
  if (open_.empty()) return;
  out_ += "</" + open_.back() + ">\n";
  open_.pop_back();
}

void SvgWriter::leaf(std::string_view tag, Attributes attributes) {
  start(tag, attributes);
  out_ += "/>\n";
}

void SvgWriter::textElement(std::string_view tag, std::string_view text, Attributes attributes) {
  start(tag, attributes);
  out_ += '>';
  out_ += escapeXml(text);
  out_ += "</";
  out_ += tag;
  out_ += ">\n";
}

std::string SvgWriter::finish() {
  while (!open_.empty()) close();
  // Moves the buffer out, so this has to be the last call on the writer.
  return std::move(out_);
}

}  // namespace brevant::timeline
