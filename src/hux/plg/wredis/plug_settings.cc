/*
 * Declares which settings each plugin type of this package accepts, as key, input kind, default
 * and unit. DeclarePlugSettings registers one list per type name, and RedisClientSettings supplies
 * the part that "wredis.pub" and "wredis.sub" share.
 */
#include "hux/plg/wredis/plug_settings.h"

#include <string>
#include <vector>

#include "hux/plg/plgbase/settings_decl.h"

namespace wredis {

// The prefix is put in front as it stands, so it must bring its own dot: "redis." gives
// "redis.addr", while "" gives plain "addr".
std::vector<plgbase::Setting> RedisClientSettings(const std::string& prefix) {
  return {{prefix + "addr", "text", "", ""},          {prefix + "pool-size", "text", "", ""},
          {prefix + "user", "text", "", ""},          {prefix + "pass", "text", "", ""},
          {prefix + "readtimeout-ms", "text", "0", "ms"}, {prefix + "writetimeout-ms", "text", "0", "ms"}};
}

void DeclarePlugSettings() {
  // Lists its keys itself and, unlike the two types below, declares no timeouts.
  plgbase::DeclareSettings("wredis.ex", {
      {"user", "text", "", ""},
      {"pass", "text", "", ""},
      {"addr", "text", "", ""},
      {"usecache", "text", "", ""},
      {"pool-size", "text", "", ""},
  });
  plgbase::DeclareSettings("wredis.pub", plgbase::Joined({
      {
          {"pub-sync", "text", "true", ""},
      },
      RedisClientSettings(""),
  }));
  plgbase::DeclareSettings("wredis.sub", plgbase::Joined({
      {
          {"ouptput-topic-trimprefix", "text", "", ""},
      },
      plgbase::PlugRefSettings("output"),
      RedisClientSettings(""),
      {
          {"sub-channels", "text", "", ""},
      },
  }));
  // A dotted key belongs to the "value" entry named before its last dot, as "pub-ex.src.id" does
  // to "pub-ex.src".
  plgbase::DeclareSettings("wredis.test", {
      {"sub-ex", "value", "", ""},
      {"sub-ex.id", "text", "", ""},
      {"sub-ex.channel-prefix", "text", "", ""},
      {"sub-ex.channel-num", "integer", "0", ""},
      {"pub-ex", "value", "", ""},
      {"pub-ex.id", "text", "", ""},
      {"pub-ex.channel-prefix", "text", "", ""},
      {"pub-ex.channel-num", "integer", "0", ""},
      {"pub-ex.min-interval-secs", "integer", "0", "s"},
      {"pub-ex.src", "value", "", ""},
      {"pub-ex.src.id", "text", "", ""},
  });
}

}  // namespace wredis
