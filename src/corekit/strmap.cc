#include "corekit/strmap.h"

#include <locale.h>
#include <stdlib.h>
#include <wctype.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "corekit/strmap_reads.h"
#include "corekit/url_form.h"

namespace corekit {
namespace {

// Text helpers kept local until the package's shared text helpers land.

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kBlanks = " \r\n\t";
  size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kBlanks) - b + 1);
}

// (before, after) the first sep; without one, (s, empty). An empty
// separator never matches.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view s, std::string_view sep) {
  size_t at = sep.empty() ? std::string_view::npos : s.find(sep);
  if (at == std::string_view::npos) return {s, {}};
  return {s.substr(0, at), s.substr(at + sep.size())};
}

std::vector<std::string_view> SplitAll(std::string_view s, std::string_view sep) {
  std::vector<std::string_view> out;
  if (sep.empty()) return {s};
  for (size_t at; (at = s.find(sep)) != std::string_view::npos; s.remove_prefix(at + sep.size())) {
    out.push_back(s.substr(0, at));
  }
  out.push_back(s);
  return out;
}

bool AllDigits(std::string_view s) {
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

size_t SkipDigits(std::string_view s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

bool ParseInt64(std::string_view s, int64_t* out) {
  bool sign = !s.empty() && (s[0] == '+' || s[0] == '-');
  if (s.size() == sign || !AllDigits(s.substr(sign))) return false;
  if (s[0] == '+') s.remove_prefix(1);  // from_chars takes only "-"
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Decimal notation only: [+-] digits [. digits] [e [+-] digits], with
// digits on at least one side of the point.
bool IsDecimalFloat(std::string_view s) {
  size_t i = !s.empty() && (s[0] == '+' || s[0] == '-') ? 1 : 0;
  size_t j = SkipDigits(s, i);
  size_t mantissa = j - i;
  if (j < s.size() && s[j] == '.') {
    i = j + 1;
    j = SkipDigits(s, i);
    mantissa += j - i;
  }
  if (mantissa == 0) return false;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    i = j + 1;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    j = SkipDigits(s, i);
    if (j == i) return false;
  }
  return j == s.size();
}

locale_t CLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return loc;
}

locale_t Utf8Locale() {
  static locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  return loc;
}

// Overflow fails; underflow reads as the nearest representable value.
bool ParseFloat64(std::string_view s, double* out) {
  if (!IsDecimalFloat(s)) return false;
  std::string text(s);
  double v = strtod_l(text.c_str(), nullptr, CLocale());
  if (std::isinf(v)) return false;
  *out = v;
  return true;
}

struct Rune {
  char32_t c;
  size_t n;  // bytes taken; an invalid byte is U+FFFD of width 1
};

constexpr char32_t kRuneError = 0xFFFD;

Rune DecodeRune(std::string_view s, size_t i) {
  unsigned char b0 = s[i];
  if (b0 < 0x80) return {b0, 1};
  size_t n;
  char32_t c, min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    return {kRuneError, 1};
  }
  if (i + n > s.size()) return {kRuneError, 1};
  for (size_t k = 1; k < n; ++k) {
    unsigned char b = s[i + k];
    if ((b & 0xC0) != 0x80) return {kRuneError, 1};
    c = c << 6 | (b & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kRuneError, 1};
  return {c, n};
}

bool IsInvalid(Rune r) { return r.c == kRuneError && r.n == 1; }

void AppendRune(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

char32_t LowerRune(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  return Utf8Locale() ? towlower_l(c, Utf8Locale()) : c;
}

char32_t UpperRune(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 32 : c;
  return Utf8Locale() ? towupper_l(c, Utf8Locale()) : c;
}

bool EqualFold(char32_t a, char32_t b) { return a == b || LowerRune(a) == LowerRune(b) || UpperRune(a) == UpperRune(b); }

bool IsNameRune(char32_t c) {
  if (c < 0x80) return c == '_' || (c >= '0' && c <= '9') || ((c | 32) >= 'a' && (c | 32) <= 'z');
  return Utf8Locale() && iswalnum_l(c, Utf8Locale());
}

// Lowers letters; bytes that are not UTF-8 stay as they are.
std::string ToLower(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (IsInvalid(r)) {
      out += s[i];
    } else {
      AppendRune(out, LowerRune(r.c));
    }
    i += r.n;
  }
  return out;
}

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    Rune r = DecodeRune(s, i);
    if (IsInvalid(r)) return false;
    i += r.n;
  }
  return true;
}

// Length of the case-insensitive match of needle at text[i], or npos.
size_t MatchFoldAt(std::string_view text, size_t i, std::string_view needle) {
  size_t j = i;
  for (size_t k = 0; k < needle.size();) {
    if (j >= text.size()) return std::string_view::npos;
    Rune a = DecodeRune(text, j), b = DecodeRune(needle, k);
    if (!EqualFold(a.c, b.c)) return std::string_view::npos;
    j += a.n;
    k += b.n;
  }
  return j - i;
}

// Replacement template: "$$" is "$"; "$0" / "${0}" the match; "$name" /
// "${name}" of any other group is empty (a literal pattern has none); any
// other "$" is copied.
void AppendExpanded(std::string& out, std::string_view tmpl, std::string_view match) {
  for (size_t i = 0; i < tmpl.size();) {
    if (tmpl[i] != '$') {
      out += tmpl[i++];
      continue;
    }
    if (i + 1 < tmpl.size() && tmpl[i + 1] == '$') {
      out += '$';
      i += 2;
      continue;
    }
    bool brace = i + 1 < tmpl.size() && tmpl[i + 1] == '{';
    size_t b = i + 1 + brace, e = b;
    while (e < tmpl.size()) {
      Rune r = DecodeRune(tmpl, e);
      if (!IsNameRune(r.c)) break;
      e += r.n;
    }
    bool ok = e > b && (!brace || (e < tmpl.size() && tmpl[e] == '}'));
    if (!ok) {
      out += tmpl[i++];
      continue;
    }
    std::string_view name = tmpl.substr(b, e - b);
    if (AllDigits(name) && name.find_first_not_of('0') == std::string_view::npos) out += match;
    i = e + brace;
  }
}

// Every case-insensitive occurrence of search replaced by the expanded
// template; an empty search matches between all characters and at both
// ends. A search that is not UTF-8 cannot be matched and changes nothing.
std::string ReplaceAllFold(std::string_view text, std::string_view search, std::string_view tmpl) {
  if (!ValidUtf8(search)) return std::string(text);
  std::string out;
  for (size_t i = 0;;) {
    size_t n = MatchFoldAt(text, i, search);
    if (n != std::string_view::npos) {
      AppendExpanded(out, tmpl, text.substr(i, n));
      if (n > 0) {
        i += n;
        continue;
      }
    }
    if (i >= text.size()) break;
    size_t w = DecodeRune(text, i).n;
    out += text.substr(i, w);
    i += w;
  }
  return out;
}

}  // namespace

StrMap NewStrMap() { return StrMap(); }

void StrMap::URLFormDecode(std::string_view text) {
  for (std::string_view item : SplitAll(text, "&")) {
    auto [k, v] = SplitFirst(item, "=");
    std::string key = QueryUnescape(k);
    if (key.empty()) continue;
    insert_or_assign(std::move(key), QueryUnescape(v));
  }
}

void StrMap::ParseKVPairs(std::string_view text, std::string_view pairSep, std::string_view itemSep) {
  for (std::string_view item : SplitAll(text, itemSep)) {
    auto [k, v] = SplitFirst(item, pairSep);
    std::string_view key = Trim(k);
    if (!key.empty()) insert_or_assign(std::string(key), std::string(v));
  }
}

void StrMap::ParseKVPairsEx(std::string_view text, std::string_view pairSep, std::string_view itemSep,
                            bool lowerKey) {
  for (std::string_view item : SplitAll(text, itemSep)) {
    auto [k, v] = SplitFirst(item, pairSep);
    if (k.empty()) continue;
    insert_or_assign(lowerKey ? ToLower(k) : std::string(k), std::string(v));
  }
}

void StrMap::ParseCmdArgs(const std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    auto [name, value] = SplitFirst(args[i], "=");
    if (name.empty()) continue;
    if (name[0] == '-') name.remove_prefix(1);
    if (!value.empty()) {
      if (value.size() > 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      insert_or_assign(std::string(name), std::string(value));
    } else if (i == 0) {
      insert_or_assign("0", std::string(name));
    } else {
      insert_or_assign(std::string(name), std::string(name));
    }
  }
}

void StrMap::CopyFrom(const StrMap& other) {
  for (const auto& [k, v] : other) insert_or_assign(k, v);
}

namespace {
thread_local StrMapReads* tlsReads = nullptr;  // innermost recorder of the thread
}  // namespace

StrMapReads::StrMapReads() : outer_(tlsReads) { tlsReads = this; }

StrMapReads::~StrMapReads() { tlsReads = outer_; }

void StrMapReads::Asked(const std::string& key) {
  for (StrMapReads* r = tlsReads; r != nullptr; r = r->outer_) {
    if (std::find(r->keys_.begin(), r->keys_.end(), key) == r->keys_.end()) r->keys_.push_back(key);
  }
}

std::string StrMap::StringByName(const std::string& key, std::string_view def) const {
  if (tlsReads) StrMapReads::Asked(key);
  auto it = find(key);
  return it == end() ? std::string(def) : it->second;
}

int64_t StrMap::IntByName(const std::string& key, int64_t def) const {
  if (tlsReads) StrMapReads::Asked(key);
  auto it = find(key);
  int64_t v;
  return it != end() && ParseInt64(it->second, &v) ? v : def;
}

int8_t StrMap::Int8ByName(const std::string& key, int8_t def) const {
  return static_cast<int8_t>(IntByName(key, def));
}

int16_t StrMap::Int16ByName(const std::string& key, int16_t def) const {
  return static_cast<int16_t>(IntByName(key, def));
}

uint8_t StrMap::U8ByName(const std::string& key, uint8_t def) const {
  return static_cast<uint8_t>(IntByName(key, def));
}

double StrMap::Float64ByName(const std::string& key, double def) const {
  if (tlsReads) StrMapReads::Asked(key);
  auto it = find(key);
  double v;
  return it != end() && ParseFloat64(it->second, &v) ? v : def;
}

Time StrMap::UnixTimeByName(const std::string& key, const Time& def) const {
  constexpr int64_t kUnset = -99999;
  int64_t v = IntByName(key, kUnset);
  return v == kUnset ? def : Time::FromUnix(v);
}

std::string StrMap::ExecReplace(std::string_view text) const {
  std::string out(text);
  for (const auto& [k, v] : *this) out = ReplaceAllFold(out, k, v);
  return out;
}

int64_t StrMap::DeleteByKeylst(const KeyList& keys) {
  for (const auto& k : keys) erase(k);
  return static_cast<int64_t>(keys.size());
}

void StrMap::Reset() { clear(); }

}  // namespace corekit
