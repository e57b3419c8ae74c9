#include "hux/goutils/utils/secret_text.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace utils {
namespace {

constexpr std::string_view kMask = "********";

using Range = std::pair<size_t, size_t>;  // [first, last) of a secret

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Where a user part without scheme cannot reach: beyond these, the bytes
// belong to the surrounding text (a quote, a path, a call, another field).
bool endsUserPart(char c) {
  return isSpace(c) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("\"'`/\\()<>[]{},;=").find(c) != std::string_view::npos;
}

// Where a text quoted in a longer one ends: a line, a quote, a tag.
bool endsSegment(std::string_view text, size_t i) {
  const char c = text[i];
  if (c == '\n' || c == '\r' || c == '<' || c == '>' || c == '`') return true;
  return c == '"' && (i == 0 || text[i - 1] != '\\');
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "scheme://user:pw@host": the password may hold any byte ('/', '@', ';',
// blanks, non-ASCII ...). It runs from the user's ':' to the '@' before the
// host, which is the last '@' reached without crossing a blank or a '/'
// after the first one. "scheme://host:port/..." has digits up to the path.
void urlUserParts(std::string_view text, std::vector<Range>& out) {
  for (size_t sep = text.find("://"); sep != std::string_view::npos; sep = text.find("://", sep + 3)) {
    size_t colon = sep + 3;
    while (colon < text.size() && std::string_view(":/?#@ \t\"'<>\r\n").find(text[colon]) == std::string_view::npos) {
      colon++;
    }
    if (colon >= text.size() || text[colon] != ':') continue;
    size_t end = colon + 1;
    while (end < text.size() && !endsSegment(text, end) && text.compare(end, 3, "://") != 0) end++;
    size_t at = text.find('@', colon + 1);
    if (at == std::string_view::npos || at >= end) continue;
    size_t digits = colon + 1;
    while (digits < at && isDigit(text[digits])) digits++;
    if (digits > colon + 1 && digits < at && std::string_view("/?# ").find(text[digits]) != std::string_view::npos) {
      continue;
    }
    for (size_t next = text.find('@', at + 1); next != std::string_view::npos && next < end;
         next = text.find('@', at + 1)) {
      if (text.substr(at, next - at).find_first_of("/ \t") != std::string_view::npos) break;
      at = next;
    }
    if (at > colon + 1) out.emplace_back(colon + 1, at);
  }
}

bool insideAny(const std::vector<Range>& ranges, size_t pos) {
  for (const auto& [first, last] : ranges) {
    if (pos >= first && pos <= last) return true;
  }
  return false;
}

// "user:pw@host" without scheme. A database text "user:pw@tcp(...)" or
// "@unix(...)" lets the password hold any byte but blanks and quotes;
// otherwise each '@' of "user:p@ss@host" adds its reach, so the last wins.
void userParts(std::string_view text, const std::vector<Range>& urls, std::vector<Range>& out) {
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (insideAny(urls, at)) continue;
    size_t start = at;
    const std::string_view after = text.substr(at + 1);
    if (after.starts_with("tcp(") || after.starts_with("unix(")) {
      while (start > 0 && !isSpace(text[start - 1]) && std::string_view("\"'`").find(text[start - 1]) == std::string_view::npos) {
        start--;
      }
    } else {
      while (start > 0 && !endsUserPart(text[start - 1])) start--;
      // After one '/' it is a path of a URL.
      if (start >= 1 && text[start - 1] == '/') continue;
    }
    while (start < at && text[start] == ':') start++;
    size_t colon = text.find(':', start);
    if (colon != std::string_view::npos && colon < at && colon + 1 < at) out.emplace_back(colon + 1, at);
  }
}

// The value of a quoted text from its opening quote q: [first, last).
Range quotedAt(std::string_view text, size_t open) {
  const char q = text[open];
  size_t last = open + 1;
  while (last < text.size() && text[last] != q) last += text[last] == '\\' ? 2 : 1;
  return {open + 1, std::min(last, text.size())};
}

// "name=value" after '?', '&', ';', a blank or the start of the text. In a
// URL or form text (after '?' or '&', or at the start) the value runs to the
// next '&', ';' or '#', blanks included; in a list of settings it ends at a
// blank too. A value that starts with '=' is base64 padding, not a value.
void secretParameters(std::string_view text, std::vector<Range>& out) {
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    size_t start = eq;
    while (start > 0 && isNameChar(text[start - 1])) start--;
    if (start == eq) continue;
    const char before = start > 0 ? text[start - 1] : '&';
    if (std::string_view("?&;").find(before) == std::string_view::npos && !isSpace(before)) continue;
    if (!IsSecretName(text.substr(start, eq - start))) continue;
    const bool form = before == '?' || before == '&';
    size_t end = eq + 1;
    if (end < text.size() && text[end] == '=') continue;
    if (end < text.size() && (text[end] == '"' || text[end] == '\'')) {
      out.push_back(quotedAt(text, end));
      continue;
    }
    while (end < text.size() && !endsSegment(text, end) && std::string_view("&#;'").find(text[end]) == std::string_view::npos &&
           (form || (!isSpace(text[end]) && std::string_view(",()").find(text[end]) == std::string_view::npos))) {
      end++;
    }
    if (end > eq + 1) out.emplace_back(eq + 1, end);
  }
}

// The value of a secret-named member of JSON text ("pass":"x", 'pw':'x',
// "key":12), so a document kept as text (a "data" member holding JSON) is
// masked too.
void jsonMembers(std::string_view text, std::vector<Range>& out) {
  for (size_t colon = text.find(':'); colon != std::string_view::npos; colon = text.find(':', colon + 1)) {
    size_t quote = colon;  // the name's closing quote
    while (quote > 0 && isSpace(text[quote - 1])) quote--;
    if (quote < 2) continue;
    const char q = text[--quote];
    if (q != '"' && q != '\'') continue;
    const size_t open = text.rfind(q, quote - 1);
    if (open == std::string_view::npos || !IsSecretName(text.substr(open + 1, quote - open - 1))) continue;
    size_t first = colon + 1;
    while (first < text.size() && isSpace(text[first])) first++;
    if (first == text.size() || text[first] == '{' || text[first] == '[') continue;
    Range value{first, first};
    if (text[first] == '"' || text[first] == '\'') {
      value = quotedAt(text, first);
    } else if (text[first] == '\\' && first + 1 < text.size() && (text[first + 1] == '"' || text[first + 1] == '\'')) {
      // JSON quoted once more (a document kept as a text member): the
      // quotes stay, so the outer text still reads.
      const size_t close = text.find(text.substr(first, 2), first + 2);
      value = {first + 2, close == std::string_view::npos ? text.size() : close};
    } else {
      while (value.second < text.size() && std::string_view(",}] \t\r\n").find(text[value.second]) == std::string_view::npos) {
        value.second++;
      }
    }
    if (value.second > value.first) out.push_back(value);
  }
}

bool startsWord(std::string_view text, size_t i) {
  return i == 0 || !(isNameChar(text[i - 1]) || static_cast<unsigned char>(text[i - 1]) >= 0x80);
}

bool isTokenChar(char c) { return isNameChar(c) || c == '+' || c == '/' || c == '=' || c == '~'; }

// "Bearer <token>" anywhere; "Basic <token>" where a header value stands
// (after ':', '=' or a quote); and "Name: value" lines of a secret-named
// header, to the end of the line.
void authTexts(std::string_view text, std::vector<Range>& out) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view scheme : {"bearer ", "basic "}) {
    for (size_t i = lower.find(scheme); i != std::string::npos; i = lower.find(scheme, i + 1)) {
      if (!startsWord(text, i)) continue;
      if (scheme == "basic ") {
        size_t p = i;
        while (p > 0 && isSpace(text[p - 1])) p--;
        if (p == 0 || std::string_view(":=\"'").find(text[p - 1]) == std::string_view::npos) continue;
      }
      size_t first = i + scheme.size(), last = first;
      while (last < text.size() && isTokenChar(text[last])) last++;
      if (last > first) out.emplace_back(first, last);
    }
  }
  for (size_t line = 0; line < text.size();) {
    size_t eol = text.find_first_of("\r\n", line);
    if (eol == std::string_view::npos) eol = text.size();
    size_t colon = line;
    while (colon < eol && isNameChar(text[colon])) colon++;
    if (colon > line && colon + 1 < eol && text[colon] == ':' && text[colon + 1] == ' ' &&
        IsSecretName(text.substr(line, colon - line))) {
      out.emplace_back(colon + 2, eol);
    }
    line = eol + 1;
  }
}

// Words that merely contain a credential word.
bool ordinaryWord(std::string_view word) {
  for (std::string_view w : {"bypass", "passive", "compass", "passthrough", "passed", "author", "authority"}) {
    if (word == w) return true;
  }
  return false;
}

}  // namespace

bool IsSecretName(std::string_view name) {
  // The words of the name: split at non-letters and where a lower-case
  // letter meets an upper-case one ("ntripServerAuth"), all lower case.
  std::vector<std::string> words(1);
  for (size_t i = 0; i < name.size(); i++) {
    const char c = name[i];
    const bool upper = c >= 'A' && c <= 'Z', lowerCase = c >= 'a' && c <= 'z';
    if (!upper && !lowerCase && !isDigit(c)) {
      if (!words.back().empty()) words.emplace_back();
      continue;
    }
    if (upper && i > 0 && name[i - 1] >= 'a' && name[i - 1] <= 'z' && !words.back().empty()) words.emplace_back();
    words.back().push_back(upper ? static_cast<char>(c - 'A' + 'a') : c);
  }
  if (words.back().empty()) words.pop_back();
  for (const std::string& w : words) {
    if (ordinaryWord(w)) continue;
    for (std::string_view stem : {"pass", "pwd", "secret", "token", "credential", "authorization"}) {
      if (w.find(stem) != std::string::npos) return true;
    }
    if (w.starts_with("pw") || w.ends_with("pw")) return true;
  }
  if (words.empty()) return false;
  // "auth" and "key" name a credential as the last word ("ntripServerAuth",
  // "sign-key", "apikey"), not as the first of others ("authNotify",
  // "redisKeyPrefix", "keyword").
  const std::string& last = words.back();
  return !ordinaryWord(last) && (last.ends_with("auth") || last.ends_with("key"));
}

std::string MaskSecretText(std::string_view text) {
  std::vector<Range> secrets;
  urlUserParts(text, secrets);
  userParts(text, std::vector<Range>(secrets), secrets);
  secretParameters(text, secrets);
  jsonMembers(text, secrets);
  authTexts(text, secrets);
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
