/*
 * Pins the exact bytes of the two escapings, then the StrMap encoders and decoder that produce and
 * read key=value text. The early tests call the byte functions directly; the later ones build a
 * StrMap, encode it and compare whole strings, so order and separators are checked along with the
 * escaping.
 */
#include "corekit/url_form.h"

#include <gtest/gtest.h>

#include <sstream>

#include "corekit/strmap.h"

namespace corekit {
namespace {

// The input is a std::string because one row holds a zero byte, which would end a C string.
struct EscapeRow {
  const char* name;
  std::string in;
  const char* query;
  const char* minimal;
};

TEST(UrlForm, EscapingsBytes) {
  const EscapeRow rows[] = {
      {"unreserved", "AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
      {"blank", "a b", "a+b", "a b"},
      {"separators", "%&+=?", "%25%26%2B%3D%3F", "%25%26%2B%3D%3F"},
      {"colon slash at", "h:1/@", "h%3A1%2F%40", "h:1/@"},
      {"controls", std::string("\x00\t\x1f", 3), "%00%09%1F", "%00%09%1F"},
      {"del and high bytes", "\x7f\xff", "%7F%FF", "\x7f\xff"},
      {"utf8 bytes one by one", "é", "%C3%A9", "é"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(QueryEscape(r.in), r.query);
    EXPECT_EQ(UrlEncode0(r.in), r.minimal);
  }
}

// An empty result stands both for empty input and for a broken "%". In "%4g" the first digit is
// good and the second is not, which still rejects the whole text.
TEST(UrlForm, UnescapeRejectsBrokenPercent) {
  const std::pair<const char*, const char*> rows[] = {
      {"a+b%2Bc", "a b+c"}, {"%c3%A9", "é"}, {"%41", "A"}, {"plain", "plain"}, {"", ""},
      {"%zz", ""},          {"ab%4", ""},    {"abc%", ""}, {"ok%2", ""},        {"%4g", ""},
  };
  for (const auto& [in, want] : rows) {
    SCOPED_TRACE(in);
    EXPECT_EQ(QueryUnescape(in), want);
  }
}

TEST(UrlForm, EveryByteRoundTrips) {
  std::string all;
  // The counter is an int, as an unsigned char would wrap at 255 and never reach 256.
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(QueryUnescape(QueryEscape(all)), all);
  EXPECT_EQ(QueryUnescape(UrlEncode0(all)), all);
}

// These bytes are the canonical connection keys that packages share.
TEST(UrlForm, CanonicalKeyBytes) {
  const StrMap m = {{"addr", "host:2101"}, {"user", "a b&c"}, {"mountpoint", "RTCM3"}, {"log", "1"}};
  // "auth" is not in the map and is left out, and "log" is not in this list, so the key-list
  // encoders write 3 entries and the full ones 4.
  const StrMap::KeyList keys = {"addr", "user", "mountpoint", "auth"};
  const struct {
    const char* name;
    std::string got;
    const char* want;
    size_t entries;
  } rows[] = {
      {"URLFormEncodeKeylst", m.URLFormEncodeKeylst(keys), "addr=host%3A2101&user=a+b%26c&mountpoint=RTCM3", 3},
      {"URLEncode0WithKeys", m.URLEncode0WithKeys(keys), "addr=host:2101&user=a b%26c&mountpoint=RTCM3", 3},
      {"URLFormEncode", m.URLFormEncode(), "addr=host%3A2101&log=1&mountpoint=RTCM3&user=a+b%26c", 4},
      {"URLEncode0", m.URLEncode0(), "addr=host:2101&log=1&mountpoint=RTCM3&user=a b%26c", 4},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.got, r.want);
    StrMap back;
    // One decoder must read back all four forms, including the minimal one with its raw blank and
    // colon.
    back.URLFormDecode(r.got);
    EXPECT_EQ(back.size(), r.entries);
    for (const auto& [k, v] : back) EXPECT_EQ(m.at(k), v) << k;
  }
}

TEST(UrlForm, SortedPairsWithoutAFilterAreAllWritten) {
  const StrMap m = {{"b", "2"}, {"a", "1"}};
  EXPECT_EQ(m.SortRangeEncode("=", "; ", nullptr), "a=1; b=2");
  EXPECT_EQ(m.SortRangeEncode("=", "; ", [](const std::string& k, const std::string&) { return k == "b"; }), "b=2");
}

TEST(UrlForm, KeyListWritesPresentKeysInListOrder) {
  const StrMap m = {{"a", "1"}, {"e", ""}};
  EXPECT_EQ(m.URLFormEncodeKeylst({"x", "y"}), "");
  // A key listed twice is written twice, and the absent "x" leaves no stray separator.
  EXPECT_EQ(m.URLFormEncodeKeylst({"a", "x", "a"}), "a=1&a=1");
  // A present key with an empty value still writes "e=", unlike an absent one.
  EXPECT_EQ(m.URLEncode0WithKeys({"e", "a"}), "e=&a=1");
  EXPECT_EQ(StrMap().URLFormEncode(), "");
  EXPECT_EQ(StrMap().URLEncode0(), "");
}

TEST(UrlForm, DecodeSkipsEmptyAndInvalidKeysLaterWins) {
  StrMap m = {{"keep", "old"}, {"a", "0"}};
  // Decoding merges into the map, so "keep" survives. The empty piece and "=2" have no key, "b"
  // gets an empty value, and the second "a" replaces the first. The broken "%zz" decodes to empty:
  // as a value it is stored under "c", as a key it drops the pair.
  m.URLFormDecode("a=1&&=2&b&a=3&c=%zz&%zz=4");
  EXPECT_EQ(m, (StrMap{{"keep", "old"}, {"a", "3"}, {"b", ""}, {"c", ""}}));

  StrMap p;
  // Only the first "=" splits a pair, so x keeps "1=2".
  p.URLFormDecode("k=a+b%2Bc&x=1=2");
  EXPECT_EQ(p, (StrMap{{"k", "a b+c"}, {"x", "1=2"}}));
}

TEST(UrlForm, SortRangeUrlEncodeOrdersByEscapedKeys) {
  // Raw "az" < "aé", escaped "a%C3%A9" < "az".
  const StrMap m = {{"az", "2"}, {"aé", "1"}, {"drop", "x"}};
  EXPECT_EQ(m.URLFormEncode(), "az=2&a%C3%A9=1&drop=x");
  EXPECT_EQ(m.SortRangeUrlEncode([](const std::string& k, const std::string&) { return k != "drop"; }),
            "a%C3%A9=1&az=2");
}

TEST(StrMapEncode, SeparatorsAndFilters) {
  const StrMap m = {{"b", "2"}, {"a", "1"}, {"c", "x y"}};
  EXPECT_EQ(m.Encode("=", ";"), "a=1;b=2;c=x y");
  EXPECT_EQ(m.SortRangeEncode(":", ",", [](const std::string&, const std::string& v) { return v != "2"; }),
            "a:1,c:x y");
  // Returns the new key, the value and whether to keep the pair. The output is sorted by the new
  // keys: b becomes p and comes before a, which becomes z.
  auto rewrite = [](const std::string& k, const std::string& v) {
    return std::make_tuple(k == "a" ? std::string("z") : "p", v, k != "c");
  };
  std::string got = m.SortRangeEncodeEx("=", "&", rewrite);
  EXPECT_EQ(got, "p=2&z=1");
  StrMap same = {{"a", "1"}, {"b", "1"}};
  // Two keys rewritten to the same name do not replace each other; both pairs are written.
  EXPECT_EQ(same.SortRangeEncodeEx("=", "&", [](const std::string&, const std::string& v) {
    return std::make_tuple(std::string("k"), v, true);
  }),
            "k=1&k=1");
}

TEST(StrMapEncode, ItemSeparatorRuleDiffersForMapEncode) {
  // With an empty pair separator the pair of the empty key writes nothing:
  // the map's encoders then put no separator after it, MapEncode does.
  const StrMap m = {{"", ""}, {"b", "1"}};
  EXPECT_EQ(m.Encode("", ";"), "b1");
  std::ostringstream w;
  MapEncode(m, "", ";", false, w);
  EXPECT_EQ(w.str(), ";b1");

  std::ostringstream esc;
  // With the flag true, MapEncode applies the query escaping to keys and values.
  MapEncode({{"k y", "a&b"}, {"a", "1"}}, "=", "&", true, esc);
  EXPECT_EQ(esc.str(), "a=1&k+y=a%26b");
  std::ostringstream none;
  MapEncode({}, "=", "&", true, none);
  EXPECT_EQ(none.str(), "");
}

TEST(StrMapEncode, SortRangeStopsAndToleratesChanges) {
  StrMap m = {{"c", "3"}, {"a", "1"}, {"b", "2"}};
  std::string seen;
  m.SortRange([&](const std::string& k, const std::string& v) {
    seen += k + v;
    // Erasing inside the callback is allowed: "b" is still visited, with an empty value, and
    // returning false at "c" ends the walk.
    m.erase("b");
    return k != "c";
  });
  EXPECT_EQ(seen, "a1bc3");  // b was erased after the key list was taken
  seen.clear();
  m.SortRange([&](const std::string& k, const std::string&) {
    seen += k;
    return false;
  });
  EXPECT_EQ(seen, "a");
}

}  // namespace
}  // namespace corekit
