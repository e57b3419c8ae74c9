#include "pkg/corsplusgw/requests.h"

#include <gtest/gtest.h>

namespace corsplusgw {
namespace {

corekit::StrMap settingsOf(const std::string& text) {
  corekit::StrMap m;
  m.URLFormDecode(text);
  return m;
}

TEST(Request, TemplateAndActionFromTheSettings) {
  struct Case {
    bool mq;
    const char* settings;
    const char* templ;
    int64_t action;
  } cases[] = {
      {false, "request.action=3&request.cmd=start", "action=3&cmd=start", 3},
      {true, "post.action=3&post.cmd=start", "cmd=start", 3},
      {false, "request={{gga}}&request.action=3", "{{gga}}", 0},
      {true, "post.action=x&post.cmd=start", "cmd=start", 0},
      {false, "sub.conntype=ntripclient", "", 0},
  };
  for (const auto& c : cases) {
    auto r = c.mq ? NewMqRequest(nullptr, settingsOf(c.settings), nullptr)
                  : NewVrsRequest(nullptr, settingsOf(c.settings), nullptr);
    EXPECT_EQ(r->Template(), c.templ) << c.settings;
    EXPECT_EQ(r->ExecAction(), c.action) << c.settings;
  }
}

TEST(MultiRequestHandler, SourceNamedValuesReachThatSourceOnly) {
  MultiRequestHandler list;
  ASSERT_TRUE(list.AddRequest("A", NewRawRequest(nullptr, settingsOf("recvHandler=rtcm"), nullptr)));
  ASSERT_TRUE(list.AddRequest("B", NewVrsRequest(nullptr, settingsOf("recvHandler=plain"), nullptr)));
  EXPECT_FALSE(list.AddRequest("A", NewRawRequest(nullptr, {}, nullptr)));
  const EscapeFunc esc = frontbase::NoEscape;
  EXPECT_EQ(list.GetKeyValue("A.msgNum", esc), "0");
  EXPECT_EQ(list.GetKeyValue("B.msgNum", esc), std::nullopt);
  EXPECT_EQ(list.GetKeyValue("msgNum", esc), "0");
  // "b" and "l" of a "vrs" request are "0" before its first GGA.
  EXPECT_EQ(list.GetKeyValue("B.b", esc), "0");
  EXPECT_EQ(list.GetKeyValue("A.b", esc), std::nullopt);
  list.Close();
  EXPECT_EQ(list.GetKeyValue("msgNum", esc), std::nullopt);
}

}  // namespace
}  // namespace corsplusgw
