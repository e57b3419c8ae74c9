/*
 * Feeds literal protocol streams to a ReplyReader with small bounds and compares the outcome as
 * one string. Each row runs whole, byte by byte and in 16384-byte chunks, and must end the same
 * way each time. readAll feeds a chunk, takes the finished replies out, and only then feeds the
 * next.
 */
#include "vek-plugs/sp/redis/reply_reader.h"

#include <gtest/gtest.h>
#include <hiredis/hiredis.h>

#include <string>

namespace redis {
namespace {

// What the reader made of a stream: "ok" per whole reply (its type), or
// the error that ended it.
std::string readAll(const ReplyBounds& b, const std::string& in, size_t chunk) {
  // Replies read before an error stay in the result, so a row can expect both.
  ReplyReader r(b);
  std::string out;
  for (size_t at = 0; at < in.size(); at += chunk) {
    if (auto err = r.Feed(in.data() + at, std::min(chunk, in.size() - at))) return out + err.Error();
    for (;;) {
      auto [reply, err] = r.Next();
      if (err) return out + err.Error();
      if (!reply) break;
      // The number is hiredis's reply type: 1 string, 2 array, 4 nil, 5 status, 6 error.
      out += "ok" + std::to_string(reply->type) + " ";
    }
  }
  return out;
}

// nested(2) gives two one-element arrays around an integer, which is depth 2.
std::string nested(int depth) {
  std::string out;
  for (int i = 0; i < depth; i++) out += "*1\r\n";
  return out + ":1\r\n";
}

std::string array(int n) {
  std::string out = "*" + std::to_string(n) + "\r\n";
  for (int i = 0; i < n; i++) out += ":1\r\n";
  return out;
}

TEST(ReplyReaderTest, BoundsHoldAtTheirEdgesHoweverTheReplyIsFed) {
  const ReplyBounds tight{65536, 4, 2};
  // The bound counts what the reply takes on the wire: 10 bytes of it
  // frame the string.
  const std::string bulkAt = "$65526\r\n" + std::string(65526, 'x') + "\r\n";
  // Over the bound by its string alone, so it is refused also when fed whole, where the string's
  // length is what gets counted. The one above takes 65526 + 10 = 65536 bytes and just fits.
  const std::string bulkOver = "$65537\r\n" + std::string(65537, 'x') + "\r\n";
  // In the nested row the declared sizes add up to 2 + 2 + 1 = 5, past the bound of 4, though no
  // single array exceeds it.
  struct Row {
    const char* name;
    std::string in;
    std::string want;
  } rows[] = {
      {"elements at the bound", array(4), "ok2 "},
      {"elements past it, refused at the declaration", "*5\r\n", "redis: reply of more than 4 elements"},
      {"elements counted over nested arrays", "*2\r\n*2\r\n:1\r\n:1\r\n*1\r\n:1\r\n",
       "redis: reply of more than 4 elements"},
      {"a count starts anew with each reply", array(4) + array(4), "ok2 ok2 "},
      {"depth at the bound", nested(2), "ok2 "},
      {"depth past it", nested(3), "redis: reply nested deeper than 2"},
      {"empty and nil arrays", "*0\r\n*-1\r\n", "ok2 ok4 "},
      {"a bulk string at the bound", bulkAt, "ok1 "},
      {"a bulk string past it", bulkOver, "redis: reply of more than 65536 bytes"},
      {"a declared huge bulk, only part sent", "$2000000000\r\n" + std::string(70000, 'x'),
       "redis: reply of more than 65536 bytes"},
      {"strings of an array add up", "*2\r\n$40000\r\n" + std::string(40000, 'x') + "\r\n$40000\r\n" +
                                         std::string(40000, 'x') + "\r\n",
       "redis: reply of more than 65536 bytes"},
      {"garbage", "GET / HTTP/1.1\r\n", "redis: protocol error: Protocol error, got \"G\" as reply type byte"},
      {"an error reply is a reply", "-ERR no\r\n+OK\r\n", "ok6 ok5 "},
  };
  for (const Row& row : rows) {
    for (size_t chunk : {row.in.size(), size_t{1}, size_t{16384}}) {
      SCOPED_TRACE(std::string(row.name) + ", fed in chunks of " + std::to_string(chunk));
      EXPECT_EQ(readAll(tight, row.in, chunk), row.want);
    }
  }
}

}  // namespace
}  // namespace redis
