#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "qvsvalue/codec_testing.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {
namespace {

std::string ReadYaml(std::string_view text) {
  NodeRef v = NewValue(kObject);
  corekit::Error err = v->LoadFromYaml(text);
  EXPECT_FALSE(err) << err.Error();
  return Describe(v.get());
}

TEST(YamlReader, Documents) {
  struct Row {
    const char* name;
    const char* yaml;
    const char* want;
  } rows[] = {
      {"mapping, list and nested map", "name: x\nlist:\n  - a\n  - b\nmap:\n  k: 1\n",
       R"({"name":"x","list":["a","b"],"map":{"k":f64(1)}})"},
      {"scalars", "a: 1\nb: 'x'\nc: [1, 2]\nd: True\ne: true\nf: false\ng: -2.5e1\nh: {x: 1}\n",
       R"({"a":f64(1),"b":"'x'","c":"","d":"True","e":true,"f":false,"g":f64(-25),"h":""})"},
      {"list of mappings", "- name: a\n  age: 1\n- name: b\n", R"([{"name":"a","age":f64(1)},{"name":"b"}])"},
      {"list item key without value", "- k:\n", R"([{"k":null}])"},
      {"anchor and merge", "defaults: &d\n  adapter: x\ndev:\n  <<: *d\n  host: y\n",
       R"({"defaults":{"adapter":"x"},"dev":{"adapter":"x","host":"y"}})"},
      {"key before merge stays first", "d: &d\n  a: 1\n  b: 2\ne:\n  a: 0\n  <<: *d\n  b: 3\n",
       R"({"d":{"a":f64(1),"b":f64(2)},"e":{"a":f64(0),"a":f64(1),"b":f64(3)}})"},
      {"merge of an unknown anchor is a key", "a:\n  <<: *nope\n", R"({"a":{"<<":"*nope"}})"},
      {"repeated key takes the later value", "k: 1\nj: 0\nk: 2\n", R"({"k":f64(2),"j":f64(0)})"},
      {"repeated key of another kind", "k:\n  x: 1\nk: 2\n", R"({"k":f64(2)})"},
      {"trailing comment", "k: a # note\nj: a#b\n#whole line\n", R"({"k":"a","j":"a#b"})"},
      {"short and blank lines skipped", "a: 1\nx\n   \n  \r\nb: 2\n", R"({"a":f64(1),"b":f64(2)})"},
      {"leading whitespace, CRLF", "\n\t \r\na: 1\r\nb: 2\r\n", R"({"a":f64(1),"b":f64(2)})"},
      {"top-level list", "- a\n- 1\n", R"(["a",f64(1)])"},
      {"list under a scalar joins it", "a: x\n  - y\n", R"({"a":"x y"})"},
      {"deeper word under a scalar", "a: hello\n  world\n", R"({"a":{"world":{}}})"},
      {"deeper empty key under a scalar", "a: x\n  : y\n", R"({"a":"x :y"})"},
      {"alias copies the anchored node", "a: &x\n  k: v\nb: *x\nc:\n  - *x\n",
       R"({"a":{"k":"v"},"b":{"k":"v"},"c":[{"k":"v"}]})"},
      {"alias of an unknown anchor is text", "a: *nope\nb:\n  - *nope\n", R"({"a":"*nope","b":["*nope"]})"},
      {"anchor with a value", "a: &x 5\nb: *x\n", R"({"a":f64(5),"b":f64(5)})"},
      {"anchor in a list item", "- &x 7\n- *x\n", R"([f64(7),f64(7)])"},
      {"second anchor is plain text", "- &x &y 7\n", R"(["&y 7"])"},
      {"redefined anchor points to the newer node", "a: &x 1\nb: &x 2\nc: *x\n", R"({"a":f64(1),"b":f64(2),"c":f64(2)})"},
      {"empty list item", "- \n- a\n", R"([[],"a"])"},
      {"a lone dash is a short line", "- a\n-\n- b\n", R"(["a","b"])"},
      {"nested lists", "a:\n  - b\n  -\n    - c\n", R"({"a":["b",["c"]]})"},
      {"decimal key under a list", "- a\n- b\n1: c\n", R"(["a","c"])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ReadYaml(row.yaml), row.want);
  }
}

TEST(YamlReader, NodeKinds) {
  NodeRef v = NewValue(kObject);
  ASSERT_FALSE(v->LoadFromYaml("t: true\nn: 3\n"));
  // Flags are the tree's own nodes, numbers 64-bit floats.
  EXPECT_EQ(v->ValueByName("t")->Type(), kTrue);
  EXPECT_FALSE(v->ValueByName("t")->ReadOnly());
  EXPECT_EQ(v->ValueByName("n")->Type(), kFloat64);
}

TEST(YamlReader, Errors) {
  struct Row {
    const char* name;
    const char* yaml;
    const char* want;
    const char* kept;  // what the lines before the failing one built
  } rows[] = {
      {"list text right after the dash", "- a\n-b\n", "无效的Yaml格式：b", R"(["a"])"},
      {"list item with an empty key", "- : x\n", "无效的Yaml格式： : x", R"([""])"},
      {"merge without value", "a: 1\n<<:\n", "无效的Yaml格式：<<:", R"({"a":f64(1)})"},
      {"deeper merge without value", "a:\n  <<\n", "无效的Yaml格式：<<", R"({"a":{}})"},
      {"line without a key", "a: 1\nbb\n", "无效的Yaml格式：bb", R"({"a":f64(1)})"},
      {"shallower key under a list", "- x\n  - y\n k: 1\n", "无效的Yaml格式：k: 1", R"(["x y"])"},
      {"deeper empty key under a container", "a:\n  k: 1\n  : y\n", "无效的Yaml格式：: y", R"({"a":{"k":f64(1)}})"},
      {"shallower line without a key", "a:\n  b:\n    c: 1\n  d\n", "无效的Yaml格式：d", R"({"a":{"b":{"c":f64(1)}}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    NodeRef v = NewValue(kObject);
    corekit::Error err = v->LoadFromYaml(row.yaml);
    EXPECT_EQ(err.Error(), row.want);
    EXPECT_EQ(Describe(v.get()), row.kept);
  }
}

TEST(YamlReader, EmptyTextClearsTheNode) {
  NodeRef v = NewValue(kObject);
  v->SetKeyString("old", "x");
  EXPECT_FALSE(v->LoadFromYaml(" \r\n\t"));
  EXPECT_EQ(v->Count(), 0);
  EXPECT_FALSE(SharedConstant(kNull)->LoadFromYaml("a: 1"));
  EXPECT_EQ(SharedConstant(kNull)->Type(), kNull);
}

// Indentation one blank deeper per line, count lines.
std::string Staircase(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += std::string(i, ' ') + "k:\n";
  return text;
}

TEST(YamlReader, NestingIsCapped) {
  NodeRef v = NewValue(kObject);
  EXPECT_FALSE(v->LoadFromYaml(Staircase(1000)));
  corekit::Error err = v->LoadFromYaml(Staircase(1001));
  EXPECT_EQ(err.Error(), "无效的Yaml格式：k:");
}

TEST(YamlReader, AliasCopiesAreCapped) {
  // Each anchor holds two copies of the one before: 2^n nodes from n
  // lines unless copies are bounded.
  std::string text = "a0: &a0 x\n";
  for (int i = 1; i <= 40; i++) {
    const std::string prev = "*a" + std::to_string(i - 1);
    text += "a" + std::to_string(i) + ": &a" + std::to_string(i) + "\n  l: " + prev + "\n  r: " + prev + "\n";
  }
  NodeRef v = NewValue(kObject);
  corekit::Error err = v->LoadFromYaml(text);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.Error().rfind("无效的Yaml格式：", 0), 0u);

  // An alias inside the anchored chain would nest it past the depth cap.
  std::string chain = "a: &x\n";
  for (int i = 1; i < 600; i++) chain += std::string(2 * i, ' ') + "c:\n";
  chain += std::string(1200, ' ') + "d: *x\n";
  NodeRef d = NewValue(kObject);
  EXPECT_EQ(d->LoadFromYaml(chain).Error(), "无效的Yaml格式：d: *x");
}

TEST(YamlReader, ArenaTarget) {
  NodeRef v = NewCacheValue(kObject);
  ValueCache* arena = v->ValueCache();
  ASSERT_NE(arena, nullptr);
  ASSERT_FALSE(v->LoadFromYaml("a: &x\n  k: v\nb: *x\nc:\n  - 1\n  - <<\n"));
  EXPECT_EQ(Describe(v.get()), R"({"a":{"k":"v"},"b":{"k":"v"},"c":[f64(1),"<<"]})");
  EXPECT_GT(arena->Count(), 1u);
  FreeValue(v.get());
}

TEST(YamlReader, ConcurrentLoadsKeepTheirAnchors) {
  std::vector<std::thread> threads;
  std::vector<std::string> got(4);
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([t, &got] {
      for (int i = 0; i < 50; i++) {
        const std::string text = "a: &x " + std::to_string(t) + "\nb: *x\n";
        NodeRef v = NewValue(kObject);
        if (v->LoadFromYaml(text)) return;
        got[t] = Describe(v.get());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 4; t++) {
    EXPECT_EQ(got[t], "{\"a\":f64(" + std::to_string(t) + "),\"b\":f64(" + std::to_string(t) + ")}");
  }
  // An anchor of an earlier load is gone.
  EXPECT_EQ(ReadYaml("b: *x\n"), R"({"b":"*x"})");
}

}  // namespace
}  // namespace qvsvalue
