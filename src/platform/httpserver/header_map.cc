/*
 * Stores header values in lists under one spelling of each name. The methods here pass their key
 * through CanonicalHeaderKey before touching the map, so content-type and Content-Type reach the
 * same entry; a lookup that skipped this step could miss it.
 */
#include "platform/httpserver/header_map.h"

#include "corekit/immortal.h"

namespace httpserver {
namespace {

bool IsTokenChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return true;
  if (c >= 'A' && c <= 'Z') return true;
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
      return true;
    default:
      return false;
  }
}

// Values returns a reference, so a missing key needs an empty list that outlives the call.
const std::vector<std::string>& NoValues() {
  static const std::vector<std::string>& none = corekit::Immortal<std::vector<std::string>>();
  return none;
}

}  // namespace

// x-forwarded-FOR becomes X-Forwarded-For. A key with any non-token character, such as a space,
// comes back unchanged and so matches only in its exact case.
std::string CanonicalHeaderKey(std::string_view key) {
  for (unsigned char c : key) {
    if (!IsTokenChar(c)) return std::string(key);
  }
  std::string out(key);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    upper = c == '-';
  }
  return out;
}

// A missing key and an empty first value both give an empty string; Has tells them apart.
std::string HeaderMap::Get(std::string_view key) const {
  auto it = m_.find(CanonicalHeaderKey(key));
  return it == m_.end() || it->second.empty() ? std::string() : it->second.front();
}

const std::vector<std::string>& HeaderMap::Values(std::string_view key) const {
  auto it = m_.find(CanonicalHeaderKey(key));
  return it == m_.end() ? NoValues() : it->second;
}

bool HeaderMap::Has(std::string_view key) const { return m_.count(CanonicalHeaderKey(key)) > 0; }

void HeaderMap::Set(std::string_view key, std::string_view value) {
  m_[CanonicalHeaderKey(key)] = {std::string(value)};
}

void HeaderMap::Add(std::string_view key, std::string_view value) {
  m_[CanonicalHeaderKey(key)].emplace_back(value);
}

void HeaderMap::Del(std::string_view key) { m_.erase(CanonicalHeaderKey(key)); }

}  // namespace httpserver
