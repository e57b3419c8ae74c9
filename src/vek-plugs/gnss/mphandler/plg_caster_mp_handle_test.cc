#include "vek-plugs/gnss/mphandler/plg_caster_mp_handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgnet/http_plugs_testing.h"
#include "vek-plugs/gnss/mphandler/register.h"

namespace mphandler {
namespace {

std::shared_ptr<PlgCasterMpHandle> makeList() {
  Register();
  auto [obj, err] = factory::CreateInstance("plgs.mplst", corekit::MakeArgs(std::string("mp1")));
  EXPECT_FALSE(err);
  auto p = std::dynamic_pointer_cast<PlgCasterMpHandle>(std::any_cast<corekit::ObjectPtr>(obj));
  EXPECT_EQ(p->GetPlugID(), "mp1");
  return p;
}

void reload(PlgCasterMpHandle& p, const std::string& json) {
  auto [conf, err] = wrapper::NewSVFromBuf(json);
  ASSERT_FALSE(err) << json;
  EXPECT_FALSE(p.ReloadConf(conf));
}

std::string line(const std::string& id, int nmea) {
  return "STR;" + id + ";" + id + ";UNKOWN;UNKOWN;0;UNKOWN;misc;CHN;0;0;" + std::to_string(nmea) +
         ";1;;none;B;N;0;;;\r\n";
}

TEST(PlgCasterMpHandleTest, ItemsWithoutTextGetTheDefaultLineInIdOrder) {
  auto p = makeList();
  reload(*p, R"({"list":[{"id":"B"},{"id":"A"}]})");
  EXPECT_EQ(p->GetSourcetableBodyText(), line("A", 0) + line("B", 0));
  // The same list as an object of items.
  reload(*p, R"({"list":{"x":{"id":"B"},"y":{"id":"A"}}})");
  EXPECT_EQ(p->GetSourcetableBodyText(), line("A", 0) + line("B", 0));
}

TEST(PlgCasterMpHandleTest, OwnLinesOrderAndHiding) {
  auto p = makeList();
  reload(*p, R"({"list":[{"id":"Z","sn":1},{"id":"A"},{"id":"H","show":0,"attr":"enctype=1"},
                         {"id":"M","srcText":"STR;$id$;own;$id$"}]})");
  EXPECT_EQ(p->GetSourcetableBodyText(), line("Z", 0) + line("A", 0) + "STR;M;own;M\r\n");
  EXPECT_TRUE(p->MpExists("H"));
  EXPECT_EQ(std::any_cast<std::string>(p->GetMpData("H")), "enctype=1");
  EXPECT_FALSE(p->MpExists("nope"));
  EXPECT_EQ(std::any_cast<std::string>(p->GetMpData("nope")), "");
}

TEST(PlgCasterMpHandleTest, TheNmeaFieldOfAnOwnLineStaysForTheDefaultLine) {
  auto p = makeList();
  reload(*p, R"({"list":[{"id":"A","srcText":"STR;A;A;RTCM 3.2;1004(1);2;GPS;NET;CHN;31.2;121.5;1;0;x;none;B;N;0;"}]})");
  EXPECT_TRUE(p->GetSourcetableBodyText().starts_with("STR;A;A;RTCM 3.2;"));
  reload(*p, R"({"list":[{"id":"A","srcText":""}]})");
  EXPECT_EQ(p->GetSourcetableBodyText(), line("A", 1));
}

TEST(PlgCasterMpHandleTest, ReloadsRemoveItemsAndAttributesChangeAtOnce) {
  auto p = makeList();
  reload(*p, R"({"list":[{"id":"A","attr":"a=1","sn":5},{"id":"B"}]})");
  reload(*p, R"({"list":[{"id":"A","attr":"a=2"}]})");
  EXPECT_EQ(p->GetSourcetableBodyText(), line("A", 0));
  EXPECT_EQ(p->GetMpAttr("A"), "a=2");
  EXPECT_FALSE(p->MpExists("B"));
  reload(*p, R"({"list":[{"id":"A"}]})");
  EXPECT_EQ(p->GetMpAttr("A"), "");
  reload(*p, R"({})");
  EXPECT_EQ(p->GetSourcetableBodyText(), "");
  EXPECT_FALSE(p->MpExists("A"));
}

TEST(PlgCasterMpHandleTest, SourceTableCaption) {
  auto p = makeList();
  reload(*p, R"({"list":[{"id":"A"}]})");
  corekit::StrMap args{{"serverCaption", "Mine/2.0"}};
  const std::string mine = p->GetSourceTable(&args);
  EXPECT_TRUE(mine.starts_with("SOURCETABLE 200 OK\r\nServer: Mine/2.0\r\n")) << mine;
  EXPECT_TRUE(mine.ends_with("Content-Length: " + std::to_string(line("A", 0).size() + 14) +
                             "\r\nConnection: close\r\n\r\n" + line("A", 0) + "ENDSOURCETABLE"))
      << mine;
  EXPECT_TRUE(p->GetSourceTable(nullptr).starts_with("SOURCETABLE 200 OK\r\nServer: Ntrip_SX_Ntrip_1.0_" +
                                                     plgbase::BuildTime() + "/1.0\r\n"));
}

TEST(PlgCasterMpHandleTest, StatusPages) {
  auto p = makeList();
  reload(*p, R"({"list":[]})");
  p->LogInfoMessage("hello");
  auto now = plgnet::testing::StatusPage(*p, "type=99&json=1");
  EXPECT_NE(now.Body.find("\"now\""), std::string::npos) << now.Body;
  EXPECT_EQ(plgnet::testing::StatusPage(*p, "type=1&json=1").Body, "[]");
  EXPECT_NE(plgnet::testing::StatusPage(*p, "type=98").Body.find("hello"), std::string::npos);
  const std::string index = plgnet::testing::StatusPage(*p, "").Body;
  for (const char* link : {"<div><a href=\"status?type=99\">status</a></div>",
                           "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>",
                           "<div><a href=\"status?type=1&n=100&searchval=\">lst</a></div>"}) {
    EXPECT_NE(index.find(link), std::string::npos) << index;
  }
}

}  // namespace
}  // namespace mphandler
