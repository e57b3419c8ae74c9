#include "vek-plugs/sp/ntrip/read_first.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "vekbase/core/vnet/tcp_cli_conn.h"

namespace ntrip {
namespace {

// Hands out the chunks in order (each at most as large as the reader's
// buffer), then ends with `last`; with `endless`, a source table that
// never stops.
struct Script {
  std::deque<std::string> chunks;
  corekit::Error last = vnet::ErrEOF();
  bool endless = false;
  int reads = 0;

  ReplyReader Reader() {
    return [this](std::span<char> buf, corekit::Duration within) -> std::pair<int64_t, corekit::Error> {
      EXPECT_GT(within, 0);
      reads++;
      if (endless && chunks.empty()) chunks.push_back(std::string(100, 'x') + "\r\n");
      if (chunks.empty()) return {0, last};
      std::string& c = chunks.front();
      const size_t n = std::min(buf.size(), c.size());
      std::memcpy(buf.data(), c.data(), n);
      c.erase(0, n);
      if (c.empty()) chunks.pop_front();
      return {static_cast<int64_t>(n), {}};
    };
  }
};

struct Row {
  const char* name;
  std::vector<std::string> chunks;
  corekit::Error last;
  int8_t result;
  std::string text;
  std::string rest;  // what the builder holds afterwards
};

TEST(NtripCliReadFirstTest, RepliesAreClassifiedByTheirFirstLine) {
  const std::string table = "SOURCETABLE 200 OK\r\nSTR;MP1;\r\nENDSOURCETABLE\r\n";
  const corekit::Error reset("read tcp: connection reset by peer");
  const Row rows[] = {
      {"icy with data in one segment", {"ICY 200 OK\r\n\r\n\xd3\x00\x13"}, vnet::ErrEOF(), 1, "ICY 200 OK\r\n",
       "\xd3\x00\x13"},
      {"lower case acceptance", {"icy 200 ok\r\n"}, vnet::ErrEOF(), 1, "icy 200 ok\r\n", ""},
      {"acceptance line in pieces", {"IC", "Y 200 O", "K\r", "\nab"}, vnet::ErrEOF(), 1, "ICY 200 OK\r\n", "ab"},
      {"unauthorized read to the end", {"HTTP/1.0 401 Unauthorized\r\n", "more"}, vnet::ErrEOF(), -1,
       "HTTP/1.0 401 Unauthorized\r\nmore", ""},
      {"bad password", {"ERROR - Bad Password\r\n"}, vnet::ErrEOF(), -1, "ERROR - Bad Password\r\n", ""},
      {"error not at the start", {"X ERROR - y\r\n"}, vnet::ErrEOF(), 0, "X ERROR - y\r\n", ""},
      {"source table", {table}, vnet::ErrEOF(), 0, table, ""},
      {"http 1.1 200 is no acceptance", {"HTTP/1.1 200 OK\r\n\r\n"}, vnet::ErrReadTimeout(), 0,
       "HTTP/1.1 200 OK\r\n\r\n", ""},
      {"no reply in time", {}, vnet::ErrReadTimeout(), 0, "等待认证结果响应超时", ""},
      {"caster closed at once", {}, vnet::ErrEOF(), 0, "服务端直接断开了连接", ""},
      {"reset before any reply", {}, reset, 0, "read tcp: connection reset by peer", ""},
      {"unauthorized then reset", {"HTTP/1.0 401 Unauthorized\r\n"}, reset, -1, "HTTP/1.0 401 Unauthorized\r\n",
       ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Script s{{row.chunks.begin(), row.chunks.end()}, row.last};
    corekit::BytesBuilder b;
    auto [result, text, err] = NtripCliReadFirst(s.Reader(), b);
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(text, row.text);
    EXPECT_EQ(err, row.last == reset ? reset : corekit::Error());
    if (row.result == 1) {
      EXPECT_EQ(b.String(), row.rest);
    }
  }
}

TEST(NtripCliReadFirstTest, AcceptanceFedByteByByteKeepsTheStreamStart) {
  const std::string reply = "ICY 200 OK\r\n\r\n\r\nDATA";
  Script s;
  for (char c : reply) s.chunks.push_back(std::string(1, c));
  corekit::BytesBuilder b;
  auto [result, text, err] = NtripCliReadFirst(s.Reader(), b);
  // Decided at the first line end: the rest is read as the stream.
  EXPECT_EQ(result, 1);
  EXPECT_EQ(text, "ICY 200 OK\r\n");
  EXPECT_EQ(b.String(), "");
  EXPECT_EQ(s.reads, 12);
}

TEST(NtripCliReadFirstTest, LongLineWithoutEndIsTakenAsItIs) {
  Script s{{std::string(513, 'a'), "never read"}};
  corekit::BytesBuilder b;
  auto [result, text, err] = NtripCliReadFirst(s.Reader(), b);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(text, std::string(513, 'a'));
  EXPECT_FALSE(err);
  EXPECT_EQ(s.chunks.size(), 1u);
}

TEST(NtripCliReadFirstTest, EndlessReplyFailsAtTheBound) {
  Script s{{"SOURCETABLE 200 OK\r\n"}};
  s.endless = true;
  corekit::BytesBuilder b;
  auto [result, text, err] = NtripCliReadFirst(s.Reader(), b);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(static_cast<int64_t>(text.size()), kMaxReplyHead);
  EXPECT_EQ(err.Error(), "应答超过8192字节");
}

}  // namespace
}  // namespace ntrip
