/*
 * Checks value nodes through their public calls: the shared constants, lookups, keyed and indexed
 * writes, path creation, shared ownership, clearing and loading JSON in place. Most tests parse a
 * small JSON text, change the tree and compare its compact text, so one comparison covers kinds,
 * order and content. Pointer comparisons are added where it matters whether a node was reused,
 * replaced or shared.
 */
#include "qvsvalue/qv_value.h"

#include <gtest/gtest.h>

#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

TEST(QvValue, SharedConstants) {
  for (ValueType k : {kNull, kTrue, kFalse, kNaN, kInf}) {
    SCOPED_TRACE(static_cast<int>(k));
    NodeRef c = NewValue(k);
    EXPECT_EQ(c.get(), SharedConstant(k));
    EXPECT_EQ(NewCacheValue(k).get(), c.get());
    EXPECT_TRUE(c->ReadOnly());
    c->Reset(kInt);
    c->SetInt(5);
    c->SetString("x");
    // The argument differs from the constant's own value, false for kTrue and true for the rest,
    // so a write that got through would show in the kind.
    c->SetBool(k != kTrue);
    EXPECT_EQ(c->Type(), k);
  }
  EXPECT_FALSE(NewValue(kObject)->ReadOnly());
  NodeRef own = NewValue(kInt);
  // SetBool turns the node itself into a kTrue node and does not link the constant, so it stays
  // writable.
  own->SetBool(true);
  EXPECT_EQ(own->Type(), kTrue);
  EXPECT_FALSE(own->ReadOnly());
}

TEST(QvValue, LookupByNameIndexAndPath) {
  NodeRef v = Parse(R"({"a":[{"b":1},{"b":2}],"0":"zero","a":"second"})");
  EXPECT_EQ(v->Count(), 3);
  EXPECT_EQ(v->ValueByName("0")->String(), "zero");
  EXPECT_EQ(v->ValueByPath(Names{"a", "1", "b"})->Int(), 2);
  // Leading zeros are accepted, so "01" reads as index 1; the signs, spaces and fractions below
  // are not.
  EXPECT_EQ(v->ValueByPath(Names{"a", "01", "b"})->Int(), 2);
  for (std::string_view bad : {"-1", "2", "x", "1.0", "+1", " 1"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(v->ValueByPath(Names{"a", bad, "b"}), nullptr);
  }
  // With no names to follow, the walk ends where it began.
  EXPECT_EQ(v->ValueByPath(Names{}), v.get());
  EXPECT_EQ(v->KeyNameByIndex(1), "0");
  EXPECT_EQ(v->KeyNameByIndex(3), "");
  auto [key, node] = v->Items(2);
  EXPECT_EQ(key, "a");
  EXPECT_EQ(node->String(), "second");
  EXPECT_EQ(v->Items(-1).second, nullptr);
  EXPECT_EQ(v->ValueByName("a")->Items(1).first, "");
  std::string keys;
  v->Visit([&](std::string_view k, QvValue*) {
    keys += std::string(k) + ";";
    // After "a;" the length is 2 and the visit goes on; after "a;0;" it is 4, so the third member
    // is not reached.
    return keys.size() < 4;
  });
  EXPECT_EQ(keys, "a;0;");
}

TEST(QvValue, RepeatedKeyFirstWinsAndRemoveTakesTheFirst) {
  NodeRef v = Parse(R"({"a":1,"a":2})");
  EXPECT_EQ(v->ValueByName("a")->Int(), 1);
  // Only the first "a" goes, which lets the second one show through in the next lookup.
  v->RemoveKey("a");
  EXPECT_EQ(v->Count(), 1);
  EXPECT_EQ(v->ValueByName("a")->Int(), 2);
  NodeRef taken = v->ExtractValue("a");
  EXPECT_EQ(taken->Int(), 2);
  EXPECT_EQ(v->Count(), 0);
  EXPECT_FALSE(v->ExtractValue("a"));
}

TEST(QvValue, SetKeyValueOnArrays) {
  struct Row {
    const char* key;
    const char* want;
  } rows[] = {
      {"1", R"([1,"n",3])"}, {"x", R"({"x":"n"})"}, {"-1", R"({"-1":"n"})"},
      {"-5", R"([1,2,3,"n"])"}, {"7", R"([1,2,3,"n"])"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    NodeRef v = Parse("[1,2,3]");
    NodeRef n = NewValue(kString);
    n->SetString("n");
    v->SetKeyValue(row.key, n.get());
    EXPECT_EQ(Compact(v.get()), row.want);
  }
}

TEST(QvValue, SetKeyCachedReusesOrReplaces) {
  NodeRef v = Parse(R"({"a":"text","t":true})");
  QvValue* a = v->ValueByName("a");
  NodeRef got = v->SetKey("a", kInt);
  // Same address: the string node was reset in place to an int, and the reset set its value to 0.
  EXPECT_EQ(got.get(), a);
  EXPECT_EQ(a->Type(), kInt);
  EXPECT_EQ(a->Int(), 0);
  NodeRef obj = v->SetKey("t", kObject);
  // Changing a member that was true must neither hand out the constant nor alter it.
  EXPECT_NE(obj.get(), SharedConstant(kTrue));
  EXPECT_EQ(Compact(v.get()), R"({"a":0,"t":{}})");
  EXPECT_EQ(SharedConstant(kTrue)->Type(), kTrue);
  v->SetKey("new", kArray)->Append(kInt)->SetInt(4);
  EXPECT_EQ(Compact(v.get()), R"({"a":0,"t":{},"new":[4]})");
}

TEST(QvValue, IndexedCreation) {
  NodeRef v = Parse("[true,null,1]");
  v->SetIndexCached(0, kFalse, nullptr);
  // The element ends up as the shared false because it was the shared true before; an own node
  // would have been reset in place.
  EXPECT_EQ(v->ValueByIndex(0), SharedConstant(kFalse));
  v->SetIndexCached(1, kInt, nullptr)->SetInt(9);
  v->SetIndexCached(2, kString, nullptr)->SetString("s");
  v->SetIndexCached(-4, kNull, nullptr);
  EXPECT_EQ(Compact(v.get()), R"([false,9,"s",null])");
  // An appended null is a node of its own, not the shared constant, so it can still be written.
  EXPECT_FALSE(v->ValueByIndex(3)->ReadOnly());

  NodeRef s = NewValue(kString);
  // Append turns the string into an array, giving [1]. Index -3 is then raised to 0, giving
  // [true,1], and "mid" goes in at 1.
  s->Append(kInt)->SetInt(1);
  s->InsertValue(-3, kTrue);
  s->InsertValue(1, kString)->SetString("mid");
  EXPECT_EQ(Compact(s.get()), R"([true,"mid",1])");
  s->RemoveIndex(1);
  // Out of range, so nothing is removed.
  s->RemoveIndex(7);
  EXPECT_EQ(Compact(s.get()), "[true,1]");
  NodeRef o = Parse(R"({"a":1,"b":2})");
  o->RemoveIndex(0);
  EXPECT_EQ(Compact(o.get()), R"({"b":2})");
}

TEST(QvValue, ForcePath) {
  NodeRef v = NewValue(kObject);
  NodeRef c = v->ForcePath(kInt, Names{"a", "b", "c"});
  EXPECT_EQ(c.get(), v->ValueByPath(Names{"a", "b", "c"}));
  EXPECT_EQ(Compact(v.get()), R"({"a":{"b":{"c":0}}})");

  NodeRef five = Parse(R"({"a":5})");
  // The 5 is a scalar in the middle of the path, so its node is reset to an object that can take
  // "b".
  five->ForcePath(kObject, Names{"a", "b"});
  EXPECT_EQ(Compact(five.get()), R"({"a":{"b":{}}})");

  NodeRef arr = Parse(R"({"a":[{"x":1}]})");
  arr->ForcePath(kInt, Names{"a", "0", "y"})->SetInt(2);
  // The array has one element, so index 3 appends at position 1 and nothing is put in between.
  arr->ForcePath(kInt, Names{"a", "3", "z"});
  EXPECT_EQ(Compact(arr.get()), R"({"a":[{"x":1,"y":2},{"z":0}]})");
  // "k" is no index, so the array becomes an object and both elements are dropped.
  arr->ForcePath(kInt, Names{"a", "k", "z"});
  EXPECT_EQ(Compact(arr.get()), R"({"a":{"k":{"z":0}}})");
  EXPECT_EQ(v->ForcePath(kInt, Names{}).get(), v.get());
}

// The walk on a constant goes on in an object attached nowhere: the
// result owns it, and nothing leaks when the result goes.
TEST(QvValue, ForcePathOnAConstantOwnsItsNewNodes) {
  QvValue* null = SharedConstant(kNull);
  // The walk makes a detached object, then "a", then "b". Only the reference to "b" is kept; the
  // two above it are released on the way.
  NodeRef c = null->ForcePath(kInt, Names{"a", "b"});
  ASSERT_TRUE(c);
  c->SetInt(3);
  EXPECT_EQ(c->Int(), 3);
  EXPECT_EQ(null->Type(), kNull);
  EXPECT_EQ(null->Count(), 0);
  // A path of one name skips the loop in ForcePath and depends on the constant check in
  // SetKeyCached; SetIndex below has its own.
  NodeRef single = null->ForcePath(kString, Names{"x"});
  EXPECT_EQ(single->Type(), kString);
  NodeRef item = SharedConstant(kTrue)->SetIndex(0, kInt);
  EXPECT_EQ(item->Type(), kInt);
}

TEST(QvValue, SharedChildOutlivesOneParent) {
  NodeRef child = Parse(R"({"x":[1,2]})");
  NodeRef p1 = NewValue(kObject);
  NodeRef p2 = NewValue(kArray);
  p1->SetKeyValue("c", child.get());
  p2->SetIndexValue(0, child.get());
  child = NodeRef();
  // With the local reference and the first parent gone, the array holds the child alone.
  p1 = NodeRef();
  EXPECT_EQ(Compact(p2.get()), R"([{"x":[1,2]}])");
  // Relinking a node that hangs below what the reset drops keeps it.
  QvValue* inner = p2->ValueByIndex(0);
  // "k" is no index, so the array is reset and drops its reference to inner, the last one but for
  // the one SetKeyValue took at its start.
  p2->SetKeyValue("k", inner);
  EXPECT_EQ(Compact(p2.get()), R"({"k":{"x":[1,2]}})");
}

TEST(QvValue, ResetAndClear) {
  NodeRef v = Parse(R"({"a":1})");
  v->Clear();
  EXPECT_EQ(v->Type(), kObject);
  EXPECT_EQ(v->Count(), 0);
  NodeRef i = NewValue(kInt);
  i->SetInt(42);
  i->Clear();
  EXPECT_EQ(i->Int(), 42);  // the scalar slot stays
  i->Reset(kInt);
  EXPECT_EQ(i->Int(), 0);
  NodeRef s = NewValue(kString);
  s->SetString("a long text beyond the inline size");
  s->Reset(kArray);
  EXPECT_EQ(s->Count(), 0);
  // The old text is gone: String on an array gives its indented JSON, here with nothing between
  // the brackets.
  EXPECT_EQ(s->String(), "[\r\n\r\n]");
}

TEST(QvValue, LoadFromJsonInPlace) {
  NodeRef v = Parse(R"({"old":1})");
  // The call returns an error value, so false means success. Blank text is accepted and leaves an
  // empty object.
  EXPECT_FALSE(v->LoadFromJson("   ", false));
  EXPECT_EQ(v->Type(), kObject);
  EXPECT_EQ(v->Count(), 0);
  // Reading ends with the first complete value; the text after it is ignored.
  EXPECT_FALSE(v->LoadFromJson(R"( {"a":[1,"x"]} trailing)", false));
  EXPECT_EQ(Compact(v.get()), R"({"a":[1,"x"]})");
  struct Row {
    const char* text;
    ValueType kind;
  } rows[] = {{"true", kTrue}, {"false", kFalse}, {"null", kNull}, {"nan", kNaN}, {"-Inf", kInf},
              {"12", kInt},    {"1.5", kFloat64}, {"\"s\"", kString}, {"\"/Date(1000)/\"", kDateTime}};
  // The same node is loaded again for each row, so every load also has to clear what the row
  // before left. The node takes the kind itself and stays writable even for true or null.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_FALSE(v->LoadFromJson(row.text, false));
    EXPECT_EQ(v->Type(), row.kind);
    EXPECT_FALSE(v->ReadOnly());
  }
  EXPECT_EQ(v->LoadFromJson("nul", false).Error(), "无效的Json格式");
  // The message quotes the input from the point of failure, here "2]", where a comma was expected.
  EXPECT_EQ(v->LoadFromJson("[1 2]", false).Error(), "解析在数据 2]处发生错误：缺少值分隔符,");
}

}  // namespace
}  // namespace qvsvalue
