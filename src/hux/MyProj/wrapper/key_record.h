// KeyRecord: the members of a configuration object its reader asked for,
// each with the kind and the default of the first getter that gave one,
// so that what a plugin type declares can be checked against what its
// plugins read. While a KeyWatch lives, reads on its thread of the
// watched object's own members go to the record: lookups and getters by
// key, getters by path (the first step, and the whole path as a key of
// its own: "afterconnected.str"), and the same reads of a clone made
// meanwhile; members of members are not watched otherwise. The record
// locks itself.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qvsvalue/qv_value.h"

namespace wrapper {

class SuperValue;

struct AskedKey {
  std::string key;
  std::string kind;  // "text", "integer", "number", "bool", "time", "duration" or "value" (a lookup)
  std::string def;   // the default as text; empty for a lookup
};

class KeyRecord {
 public:
  // A lookup does not replace a getter's kind and default.
  void Asked(std::string_view key, std::string_view kind, std::string def);

  std::vector<AskedKey> Keys() const;

 private:
  mutable std::mutex mu_;
  std::vector<AskedKey> keys_;  // guarded by mu_, in the order first asked
};

// Watches the reads of conf's node on this thread into rec while it lives.
// Watches nest (a plugin may load others while it is configured).
class KeyWatch {
 public:
  KeyWatch(const SuperValue& conf, KeyRecord& rec);
  ~KeyWatch();
  KeyWatch(const KeyWatch&) = delete;
  KeyWatch& operator=(const KeyWatch&) = delete;

 private:
  size_t depth_;  // the thread's watches before this one
};

// The record watching reads of node on this thread, or null.
KeyRecord* WatcherOf(const qvsvalue::QvValue* node);
// copy, made of node, is watched as node is.
void WatchCopy(const qvsvalue::QvValue* node, const qvsvalue::QvValue* copy);

}  // namespace wrapper
