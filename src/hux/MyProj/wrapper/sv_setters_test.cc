/*
 * Checks what the setters store by comparing the compact JSON of a tree with the expected text,
 * and the node type where the JSON cannot tell two types apart. The cases cover values by key,
 * index and path, the import of native values, and removal. Several tests change a handle after it
 * was stored: if the change shows in the receiving tree the node is shared, if not it was copied.
 * One test releases pooled trees and writes to new ones to show that links out of them survive.
 */
#include <gtest/gtest.h>

#include <functional>

#include "corekit/catch_panic.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/package_setup.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"

namespace wrapper {
namespace {

// any_cast to an integer type does not match an enum, so kOn reaches the general conversion and
// must still come out as 3.
enum class Mode : uint8_t { kOff = 0, kOn = 3 };

// Count holds the uint16_t maximum, which must stay 65535 and not turn negative. hidden is listed
// as a PrivateField and must be absent from the JSON. Ratio is exact in binary, so it prints as
// 0.5 even as a float.
struct Station {
  std::string Name = "s1";
  uint16_t Count = 65535;
  Mode M = Mode::kOn;
  std::vector<int64_t> Ids{1, 2};
  std::vector<int64_t> hidden{9};
  float Ratio = 0.5f;
  static constexpr auto QvFields() {
    return qvsvalue::FieldList(qvsvalue::Field("Name", &Station::Name), qvsvalue::Field("Count", &Station::Count),
                               qvsvalue::Field("M", &Station::M), qvsvalue::Field("Ids", &Station::Ids),
                               qvsvalue::PrivateField("hidden", &Station::hidden),
                               qvsvalue::Field("Ratio", &Station::Ratio));
  }
};

TEST(SuperValueSetters, KeyValueByType) {
  SuperValue v = NewSVObject();
  // Adds no member: the expected JSON starts with "t".
  v.SetKeyValue("none", std::any());
  v.SetKeyValue("t", corekit::Time::FromUnix(100, 999999999));
  v.SetKeyValue("f", 0.1f);
  v.SetKeyValue("u", std::numeric_limits<uint64_t>::max());
  v.SetKeyValue("m", Mode::kOn);  // a type of its own over an integer
  v.SetKeyValue("s", "txt").SetKeyValue("b", false);
  v.SetKeyValue("l", std::vector<std::string>{"a"});
  v.SetKeyValue("any", std::any(int32_t{4}));
  EXPECT_EQ(J(v), R"({"t":100,"f":0.10000000149011612,"u":-1,"m":3,"s":"txt","b":false,"l":["a"],"any":4})");
  EXPECT_EQ(v.ValueByName("f").Val()->Type(), qvsvalue::kFloat64);
  EXPECT_EQ(v.AsDateTime("t", corekit::ZeroTime).Unix(), 100);

  SuperValue arr = SV("[1,2]");
  // On an array a numeric key addresses the element; the key "x" below cannot, so the array
  // becomes an object and its elements are lost.
  arr.SetKeyValue("0", 5);
  EXPECT_EQ(J(arr), "[5,2]");
  arr.SetKeyValue("x", 5);
  EXPECT_EQ(J(arr), R"({"x":5})");
}

TEST(SuperValueSetters, LinkedHandlesShareTheirNode) {
  SuperValue v = NewSVObject();
  SuperValue h = SV(R"({"c":1})");
  v.SetKeyValue("h", h);
  // Changed after the link, so the 2 shows only if v and h share the node.
  h.SetKeyInt("c", 2);
  EXPECT_EQ(J(v), R"({"h":{"c":2}})");
  // Neither this nor the next call may add a member or fail.
  v.SetKeyValue("gone", SuperValue());
  v.SetKeyValue("empty", h.ValueByIndex(9));  // a handle without a node
  // Appending makes v an array, which drops the member "h"; h keeps its node and becomes the only
  // element.
  v.ArrayAppendValue(h);
  EXPECT_EQ(J(v), R"([{"c":2}])");
}

// A pooled tree's arena is reused once its last handle ends: whatever
// another tree linked of it must not go with it.
TEST(SuperValueSetters, LinksOutOfAnotherPooledTreeOutliveIt) {
  // Each row links from the pooled tree in another way; want is the receiver's JSON after that
  // tree has ended.
  struct Row {
    const char* name;
    std::function<void(SuperValue& receiver, const SuperValue& pooled)> link;
    const char* want;
  } rows[] = {
      {"by key", [](SuperValue& r, const SuperValue& p) { r.SetKeyValue("x", p); }, R"({"x":{"a":"1"}})"},
      {"by index", [](SuperValue& r, const SuperValue& p) { r.ArrayAppendValue(p); }, R"([{"a":"1"}])"},
      {"members", [](SuperValue& r, const SuperValue& p) { r.CopyFromRef(p); }, R"({"a":"1"})"},
      {"by fields", [](SuperValue& r, const SuperValue& p) { r.CopyFromByFields(p, "y=a"); }, R"({"y":"1"})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (bool pooledReceiver : {false, true}) {
      SuperValue receiver = NewSVObjectCache(pooledReceiver);
      {
        // The inner scope ends the last handle on this tree before the receiver is read.
        SuperValue pooled = NewSVObjectCache(true);
        pooled.SetKeyString("a", "1");
        row.link(receiver, pooled);
      }
      SuperValue other = NewSVObjectCache(true);  // may take the released arena
      // Writes other text under "b" and "a", so that a receiver still pointing into a reused arena
      // would show it instead of "1".
      other.SetKeyString("b", "zzz");
      other.SetKeyString("a", "2");
      EXPECT_EQ(J(receiver), row.want);
    }
  }
  // Inside one pooled tree a link still shares its node.
  SuperValue tree = NewSVObjectCache(true);
  SuperValue inner = tree.ForceByName("inner");
  tree.SetKeyValue("again", inner);
  inner.SetKeyInt("c", 3);
  EXPECT_EQ(J(tree), R"({"inner":{"c":3},"again":{"c":3}})");
}

TEST(SuperValueSetters, IndexValueByType) {
  SuperValue a = NewSVArray();
  // Unlike the empty any set by key, this one fills its position with "".
  a.SetIndexValue(0, std::any());
  a.ArrayAppendValue(corekit::Time::FromUnix(100));
  a.ArrayAppendValue(0.5f).ArrayAppendValue(std::numeric_limits<uint64_t>::max());
  a.ArrayAppendValue(std::vector<uint8_t>{'a', 'b', 'c'});
  a.ArrayAppendValue(std::vector<int>{1});
  a.ArrayAppendValue(true);
  // Seven elements exist by now, so index 7 is one past the end and appends.
  a.SetIndexValue(7, std::string("end"));
  // The date element is in milliseconds: 100 s gives 100000.
  EXPECT_EQ(J(a), R"(["","/Date(100000)/",0.5,-1,"abc","",true,"end"])");
  EXPECT_EQ(a.ValueByIndex(1).Val()->Type(), qvsvalue::kDateTime);
  EXPECT_EQ(a.ValueByIndex(2).Val()->Type(), qvsvalue::kFloat32);
  a.SetIndexValue(0, int64_t{9});
  EXPECT_EQ(a.AsInt64ByIndex(0, 0), 9);
}

TEST(SuperValueSetters, KeyValuePairs) {
  SuperValue v = NewSVObject();
  // EXPECT_THROW checks just the type, so the inner try compares the message and throws on.
  EXPECT_THROW(
      {
        try {
          v.SetKeyValues("a", 1, "b");
        } catch (const corekit::Panic& p) {
          EXPECT_STREQ(p.what(), "kv Pairs 长度必须是双数");
          throw;
        }
      },
      corekit::Panic);
  // The complete pair "a", 1 must not have been written either.
  EXPECT_EQ(J(v), "{}");
  // The key 5 is not text, so its pair is dropped; the second "k" wins.
  v.SetKeyValues(5, "x", "k", 1, "k", 2);
  EXPECT_EQ(J(v), R"({"k":2})");
}

TEST(SuperValueSetters, ConditionalAndCountingSetters) {
  SuperValue v = SV(R"({"n":"40","five":5,"z":0})");
  v.IncIntValue("n", 2);
  v.IncIntValue("m", 2);
  EXPECT_EQ(J(v), R"({"n":42,"five":5,"z":0,"m":2})");
  EXPECT_FALSE(v.CheckSetValue("five", int64_t{5}));
  EXPECT_TRUE(v.CheckSetValue("five", 5));  // int is another type than int64_t
  EXPECT_TRUE(v.CheckSetValue("five", int64_t{6}));
  // five exists and keeps its 6; dft is missing and takes the 1.
  v.CheckSetDefaultVal("five", 1);
  v.CheckSetDefaultVal("dft", 1);
  EXPECT_EQ(v.AsInt64("five", 0), 6);
  EXPECT_EQ(v.AsInt64("dft", 0), 1);
  v.ChangeValueAsDateTimeString("z");
  v.ChangeValueAsDateTimeString("missing");
  EXPECT_EQ(v.StringByName("z", "x"), corekit::DateTimeString2(corekit::Time::FromUnix(0)));
  // The default "x" would come back if the member were absent, so "" proves that it was created.
  EXPECT_EQ(v.StringByName("missing", "x"), "");
}

TEST(SuperValueSetters, PathSetters) {
  SuperValue v = SV(R"({"a":5})");
  // a holds the number 5 and has to give way to an object.
  v.SetString("a.b", "x");
  v.SetInt("c.d", 3);
  v.SetFloat("c.f", 0.5f);
  v.SetDouble("c.g", 0.25);
  v.SetPathValue("p", std::vector<std::string>{"q"});
  v.SetKeyRecord("r.s", SV(R"({"k":[1]})"));
  // No node "none" may appear under r, since the handle has nothing to copy.
  v.SetKeyRecord("r.none", SuperValue());
  EXPECT_EQ(J(v), R"({"a":{"b":"x"},"c":{"d":3,"f":0.5,"g":0.25},"p":["q"],"r":{"s":{"k":[1]}}})");
  v.SetPathValue("t", corekit::Time::FromUnix(86400));
  EXPECT_EQ(v.ValueByName("t").Val()->Type(), qvsvalue::kFloat64);  // a day count
  EXPECT_EQ(v.AsDateTime("t", corekit::ZeroTime).Unix(), 86400);
}

TEST(SuperValueSetters, AppendAndRemove) {
  SuperValue v = SV(R"({"a":1})");
  SuperValue o = v.AppendObject();
  o.SetKeyInt("x", 1);
  EXPECT_EQ(J(v), R"([{"x":1}])");
  // The text is cut off after the colon; the error must start with this prefix and the array must
  // stay as it was.
  EXPECT_EQ(v.AppendObjectFromByte(R"({"y":)").Error().rfind("解析在数据", 0), 0u);
  EXPECT_EQ(J(v), R"([{"x":1}])");
  EXPECT_FALSE(v.AppendObjectFromByte(R"({"y":2})"));
  auto [added, err] = v.AppendObjectFromByteEx("[3]");
  ASSERT_FALSE(err);
  EXPECT_TRUE(added.IsArray());
  EXPECT_EQ(J(v), R"([{"x":1},{"y":2},[3]])");
  // Of these four calls just one removes an element. In particular -1 does not mean the last one
  // here, though it appends when setting.
  v.RemoveKey("0");
  v.RemoveIndex(0);
  v.RemoveIndex(-1);
  v.RemoveIndex(9);
  EXPECT_EQ(J(v), R"([{"y":2},[3]])");
  SuperValue o2 = SV(R"({"a":1,"b":2})");
  // On an object the index is the member's position, so 0 removes "a".
  o2.RemoveIndex(0);
  o2.RemoveKey("zz");
  EXPECT_EQ(J(o2), R"({"b":2})");
}

TEST(SuperValueSetters, FromNativeValues) {
  SetupPackage();  // handles inside values of any type
  SuperValue v = NewSVObject();
  v.From(Station{});
  EXPECT_EQ(J(v), R"({"Name":"s1","Count":65535,"M":3,"Ids":[1,2],"Ratio":0.5})");
  EXPECT_EQ(v.ValueByName("Ratio").Val()->Type(), qvsvalue::kFloat32);
  // Neither a bool nor a list of int changes the object: the five members of Station remain.
  v.From(true);
  v.From(std::vector<int>{1});
  EXPECT_EQ(v.Length(), 5);

  SuperValue m = NewSVObject();
  m.From(qvsvalue::VarMap{{"h", SV("[1]")}, {"n", int64_t{2}}});
  // Each From adds to the members already there.
  m.From(corekit::StrMap{{"s", "t"}});
  m.From(std::map<std::string, Mode>{{"mode", Mode::kOn}});
  m.From(std::any(std::map<std::string, std::string>{{"a", "b"}}));
  EXPECT_EQ(J(m), R"({"h":[1],"n":2,"s":"t","mode":3,"a":"b"})");

  // Handles inside native values are copied.
  SuperValue h = SV(R"({"a":1})");
  SuperValue holder = NewSVObject();
  holder.SetKeyValue("hs", std::vector<SuperValue>{h});
  holder.SetPathValue("p.q", h);
  holder.SetKeyValue("any", std::vector<std::any>{h});
  // The copies in holder must keep 1, also the one set by path.
  h.SetKeyInt("a", 2);
  EXPECT_EQ(J(holder), R"({"hs":[{"a":1}],"p":{"q":{"a":1}},"any":[{"a":1}]})");

  SuperValue list = NewSVArray();
  list.From(std::vector<std::any>{int64_t{1}, std::string("x")});
  EXPECT_EQ(J(list), R"([1,"x"])");
  SuperValue scalar = NewSVObject();
  scalar.From(std::string("text"));
  EXPECT_EQ(J(scalar), R"("text")");
  // uint8_t is stored as a number, not as a character, and replaces the text.
  scalar.From(uint8_t{7});
  EXPECT_EQ(J(scalar), "7");
}

}  // namespace
}  // namespace wrapper
