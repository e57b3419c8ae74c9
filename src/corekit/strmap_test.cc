#include "corekit/strmap.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "corekit/strmap_reads.h"

namespace corekit {
namespace {

TEST(StrMap, ParseKVPairsTrimsKeysOnly) {
  StrMap m = {{"a", "old"}, {"z", "kept"}};
  m.ParseKVPairs(" a =1; b= 2;;\t ;c;\r\nd\n=4", "=", ";");
  EXPECT_EQ(m, (StrMap{{"a", "1"}, {"b", " 2"}, {"c", ""}, {"d", "4"}, {"z", "kept"}}));

  StrMap lines;
  lines.ParseKVPairs("x=1\ny=a=b\nx=2", "=", "\n");
  EXPECT_EQ(lines, (StrMap{{"x", "2"}, {"y", "a=b"}}));
}

TEST(StrMap, ParseKVPairsExLowersWithoutTrimming) {
  StrMap m;
  m.ParseKVPairsEx("Name=A; Age=3;;=x;ÄB=ü", "=", ";", true);
  EXPECT_EQ(m, (StrMap{{"name", "A"}, {" age", "3"}, {"äb", "ü"}}));
  StrMap raw;
  raw.ParseKVPairsEx("Old=New;old=new2", "=", ";", false);
  EXPECT_EQ(raw, (StrMap{{"Old", "New"}, {"old", "new2"}}));
}

TEST(StrMap, ParseCmdArgs) {
  StrMap m;
  m.ParseCmdArgs({"/opt/quorin", "-x", "-y=\"q\"", "z=\"\"", "--w", "-port=2101", "=skipped", "plain"});
  EXPECT_EQ(m, (StrMap{{"0", "/opt/quorin"},
                       {"x", "x"},
                       {"y", "q"},
                       {"z", "\"\""},
                       {"-w", "-w"},
                       {"port", "2101"},
                       {"plain", "plain"}}));
}

TEST(StrMap, CopyFromOverwrites) {
  StrMap m = {{"a", "1"}, {"b", "2"}};
  m.CopyFrom(StrMap{{"b", "3"}, {"c", ""}});
  EXPECT_EQ(m, (StrMap{{"a", "1"}, {"b", "3"}, {"c", ""}}));
}

TEST(StrMap, IntGettersFallBackToDefault) {
  const StrMap m = {{"sp", " 7"},   {"dot", "7.0"},  {"neg", "-7"},   {"plus", "+5"},
                    {"hex", "0x10"}, {"empty", ""},  {"ovf", "9223372036854775808"},
                    {"min", "-9223372036854775808"}, {"signs", "+-5"}, {"sign", "-"}};
  const std::pair<const char*, int64_t> rows[] = {
      {"sp", 99},  {"dot", 99},   {"neg", -7}, {"plus", 5},  {"hex", 99},  {"empty", 99},
      {"ovf", 99}, {"min", INT64_MIN},         {"signs", 99}, {"sign", 99}, {"absent", 99},
  };
  for (const auto& [key, want] : rows) {
    SCOPED_TRACE(key);
    EXPECT_EQ(m.IntByName(key, 99), want);
  }
}

TEST(StrMap, NarrowGettersKeepLowBits) {
  const StrMap m = {{"v300", "300"}, {"v200", "200"}, {"v70000", "70000"}, {"bad", "x"}};
  EXPECT_EQ(m.U8ByName("v300", 1), 44);
  EXPECT_EQ(m.Int8ByName("v200", 1), -56);
  EXPECT_EQ(m.Int16ByName("v70000", 1), 4464);
  EXPECT_EQ(m.U8ByName("bad", 200), 200);
  EXPECT_EQ(m.Int8ByName("absent", -3), -3);
}

TEST(StrMap, Float64ByName) {
  const StrMap m = {{"f", "1.5"},    {"e", "-2e3"},  {"lead", ".5"},   {"trail", "5."},  {"exp", "+1E-2"},
                    {"big", "1e400"}, {"tiny", "1e-400"}, {"inf", "inf"}, {"nan", "NaN"}, {"hex", "0x1p3"},
                    {"empty", ""},    {"sp", " 1"},   {"noexp", "1e"},  {"dot", "."},     {"us", "1_0"}};
  const std::pair<const char*, double> rows[] = {
      {"f", 1.5},   {"e", -2000},  {"lead", 0.5},   {"trail", 5},  {"exp", 0.01},
      {"big", -1},  {"tiny", 0},   {"inf", -1},     {"nan", -1},   {"hex", -1},
      {"empty", -1}, {"sp", -1},   {"noexp", -1},   {"dot", -1},   {"us", -1},
      {"absent", -1},
  };
  for (const auto& [key, want] : rows) {
    SCOPED_TRACE(key);
    EXPECT_DOUBLE_EQ(m.Float64ByName(key, -1), want);
  }
}

TEST(StrMap, UnixTimeByNameInLocalZone) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  const StrMap m = {{"unset", "-99999"}, {"zero", "0"}, {"t", "1700000000"}, {"bad", "1.5"}};
  const Time def = Time::FromUnix(42);
  EXPECT_EQ(m.UnixTimeByName("unset", def), def);
  EXPECT_EQ(m.UnixTimeByName("bad", def), def);
  EXPECT_EQ(m.UnixTimeByName("absent", def), def);
  Time zero = m.UnixTimeByName("zero", def);
  EXPECT_EQ(zero.Unix(), 0);
  EXPECT_TRUE(zero.Location().IsLocal());
  EXPECT_EQ(zero.Hour(), 8);
  EXPECT_EQ(m.UnixTimeByName("t", def).Unix(), 1700000000);
}

TEST(StrMap, StringByNameTellsEmptyFromAbsent) {
  const StrMap m = {{"e", ""}};
  EXPECT_EQ(m.StringByName("e", "def"), "");
  EXPECT_EQ(m.StringByName("x", "def"), "def");
}

TEST(StrMap, ExecReplaceIgnoresCaseAndExpandsTemplates) {
  const struct {
    const char* name;
    StrMap m;
    const char* in;
    const char* want;
  } rows[] = {
      {"case", {{"$name$", "Bob"}}, "hi $NAME$ and $Name$", "hi Bob and Bob"},
      {"literal metacharacters", {{"a.c", "x"}}, "abc a.c A.C", "abc x x"},
      {"dollar dollar", {{"cost", "$$5"}}, "cost", "$5"},
      {"whole match keeps case", {{"ab", "[$0|${0}]"}}, "xAbx", "x[Ab|Ab]x"},
      {"unknown group is empty", {{"ab", "<$1$x${y}>"}}, "ab", "<>"},
      {"bare dollar copied", {{"ab", "$-${"}}, "ab", "$-${"},
      {"unicode folding", {{"äbc", "1"}}, "ÄBC äbc", "1 1"},
      {"empty key between characters", {{"", "-"}}, "中a", "-中-a-"},
      {"no keys", {}, "same", "same"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.m.ExecReplace(r.in), r.want);
  }
}

TEST(StrMap, DeleteByKeylstCountsTheList) {
  StrMap m = {{"a", "1"}, {"b", "2"}};
  EXPECT_EQ(m.DeleteByKeylst({"a", "x", "y"}), 3);
  EXPECT_EQ(m, (StrMap{{"b", "2"}}));
  m.Reset();
  EXPECT_TRUE(m.empty());
  EXPECT_TRUE(NewStrMap().empty());
}

TEST(StrMap, TravelsInsideAnyAsItself) {
  std::any v = StrMap{{"k", "v"}};
  const StrMap* m = std::any_cast<StrMap>(&v);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->StringByName("k", ""), "v");
}

TEST(StrMapReads, RecordsTheKeysAskedOnThisThreadWhileItLives) {
  const StrMap m{{"addr", "x"}, {"n", "3"}};
  m.StringByName("before", "");
  StrMapReads outer;
  m.StringByName("addr", "");
  {
    StrMapReads inner;
    m.IntByName("n", 0);
    m.U8ByName("n", 0);
    m.Float64ByName("missing", 0);
    std::thread([&] { m.StringByName("other-thread", ""); }).join();
    EXPECT_EQ(inner.Keys(), (std::vector<std::string>{"n", "missing"}));
  }
  m.StringByName("after", "");
  m.URLEncode0WithKeys({"user", "addr"});
  EXPECT_EQ(outer.Keys(), (std::vector<std::string>{"addr", "n", "missing", "after", "user"}));
}

}  // namespace
}  // namespace corekit
