/*
 * Checks the exact text of both JSON layouts, for trees parsed from JSON and for nodes built by
 * hand. Expected strings are compared byte for byte, so any change of blanks, line ends, number
 * format or escaping shows up here. Several tests also read the output back to show that the words
 * and escapes survive a round trip.
 */
#include "qvsvalue/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corekit/test_zone.h"
#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

// The date switch is fixed to on here; the clock text form is tested through Value2Json directly.
std::string Indented(const QvValue* v, uint8_t esc = 2, int level = 0) {
  std::string out;
  formatValue(v, esc, true, out, level);
  return out;
}

TEST(JsonWriter, IndentedLayout) {
  NodeRef v = Parse(R"({"a":1,"b":[true,null]})");
  EXPECT_EQ(Indented(v.get()), "{\r\n  \"a\":1,\r\n  \"b\":[\r\n    true,\r\n    null\r\n  ]\r\n}");
  EXPECT_EQ(Compact(v.get()), R"({"a":1,"b":[true,null]})");
  NodeRef empty = NewValue(kObject);
  EXPECT_EQ(Indented(empty.get()), "{\r\n\r\n}");
  EXPECT_EQ(Compact(empty.get()), "{}");
  EXPECT_EQ(Compact(NewValue(kArray).get()), "[]");
  NodeRef nested = Parse(R"({"o":{},"a":[]})");
  EXPECT_EQ(Indented(nested.get()), "{\r\n  \"o\":{\r\n\r\n  },\r\n  \"a\":[\r\n\r\n  ]\r\n}");
  // Starting at level 2, the element gets 2 * 3 = 6 blanks and the closing bracket 4, while the
  // opening bracket stays unindented.
  EXPECT_EQ(Indented(Parse("[1]").get(), 2, 2), "[\r\n      1\r\n    ]");
  std::string text;
  v->ToJson(true, 2, true, text);
  EXPECT_EQ(text, Indented(v.get()));
  // The prefix must survive, because the writer appends and does not clear its target.
  text = "prefix:";
  v->ToJson(false, 2, true, text);
  EXPECT_EQ(text, "prefix:" + Compact(v.get()));
}

TEST(JsonWriter, Floats) {
  // A 32-bit 0.1 is widened to double before printing, so its rounding error becomes visible,
  // while the 64-bit one prints in short form. 1e21 and 1e-7 must come out without an exponent,
  // and -0 keeps its sign.
  struct Row {
    double v;
    bool f32;
    const char* want;
  } rows[] = {
      {0.1, true, "0.10000000149011612"},
      {0.1, false, "0.1"},
      {1e21, false, "1000000000000000000000"},
      {1e-7, false, "0.0000001"},
      {100, false, "100"},
      {-2.5, false, "-2.5"},
      {-0.0, false, "-0"},
      {std::nan(""), false, "NaN"},
      {std::numeric_limits<double>::infinity(), false, "+Inf"},
      {-std::numeric_limits<double>::infinity(), true, "-Inf"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.want);
    // The node starts as an object, so the setters must also change its kind.
    NodeRef n = NewValue(kObject);
    if (row.f32) {
      n->SetFloat(static_cast<float>(row.v));
    } else {
      n->SetDouble(row.v);
    }
    EXPECT_EQ(Compact(n.get()), row.want);
  }
}

// NaN, Inf and extension nodes write words the reader takes back, so a
// tree holding them still reads as one.
TEST(JsonWriter, KindsWithoutJsonForm) {
  NodeRef v = NewValue(kArray);
  v->Append(kNaN);
  v->Append(kInf);
  NodeRef ext = v->SetIndex(-1, kExt);
  ext->SetExtType(5);
  ext->SetBinary("\x01", true);
  // Appending a null pointer still adds an element, so the array has four entries.
  v->SetIndexValue(-1, nullptr);
  EXPECT_EQ(Compact(v.get()), "[NaN,+Inf,null,null]");
  NodeRef back = Parse(Compact(v.get()));
  // This compares addresses: the reader must hand out the shared constants, not new nodes of the
  // same kind.
  EXPECT_EQ(back->ValueByIndex(0), SharedConstant(kNaN));
  EXPECT_EQ(back->ValueByIndex(1), SharedConstant(kInf));
  EXPECT_EQ(Indented(v.get()), "[\r\n  NaN,\r\n  +Inf,\r\n  null,\r\n  null\r\n]");
}

TEST(JsonWriter, EscapeModes) {
  NodeRef v = NewValue(kObject);
  v->SetKeyString("k\"q", "\xC3\xA9\n");
  // Mode 0 leaves the inner quote and the line feed bare, so this text is not valid JSON.
  EXPECT_EQ(Compact(v.get(), 0), "{\"k\"q\":\"\xC3\xA9\n\"}");
  EXPECT_EQ(Compact(v.get(), 1), R"({"k\"q":"\u00E9\n"})");
  EXPECT_EQ(Compact(v.get(), 2), "{\"k\\\"q\":\"\xC3\xA9\\n\"}");
  EXPECT_EQ(Compact(v.get(), 7), Compact(v.get(), 2));
  NodeRef raw = NewValue(kString);
  // The stored text is four characters, a backslash and an n among them, and must not turn into a
  // line feed or a doubled backslash.
  raw->SetRawString("a\\nb");
  for (uint8_t esc : {0, 1, 2}) EXPECT_EQ(Compact(raw.get(), esc), "\"a\\nb\"");
}

TEST(JsonWriter, DateTimes) {
  // In POSIX zone strings the sign is reversed, so this zone is 8 hours ahead of UTC. 1700000000
  // is 22:13:20 UTC, hence 06:13:20 on the next day.
  corekit::ScopedTZ tz("CST-8");
  NodeRef d = NewValue(kDateTime);
  d->SetTime(corekit::Time::FromUnix(1, 999000000));
  EXPECT_EQ(Compact(d.get()), "\"/Date(1999)/\"");
  // -1.5 ms truncates toward zero to -1; rounding down would give -2.
  d->SetTime(corekit::Time::FromUnixNano(-1500000));
  EXPECT_EQ(Compact(d.get()), "\"/Date(-1)/\"");
  d->SetTime(corekit::Time::FromUnix(1700000000));
  std::string text;
  Value2Json(d.get(), 2, false, text);
  EXPECT_EQ(text, "\"2023-11-15 06:13:20\"");
}

TEST(JsonWriter, ByteStrings) {
  NodeRef b = NewValue(kBinary);
  b->SetBinary("\x01\xAB\xFF", true);
  EXPECT_EQ(Compact(b.get()), "Bin(01ABFF)");
  // The same 20 bytes are written three ways, chosen by the binary type. The plain and object id
  // forms show 12 bytes (24 digits), the decimal form 16 bytes (32 digits).
  b->SetBinary(std::string(20, '\x11'), true);
  EXPECT_EQ(Compact(b.get()), "Bin(" + std::string(24, '1') + ")");
  b->SetBinType(kBinObjectId);
  EXPECT_EQ(Compact(b.get()), "{\"$oid\":\"" + std::string(24, '1') + "\"}");
  b->SetBinType(kBinDecimal128);
  EXPECT_EQ(Compact(b.get()), "{\"Decimal128\":\"" + std::string(32, '1') + "\"}");
}

TEST(JsonWriter, RepeatedKeysAreAllWritten) {
  NodeRef v = Parse(R"({"a":1,"a":{"a":2,"a":3}})");
  EXPECT_EQ(Compact(v.get()), R"({"a":1,"a":{"a":2,"a":3}})");
}

// A plugin list as the host keeps it: read, written back indented byte
// for byte, and compact.
TEST(JsonWriter, PluginListRoundTrip) {
  const std::string list =
      "[\r\n"
      "  {\r\n"
      "    \"id\":\"caster-main\",\r\n"
      "    \"type\":\"plgs.aio.caster\",\r\n"
      "    \"changedlst\":1,\r\n"
      "    \"conf\":{\r\n"
      "      \"addr\":\":2101\",\r\n"
      "      \"reload-interval-secs\":10,\r\n"
      "      \"gridMaxDisM\":2500.5,\r\n"
      "      \"mountpoints\":[\r\n"
      "        \"RTCM32\",\r\n"
      "        \"RTCM33_GRCE\"\r\n"
      "      ],\r\n"
      "      \"cellConfig\":{\r\n"
      "\r\n"
      "      },\r\n"
      "      \"note\":\"\\u4E2D\\u6587 \\\"q\\\" \\\\ \\t\",\r\n"
      "      \"created\":\"/Date(1700000000000)/\",\r\n"
      "      \"enabled\":true,\r\n"
      "      \"proxy\":null\r\n"
      "    }\r\n"
      "  },\r\n"
      "  {\r\n"
      "    \"id\":\"webctrl\",\r\n"
      "    \"type\":\"net.http.plgctrl\",\r\n"
      "    \"conf\":{\r\n"
      "      \"ewsaddr\":\":8081\",\r\n"
      "      \"http-allow-cross-access\":false,\r\n"
      "      \"limits\":[\r\n"
      "        -1,\r\n"
      "        0.25,\r\n"
      "        1000000000000000000000\r\n"
      "      ]\r\n"
      "    }\r\n"
      "  }\r\n"
      "]";
  for (bool arena : {false, true}) {
    SCOPED_TRACE(arena);
    auto [v, err] = NewValueFromJson(list, arena, false);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(Indented(v.get(), 1), list);
    const std::string compact = Compact(v.get(), 1);
    EXPECT_EQ(compact.substr(0, 48), R"([{"id":"caster-main","type":"plgs.aio.caster","c)");
    auto [again, err2] = NewValueFromJson(compact, arena, true);
    ASSERT_FALSE(err2);
    EXPECT_TRUE(again->Equal(v.get()));
    // The path step "0" selects the first array element. The result shows that the escapes were
    // decoded, not kept as text.
    EXPECT_EQ(again->StringByPath("", Names{"0", "conf", "note"}), "中文 \"q\" \\ \t");
    FreeValue(again.get());
    FreeValue(v.get());
  }
}

}  // namespace
}  // namespace qvsvalue
