/*
 * Checks ToStdValue from parsed JSON and hand-made binary nodes into native targets. How the
 * target is passed decides much of the outcome: a pointer is filled through, while a reference
 * works just for the lists and maps that have their own overload. The cases also pin down what
 * happens to values already in the target, which are kept, overwritten or appended to depending on
 * its type.
 */
#include "qvsvalue/node_to_native.h"

#include <gtest/gtest.h>

#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

// Small is a single byte so that a larger number has to be cut, and hidden starts with a text that
// would show if a private field were written.
struct Item {
  std::string Name;
  uint8_t Small = 0;
  float F = 0;
  std::vector<int64_t> List;
  bool On = false;
  std::string hidden = "keep";
  static constexpr auto QvFields() {
    return FieldList(Field("Name", &Item::Name), Field("Small", &Item::Small), Field("F", &Item::F),
                     Field("List", &Item::List), Field("On", &Item::On), PrivateField("hidden", &Item::hidden));
  }
};

// Covers records inside a record, both directly and as elements of a vector.
struct Outer {
  Item In;
  std::vector<Item> Items;
  static constexpr auto QvFields() { return FieldList(Field("In", &Outer::In), Field("Items", &Outer::Items)); }
};

TEST(NodeToNative, ScalarsThroughPointers) {
  NodeRef n = Parse("300");
  uint8_t u8 = 0;
  int64_t i64 = 0;
  int32_t i32 = 1;
  EXPECT_TRUE(ToStdValue(n.get(), &u8, false));
  EXPECT_TRUE(ToStdValue(n.get(), &i64, false));
  // The low eight bits are kept: 300 - 256 = 44.
  EXPECT_EQ(u8, 44);
  EXPECT_EQ(i64, 300);
  // Passed without a pointer, an int32_t falls to the catch-all overload, which returns false and
  // leaves it alone.
  EXPECT_FALSE(ToStdValue(n.get(), i32, false));
  EXPECT_EQ(i32, 1);

  NodeRef s = Parse(R"("12")");
  // The node holds the text "12", and the typed getter reads it as a number.
  EXPECT_TRUE(ToStdValue(s.get(), &i64, false));
  EXPECT_EQ(i64, 12);
  std::string text;
  EXPECT_TRUE(ToStdValue(s.get(), &text, false));
  EXPECT_EQ(text, "12");
}

TEST(NodeToNative, VariantsSkipNaNAndInf) {
  NodeRef o = Parse(R"({"a":1,"b":nan,"l":[1,"x",null,true]})");
  VarMap m;
  ASSERT_TRUE(ToStdValue(o.get(), m, false));
  // Just "a" and "l" remain, because the nan member "b" is skipped.
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(std::any_cast<int64_t>(m["a"]), 1);
  const auto& l = std::any_cast<const std::vector<std::any>&>(m["l"]);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_EQ(std::any_cast<int64_t>(l[0]), 1);
  EXPECT_EQ(std::any_cast<std::string>(l[1]), "x");
  // The null element is present but holds no value, which is why the list still has four entries.
  EXPECT_FALSE(l[2].has_value());
  EXPECT_TRUE(std::any_cast<bool>(l[3]));

  std::vector<std::any> list;
  EXPECT_FALSE(ToStdValue(o.get(), list, false));
  VarMap none;
  EXPECT_FALSE(ToStdValue(o->Find("l"), none, false));
}

TEST(NodeToNative, RecordsByFieldName) {
  NodeRef o = Parse(R"({"name":"a","Small":300,"F":0.5,"List":[1,2],"On":"true","hidden":"x","Other":1})");
  Item it;
  ASSERT_TRUE(ToStdValue(o.get(), &it, false));
  // "name" differs from the field Name in case, so without ignoreCase it matches nothing.
  EXPECT_EQ(it.Name, "");
  EXPECT_EQ(it.Small, 44);
  EXPECT_FLOAT_EQ(it.F, 0.5f);
  EXPECT_EQ(it.List, (std::vector<int64_t>{1, 2}));
  EXPECT_TRUE(it.On);
  EXPECT_EQ(it.hidden, "keep");  // private fields are never written
  // Fills the same record again, this time ignoring case, so "name" now reaches Name.
  ASSERT_TRUE(ToStdValue(o.get(), &it, true));
  EXPECT_EQ(it.Name, "a");

  NodeRef nested = Parse(R"({"In":{"Name":"i"},"Items":[{"Name":"x"},5,{"Small":1}]})");
  Outer out;
  ASSERT_TRUE(ToStdValue(nested.get(), &out, false));
  EXPECT_EQ(out.In.Name, "i");
  // The element 5 is no object, so DecodeRecord returns at once; Items[1] keeps its defaults but
  // still counts towards the length.
  ASSERT_EQ(out.Items.size(), 3u);
  EXPECT_EQ(out.Items[0].Name, "x");
  EXPECT_EQ(out.Items[2].Small, 1);

  NodeRef arr = Parse("[1]");
  EXPECT_FALSE(ToStdValue(arr.get(), &it, false));
}

TEST(NodeToNative, ListsTakeTheArrayLength) {
  std::string json = "[";
  for (int i = 0; i < 600; i++) json += (i ? "," : "") + std::to_string(i);
  NodeRef a = Parse(json + "]");
  std::vector<int32_t> small;
  // Room for 10 forces the vector to grow while being filled, whereas the second vector below has
  // room for all 600 and must just lengthen from 5.
  small.reserve(10);
  ASSERT_TRUE(ToStdValue(a.get(), &small, false));
  ASSERT_EQ(small.size(), 600u);
  EXPECT_EQ(small[599], 599);
  std::vector<int32_t> big(5);
  big.reserve(1000);
  ASSERT_TRUE(ToStdValue(a.get(), &big, false));
  EXPECT_EQ(big.size(), 600u);

  NodeRef empty = Parse("[]");
  std::vector<int32_t> keep{7};
  // An empty array reports success without touching the vector, so 7 survives instead of being
  // cleared.
  EXPECT_TRUE(ToStdValue(empty.get(), &keep, false));
  EXPECT_EQ(keep, std::vector<int32_t>{7});
  std::vector<std::any> vars;
  EXPECT_TRUE(ToStdValue(a.get(), vars, false));
  EXPECT_EQ(vars.size(), 600u);
}

TEST(NodeToNative, Bytes) {
  NodeRef b = NewNode(nullptr, kBinary);
  b->SetBinary("0123456789", true);
  std::vector<uint8_t> fixed(4, 'x');
  // By reference the vector keeps its length of 4 and takes the first four bytes.
  EXPECT_TRUE(ToStdValue(b.get(), fixed, false));
  EXPECT_EQ(std::string(fixed.begin(), fixed.end()), "0123");
  std::vector<uint8_t> grown(4, 'x');
  EXPECT_TRUE(ToStdValue(b.get(), &grown, false));
  // By pointer the ten bytes are appended to the four already there.
  EXPECT_EQ(grown.size(), 14u);

  NodeRef e = NewNode(nullptr, kExt);
  // The type number does not appear among the bytes read back.
  e->SetExtType(5);
  e->SetBinary("ab", true);
  std::vector<uint8_t> ext;
  EXPECT_TRUE(ToStdValue(e.get(), &ext, false));
  EXPECT_EQ(std::string(ext.begin(), ext.end()), "ab");
}

}  // namespace
}  // namespace qvsvalue
