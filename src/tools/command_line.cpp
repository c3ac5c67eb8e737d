#include "tools/command_line.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/console.h"

namespace brevant::tools {

namespace {

constexpr std::size_t kWidth = 79;
constexpr std::size_t kDescriptionColumn = 24;

// `text` in lines of at most kWidth, from `column` on, each further line
// after `indent` spaces.
std::string wrapped(const std::string& text, std::size_t indent, std::size_t column) {
  std::string out;
  std::istringstream words(text);
  bool first = true;
  for (std::string word; words >> word; first = false) {
    if (!first && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(indent, ' ');
      column = indent;
    } else if (!first) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
  }
  return out;
}

// The help as a GNU tool writes it: the usage line the tool gives, the
// options with their value's name only, descriptions wrapped.
class HelpFormatter : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CommandLine& line) : line_(line) {}

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const override {
    std::string out = make_description(app) + make_usage(app, "") + make_positionals(app);
    for (const std::string& group : app->get_groups()) {
      const auto options =
          app->get_options([&group](const CLI::Option* o) { return o->get_group() == group && o->nonpositional(); });
      if (!group.empty() && !options.empty()) out += make_group(group, false, options);
    }
    return out + "\n" + make_footer(app);
  }
  std::string make_usage(const CLI::App*, std::string) const override {
    return "Usage: " + line_.name + " " + line_.synopsis + "\n";
  }
  std::string make_description(const CLI::App* app) const override {
    return wrapped(app->get_description(), 0, 0) + "\n\n";
  }
  std::string make_option(const CLI::Option* opt, bool positional) const override {
    std::string head = "  " + make_option_name(opt, positional) + make_option_opts(opt);
    if (head.size() + 2 > kDescriptionColumn) {
      head += "\n" + std::string(kDescriptionColumn, ' ');
    } else {
      head += std::string(kDescriptionColumn - head.size(), ' ');
    }
    return head + wrapped(make_option_desc(opt), kDescriptionColumn, kDescriptionColumn) + "\n";
  }
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_type_size() != 0 && !opt->get_type_name().empty() ? " " + opt->get_type_name() : "";
  }

 private:
  const CommandLine& line_;
};

}  // namespace

CommandLine::CommandLine(std::string toolName, std::string description)
    : app(std::move(description), toolName), name(std::move(toolName)) {
  platform::showUtf8OnConsole();
  // First, so that their callbacks run before any other option is checked.
  // A file named by its full path starts with "/": never an option, on
  // Windows either (CLI11 takes /x for an option there by default).
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", versionText(name), "Print the version and exit");
  // A flag of our own: CLI11's checks the other options first.
  app.set_help_flag();
  app.add_flag_callback(
      "-h,--help", [] { throw CLI::CallForHelp(); }, "Print this help and exit");
  app.formatter(std::make_shared<HelpFormatter>(*this));
}

void CommandLine::finish() {
  std::string footer = "Exit status:";
  for (const auto& e : exits) footer += "\n  " + e.code + std::string(6 - e.code.size(), ' ') + e.meaning;
  app.footer(footer);
}

std::string versionText(const std::string& name) {
  std::string text = name + " " LORIMET_VERSION;
#ifdef LORIMET_GIT_DESCRIBE
  if (*LORIMET_GIT_DESCRIBE != '\0') text += std::string(" (git ") + LORIMET_GIT_DESCRIBE + ")";
#endif
  return text;
}

bool standardOutputWritten(const std::string& name) {
  errno = 0;
  std::cout.flush();
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout;
  if (!failed) return true;
  // As coreutils says it: a full disk or a closed pipe is not a success.
  const int why = errno;
  std::fprintf(stderr, "%s: write error%s%s\n", name.c_str(), why != 0 ? ": " : "", why != 0 ? std::strerror(why) : "");
  return false;
}

std::string systemFailureText(const std::system_error& e) {
  // Asio's thread failure carries the errno in a category of its own.
  if (e.code() == std::errc::resource_unavailable_try_again || e.code().value() == EAGAIN)
    return "cannot start a thread: " + e.code().message() + " (the user's process limit, ulimit -u, is too low to run)";
  return std::string("cannot go on: ") + e.what();
}

std::optional<int> parse(CommandLine& line, int argc, char** argv) {
  try {
    if (platform::asksHelpTheSystemWay(argc, argv)) throw CLI::CallForHelp();
    line.app.parse(argc, argv);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    std::cout << line.app.help();
    return standardOutputWritten(line.name) ? 0 : kWriteFailed;
  } catch (const CLI::CallForVersion& e) {
    std::cout << e.what() << '\n';
    return standardOutputWritten(line.name) ? 0 : kWriteFailed;
  } catch (const CLI::ParseError& e) {
    std::cerr << line.name << ": " << e.what() << "\n"
              << "usage: " << line.name << " " << line.synopsis << "\n"
              << "Try '" << line.name << " --help' for more information." << std::endl;
    return kUsageError;
  }
}

}  // namespace brevant::tools
