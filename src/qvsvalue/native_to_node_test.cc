/*
 * Checks how SetValue, SetKeyvalue and SetIndexvalue turn native C++ values into nodes, mostly by
 * comparing the Compact text of the tree afterwards. SetValue changes the node it is given, while
 * the other two write a member or element below it, and several cases show that the same value
 * ends up differently by the two routes. Values of an unsupported type are expected to leave no
 * member behind rather than to fail. The last test covers TagValue, which needs no nodes.
 */
#include "qvsvalue/native_to_node.h"

#include <gtest/gtest.h>

#include <array>
#include <list>
#include <map>

#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

enum class Level : int32_t { kLow = 1, kHigh = 7 };

struct Inner {
  int64_t X = 0;
  static constexpr auto QvFields() { return FieldList(Field("X", &Inner::X)); }
};

// The defaults matter to the expected texts: Ref is null and so left out, and 65535 is the largest
// Count, which must not turn negative. Of the two private fields the number is written and the
// vector is not.
struct Rec {
  std::string Name = "n";
  uint16_t Count = 65535;
  Level Lvl = Level::kHigh;
  std::vector<std::string> Tags{"a"};
  Inner In{3};
  const int64_t* Ref = nullptr;
  int32_t secret = 5;
  std::vector<int64_t> hidden{1, 2};
  static constexpr auto QvFields() {
    return FieldList(Field("Name", &Rec::Name), Field("Count", &Rec::Count), Field("Lvl", &Rec::Lvl),
                     Field("Tags", &Rec::Tags), Field("In", &Rec::In), Field("Ref", &Rec::Ref),
                     PrivateField("secret", &Rec::secret), PrivateField("hidden", &Rec::hidden));
  }
};

NodeRef Counted(ValueType kind) { return NewNode(nullptr, kind); }

TEST(NativeToNode, ConstantsStayUnchanged) {
  // These nodes are shared by whoever holds a null or true, so a write must leave them as they
  // are.
  SetValue(SharedConstant(kNull), int64_t{5});
  SetValue(SharedConstant(kTrue), std::string("x"));
  EXPECT_EQ(SharedConstant(kNull)->Type(), kNull);
  EXPECT_EQ(SharedConstant(kTrue)->Type(), kTrue);
}

TEST(NativeToNode, TimeIsADayCountInTheNodeAndADateTimeAsMember) {
  // 86400 seconds is exactly one day after the Unix epoch.
  const corekit::Time t = corekit::Time::FromUnix(86400);
  NodeRef n = Counted(kNull);
  SetValue(n.get(), t);
  EXPECT_EQ(n->Type(), kFloat64);
  EXPECT_DOUBLE_EQ(n->DoubleDef(0), QvCommonLib::Time2DelphiTime(t));

  NodeRef o = Counted(kObject);
  SetKeyvalue(o.get(), "t", t, nullptr);
  ASSERT_EQ(o->Find("t")->Type(), kDateTime);
  // As a member the time reads as nanoseconds since the epoch: 86400 seconds times 10^9.
  EXPECT_EQ(o->Find("t")->IntDef(0), int64_t{86400} * 1000000000);
}

TEST(NativeToNode, ScalarsByExactType) {
  NodeRef o = Counted(kObject);
  // The largest uint64_t has all 64 bits set, so the signed node value reads back as -1.
  SetKeyvalue(o.get(), "u", std::numeric_limits<uint64_t>::max(), nullptr);
  SetKeyvalue(o.get(), "f", 0.5f, nullptr);
  SetKeyvalue(o.get(), "d", 0.25, nullptr);
  SetKeyvalue(o.get(), "b", true, nullptr);
  SetKeyvalue(o.get(), "s", "txt", nullptr);
  SetKeyvalue(o.get(), "i8", int8_t{-3}, nullptr);
  SetKeyvalue(o.get(), "enum", Level::kLow, nullptr);  // a type of its own: nothing
  const std::string text = "x";
  SetKeyvalue(o.get(), "ptext", &text, nullptr);  // a pointer to text: nothing
  // A std::array is not taken as a list, so "arr" is missing from the expected text.
  SetKeyvalue(o.get(), "arr", std::array<int, 2>{1, 2}, nullptr);
  const int64_t i = 9;
  // Unlike the pointer to text above, a pointer to a number is read through and gives 9.
  SetKeyvalue(o.get(), "pint", &i, nullptr);
  EXPECT_EQ(Compact(o.get()), R"({"u":-1,"f":0.5,"d":0.25,"b":true,"s":"txt","i8":-3,"pint":9})");
  EXPECT_EQ(o->Find("f")->Type(), kFloat32);
  // Compares addresses: true is stored as the shared constant, not as a fresh node.
  EXPECT_EQ(o->Find("b"), SharedConstant(kTrue));
}

TEST(NativeToNode, ListsOverwriteExistingArrayMembersButResetTheNode) {
  NodeRef o = Parse(R"({"l":[1,2,3,4]})");
  // Writes elements 0 and 1 of the array already there, so 3 and 4 stay behind them.
  SetKeyvalue(o.get(), "l", std::vector<std::string>{"a", "b"}, nullptr);
  EXPECT_EQ(Compact(o.get()), R"({"l":["a","b",3,4]})");
  SetValue(o->Find("l"), std::vector<std::string>{"a", "b"});
  EXPECT_EQ(Compact(o.get()), R"({"l":["a","b"]})");

  NodeRef a = Counted(kArray);
  const int64_t one = 1;
  // A null pointer becomes a null element, so the later elements keep their positions.
  SetValue(a.get(), std::vector<const int64_t*>{&one, nullptr, &one});
  EXPECT_EQ(Compact(a.get()), "[1,null,1]");
  // A value without a type leaves no gap.
  SetValue(a.get(), std::vector<std::any>{int64_t{1}, std::any(), std::string("x"), std::list<int>{2}});
  // Both the empty std::any and the std::list inside a std::any are dropped, which moves "x" from
  // index 2 to index 1.
  EXPECT_EQ(Compact(a.get()), R"([1,"x"])");
  // In a std::list the empty std::any does become null, unlike in the vector above.
  SetValue(a.get(), std::list<std::any>{int64_t{1}, std::any()});
  EXPECT_EQ(Compact(a.get()), "[1,null]");
}

TEST(NativeToNode, Records) {
  NodeRef o = Parse(R"({"r":{"keep":1,"Count":0}})");
  // Writing over an existing object merges: "keep" survives, Count changes in its old place, and
  // the other fields follow in the order of QvFields.
  SetKeyvalue(o.get(), "r", Rec{}, nullptr);
  EXPECT_EQ(Compact(o.get()),
            R"({"r":{"keep":1,"Count":65535,"Name":"n","Lvl":7,"Tags":["a"],"In":{"X":3},"secret":5}})");

  const int64_t ref = 4;
  Rec r;
  r.Ref = &ref;
  NodeRef n = Counted(kArray);
  // The array node turns into an object, and Ref, now set, appears with the number it points to.
  SetValue(n.get(), &r);
  EXPECT_EQ(Compact(n.get()), R"({"Name":"n","Count":65535,"Lvl":7,"Tags":["a"],"In":{"X":3},"Ref":4,"secret":5})");
}

TEST(NativeToNode, Maps) {
  NodeRef o = Counted(kObject);
  SetKeyvalue(o.get(), "m", std::map<int, std::string>{{-5, "a"}, {7, "b"}}, nullptr);
  SetKeyvalue(o.get(), "u", std::map<uint8_t, bool>{{200, false}}, nullptr);
  // An empty map adds no member at all, so "e" is absent below.
  SetKeyvalue(o.get(), "e", std::map<int, int>{}, nullptr);
  // A record cannot serve as a key, so "k" is absent too. Inner has no operator<, hence the
  // comparator passed in.
  SetKeyvalue(o.get(), "k", std::map<Inner, int, bool (*)(const Inner&, const Inner&)>(
                                 {{Inner{1}, 1}}, [](const Inner& a, const Inner& b) { return a.X < b.X; }),
              nullptr);
  SetKeyvalue(o.get(), "v", VarMap{{"x", int64_t{1}}, {"n", std::any()}}, nullptr);
  EXPECT_EQ(Compact(o.get()), R"({"m":{"-5":"a","7":"b"},"u":{"200":false},"v":{"x":1}})");

  NodeRef keep = Parse("[1]");
  // An empty map leaves the node as it was, even though it is an array.
  SetValue(keep.get(), std::map<int, int>{});
  EXPECT_EQ(Compact(keep.get()), "[1]");
  // Index -1 appends. The new element has to hold something, so the empty map shows up as null.
  SetIndexvalue(keep.get(), -1, std::map<int, int>{}, nullptr);
  EXPECT_EQ(Compact(keep.get()), "[1,null]");
  SetValue(keep.get(), std::map<Level, int>{{Level::kLow, 2}});
  EXPECT_EQ(Compact(keep.get()), R"({"1":2})");
  std::map<double, int> byFloat{{1.5, 1}};
  // Keys of type double are not written, yet the node is still emptied: the member "1" from the
  // step before is gone.
  SetValue(keep.get(), byFloat);
  EXPECT_EQ(Compact(keep.get()), "{}");
}

TEST(NativeToNode, BytesAreCopiedAndNodesLinked) {
  NodeRef n = Counted(kNull);
  std::vector<uint8_t> bytes{'a', 'b'};
  SetValue(n.get(), bytes);
  // Changing the source afterwards must not reach the node, which still reads "ab".
  bytes[0] = 'z';
  ASSERT_EQ(n->Type(), kBinary);
  EXPECT_EQ(n->Binary(), "ab");

  NodeRef o = Counted(kObject);
  NodeRef child = Parse(R"({"c":1})");
  // The member is the child node itself, so the later change of "c" to 2 shows through o.
  SetKeyvalue(o.get(), "x", child.get(), nullptr);
  child->SetKeyInt("c", 2);
  EXPECT_EQ(Compact(o.get()), R"({"x":{"c":2}})");
  SetValue(o.get(), child);  // into the node itself: a copy
  child->SetKeyInt("c", 3);
  EXPECT_EQ(Compact(o.get()), R"({"c":2})");
}

TEST(NativeToNode, ArenaNodesComeFromTheGivenArena) {
  NodeRef root = NewCacheValue(kObject);
  ValueCache* arena = root->ValueCache();
  const size_t before = arena->Count();
  SetKeyvalue(root.get(), "l", std::vector<int64_t>{1, 2, 3}, arena);
  // Four new nodes: one for the array and one for each of its three numbers.
  EXPECT_EQ(arena->Count(), before + 4);
  FreeValue(root.get());
}

TEST(FieldTable, TagValue) {
  constexpr std::string_view tag = R"(json:"id,omitempty" db:"user_id")";
  EXPECT_EQ(TagValue(tag, "db"), "user_id");
  EXPECT_EQ(TagValue(tag, "json"), "id,omitempty");
  EXPECT_EQ(TagValue(tag, "x"), "");
  // A name without a colon and quoted value after it counts as not found.
  EXPECT_EQ(TagValue("db", "db"), "");
}

}  // namespace
}  // namespace qvsvalue
