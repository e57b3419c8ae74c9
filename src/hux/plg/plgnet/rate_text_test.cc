#include "hux/plg/plgnet/rate_text.h"

#include <gtest/gtest.h>

#include "hux/plg/plgnet/request_rec.h"
#include "platform/httpserver/response_recorder.h"

namespace plgnet {

TEST(RateText, PartsAndBuckets) {
  struct Case {
    const char* text;
    int64_t n, b;
    bool bucket;
  } cases[] = {{"2/2", 2, 2, true}, {"0/0", 0, 0, false}, {"5", 5, 0, true}, {"x/3", 0, 3, false}, {"3/y", 3, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto r = ParseRateText(c.text);
    EXPECT_EQ(r.N, c.n);
    EXPECT_EQ(r.B, c.b);
    EXPECT_EQ(NewBucketFromRateText(c.text) != nullptr, c.bucket);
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

}  // namespace plgnet
