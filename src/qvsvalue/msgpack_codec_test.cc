/*
 * Checks the MessagePack reader and writer against byte sequences laid out by hand. Reader tests
 * load bytes into a node and compare a text description of the tree, or the error text; writer
 * tests compare hex, so that a mismatch is readable. Further tests feed the writer's output back
 * to the reader, cut or alter valid input at every position, and test the classification of all
 * 256 code bytes. Most reads pass share as false; the sharing and altered-input tests also use
 * true.
 */
#include "qvsvalue/msgpack_codec.h"

#include <gtest/gtest.h>

#include <string>

#include "QvCommonLib/date_time.h"
#include "corekit/test_zone.h"
#include "qvsvalue/codec_testing.h"
#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_cache.h"

namespace qvsvalue {
namespace {

// Gives the low bytes of v with the highest first, the order MessagePack uses: Big(256, 2) is 01
// 00. Higher bytes that do not fit are dropped.
std::string Big(uint64_t v, int bytes) {
  std::string out;
  for (int i = bytes - 1; i >= 0; i--) out.push_back(static_cast<char>(v >> (8 * i)));
  return out;
}

std::string ToMsgPack(const QvValue* v) {
  std::string out;
  v->ToMsgPack(out);
  return out;
}

// The tree read from data, or the error text.
std::string Read(const std::string& data) {
  const ExactBuffer in(data);
  // Starting from an object proves that the load replaces the kind, for example when the expected
  // result is a plain integer.
  NodeRef v = NewValue(kObject);
  corekit::Error err = v->LoadFromMsgPack(in.view(), false);
  return err ? "error: " + err.Error() : Describe(v.get());
}

TEST(MsgPackReader, Codes) {
  const std::string s16(16, 's');
  // Integer rows sit on sign and width edges: FF 7F as int 16 must be sign-extended to -129, and
  // the largest uint 64 wraps to -1. In a 64-bit timestamp the top 30 bits are nanoseconds, so
  // 1000000001 there carries into one second and one nanosecond. The 96-bit row with second -1 and
  // 5 ns gives -1000000000 + 5 = -999999995, and 2^40 seconds is held at the int64 maximum. The
  // timestamps are wrapped in a one-element array because a top-level one would become a float.
  struct Row {
    const char* name;
    std::string data;
    std::string want;
  } rows[] = {
      {"fixint -1", Bytes({0xFF}), "int(-1)"},
      {"fixint 127", Bytes({0x7F}), "int(127)"},
      {"uint 8", Bytes({0xCC, 0xFF}), "int(255)"},
      {"uint 16", Bytes({0xCD, 0x01, 0x00}), "int(256)"},
      {"uint 32", Bytes({0xCE, 0xFF, 0xFF, 0xFF, 0xFF}), "int(4294967295)"},
      {"uint 64 wraps", "\xCF" + std::string(8, '\xFF'), "int(-1)"},
      {"int 8", Bytes({0xD0, 0xFF}), "int(-1)"},
      {"int 16", Bytes({0xD1, 0xFF, 0x7F}), "int(-129)"},
      {"int 32", Bytes({0xD2, 0x80, 0, 0, 0}), "int(-2147483648)"},
      {"int 64", "\xD3" + Big(0x8000000000000000, 8), "int(-9223372036854775808)"},
      {"float 32", Bytes({0xCA, 0x3F, 0xC0, 0, 0}), "f32(1.5)"},
      {"float 64", "\xCB" + Big(0x3FF8000000000000, 8), "f64(1.5)"},
      {"fixstr", "\xA3" "abc", R"("abc")"},
      {"str 8", "\xD9\x03" "abc", R"("abc")"},
      {"str 16", std::string("\xDA\x00\x03", 3) + "abc", R"("abc")"},
      {"str 32", std::string("\xDB\x00\x00\x00\x03", 5) + "abc", R"("abc")"},
      {"bin 8", Bytes({0xC4, 2, 1, 2}), "bin(0102)"},
      {"bin 16", Bytes({0xC5, 0, 1, 9}), "bin(09)"},
      {"bin 32", Bytes({0xC6, 0, 0, 0, 0}), "bin()"},
      {"fixext 1", Bytes({0xD4, 5, 0xAA}), "ext(05aa)"},
      {"fixext 16", "\xD8\x05" + s16, "ext(05" + Hex(s16) + ")"},
      {"ext 8", Bytes({0xC7, 3, 5, 'a', 'b', 'c'}), "ext(05616263)"},
      {"ext 16", Bytes({0xC8, 0, 1, 0xF0, 'z'}), "ext(f07a)"},
      {"ext 8 of type -1 with 5 bytes", Bytes({0xC7, 5, 0xFF, 1, 2, 3, 4, 5}), "ext(ff0102030405)"},
      {"nil", Bytes({0xC0}), "null"},
      {"false", Bytes({0xC2}), "false"},
      {"true", Bytes({0xC3}), "true"},
      {"map", Bytes({0x82, 0xA1, 'a', 1, 0xA1, 'b', 0xC3}), R"({"a":int(1),"b":true})"},
      {"empty map", Bytes({0x80}), "{}"},
      {"map 16", Bytes({0xDE, 0, 1, 0xA1, 'k', 0x90}), R"({"k":[]})"},
      {"repeated key takes the later value", Bytes({0x83, 0xA1, 'a', 1, 0xA1, 'b', 0, 0xA1, 'a', 2}), R"({"a":int(2),"b":int(0)})"},
      {"later key may be bin", Bytes({0x82, 0xA1, 'a', 1, 0xC4, 1, 'b', 2}), R"({"a":int(1),"b":int(2)})"},
      {"array", Bytes({0x93, 1, 0xA1, 'x', 0xC0}), R"([int(1),"x",null])"},
      {"array 16", Bytes({0xDC, 0, 2, 0x91, 0x80, 0xC2}), "[[{}],false]"},
      {"timestamp 32", Bytes({0x91, 0xD6, 0xFF, 0, 0, 0, 1}), "[time(1000000000)]"},
      {"timestamp 64", "\x91\xD7\xFF" + Big((uint64_t{500000000} << 34) | 1, 8), "[time(1500000000)]"},
      {"timestamp 64 nanoseconds carry", "\x91\xD7\xFF" + Big(uint64_t{1000000001} << 34, 8), "[time(1000000001)]"},
      {"timestamp 96", "\x91\xC7\x0C\xFF" + Big(5, 4) + Big(~uint64_t{0}, 8), "[time(-999999995)]"},
      {"timestamp 96 beyond the node range", "\x91\xC7\x0C\xFF" + Big(0, 4) + Big(uint64_t{1} << 40, 8),
       "[time(9223372036854775807)]"},
      {"0xC1 ends the read", Bytes({0x93, 1, 0xC1, 2}), "[int(1)]"},
      {"0xC1 as a member value", Bytes({0x82, 0xA1, 'a', 1, 0xA1, 'b', 0xC1, 0xA1}), R"({"a":int(1)})"},
      {"bytes after the value", Bytes({0x01, 0xFF}), "int(1)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Input after the first complete value is ignored, as the last row shows; the reader does not
    // treat it as an error.
    EXPECT_EQ(Read(row.data), row.want);
  }
}

TEST(MsgPackReader, ConstantsBelowTheTop) {
  NodeRef v = NewValue(kObject);
  ASSERT_FALSE(v->LoadFromMsgPack(Bytes({0x93, 0xC0, 0xC3, 0xC2}), false));
  // Below the top, nil, true and false are the shared constants. They are read-only, since a write
  // through one tree would otherwise show in all others.
  for (int64_t i = 0; i < 3; i++) EXPECT_TRUE(v->ValueByIndex(i)->ReadOnly());
  // At the top the node itself takes the kind.
  ASSERT_FALSE(v->LoadFromMsgPack(Bytes({0xC3}), false));
  EXPECT_EQ(v->Type(), kTrue);
  // The caller's node cannot be swapped for a constant, so it is reset to the kind and stays
  // writable.
  EXPECT_FALSE(v->ReadOnly());
  // 0xC1 alone leaves the cleared node.
  v->Reset(kObject);
  // The member is there to be lost: the load clears the node before it looks at the code, and 0xC1
  // then adds nothing. The node keeps its object kind.
  v->SetKeyInt("k", 1);
  ASSERT_FALSE(v->LoadFromMsgPack(Bytes({0xC1, 0x01}), false));
  EXPECT_EQ(Describe(v.get()), "{}");
  // Empty input is a success that leaves the node cleared, unlike input that stops in the middle
  // of a value.
  ASSERT_FALSE(v->LoadFromMsgPack("", false));
}

TEST(MsgPackReader, TopLevelTimestampIsADayCount) {
  // A fixed zone keeps the day-count check independent of the machine's own setting.
  corekit::ScopedTZ tz("UTC");
  NodeRef v = NewValue(kObject);
  // The 8 data bytes hold 500000000 ns above the low 34 bits and 86400 seconds within them, which
  // is half a second into 2 January 1970.
  ASSERT_FALSE(v->LoadFromMsgPack("\xD7\xFF" + Big((uint64_t{500000000} << 34) | 86400, 8), false));
  ASSERT_EQ(v->Type(), kFloat64);
  EXPECT_EQ(v->Double(), QvCommonLib::Time2DelphiTime(corekit::Time::FromUnix(86400, 500000000)));
  // Converting the day count back is compared in milliseconds, 86400 * 1000 + 500, because a
  // double of days cannot carry every nanosecond.
  EXPECT_EQ(QvCommonLib::TDateTime(v->Double()).ToTime().UnixMilli(), 86400500);
}

TEST(MsgPackReader, Errors) {
  // The message depends on where the read fails. A first key of the wrong type is refused before
  // any entry is read, a later one inside the loop with the length message. For extensions the
  // declared total includes the type byte, so D6 asks for 4 + 1 = 5, and the 4 GiB case reports
  // 4294967296. The rows with 4 G elements or members must fail as soon as the bytes run out, so
  // nothing may be allocated from the declared count.
  struct Row {
    const char* name;
    std::string data;
    const char* want;
  } rows[] = {
      {"map without its first key", Bytes({0x81}), "msgpack: readCode Error"},
      {"map key that is an integer", Bytes({0x81, 0x01, 0x01}), "currently only string can be a map key"},
      {"later key that is an integer", Bytes({0x82, 0xA1, 'a', 1, 0x01, 0x01}), "msgpack: parse Object length Error"},
      {"map 16 count cut", Bytes({0xDE, 0}), "msgpack: parse Object length Error"},
      {"map value missing", Bytes({0x81, 0xA1, 'a'}), "msgpack: readCode Error"},
      {"array short of elements", Bytes({0x92, 1}), "msgpack: readCode Error"},
      {"array 16 count cut", Bytes({0xDC, 0}), "msgpack: parse integer error"},
      {"uint 16 cut", Bytes({0xCD, 1}), "msgpack: parse integer error"},
      {"float 64 cut", Bytes({0xCB, 0, 0}), "msgpack: parse integer error"},
      {"str 8 length missing", Bytes({0xD9}), "msgpack: parse integer error"},
      {"str 8 longer than the input", Bytes({0xD9, 10, 'a', 'b', 'c', 'd'}), "msgpack: string data truncated,totalen=10,realLen=4"},
      {"str 32 of 4 GiB", Bytes({0xDB, 0xFF, 0xFF, 0xFF, 0xFF, 'a'}),
       "msgpack: string data truncated,totalen=4294967295,realLen=1"},
      {"map key longer than the input", Bytes({0x81, 0xA5, 'a'}), "msgpack: string data truncated,totalen=5,realLen=1"},
      {"bin 8 longer than the input", Bytes({0xC4, 5, 1, 2}), "msgpack: binay data truncated,totalen=5,realLen=2"},
      {"ext without its type byte", Bytes({0xD6}), "msgpack: binay data truncated,totalen=5,realLen=0"},
      {"ext 32 of 4 GiB", Bytes({0xC9, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}),
       "msgpack: binay data truncated,totalen=4294967296,realLen=2"},
      {"ext 8 length missing", Bytes({0xC7}), "msgpack: parse integer error"},
      {"array 32 of 4 G elements", Bytes({0xDD, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2}), "msgpack: readCode Error"},
      {"map 32 of 4 G members", Bytes({0xDF, 0xFF, 0xFF, 0xFF, 0xFF, 0xA1, 'a', 1}), "msgpack: readCode Error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Read(row.data), std::string("error: ") + row.want);
  }
}

TEST(MsgPackReader, FailureKeepsEarlierMembers) {
  NodeRef v = NewValue(kObject);
  // The map announces three entries. The first is complete; the second is an array of two whose
  // last element is a uint 16 code without its bytes, so the error comes up through the array and
  // the third entry is never reached.
  EXPECT_TRUE(v->LoadFromMsgPack(Bytes({0x83, 0xA1, 'a', 1, 0xA1, 'b', 0x92, 0x01, 0xCD}), false));
  // The failed member's half-read array is not linked.
  EXPECT_EQ(Describe(v.get()), R"({"a":int(1)})");
}

TEST(MsgPackReader, SharingRefersToTheInput) {
  // The map holds a 20-byte key (B4) with 20 binary bytes, then the short key kk with a str 8 of
  // 20 bytes. 0x14 is 20 in both length bytes.
  const std::string data = "\x82\xB4" + std::string(20, 'k') + "\xC4\x14" + std::string(20, 'b') + "\xA2" "kk" "\xD9\x14" +
                           std::string(20, 's');
  // Tells by address whether a view lies within the input buffer. The buffer must therefore
  // outlive the tree when share is on.
  const auto inside = [&](std::string_view s) { return s.data() >= data.data() && s.data() < data.data() + data.size(); };
  for (bool share : {true, false}) {
    SCOPED_TRACE(share);
    NodeRef v = NewValue(kObject);
    ASSERT_FALSE(v->LoadFromMsgPack(data, share));
    // With share on, keys and binary data must point into the input; with share off, neither may.
    EXPECT_EQ(inside(v->KeyNameByIndex(0)), share);
    EXPECT_EQ(inside(v->ValueByIndex(0)->Binary()), share);
    EXPECT_EQ(v->StringByName("kk", ""), std::string(20, 's'));
  }
}

TEST(MsgPackReader, NestingIsCapped) {
  NodeRef v = NewValue(kObject);
  // Depth is tested before it is raised, so the 1000th array still enters at depth 999. The nil
  // inside is no container and does not count.
  EXPECT_FALSE(v->LoadFromMsgPack(std::string(1000, '\x91') + "\xC0", false));
  EXPECT_EQ(v->LoadFromMsgPack(std::string(1001, '\x91') + "\xC0", false).Error(), "msgpack: nesting too deep");
  std::string maps;
  // Each round adds a one-member map with an empty key whose value is the next map, so that maps
  // are shown to obey the same limit as arrays.
  for (int i = 0; i < 1001; i++) maps += "\x81\xA0";
  EXPECT_EQ(v->LoadFromMsgPack(maps + "\xC0", false).Error(), "msgpack: nesting too deep");
}

TEST(MsgPackWriter, ShortestForms) {
  // The rows sit on both sides of the points where the header changes: 127 and 128, 255 and 256,
  // -32 and -33, 31 and 32 bytes of text. A change to one comparison in the writer should break a
  // neighbouring pair.
  struct Row {
    const char* name;
    NodeRef node;
    std::string want;
  };
  auto num = [](int64_t i) {
    NodeRef n = NewValue(kInt);
    n->SetInt(i);
    return n;
  };
  auto text = [](std::string_view s) {
    NodeRef n = NewValue(kString);
    n->SetString(s);
    return n;
  };
  // The type argument matters only for extensions; the binary rows pass 0 and it is ignored.
  auto bytes = [](ValueType kind, int type, std::string_view data) {
    NodeRef n = NewValue(kind);
    if (kind == kExt) n->SetExtType(static_cast<uint8_t>(type));
    n->SetBinary(data, true);
    return n;
  };
  auto time = [](int64_t sec, int64_t nsec) {
    NodeRef n = NewValue(kDateTime);
    n->SetTime(corekit::Time::FromUnix(sec, nsec));
    return n;
  };
  NodeRef f32 = NewValue(kFloat32);
  f32->SetFloat(1.5f);
  NodeRef f64 = NewValue(kFloat64);
  f64->SetDouble(1.5);
  NodeRef raw = NewValue(kRawString);
  // The text is the three characters a, backslash and n. The writer must emit them as stored, with
  // length 3 and no unescaping.
  raw->SetRawString("a\\n");
  // Times take the smallest form that holds them. Second 2^32 is one past the 32-bit form, so it
  // moves to 64 bits, and 9223372036 still fits in 34 bits. Second -1 with 500000000 ns is stored
  // as -500000000; dividing gives second 0 with a negative rest, which the writer turns back into
  // -1 and 500000000, and a negative second needs the 96-bit form. An extension with 3 data bytes
  // has no fixed header and takes ext 8, and one with its type alone is written with length 0.
  Row rows[] = {
      {"0", num(0), Bytes({0x00})},
      {"127", num(127), Bytes({0x7F})},
      {"128", num(128), Bytes({0xCC, 0x80})},
      {"255", num(255), Bytes({0xCC, 0xFF})},
      {"256", num(256), Bytes({0xCD, 0x01, 0x00})},
      {"65536", num(65536), Bytes({0xCE, 0x00, 0x01, 0x00, 0x00})},
      {"2^32", num(int64_t{1} << 32), "\xCF" + Big(uint64_t{1} << 32, 8)},
      {"-1", num(-1), Bytes({0xFF})},
      {"-32", num(-32), Bytes({0xE0})},
      {"-33", num(-33), Bytes({0xD0, 0xDF})},
      {"-129", num(-129), Bytes({0xD1, 0xFF, 0x7F})},
      {"-32769", num(-32769), Bytes({0xD2, 0xFF, 0xFF, 0x7F, 0xFF})},
      {"int64 min", num(INT64_MIN), "\xD3" + Big(0x8000000000000000, 8)},
      {"empty text", text(""), Bytes({0xA0})},
      {"31 bytes", text(std::string(31, 'a')), "\xBF" + std::string(31, 'a')},
      {"32 bytes", text(std::string(32, 'a')), "\xD9\x20" + std::string(32, 'a')},
      {"256 bytes", text(std::string(256, 'a')), "\xDA" + Big(256, 2) + std::string(256, 'a')},
      {"65536 bytes", text(std::string(65536, 'a')), "\xDB" + Big(65536, 4) + std::string(65536, 'a')},
      {"raw string as stored", NodeRef(raw), "\xA3" "a\\n"},
      {"float 32", NodeRef(f32), Bytes({0xCA, 0x3F, 0xC0, 0, 0})},
      {"float 64", NodeRef(f64), "\xCB" + Big(0x3FF8000000000000, 8)},
      {"NaN", NodeRef(SharedConstant(kNaN)), "\xCB" + Big(0x7FF8000000000001, 8)},
      {"Inf", NodeRef(SharedConstant(kInf)), "\xCB" + Big(0x7FF0000000000000, 8)},
      {"null", NodeRef(SharedConstant(kNull)), Bytes({0xC0})},
      {"true", NodeRef(SharedConstant(kTrue)), Bytes({0xC3})},
      {"false", NodeRef(SharedConstant(kFalse)), Bytes({0xC2})},
      {"bin", bytes(kBinary, 0, "xy"), Bytes({0xC4, 2, 'x', 'y'})},
      {"bin 16", bytes(kBinary, 0, std::string(256, 'b')), "\xC5" + Big(256, 2) + std::string(256, 'b')},
      {"ext of 4 data bytes", bytes(kExt, 5, "abcd"), "\xD6\x05" "abcd"},
      {"ext of 3 data bytes", bytes(kExt, 5, "abc"), "\xC7\x03\x05" "abc"},
      {"ext of 1 data byte", bytes(kExt, 5, "a"), "\xD4\x05" "a"},
      {"ext of 16 data bytes", bytes(kExt, 5, std::string(16, 'e')), "\xD8\x05" + std::string(16, 'e')},
      {"ext of its type alone", bytes(kExt, 5, ""), Bytes({0xC7, 0, 5})},
      {"ext of 300 data bytes", bytes(kExt, 5, std::string(300, 'e')), "\xC8" + Big(300, 2) + "\x05" + std::string(300, 'e')},
      {"time at a whole second", time(1, 0), Bytes({0xD6, 0xFF, 0, 0, 0, 1})},
      {"time with half a second", time(1, 500000000), "\xD7\xFF" + Big((uint64_t{500000000} << 34) | 1, 8)},
      {"time after 2106", time(int64_t{1} << 32, 0), "\xD7\xFF" + Big(uint64_t{1} << 32, 8)},
      {"latest instant a node holds", time(9223372036, 854775807),
       "\xD7\xFF" + Big((uint64_t{854775807} << 34) | 9223372036, 8)},
      {"time before 1970", time(-1, 500000000), "\xC7\x0C\xFF" + Big(500000000, 4) + Big(~uint64_t{0}, 8)},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Both sides are turned into hex because the outputs contain zero and non-printing bytes.
    EXPECT_EQ(Hex(ToMsgPack(row.node.get())), Hex(row.want));
  }
}

TEST(MsgPackWriter, Containers) {
  NodeRef obj = NewValue(kObject);
  obj->SetKeyInt("a", 1);
  // A null value still counts as a member: the header says 2 and the value is written as nil.
  obj->SetKeyValue("n", nullptr);
  EXPECT_EQ(Hex(ToMsgPack(obj.get())), Hex(Bytes({0x82, 0xA1, 'a', 1, 0xA1, 'n', 0xC0})));
  NodeRef big = NewValue(kObject);
  NodeRef arr = NewValue(kArray);
  std::string members;
  // 16 is the first count beyond the 4-bit field of the short header, so both containers must
  // switch to a 16-bit count. The keys run from a to p.
  for (int i = 0; i < 16; i++) {
    const std::string key(1, static_cast<char>('a' + i));
    big->SetKeyInt(key, i);
    arr->SetIndexInt(-1, i);
    // Values 0 to 15 are their own one-byte encoding, so the index can be appended as a character,
    // the zero byte included.
    members += "\xA1" + key + static_cast<char>(i);
  }
  std::string elements;
  for (int i = 0; i < 16; i++) elements += static_cast<char>(i);
  EXPECT_EQ(Hex(ToMsgPack(big.get())), Hex("\xDE" + Big(16, 2) + members));
  EXPECT_EQ(Hex(ToMsgPack(arr.get())), Hex("\xDC" + Big(16, 2) + elements));
}

TEST(MsgPack, RoundTrips) {
  // Twelve members (8C), each already in its shortest form, so that writing the tree must give
  // back the same bytes. The timestamp is below the top and so stays a date-time. Some literals
  // are split after \xA1 because a following a to f would be read as further hex digits of the
  // escape.
  const std::string data = std::string("\x8C") + "\xA1i" + "\xD3" + Big(0x8000000000000000, 8) + "\xA1u" + "\xCD\x12\x34" +
                           "\xA1" "f" + Bytes({0xCA, 0x3F, 0xC0, 0, 0}) + "\xA1" "d" + "\xCB" + Big(0x400921FB54442D18, 8) +
                           "\xA1s" + "\xA6" "文本" + "\xA1" "b" + Bytes({0xC4, 2, 0, 0xFF}) + "\xA1" "e" + "\xD5\x07\x01\x02" +
                           "\xA1t" + "\xD7\xFF" + Big((uint64_t{7} << 34) | 1700000000, 8) + "\xA1n" + "\xC0" +
                           "\xA1y" + "\xC3" + "\xA1" "a" + "\x92\x80\x90" + "\xA1o" + "\x81\xA0\xC2";
  for (bool arena : {false, true}) {
    SCOPED_TRACE(arena ? "arena" : "counted");
    NodeRef v = arena ? NewCacheValue(kObject) : NewValue(kObject);
    ASSERT_FALSE(v->LoadFromMsgPack(data, false));
    // The keys are all different, so none of the twelve can be lost to the rule that a repeated
    // key keeps one value.
    ASSERT_EQ(v->Count(), 12);
    EXPECT_EQ(Hex(ToMsgPack(v.get())), Hex(data));
    // The reader gave every integer its shortest form back.
    NodeRef back = NewValue(kObject);
    ASSERT_FALSE(back->LoadFromMsgPack(ToMsgPack(v.get()), false));
    EXPECT_EQ(Describe(back.get()), Describe(v.get()));
    if (arena) FreeValue(v.get());
  }
  // A longer form than needed is read and written back short.
  NodeRef v = NewValue(kObject);
  // 5 arrives as a uint 32 in four bytes and leaves as the single byte 05, so equal bytes after a
  // round trip hold only for shortest-form input.
  ASSERT_FALSE(v->LoadFromMsgPack(Bytes({0x91, 0xCE, 0, 0, 0, 5}), false));
  EXPECT_EQ(Hex(ToMsgPack(v.get())), Hex(Bytes({0x91, 0x05})));
}

// An extension of the timestamp type under a header no timestamp has was
// written back under a timestamp's header, and so read again as a time.
TEST(MsgPack, TimestampTypedExtensionsStayExtensions) {
  // Twelve is the data length of a 96-bit timestamp, so under ext 8 these bytes would read as a
  // time.
  const std::string twelve = "123456789012";
  // Type FF with 4 or 8 data bytes must stay under ext 8, not the fixed headers D6 and D7. With 12
  // bytes ext 8 is itself the timestamp code, so the writer has to use ext 16.
  struct Row {
    const char* name;
    std::string item;
    std::string want;
  } rows[] = {
      {"ext 8 of 4 bytes", "\xC7\x04\xFF" "abcd", "[ext(ff61626364)]"},
      {"ext 8 of 8 bytes", "\xC7\x08\xFF" "abcdefgh", "[ext(ff6162636465666768)]"},
      {"ext 16 of 12 bytes", "\xC8" + Big(12, 2) + "\xFF" + twelve, "[ext(ff" + Hex(twelve) + ")]"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string data = "\x91" + row.item;
    NodeRef v = NewValue(kObject);
    ASSERT_FALSE(v->LoadFromMsgPack(data, false));
    EXPECT_EQ(Describe(v.get()), row.want);
    EXPECT_EQ(Hex(ToMsgPack(v.get())), Hex(data));
  }
}

TEST(MsgPackReader, HostileInput) {
  // A map of five members that covers str 8, bin 16, ext 8, a 96-bit timestamp, and a 16-bit array
  // holding a float and a 16-bit map. Cuts and altered bytes thus land in length fields, type
  // bytes, data and nested containers.
  const std::string data = std::string("\x85") + "\xA1s" + "\xD9\x05hello" + "\xA1" "b" + Bytes({0xC5, 0, 2, 'x', 'y'}) + "\xA1" "e" +
                           "\xC7\x02\x09zz" + "\xA1t" + "\xC7\x0C\xFF" + Big(1, 4) + Big(2, 8) + "\xA1" "a" +
                           Bytes({0xDC, 0, 3, 0xCB}) + Big(0, 8) + Bytes({0xDE, 0, 1, 0xA1, 'k', 0xD2, 0, 0, 0, 1, 0xC3});
  // The whole input must read without error first, or the failures expected of its prefixes would
  // prove nothing.
  ASSERT_EQ(Read(data).rfind("error", 0), std::string::npos);
  for (size_t n = 0; n < data.size(); n++) {
    SCOPED_TRACE(n);
    // Every proper prefix of a map is short of something.
    if (n > 0) {
      // The empty prefix is left out above because empty input is a success.
      EXPECT_EQ(Read(data.substr(0, n)).rfind("error: ", 0), 0u);
    }
    // The replacements include 0xC1, which ends the read, and the codes DB, DD and DF, which
    // announce 32-bit lengths or counts and so ask for far more than is left.
    for (int b : {0x00, 0x7F, 0xC1, 0xDB, 0xDD, 0xDF, 0xFF}) {
      std::string bad = data;
      bad[n] = static_cast<char>(b);
      const ExactBuffer in(bad);
      // The node is declared after the buffer and so is destroyed before it, which matters on even
      // positions, where share is on and the tree may refer to the input. The result is not
      // checked, since some altered inputs are still valid.
      NodeRef v = NewValue(kObject);
      (void)v->LoadFromMsgPack(in.view(), n % 2 == 0);
    }
  }
}

// The ranges follow each other from 00 to FF without a gap, so every code byte is tested against
// every family. C0 to C3, CA and CB belong to none of them and are handled by the reader's switch
// on single codes.
TEST(MsgPackCode, Classes) {
  struct Row {
    int lo, hi;
    bool fixnum, integer, map, array, fixstr, str, bin, ext;
  } rows[] = {
      {0x00, 0x7F, true, true, false, false, false, false, false, false},
      {0x80, 0x8F, false, false, true, false, false, false, false, false},
      {0x90, 0x9F, false, false, false, true, false, false, false, false},
      {0xA0, 0xBF, false, false, false, false, true, true, false, false},
      {0xC0, 0xC3, false, false, false, false, false, false, false, false},
      {0xC4, 0xC6, false, false, false, false, false, false, true, false},
      {0xC7, 0xC9, false, false, false, false, false, false, false, true},
      {0xCA, 0xCB, false, false, false, false, false, false, false, false},
      {0xCC, 0xD3, false, true, false, false, false, false, false, false},
      {0xD4, 0xD8, false, false, false, false, false, false, false, true},
      {0xD9, 0xDB, false, false, false, false, false, true, false, false},
      {0xDC, 0xDD, false, false, false, true, false, false, false, false},
      {0xDE, 0xDF, false, false, true, false, false, false, false, false},
      {0xE0, 0xFF, true, true, false, false, false, false, false, false},
  };
  for (const Row& row : rows) {
    // The counter is an int because a uint8_t could never exceed 0xFF and the last range would not
    // end.
    for (int c = row.lo; c <= row.hi; c++) {
      SCOPED_TRACE(c);
      const MsgPackCode code{static_cast<uint8_t>(c)};
      EXPECT_EQ(code.IsFixedNum(), row.fixnum);
      EXPECT_EQ(code.IsInt(), row.integer);
      EXPECT_EQ(code.IsMap(), row.map);
      EXPECT_EQ(code.IsArray(), row.array);
      EXPECT_EQ(code.IsFixedStr(), row.fixstr);
      EXPECT_EQ(code.IsStr(), row.str);
      EXPECT_EQ(code.IsBin(), row.bin);
      EXPECT_EQ(code.IsExt(), row.ext);
      // The test looks at the code and the type only. C7 counts here for every length, and the
      // reader itself checks that it carries 12 bytes.
      EXPECT_EQ(code.IsTime(0xFF), c == 0xD6 || c == 0xD7 || c == 0xC7);
      EXPECT_FALSE(code.IsTime(0xFE));
    }
  }
}

}  // namespace
}  // namespace qvsvalue
