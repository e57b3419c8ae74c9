#include "pkg/authredis/user_item.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "corekit/test_zone.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/duration_text.h"
#include "pkg/authredis/account_reply.h"
#include "pkg/authredis/notice_expiry.h"
#include "corekit/strmap.h"
#include "pkg/authredis/session.h"

namespace authredis {
namespace {

corekit::Time Local(int y, int mo, int d, int h, int mi, int s) {
  return corekit::Time::Date(y, mo, d, h, mi, s, 0, corekit::Zone::Local());
}

void Apply(VrsAuthUserItem& item, std::string_view json) {
  auto [v, err] = wrapper::NewSVFromBuf(json);
  ASSERT_FALSE(err) << json;
  std::unique_lock w(item.lk);
  item.ReloadData(v);
}

TEST(AccountRecordTest, AccessChecksInOrder) {
  corekit::ScopedTZ tz("Asia/Shanghai");
  struct Case {
    const char* record;
    const char* pass;
    const char* service;
    const char* refusal;  // "" allowed
  } cases[] = {
      {R"({"fpass":"pw","fstate":1})", "pw", "RTCM32", ""},
      {R"({"fpass":"","fstate":1})", "", "x", ""},
      {R"({"fpass":"pw","fstate":2})", "bad", "x", "帐号暂停使用"},
      {R"({"fpass":"pw","fstate":-1})", "pw", "x", "帐号暂停使用"},
      {R"({"fpass":"pw","fstate":9})", "pw", "x", "帐号暂停使用"},
      {R"({"fpass":"pw","fstate":1})", "pW", "x", "用户密码错误!"},
      {R"({"fpass":"pw","fstate":1})", "pw1", "x", "用户密码错误!"},
      {R"({"fpass":"pw","fstate":1,"fservicelist":"*"})", "pw", "any", ""},
      {R"({"fpass":"pw","fstate":1,"fservicelist":"A,B"})", "pw", "B", ""},
      {R"({"fpass":"pw","fstate":1,"fservicelist":"A, B"})", "pw", "B", "未经允许访问的源!"},
      {R"({"fpass":"pw","fstate":1,"fexpiretime":"2020-01-02 03:04:05"})", "pw", "x",
       "帐号已经过期(2020-01-02 03:04:05)"},
      {R"({"fpass":"pw","fstate":0,"fexpiretime":"2020-01-02 03:04:05"})", "pw", "x", ""},
  };
  for (const auto& c : cases) {
    VrsAuthUserItem item("alice");
    Apply(item, c.record);
    auto [ok, why] = item.CheckCanAccess(c.pass, c.service);
    EXPECT_EQ(ok, std::string(c.refusal).empty()) << c.record << " " << c.pass;
    EXPECT_EQ(why, c.refusal) << c.record << " " << c.pass;
  }
}

TEST(AccountRecordTest, DurationTexts) {
  struct Case {
    const char* text;
    corekit::Duration want;
  } cases[] = {
      {"30", 30 * 24 * corekit::Hour},
      {"0", 0},
      {"-1", utils::ParseDuraStr("-1")},
      {"2天", 2 * 24 * corekit::Hour},
  };
  for (const auto& c : cases) {
    AccountRecord r;
    r.SetDura(c.text);
    EXPECT_EQ(r.DuraRaw, c.text);
    EXPECT_EQ(r.Dura, c.want) << c.text;
  }
}

TEST(AccountRecordTest, InactiveRecordLeavesAFreshActivationInUse) {
  corekit::ScopedTestClock clock(Local(2024, 5, 1, 10, 0, 0));
  for (auto [after, state] : {std::pair{3, kStateInUse}, std::pair{6, kStateInactive}}) {
    VrsAuthUserItem item("alice");
    {
      std::unique_lock w(item.lk);
      item.rec.State = kStateInUse;
      item.rec.StartTime = corekit::Now();
    }
    clock.Advance(after * corekit::Second);
    Apply(item, R"({"fstate":0})");
    EXPECT_EQ(item.Record().State, state) << after;
  }
}

TEST(AccountRecordTest, MissingDeviceKeepsTheBinding) {
  VrsAuthUserItem item("alice");
  Apply(item, R"({"fdeviceid":"D1","fdevicetype":"phone"})");
  Apply(item, R"({"fpass":"x"})");
  EXPECT_EQ(item.Record().DeviceID, "D1");
  EXPECT_EQ(item.Record().DeviceType, "phone");
  EXPECT_EQ(item.Record().ActiveType, 1);
  EXPECT_EQ(item.Record().BindType, 1);
}

TEST(AccountRecordTest, SDKBindCodes) {
  struct Case {
    const char* record;
    const char* device;
    SDKBindResult want;
  } cases[] = {
      {R"({"fappkey":"k","fappsecret":"s","fstate":1})", "D1", {true, true, 0}},
      {R"({"fappkey":"k","fappsecret":"s","fstate":1,"fdeviceid":"D1"})", "D1", {true, false, 2}},
      {R"({"fappkey":"k","fappsecret":"s","fstate":1,"fdeviceid":"D2"})", "D1", {false, false, 9}},
      {R"({"fappkey":"k","fappsecret":"x","fstate":1})", "D1", {false, false, 9}},
      {R"({"fappkey":"k","fappsecret":"s","fstate":2})", "D1", {false, false, 9}},
      {R"({"fappkey":"k","fappsecret":"s","fstate":1,"fexpiretime":"2001-01-01 00:00:00"})", "D1", {false, false, 9}},
      {R"({"fappkey":"k","fappsecret":"s","fstate":1,"fbindtype":0})", "D1", {false, false, 1}},
  };
  for (const auto& c : cases) {
    VrsAuthUserItem item("alice");
    Apply(item, c.record);
    SDKBindResult r = item.TrySDKBind("k", "s", c.device, "phone");
    EXPECT_EQ(r.match, c.want.match) << c.record;
    EXPECT_EQ(r.bound, c.want.bound) << c.record;
    EXPECT_EQ(r.code, c.want.code) << c.record;
    if (r.bound) {
      EXPECT_EQ(item.Record().DeviceType, "phone");
    }
  }
}

TEST(SameSecretTest, ComparesWholeTexts) {
  EXPECT_TRUE(SameSecret("", ""));
  EXPECT_TRUE(SameSecret("abc", "abc"));
  EXPECT_FALSE(SameSecret("abc", "abd"));
  EXPECT_FALSE(SameSecret("abc", "ab"));
  EXPECT_FALSE(SameSecret("", "a"));
}

TEST(SessionRecordTest, EncodeAndDecode) {
  VrsAuthSession s("s1", nullptr);
  EXPECT_EQ(s.Encode(),
            "starttime=-62135596800&fromip=&lasttime=-62135596800&pinginterval=60000&reqservice=&useragent=&logindata="
            "&data=");
  s.StartTime = corekit::Time::FromUnix(1700000000);
  s.LastTime = corekit::Time::FromUnix(1700000060);
  s.FromIp = "1.2.3.4:5";
  s.ReqService = "RTCM 32";
  s.UserAgent = "NTRIP a/b";
  s.LoginData = "x&y";
  s.Data = "$GPGGA,1";
  const std::string text = s.Encode();
  EXPECT_EQ(text,
            "starttime=1700000000&fromip=1.2.3.4:5&lasttime=1700000060&pinginterval=60000&reqservice=RTCM+32&"
            "useragent=NTRIP+a%2Fb&logindata=x%26y&data=%24GPGGA%2C1");
  VrsAuthSession back("s1", nullptr);
  back.Decode(text);
  EXPECT_EQ(back.Encode(), text);

  for (auto [entry, want] : {std::pair{"5000", 60}, std::pair{"20000", 20}}) {
    VrsAuthSession d("s2", nullptr);
    d.Decode(std::string("pinginterval=") + entry);
    EXPECT_EQ(d.pingInterval, want * corekit::Second) << entry;
  }
  VrsAuthSession empty("s3", nullptr);
  empty.FromIp = "kept";
  empty.Decode("");
  EXPECT_EQ(empty.FromIp, "kept");
}

// A rover's own X-Forwarded-For and agent texts go into the record whole:
// none adds or overrides a field, and each reads back as it was.
TEST(SessionRecordTest, OutsideTextsStayInTheirField) {
  const char* forged[] = {
      "1.2.3.4&lasttime=99999999999&pinginterval=1",
      "1.2.3.4=5?x+y%41",
      "1.2.3.4\r\nuseragent=evil",
      "::1",
  };
  for (const char* text : forged) {
    SCOPED_TRACE(text);
    VrsAuthSession s("s1", nullptr);
    s.LastTime = corekit::Time::FromUnix(1700000060);
    s.FromIp = text;
    s.UserAgent = text;
    const std::string record = s.Encode();
    corekit::StrMap m;
    m.URLFormDecode(record);
    EXPECT_EQ(m.size(), 8u) << record;
    EXPECT_EQ(m["lasttime"], "1700000060");
    EXPECT_EQ(m["pinginterval"], "60000");
    VrsAuthSession back("s1", nullptr);
    back.Decode(record);
    EXPECT_EQ(back.FromIp, text);
    EXPECT_EQ(back.UserAgent, text);
  }
}

TEST(SessionRecordTest, CountsLiveObjects) {
  auto counter = std::make_shared<std::atomic<int32_t>>(0);
  {
    VrsAuthSession a("a", counter), b("b", counter);
    EXPECT_EQ(counter->load(), 2);
  }
  EXPECT_EQ(counter->load(), 0);
}

TEST(NoticeExpiryTest, ByFlag) {
  corekit::ScopedTZ tz("Asia/Shanghai");
  struct Case {
    corekit::Time start;
    int8_t flag;
    corekit::Time want;
  } cases[] = {
      {Local(2024, 5, 1, 20, 0, 0), 3, Local(2024, 5, 2, 23, 59, 59)},
      {Local(2024, 5, 1, 9, 0, 0), 3, Local(2024, 5, 2, 9, 0, 0)},
      {Local(2024, 5, 1, 20, 0, 0), 0, Local(2024, 5, 1, 23, 59, 59)},
      {Local(2024, 5, 1, 9, 0, 0), 1, Local(2024, 5, 2, 23, 59, 59)},
      {Local(2024, 5, 1, 9, 0, 0), 2, Local(2024, 5, 2, 9, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(corekit::DateTimeString(ActiveExpiry(c.start, 1440 * corekit::Minute, c.flag)),
              corekit::DateTimeString(c.want))
        << int(c.flag) << " " << corekit::DateTimeString(c.start);
  }
}

TEST(AttributeTextTest, MergesMembersAndAttrText) {
  corekit::StrMap m{{"user", "alice"}, {"sid", "s1"}};
  reloadAttrS(m, R"({"attr":"a=1&b=2","zone":"north","user":"bob"})");
  EXPECT_EQ(m.URLEncode0(), "a=1&b=2&sid=s1&user=bob&zone=north");
  for (const char* text : {"", "not json", "null"}) {
    corekit::StrMap same{{"k", "v"}};
    reloadAttrS(same, text);
    EXPECT_EQ(same.URLEncode0(), "k=v") << text;
  }
}

}  // namespace
}  // namespace authredis
