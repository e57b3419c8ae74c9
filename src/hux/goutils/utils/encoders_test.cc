/*
 * Checks the decoder, the escaping modes and the UTF-8 cut against literal expectations. The
 * Base64 rows compare output and error text together, because bytes decoded before a fault are
 * part of the result.
 */
#include "hux/goutils/utils/encoders.h"

#include <gtest/gtest.h>

namespace utils {
namespace {

TEST(Encoders, Base64Decode) {
  struct Row {
    std::string in;
    std::string want;
    std::string err;
  };
  for (const auto& r : std::vector<Row>{
           {"aGk", "hi", ""},
           {"aGk=", "hi", ""},
           {"aA==", "h", ""},
           {"aGVs\r\nbG8h", "hello!", ""},
           {"aGVs\r\nbG8=", "hel", "illegal base64 data at input byte 9"},  // 10 bytes: unpadded
           {"", "", ""},
           {"aGVsbG8", "hello", ""},
           {"aGk*", "", "illegal base64 data at input byte 3"},
           {"aGVsbG8h*", "hello!", "illegal base64 data at input byte 8"},
           {"aGk==", "", "illegal base64 data at input byte 3"},  // unpadded reading: "=" is no digit
           {"a===", "", "illegal base64 data at input byte 1"},
           {"aGk=aGk=", "hi", "illegal base64 data at input byte 4"},
           {"a", "", "illegal base64 data at input byte 0"},
       }) {
    SCOPED_TRACE(r.in);
    auto [out, err] = Base64Decode(r.in);
    EXPECT_EQ(out, r.want);
    // Rows with an empty err expect success, as an unset error gives an empty text.
    EXPECT_EQ(err.Error(), r.err);
  }
}

TEST(Encoders, EscapeExUrl) {
  EXPECT_EQ(EscapeExUrl("a b/c?d", 3), "a+b%2Fc%3Fd");
  EXPECT_EQ(EscapeExUrl("a b/c?d", 1), "a%20b/c%3Fd");
  EXPECT_EQ(EscapeExUrl("a b/c?d", 4), "a%20b/c?d");
  EXPECT_EQ(EscapeExUrl("u@h:1/x?", 2), "u%40h%3A1%2Fx?");
  // Escaping goes byte by byte, so the one three-byte character becomes three groups.
  EXPECT_EQ(UrlEncodeStr("中~\x01"), "%E4%B8%AD~%01");
  EXPECT_EQ(UrlEncodeStr("plain-._~"), "plain-._~");
}

TEST(Encoders, TrimUtf8) {
  EXPECT_EQ(TrimUtf8Str("ab中", 4), "ab");
  EXPECT_EQ(TrimUtf8Str("ab中", 5), "ab中");
  // The lone 0xFF is dropped and reading goes on to "b"; the cut-off character at the end is
  // dropped too, although 10 bytes would have left room.
  EXPECT_EQ(TrimUtf8Buf("a\xff" "b\xe4\xb8", 10), "ab");
  EXPECT_EQ(TrimUtf8Buf("", 3), "");
}

}  // namespace
}  // namespace utils
