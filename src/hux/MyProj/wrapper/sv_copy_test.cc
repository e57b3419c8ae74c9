#include <gtest/gtest.h>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"
#include "qvsvalue/value_cache.h"

namespace wrapper {
namespace {

TEST(SuperValueCopy, CopyFromRules) {
  struct Case {
    const char* src;
    const char* dst;
    const char* want;
    int64_t n;
  } cases[] = {
      {"[1,2]", R"({"a":0})", "[1,2]", 2},
      {"[1,2]", "[9,9,9]", "[1,2]", 2},
      {R"({"a":1,"b":{"c":2}})", R"({"a":0,"z":3})", R"({"a":1,"z":3,"b":{"c":2}})", 2},
      {"5", R"({"a":0})", R"({"a":0})", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.src) + " into " + c.dst);
    SuperValue dst = SV(c.dst);
    SuperValue src = SV(c.src);
    EXPECT_EQ(dst.CopyFrom(src), c.n);
    EXPECT_EQ(J(dst), c.want);
    if (src.IsObject()) {
      src.ValueByName("b").SetKeyInt("c", 7);  // a copy, not a link
      EXPECT_EQ(J(dst), c.want);
    }
  }
  SuperValue self = SV(R"({"l":[1,2],"x":0})");
  self.CopyFrom(self.ValueByName("l"));  // the source hangs below the receiver
  EXPECT_EQ(J(self), "[1,2]");
}

// Copies land in the receiver's arena or in counted nodes, never in an
// arena of their own: releasing the receiver frees them (checked by the
// leak checker), and a pooled receiver keeps them in its own arena.
TEST(SuperValueCopy, CopiesBelongToTheReceiver) {
  SuperValue src = SV(R"({"a":{"b":"a text longer than fifteen bytes"},"l":[1,[2]]})");
  SuperValue pooled = NewSVObjectCache(true);
  qvsvalue::ValueCache* arena = pooled.Val()->ValueCache();
  const size_t before = arena->Count();
  pooled.CopyFrom(src);
  EXPECT_GT(arena->Count(), before);
  EXPECT_EQ(pooled.CopyFromIfNotExists(SV(R"({"a":0,"n":{"m":1}})")), 1);
  EXPECT_EQ(J(pooled), R"({"a":{"b":"a text longer than fifteen bytes"},"l":[1,[2]],"n":{"m":1}})");
  pooled.Clear();

  SuperValue member = SV(R"({"m":{}})").ValueByName("m");
  member.CopyFromCache(src, true);
  member.CopyFromIfNotExists(SV(R"({"z":[1]})"));
  EXPECT_EQ(member.Length(), 3);
}

TEST(SuperValueCopy, RefsAndIfNotExists) {
  SuperValue src = SV(R"({"b":{"c":2}})");
  SuperValue dst = NewSVObject();
  EXPECT_EQ(dst.CopyFromRef(src), 1);
  src.ValueByName("b").SetKeyInt("c", 3);
  EXPECT_EQ(J(dst), R"({"b":{"c":3}})");
  EXPECT_EQ(dst.CopyFromRef(SuperValue()), 0);
  SuperValue last = NewSVObject();
  last.CopyFromRef(SV("[1,2]"));
  EXPECT_EQ(J(last), R"({"":2})");

  SuperValue d = SV(R"({"a":0})");
  EXPECT_EQ(d.CopyFromIfNotExists(SV(R"({"a":1,"b":2})")), 1);
  EXPECT_EQ(J(d), R"({"a":0,"b":2})");
}

TEST(SuperValueCopy, TextMaps) {
  SuperValue v = NewSVObject();
  EXPECT_EQ(v.CopyFromURLString("a=1&b=x%20y&=z&c&d=%zz&b=x+z"), 5);
  EXPECT_EQ(J(v), R"({"a":"1","b":"x z","c":"","d":""})");
  EXPECT_EQ(NewSVObject().CopyFromURLString(""), 0);
  EXPECT_EQ(v.CopyFromStrMap(corekit::StrMap{{"e", "5"}}), 1);
  EXPECT_EQ(v.StringByName("e", ""), "5");

  corekit::StrMap m;
  EXPECT_EQ(SV(R"({"a":1,"b":[1,2]})").Write2StrMap(m), 0);
  EXPECT_EQ(m["a"], "1");
  EXPECT_EQ(m["b"], "[\r\n  1,\r\n  2\r\n]");
  corekit::StrMap u;
  SV2StrMap(u, SV(R"("a=1&b=2")"));
  EXPECT_EQ(u.size(), 2u);
  EXPECT_EQ(u["b"], "2");
  corekit::StrMap none;
  SV2StrMap(none, SV("[1]"));
  SV2StrMap(none, SuperValue());
  EXPECT_TRUE(none.empty());
}

TEST(SuperValueCopy, ParsingIntoAHandle) {
  SuperValue root = SV(R"({"m":[5]})");
  SuperValue m = root.ValueByName("m");
  EXPECT_FALSE(m.JsonParserFromByte(R"({"x":1})"));
  EXPECT_EQ(J(root), R"({"m":{"x":1}})");
  EXPECT_TRUE(m.JsonParserFromByte2("{x", false, false));
  EXPECT_EQ(J(root), R"({"m":{"x":1}})");
  std::string text = R"(["a long text that is not escaped"])";
  EXPECT_FALSE(m.JsonParserFromByte(text));
  text.assign(text.size(), ' ');  // the handle does not refer to the input
  EXPECT_EQ(J(root), R"({"m":["a long text that is not escaped"]})");
  EXPECT_TRUE(m.JsonParserFromFile("/nonexistent/f.json"));
}

TEST(SuperValueCopy, Merge) {
  SuperValue dst = SV(R"({"a":{"x":1},"b":1,"l":[1]})");
  dst.Merge(SV(R"({"b":3,"l":[2],"a":{"y":2},"n":0})"));
  EXPECT_EQ(J(dst), R"({"a":{"x":1,"y":2},"b":3,"l":[2],"n":0})");
  SuperValue arr = SV("[1]");
  arr.Merge(SV(R"({"a":1})"));
  EXPECT_EQ(J(arr), "[1]");
  SuperValue num = SV("1");
  num.Merge(SV("2"));
  EXPECT_EQ(J(num), "1");

  std::vector<std::string> paths;
  SuperValue d2 = SV(R"({"a":{"x":1},"k":1})");
  d2.MergeWith(SV(R"({"a":{"x":2},"k":5})"), [&](std::string_view path, const SuperValue& d, const SuperValue& s) {
    paths.push_back(std::string(path) + "=" + d.String() + "/" + s.String());
    return path == "k" ? qvsvalue::kMergeReplace : qvsvalue::kMergeMerge;
  });
  EXPECT_EQ(paths, (std::vector<std::string>{"a=" + SV(R"({"x":1})").String() + "/" + SV(R"({"x":2})").String(),
                                              "a/x=1/2", "k=1/5"}));
  EXPECT_EQ(J(d2), R"({"a":{"x":[1,2]},"k":5})");
}

}  // namespace
}  // namespace wrapper
