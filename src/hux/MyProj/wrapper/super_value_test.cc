#include "hux/MyProj/wrapper/super_value.h"

#include <gtest/gtest.h>

#include "corekit/format.h"
#include "hux/MyProj/wrapper/package_setup.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/MyProj/wrapper/sv_testing.h"
#include "qvsvalue/value_cache.h"

namespace wrapper {
namespace {

TEST(SuperValueSetup, CountStartsAtTheKeptHandle) {
  SetupPackage();
  EXPECT_EQ(GetSuperValueStatus(), "objalive-cnt:1");
  {
    SuperValue a = NewSVObject();
    SuperValue same = a;  // the same handle
    SuperValue child = SV(R"({"x":1})").ValueByName("x");
    EXPECT_EQ(LiveHandleCount(), 3);
  }
  EXPECT_EQ(LiveHandleCount(), 1);
  EXPECT_EQ(corekit::Sprintf("%v", SV(R"({"a":[1,"é"]})")), R"({"a":[1,"é"]})");
  EXPECT_EQ(corekit::Sprintf("%v", SuperValue()), "<nil>");
}

TEST(SuperValueLookup, PathsWithIndexes) {
  SuperValue v = SV(R"({"a":[{"b":1},{"b":2}],"0":"zero","d.e":5,"":{"":7}})");
  EXPECT_EQ(v.ValueByPath("a.1.b").Int(), 2);
  EXPECT_EQ(v.ValueByPath("a.01.b").Int(), 2);
  for (const char* missing : {"a.-1.b", "a.2.b", "a.x.b", "a.+1.b", "a. 1.b", "a.1.0.b", "d.e"}) {
    SCOPED_TRACE(missing);
    EXPECT_FALSE(v.ValueByPath(missing));
    EXPECT_FALSE(v.ExistsByPath(missing));
  }
  EXPECT_EQ(v.ValueByName("0").String(), "zero");  // a key, not a position
  EXPECT_EQ(v.ValueByPathEx({"d.e"}).Int(), 5);
  EXPECT_EQ(v.ValueByPath(".").Int(), 7);  // two empty keys
  EXPECT_TRUE(v.Exists("a"));
  EXPECT_FALSE(v.Exists("b"));
  EXPECT_EQ(v.KeyNameByIndex(1), "0");
  EXPECT_EQ(v.KeyNameByIndex(9), "");
  EXPECT_EQ(v.ValueByName("a").KeyNameByIndex(0), "");
  EXPECT_EQ(v.Length(), 4);
  EXPECT_EQ(v.ValueByName("0").Count(), 0);
  EXPECT_TRUE(v.ValueByName("0").IsString());
  EXPECT_TRUE(v.ValueByName("a").IsArray());
  EXPECT_FALSE(GetValueByName(SuperValue(), "a"));

  SuperValue none = v.ValueByName("a").ValueByIndex(5);
  EXPECT_TRUE(none);  // a handle, holding no node
  EXPECT_EQ(none.Val(), nullptr);
  EXPECT_EQ(none.String(), "");
  EXPECT_EQ(v.ValueByIndex(1).String(), "zero");
}

TEST(SuperValueLookup, LookupsShareTheTree) {
  SuperValue v = SV(R"({"a":{"x":1},"b":2})");
  SuperValue a = v.ValueByName("a");
  a.SetKeyInt("x", 5);
  EXPECT_EQ(J(v), R"({"a":{"x":5},"b":2})");
  a.Clear();  // not a root: emptied in place
  EXPECT_EQ(J(v), R"({"a":{},"b":2})");
  EXPECT_EQ(a.Val(), nullptr);
  a.Clear();
}

TEST(SuperValueForce, ObjectsVersusArrays) {
  struct Case {
    const char* json;
    const char* path;
    bool array;
    const char* want;
  } cases[] = {
      {R"({"a":{"b":[1,2]}})", "a.b", false, R"({"a":{"b":{}}})"},
      {R"({"a":{"b":[1,2]}})", "a.b", true, R"({"a":{"b":[1,2]}})"},
      {R"({"a":{"b":{"c":1}}})", "a.b", true, R"({"a":{"b":[]}})"},
      {R"({"a":5})", "a.b", false, R"({"a":{"b":{}}})"},
      {R"({"a":[{"x":1}]})", "a.0.y", false, R"({"a":[{"x":1,"y":{}}]})"},
      {R"({"a":[{"x":1}]})", "a.3.y", false, R"({"a":[{"x":1},{"y":{}}]})"},
      {R"({"a":[{"x":1}]})", "a.-1.y", false, R"({"a":{"-1":{"y":{}}}})"},
      {"{}", "p.q.r", true, R"({"p":{"q":{"r":[]}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " on " + c.json);
    SuperValue v = SV(c.json);
    SuperValue got = c.array ? v.ForceArrayByPath(c.path) : v.ForceByPath(c.path);
    EXPECT_EQ(J(v), c.want);
    EXPECT_EQ(got.IsArray(), c.array);
  }
  SuperValue v = NewSVObject();
  v.ForceByName("a.b").SetKeyInt("c", 1);
  EXPECT_EQ(J(v), R"({"a":{"b":{"c":1}}})");
}

TEST(SuperValueConstruct, FromBuffersAndValues) {
  auto [arr, err] = NewSVFromBuf("[1,2]");
  ASSERT_FALSE(err);
  EXPECT_TRUE(arr.IsArray());
  EXPECT_FALSE(arr.UseCache());
  for (const char* bad : {"{", ""}) {
    SCOPED_TRACE(bad);
    auto [none, e] = NewSVFromBuf(bad);
    EXPECT_FALSE(none);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.Error().rfind("解析在数据", 0), 0u) << e.Error();
  }
  EXPECT_EQ(J(NewSVObjectFromBufIfErrThenNewCache("{", false)), "{}");

  auto [bad, e] = NewSVFrom(std::any(int32_t{5}), false);
  EXPECT_FALSE(bad);
  EXPECT_EQ(e.Error(), "未知的数据:5");
  auto [parsed, e2] = NewSVFrom(std::string(R"({"a":1})"), false);
  EXPECT_EQ(J(parsed), R"({"a":1})");
  auto [same, e3] = NewSVFrom(parsed, false);
  EXPECT_TRUE(same == parsed);
  auto [copy, e4] = NewSVFrom(parsed, true);
  EXPECT_FALSE(copy == parsed);
  EXPECT_TRUE(copy.UseCache());
  copy.SetKeyInt("a", 2);
  EXPECT_EQ(J(parsed), R"({"a":1})");
  auto [nullHandle, e5] = NewSVFrom(SuperValue(), false);
  EXPECT_FALSE(nullHandle);
  EXPECT_FALSE(e5);
  EXPECT_FALSE(CloneFrom(SuperValue()));

  auto [missing, fe] = NewSVFromFile("/nonexistent/x.json");
  EXPECT_FALSE(missing);
  EXPECT_NE(fe.Error().find("No such file"), std::string::npos) << fe.Error();
}

TEST(SuperValueRelease, PooledTreeGoesBackToThePool) {
  SuperValue v = NewSVObjectCache(true);
  EXPECT_TRUE(v.UseCache());
  qvsvalue::ValueCache* arena = v.Val()->ValueCache();
  ASSERT_NE(arena, nullptr);
  v.ForceByPath("a.b").SetKeyString("c", "a text longer than fifteen bytes");
  SuperValue inner = v.ValueByPath("a.b");
  v.Clear();
  EXPECT_EQ(v.Val(), nullptr);
  v.Clear();
  inner = SuperValue();  // the last handle over the tree: the arena returns
  SuperValue next = NewSVObjectCache(true);
  EXPECT_EQ(next.Val()->ValueCache(), arena);
  next.Clear();

  // A pooled tree whose handles all go away is released without Clear.
  {
    SuperValue forgotten = NewSVArrayCache(true);
    forgotten.ArrayAppendValue(int64_t{1});
  }
  SuperValue clone = SV(R"({"a":[1,2]})").Clone();
  EXPECT_TRUE(clone.UseCache());
  EXPECT_NE(clone.Val()->ValueCache(), nullptr);
  EXPECT_EQ(J(clone), R"({"a":[1,2]})");
}

struct Reloader : corekit::Object, IReloadConf, IFillJsonStatus {
  corekit::Error ReloadConf(const SuperValue& conf) override {
    seen = conf.StringByName("id", "");
    return corekit::NewError("again");
  }
  bool FillJsonStatus(const SuperValue& target, const corekit::Args& args) override {
    target.Val()->SetKeyInt("n", static_cast<int64_t>(args.size()));
    return true;
  }
  std::string seen;
};

TEST(SuperValuePlugins, ProbesAndArguments) {
  Reloader r;
  corekit::Object plain;
  auto [offered, err] = TryReloadConf(&r, SV(R"({"id":"p1"})"));
  EXPECT_TRUE(offered);
  EXPECT_EQ(err.Error(), "again");
  EXPECT_EQ(r.seen, "p1");
  auto [none, noErr] = TryReloadConf(&plain, SuperValue());
  EXPECT_FALSE(none);
  EXPECT_FALSE(noErr);
  SuperValue status = NewSVObject();
  EXPECT_TRUE(TryFillJsonStatus(&r, status, corekit::MakeArgs(1, 2)));
  EXPECT_EQ(J(status), R"({"n":2})");
  EXPECT_FALSE(TryFillJsonStatus(&plain, status, {}));

  EXPECT_TRUE(GetSVFromArgs(corekit::MakeArgs(status, 1)) == status);
  EXPECT_FALSE(GetSVFromArgs(corekit::MakeArgs(1, status)));
  EXPECT_FALSE(GetSVFromArgs({}));
}

}  // namespace
}  // namespace wrapper
