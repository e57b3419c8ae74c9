#include "hux/goutils/utils/json_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace utils {
namespace {

TEST(UtilsJSONBuilder, MembersAndEscapedTexts) {
  JSONBuilder b = NewJSONBuilder();
  b.ObjectBegin();
  b.Add("id", std::string("7")).Spliter();
  b.Add("n", 3).Spliter();
  b.AddEscapeStr("msg", "中\"\n").Spliter();
  b.Add("raw", std::string("中"));
  b.ObjectEnd();
  EXPECT_EQ(b.String(), R"({"id":"7","n":3,"msg":"\u4E2D\"\n","raw":"中"})");
  EXPECT_EQ(b.Bytes(), b.String());
}

TEST(UtilsJSONBuilder, ObjectsFromLists) {
  EXPECT_EQ(BuildJSONString({}), "{}");
  const corekit::Args kvs = corekit::MakeArgs(1, "skip", "a", 1.5, "b", true, "c", nullptr);
  EXPECT_EQ(BuildJSONString(kvs), R"({"a":1.500000,"b":true,"c":null})");
  EXPECT_EQ(BuildJSONBytes(kvs), BuildJSONString(kvs));
  EXPECT_EQ(ToJSONValString(2.0), "2.000000");

  JSONBuilder b;
  b.AddValues(corekit::MakeArgs("x", "y")).AppendStr(";");
  EXPECT_THROW(b.AddValues(corekit::MakeArgs("x", "y", "z")), std::logic_error);
  EXPECT_EQ(b.String(), R"("x":"y";)");
  JSONBuilder copy = b;
  EXPECT_THROW(copy.AddEscapeStr("k", "v"), std::logic_error);
}

}  // namespace
}  // namespace utils
