#include "hux/goutils/utils/secret_text.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace utils {
namespace {

constexpr std::string_view kMask = "********";

using Range = std::pair<size_t, size_t>;  // [first, last) of a secret

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where a user part cannot reach: beyond these, the bytes belong to the
// surrounding text (a quote, a path, a call, another field).
bool endsUserPart(char c) {
  return isSpace(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("\"'`/\\()<>[]{},;=").find(c) != std::string_view::npos;
}

// Where a parameter value ends.
bool endsValue(char c) { return isSpace(c) || std::string_view("&#;,\"'<>()").find(c) != std::string_view::npos; }

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// The user part of "scheme://user:pw@host" as [colon + 1, at): it runs from
// the "//" to the '@', and the user's ':' comes before any '/', which may
// then belong to the password ("//u:p/w@h", "//:pw@h"); a '/' before the
// ':' starts a path ("//h/a:b@c").
bool urlUserPart(std::string_view text, size_t at, std::vector<Range>& out) {
  size_t start = at;
  while (start > 0 && !(start >= 2 && text[start - 1] == '/' && text[start - 2] == '/')) {
    if (text[start - 1] != '/' && endsUserPart(text[start - 1])) return false;
    start--;
  }
  if (start < 2) return false;
  const std::string_view user = text.substr(start, at - start);
  const size_t colon = user.find(':');
  if (colon == std::string_view::npos || colon > user.find('/')) return false;
  if (colon + 1 < user.size()) out.emplace_back(start + colon + 1, at);
  return true;
}

// "user:pw@": everything from the first ':' of the user part up to the
// '@'; each '@' of "user:p@ss@host" adds its reach, so the last one wins.
void userParts(std::string_view text, std::vector<Range>& out) {
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (urlUserPart(text, at, out)) continue;
    size_t start = at;
    while (start > 0 && !endsUserPart(text[start - 1])) start--;
    while (start < at && text[start] == ':') start++;
    // After one '/' it is a path of a URL, after "//" its user part.
    if (start >= 1 && text[start - 1] == '/' && (start < 2 || text[start - 2] != '/')) continue;
    size_t colon = text.find(':', start);
    if (colon != std::string_view::npos && colon < at && colon + 1 < at) out.emplace_back(colon + 1, at);
  }
}

// "name=value" after '?', '&', ';', a blank or the start of the text.
void secretParameters(std::string_view text, std::vector<Range>& out) {
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    size_t start = eq;
    while (start > 0 && isNameChar(text[start - 1])) start--;
    if (start == eq) continue;
    if (start > 0 && std::string_view("?&;").find(text[start - 1]) == std::string_view::npos &&
        !isSpace(text[start - 1])) {
      continue;
    }
    if (!IsSecretName(text.substr(start, eq - start))) continue;
    size_t end = eq + 1;
    while (end < text.size() && !endsValue(text[end])) end++;
    if (end > eq + 1) out.emplace_back(eq + 1, end);
  }
}

// The value of a secret-named member of JSON text ("pass":"x", "key":12),
// so a document kept as text (a "data" member holding JSON) is masked too.
void jsonMembers(std::string_view text, std::vector<Range>& out) {
  for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    size_t quote = colon;  // the name's closing quote
    while (quote > 0 && isSpace(text[quote - 1])) quote--;
    if (quote < 2 || text[--quote] != '"') continue;
    const size_t open = text.rfind('"', quote - 1);
    if (open == std::string_view::npos || !IsSecretName(text.substr(open + 1, quote - open - 1))) continue;
    size_t first = colon + 1;
    while (first < text.size() && isSpace(text[first])) first++;
    if (first == text.size() || text[first] == '{' || text[first] == '[') continue;
    size_t last = first;
    if (text[first] == '"') {
      for (last = ++first; last < text.size() && text[last] != '"'; last++) {
        if (text[last] == '\\') last++;
      }
      last = std::min(last, text.size());
    } else {
      while (last < text.size() && std::string_view(",}] \t\r\n").find(text[last]) == std::string_view::npos) last++;
    }
    if (last > first) out.emplace_back(first, last);
  }
}

}  // namespace

bool IsSecretName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view word : {"pass", "pwd", "secret", "token", "key", "authorization"}) {
    if (lower.find(word) != std::string::npos) return true;
  }
  // "auth" holds "user:password" or a password (caster nodes).
  return lower == "auth";
}

std::string MaskSecretText(std::string_view text) {
  std::vector<Range> secrets;
  userParts(text, secrets);
  secretParameters(text, secrets);
  jsonMembers(text, secrets);
  if (secrets.empty()) return std::string(text);
  std::sort(secrets.begin(), secrets.end());
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  for (size_t i = 0; i < secrets.size();) {
    auto [first, last] = secrets[i];
    // Overlapping reaches are one secret.
    for (i++; i < secrets.size() && secrets[i].first <= last; i++) last = std::max(last, secrets[i].second);
    out.append(text.substr(pos, first - pos));
    out.append(kMask);
    pos = last;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace utils
