#include "hux/plg/plgnet/rate_text.h"

#include <gtest/gtest.h>

#include "corekit/clip_text.h"
#include "hux/plg/plgnet/request_rec.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {

TEST(RateText, PartsAndBuckets) {
  struct Case {
    const char* text;
    int64_t n, b;
    bool bucket;
  } cases[] = {{"2/2", 2, 2, true}, {"0/0", 0, 0, false}, {"0/5", 0, 5, false}, {"100/10", 100, 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [r, err] = ParseRateText(c.text);
    ASSERT_FALSE(err) << err.Error();
    EXPECT_EQ(r.N, c.n);
    EXPECT_EQ(r.B, c.b);
    EXPECT_EQ(NewBucketFromRateText(c.text) != nullptr, c.bucket);
  }
}

// Each of these would make a bucket that refuses every request for good.
TEST(RateText, TextsThatWouldLockEveryoneOutAreRefused) {
  const std::string form = "\"无效: 应为\"每秒次数/最多累积次数\", 如\"100/10\", \"0/0\"不限流";
  struct Case {
    const char* text;
    std::string err;
  } cases[] = {
      {"100", "限流配置\"100" + form},
      {"", "限流配置\"" + form},
      {"x/3", "限流配置\"x/3" + form},
      {"3/y", "限流配置\"3/y" + form},
      {"3/", "限流配置\"3/" + form},
      {" 3/3", "限流配置\" 3/3" + form},
      {"99999999999999999999/1", "限流配置\"99999999999999999999/1" + form},
      {"-1", "限流配置\"-1" + form},
      {"-1/5", "限流配置\"-1/5\"无效: 每秒次数不能为负"},
      {"5/0", "限流配置\"5/0\"无效: 最多累积次数至少为1, 否则拒绝所有请求"},
      {"5/-2", "限流配置\"5/-2\"无效: 最多累积次数至少为1, 否则拒绝所有请求"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto [r, err] = ParseRateText(c.text);
    ASSERT_TRUE(err);
    EXPECT_EQ(err.Error(), c.err);
    EXPECT_EQ(NewBucketFromRateText(c.text), nullptr);
  }
}

TEST(RateText, BucketStartsFullRefillsAndSizeZeroAdmitsNothing) {
  TokenBucket b(2, 2);
  auto t0 = TokenBucket::Clock::now() + std::chrono::seconds(1);
  EXPECT_TRUE(b.Allow(t0));
  EXPECT_TRUE(b.Allow(t0));
  EXPECT_FALSE(b.Allow(t0));
  EXPECT_TRUE(b.Allow(t0 + std::chrono::milliseconds(500)));
  TokenBucket none(5, 0);
  EXPECT_FALSE(none.Allow());
}

TEST(RequestRecTable, BoundedAndRefusesBeyondItsBucket) {
  RequestRecTable t(3);
  t.ConfigRatePer("1/1");
  for (int i = 0; i < 10; i++) t.CheckGet("/p" + std::to_string(i));
  EXPECT_EQ(t.Size(), 3u);
  auto rec = t.CheckGet("/a");
  EXPECT_EQ(t.CheckGet("/a"), rec);
  auto req = httpserver::NewRequest("GET", "/a");
  httpserver::ResponseRecorder w1, w2;
  EXPECT_TRUE(rec->OnRequest(w1, req));
  EXPECT_FALSE(rec->OnRequest(w2, req));
  EXPECT_EQ(w2.Code, 503);
  EXPECT_EQ(w2.Body, "接口访问过于频繁\n");
  EXPECT_EQ(rec->BlockN.load(), 1);
  EXPECT_EQ(rec->ReqMonitor->CurrN.load(), 2);
  t.ConfigRatePer("0/0");
  EXPECT_TRUE(rec->OnRequest(w1, req));
  t.ReleaseMonitors();
}

TEST(RequestRecTable, ARecordKeepsAClippedHead) {
  RequestRecTable t;
  auto req = httpserver::NewRequest("GET", "/a");
  req.Header.Set("X-Big", std::string(100000, 'h'));
  httpserver::ResponseRecorder w;
  auto rec = t.CheckGet("/a");
  ASSERT_TRUE(rec->OnRequest(w, req));
  const std::string head = rec->Last().ReqHead;
  EXPECT_EQ(head.rfind("X-Big:[hhh", 0), 0u);
  EXPECT_LT(head.size(), corekit::kClipTextBytes + 64);
  EXPECT_TRUE(head.ends_with("...(共100009字节)")) << head.substr(head.size() - 40);
  t.ReleaseMonitors();
}

TEST(RequestRecTable, AFloodOfDistinctPathsKeepsTheLimitOfAPathInUse) {
  RequestRecTable t(8);
  t.ConfigRatePer("1/1");
  auto req = httpserver::NewRequest("POST", "/sys/cmd");
  httpserver::ResponseRecorder w;
  const auto t0 = TokenBucket::Clock::now() + std::chrono::seconds(1);  // one moment for the whole flood
  auto cmd = t.CheckGet("/sys/cmd", t0);
  ASSERT_TRUE(cmd->OnRequest(w, req, t0));
  for (int i = 0; i < 1000; i++) t.CheckGet("/flood/" + std::to_string(i), t0)->OnRequest(w, req, t0);
  EXPECT_EQ(t.Size(), 8u);
  EXPECT_EQ(t.CheckGet("/sys/cmd", t0), cmd);
  httpserver::ResponseRecorder refused;
  EXPECT_FALSE(t.CheckGet("/sys/cmd", t0)->OnRequest(refused, req, t0));
  EXPECT_EQ(refused.Code, 503);
  // The flood beyond the bound shares one bucket.
  EXPECT_EQ(t.CheckGet("/flood/new1", t0), t.CheckGet("/flood/new2", t0));
  EXPECT_EQ(t.CheckGet("/flood/new1", t0)->Uri, RequestRecTable::kOverflowPath);
  // Once the oldest buckets are full again, new paths get records of their own.
  const auto later = t0 + std::chrono::seconds(2);
  EXPECT_EQ(t.CheckGet("/after", later)->Uri, "/after");
  t.ReleaseMonitors();
}

TEST(RequestRecTable, WithoutPerPathLimitsTheLeastRecentlyUsedPathGoes) {
  RequestRecTable t(3);
  t.ConfigRatePer("0/0");
  auto a = t.CheckGet("/a");
  auto b = t.CheckGet("/b");
  t.CheckGet("/c");
  EXPECT_EQ(t.CheckGet("/a"), a);  // used again: "/b" is the oldest now
  t.CheckGet("/d");
  EXPECT_EQ(t.Size(), 3u);
  EXPECT_EQ(t.CheckGet("/a"), a);
  EXPECT_NE(t.CheckGet("/b"), b);
  t.ReleaseMonitors();
}

}  // namespace plgnet
