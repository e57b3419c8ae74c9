#include "pkg/mqmsg/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "corekit/hex.h"

namespace mqmsg {
namespace {

std::string prefixOf(int64_t len) {
  corekit::BytesBuilder w;
  auto [n, err] = WriteLen(w, len);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, w.Len());
  return w.String();
}

TEST(FrameTest, LengthPrefixesOfTheWorkedExamples) {
  struct Row {
    int64_t len;
    std::string prefix;
  } rows[] = {
      {0, "\x80"},
      {19, "\x93"},
      {127, "\xFF"},
      {128, std::string("\x01\x80", 2)},
      {300, "\x02\xAC"},
      {16383, "\x7F\xFF"},
      {16384, std::string("\x01\x00\x80", 3)},
      {2097151, "\x7F\x7F\xFF"},
      {268435455, "\x7F\x7F\x7F\xFF"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.len);
    EXPECT_EQ(prefixOf(row.len), row.prefix);
    int64_t value = -1;
    auto [n, err] = ReadLen(row.prefix + "rest", value);
    EXPECT_FALSE(err);
    EXPECT_EQ(n, static_cast<int64_t>(row.prefix.size()));
    EXPECT_EQ(value, row.len);
  }
  corekit::BytesBuilder w;
  EXPECT_EQ(WriteLen(w, 268435456).second.Error(), "overrange 268435455");
  EXPECT_EQ(w.Len(), 0);
}

TEST(FrameTest, ExtractSplitsHeadAndBody) {
  struct Row {
    std::string in, head, body, err;
  } rows[] = {
      {"\x83" "abc", "abc", "", ""},
      {"\x83" "abcbody", "abc", "body", ""},
      {"\x80" "body", "", "body", ""},
      {"\x85" "abc", "", "", "need more data"},
      {"\x03", "", "", "EOF"},
      {"", "", "", "EOF"},
      // Truncated prefixes of 2, 3 and 4 bytes.
      {"\x01", "", "", "EOF"},
      {"\x01\x01", "", "", "EOF"},
      {"\x7F\x7F\x7F", "", "", "EOF"},
      // Five bytes are still read (and here claim far more than there is);
      // a sixth is never looked at.
      {"\x7F\x7F\x7F\x7F\xFF" "x", "", "", "need more data"},
      {"\x01\x01\x01\x01\x01\x80" "x", "", "", "invalid length prefix"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(corekit::BufToHexStr(row.in, static_cast<int64_t>(row.in.size()), " "));
    auto [head, body, err] = ExtractMsg(row.in);
    EXPECT_EQ(err ? err.Error() : "", row.err);
    EXPECT_EQ(head, row.head);
    EXPECT_EQ(body, row.body);
  }
  int64_t value = 0;
  EXPECT_EQ(ReadLen("\x01\x01\x01\x01\x01\x80", value).first, 5);
}

TEST(FrameTest, PackWritesPrefixHeadAndBody) {
  corekit::BytesBuilder w;
  EXPECT_EQ(PackMsg(w, "", "xyz"), std::make_pair(int64_t{4}, corekit::Error()));
  EXPECT_EQ(w.String(), "\x80xyz");
  corekit::BytesBuilder r;
  const std::string head = "uuid=r7&resptopic=a7&flag=0";
  EXPECT_EQ(PackMsg(r, head, "").first, 28);
  EXPECT_EQ(r.String(), "\x9B" + head);
  auto [h, body, err] = ExtractMsg(r.Bytes());
  EXPECT_FALSE(err);
  EXPECT_EQ(h, head);
  EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace mqmsg
