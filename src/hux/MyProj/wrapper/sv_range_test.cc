/*
 * Pins the walks over members and elements, the searches and edits driven by field lists, the
 * search by child value and the ordering of handles. Input comes from parsed literals, and small
 * lambdas record the keys or texts they are given, so the order of visits is checked as well as
 * the return value. Many cases sit at the edges: empty lists, empty handles, absent names, and
 * arrays where names have no meaning.
 */
#include <gtest/gtest.h>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/MyProj/wrapper/sv_testing.h"

namespace wrapper {
namespace {

TEST(SuperValueRange, WalksAndStops) {
  SuperValue v = SV(R"({"a":1,"b":2,"c":3})");
  std::string keys;
  // The callback notes the key before it stops, so "ab" is recorded while the result is 1, the
  // index of b.
  EXPECT_EQ(v.Range([&](std::string_view k, const SuperValue&) {
    keys += k;
    return k != "b";
  }),
            1);
  EXPECT_EQ(keys, "ab");
  // A plain number has nothing to walk, so the callback is not called.
  EXPECT_EQ(SV("5").Range([](std::string_view, const SuperValue&) { return true; }), 0);
  int empties = 0;
  // The increment runs just for empty keys and gives a non-zero value, which keeps the walk going.
  EXPECT_EQ(SV("[10,20]").Range([&](std::string_view k, const SuperValue&) { return k.empty() && ++empties; }), 2);
  EXPECT_EQ(empties, 2);
  // The callback may remove what it visits.
  SuperValue shrink = SV("[1,2,3]");
  // Index 0 is visited with 3 elements and index 1 with 2. One element is then left, index 2 is
  // out of range, and the walk ends after two calls.
  EXPECT_EQ(shrink.Range([&](std::string_view, const SuperValue&) {
    shrink.RemoveIndex(0);
    return true;
  }),
            2);
}

TEST(SuperValueRange, SortAndRange) {
  SuperValue v = SV(R"({"b":2,"a":1,"c":3})");
  std::string seen;
  auto visit = [&](std::string_view k, const SuperValue&) {
    seen += k;
    return true;
  };
  // With no less function the kept members stay in stored order, b before a.
  v.SortAndRange([](std::string_view k, const SuperValue&) { return k != "c"; }, nullptr, visit);
  EXPECT_EQ(seen, "ba");
  seen.clear();
  // The order follows the values 1, 2, 3 and not the keys.
  v.SortAndRange(nullptr, [](std::string_view, const SuperValue& a, std::string_view, const SuperValue& b) {
    return a.Int() < b.Int();
  }, visit);
  EXPECT_EQ(seen, "abc");
  v.SortAndRange(nullptr, [](auto, auto&, auto, auto&) { return true; }, nullptr);
  // The sorting was done on a separate list, so the object still has b first.
  EXPECT_EQ(J(v), R"({"b":2,"a":1,"c":3})");
}

// Members are taken when their key followed by ";" occurs anywhere in the
// list: a plain text search, kept as it is because configurations rely on it.
TEST(SuperValueRange, RangeFieldsTextSearch) {
  SuperValue v = SV(R"({"name":1,"id":2,"x":3})");
  std::string order;
  auto visit = [&](std::string_view k, const SuperValue&) {
    order += std::string(k) + ",";
    return true;
  };
  // Members come in the order of the object, so name precedes id although the list says otherwise.
  EXPECT_EQ(v.RangeFields("id;name", visit), 2);
  EXPECT_EQ(order, "name,id,");
  order.clear();
  EXPECT_EQ(v.RangeFields("xid", visit), 1);  // "xid;" holds "id;", not "x;"
  EXPECT_EQ(order, "id,");
  order.clear();
  EXPECT_EQ(v.RangeFields("", visit), 0);
  // "zname;" contains "name;", so name is taken. The callback stops at once, yet its call is
  // counted.
  EXPECT_EQ(v.RangeFields("zname;x", [](std::string_view, const SuperValue&) { return false; }), 1);
  EXPECT_EQ(SV("[1,2]").RangeFields("q", visit), 2);  // the empty key matches every list
  EXPECT_EQ(SuperValue().RangeFieldsStrV("a", [](std::string_view, const std::string&) { return true; }), 0);
  std::string texts;
  SV(R"({"a":"t","b":5})").RangeFieldsStrV("a;b", [&](std::string_view, const std::string& s) {
    texts += s;
    return true;
  });
  EXPECT_EQ(texts, "t5");
}

// The flag all is for IfAllFieldsIsEmpty, one for IfOneOfFieldsIsEmpty. In the first row neither
// name exists, so both are true. In "a;b;" the trailing separator adds a third, empty piece: 2
// members taken against 3 pieces makes one true although both have text.
TEST(SuperValueRange, EmptinessOfFieldLists) {
  struct Case {
    const char* json;
    const char* list;
    bool all;
    bool one;
  } cases[] = {
      {R"({"c":1})", "a;b", true, true},
      {R"({"a":"","b":"x"})", "a;b", false, true},
      {R"({"a":1,"b":2})", "a;b", false, false},
      {R"({"a":1,"b":2})", "a;b;", false, true},
      {R"({"a":1})", "a;b", false, true},
      {R"({"a":1,"b":""})", "a;b", false, true},
      {R"({"a":"","b":""})", "a;b", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " on " + c.json);
    SuperValue v = SV(c.json);
    EXPECT_EQ(v.IfAllFieldsIsEmpty(c.list), c.all);
    EXPECT_EQ(v.IfOneOfFieldsIsEmpty(c.list), c.one);
  }
}

TEST(SuperValueRange, FieldListEdits) {
  SuperValue src = SV(R"({"a":{"k":1},"y":2})");
  SuperValue dst = NewSVObject();
  // x takes a, and " y " is trimmed and takes y. There is no q for z, "=a" has no target name and
  // the empty pieces are skipped, which leaves 2.
  EXPECT_EQ(dst.CopyFromByFields(src, "x=a; y ;z=q;=a;;"), 2);
  EXPECT_EQ(J(dst), R"({"x":{"k":1},"y":2})");
  src.ValueByName("a").SetKeyInt("k", 5);  // linked, not copied
  EXPECT_EQ(dst.ValueByPath("x.k").Int(), 5);

  // n is the number of renames done. With "a=b" the moved member replaces the existing b, so one
  // member remains. In the last row the old name is trimmed, and zz is absent and not counted.
  struct Case {
    const char* json;
    const char* list;
    const char* want;
    int64_t n;
  } renames[] = {
      {R"({"a":1,"b":2})", "a=b", R"({"b":1})", 1},
      {R"({"a":1})", "a=a", "{}", 1},
      {R"({"a":1})", "a", R"({"":1})", 1},
      {R"({"a":1})", " a =c;zz=y;", R"({"c":1})", 1},
  };
  for (const Case& c : renames) {
    SCOPED_TRACE(c.list);
    SuperValue v = SV(c.json);
    EXPECT_EQ(v.RenameByFields(c.list), c.n);
    EXPECT_EQ(J(v), c.want);
  }

  SuperValue v = SV(R"({"a":1,"c":3,"d":4})");
  // b counts as a name although the object has no such member.
  EXPECT_EQ(v.RemoveFields("a,b;;c"), 3);
  EXPECT_EQ(J(v), R"({"d":4})");
  EXPECT_EQ(v.RemoveFields("d"), 1);
  EXPECT_EQ(J(v), "{}");
  EXPECT_EQ(v.RemoveFields(""), 0);
  EXPECT_EQ(SuperValue().RemoveFields("a"), 0);
  // The name is counted for an array too, where there is no key to remove.
  EXPECT_EQ(SV("[1]").RemoveFields("a"), 1);
}

TEST(SuperValueRange, FindByChildAndEquality) {
  SuperValue list = SV(R"([{"id":1},{"id":2,"n":"b"},{"id":2}])");
  // Two children have id 2; the member n shows that the first of them was returned.
  EXPECT_EQ(list.FindByChild("id", int64_t{2}).StringByName("n", ""), "b");
  EXPECT_EQ(list.FindByChild("id", std::string("2")).StringByName("n", ""), "b");
  // Both ids exist in every child, so an any without a value matches nothing and the handle is
  // empty.
  EXPECT_FALSE(list.FindByChild("id", std::any()));
  EXPECT_EQ(SV(R"([{"id":1},{"x":1}])").FindByChild("id", std::any()).Int(), 0);
  // The second child is found because it has no id.
  EXPECT_TRUE(SV(R"([{"id":1},{"x":1}])").FindByChild("id", std::any()).Exists("x"));

  SuperValue v = SV(R"({"i":5,"f":0.5,"t":true,"s":"x","d":"2024-01-02 03:04:05","o":{"a":1}})");
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("i").Val(), uint8_t{5}));
  // 0.5 is exact in float and in double, so plain equality holds.
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("f").Val(), 0.5f));
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("t").Val(), true));
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("s").Val(), std::string("x")));
  // The text names no zone and is read as UTC, the zone of the ZeroTime default.
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("d").Val(),
                         corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC())));
  // This is the same instant moved to the local zone; equality of times covers the zone too.
  EXPECT_FALSE(qvvalueEqV(v.ValueByName("d").Val(),
                          corekit::Time::Date(2024, 1, 2, 3, 4, 5, 0, corekit::Zone::UTC()).Local()));
  EXPECT_TRUE(qvvalueEqV(v.ValueByName("o").Val(), SV(R"({"a":1})")));
  // A vector is not among the types the comparison knows, so the result is false.
  EXPECT_FALSE(qvvalueEqV(v.ValueByName("i").Val(), std::vector<int>{5}));
  EXPECT_FALSE(qvvalueEqV(nullptr, int64_t{0}));
  EXPECT_TRUE(qvvalueEqV(nullptr, std::any()));
}

TEST(SuperValueRange, Compare) {
  EXPECT_EQ(Compare(SuperValue(), SuperValue()), 0);
  // An empty object still has a node, so it is not the same as an empty handle.
  EXPECT_EQ(Compare(SuperValue(), NewSVObject()), -1);
  EXPECT_EQ(Compare(NewSVObject(), SuperValue()), 1);
  EXPECT_EQ(Compare(SV(R"({"a":1})"), SV(R"({"a":1})")), 0);
  // The same members in another order give another text. The test leaves the sign open and asks
  // just for a difference.
  EXPECT_NE(Compare(SV(R"({"a":1,"b":2})"), SV(R"({"b":2,"a":1})")), 0);
  EXPECT_EQ(Compare(SV("1"), SV("2")), -1);
}

}  // namespace
}  // namespace wrapper
