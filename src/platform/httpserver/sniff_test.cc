/*
 * Checks how content types are told from leading bytes and from file extensions, and how HTTP
 * dates are written and read. The table and the loops compare one input at a time, with a trace
 * naming the input that failed. The tests share no state and can run in any order.
 */
#include "platform/httpserver/sniff.h"

#include <gtest/gtest.h>

#include "platform/httpserver/http_date.h"
#include "platform/httpserver/mime_types.h"

namespace httpserver {
namespace {

TEST(Sniff, CommonSignatures) {
  using namespace std::string_literals;
  struct {
    // A std::string, so that rows with the s suffix keep their zero bytes: "\x1F\x8B\x08\x00"s
    // holds four bytes, where a plain literal would be cut to three.
    std::string data;
    const char* type;
  } rows[] = {
      {"", "text/plain; charset=utf-8"},
      {"<div><a href=\"x\">x</a></div>", "text/html; charset=utf-8"},
      {"  \n<!DOCTYPE html><html>", "text/html; charset=utf-8"},
      {"<divx>", "text/plain; charset=utf-8"},
      {"<?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"[2024-01-01 10:00:00]message\n", "text/plain; charset=utf-8"},
      {"{\"code\":0}", "text/plain; charset=utf-8"},
      {"\x89PNG\x0D\x0A\x1A\x0A rest", "image/png"},
      {"GIF89a...", "image/gif"},
      {"%PDF-1.4", "application/pdf"},
      {"\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"RIFF\x10\x00\x00\x00WEBPVP8 "s, "image/webp"},
      {"\xD3\x00\x13\x3E\xD0\x00"s, "application/octet-stream"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.data);
    EXPECT_EQ(DetectContentType(r.data), r.type);
  }
  // Only the first 512 bytes count.
  EXPECT_EQ(DetectContentType(std::string(600, 'a') + std::string(1, '\x01')), "text/plain; charset=utf-8");
}

TEST(MimeTypes, ByExtension) {
  EXPECT_EQ(TypeByExtension(".HTML"), "text/html; charset=utf-8");
  EXPECT_EQ(TypeByExtension(".json"), "application/json");
  EXPECT_EQ(TypeByExtension(".log"), "");
}

TEST(HttpDate, WrittenInImfFormAndReadInAllThree) {
  corekit::Time t = corekit::Time::Date(1994, 11, 6, 8, 49, 37, 0, corekit::Zone::UTC());
  EXPECT_EQ(FormatHTTPDate(t), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The same instant read eight hours ahead, 16:49:37 there, must still be written in GMT.
  EXPECT_EQ(FormatHTTPDate(t.In(corekit::Zone::Fixed("CST", 8 * 3600))), "Sun, 06 Nov 1994 08:49:37 GMT");
  // The second form has a two-digit year that must come out as 1994, the third a day padded with a
  // blank.
  for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
    SCOPED_TRACE(text);
    auto got = ParseHTTPDate(text);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->Equal(t));
  }
  for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37 UTC", "Sun, 31 Feb 1994 08:49:37 GMT", "yesterday",
                          "Sun, 06 Nov 1994 08:49:37 GMT "}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseHTTPDate(bad));
  }
}

}  // namespace
}  // namespace httpserver
