#include "vek-plugs/sp/ntripcaster/traffic_logger.h"

#include "hux/goutils/utils/logger.h"

namespace ntripcaster {

std::string TrafficLogger::Line(std::string_view msg, const LogPairs& kv) {
  std::string line(msg);
  for (const auto& [k, v] : kv) {
    line += ", " + k + ":";
    // A user name comes from the peer as it decoded: it cannot start a
    // line of its own in the log.
    for (char ch : v) line += static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f ? ' ' : ch;
  }
  return line;
}

void TrafficLogger::LogS(LogLvl lvl, std::string_view msg, const LogPairs& kv) {
  // The accept's own record comes from the listen loop, which must not
  // wait for a log; the close line names the connection anyway.
  if (lvl != kLogTraffic) return;
  const std::string line = Line(msg, kv);
  const std::string who = owner();
  utils::AppLogger().InfoTypef("ntripcaster", "%s%s", who.empty() ? "" : "[" + who + "]", line);
  if (sink) sink->TrafficLine(line);
}

}  // namespace ntripcaster
