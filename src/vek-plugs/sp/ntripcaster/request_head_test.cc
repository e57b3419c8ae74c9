#include "vek-plugs/sp/ntripcaster/request_head.h"

#include <gtest/gtest.h>

#include <string>

namespace ntripcaster {
namespace {

// The step after each byte of text, the last one returned.
NtripDecodeStep feed(NtripHeadDecoder& d, std::string_view text) {
  NtripDecodeStep st = kNeedMore;
  for (char c : text) {
    st = d.InputByte(static_cast<uint8_t>(c));
    if (st != kNeedMore) break;
  }
  return st;
}

TEST(NtripHeadDecoderTest, FindsTheEndOnlyAfterTheEmptyLine) {
  const std::string head = "GET /MP HTTP/1.0\r\nUser-Agent: NTRIP t\r\n\r\n";
  NtripHeadDecoder d;
  for (size_t i = 0; i < head.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(d.InputByte(static_cast<uint8_t>(head[i])), i + 1 == head.size() ? kHeadDone : kNeedMore);
  }
  EXPECT_EQ(d.Bytes(), head);
}

TEST(NtripHeadDecoderTest, RefusesAtTheFirstByteAnythingButGetOrSource) {
  for (std::string first : {"HTTP/1.0 200", "get / HTTP/1.0", "\r\n\r\n"}) {
    SCOPED_TRACE(first);
    NtripHeadDecoder d;
    EXPECT_EQ(d.InputByte(static_cast<uint8_t>(first[0])), kNotNtrip);
  }
}

TEST(NtripHeadDecoderTest, APostIsToldApartAtItsBlank) {
  struct Row {
    std::string text;
    NtripDecodeStep last;
    size_t at;  // bytes fed when it is known
  };
  const Row rows[] = {{"POST /MP HTTP/1.1\r\n", kPostRequest, 5}, {"PUT /MP", kNotNtrip, 2},
                      {"POS /MP", kNotNtrip, 4},                    {"POSTX", kNotNtrip, 5},
                      {"post /MP", kNotNtrip, 1}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    NtripHeadDecoder d;
    size_t fed = 0;
    NtripDecodeStep st = kNeedMore;
    while (st == kNeedMore && fed < r.text.size()) st = d.InputByte(static_cast<uint8_t>(r.text[fed++]));
    EXPECT_EQ(st, r.last);
    EXPECT_EQ(fed, r.at);
  }
}

TEST(NtripHeadDecoderTest, AnEmptyLineEndsTheHeadWhateverItsLineEnds) {
  struct Row {
    std::string text;
    size_t doneAt;  // bytes fed when the head completes; 0: never
  };
  const Row rows[] = {
      {"GET /\r\n\r\n", 9},
      {"GET /\n\n", 7},
      {"GET /MP HTTP/1.0\nUser-Agent: NTRIP t\n\n", 38},
      {"GET /MP HTTP/1.0\r\nUser-Agent: NTRIP t\n\r\n", 40},
      {"GET /MP\r\r\n", 0},
      {"GET /MP\nX: a\r\n", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    NtripHeadDecoder d;
    size_t fed = 0;
    NtripDecodeStep st = kNeedMore;
    while (fed < r.text.size() && st == kNeedMore) st = d.InputByte(static_cast<uint8_t>(r.text[fed++]));
    EXPECT_EQ(st, r.doneAt ? kHeadDone : kNeedMore);
    if (r.doneAt) {
      EXPECT_EQ(fed, r.doneAt);
    }
  }
}

TEST(NtripHeadDecoderTest, AHeadPastEightKibibytesIsRefused) {
  NtripHeadDecoder d;
  EXPECT_EQ(feed(d, "GET /MP HTTP/1.0\r\nX: " + std::string(NtripHeadDecoder::kMaxHeadBytes - 21, 'a')), kNeedMore);
  EXPECT_EQ(d.Bytes().size(), NtripHeadDecoder::kMaxHeadBytes);
  EXPECT_EQ(d.InputByte('a'), kHeadTooLong);
  // A head that ends exactly at the cap is still taken.
  NtripHeadDecoder e;
  const std::string pad(NtripHeadDecoder::kMaxHeadBytes - 25, 'a');
  EXPECT_EQ(feed(e, "GET /MP HTTP/1.0\r\nX: " + pad + "\r\n\r\n"), kHeadDone);
}

TEST(NtripRequestHeadTest, RequestLines) {
  struct Row {
    const char* name;
    std::string text;
    bool ok;
    ClientKind kind;
    std::string mp, pass;
  };
  const Row rows[] = {
      {"rover", "GET /RTCM32 HTTP/1.0\r\n\r\n", true, kKindClient, "RTCM32", ""},
      {"version ignored", "GET /RTCM32 HTTP/1.1\r\n\r\n", true, kKindClient, "RTCM32", ""},
      {"table with version", "GET / HTTP/1.0\r\n\r\n", true, kKindClient, "", ""},
      {"table bare", "GET /\r\n\r\n", true, kKindClient, "", ""},
      {"one slash removed", "GET //abc HTTP/1.0\r\n\r\n", true, kKindClient, "/abc", ""},
      {"no slash", "GET abc HTTP/1.0\r\n\r\n", true, kKindClient, "abc", ""},
      {"two blanks make an empty path", "GET  /x HTTP/1.0\r\n\r\n", true, kKindClient, "", ""},
      {"blanks around the line", "  GET /x HTTP/1.0 \r\n\r\n", true, kKindClient, "x", ""},
      {"source with password", "SOURCE pw /MP\r\n\r\n", true, kKindSource, "MP", "pw"},
      {"source without password", "SOURCE /MP\r\n\r\n", true, kKindSource, "MP", ""},
      {"source keeps the rest", "SOURCE pw /MP more text\r\n\r\n", true, kKindSource, "MP more text", "pw"},
      {"get alone", "GET\r\n\r\n", false, kKindClient, "", ""},
      {"source alone", "SOURCE\r\n\r\n", false, kKindSource, "", ""},
      {"lower case", "get /MP HTTP/1.0\r\n\r\n", false, kKindNone, "", ""},
      {"other method", "POST /MP HTTP/1.0\r\n\r\n", false, kKindNone, "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NtripRequestHead h;
    ASSERT_EQ(h.ParseText(r.text), r.ok);
    EXPECT_EQ(h.GetRequestKind(), r.kind);
    if (!r.ok) continue;
    EXPECT_EQ(h.Mp, r.mp);
    EXPECT_EQ(h.SourceAuthStr, r.pass);
    EXPECT_EQ(h.RawText, r.text);
  }
}

TEST(NtripRequestHeadTest, LinesEndingInLineFeedAloneReadAsTheirCrLfForm) {
  const std::string crlf = "GET /MP HTTP/1.0\r\nUser-Agent: NTRIP t\r\nAuthorization: Basic dTpw\r\n\r\n";
  for (std::string text : {std::string("GET /MP HTTP/1.0\nUser-Agent: NTRIP t\nAuthorization: Basic dTpw\n\n"),
                           std::string("GET /MP HTTP/1.0\r\nUser-Agent: NTRIP t\nAuthorization: Basic dTpw\n\r\n")}) {
    SCOPED_TRACE(text);
    NtripRequestHead h;
    ASSERT_TRUE(h.ParseText(text));
    EXPECT_EQ(h.Mp, "MP");
    EXPECT_EQ(h.ExtractUserAgent(), "t");
    auto [user, pass, err] = h.ExtractBasicAuth();
    EXPECT_EQ(user + ":" + pass, "u:p");
    EXPECT_EQ(h.RawText, crlf);
  }
  NtripRequestHead table;
  ASSERT_TRUE(table.ParseText("GET /\n\n"));
  EXPECT_EQ(table.GetRequestKind(), kKindClient);
  EXPECT_EQ(table.Mp, "");
  EXPECT_EQ(table.RawText, "GET /\r\n\r\n");
}

TEST(NtripRequestHeadTest, HeaderLinesKeepTheirNamesAndTrimTheirValues) {
  NtripRequestHead h;
  ASSERT_TRUE(h.ParseText(
      "GET /MP HTTP/1.0\r\nUser-Agent:  NTRIP RoverApp/2.0 \t\r\nAccept: a\r\nAccept: b\r\nnocolon\r\n"
      "Authorization : Basic dTpw\r\n\r\n"));
  EXPECT_EQ(h.ExtractHead("User-Agent"), "NTRIP RoverApp/2.0");
  EXPECT_EQ(h.ExtractHead("Accept"), "b");
  EXPECT_EQ(h.ExtractHead("accept"), "");
  EXPECT_TRUE(h.Head.count("nocolon"));
  EXPECT_EQ(h.ExtractHead("nocolon"), "");
  EXPECT_EQ(h.ExtractUserAgent(), "RoverApp/2.0");
  // Stored under "Authorization " (with the blank): no credentials.
  EXPECT_EQ(h.ExtractHead("Authorization "), "Basic dTpw");
  auto [user, pass, err] = h.ExtractBasicAuth();
  EXPECT_EQ(user, "");
  EXPECT_EQ(pass, "");
  EXPECT_FALSE(err);
}

TEST(NtripRequestHeadTest, BasicCredentials) {
  struct Row {
    const char* name;
    std::string value;
    std::string user, pass;
    bool err;
  };
  const Row rows[] = {
      {"basic", "Basic dXNlcjpwYXNz", "user", "pass", false},
      {"without prefix", "dXNlcjpwYXNz", "user", "pass", false},
      {"no colon", "Basic dXNlcg==", "user", "", false},
      {"colon in password", "Basic dTpwOnE=", "u", "p:q", false},
      {"unpadded", "Basic dTpwMQ", "u", "p1", false},
      {"garbage", "Basic !!!!", "", "", true},
      {"empty", "", "", "", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    NtripRequestHead h;
    ASSERT_TRUE(h.ParseText("GET /MP HTTP/1.0\r\nAuthorization: " + r.value + "\r\n\r\n"));
    auto [user, pass, err] = h.ExtractBasicAuth();
    EXPECT_EQ(user, r.user);
    EXPECT_EQ(pass, r.pass);
    EXPECT_EQ(static_cast<bool>(err), r.err);
  }
}

TEST(NtripRequestHeadTest, LowerCaseUserAgentWins) {
  NtripRequestHead h;
  ASSERT_TRUE(h.ParseText("GET /MP HTTP/1.0\r\nUser-Agent: NTRIP b\r\nuser-agent: NTRIPa\r\n\r\n"));
  EXPECT_EQ(h.ExtractUserAgent(), "a");
}

TEST(NtripRequestHeadTest, ForwardedAddresses) {
  NtripRequestHead h;
  ASSERT_TRUE(h.ParseText("GET /MP HTTP/1.0\r\nX-Forwarded-For: 10.0.0.1, 10.0.0.2\r\n\r\n"));
  EXPECT_EQ(h.GetClientIP("192.0.2.7:5000"), "10.0.0.1");
  EXPECT_EQ(h.ExtractXForwaredForEx("192.0.2.7:5000"), "10.0.0.1, 10.0.0.2,192.0.2.7:5000");
  NtripRequestHead lower;
  ASSERT_TRUE(lower.ParseText("GET /MP HTTP/1.0\r\nx-forwarded-for: 10.0.0.3\r\n\r\n"));
  EXPECT_EQ(lower.GetClientIP("192.0.2.7:5000"), "10.0.0.3");
  NtripRequestHead none;
  ASSERT_TRUE(none.ParseText("GET /MP HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(none.GetClientIP("192.0.2.7:5000"), "192.0.2.7:5000");
  EXPECT_EQ(none.ExtractXForwaredForEx("192.0.2.7:5000"), "192.0.2.7:5000");
}

TEST(NtripRequestHeadTest, OtherCharactersBecomeOneBlank) {
  NtripRequestHead h;
  std::string text = "GET /MP HTTP/1.0\r\nA: x";
  text += '\0';
  text += "y\r\nB: caf\xc3\xa9\xc3\xa9!\r\nC: \xe4\xb8\xad\r\n\r\n";
  ASSERT_TRUE(h.ParseText(text));
  EXPECT_EQ(h.ExtractHead("A"), "x y");
  EXPECT_EQ(h.ExtractHead("B"), "caf !");
  EXPECT_EQ(h.ExtractHead("C"), "\xe4\xb8\xad");
  EXPECT_EQ(h.RawText, "GET /MP HTTP/1.0\r\nA: x y\r\nB: caf !\r\nC: \xe4\xb8\xad\r\n\r\n");
}

TEST(NtripRequestHeadTest, EncodeWritesTheRequestAgain) {
  NtripRequestHead h;
  ASSERT_TRUE(h.ParseText("GET /MP HTTP/1.0\r\n\r\n"));
  EXPECT_EQ(h.Encode(), "GET /MP HTTP/1.0\r\n\r\n\r\n");
  h.SetUserPass("user", "pass");
  h.SetXForwaredFor("10.0.0.1");
  EXPECT_EQ(h.Encode(), "GET /MP HTTP/1.0\r\nAuthorization: Basic dXNlcjpwYXNz\r\nX-Forwarded-For: 10.0.0.1\r\n\r\n");
  NtripRequestHead back;
  ASSERT_TRUE(back.ParseText(h.Encode()));
  EXPECT_EQ(std::get<0>(back.ExtractBasicAuth()), "user");

  NtripRequestHead src;
  ASSERT_TRUE(src.ParseText("SOURCE pw /MP\r\nSTR: x\r\n\r\n"));
  EXPECT_EQ(src.Encode(), "SOURCE pw /MP\r\nSTR: x\r\n\r\n");
  NtripRequestHead slash;
  slash.Method = "GET";
  slash.Mp = "/abs";
  EXPECT_EQ(slash.Encode(), "GET /abs HTTP/1.0\r\n\r\n\r\n");
}

TEST(NtripRequestHeadTest, CopyFromKeepsEntriesTheOtherLacks) {
  NtripRequestHead a, b;
  ASSERT_TRUE(a.ParseText("GET /A HTTP/1.0\r\nX: 1\r\nY: 2\r\n\r\n"));
  ASSERT_TRUE(b.ParseText("SOURCE pw /B\r\nY: 3\r\n\r\n"));
  a.CopyFrom(b);
  EXPECT_EQ(a.Method, "SOURCE");
  EXPECT_EQ(a.Mp, "B");
  EXPECT_EQ(a.SourceAuthStr, "pw");
  EXPECT_EQ(a.RawText, b.RawText);
  EXPECT_EQ(a.ExtractHead("X"), "1");
  EXPECT_EQ(a.ExtractHead("Y"), "3");
  a.Reset();
  EXPECT_TRUE(a.Head.empty());
  EXPECT_EQ(a.Method, "");
  EXPECT_EQ(a.GetRequestKind(), kKindNone);
}

}  // namespace
}  // namespace ntripcaster
