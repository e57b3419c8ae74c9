/*
 * Checks the BSON reader and writer of value trees against byte strings built by hand. El, Str and
 * Doc nest, so the result of one serves as the value bytes of another, and Str and Doc work out
 * their own length fields. Reader tests load such bytes and compare the tree's Describe text or
 * the error message; writer tests build nodes and compare the bytes. The last tests cover both
 * directions together, altered input and deep nesting.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvsvalue/codec_testing.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_cache.h"
#include "qvsvalue/value_testing.h"

namespace qvsvalue {
namespace {

// Bytes are copied in memory order, as the codec's memcpy does, which matches the format on a
// little-endian host.
std::string Le32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
std::string Le64(uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }

// A document of the element bytes, its length in front.
std::string Doc(const std::string& elements) { return Le32(static_cast<uint32_t>(elements.size() + 5)) + elements + '\0'; }
// The zero is appended as a char, so it stays in the string: El(0x10, "i", Le32(5)) gives 10 69 00
// 05 00 00 00.
std::string El(int type, const std::string& name, const std::string& value) {
  return std::string(1, static_cast<char>(type)) + name + '\0' + value;
}
// The length counts the terminating zero: Str("hi") is 03 00 00 00 68 69 00.
std::string Str(const std::string& s) { return Le32(static_cast<uint32_t>(s.size() + 1)) + s + '\0'; }

std::string ToBson(QvValue* v) {
  std::string out;
  v->ToBson(out);
  return out;
}

// In the row on reused positions the second "0" overwrites the first, and "7", past the end, is
// appended at position 1. Subtype 2 has an outer length of 6: four bytes of inner length and two
// of data. A datetime of -1 millisecond becomes -1000000 nanoseconds. Boolean byte 2 reads as
// false because only 1 means true.
TEST(BsonReader, ElementTypes) {
  const std::string oid = "0123456789ab";
  const std::string dec(16, '\x7');
  struct Row {
    const char* name;
    std::string elements;
    std::string want;
  } rows[] = {
      {"double", El(0x01, "d", Le64(0x3FF8000000000000)), R"({"d":f64(1.5)})"},
      {"string", El(0x02, "s", Str("hi")), R"({"s":"hi"})"},
      {"empty document", El(0x03, "o", Doc("")), R"({"o":{}})"},
      {"array", El(0x04, "a", Doc(El(0x02, "0", Str("x")) + El(0x02, "1", Str("y")) + El(0x10, "2", Le32(3)))),
       R"({"a":["x","y",int(3)]})"},
      {"array names reuse positions", El(0x04, "a", Doc(El(0x10, "0", Le32(1)) + El(0x10, "0", Le32(2)) + El(0x10, "7", Le32(3)))),
       R"({"a":[int(2),int(3)]})"},
      {"binary subtype 2", El(0x05, "b", Le32(6) + '\x02' + Le32(2) + "ab"), R"({"b":bin(6162)})"},
      {"binary subtype 0x80", El(0x05, "b", Le32(2) + "\x80\x01\x02"), R"({"b":ext5(800102)})"},
      {"binary subtype 0", El(0x05, "b", Le32(1) + std::string("\0\xff", 2)), R"({"b":ext5(00ff)})"},
      {"object id", El(0x07, "i", oid), R"({"i":bin7()" + Hex(oid) + ")}"},
      {"booleans", El(0x08, "t", "\x01") + El(0x08, "f", std::string(1, '\0')) + El(0x08, "x", "\x02"),
       R"({"t":true,"f":false,"x":false})"},
      {"datetime before 1970", El(0x09, "t", Le64(~uint64_t{0})), R"({"t":time(-1000000)})"},
      {"int32", El(0x10, "i", Le32(0xFFFFFFFF)), R"({"i":int(-1)})"},
      {"timestamp", El(0x11, "ts", Le64(0x0000000500000001)), R"({"ts":int17(21474836481)})"},
      {"int64", El(0x12, "i", Le64(uint64_t{1} << 40)), R"({"i":int(1099511627776)})"},
      {"decimal128", El(0x13, "m", dec), R"({"m":bin19()" + Hex(dec) + ")}"},
      {"null kinds", El(0x06, "u", "") + El(0x0A, "n", "") + El(0x7F, "x", "") + El(0xFF, "y", ""),
       R"({"u":null,"n":null,"x":null,"y":null})"},
      {"repeated name takes the later value", El(0x10, "k", Le32(1)) + El(0x10, "j", Le32(0)) + El(0x02, "k", Str("v")),
       R"({"k":"v","j":int(0)})"},
      {"repeated document replaces", El(0x03, "o", Doc(El(0x10, "a", Le32(1)))) + El(0x03, "o", Doc(El(0x10, "b", Le32(2)))),
       R"({"o":{"b":int(2)}})"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ExactBuffer in(Doc(row.elements));
    NodeRef v = NewValue(kObject);
    corekit::Error err = v->LoadFromBson(in.view(), false);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(Describe(v.get()), row.want);
  }
}

// Several rows pass the size check and fail later. The name row declares 8 bytes and has 8, but no
// zero ends its name. The truncated double declares its true size, 12, yet only 5 bytes follow the
// name where 8 are needed. For subtype 2 the inner length 100 exceeds the 3 bytes left after the
// 9-byte prefix.
TEST(BsonReader, Errors) {
  struct Row {
    const char* name;
    std::string data;
    const char* want;
  } rows[] = {
      {"shorter than 5 bytes", Bytes({5, 0, 0, 0}), "BSONDocument size invalidate"},
      {"shorter than declared", Bytes({6, 0, 0, 0, 0}), "BSONDocument size invalidate"},
      {"declared below 5", Bytes({4, 0, 0, 0, 0}), "BSONDocument size invalidate"},
      {"huge declared length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0}), "BSONDocument size invalidate"},
      {"nested declared 0", Doc(El(0x03, "o", Bytes({0, 0, 0, 0, 0}))), "BSONDocument size invalidate"},
      {"nested shorter than declared", Doc(El(0x03, "o", Bytes({0x40, 0, 0, 0, 0}))), "BSONDocument size invalidate"},
      {"name without its zero", Le32(8) + "\x10" + "abc", "invalidate bson format"},
      {"array name not decimal", Doc(El(0x04, "a", Doc(El(0x10, "x", Le32(1))))), "invalidate bson Array index"},
      {"subtype 2 inner length beyond", Doc(El(0x05, "b", Le32(6) + '\x02' + Le32(100) + "ab")), "invalidate bson format"},
      {"binary length beyond", Doc(El(0x05, "b", Le32(0x7FFFFFFF) + '\0' + "ab")), "invalidate bson format"},
      {"string length 0", Doc(El(0x02, "s", Le32(0))), "invalidate bson format"},
      {"string length beyond", Doc(El(0x02, "s", Le32(0xFFFFFFFF) + "ab")), "invalidate bson format"},
      {"truncated double", Le32(12) + El(0x01, "d", "1234") + '\0', "invalidate bson format"},
      {"regular expression type", Doc(El(0x0B, "r", std::string("a\0i\0", 4))), "invalidate bson format"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const ExactBuffer in(row.data);
    NodeRef v = NewValue(kObject);
    EXPECT_EQ(v->LoadFromBson(in.view(), false).Error(), row.want);
  }
}

// A member's slot is created before its value is parsed, so "r" is already present as null when
// type 0x0B is refused. After an error the caller holds a partial tree.
TEST(BsonReader, FailureKeepsEarlierMembers) {
  const ExactBuffer in(Doc(El(0x10, "a", Le32(1)) + El(0x0B, "r", "")));
  NodeRef v = NewValue(kObject);
  EXPECT_TRUE(v->LoadFromBson(in.view(), false));
  EXPECT_EQ(Describe(v.get()), R"({"a":int(1),"r":null})");
}

TEST(BsonReader, EmptyInputAndTarget) {
  NodeRef v = NewValue(kString);
  v->SetString("old");
  // Empty input is no error: the target is cleared and the load returns before any length check,
  // so the string type stays.
  EXPECT_FALSE(v->LoadFromBson("", false));
  EXPECT_EQ(v->Type(), kString);
  EXPECT_EQ(v->String(), "");
  // The empty document makes any target an empty object.
  EXPECT_FALSE(v->LoadFromBson(Doc(""), false));
  EXPECT_EQ(Describe(v.get()), "{}");
  // An array target takes decimal names as positions.
  NodeRef a = NewValue(kArray);
  a->SetIndexInt(0, 9);
  // The top level is parsed as a document even for an array target, so names go through the member
  // setter.
  EXPECT_FALSE(a->LoadFromBson(Doc(El(0x10, "0", Le32(1)) + El(0x10, "1", Le32(2))), false));
  EXPECT_EQ(Describe(a.get()), "[int(1),int(2)]");
}

// With sharing on, names and texts are views into data, so data must outlive their use. The second
// load copies, and the same texts must then lie outside the input.
TEST(BsonReader, SharingRefersToTheInput) {
  const std::string long_name(20, 'n');
  const std::string data = Doc(El(0x02, long_name, Str("a text longer than fifteen")) + El(0x05, "b", Le32(20) + '\x80' + std::string(20, 'z')));
  const auto inside = [&](std::string_view s) { return s.data() >= data.data() && s.data() < data.data() + data.size(); };
  NodeRef v = NewValue(kObject);
  ASSERT_FALSE(v->LoadFromBson(data, true));
  EXPECT_TRUE(inside(v->KeyNameByIndex(0)));
  EXPECT_TRUE(inside(v->ValueByIndex(1)->Binary()));
  ASSERT_FALSE(v->LoadFromBson(data, false));
  EXPECT_FALSE(inside(v->KeyNameByIndex(0)));
  EXPECT_FALSE(inside(v->ValueByIndex(1)->Binary()));
  EXPECT_EQ(v->StringByName(long_name, ""), "a text longer than fifteen");
}

TEST(BsonWriter, StandardDocuments) {
  // The two examples of the format's own description.
  NodeRef hello = Parse(R"({"hello":"world"})");
  // The explicit 22 is needed because a string built from the pointer alone would end at the first
  // zero, after one byte.
  EXPECT_EQ(ToBson(hello.get()), std::string("\x16\x00\x00\x00\x02hello\x00\x06\x00\x00\x00world\x00\x00", 22));
  NodeRef awesome = Parse(R"({"BSON":["awesome",5.05,1986]})");
  // The literal is broken before BSON and awesome because B and a are hex digits and would be read
  // as part of the preceding escape. Array positions appear as the names 0x30, 0x31 and 0x32.
  EXPECT_EQ(ToBson(awesome.get()),
            std::string("\x31\x00\x00\x00\x04"
                        "BSON\x00\x26\x00\x00\x00\x02\x30\x00\x08\x00\x00\x00"
                        "awesome\x00\x01\x31\x00\x33\x33\x33\x33\x33\x33\x14\x40\x10\x32\x00\xc2\x07\x00\x00\x00\x00",
                        49));
}

TEST(BsonWriter, ValueBytes) {
  struct Row {
    const char* name;
    NodeRef node;
    std::string want;  // element type byte, then the value bytes
  };
  auto make = [](ValueType kind, auto&& set) {
    NodeRef n = NewValue(kind);
    set(n.get());
    return n;
  };
  // Date-time division truncates toward zero, so -1999999 / 1000000 gives -1, not -2. An ObjectId
  // node of 2 bytes gets 10 zeros, and a decimal of 20 bytes loses 4. An extension whose sub-type
  // is not 5 goes out as subtype 0 with all its bytes, the leading 9 included, hence length 3.
  Row rows[] = {
      {"int32 -1", make(kInt, [](QvValue* n) { n->SetInt(-1); }), "\x10" + Le32(0xFFFFFFFF)},
      {"int64 beyond 32 bits", make(kInt, [](QvValue* n) { n->SetInt(int64_t{1} << 31); }), "\x12" + Le64(uint64_t{1} << 31)},
      {"float32 widened", make(kFloat32, [](QvValue* n) { n->SetFloat(1.5f); }), "\x01" + Le64(0x3FF8000000000000)},
      {"date-time in milliseconds", make(kDateTime, [](QvValue* n) { n->SetTime(corekit::Time::FromUnixNano(-1999999)); }),
       "\x09" + Le64(static_cast<uint64_t>(-1))},
      {"raw string decoded", make(kRawString, [](QvValue* n) { n->SetRawString("a\\nb"); }), "\x02" + Str("a\nb")},
      {"byte string", make(kBinary, [](QvValue* n) { n->SetBinary("xy", true); }), "\x05" + Le32(2) + '\0' + "xy"},
      {"object id padded", make(kBinary, [](QvValue* n) { n->SetBinary("xy", true); n->SetBinType(kBinObjectId); }),
       "\x07" + std::string("xy") + std::string(10, '\0')},
      {"decimal cut", make(kBinary, [](QvValue* n) { n->SetBinary(std::string(20, 'd'), true); n->SetBinType(kBinDecimal128); }),
       "\x13" + std::string(16, 'd')},
      {"other sub-type as plain binary", make(kBinary, [](QvValue* n) { n->SetBinary("q", true); n->SetBinType(3); }),
       "\x05" + Le32(1) + '\0' + "q"},
      {"extension without sub-type", make(kExt, [](QvValue* n) { n->SetExtType(9); n->SetBinary("ab", true); }),
       "\x05" + Le32(3) + '\0' + "\x09" + "ab"},
      {"true", NodeRef(SharedConstant(kTrue)), Bytes({0x08, 1})},
      {"false", NodeRef(SharedConstant(kFalse)), Bytes({0x08, 0})},
      {"null", NodeRef(SharedConstant(kNull)), Bytes({0x0A})},
      {"NaN", NodeRef(SharedConstant(kNaN)), "\x01" + Le64(0x7FF8000000000001)},
      {"Inf", NodeRef(SharedConstant(kInf)), "\x01" + Le64(0x7FF0000000000000)},
      {"slot without a node", NodeRef(), Bytes({0x0A})},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    NodeRef obj = NewValue(kObject);
    obj->SetKeyValue("k", row.node.get());
    const std::string body = row.want.substr(0, 1) + "k" + '\0' + row.want.substr(1);
    EXPECT_EQ(Hex(ToBson(obj.get())), Hex(Doc(body)));
    // The row without a node must be caught before Type() is called; null has no value bytes to
    // compare.
    if (row.node && row.node->Type() != kNull) {
      // A scalar alone is its value bytes.
      EXPECT_EQ(Hex(ToBson(row.node.get())), Hex(row.want.substr(1)));
    }
  }
}

TEST(BsonWriter, ArraysAndNames) {
  NodeRef arr = Parse(R"([true,{"a":[]}])");
  EXPECT_EQ(Hex(ToBson(arr.get())), Hex(Doc(El(0x08, "0", "\x01") + El(0x03, "1", Doc(El(0x04, "a", Doc("")))))));
  // A name ends at its first zero byte.
  NodeRef obj = NewValue(kObject);
  // The length 3 keeps the zero and the b in the key. If the writer emitted both, a reader would
  // take b as the start of the value.
  obj->SetKeyInt(std::string("a\0b", 3), 1);
  EXPECT_EQ(Hex(ToBson(obj.get())), Hex(Doc(El(0x10, "a", Le32(1)))));
}

TEST(Bson, RoundTrips) {
  // Every element type the reader maps comes back as the same bytes.
  const std::string elements = El(0x01, "d", Le64(0x400921FB54442D18)) + El(0x02, "s", Str("文本")) +
                               El(0x03, "o", Doc(El(0x0A, "n", ""))) +
                               El(0x04, "a", Doc(El(0x08, "0", "\x01") + El(0x08, "1", std::string(1, '\0')))) +
                               El(0x05, "b2", Le32(1) + '\x80' + "z") + El(0x07, "id", "0123456789ab") +
                               El(0x09, "t", Le64(1700000000123)) + El(0x10, "i", Le32(0x80000000)) +
                               El(0x11, "ts", Le64(0x123456789)) + El(0x12, "l", Le64(0x7FFFFFFFFFFFFFFF)) +
                               El(0x13, "m", std::string(16, '\x5A')) + El(0x0A, "z", "");
  // The int64 needs more than 32 bits to keep type 0x12. Null appears only as 0x0A, since
  // undefined, min key and max key would be written back as 0x0A.
  const std::string data = Doc(elements);
  for (bool arena : {false, true}) {
    SCOPED_TRACE(arena ? "arena" : "counted");
    NodeRef v = arena ? NewCacheValue(kObject) : NewValue(kObject);
    ASSERT_FALSE(v->LoadFromBson(data, false));
    EXPECT_EQ(Hex(ToBson(v.get())), Hex(data));
    NodeRef back = NewValue(kObject);
    // The input is a temporary string, gone after this statement, so the load must copy; sharing
    // would leave back with dangling views.
    ASSERT_FALSE(back->LoadFromBson(ToBson(v.get()), false));
    EXPECT_EQ(Describe(back.get()), Describe(v.get()));
    if (arena) FreeValue(v.get());
  }
  // An int64 that fits 32 bits comes back as int32, a byte string of
  // subtype 2 as generic binary.
  NodeRef v = NewValue(kObject);
  // Outer length 5 covers the 4-byte inner length and one byte of data; written as subtype 0, only
  // the 1 remains.
  ASSERT_FALSE(v->LoadFromBson(Doc(El(0x12, "l", Le64(7)) + El(0x05, "b", Le32(5) + '\x02' + Le32(1) + "q")), false));
  EXPECT_EQ(Hex(ToBson(v.get())), Hex(Doc(El(0x10, "l", Le32(7)) + El(0x05, "b", Le32(1) + '\0' + "q"))));
}

// Beyond the shortest cuts no outcome is asserted, because a changed byte can still leave a valid
// document, for example inside a text.
TEST(BsonReader, HostileInput) {
  const std::string data = Doc(El(0x02, "s", Str("text")) + El(0x03, "o", Doc(El(0x05, "b", Le32(6) + '\x02' + Le32(2) + "ab"))) +
                               El(0x04, "a", Doc(El(0x12, "0", Le64(1)))) + El(0x05, "x", Le32(2) + '\x80' + "xy") +
                               El(0x07, "i", "0123456789ab") + El(0x13, "m", std::string(16, 'm')));
  for (size_t n = 0; n < data.size(); n++) {
    SCOPED_TRACE(n);
    // Cut at n with the declared length patched to match, so the reader
    // goes on into the elements and meets the cut there.
    std::string cut = data.substr(0, n);
    if (n >= 4) {
      // The patch writes 4 bytes, so a cut shorter than that has no room for it.
      const uint32_t len = static_cast<uint32_t>(n);
      std::memcpy(cut.data(), &len, 4);
    }
    const ExactBuffer in(cut);
    NodeRef v = NewValue(kObject);
    const corekit::Error err = v->LoadFromBson(in.view(), false);
    // Zero bytes count as empty input and load without an error, while 1 to 4 bytes cannot hold
    // the smallest document.
    if (n > 0 && n < 5) {
      EXPECT_TRUE(err);
    }
    // Every byte replaced with values that make lengths huge or small.
    for (int b : {0x00, 0x01, 0x7F, 0xFF}) {
      std::string bad = data;
      bad[n] = static_cast<char>(b);
      const ExactBuffer bin(bad);
      // Even n share the input. Declared after bin, w is destroyed first, before the bytes it may
      // refer to.
      NodeRef w = NewValue(kObject);
      (void)w->LoadFromBson(bin.view(), n % 2 == 0);
    }
  }
}

// n documents nested in one another.
std::string Nested(int n) {
  // The innermost document is empty, and each pass adds 8 bytes: 5 of framing and 3 for type, name
  // and zero. Nested(1000) is 5 + 999 * 8 = 7997 bytes.
  std::string d = Doc("");
  for (int i = 1; i < n; i++) d = Doc(El(0x03, "d", d));
  return d;
}

// The root counts as the first level: the 1000th document is entered with depth_ at 999 and
// passes, the 1001st finds 1000 and is refused.
TEST(BsonReader, NestingIsCapped) {
  NodeRef v = NewValue(kObject);
  EXPECT_FALSE(v->LoadFromBson(Nested(1000), false));
  EXPECT_EQ(v->LoadFromBson(Nested(1001), false).Error(), "invalidate bson format");
}

}  // namespace
}  // namespace qvsvalue
