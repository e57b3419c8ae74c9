#include "pkg/vrsregion/vrs_region_plg.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>

#include "corekit/factory/factory.h"
#include "platform/httpserver/http_testing.h"
#include "corekit/tasks/test_waits.h"
#include "pkg/vekcomm/register.h"
#include "pkg/vrsregion/regions_testing.h"
#include "pkg/vrsregion/register.h"

namespace vrsregion {
namespace {

using testing::Fixture;

// The network's region service: the list and one detail per path.
class RegionService {
 public:
  RegionService()
      : srv_(httpserver::HandlerOf([this](httpserver::ResponseWriter& w, httpserver::Request& r) {
          std::lock_guard l(mu_);
          paths_.push_back(r.URL.Path);
          auto it = bodies_.find(r.URL.Path);
          w.WriteHeader(it == bodies_.end() ? 404 : 200);
          if (it != bodies_.end()) w.Write(it->second);
        })) {
    for (const char* f : {"list", "r1", "2", "r4"}) {
      Set(std::string(f) == "list" ? "/list" : std::string("/detail/") + f, Fixture(std::string(f) + ".json"));
    }
  }
  void Set(const std::string& path, std::string body) {
    std::lock_guard l(mu_);
    bodies_[path] = std::move(body);
  }
  std::vector<std::string> Paths() {
    std::lock_guard l(mu_);
    return paths_;
  }
  std::string URL(const std::string& path) const { return srv_.URL(path); }

 private:
  std::mutex mu_;
  std::map<std::string, std::string> bodies_;  // guarded by mu_
  std::vector<std::string> paths_;             // guarded by mu_
  httpserver::testing::TestServer srv_;
};

class RegionPlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vekcomm::Register();
    Register();
    auto [obj, err] = factory::CreateInstance("plgs.vrs.region", corekit::MakeArgs(std::string("region1")));
    ASSERT_FALSE(err);
    p = std::dynamic_pointer_cast<VrsRegionPlg>(std::any_cast<corekit::ObjectPtr>(obj));
    auto [conf, perr] = wrapper::NewSVFromBuf(R"({"regionListApi":")" + srv.URL("/list") + R"(","regionDetailApi":")" +
                                              srv.URL("/detail/{{id}}") + R"("})");
    ASSERT_FALSE(perr);
    EXPECT_FALSE(p->ReloadConf(conf));
  }
  void TearDown() override {
    if (p) p->Close();
  }
  std::string page(const std::string& query) {
    std::any v = p->DoStatusRequestRequest(corekit::MakeArgs(query));
    if (auto* s = std::any_cast<std::string>(&v)) return *s;
    if (auto* b = std::any_cast<corekit::Bytes>(&v)) return b->str();
    if (auto* t = std::any_cast<wrapper::SuperValue>(&v)) return t->AsJSONBytesEx(false, false);
    if (auto* h = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(&v)) {
      std::string lines;
      (*h)->Range([&](const corekit::Args& e) {
        if (auto* t = std::any_cast<std::string>(&e[0])) lines += *t + "\n";
        return true;
      });
      return lines;
    }
    return "";
  }
  RegionService srv;
  std::shared_ptr<VrsRegionPlg> p;
};

TEST_F(RegionPlgTest, LoadsTheRegionsOfTheServiceAndAnswersPositions) {
  ASSERT_TRUE(tasks::Eventually([&] { return page("type=1&n=1") == "id:r1\nid:2\n"; })) << page("type=1&n=1");
  auto v = p->GetValue(1, corekit::MakeArgs(114.25, 30.1667));
  ASSERT_TRUE(std::any_cast<corekit::StrMap>(&v));
  EXPECT_EQ(std::any_cast<corekit::StrMap>(v).at("id"), "r1");
  EXPECT_FALSE(p->GetValue(1, corekit::MakeArgs(0.0, 30.0)).has_value());
  EXPECT_EQ(std::any_cast<corekit::Error>(p->GetValue(1, corekit::MakeArgs(114.3))).Error(), "invalid params, (l, b)");

  // The client drops dot segments before it sends, so "../x" would arrive
  // as "/x": only the list and the details of the usable ids may be asked.
  const std::set<std::string> asked = {"/list", "/detail/r1", "/detail/2", "/detail/r4"};
  for (const auto& path : srv.Paths()) {
    EXPECT_EQ(asked.count(path), 1u) << path << ": a region not in service, or an id that leaves its place";
  }
  EXPECT_NE(page("type=2&blh=29.98,113.99,20").find("MultiLineString"), std::string::npos);
  EXPECT_EQ(page("type=2&blh=30.1667,114.25,20"), "114.2500 30.1667, 所属区域:r1");
  EXPECT_NE(page("type=3&id=r1").find("MultiPolygon"), std::string::npos);
  EXPECT_EQ(page("type=3&id=x"), "region not found");
  EXPECT_NE(page("type=99&json=1").find("区域加载成功"), std::string::npos);
}

TEST_F(RegionPlgTest, AFailedLoadKeepsTheRegionsInUse) {
  ASSERT_TRUE(tasks::Eventually([&] { return page("type=1&n=1") == "id:r1\nid:2\n"; }));
  srv.Set("/detail/2", "404 page not found");
  EXPECT_EQ(page("type=10&n=1"), R"({"code":0})");
  ASSERT_TRUE(tasks::Eventually([&] { return page("type=99&json=1").find("区域加载异常") != std::string::npos; }));
  // What the service sent is named beside the parser's complaint.
  EXPECT_NE(page("type=98").find(", 响应:404 page not found"), std::string::npos) << page("type=98");
  // The log holds every plugin's lines: this one names its own.
  EXPECT_NE(page("type=98").find("[region1][2]:"), std::string::npos) << page("type=98");
  EXPECT_EQ(page("type=1&n=1"), "id:r1\nid:2\n");
  EXPECT_EQ(p->GetRegionID(114.25, 30.1667), "r1");
}

TEST_F(RegionPlgTest, AListThatYieldsNoRegionKeepsTheRegionsInUse) {
  ASSERT_TRUE(tasks::Eventually([&] { return page("type=1&n=1") == "id:r1\nid:2\n"; }));
  const std::string longID(200000, 'x');
  struct {
    const char* name;
    std::string list;
  } lists[] = {
      {"no entries", R"({"data":[]})"},
      {"only bad ids", R"({"data":[{"fid":"../x"},{"fid":"a b"},{"fid":")" + longID + R"("}]})"},
  };
  int64_t n = 0;
  for (const auto& l : lists) {
    SCOPED_TRACE(l.name);
    srv.Set("/list", l.list);
    EXPECT_EQ(page("type=10&n=1"), R"({"code":0})");
    ASSERT_TRUE(tasks::Eventually([&] {
      return page("type=99&json=1").find("区域加载异常:区域列表没有可用的区域") != std::string::npos;
    })) << page("type=99&json=1");
    EXPECT_EQ(page("type=1&n=1"), "id:r1\nid:2\n");
    EXPECT_EQ(p->GetRegionID(114.25, 30.1667), "r1");
    srv.Set("/list", Fixture("list.json"));
    EXPECT_EQ(page("type=10&n=1"), R"({"code":0})");
    ASSERT_TRUE(tasks::Eventually([&] { return page("type=99&json=1").find("区域加载成功") != std::string::npos; }));
    ++n;
  }
  EXPECT_EQ(n, 2);
  for (const auto& path : srv.Paths()) EXPECT_LT(path.size(), 1000u) << "a 200,000-letter id is not fetched";
  const std::string msgs = page("type=98&n=1000&searchval=");
  EXPECT_EQ(msgs.find(longID), std::string::npos) << "the id is clipped in the log";
  EXPECT_NE(msgs.find("...(共200000字节)]:非法的区域ID"), std::string::npos);
}

}  // namespace
}  // namespace vrsregion
