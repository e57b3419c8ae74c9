// StrMap: the map of text settings that connection settings and most
// configurations arrive in, with typed getters that fall back to defaults
// and the URL-form encodings whose bytes make canonical connection keys.
//
// Not synchronised: fill it from one thread and then read it, or guard it
// yourself. A key may hold the empty text, which is not the same as absent.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "corekit/time.h"

namespace corekit {

class StrMap : public std::unordered_map<std::string, std::string> {
 public:
  using unordered_map::unordered_map;

  using KeyList = std::vector<std::string>;
  using Filter = std::function<bool(const std::string& key, const std::string& value)>;
  // Returns (new key, new value, keep).
  using Rewriter =
      std::function<std::tuple<std::string, std::string, bool>(const std::string& key, const std::string& value)>;

  // Readers add entries and overwrite existing keys; the map is never
  // cleared first.

  // "&"-separated key=value items, both query-unescaped; items with an
  // empty (or invalid) key are skipped, an invalid value is stored empty,
  // a later item wins.
  void URLFormDecode(std::string_view text);
  // Keys are trimmed of blanks, CR, LF and tabs; values are kept as written.
  void ParseKVPairs(std::string_view text, std::string_view pairSep, std::string_view itemSep);
  // Keys are not trimmed; lowered when lowerKey is set.
  void ParseKVPairsEx(std::string_view text, std::string_view pairSep, std::string_view itemSep, bool lowerKey);
  // Command-line arguments, the program path first: "-port=2101" gives
  // port -> 2101, "-debug" gives debug -> debug, the path lands under "0".
  void ParseCmdArgs(const std::vector<std::string>& args);
  void CopyFrom(const StrMap& other);

  // Writers: an empty map gives empty text. Key-list forms write each
  // listed key that is present, in list order (the canonical connection
  // key); the others sort by key bytes.
  std::string URLFormEncode() const;
  std::string URLFormEncodeKeylst(const KeyList& keys) const;
  std::string URLEncode0() const;
  std::string URLEncode0WithKeys(const KeyList& keys) const;
  // Kept entries, query-escaped, in order of the escaped keys.
  std::string SortRangeUrlEncode(const Filter& filter) const;
  // No escaping; the caller's separators.
  std::string Encode(std::string_view pairSep, std::string_view itemSep) const;
  std::string SortRangeEncode(std::string_view pairSep, std::string_view itemSep, const Filter& filter) const;
  // Pairs as the rewriter returns them, in order of the new keys.
  std::string SortRangeEncodeEx(std::string_view pairSep, std::string_view itemSep, const Rewriter& rewrite) const;

  // Typed getters: the default when the key is absent or unreadable.
  std::string StringByName(const std::string& key, std::string_view def) const;
  // Signed decimal only: optional sign and digits, no blanks, no overflow.
  int64_t IntByName(const std::string& key, int64_t def) const;
  // IntByName cut to the width by keeping the low bits ("300" as U8 is 44).
  int8_t Int8ByName(const std::string& key, int8_t def) const;
  int16_t Int16ByName(const std::string& key, int16_t def) const;
  uint8_t U8ByName(const std::string& key, uint8_t def) const;
  // Decimal notation with optional sign and exponent.
  double Float64ByName(const std::string& key, double def) const;
  // Unix seconds read by IntByName, as a local time; -99999 (also as the
  // fallback of an unreadable value) gives def.
  Time UnixTimeByName(const std::string& key, const Time& def) const;

  // Visits entries in ascending key order until the visitor returns false.
  // The key list is taken first, so the visitor may change the map.
  void SortRange(const Filter& visitor) const;
  // Replaces each case-insensitive occurrence of every key in text by its
  // value (a replacement template: "$$" is "$", "$0" the matched text).
  std::string ExecReplace(std::string_view text) const;
  // Returns the length of the list, not the number of keys present.
  int64_t DeleteByKeylst(const KeyList& keys);
  void Reset();
};

StrMap NewStrMap();

// Writes every entry of m to w in ascending key order, key and value
// query-escaped when escape is set; itemSep goes between pairs.
void MapEncode(const std::unordered_map<std::string, std::string>& m, std::string_view pairSep,
               std::string_view itemSep, bool escape, std::ostream& w);

}  // namespace corekit
