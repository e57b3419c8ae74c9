/*
 * Pins what the getters return when a value is absent, null, of another kind or text that does not
 * convert. The first test runs a table of small functions against one parsed handle and compares
 * the results as text, so getters with different result types share one loop. The later tests
 * cover containers turned into text, values held in std::any, times with their zones, and
 * callbacks whose return value tells whether they ran.
 */
#include <gtest/gtest.h>

#include <functional>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"

namespace wrapper {
namespace {

// Member order matters for the position getters: o is at 4.
constexpr const char* kConf =
    R"({"n":"12abc","hex":"0x1F","f":12.9,"t":true,"o":{},"s":"","b2":2,"yes":"是","v":300,)"
    R"("dur":"10s","ns":1000,"flt":"1.5","nul":null,"one":"1"})";

// When the default stands in, and when 0 / "" / false does: per getter.
TEST(SuperValueGetters, DefaultVersusZero) {
  // All rows share this handle. Positions count from 0, so hex is at 1, o at 4 and s at 5, as the
  // rows by index expect, and 99 lies past the end. A member added before s would shift those
  // rows.
  const SuperValue c = SV(kConf);
  struct Row {
    const char* name;
    // Each row wraps its getter in a function giving text. The call runs in the loop below and not
    // while the table is built, so a failure there is already labelled with its row.
    std::function<std::string()> get;
    const char* want;
  };
  // With "%v" a bool becomes "true" or "false", a whole float such as 9 has no decimal point, and
  // a duration becomes its plain count, so 5 seconds read "5000000000".
  auto s = [](auto v) { return corekit::Sprintf("%v", v); };
  // Defaults differ from zero and from the converted value, so the result tells which path was
  // taken: for an object, 7 is the default and 0 a conversion to zero. Getters with close names
  // differ: "0x1F" gives 31 from AsInt64 but the default from AsInt. In the 8-bit getters 300
  // keeps its low byte, 300 - 256 = 44. The text "10s" is not read as a duration, so the default
  // of 5 seconds comes back.
  const Row rows[] = {
      {"AsInt64 text that does not read", [&] { return s(c.AsInt64("n", 7)); }, "7"},
      {"AsInt64 hex text", [&] { return s(c.AsInt64("hex", 7)); }, "31"},
      {"AsInt hex text", [&] { return s(c.AsInt("hex", 7)); }, "7"},
      {"AsInt64 float", [&] { return s(c.AsInt64("f", 7)); }, "12"},
      {"AsInt64 true", [&] { return s(c.AsInt64("t", 7)); }, "1"},
      {"AsInt64 object", [&] { return s(c.AsInt64("o", 7)); }, "0"},
      {"AsInt object", [&] { return s(c.AsInt("o", 7)); }, "7"},
      {"IntByPath object", [&] { return s(c.IntByPath("o", 7)); }, "7"},
      {"Int64ByPath object", [&] { return s(c.Int64ByPath("o", 7)); }, "0"},
      {"AsIntByIndex object", [&] { return s(c.AsIntByIndex(4, 7)); }, "0"},
      {"AsInt64ByIndex text", [&] { return s(c.AsInt64ByIndex(1, 7)); }, "31"},
      {"AsInt64 missing", [&] { return s(c.AsInt64("zz", 7)); }, "7"},
      {"AsInt64 null", [&] { return s(c.AsInt64("nul", 7)); }, "0"},
      {"AsInt null", [&] { return s(c.AsInt("nul", 7)); }, "7"},
      {"IntByPath text that does not read", [&] { return s(c.IntByPath("n", 7)); }, "7"},
      {"IntByPath hex text", [&] { return s(c.IntByPath("hex", 7)); }, "7"},
      {"Int64ByPath hex text", [&] { return s(c.Int64ByPath("hex", 7)); }, "31"},
      {"Int8ByName 300", [&] { return s(c.Int8ByName("v", 1)); }, "44"},
      {"Uint8ByName 300", [&] { return s(c.Uint8ByName("v", 1)); }, "44"},
      {"Int8ByPath 300", [&] { return s(c.Int8ByPath("v", 1)); }, "44"},
      {"DurationByName 10s", [&] { return s(c.DurationByName("dur", 5 * corekit::Second)); }, "5000000000"},
      {"DurationByName 1000", [&] { return s(c.DurationByName("ns", 5)); }, "1000"},
      {"StringByName empty", [&] { return c.StringByName("s", "x"); }, ""},
      {"StringByNameEmpty empty", [&] { return c.StringByNameEmpty("s", "x"); }, "x"},
      {"StringByName missing", [&] { return c.StringByName("zz", "x"); }, "x"},
      {"StringByName null", [&] { return c.StringByName("nul", "x"); }, "null"},
      {"StringByName number", [&] { return c.StringByName("f", "x"); }, "12.9"},
      {"StringByPath missing", [&] { return c.StringByPath("a.b", "x"); }, "x"},
      {"AsStringByIndex missing", [&] { return c.AsStringByIndex(99, "d"); }, "d"},
      {"AsBool empty text", [&] { return s(c.AsBool("s", true)); }, "true"},
      {"BoolByName empty text", [&] { return s(c.BoolByName("s", true)); }, "true"},
      {"AsBool 2", [&] { return s(c.AsBool("b2", false)); }, "true"},
      {"BoolByName 2", [&] { return s(c.BoolByName("b2", false)); }, "false"},
      {"AsBool 是", [&] { return s(c.AsBool("yes", false)); }, "true"},
      {"BoolByName 是", [&] { return s(c.BoolByName("yes", false)); }, "true"},
      {"AsBool object", [&] { return s(c.AsBool("o", true)); }, "false"},
      {"BoolByPath true", [&] { return s(c.BoolByPath("t", false)); }, "true"},
      {"BoolByPath text 1", [&] { return s(c.BoolByPath("one", false)); }, "true"},
      {"AsBoolByIndex empty text", [&] { return s(c.AsBoolByIndex(5, true)); }, "true"},
      {"AsFloat64 text", [&] { return s(c.AsFloat64("flt", 9)); }, "1.5"},
      {"AsFloat64 text that does not read", [&] { return s(c.AsFloat64("n", 9)); }, "9"},
      {"AsFloat64 object", [&] { return s(c.AsFloat64("o", 9)); }, "0"},
      {"Float64ByPath object", [&] { return s(c.Float64ByPath("o", 9)); }, "0"},
      {"AsFloatByPath object", [&] { return s(c.AsFloatByPath("o", 9)); }, "9"},
      {"AsFloatByPath true", [&] { return s(c.AsFloatByPath("t", 9)); }, "9"},
      {"AsFloat32 text that does not read", [&] { return s(c.AsFloat32("n", 9)); }, "9"},
      {"Float32ByPath text", [&] { return s(c.Float32ByPath("flt", 9)); }, "1.5"},
      {"AsFloat32ByIndex text that does not read", [&] { return s(c.AsFloat32ByIndex(0, 9)); }, "0"},
      {"AsFloat64ByIndex missing", [&] { return s(c.AsFloat64ByIndex(99, 9)); }, "9"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The left side is a std::string, so the characters are compared and not the pointers.
    EXPECT_EQ(r.get(), r.want);
  }
}

// Two text forms exist for containers: StringByName indents with two spaces and CRLF, while
// VarByName gives compact JSON.
TEST(SuperValueGetters, ContainersAsText) {
  const SuperValue c = SV(R"({"o":{"a":1,"d":"/Date(1700000000000)/"},"l":[1,"é"]})");
  EXPECT_EQ(c.StringByName("o", ""), "{\r\n  \"a\":1,\r\n  \"d\":\"/Date(1700000000000)/\"\r\n}");
  EXPECT_EQ(c.ValueByName("o").String(), c.StringByName("o", ""));
  EXPECT_EQ(std::any_cast<std::string>(c.VarByName("l")), R"([1,"é"])");
  // The handle is an object here, and its two member values make up the list.
  EXPECT_EQ(c.AsStringList(false).size(), 2u);
  // The flag true drops empty texts, and the number 3 arrives as "3".
  EXPECT_EQ(SV(R"(["a","",3])").AsStringList(true), (std::vector<std::string>{"a", "3"}));
  // A plain number has no elements, so the list is empty and does not hold "5".
  EXPECT_TRUE(SV("5").AsStringList(false).empty());
}

// std::any_cast by value throws std::bad_any_cast unless the stored type matches exactly, so these
// lines pin the types as well: int64_t, double, std::string and bool.
TEST(SuperValueGetters, Variants) {
  const SuperValue c = SV(R"({"i":5,"f":1.5,"s":"x","t":true,"n":null,"nan":nan})");
  EXPECT_EQ(std::any_cast<int64_t>(c.VarByName("i")), 5);
  EXPECT_EQ(std::any_cast<double>(c.VarByPath("f")), 1.5);
  EXPECT_EQ(std::any_cast<std::string>(c.VarByIdx(2)), "x");
  EXPECT_TRUE(std::any_cast<bool>(c.VarByName("t")));
  // A null member and a missing one both give an any without a value; has_value() cannot tell them
  // apart.
  EXPECT_FALSE(c.VarByName("n").has_value());
  EXPECT_FALSE(c.VarByName("missing").has_value());
  // The bare word nan is not standard JSON, yet it parses. Its variant holds an empty std::string,
  // neither a double nor an any without a value.
  EXPECT_EQ(std::any_cast<std::string>(c.VarByName("nan")), "");
  EXPECT_EQ(c.ValueByName("f").Float32(), 1.5f);
}

// The zone depends on the source: Unix seconds come back in the local zone, while text is read in
// the zone of the default that is passed.
TEST(SuperValueGetters, Times) {
  const SuperValue c = SV(R"({"u":1700000000,"txt":"2024-01-02 03:04:05","t":true,"bad":"x"})");
  const corekit::Time u = c.AsDateTime("u", corekit::ZeroTime);
  EXPECT_EQ(u.Unix(), 1700000000);
  EXPECT_TRUE(u.Location().IsLocal());
  EXPECT_EQ(c.AsDateTime("txt", corekit::ZeroTime),
            corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC()));
  // A true counts as day -1. Day 0 of the TDateTime count is 1899-12-30, so the result is local
  // midnight of 1899-12-29.
  const corekit::Time dayMinusOne = c.DateTimeByPath("t", corekit::ZeroTime);
  EXPECT_EQ(dayMinusOne, corekit::Time::Date(1899, 12, 29, 0, 0, 0, 0, corekit::Zone::Local()));
  // Five seconds after the epoch differs from ZeroTime, so a match shows that this very default
  // came back.
  const corekit::Time def = corekit::Time::FromUnix(5);
  EXPECT_EQ(c.AsDateTime("bad", def), def);
  EXPECT_EQ(c.AsDateTime("missing", def), def);
  EXPECT_TRUE(c.DateTimeByNameLocal("missing").Location().IsLocal());
  EXPECT_EQ(c.AsDateTimeByIndex(0, def).Unix(), 1700000000);
}

// The callbacks log to seen in call order, so the final comparison also shows that the refused
// calls added nothing.
TEST(SuperValueGetters, ExistenceCallbacks) {
  const SuperValue c = SV(R"({"a":"","n":"12","o":{"x":1}})");
  std::vector<std::string> seen;
  auto text = [&](const std::string& s) { seen.push_back("s:" + s); };
  // Empty text is refused by CheckStrFunc but accepted by CheckExistsStrFunc, so "s:" is logged
  // once, by the second call.
  EXPECT_FALSE(c.CheckStrFunc("a", text));
  EXPECT_TRUE(c.CheckExistsStrFunc("a", text));
  EXPECT_TRUE(c.CheckStrFunc("o.x", text));
  EXPECT_TRUE(c.CheckIntFunc("n", [&](int64_t v) { seen.push_back(std::to_string(v)); }));
  EXPECT_FALSE(c.CheckExistsIntFunc("zz", [&](int64_t) { seen.push_back("no"); }));
  // A container reaches the callback as compact JSON in a std::string.
  EXPECT_TRUE(c.CheckFunc("o", [&](const std::any& v) { seen.push_back(std::any_cast<std::string>(v)); }));
  EXPECT_EQ(seen, (std::vector<std::string>{"s:", "s:1", "12", R"({"x":1})"}));
}

}  // namespace
}  // namespace wrapper
