// brevant-man TOOL TEMPLATE OUTPUT: writes a tool's man page from the
// template, its OPTIONS and EXIT STATUS taken from the very definition the
// tool parses with, so the page cannot drift from the program. A page of
// no tool (a file format's) gets only the version and the date.

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "tools/check_command_line.h"
#include "tools/run_command_line.h"

namespace {

using brevant::tools::CommandLine;

// Text that roff takes as it is: no escapes, no request at a line start.
std::string roffText(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\\' ? std::string("\\e") : std::string(1, c);
  if (!out.empty() && (out.front() == '.' || out.front() == '\'')) out.insert(0, "\\&");
  return out;
}

// An option's name as typed: every minus a real one, not a hyphen.
std::string roffName(const std::string& name) {
  std::string out;
  for (char c : name) out += c == '-' ? std::string("\\-") : std::string(1, c);
  return out;
}

std::string optionEntry(const CLI::Option& o) {
  std::string names;
  std::istringstream all(o.get_name(false, true));
  for (std::string one; std::getline(all, one, ',');)
    names += (names.empty() ? "" : ", ") + ("\\fB" + roffName(one) + "\\fR");
  if (o.get_type_size_max() > 0 && !o.get_type_name().empty()) names += " \\fI" + roffText(o.get_type_name()) + "\\fR";
  return ".TP\n" + names + "\n" + roffText(o.get_description()) + "\n";
}

// The options, grouped as the help groups them, --help and --version last.
std::string optionsSection(const CommandLine& line) {
  std::string out, last, group;
  const auto* help = line.app.get_option_no_throw("--help");
  const auto* version = line.app.get_option_no_throw("--version");
  for (const CLI::Option* o : line.app.get_options()) {
    if (o->get_positional() || o == help || o == version || o->get_group().empty()) continue;
    group = o->get_group();
    if (group != "Options" && group != last) out += ".SS " + roffText(group) + "\n";
    last = group;
    out += optionEntry(*o);
  }
  for (const CLI::Option* extra : {version, help})
    if (extra != nullptr) out += optionEntry(*extra);
  return out;
}

std::string exitSection(const CommandLine& line) {
  std::string out;
  for (const auto& e : line.exits) out += ".TP\n.B " + roffName(e.code) + "\n" + roffText(e.meaning) + "\n";
  return out;
}

void replace(std::string& text, const std::string& mark, const std::string& by) {
  for (std::size_t at; (at = text.find(mark)) != std::string::npos;) text.replace(at, mark.size(), by);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: brevant-man TOOL TEMPLATE OUTPUT\n";
    return 2;
  }
  const std::string tool = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    std::cerr << "brevant-man: " << argv[2] << ": cannot be read\n";
    return 1;
  }
  CommandLine line(tool, "");
  brevant::tools::RunArguments run;
  brevant::tools::CheckArguments check;
  if (tool == "brevant-run") brevant::tools::defineRunCommandLine(line, run);
  if (tool == "brevant-check") brevant::tools::defineCheckCommandLine(line, check);
  replace(page, "@OPTIONS@\n", optionsSection(line));
  replace(page, "@EXIT_STATUS@\n", exitSection(line));
  replace(page, "@SYNOPSIS@", roffName(line.synopsis));
  replace(page, "@VERSION@", LORIMET_VERSION);
  replace(page, "@DATE@", LORIMET_MAN_DATE);
  std::ofstream out(argv[3], std::ios::binary);
  out << page;
  out.close();
  if (!out) {
    std::cerr << "brevant-man: " << argv[3] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
