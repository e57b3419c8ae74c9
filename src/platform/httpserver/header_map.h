// HeaderMap: the header fields of a request or a reply. Keys are kept in
// canonical form ("content-type" becomes "Content-Type") so lookups ignore
// case; each key holds its values in the order added. Iteration is by key.
// Not synchronised: one thread at a time.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace httpserver {

// The first letter and every letter after "-" upper case, the others lower
// case. A key holding a blank or a byte that is not a token character is
// returned unchanged.
std::string CanonicalHeaderKey(std::string_view key);

class HeaderMap {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  // The first value, or the empty text.
  std::string Get(std::string_view key) const;
  // Every value of the key; empty when absent.
  const std::vector<std::string>& Values(std::string_view key) const;
  bool Has(std::string_view key) const;
  // Replaces every value of the key.
  void Set(std::string_view key, std::string_view value);
  void Add(std::string_view key, std::string_view value);
  void Del(std::string_view key);

  bool empty() const { return m_.empty(); }
  size_t size() const { return m_.size(); }
  Map::const_iterator begin() const { return m_.begin(); }
  Map::const_iterator end() const { return m_.end(); }

 private:
  Map m_;
};

}  // namespace httpserver
