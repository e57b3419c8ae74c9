// KeyRecord: the members of a configuration object its reader asked for,
// each with the kind and the default of the first getter that gave one,
// so that a loader can tell the settings a plugin reads from those it was
// given and never read. While a KeyWatch lives, reads on its thread of the
// watched object's own members go to the record: lookups and getters by
// key, getters by path (the first step, and the whole path as a key of
// its own: "afterconnected.str"), and the same reads of a clone made
// meanwhile; members of members are not watched otherwise, but a member
// read only through paths is known member by member ("status.templ"), so
// that one of its members no path named shows ("status.tmpl"). A reader that takes
// the object as a whole (Range, its text, copies of its members) may use
// any member, and the record says so. The record locks itself.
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
  // key is the first step of a longer path: asked as a lookup, but its
  // members are known by the paths through it unless it is asked itself.
  void AskedStep(std::string_view key);
  void AskedWhole();

  std::vector<AskedKey> Keys() const;
  bool Whole() const;
  bool WasAsked(std::string_view key) const;
  // Asked only as the first step of paths.
  bool OnlyStep(std::string_view key) const;
  // Some key asked begins with prefix.
  bool AskedUnder(std::string_view prefix) const;

 private:
  mutable std::mutex mu_;
  std::vector<AskedKey> keys_;      // guarded by mu_, in the order first asked
  std::vector<std::string> steps_;  // guarded by mu_: asked only as a path's first step
  bool whole_ = false;              // guarded by mu_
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
// The reader takes the whole of node.
void AskedWhole(const qvsvalue::QvValue* node);
// copy, made of node, is watched as node is.
void WatchCopy(const qvsvalue::QvValue* node, const qvsvalue::QvValue* copy);

// The members of conf that rec did not see asked for, in member order,
// and those of its members read only through paths, by their paths; none
// when the reader took the object as a whole.
std::vector<std::string> UnaskedKeys(const SuperValue& conf, const KeyRecord& rec);

}  // namespace wrapper
