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

// Where a text quoted in a longer one ends: a line, a quote (escaped in
// JSON kept as text, too), a tag.
bool endsSegment(std::string_view text, size_t i) {
  const char c = text[i];
  return c == '\n' || c == '\r' || c == '<' || c == '>' || c == '`' || c == '"';
}

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isTokenChar(char c) { return isNameChar(c) || c == '+' || c == '/' || c == '=' || c == '~'; }

// "scheme://secret@host": Redis takes a lone user part as the password;
// elsewhere one that looks like a token (long, of token characters, with
// digits or capitals beside small letters) is one, a user name is not.
bool loneUserIsSecret(std::string_view text, size_t sep, size_t at) {
  size_t scheme = sep;
  while (scheme > 0 && isNameChar(text[scheme - 1])) scheme--;
  std::string name(text.substr(scheme, sep - scheme));
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const std::string_view user = text.substr(sep + 3, at - sep - 3);
  if (user.empty()) return false;
  if (name == "redis" || name == "rediss") return true;
  bool small = false, other = false;
  for (char c : user) {
    if (!isTokenChar(c)) return false;
    small = small || (c >= 'a' && c <= 'z');
    other = other || isDigit(c) || (c >= 'A' && c <= 'Z');
  }
  return user.size() >= 16 && small && other;
}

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
    if (colon < text.size() && text[colon] == '@' && loneUserIsSecret(text, sep, colon)) {
      out.emplace_back(sep + 3, colon);
      continue;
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

bool isQuote(char c) { return c == '"' || c == '\''; }

// A quote, escaped or not, at i: JSON kept as text inside JSON quotes its
// quotes with a backslash.
bool quoteAt(std::string_view text, size_t i) {
  return isQuote(text[i]) || (text[i] == '\\' && i + 1 < text.size() && isQuote(text[i + 1]));
}

size_t skipBlanks(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
  return i;
}

// After the blank at i: another setting ("name=", "name:").
bool settingFollows(std::string_view text, size_t i) {
  size_t name = skipBlanks(text, i), end = name;
  while (end < text.size() && isNameChar(text[end])) end++;
  return end > name && end < text.size() && (text[end] == '=' || text[end] == ':');
}

// How far an unquoted value reaches. Every value ends at a line's end (an
// escaped one too), a quote (escaped too) or a tag. A header's value ("Cookie: a=1; b=2")
// runs to there; a URL or form parameter's to the next '&', ';' or '#',
// blanks included up to another setting; any other value (a list of
// settings, a command line, JSON) at a blank or punctuation too.
enum class Reach { kHeader, kForm, kWord };

bool endsValue(std::string_view text, size_t i, Reach reach) {
  const char c = text[i];
  if (c == '\n' || c == '\r' || c == '<' || c == '>' || c == '`' || quoteAt(text, i)) return true;
  // A line break of JSON kept as text.
  if (c == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) return true;
  if (reach == Reach::kHeader) return false;
  if (c == '&' || c == ';' || c == '#') return true;
  if (reach == Reach::kForm) return isSpace(c) && settingFollows(text, i);
  return isSpace(c) || std::string_view(",()[]{}").find(c) != std::string_view::npos;
}

// Names of headers whose whole value is the credential.
bool headerName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower.find("authorization") != std::string::npos || lower.find("cookie") != std::string::npos;
}

// The value after the secret name text[name, end), in any of the usual
// forms: "name=v", "name: v", "name = v", "\"name\":\"v\"", 'name':'v',
// "\\\"name\\\":\\\"v\\\"" (JSON kept in a JSON text), "--name v",
// "<name>v</name>"; empty when
// the name is not followed by a value.
Range valueAfterName(std::string_view text, size_t name, size_t end) {
  const char before = name > 0 ? text[name - 1] : '\0';
  // "<password>v</password>"
  if (before == '<' && end < text.size() && text[end] == '>') {
    const size_t close = text.find('<', end + 1);
    return {end + 1, close == std::string_view::npos ? text.size() : close};
  }
  size_t p = end;
  if (isQuote(before) && p < text.size() && text[p] == before) {
    p++;
  } else if (isQuote(before) && name >= 2 && text[name - 2] == '\\' && text.compare(p, 2, text.substr(name - 2, 2)) == 0) {
    p += 2;
  }
  size_t sep = skipBlanks(text, p);
  size_t first = sep;
  bool option = false;
  if (sep < text.size() && (text[sep] == '=' || text[sep] == ':')) {
    // "==" compares or pads base64; "://" starts a URL.
    if (sep + 1 < text.size() && (text[sep + 1] == '=' || text[sep + 1] == '/')) return {};
    first = skipBlanks(text, sep + 1);
  } else if (text[name] == '-' && sep > p) {
    option = true;  // "--password x"
  } else {
    return {};
  }
  if (first >= text.size() || text[first] == '{' || text[first] == '[' || (option && text[first] == '-')) return {};
  if (isQuote(text[first])) return quotedAt(text, first);
  if (quoteAt(text, first)) {
    const size_t close = text.find(text.substr(first, 2), first + 2);
    return {first + 2, close == std::string_view::npos ? text.size() : close};
  }
  Reach reach = Reach::kWord;
  if (text[sep] == ':' && headerName(text.substr(name, end - name))) {
    reach = Reach::kHeader;
  } else if (text[sep] == '=' && sep == end && (name == 0 || before == '?' || before == '&' || before == '#')) {
    reach = Reach::kForm;
  }
  size_t last = first;
  while (last < text.size() && !endsValue(text, last, reach)) last++;
  if (reach == Reach::kForm) {
    while (last > first && isSpace(text[last - 1])) last--;
  }
  return {first, last};
}

// Every credential-named setting's value: each word of name characters
// that starts where no name character stands before it is a name.
void namedValues(std::string_view text, std::vector<Range>& out) {
  for (size_t i = 0; i < text.size();) {
    if (!isNameChar(text[i]) || (i > 0 && isNameChar(text[i - 1]))) {
      i++;
      continue;
    }
    size_t end = i;
    while (end < text.size() && isNameChar(text[end])) end++;
    Range value = valueAfterName(text, i, end);
    if (value.second > value.first && IsSecretName(text.substr(i, end - i))) out.push_back(value);
    i = end;
  }
}

bool startsWord(std::string_view text, size_t i) {
  return i == 0 || !(isNameChar(text[i - 1]) || static_cast<unsigned char>(text[i - 1]) >= 0x80);
}

// The response of "Digest username=..., response=\"<hash>\"" up to the
// line's end: the hash answers for the password.
void digestResponse(std::string_view text, const std::string& lower, size_t from, std::vector<Range>& out) {
  const size_t line = std::min(text.find_first_of("\r\n", from), text.size());
  for (size_t i = lower.find("response", from); i < line; i = lower.find("response", i + 1)) {
    if (!startsWord(text, i)) continue;
    size_t p = skipBlanks(text, i + 8);
    if (p >= line || text[p] != '=') continue;
    p = skipBlanks(text, p + 1);
    if (p < line && quoteAt(text, p)) {
      const size_t first = p + (text[p] == '\\' ? 2 : 1);
      size_t last = first;
      while (last < line && !quoteAt(text, last)) last++;
      out.emplace_back(first, last);
    } else {
      size_t last = p;
      while (last < line && isTokenChar(text[last])) last++;
      if (last > p) out.emplace_back(p, last);
    }
  }
}

// "Bearer <token>" anywhere; "Basic <token>" where a header value stands
// (after ':', '=' or a quote); the response of "Digest ...".
void authSchemes(std::string_view text, std::vector<Range>& out) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (size_t i = lower.find("digest "); i != std::string::npos; i = lower.find("digest ", i + 1)) {
    if (startsWord(text, i)) digestResponse(text, lower, i + 7, out);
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
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The hex value of text[i, i + n), or -1.
int hexAt(std::string_view text, size_t i, size_t n) {
  if (i + n > text.size()) return -1;
  int v = 0;
  for (size_t k = i; k < i + n; k++) {
    const int d = hexValue(text[k]);
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// One layer of escapes undone: "%XX" (a connection text or a URL carried
// as a parameter), or JSON's "\"", "\\" and "\u00XX" (JSON kept as text,
// a name spelled with escapes). Other escapes stay as they are.
enum class Escapes { kPercent, kJson };

// The bytes escaped at text[i] and how many they take, or none (0).
std::pair<char, size_t> escapedAt(std::string_view text, size_t i, Escapes kind) {
  if (kind == Escapes::kPercent) {
    const int v = text[i] == '%' ? hexAt(text, i + 1, 2) : -1;
    return v < 0 ? std::pair<char, size_t>{0, 0} : std::pair<char, size_t>{static_cast<char>(v), 3};
  }
  if (text[i] != '\\' || i + 1 >= text.size()) return {0, 0};
  const char c = text[i + 1];
  if (c == '"' || c == '\\' || c == '/') return {c, 2};
  const int v = c == 'u' ? hexAt(text, i + 2, 4) : -1;
  return v > 0 && v < 0x80 ? std::pair<char, size_t>{static_cast<char>(v), 6} : std::pair<char, size_t>{0, 0};
}

void findSecrets(std::string_view text, std::vector<Range>& out, int depth);

// The secrets of text with one layer of kind undone, as ranges of text.
void findUnescaped(std::string_view text, Escapes kind, std::vector<Range>& out, int depth) {
  std::string decoded;
  std::vector<size_t> from;  // from[k]: where decoded[k] starts in text; one more for the end
  for (size_t i = 0; i < text.size(); i++) {
    from.push_back(i);
    const auto [c, n] = escapedAt(text, i, kind);
    decoded.push_back(n ? c : text[i]);
    if (n) i += n - 1;
  }
  if (decoded.size() == text.size()) return;
  from.push_back(text.size());
  std::vector<Range> inner;
  findSecrets(decoded, inner, depth + 1);
  for (const auto& [first, last] : inner) out.emplace_back(from[first], from[last]);
}

// The secrets of text as found in it, and in it with escapes undone, up
// to three layers of either kind; the ranges are the text's own.
void findSecrets(std::string_view text, std::vector<Range>& out, int depth) {
  urlUserParts(text, out);
  userParts(text, std::vector<Range>(out), out);
  namedValues(text, out);
  authSchemes(text, out);
  if (depth == 3) return;
  findUnescaped(text, Escapes::kPercent, out, depth);
  findUnescaped(text, Escapes::kJson, out, depth);
}

// Words that merely contain a credential word.
bool ordinaryWord(std::string_view word) {
  for (std::string_view w : {"bypass", "passive", "compass", "surpass", "trespass", "encompass", "passthrough", "passed",
                             "author", "authority", "tokenize", "tokenizer", "tokenized"}) {
    if (word == w) return true;
  }
  return false;
}

// A word naming a password: "pass" alone, after a prefix ("dbpass") or
// before digits ("pass2"), and the words made from it ("password",
// "passphrase"), not others that start with it ("passage", "passenger").
bool passWord(std::string_view w) {
  if (ordinaryWord(w)) return false;
  if (w.ends_with("pass")) return true;
  for (std::string_view stem : {"passw", "passphrase", "passcode"}) {
    if (w.find(stem) != std::string_view::npos) return true;
  }
  const size_t at = w.find("pass");
  return at != std::string_view::npos && w.find_first_not_of("0123456789", at + 4) == std::string_view::npos;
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
  for (size_t i = 0; i < words.size(); i++) {
    const std::string& w = words[i];
    if (passWord(w) || w.starts_with("pw") || w.ends_with("pw") || w == "privkey" || w == "privatekey") return true;
    for (std::string_view stem : {"pwd", "secret", "token", "credential", "authorization", "cookie"}) {
      if (w.find(stem) != std::string::npos && !ordinaryWord(w)) return true;
    }
    // "private_key_pem", "privateKey"
    if (w == "private" && i + 1 < words.size() && words[i + 1] == "key") return true;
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
  findSecrets(text, secrets, 0);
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
