#include "hux/goutils/gnss/rtcm3_raw_buf_decoder.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corekit/format.h"
#include "hux/goutils/gnss/frame_writer_testing.h"
#include "hux/goutils/gnss/station_capture_testing.h"
#include "hux/goutils/utils/hex_text.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/logger_default.h"

namespace gnss {
namespace {

using Frames = std::vector<std::string>;
using Errs = std::vector<std::pair<int64_t, std::string>>;

// A payload of n bytes (n >= 2) starting with the message number; no byte
// after the number is 0xD3, so only the preamble starts a frame.
std::string Payload(uint16_t id, size_t n, uint8_t seed = 1) {
  std::string p(n, '\0');
  p[0] = static_cast<char>(id >> 4);
  p[1] = static_cast<char>((id & 0x0F) << 4);
  for (size_t i = 2; i < n; ++i) {
    const auto v = static_cast<uint8_t>(i * 37 + seed);
    p[i] = static_cast<char>(v == 0xD3 ? 0x11 : v);
  }
  return p;
}

// A frame whose only 0xD3 is its preamble (the seed moves on while the CRC
// holds one).
std::string Frame(uint16_t id, size_t n, uint8_t seed = 1) {
  for (;; ++seed) {
    std::string f = testing::Frame(Payload(id, n, seed));
    if (f.find('\xD3', 1) == std::string::npos) return f;
  }
}

// The frame with one payload byte changed: the CRC no longer matches.
std::string Corrupt(std::string f) {
  f[5] = static_cast<char>(f[5] ^ 0x01);
  return f;
}

// Head and payload with a fresh CRC (for heads Frame cannot write).
std::string WithCrc(std::string body) {
  const uint32_t crc = testing::BitwiseCrc24q(body);
  body += static_cast<char>(crc >> 16);
  body += static_cast<char>(crc >> 8);
  body += static_cast<char>(crc);
  return body;
}

// A decoder that records what it delivers and reports.
struct Tap {
  explicit Tap(std::string id = "") : dec(std::move(id)) {
    dec.OnRtcmBuf = [this](std::string_view f) { frames.emplace_back(f); };
    dec.OnErr = [this](int64_t code, const corekit::Error& e) {
      errs.emplace_back(code, e.Error());
      return true;
    };
  }
  Rtcm3RawBufDecoder dec;
  Frames frames;
  Errs errs;
};

// Feeding styles that must all give the same frames and reports.
enum class Feed { kWhole, kByteByByte };

void FeedAll(Tap& r, std::string_view s, Feed how) {
  if (how == Feed::kWhole) {
    r.dec.InputBuf(s);
    return;
  }
  for (char c : s) r.dec.InputByte(static_cast<uint8_t>(c));
}

TEST(Rtcm3RawBufDecoder, CaptureGivesTheSameFramesHoweverItIsFed) {
  const std::string capture = testing::ReadStationCapture();
  ASSERT_FALSE(capture.empty()) << "station capture missing";
  const Frames want = testing::SplitFrames(capture);
  ASSERT_EQ(want.size(), static_cast<size_t>(testing::kStationCaptureFrames));

  for (Feed how : {Feed::kWhole, Feed::kByteByByte}) {
    Tap r;
    FeedAll(r, capture, how);
    EXPECT_EQ(r.frames, want);
    EXPECT_TRUE(r.errs.empty());
  }
  std::mt19937 rng(7);
  for (int pass = 0; pass < 5; ++pass) {
    SCOPED_TRACE(pass);
    Tap r;
    for (size_t at = 0; at < capture.size();) {
      const size_t n = std::min<size_t>(1 + rng() % 1500, capture.size() - at);
      r.dec.InputBuf(std::string_view(capture).substr(at, n));
      at += n;
    }
    EXPECT_EQ(r.frames, want);
  }
}

TEST(Rtcm3RawBufDecoder, StreamsSplitAtEveryByte) {
  const std::string a = Frame(1005, 19, 3);
  const std::string b = Frame(1074, 40, 9);
  const std::string bad = Corrupt(a);
  // A head claiming 48 payload bytes whose span covers the frame after it.
  const std::string longHead = std::string("\xD3\x00\x30", 3);
  const std::string filler(40, 'x');
  std::string reserved = a.substr(0, a.size() - 3);
  reserved[1] = static_cast<char>(reserved[1] | 0xFC);
  reserved = WithCrc(reserved);
  const std::string longest = Frame(1230, 1023, 5);
  const auto crcErr = [](const std::string& f) {
    return std::make_pair(int64_t{-2}, "CRC校验失败, rtcmBuf:" + utils::Binary2Hex(f));
  };

  struct Case {
    const char* name;
    std::string stream;
    Frames frames;
    Errs errs;
  };
  const Case cases[] = {
      {"no preamble", "plain text, nothing else", {}, {}},
      {"empty payload", testing::Frame(""), {testing::Frame("")}, {}},
      {"garbage before, between and after", "ab" + a + "\x01\x02" + b + "zz", {a, b}, {}},
      {"preamble in garbage swallows a frame", longHead + a + b, {a, b}, {}},
      {"bad CRC then a good frame", bad + b, {b}, {crcErr(bad)}},
      {"good frame inside a bad frame's length", longHead + a + filler + b, {a, b}, {}},
      {"bad frame inside a bad frame's length", longHead + bad + filler + b, {b}, {crcErr(bad)}},
      {"reserved bits are not examined", reserved, {reserved}, {}},
      {"longest payload", longest + a, {longest, a}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (Feed how : {Feed::kWhole, Feed::kByteByByte}) {
      Tap r;
      FeedAll(r, c.stream, how);
      EXPECT_EQ(r.frames, c.frames);
      EXPECT_EQ(r.errs, c.errs);
    }
    for (size_t cut = 1; cut < c.stream.size(); ++cut) {
      Tap r;
      r.dec.InputBuf(std::string_view(c.stream).substr(0, cut));
      r.dec.InputBuf(std::string_view(c.stream).substr(cut));
      EXPECT_EQ(r.frames, c.frames) << "cut at " << cut;
      EXPECT_EQ(r.errs, c.errs) << "cut at " << cut;
    }
  }
}

TEST(Rtcm3RawBufDecoder, ByteResults) {
  const std::string a = Frame(1005, 19, 3);
  // A head whose span ends with the last byte of the frame after it.
  const std::string head = std::string("\xD3\x00", 2) + static_cast<char>(a.size() - 3);
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::pair<size_t, int64_t>> nonZero;  // (byte index, result)
  };
  const std::string bad = Corrupt(a);
  const Case cases[] = {
      {"no preamble", "\x01\x02\xD2\xFF", {}},
      {"frame done on its last byte", a, {{a.size() - 1, 1}}},
      {"CRC failure without a later preamble", bad, {{bad.size() - 1, -2}}},
      // Backing up to the inner frame completes it within the call of the
      // byte that failed the outer one.
      {"inner frame done with the failing byte", head + a, {{head.size() + a.size() - 1, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    std::vector<std::pair<size_t, int64_t>> got;
    for (size_t i = 0; i < c.stream.size(); ++i) {
      const int64_t res = r.dec.InputByte(static_cast<uint8_t>(c.stream[i]));
      if (res != 0) got.emplace_back(i, res);
    }
    EXPECT_EQ(got, c.nonZero);
  }
}

TEST(Rtcm3RawBufDecoder, CutFrameIsHeldForTheNextFeed) {
  const std::string a = Frame(1033, 30);
  Tap r;
  r.dec.InputBuf(a.substr(0, 10));
  EXPECT_EQ(r.dec.GetSize(), 10);
  EXPECT_EQ(r.dec.GetRawLen(), 30);
  EXPECT_EQ(r.dec.GetRawBuf(), a.substr(0, 10));
  EXPECT_TRUE(r.frames.empty());
  r.dec.InputBuf(a.substr(10));
  EXPECT_EQ(r.frames, Frames{a});
  EXPECT_EQ(r.dec.GetRawBuf(), a);
  // Reset forgets a held part, so the rest of it is dropped as garbage.
  r.dec.InputBuf(a.substr(0, 10));
  r.dec.Reset();
  r.dec.ResetDecodeStep();
  r.dec.InputBuf(a.substr(10) + a);
  EXPECT_EQ(r.frames, (Frames{a, a}));
}

TEST(Rtcm3RawBufDecoder, EndOfInputReleasesFramesHeldBehindAStrayPreamble) {
  // A stray 0xD3 whose length field reaches past the data holds back the
  // frames after it until the input ends.
  const std::string a = Frame(1005, 19), b = Frame(1033, 30), c = Frame(1230, 8);
  const std::string stray = "\xD3\x03\xE8", stray2 = "\xD3\x02\x00";
  const struct {
    const char* name;
    std::string input;
    Frames held, done;  // delivered while feeding, then by InputDone
  } cases[] = {
      {"one stray", a + stray + b + c, {a}, {b, c}},
      {"a second stray behind the first", stray + b + stray2 + c + "\x01\x02", {}, {b, c}},
      {"a frame cut by the end", a + b.substr(0, 20), {a}, {}},
      {"a lone preamble", a + "\xD3", {a}, {}},
      {"nothing held", a, {a}, {}},
  };
  for (const auto& cs : cases) {
    for (Feed how : {Feed::kWhole, Feed::kByteByByte}) {
      SCOPED_TRACE(::testing::Message() << cs.name << (how == Feed::kWhole ? " whole" : " byte by byte"));
      Tap r;
      FeedAll(r, cs.input, how);
      EXPECT_EQ(r.frames, cs.held);
      r.frames.clear();
      r.dec.InputDone();
      EXPECT_EQ(r.frames, cs.done);
      EXPECT_TRUE(r.errs.empty());
      // Decoding starts afresh: the next input is not glued to the old.
      r.frames.clear();
      r.dec.InputDone();
      r.dec.InputBuf(c);
      EXPECT_EQ(r.frames, Frames{c});
    }
  }
}

TEST(Rtcm3RawBufDecoder, ErrorTextsCarryTheId) {
  const std::string bad = Corrupt(Frame(1005, 19));
  const std::string dump = utils::Binary2Hex(bad);
  struct Case {
    std::string id;
    std::string text;
  };
  for (const Case& c : {Case{"SVDec", "[SVDec]CRC校验失败, rtcmBuf:" + dump}, Case{"", "CRC校验失败, rtcmBuf:" + dump}}) {
    SCOPED_TRACE(c.id);
    auto dec = NewRtcm32RawBufDecoder(c.id);
    EXPECT_EQ(dec->Id, c.id);
    EXPECT_TRUE(dec->OutputWarning);
    Errs errs;
    dec->OnErr = [&](int64_t code, const corekit::Error& e) {
      errs.emplace_back(code, e.Error());
      return false;
    };
    dec->InputBuf(bad);
    EXPECT_EQ(errs, (Errs{{-2, c.text}}));
  }
}

// The length field cannot pass 1023, so only a frame loaded whole in the
// middle of a byte-wise one can run into the buffer's end.
TEST(Rtcm3RawBufDecoder, BufferLimitIsGuarded) {
  struct Case {
    const char* name;
    std::string loaded;
    const char* text;  // format of the report (size, the bytes held)
  };
  const Case cases[] = {
      {"with a length", Frame(1230, 1023, 5), "数据错误,长度:1039, msgl:1023, 最大允许长度:1039, rtcmBuf:%s"},
      {"without a length", testing::Frame(""), "数据错误,长度:1039, rtcmBuf:%s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.loaded.find('\xD3', 1), std::string::npos);
    Tap r;
    r.dec.InputBuf(std::string("\xD3\x00", 2));  // a frame under way
    ASSERT_EQ(r.dec.InputRtcmBuf(c.loaded, 0, static_cast<int64_t>(c.loaded.size())), 1);
    const size_t room = RtcmFrameLimit - c.loaded.size();
    const std::string zeros(room, '\0');
    for (size_t i = 0; i + 1 < room; ++i) ASSERT_EQ(r.dec.InputByte(0), 0);
    EXPECT_EQ(r.dec.InputByte(0), -1);
    const std::string held = c.loaded + zeros;
    EXPECT_EQ(r.dec.GetRawBuf(), held);
    EXPECT_EQ(r.errs, (Errs{{-3, corekit::Sprintf(c.text, utils::Binary2Hex(held))}}));
    // The next frame starts afresh.
    const std::string a = Frame(1005, 19);
    r.dec.InputBuf(a);
    EXPECT_EQ(r.frames, Frames{a});
  }
}

TEST(Rtcm3RawBufDecoder, WholeFrameCheck) {
  const std::string a = Frame(1005, 19);
  const std::string bad = Corrupt(a);
  const std::string inside = "xyz" + a + "tail";
  const auto n = static_cast<int64_t>(a.size());
  struct Case {
    const char* name;
    std::string bytes;
    int64_t start, length, want;
  };
  const Case cases[] = {
      {"frame", a, 0, n, 1},
      {"frame inside other bytes", inside, 3, n, 1},
      {"no preamble", inside, 0, n, -1},
      {"length not the header's", a + "x", 0, n + 1, -1},
      {"range past the bytes", a, 1, n, -1},
      {"negative start", a, -1, n, -1},
      {"shorter than a head", a, 0, 2, -1},
      {"bad CRC", bad, 0, n, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    EXPECT_EQ(r.dec.InputRtcmBuf(c.bytes, c.start, c.length), c.want);
    EXPECT_TRUE(r.frames.empty());
    if (c.want == 1) {
      EXPECT_EQ(r.dec.GetRawBuf(), a);
      EXPECT_EQ(r.dec.GetRawLen(), 19);
      EXPECT_EQ(r.dec.GetMsgID(), 1005);
    }
    if (c.want == -2) {
      const uint32_t stored = 0xFFFFFF & (static_cast<uint8_t>(bad[n - 3]) << 16 |
                                          static_cast<uint8_t>(bad[n - 2]) << 8 | static_cast<uint8_t>(bad[n - 1]));
      const std::string text = corekit::Sprintf("CRC校验失败,%d!=%d, rtcmBuf:%v", testing::BitwiseCrc24q(bad.substr(0, n - 3)),
                                                stored, corekit::Bytes(bad));
      EXPECT_EQ(r.errs, (Errs{{-2, text}}));
      EXPECT_EQ(text.substr(text.find('[')).substr(0, 9), "[211 0 19");
    }
  }
  // A loaded frame leaves the decode step alone: a fresh decoder starts
  // afresh with the next byte.
  Tap r;
  ASSERT_EQ(r.dec.InputRtcmBuf(a, 0, n), 1);
  r.dec.InputBuf(a);
  EXPECT_EQ(r.frames, Frames{a});
}

// Records the text of every log call.
class CaptureLogger : public utils::ILogger {
 public:
  void Close() override {}
  void Log(const utils::LogCall& call) override { lines.push_back(corekit::Vsprintf(call.format, call.args)); }
  std::vector<std::string> lines;
};

TEST(Rtcm3RawBufDecoder, WholeFrameCheckWarnsWithoutAnErrorHook) {
  const std::string bad = Corrupt(Frame(1005, 19));
  auto logger = std::make_shared<CaptureLogger>();
  utils::SetLogger(logger);
  Rtcm3RawBufDecoder dec;
  EXPECT_EQ(dec.InputRtcmBuf(bad, 0, static_cast<int64_t>(bad.size())), -2);
  dec.OutputWarning = false;
  EXPECT_EQ(dec.InputRtcmBuf(bad, 0, static_cast<int64_t>(bad.size())), -2);
  utils::SetLogger(std::make_shared<utils::DefaultLogger>());
  ASSERT_EQ(logger->lines.size(), 1u);
  EXPECT_EQ(logger->lines[0].rfind("CRC校验失败,", 0), 0u) << logger->lines[0];
}

TEST(Rtcm3RawBufDecoder, HeaderReaders) {
  // MSM head: number, station, epoch field, multiple-message bit, the
  // rest of the header zero.
  const auto msm = [](uint16_t id, uint32_t epoch, int more) {
    testing::BitWriter w;
    w.Put(id, 12);
    w.Put(7, 12);
    w.Put(epoch, 30);
    w.Put(more, 1);
    for (int i = 0; i < 3; ++i) w.Put(0, 38);
    return testing::Frame(w.Bytes());
  };
  // Thursday 00:00 of the reference's GPS week.
  const corekit::Time ref = corekit::Time::Date(2024, 1, 10, 12, 0, 0, 0, corekit::Zone::UTC());
  const corekit::Time thursday = corekit::Time::Date(2024, 1, 11, 0, 0, 0, 0, corekit::Zone::UTC());
  const uint32_t tow = 4 * 86400000u;
  struct Case {
    const char* name;
    std::string frame;
    uint16_t id;
    uint8_t sync;
    bool timed;
  };
  const Case cases[] = {
      {"station message", Frame(1005, 19), 1005, 0, false},
      {"GPS MSM4, more to come", msm(1074, tow, 1), 1074, 1, true},
      {"BeiDou MSM4, BeiDou time", msm(1124, tow - 14000, 0), 1124, 0, true},
      {"BeiDou MSM7, BeiDou time", msm(1127, tow - 14000, 1), 1127, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tap r;
    r.dec.InputBuf(c.frame);
    ASSERT_EQ(r.frames.size(), 1u);
    EXPECT_EQ(r.dec.GetMsgID(), c.id);
    EXPECT_EQ(r.dec.GetRtcmMsgBuf(), c.frame.substr(3, c.frame.size() - 6));
    const auto [t, ok] = r.dec.DecodeTime(ref);
    EXPECT_EQ(ok, c.timed);
    if (c.timed) {
      EXPECT_EQ(r.dec.GetMsmSyncFlag(), c.sync);
      EXPECT_TRUE(t.Equal(thursday)) << t.UnixMilli();
    } else {
      EXPECT_TRUE(t.IsZero());
    }
  }
  Tap r;
  r.dec.InputBuf(testing::Frame("\x01\x02"));
  EXPECT_EQ(r.dec.BufAsHexStr(" "), "D3 00 02 01 02 " + utils::BufToHexStr(r.frames[0].substr(5), 0, " "));
}

}  // namespace
}  // namespace gnss
