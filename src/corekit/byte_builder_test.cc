#include "corekit/byte_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace corekit {
namespace {

std::string Str(const BytesBuilder& b) { return b.String(); }

TEST(BytesBuilder, BitFieldsStayInsideTheContent) {
  BytesBuilder b;
  b.WriteBytes({0xD3, 0x00, 0x13});
  EXPECT_EQ(b.GetBitU(0, 0, 12), 0xD30u);
  EXPECT_EQ(b.GetBitUAsInt(1, 6, 10), 19);
  EXPECT_THROW(b.GetBitU(1, 0, 17), std::out_of_range);
  EXPECT_THROW(b.GetBitU(4, 0, 1), std::out_of_range);  // start past the length
  EXPECT_THROW(b.SetBitU64(0, 20, 5, 1), std::out_of_range);
  EXPECT_EQ(b.Len(), 3);

  b.CheckSize(3, 6);
  EXPECT_EQ(b.Len(), 9);
  EXPECT_EQ(b.String().substr(3), std::string(6, '\0'));
  b.SetBitI64(3, 0, 48, -2);
  EXPECT_EQ(b.GetBitI(3, 16, 32), -2);
  EXPECT_EQ(b.GetBitU16(3, 32, 16), 0xFFFE);
  b.SetBitU8(3, 44, 4, 0x1F);  // only the low 4 bits land
  EXPECT_EQ(b.GetBitU64(3, 0, 48), 0xFFFFFFFFFFFFull);
  b.SetBitI16(3, 0, 16, -32768);
  EXPECT_EQ(b.Uint16_BE(3), 0x8000);
  b.CheckSize(0, 5);  // already long enough
  EXPECT_EQ(b.Len(), 9);
}

TEST(BytesBuilder, CheckSizeZeroesBytesLeftFromBeforeACut) {
  BytesBuilder b;
  b.AppendStr("abcdef").Delete2End(2);
  b.CheckSize(0, 4);
  EXPECT_EQ(Str(b), std::string("ab\0\0", 4));
}

TEST(BytesBuilder, ReplaceInsertAndDelete) {
  struct Case {
    const char* name;
    void (*op)(BytesBuilder&);
    const char* want;
  } cases[] = {
      {"replace at length appends", [](BytesBuilder& b) { b.Replace(4, "xy"); }, "abcdxy"},
      {"replace past length appends", [](BytesBuilder& b) { b.Replace(9, "xy"); }, "abcdxy"},
      {"replace overwrites then appends", [](BytesBuilder& b) { b.Replace(2, "WXYZ"); }, "abWXYZ"},
      {"replace inside", [](BytesBuilder& b) { b.Replace(1, "Q"); }, "aQcd"},
      {"replace BE", [](BytesBuilder& b) { b.ReplaceUInt16_BE(0, 0x4142); }, "ABcd"},
      {"replace LE", [](BytesBuilder& b) { b.ReplaceUInt32_LE(1, 0x44434241); }, "aABCD"},
      {"insert byte", [](BytesBuilder& b) { b.InsertByte(1, 'X'); }, "aXbcd"},
      {"insert at length", [](BytesBuilder& b) { b.Insert(4, "XY"); }, "abcdXY"},
      {"delete inside", [](BytesBuilder& b) { b.Delete(1, 2); }, "ad"},
      {"delete to the end cuts", [](BytesBuilder& b) { b.Delete(1, 3); }, "a"},
      {"delete past cuts", [](BytesBuilder& b) { b.Delete(2, 10); }, "ab"},
      {"delete from past length", [](BytesBuilder& b) { b.Delete(4, 1); }, "abcd"},
      {"delete2end", [](BytesBuilder& b) { b.Delete2End(3); }, "abc"},
      {"delete2end past", [](BytesBuilder& b) { b.Delete2End(7); }, "abcd"},
      {"start2end", [](BytesBuilder& b) { b.DeleteStart2End(1, 2); }, "ad"},
      {"start2end at length", [](BytesBuilder& b) { b.DeleteStart2End(1, 4); }, "a"},
      {"replace from own content", [](BytesBuilder& b) { b.Replace(2, b.Bytes()); }, "ababcd"},
      {"insert own content", [](BytesBuilder& b) { b.Insert(0, b.Bytes()); }, "abcdabcd"},
      {"append own content", [](BytesBuilder& b) { b.AppendStr(b.Bytes()).AppendStr(b.Bytes()); },
       "abcdabcdabcdabcd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BytesBuilder b;
    b.AppendStr("abcd");
    c.op(b);
    EXPECT_EQ(Str(b), c.want);
  }
  BytesBuilder b;
  b.AppendStr("ab");
  EXPECT_THROW(b.InsertByte(3, 'x'), std::out_of_range);
  EXPECT_THROW(b.ByteOr(2, 1), std::out_of_range);
  EXPECT_EQ(b.ByteOr(0, 0x02), 'c');
  EXPECT_EQ(Str(b), "cb");
}

TEST(BytesBuilder, TextAppends) {
  BytesBuilder b;
  b.AppendIfNotEmpty(",");
  EXPECT_EQ(b.Len(), 0);
  b.AppendStr("a").AppendIfNotEmpty(",").AppendLine("x").AppendStrs({"1", "2"}).AppendStrsWithSpliter("/", {"p", "q", "r"});
  EXPECT_EQ(Str(b), "a,x\r\n12p/q/r");

  struct Case {
    const char* name;
    void (*op)(BytesBuilder&);
    const char* want;
  } cases[] = {
      {"suffix pad repeats and cuts", [](BytesBuilder& b) { b.AppendStrSuffixForWidth("ab", 5, "xy"); }, "abxyx"},
      {"suffix cuts long text", [](BytesBuilder& b) { b.AppendStrSuffixForWidth("abcdef", 4, " "); }, "abcd"},
      {"suffix empty pad is blank", [](BytesBuilder& b) { b.AppendStrSuffixForWidth("a", 3, ""); }, "a  "},
      {"prefix", [](BytesBuilder& b) { b.AppendStrPrefixForWidth("7", 3, "0"); }, "007"},
      {"fixed", [](BytesBuilder& b) { b.AppendFixedStr("7", 3, "-"); }, "7--"},
      {"formatted prefix", [](BytesBuilder& b) { b.Appendf_PrefixFixed(6, "*", "%d-%s", 42, "x"); }, "**42-x"},
      {"appendf", [](BytesBuilder& b) { b.Appendf("%s=%d;%.2f", "k", -3, 1.005); }, "k=-3;1.00"},
      {"rinex blank zero", [](BytesBuilder& b) { b.AppendRinexV(0, 3, 10, true); }, "          "},
      {"rinex zero printed", [](BytesBuilder& b) { b.AppendRinexV(0, 3, 10, false); }, "     0.000"},
      {"rinex value", [](BytesBuilder& b) { b.AppendRinexV(1.5, 3, 10, true); }, "     1.500"},
      {"rinex too wide", [](BytesBuilder& b) { b.AppendRinexV(-12345.5, 2, 4, true); }, "-12345.50"},
      {"rune ascii", [](BytesBuilder& b) { b.WriteRune('A'); }, "A"},
      {"rune utf8", [](BytesBuilder& b) { b.WriteRune(0x4E2D); }, "\xE4\xB8\xAD"},
      {"rune invalid", [](BytesBuilder& b) { b.WriteRune(0xD800); }, "\xEF\xBF\xBD"},
      {"integers", [](BytesBuilder& b) { b.WriteUInt16_LE(0x4241).WriteUInt16_BE(0x4344).WriteUInt32_BE(0x45464748); },
       "ABCDEFGH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BytesBuilder t;
    c.op(t);
    EXPECT_EQ(Str(t), c.want);
  }
}

TEST(BytesBuilder, FixedWidthBytesAndIntegers) {
  BytesBuilder b;
  EXPECT_EQ(b.Str2FixedBytes("abc", 5), std::string("abc\0\0", 5));
  EXPECT_EQ(b.Str2FixedBytes("abc", 2), "ab");
  EXPECT_THROW(b.Str2FixedBytes("abc", -1), std::out_of_range);
  b.AppendFixedStrWithZeroByte("x", 3).WriteUInt64_BE(0x0102030405060708ull).UInt64_BE(1).WriteUInt32_LE(0xA1B2C3D4);
  EXPECT_EQ(b.Len(), 3 + 8 + 8 + 4);
  EXPECT_EQ(b.Uint64_BE(3), 0x0102030405060708ull);
  EXPECT_EQ(b.Uint32_BE(3), 0x01020304u);
  EXPECT_EQ(b.Uint16_LE(3), 0x0201);
  EXPECT_EQ(b.Uint32_LE(19), 0xA1B2C3D4u);
  EXPECT_THROW(b.Uint32_LE(20), std::out_of_range);
  EXPECT_THROW(b.Uint16_BE(-1), std::out_of_range);
}

TEST(BytesBuilder, HexAndBase64) {
  BytesBuilder b;
  EXPECT_EQ(b.HexString(" "), "");
  EXPECT_EQ(b.WriteWithHexStr("0a 1B\r\nzz", 0), 2);
  EXPECT_EQ(b.HexString(" "), "0A 1B");
  b.Reset();
  EXPECT_EQ(b.WriteWithHexStr("0a 1B\r\nzz", 1), 1);
  EXPECT_EQ(b.HexString("-"), "0A");
  b.WriteBytes({0xFF, 0x10});
  EXPECT_EQ(b.BufAsHexStr(1, 0, ":"), "FF:10");
  EXPECT_EQ(b.BufAsHexStr(0, 2, ""), "0AFF");
  EXPECT_EQ(b.BufAsHexStr(1, 9, ""), "FF10");
  EXPECT_EQ(b.BufAsHexStr(3, 1, ""), "");

  struct Case {
    std::string raw, b64;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.b64);
    BytesBuilder t;
    t.AppendStr(c.raw);
    EXPECT_EQ(t.Base64String(), c.b64);
    BytesBuilder back;
    auto [n, err] = back.AppendBufFromBase64Str(c.b64);
    EXPECT_FALSE(err);
    EXPECT_EQ(n, static_cast<int64_t>(c.raw.size()));
    EXPECT_EQ(back.String(), c.raw);
  }
  BytesBuilder t;
  t.AppendStr("keep");
  for (const char* bad : {"Zm9", "Zm9v!", "Z===", "Zg==Zg==", "Zm=v"}) {
    SCOPED_TRACE(bad);
    auto [n, err] = t.AppendBufFromBase64Str(bad);
    EXPECT_TRUE(err);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t.String(), "keep");
  }
  auto [n, err] = t.AppendBufFromBase64Str("Zm9v!");
  EXPECT_EQ(err.Error(), "illegal base64 data at input byte 4");
  EXPECT_EQ(t.AppendBufFromBase64Str("Zm\r\n9v").first, 3);
}

TEST(BytesBuilder, ViewsAndSearch) {
  BytesBuilder b;
  b.Grow(16);
  EXPECT_EQ(b.Cap(), 16);
  b.AppendStr("ab,cd, ");
  EXPECT_EQ(b.Byte(1), 'b');
  EXPECT_THROW(b.Byte(7), std::out_of_range);
  EXPECT_EQ(b.Buff(3, 0), "cd, ");
  EXPECT_EQ(b.Buff(6, 3), std::string(" \0\0", 3));  // past the length, inside the capacity
  EXPECT_THROW(b.Buff(8, 0), std::out_of_range);
  EXPECT_THROW(b.Buff(10, 7), std::out_of_range);
  EXPECT_EQ(b.BuffEx(1, 4), "b,c");
  EXPECT_THROW(b.BuffEx(4, 3), std::out_of_range);
  EXPECT_EQ(b.BuffTrimRight(3, 0, " ,"), "cd");
  EXPECT_EQ(b.Index(0, "cd"), 3);
  EXPECT_EQ(b.Index(4, "cd"), -1);
  EXPECT_EQ(b.IndexByte(3, ','), 5);
  EXPECT_THROW(b.IndexByte(8, ','), std::out_of_range);
  EXPECT_EQ(b.IndexFunc(0, [](int32_t r) { return r == ' '; }), 6);
  EXPECT_TRUE(b.HasSuffix(", "));
  EXPECT_EQ(b.StatusString(), "7/16");

  BytesBuilder u;
  u.AppendStr("a\xFF\xE4\xB8\xAD");
  EXPECT_EQ(u.IndexFunc(0, [](int32_t r) { return r == 0xFFFD; }), 1);
  EXPECT_EQ(u.IndexFunc(0, [](int32_t r) { return r == 0x4E2D; }), 2);
}

TEST(BytesBuilder, GrowCleanupAndReset) {
  BytesBuilder b;
  EXPECT_THROW(b.Grow(-1), std::invalid_argument);
  try {
    b.Grow(-1);
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "utils.BytesBuilder.Grow: negative count");
  }
  b.Grow(10);
  b.AppendStr("0123456789");
  b.Grow(5);
  EXPECT_EQ(b.Cap(), 25);  // twice the old capacity plus the room asked for
  b.Cleanup();
  EXPECT_EQ(b.Len(), 0);
  EXPECT_EQ(b.Cap(), 25);
  b.Reset();
  EXPECT_EQ(b.Len(), 0);
  EXPECT_EQ(b.Cap(), 0);
}

TEST(BytesBuilder, CopiesOfAWrittenBuilderRefuseWrites) {
  BytesBuilder fresh;
  BytesBuilder early = fresh;  // before any write: an independent builder
  early.AppendStr("x");
  fresh.AppendStr("y");
  EXPECT_EQ(Str(early), "x");

  BytesBuilder copy = fresh;
  EXPECT_EQ(Str(copy), "y");  // reading a copy is fine
  try {
    copy.AppendStr("z");
    ADD_FAILURE() << "write through a copy";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "utils: illegal use of non-zero BytesBuilder copied by value");
  }
  EXPECT_THROW(copy.Replace(0, "q"), std::logic_error);
  EXPECT_THROW(copy.CheckSize(0, 9), std::logic_error);
  EXPECT_EQ(Str(fresh), "y");
  copy.Reset();
  copy.AppendStr("ok");
  EXPECT_EQ(Str(copy), "ok");

  BytesBuilder other;
  other.CopyFrom(fresh).AppendStr("2");
  EXPECT_EQ(Str(other), "y2");
  EXPECT_EQ(Str(fresh), "y");

  BytesBuilder cl = fresh.Clone();
  cl.AppendStr("3");
  EXPECT_EQ(Str(cl), "y3");
  EXPECT_EQ(fresh.CloneBuf(), "y");

  BytesBuilder moved = std::move(fresh);  // a move hands ownership over
  moved.AppendStr("4");
  EXPECT_EQ(Str(moved), "y4");
  BytesBuilder sink;
  sink.AppendBuilder(moved);
  EXPECT_EQ(Str(sink), "y4");
}

TEST(BytesBuilder, WriterResults) {
  BytesBuilder b;
  auto [n, err] = b.Write("abc");
  EXPECT_EQ(n, 3);
  EXPECT_FALSE(err);
  EXPECT_EQ(b.WriteString("de").first, 2);
  EXPECT_FALSE(b.WriteByte('f'));
  EXPECT_EQ(b.WriteRune(0x1F600).first, 4);
  EXPECT_EQ(b.Len(), 10);
}

TEST(BytesBuilder, SaveToFile) {
  const std::string path = testing::TempDir() + "byte_builder_test.bin";
  BytesBuilder b;
  b.AppendStr(std::string("a\0b", 3));
  EXPECT_FALSE(b.SaveToFile(path));
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char buf[8];
  EXPECT_EQ(std::fread(buf, 1, sizeof buf, f), 3u);
  std::fclose(f);
  EXPECT_EQ(std::string(buf, 3), std::string("a\0b", 3));
  std::remove(path.c_str());
  EXPECT_TRUE(b.SaveToFile("/nonexistent-dir/x.bin"));
}

TEST(ByteHelpers, ClonesAndTrims) {
  EXPECT_EQ(CloneBytes(""), "");
  std::string src = "abc";
  std::string copy = CloneBytes(src);
  copy[0] = 'X';
  EXPECT_EQ(src, "abc");
  EXPECT_EQ(CloneBytesEx(src), "abc");
  EXPECT_TRUE(CheckByteIn('b', "abc"));
  EXPECT_FALSE(CheckByteIn('z', "abc"));
  EXPECT_EQ(TrimRightBytes("ab\r\n\r\n", "\r\n"), "ab");
  EXPECT_EQ(TrimRightBytes("\n\n", "\n"), "");
}

}  // namespace
}  // namespace corekit
