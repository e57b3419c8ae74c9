// The writers of StrMap. Sorting is by key bytes (std::string compares as
// unsigned bytes), so equal maps always give byte-identical text.
#include <algorithm>
#include <ostream>

#include "corekit/strmap.h"
#include "corekit/strmap_reads.h"
#include "corekit/url_form.h"

namespace corekit {
namespace {

using TextMap = std::unordered_map<std::string, std::string>;
using Escaper = std::string (*)(std::string_view);
using Entry = TextMap::value_type;

std::string Verbatim(std::string_view s) { return std::string(s); }

std::vector<const Entry*> SortedEntries(const TextMap& m) {
  std::vector<const Entry*> out;
  out.reserve(m.size());
  for (const auto& e : m) out.push_back(&e);
  std::sort(out.begin(), out.end(), [](const Entry* a, const Entry* b) { return a->first < b->first; });
  return out;
}

// The item separator goes in whenever something has been written, so a
// first pair that writes nothing gets none after it.
void AppendPair(std::string& out, std::string_view key, std::string_view value, std::string_view pairSep,
                std::string_view itemSep) {
  if (!out.empty()) out += itemSep;
  out += key;
  out += pairSep;
  out += value;
}

std::string EncodeSorted(const TextMap& m, Escaper esc, std::string_view pairSep, std::string_view itemSep,
                         const StrMap::Filter* filter) {
  std::string out;
  for (const Entry* e : SortedEntries(m)) {
    if (filter && !(*filter)(e->first, e->second)) continue;
    AppendPair(out, esc(e->first), esc(e->second), pairSep, itemSep);
  }
  return out;
}

std::string EncodeKeys(const TextMap& m, Escaper esc, const StrMap::KeyList& keys) {
  std::string out;
  for (const auto& k : keys) {
    StrMapReads::Asked(k);  // a key list is a reader's own keys
    auto it = m.find(k);
    if (it != m.end()) AppendPair(out, esc(k), esc(it->second), "=", "&");
  }
  return out;
}

}  // namespace

std::string StrMap::URLFormEncode() const { return EncodeSorted(*this, QueryEscape, "=", "&", nullptr); }

std::string StrMap::URLFormEncodeKeylst(const KeyList& keys) const { return EncodeKeys(*this, QueryEscape, keys); }

std::string StrMap::URLEncode0() const { return EncodeSorted(*this, UrlEncode0, "=", "&", nullptr); }

std::string StrMap::URLEncode0WithKeys(const KeyList& keys) const { return EncodeKeys(*this, UrlEncode0, keys); }

std::string StrMap::SortRangeUrlEncode(const Filter& filter) const {
  return SortRangeEncodeEx("=", "&", [&](const std::string& k, const std::string& v) {
    return std::make_tuple(QueryEscape(k), QueryEscape(v), filter(k, v));
  });
}

std::string StrMap::Encode(std::string_view pairSep, std::string_view itemSep) const {
  return EncodeSorted(*this, Verbatim, pairSep, itemSep, nullptr);
}

std::string StrMap::SortRangeEncode(std::string_view pairSep, std::string_view itemSep, const Filter& filter) const {
  return EncodeSorted(*this, Verbatim, pairSep, itemSep, filter ? &filter : nullptr);
}

std::string StrMap::SortRangeEncodeEx(std::string_view pairSep, std::string_view itemSep,
                                      const Rewriter& rewrite) const {
  std::vector<std::pair<std::string, std::string>> kept;
  for (const auto& [k, v] : *this) {
    auto [key, value, keep] = rewrite(k, v);
    if (keep) kept.emplace_back(std::move(key), std::move(value));
  }
  std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out;
  for (const auto& [k, v] : kept) AppendPair(out, k, v, pairSep, itemSep);
  return out;
}

void StrMap::SortRange(const Filter& visitor) const {
  std::vector<std::string> keys;
  keys.reserve(size());
  for (const Entry* e : SortedEntries(*this)) keys.push_back(e->first);
  for (const auto& k : keys) {
    // A copy: the visitor may erase or overwrite the entry it is given.
    auto it = find(k);
    std::string value = it == end() ? std::string() : it->second;
    if (!visitor(k, value)) return;
  }
}

void MapEncode(const std::unordered_map<std::string, std::string>& m, std::string_view pairSep,
               std::string_view itemSep, bool escape, std::ostream& w) {
  Escaper esc = escape ? QueryEscape : Verbatim;
  bool first = true;
  for (const Entry* e : SortedEntries(m)) {
    if (!first) w << itemSep;
    first = false;
    w << esc(e->first) << pairSep << esc(e->second);
  }
}

}  // namespace corekit
