#include "corekit/jsonutil/json_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "corekit/error.h"
#include "corekit/time.h"

namespace jsonutil {
namespace {

using corekit::Args;

TEST(JSONBuilder, ObjectsFromKeyValueLists) {
  struct Case {
    const char* name;
    Args kvs;
    const char* want;
  } cases[] = {
      {"empty", {}, "{}"},
      {"number, flag, none", corekit::MakeArgs("a", 1, "b", true, "c", nullptr), R"({"a":1,"b":true,"c":null})"},
      {"non-text key skipped without a comma", corekit::MakeArgs(7, "v", "x", "y"), R"({"x":"y"})"},
      {"only non-text keys", corekit::MakeArgs(1, 2), "{}"},
      {"key written unchanged", corekit::MakeArgs("a\"b", 0), R"({"a"b":0})"},
      {"plain C++ texts as keys", Args{std::any("k"), std::any(std::string_view("v"))}, R"({"k":"v"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildJSONString(c.kvs), c.want);
  }
}

TEST(JSONBuilder, OddListThrowsAndWritesNothing) {
  JSONBuilder b = NewJSONBuilder();
  b.AddObject(corekit::MakeArgs("a", 1));
  try {
    b.AddObject(corekit::MakeArgs("a", 1, "b"));
    ADD_FAILURE() << "no failure";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "kv Pairs 长度必须是双数");
  }
  EXPECT_THROW(b.AddValues(corekit::MakeArgs("x")), std::logic_error);
  EXPECT_EQ(b.String(), R"({"a":1})");
}

TEST(JSONBuilder, ValueTexts) {
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  struct Case {
    const char* name;
    std::any v;
    std::string want;
  } cases[] = {
      {"none", std::any(), "null"},
      {"int64 min", std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"uint64 max", std::numeric_limits<uint64_t>::max(), "18446744073709551615"},
      {"int", -5, "-5"},
      {"int8", static_cast<int8_t>(-8), "-8"},
      {"uint8", static_cast<uint8_t>(200), "200"},
      {"double", 2.0, "2.000000"},
      {"double rounds", 1.0000005, "1.000001"},
      {"float", 0.1f, "0.100000"},
      {"NaN", std::nan(""), "NaN"},
      {"+Inf", std::numeric_limits<double>::infinity(), "+Inf"},
      {"-Inf", -std::numeric_limits<double>::infinity(), "-Inf"},
      {"escaped text", std::string("q\"b\\n\nt\x01"), "\"q\\\"b\\\\n\\nt\x01\""},
      {"UTF-8 kept", std::string("中"), "\"中\""},
      {"flag", false, "false"},
      {"zero time", corekit::Time(), "\"\""},
      {"time in its zone", corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC()), "\"2024-01-02 03:04:05\""},
      {"local time", corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::Local()), "\"2024-01-02 03:04:05\""},
      {"error by its text", corekit::NewError("a\"b"), "\"a\"b\""},
      {"unknown type", std::vector<int>{1}, "\"" + corekit::FormatValue(std::vector<int>{1}) + "\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToJSONValString(c.v), c.want);
  }
}

TEST(JSONBuilder, MemberByMemberAndCopyGuard) {
  JSONBuilder b;
  b.ObjectBegin();
  b.Add("id", std::string("7")).Spliter();
  b.Add("n", 3);
  b.ObjectEnd();
  b.AppendStr("\r\n");  // every byte builder operation is there
  EXPECT_EQ(b.String(), "{\"id\":\"7\",\"n\":3}\r\n");
  JSONBuilder copy = b;
  EXPECT_THROW(copy.Spliter(), std::logic_error);
}

}  // namespace
}  // namespace jsonutil
