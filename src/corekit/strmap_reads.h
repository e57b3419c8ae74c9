// StrMapReads: the keys asked of any StrMap's typed getters (and named in
// the key lists of its keyed encoders) on this thread while it lives (the
// settings a connection text's reader takes), in the order first asked,
// so that a check can tell the keys a reader takes from those it was
// given. Nests; only for the thread that made it.
#pragma once

#include <string>
#include <vector>

namespace corekit {

class StrMapReads {
 public:
  StrMapReads();
  ~StrMapReads();
  StrMapReads(const StrMapReads&) = delete;
  StrMapReads& operator=(const StrMapReads&) = delete;
  const std::vector<std::string>& Keys() const { return keys_; }

  // Called by the getters; records into every live recorder of the thread.
  static void Asked(const std::string& key);

 private:
  StrMapReads* outer_;
  std::vector<std::string> keys_;
};

}  // namespace corekit
