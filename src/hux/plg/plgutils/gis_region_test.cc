#include "hux/plg/plgutils/gis_region.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corekit/files.h"
#include "hux/plg/plgutils/plug_testing.h"

namespace plgutils {
namespace {

namespace fs = std::filesystem;

// Two overlapping squares: A (sn 5) from 10 to 20, B (sn 2) from 15 to 25;
// C covers everything but is off; D has no "sn" and follows B.
constexpr char kRegions[] = R"({"list":[
  {"id":"A","sn":5,"region":"10 10, 20 10, 20 20, 10 20","typelst":"vrs,cors","attr":{"Host":"a1","Port":"1"}},
  {"id":"B","sn":2,"region":"15 15,25 15,25 25,15 25","typelst":"cors","attr":"Host=b1;port=2"},
  {"id":"D","region":"30 30,40 30,40 40,30 40"},
  {"id":"C","sn":0,"state":0,"region":"-100 -100,100 -100,100 100,-100 100"},
  {"id":"","region":"1 1,2 2,3 3"}
]})";

class GisRegionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("gis_region_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    file = (dir / "regions.json").string();
  }
  void TearDown() override {
    plug->Close();
    fs::remove_all(dir);
  }
  void Write(const std::string& text) { std::ofstream(file, std::ios::trunc) << text; }
  void Conf(const std::string& extra = "") {
    plug->ReloadConf(testing::Tree(R"({"local-file":")" + file + "\"" + extra + "}"));
  }
  // "id|attr" of the answer, or "-".
  std::string Look(corekit::Args args) {
    std::any r = plug->GetValue(1, args);
    const auto* got = std::any_cast<corekit::Args>(&r);
    if (!got) return "-";
    const auto* attr = std::any_cast<corekit::StrMap>(&(*got)[1]);
    return std::any_cast<std::string>((*got)[0]) + "|" + (attr ? attr->Encode("=", ";") : "none");
  }
  wrapper::SuperValue Status() { return testing::Tree(testing::StatusPage(*plug, "type=99&json=1").body); }

  fs::path dir;
  std::string file;
  std::shared_ptr<GisRegionPlg> plug = [] {
    auto p = std::make_shared<GisRegionPlg>();
    p->SetPlugID("region1");
    return p;
  }();
};

TEST_F(GisRegionTest, TheActiveRegionOfLowestSnContainingThePointAnswers) {
  Write(kRegions);
  Conf();
  struct {
    corekit::Args args;
    std::string want;
  } cases[] = {
      {{17.0, 17.0}, "B|host=b1;port=2"},
      {{12.0, 12.0}, "A|host=a1;port=1"},
      {{17.0, 17.0, std::string("vrs")}, "A|host=a1;port=1"},
      {{17.0, 17.0, std::string("ors")}, "B|host=b1;port=2"},  // a part of a word matches
      {{35.0, 35.0}, "D|none"},
      {{35.0, 35.0, std::string("cors")}, "-"},  // an empty typelst serves no type
      {{50.0, 50.0}, "-"},                       // only the region that is off
      {{0.0, 17.0}, "-"},
      {{int64_t{17}, int64_t{17}}, "-"},  // not 64-bit floats
      {{17.0}, "-"},
  };
  for (const auto& c : cases) EXPECT_EQ(Look(c.args), c.want) << c.want;
  EXPECT_TRUE(plug->GetValue(2, {17.0, 17.0}).has_value() == false);

  auto rows = testing::Tree(testing::StatusPage(*plug, "type=1&json=1").body);
  ASSERT_EQ(rows.Length(), 4);
  const char* order[] = {"C", "B", "D", "A"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(rows.ValueByIndex(i).StringByName("id", ""), order[i]);
  EXPECT_EQ(rows.ValueByIndex(3).AsInt64("sn", 0), 4);
  EXPECT_EQ(testing::Tree(testing::StatusPage(*plug, "type=1&json=1&n=0&searchval=b1").body).Length(), 1);
  EXPECT_NE(Status().StringByName("last-reload-msg", "").find("成功加载:4, 有效区域数据:4"), std::string::npos);
}

TEST_F(GisRegionTest, ReloadsRemoveWhatIsGoneAndKeepEverythingOnAnEmptyList) {
  Write(kRegions);
  Conf();
  auto before = plug->GetRegionlst("")[0]->Snapshot().region;
  testing::StatusPage(*plug, "type=95");
  EXPECT_EQ(plug->GetRegionlst("")[0]->Snapshot().region, before);  // same text, no new polygon

  Write(R"([{"id":"A","sn":7,"region":"10 10, 20 10, 20 20"},{"id":"E","region":"1 1"}])");
  testing::StatusPage(*plug, "type=95");
  ASSERT_EQ(plug->RegionCount(), 2);
  EXPECT_EQ(plug->GetRegionlst("")[1]->Id, "E");
  EXPECT_EQ(plug->GetRegionlst("")[1]->Snapshot().sn, 8);

  Write(R"({"list":[]})");
  testing::StatusPage(*plug, "type=95");
  EXPECT_EQ(plug->RegionCount(), 2);
  EXPECT_NE(Status().StringByName("last-warn", "").find("区域数据为空, 忽略加载"), std::string::npos);
}

TEST_F(GisRegionTest, ADownloadThatDoesNotLoadNeverReplacesTheFile) {
  testing::ReplyServer srv;
  ASSERT_TRUE(srv.Listening());
  srv.Set("/regions", "not json");
  // No local file yet: the configuration downloads.
  Conf(R"(,"url":")" + srv.URL("/regions") + "\"");
  EXPECT_EQ(plug->RegionCount(), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_NE(Status().StringByName("last-warn", "").find("下载数据无法加载"), std::string::npos);

  srv.Set("/regions", kRegions);
  EXPECT_EQ(testing::StatusPage(*plug, "type=96").body, R"({"code":0})");
  EXPECT_EQ(plug->RegionCount(), 4);
  EXPECT_EQ(Status().StringByName("md5file", "").size(), 32u);

  srv.Set("/regions", "[]");
  auto reply = testing::Tree(testing::StatusPage(*plug, "type=96").body);
  EXPECT_EQ(reply.AsInt64("code", 0), -1);
  EXPECT_NE(reply.StringByName("msg", "").find("区域数据为空"), std::string::npos);
  EXPECT_EQ(corekit::ReadFile(file).first, kRegions);
  EXPECT_FALSE(fs::exists(file + ".bk"));

  srv.Set("/regions", R"([{"id":"Z","region":"1 1,2 1,2 2"}])");
  EXPECT_EQ(testing::StatusPage(*plug, "type=96").body, R"({"code":0})");
  EXPECT_EQ(corekit::ReadFile(file + ".bk").first, kRegions);
  EXPECT_EQ(plug->RegionCount(), 1);

  srv.Set("/regions", "", 503);
  reply = testing::Tree(testing::StatusPage(*plug, "type=96").body);
  EXPECT_EQ(reply.AsInt64("code", 0), -1);
  EXPECT_EQ(plug->RegionCount(), 1);  // the local file still loads
}

}  // namespace
}  // namespace plgutils
