/*
 * Turns a log call's location, level and arguments into the texts a record carries, and decides
 * whether a level passes a writer's filter. LogSource takes the "<package>/<function>" prefix from
 * a cache kept per thread, which is filled by cutting the compiler's file and function names, and
 * adds the line number itself. LogMessage picks between plain joining through SprintArgs, the
 * untouched format and the filled format.
 */
#include "hux/goutils/utils/log_record.h"

#include <array>

#include "corekit/format.h"

namespace utils {
namespace {

// "void ns::Cls::F(int) const [with T = int]" -> "ns::Cls::F": the name
// before the parameter list, after the return type. Lambdas name their
// enclosing function.
std::string_view QualifiedName(std::string_view pretty) {
  // Cut first, since the template note has blanks of its own that the search for the last blank
  // below would find.
  if (size_t with = pretty.find(" [with "); with != std::string_view::npos) pretty = pretty.substr(0, with);
  int angle = 0;
  size_t paren = pretty.size();
  for (size_t i = 0; i < pretty.size(); i++) {
    char c = pretty[i];
    if (c == '<') {
      angle++;
    } else if (c == '>' && angle > 0) {
      // A ">" with no open "<", as in "operator->", must not take the depth below zero.
      angle--;
    } else if (c == '(' && angle == 0) {
      // "operator()(...)": the first pair belongs to the name.
      if (pretty.substr(0, i).ends_with("operator") && pretty.substr(i).starts_with("()")) {
        // Steps over the ")" too, so that "operator()(int)" ends at its second "(" and keeps the
        // name "operator()".
        i++;
        continue;
      }
      paren = i;
      break;
    }
  }
  std::string_view head = pretty.substr(0, paren);
  angle = 0;
  size_t start = 0;
  for (size_t i = 0; i < head.size(); i++) {
    char c = head[i];
    if (c == '<') angle++;
    if (c == '>' && angle > 0) angle--;
    // The last blank outside angle brackets ends the return type: in "void ns::Cls::F" it is at 4,
    // so the name starts at 5. The blank in "std::pair<int, int>" does not count.
    if (c == ' ' && angle == 0) start = i + 1;
  }
  return head.substr(start);
}

// The directory of the source file below the last "/src/".
std::string_view PackagePath(std::string_view file) {
  if (size_t src = file.rfind("/src/"); src != std::string_view::npos) {
    // Skips the five characters of "/src/": "/w/src/hux/a/b.cc" gives "hux/a/b.cc" here and
    // "hux/a" below.
    file = file.substr(src + 5);
  } else if (file.starts_with("src/")) {
    file = file.substr(4);
  }
  size_t slash = file.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : file.substr(0, slash);
}

// "<package>/<function>" per call site, cached by the addresses of the two
// static texts so that a hot log line does not parse them every time.
struct SourceCacheEntry {
  const char* file = nullptr;
  const char* function = nullptr;
  std::string prefix;
};

const std::string& SourcePrefix(const std::source_location& loc) {
  // One cache per thread needs no lock. The returned reference holds only until the same thread's
  // next call, which may refill the slot, so LogSource copies it.
  thread_local std::array<SourceCacheEntry, 64> cache;
  auto key = reinterpret_cast<uintptr_t>(loc.function_name()) ^ reinterpret_cast<uintptr_t>(loc.file_name());
  SourceCacheEntry& e = cache[(key >> 4) % cache.size()];
  // Two functions can share a slot, so both pointers are compared; a clash costs a new parse but
  // never gives the wrong prefix.
  if (e.file != loc.file_name() || e.function != loc.function_name()) {
    std::string_view pkg = PackagePath(loc.file_name());
    std::string_view fn = QualifiedName(loc.function_name());
    e.prefix.clear();
    if (!pkg.empty()) {
      e.prefix.append(pkg);
      e.prefix.push_back('/');
    }
    e.prefix.append(fn);
    e.file = loc.file_name();
    e.function = loc.function_name();
  }
  return e.prefix;
}

}  // namespace

std::string LogLevelName(LogLevel level) {
  static constexpr std::array<std::string_view, 8> kNames = {"LV0",  "LV1",  "DEBG", "TRAC",
                                                             "INFO", "WARN", "EROR", "LogLV7"};
  // The lower bound matters because the level is signed: -1 must not reach the array and becomes
  // "LV-1".
  if (level >= 0 && level < static_cast<LogLevel>(kNames.size())) return std::string(kNames[level]);
  return "LV" + std::to_string(level);
}

bool IsFilter(LogLevel filterLvl, LogOp op, LogLevel level) {
  switch (op) {
    case LogOpEqual:
      return level == filterLvl;
    case LogOpAtLeast:
      return level >= filterLvl;
    case LogOpAtMost:
      return level <= filterLvl;
    default:
      return true;
  }
}

std::string LogSource(const std::source_location& loc) {
  std::string out = SourcePrefix(loc);
  out.push_back(':');
  out.append(std::to_string(loc.line()));
  return out;
}

std::string SprintArgs(const corekit::Args& args) {
  std::string out;
  bool prevText = true;
  for (size_t i = 0; i < args.size(); i++) {
    // Only a value held as std::string counts as text, so "a", 1, 2, "b" gives "a1 2b".
    bool text = args[i].type() == typeid(std::string);
    if (i > 0 && !text && !prevText) out.push_back(' ');
    out.append(corekit::FormatValue(args[i]));
    prevText = text;
  }
  return out;
}

std::string LogMessage(std::string_view format, const corekit::Args& args) {
  if (format.empty()) return SprintArgs(args);
  // Without arguments the format is not parsed, so a lone "%" as in "100%" survives.
  if (args.empty()) return std::string(format);
  return corekit::Vsprintf(format, args);
}

}  // namespace utils
