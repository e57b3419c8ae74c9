#include "hux/goutils/proj/log_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <pugixml.hpp>

#include "corekit/format.h"
#include "corekit/text_convert.h"

namespace proj {
namespace {

constexpr std::string_view kDefaultFormat = "[%d %t] [%L] %M (%s)\r\n";

void Stderr(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

// Blanks, CR and LF at both ends; tabs stay.
std::string TrimValue(std::string_view v) {
  constexpr std::string_view kCut = " \r\n";
  size_t b = v.find_first_not_of(kCut);
  if (b == std::string_view::npos) return "";
  size_t e = v.find_last_not_of(kCut);
  return std::string(v.substr(b, e - b + 1));
}

std::string FormatValue(std::string_view v) { return TrimValue(v) + "\r\n"; }

struct LevelWord {
  std::string_view word;
  utils::LogLevel level;
};
constexpr LevelWord kLevels[] = {{"FINEST", 0}, {"FINE", 1},    {"DEBUG", 2}, {"TRACE", 3},
                                 {"INFO", 4},   {"WARNING", 5}, {"ERROR", 6}, {"CRITICAL", 6}};

utils::LogOp LevelMatch(std::string_view text) {
  if (text == "EQ") return utils::LogOpEqual;
  if (text == "LT") return utils::LogOpAtMost;
  return utils::LogOpAtLeast;
}

utils::LogLevel FilterLevel(std::string_view word, const std::string& filename) {
  for (const auto& l : kLevels) {
    if (l.word == word) return l.level;
  }
  Stderr(corekit::Sprintf("LoadConfiguration: Error: Required child <%s> for filter has unknown value in %s: %s\n",
                          "level", filename, word));
  return utils::LogLevelInfo;
}

void AddFilter(utils::SafeLogger& logger, const pugi::xml_node& filter, const std::string& filename) {
  if (std::string_view(filter.attribute("enabled").value()) == "false") return;
  utils::LogOp op = LevelMatch(filter.child_value("levelmatch"));
  utils::LogLevel level = FilterLevel(filter.child_value("level"), filename);
  XmlProperties props;
  for (const auto& p : filter.children("property")) props.emplace_back(p.attribute("name").value(), p.child_value());
  std::string_view type = filter.child_value("type");
  if (type == "file") {
    if (auto [w, ok] = xmlToFileLogWriter(filename, props, true); w) {
      w->SetLvlFilter(level, op);
      logger.AddWriter(w);
    }
  } else if (type == "console") {
    if (auto [w, ok] = xmlToConsoleLogWriter(filename, props, true); w) {
      w->SetLvlFilter(level, op);
      logger.AddWriter(w);
    }
  } else {
    Stderr(corekit::Sprintf(
        "LoadConfiguration: Error: Could not load XML configuration in %s: unknown filter type \"%s\"\n", filename,
        type));
  }
}

}  // namespace

corekit::Error SafeLoggerLoadXmlConfiguration(utils::SafeLogger& logger, const std::string& filename) {
  int fd = ::open(filename.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return corekit::Errorf("LoadConfiguration: Error: Could not open %q for reading: %s\n", filename,
                           std::strerror(errno));
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int readErr = errno;
      ::close(fd);
      return corekit::Errorf("LoadConfiguration: Error: Could not read %q: %s\n", filename, std::strerror(readErr));
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  pugi::xml_document doc;
  pugi::xml_parse_result parsed = doc.load_buffer(text.data(), text.size());
  if (!parsed) {
    return corekit::Errorf("LoadConfiguration: Error: Could not parse XML configuration in %q: %s at offset %d\n",
                           filename, parsed.description(), static_cast<int64_t>(parsed.offset));
  }
  for (const auto& filter : doc.document_element().children("filter")) AddFilter(logger, filter, filename);
  return {};
}

std::pair<std::shared_ptr<utils::LoggerConsoleWriter>, bool> xmlToConsoleLogWriter(const std::string& filename,
                                                                                   const XmlProperties& props,
                                                                                   bool create) {
  std::string format(kDefaultFormat);
  for (const auto& [name, value] : props) {
    if (name == "format") {
      format = FormatValue(value);
    } else {
      Stderr(corekit::Sprintf("LoadConfiguration: Warning: Unknown property \"%s\" for console filter in %s\n", name,
                              filename));
    }
  }
  if (!create) return {nullptr, true};
  auto w = utils::NewLoggerConsoleWriter();
  w->SetMsgFormat(format);
  return {w, true};
}

std::pair<std::shared_ptr<utils::LoggerTypeFileWriter>, bool> xmlToFileLogWriter(const std::string& filename,
                                                                                 const XmlProperties& props,
                                                                                 bool create) {
  std::string file;
  std::string format(kDefaultFormat);
  int64_t maxsize = 0;
  int64_t cachesize = 0;
  for (const auto& [name, value] : props) {
    if (name == "filename") {
      file = TrimValue(value);
    } else if (name == "format") {
      format = FormatValue(value);
    } else if (name == "maxsize") {
      maxsize = strToNumSuffix(TrimValue(value), 1024);
    } else if (name == "cachesize") {
      cachesize = strToNumSuffix(TrimValue(value), 1024);
    } else {
      Stderr(corekit::Sprintf("LoadConfiguration: Warning: Unknown property \"%s\" for file filter in %s\n", name,
                              filename));
    }
  }
  if (file.empty()) {
    Stderr(corekit::Sprintf("LoadConfiguration: Error: Required property \"%s\" for file filter missing in %s\n",
                            "filename", filename));
    return {nullptr, false};
  }
  if (!create) return {nullptr, true};
  auto w = utils::NewLoggerTypeFileWriter(file);
  w->SetMsgFormat(format).ConfigMaxFileSize(maxsize).ConfigFileCacheSize(cachesize);
  return {w, true};
}

int64_t strToNumSuffix(std::string_view text, int64_t unit) {
  int64_t mul = 1;
  bool suffixed = true;
  switch (text.size() >= 2 ? text.back() : '\0') {
    case 'K':
    case 'k':
      mul = unit;
      break;
    case 'M':
    case 'm':
      mul = unit * unit;
      break;
    case 'G':
    case 'g':
      mul = unit * unit * unit;
      break;
    default:
      suffixed = false;
  }
  if (suffixed) text.remove_suffix(1);
  return corekit::StrToIntDef(text, 0) * mul;
}

}  // namespace proj
