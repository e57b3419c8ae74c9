// Copying, merging and comparing trees.
#include <gtest/gtest.h>

#include <cmath>

#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

struct MergeRow {
  const char* name;
  const char* dst;
  const char* src;
  int answer;  // -1: no callback
  const char* want;
  const char* asked;
};

TEST(MergeWith, Table) {
  const MergeRow rows[] = {
      {"scalars pair up", R"({"a":1})", R"({"a":2})", -1, R"({"a":[1,2]})", ""},
      {"replace", R"({"a":1})", R"({"a":2})", kMergeReplace, R"({"a":2})", "a;"},
      {"keep", R"({"a":1})", R"({"a":2})", 0, R"({"a":1})", "a;"},
      {"nested", R"({"a":{"x":1},"b":1})", R"({"a":{"y":2},"c":3})", kMergeMerge, R"({"a":{"x":1,"y":2},"b":1,"c":3})",
       "a;"},
      {"paths", R"({"a":{"x":1},"b":{"y":1}})", R"({"a":{"x":2},"b":{"y":2}})", kMergeMerge,
       R"({"a":{"x":[1,2]},"b":{"y":[1,2]}})", "a;a/x;b;b/y;"},
      {"arrays", "[1,2]", "[2,3,3]", -1, "[1,2,3,3]", ""},
      {"object with array", R"({"a":1})", "[1]", -1, R"({"a":1})", ""},
      {"strings", R"("a")", R"("b")", -1, R"("a")", ""},
      {"constant member", R"({"t":true})", R"({"t":false})", -1, R"({"t":[true,false]})", ""},
      {"array takes integer keys", R"({"a":[1,2]})", R"({"a":{"1":{"z":1}}})", -1, R"({"a":[1,[2,{"z":1}]]})", ""},
      {"array turns object", R"({"a":[1,2]})", R"({"a":{"k":1}})", -1, R"({"a":{"k":1}})", ""},
  };
  for (const MergeRow& row : rows) {
    SCOPED_TRACE(row.name);
    NodeRef d = Parse(row.dst);
    NodeRef s = Parse(row.src);
    std::string asked;
    MergeFunc fn;
    if (row.answer >= 0) {
      fn = [&](std::string_view path, QvValue*, QvValue*) {
        asked += std::string(path) + ";";
        return static_cast<MergeOp>(row.answer);
      };
    }
    d->MergeWith(s.get(), fn);
    EXPECT_EQ(Compact(d.get()), row.want);
    EXPECT_EQ(asked, row.asked);
    d->MergeWith(nullptr, fn);
  }
}

TEST(MergeWith, ReplaceAndPairAreSeenByOtherHolders) {
  NodeRef d = Parse(R"({"a":1,"b":2})");
  NodeRef other = NewValue(kArray);
  other->SetIndexValue(0, d->ValueByName("a"));
  other->SetIndexValue(1, d->ValueByName("b"));
  d->MergeWith(Parse(R"({"a":5,"b":6})").get(),
               [](std::string_view path, QvValue*, QvValue*) { return path == "a" ? kMergeReplace : kMergeMerge; });
  EXPECT_EQ(Compact(d.get()), R"({"a":5,"b":[2,6]})");
  EXPECT_EQ(Compact(other.get()), R"([null,[2,6]])");
}

TEST(Equal, Table) {
  struct Row {
    const char* a;
    const char* b;
    bool want;
  } rows[] = {
      {"[1]", "[1,2]", false},
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})", false},
      {R"({"a":1,"b":[true]})", R"({"a":1.0,"b":[true]})", true},
      {"1", "1.0", true},
      {R"("ABC")", R"("abc")", false},
      {"null", "null", true},
      {"true", "false", false},
      {"NaN", "NaN", true},
      {R"("/Date(1000)/")", R"("/Date(1000)/")", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    EXPECT_EQ(Parse(row.a)->Equal(Parse(row.b).get()), row.want);
  }
  NodeRef raw = NewValue(kString);
  raw->SetRawString("abc");
  EXPECT_TRUE(Parse(R"("ABC")")->Equal(raw.get()));
  NodeRef dt = Parse(R"("/Date(1000)/")");
  NodeRef ns = NewValue(kInt);
  ns->SetInt(1000000000);
  EXPECT_FALSE(dt->Equal(ns.get()));
  NodeRef nan = NewValue(kFloat64);
  nan->SetDouble(NAN);
  NodeRef nan2 = NewValue(kInt);
  EXPECT_FALSE(nan->Equal(nan2.get()));
  EXPECT_FALSE(nan->Equal(nullptr));
}

TEST(Clone, DeepCopiesShareNothingMutable) {
  NodeRef src = Parse(R"({"a":[1,{"b":"a text longer than fifteen bytes"}],"t":true})");
  for (bool arena : {false, true}) {
    SCOPED_TRACE(arena);
    NodeRef c = src->Clone(arena);
    EXPECT_EQ(c->ValueCache() != nullptr, arena);
    EXPECT_TRUE(c->Equal(src.get()));
    EXPECT_EQ(c->ValueByName("t"), SharedConstant(kTrue));
    c->ValueByPath(Names{"a", "1"})->SetKeyInt("b", 2);
    EXPECT_EQ(src->StringByPath("", Names{"a", "1", "b"}), "a text longer than fifteen bytes");
    FreeValue(c.get());
  }
  NodeRef b = NewValue(kBinary);
  b->SetBinary(std::string(12, 'x'), true);
  b->SetBinType(kBinObjectId);
  NodeRef bc = b->Clone(false);
  EXPECT_EQ(bc->Binary(), b->Binary());
  EXPECT_EQ(bc->ExtType(), kBinObjectId);
  EXPECT_EQ(SharedConstant(kInf)->Clone(true).get(), SharedConstant(kInf));
}

// A copy out of an arena tree or of a sharing read stays valid after the
// arena is released and the input is gone.
TEST(Clone, CopiesOutliveTheirSource) {
  std::string text = R"({"key longer than fifteen":"value longer than fifteen"})";
  auto [shared, err] = NewValueFromJson(text, true, true);
  ASSERT_FALSE(err);
  NodeRef copy = shared->Clone(false);
  NodeRef target = NewValue(kObject);
  target->CopyFrom(shared.get(), nullptr);
  NodeRef added = NewValue(kObject);
  added->AddFrom(shared.get(), nullptr);
  FreeValue(shared.get());
  text.assign(text.size(), '#');
  for (const NodeRef& v : {copy, target, added}) {
    EXPECT_EQ(Compact(v.get()), R"({"key longer than fifteen":"value longer than fifteen"})");
  }
}

TEST(CopyFrom, SelfAndKinds) {
  NodeRef v = Parse(R"({"a":1,"b":[2]})");
  v->CopyFrom(v.get(), nullptr);
  EXPECT_EQ(Compact(v.get()), R"({"a":1,"b":[2]})");
  v->CopyFrom(v->ValueByName("b"), nullptr);
  EXPECT_EQ(Compact(v.get()), "[2]");
  NodeRef s = NewValue(kObject);
  s->CopyFrom(Parse(R"("text")").get(), nullptr);
  EXPECT_EQ(Compact(s.get()), R"("text")");
  SharedConstant(kNull)->CopyFrom(v.get(), nullptr);
  EXPECT_EQ(SharedConstant(kNull)->Type(), kNull);
}

TEST(AddFrom, AppendsWithoutLookingForKeys) {
  NodeRef v = Parse(R"({"a":1})");
  v->AddFrom(Parse(R"({"a":2,"b":3})").get(), nullptr);
  EXPECT_EQ(Compact(v.get()), R"({"a":1,"a":2,"b":3})");
  v->AddFrom(v.get(), nullptr);
  EXPECT_EQ(v->Count(), 6);
  NodeRef arr = Parse("[1]");
  arr->AddFrom(Parse("[2,3]").get(), nullptr);
  EXPECT_EQ(Compact(arr.get()), "[1,2,3]");
  arr->AddFrom(Parse(R"({"x":1})").get(), nullptr);
  EXPECT_EQ(Compact(arr.get()), "[1,2,3]");
}

}  // namespace
}  // namespace qvsvalue
