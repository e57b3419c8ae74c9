/*
 * Checks the bias grids at three levels: parsing a text, interpolating from nodes set by hand, and
 * the whole plugin loaded from JSON. The plugin tests share a fixture that registers the plugin
 * types, builds a point q inside the test grid and unloads the plugins by id afterwards. Sources
 * are fixture files or a small local server whose reply is changed between reloads, and most
 * checks compare a conversion before and after such a change.
 */
#include "pkg/itrf/bias_plg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "hux/goutils/gis/geodesy.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/register.h"
#include "pkg/itrf/frames_testing.h"
#include "pkg/itrf/register.h"

namespace itrf {
namespace {

corekit::StrMap opts(const char* st, const char* dt, const char* src, const char* dst) {
  return {{"srcType", st}, {"dstType", dt}, {"srcItrf", src}, {"dstItrf", dst}};
}

// Each row parses into a new type, so the head 0 row compares its steps of 0.5 with a grid that no
// header has set. The line "t" is there to end the header, which is what sets off the checks.
TEST(BiasFile, HeaderRules) {
  struct {
    const char* name;
    const char* text;
    int8_t head;
    const char* err;
  } rows[] = {
      {"wrong type", "#type=x;gridlng=0.5;gridlat=0.5\nt\n", 1, "非法文件数据类型"},
      {"no steps", "#type=itrf-bias\nt\n", 1, "没有指定grid-lng和grid-lat配置"},
      {"steps differ from the type's", "#type=itrf-bias;gridlng=0.5;gridlat=0.5\nt\n", 0, "配置不匹配"},
      {"unreadable delta", "#type=itrf-bias;gridlng=0.5;gridlat=0.5\nt\n,114.0-30.0,1,0.1,x,0.1\n", 1,
       "文件f第3行数据无法解析:x"},
      {"only header lines", "#type=x\n", 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    BiasType t;
    auto err = ReloadItrfBiasFromBuf(t, row.text, row.head, "f");
    EXPECT_EQ(err ? err.Error() : "", row.err);
  }
  BiasType t;
  ASSERT_FALSE(ReloadItrfBiasFromBuf(t, dem::testing::FixtureText("zq_bias.txt"), 1, "f"));
  EXPECT_EQ(t.lst.size(), 4u) << "the line that ends the header is not data";
  EXPECT_EQ(t.gridOp.GridLng, 0.5);
}

TEST(BiasDelta, AZeroComponentKeepsItsShareOfTheWeights) {
  BiasType t;
  // Start latitude, start longitude, then the steps in latitude and longitude, the order in which
  // the parser fills it.
  t.gridOp = {30, 114, 0.5, 0.5};
  // The map key must be spelled as NodeKey spells it, longitude first with four decimals, or the
  // corner lookup misses the node. The three values given are the deltas of code 1.
  t.lst["114.0000-30.0000"] = {"114.0000-30.0000", 30, 114, 0, {0.02, 0.02, 0.02}};
  t.lst["114.5000-30.0000"] = {"114.5000-30.0000", 30, 114.5, 0, {0, 0.01, 0.01}};
  auto d = InnerCalcuDeltaXyz(t, 1, 114.25, 30.0, nullptr);
  ASSERT_TRUE(d);
  // Both nodes lie 0.25 degrees from the point and weigh 0.5 each. The second has a zero dX and is
  // left out in full, so each component is 0.5 * 0.02 = 0.01; were its dY counted, that one would
  // be 0.015.
  for (double c : *d) EXPECT_NEAR(c, 0.01, 1e-12);
  EXPECT_FALSE(InnerCalcuDeltaXyz(t, 0, 114.25, 30.0, nullptr)) << "code 0";
  // The nodes hold nothing for code 4, so the answer is a zero delta rather than none.
  EXPECT_EQ(*InnerCalcuDeltaXyz(t, 4, 114.25, 30.0, nullptr), (Xyz{0, 0, 0}));
  EXPECT_FALSE(InnerCalcuDeltaXyz(t, 1, 120, 40, nullptr)) << "no node at the corners";
}

class NetworkBiasTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plgbase::Register();
    Register();
    // Latitude 30.2 and longitude 114.3 lie in the cell from 30 to 30.5 and 114 to 114.5.
    q = gis::PosiLatLngH2EcefXyz(30.2, 114.3, 20);
  }
  // Keeps a plugin of one test from being found by the next; the check made without an inner
  // converter relies on this.
  void TearDown() override {
    plgbase::PlgCheckReloadFromJSONStr(R"({"id":"bias1","type":"NONE"})");
    plgbase::PlgCheckReloadFromJSONStr(R"({"id":"s2frames","type":"NONE"})");
  }
  // The list is loaded within this call, so the returned plugin can convert at once.
  std::shared_ptr<VrsITRFBiasPlg> load(const std::string& conf) {
    auto r = plgbase::PlgCheckReloadFromJSONStr(R"({"id":"bias1","type":"plgs.itrf.corstype.bias","conf":)" + conf + "}");
    EXPECT_FALSE(r.err) << conf;
    return std::dynamic_pointer_cast<VrsITRFBiasPlg>(r.obj);
  }
  // extra is inserted after the closing quote of the file name, inside the list entry, so it has
  // to begin with a comma.
  std::string source(const std::string& extra = "") {
    return R"({"default-itrf-offset":"s2frames","list":[{"srctype":"zq","head":1,"local-file":")" +
           dem::testing::Fixture("zq_bias.txt") + R"(")" + extra + "}]}";
  }
  Xyz q;
  corekit::TempDir dir;
};

TEST_F(NetworkBiasTest, RemovesTheSourceBiasAndAddsTheDestinations) {
  auto p = load(source());
  ASSERT_TRUE(p);
  EXPECT_EQ(p->ConvertXyz(q, opts("nope", "nope", "1", "1")), std::make_pair(q, true)) << "equal pairs pass";
  auto [out, ok] = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
  ASSERT_TRUE(ok);
  // The deltas around q average to 0.02 for code 1, whatever the weights of the corners.
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(out[k], Round4(q[k] - 0.02));
  auto [back, okBack] = p->ConvertXyz(out, opts("vek", "zq", "1", "1"));
  ASSERT_TRUE(okBack);
  // q is not rounded but the converted point is, so the way back meets q only to within the fourth
  // decimal.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(back[k], q[k], 0.0001);

  EXPECT_FALSE(p->ConvertXyz(q, opts("zq", "vek", "0", "0")).second) << "code 0 has no bias";
  auto [four, okFour] = p->ConvertXyz(q, opts("zq", "", "4", "4"));
  ASSERT_TRUE(okFour);
  EXPECT_DOUBLE_EQ(four[0], Round4(q[0])) << "code 4: only the rounding";
  EXPECT_FALSE(p->ConvertXyz(q, opts("other", "vek", "1", "1")).second) << "a type not loaded";
  // Both networks are the service's own, so the frame change is the only step left, and it has no
  // plugin to ask.
  EXPECT_FALSE(p->ConvertXyz(q, opts("vek", "vek", "3", "0")).second) << "no inner converter yet";

  utils::BytesBuilder detail;
  auto r = p->ItrfOffset({}, q[0], q[1], q[2], 1, 1, corekit::MakeArgs(std::string("vek"), std::string("other"), &detail));
  EXPECT_FALSE(r.ok);
  EXPECT_NE(detail.String().find("->other[CGCS2000] fail, "), std::string::npos) << detail.String();
}

TEST_F(NetworkBiasTest, TheInnerConverterChangesTheFrame) {
  auto s2 = plgbase::PlgCheckReloadFromJSONStr(R"({"id":"s2frames","type":"plgs.s2itrf.offset","conf":{"localFile":")" +
                                                dem::testing::Fixture("itrf2008_s2offset.txt") + R"("}})");
  ASSERT_FALSE(s2.err);
  auto inner = std::dynamic_pointer_cast<vekcomm::VrsItrfConverterEx>(s2.obj);
  auto p = load(source());
  const auto row = testing::CheckTable().front();
  // "vek" and "" are different texts for the same network, so neither side applies a bias.
  auto [out, ok] = p->ConvertXyz(row.itrf2008, opts("vek", "", "3", "0"));
  ASSERT_TRUE(ok);
  // Exact equality shows that no rounding is added after the inner converter.
  EXPECT_EQ(out, inner->ConvertXyz(row.itrf2008, {{"srcItrf", "3"}, {"dstItrf", "0"}}).first) << "passed on unrounded";
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(out[k], row.itrf2014At2016[k], testing::kTolerance);

  auto [both, okBoth] = p->ConvertXyz(row.itrf2008, opts("zq", "vek", "3", "0"));
  ASSERT_TRUE(okBoth);
  // Only one corner holds an ITRF2008 bias; the others keep their weight.
  EXPECT_LT(both[0], out[0]) << "the ITRF2008 bias of zq, then the frame";
  EXPECT_GT(both[0], out[0] - 0.01);
}

TEST_F(NetworkBiasTest, ScheduledReloadsTakeOnlyChangedDownloadsAndKeepTheTypeOnAFault) {
  dem::testing::DataServer srv;
  srv.Set(dem::testing::FixtureText("zq_bias.txt"));
  const std::string file = dir / "bias/zq.txt";
  // A bad cron expression does not stop the list from loading. It leaves no schedule, so the later
  // reloads are just the ones the test calls for. The local file does not exist yet and is created
  // from the download.
  auto p = load(R"({"reload-cron-exp":"not a cron","list":[{"srctype":"zq","head":1,"local-file":")" + file +
                R"(","url":")" + srv.URL("/zq.txt") + R"("}]})");
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("zq_bias.txt"));
  const auto loaded = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
  ASSERT_TRUE(loaded.second);

  srv.Set("#type=itrf-bias;gridlng=0.5;gridlat=0.5\nt\n,114.0-30.0,1,0.5,0.5,oops\n");
  p->ReloadList(0);
  EXPECT_EQ(p->ConvertXyz(q, opts("zq", "vek", "1", "1")), loaded) << "the refused download changes nothing";
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("zq_bias.txt"));
  // A full reload begins with an empty map, so here the old type survives only by being carried
  // over after the refusal.
  p->ReloadList(1);
  EXPECT_EQ(p->ConvertXyz(q, opts("zq", "vek", "1", "1")), loaded) << "also in a full reload";

  // The new text names one node; the others stay from the earlier load, and the larger delta of
  // this one is enough to move the result.
  srv.Set("#type=itrf-bias;gridlng=0.5;gridlat=0.5;startlng=114;startlat=30\nt\n,114.0-30.0,1,0.5,0.5,0.5\n");
  p->ReloadList(0);
  auto [moved, ok] = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
  ASSERT_TRUE(ok);
  EXPECT_NE(moved, loaded.first) << "a changed download is parsed into the type";
  const std::string status = dem::testing::Page(*p, "type=99&json=1");
  EXPECT_NE(status.find(R"("reload-task":"定时加载未开启")"), std::string::npos) << status;
  EXPECT_NE(dem::testing::Page(*p, "type=98&json=1").find("时间表达式异常:not a cron"), std::string::npos);
  EXPECT_NE(dem::testing::Page(*p, "type=3&srcitrf=cgcs2000&dstitrf=cgcs2000&srctype=zq&dsttype=vek&blh=114.3,30.2,20")
                .find(R"("ok":true)"),
            std::string::npos);
}

TEST_F(NetworkBiasTest, ADownloadThatCannotBeWrittenLeavesTheLocalFileWhole) {
  dem::testing::DataServer srv;
  srv.Set(dem::testing::FixtureText("zq_bias.txt"));
  const std::string file = dir / "bias/zq.txt";
  auto p = load(R"({"list":[{"srctype":"zq","head":1,"local-file":")" + file + R"(","url":")" + srv.URL("/zq.txt") +
                R"("}]})");
  ASSERT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("zq_bias.txt"));
  const auto loaded = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
  ASSERT_TRUE(loaded.second);

  // A directory under the name of the temporary file makes writing it fail, before the rename
  // could touch the local file.
  std::filesystem::create_directories(file + ".tmp");  // the new file cannot be written there
  srv.Set("#type=itrf-bias;gridlng=0.5;gridlat=0.5;startlng=114;startlat=30\nt\n,114.0-30.0,1,0.5,0.5,0.5\n");
  p->ReloadList(0);
  auto [moved, ok] = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
  ASSERT_TRUE(ok);
  EXPECT_NE(moved, loaded.first) << "the download is in use";
  EXPECT_EQ(corekit::ReadFile(file).first, dem::testing::FixtureText("zq_bias.txt")) << "the local file stays whole";
  EXPECT_NE(dem::testing::Page(*p, "type=98&json=1").find("写入偏移文件异常"), std::string::npos);
}

TEST_F(NetworkBiasTest, ConversionsDuringScheduledReloadsSeeOneWholeGrid) {
  dem::testing::DataServer srv;
  // All four corners carry the same delta, so a conversion gives one fixed result per grid. A mix
  // of corners from both texts would shift the point by something between 0.02 and 0.50 and match
  // neither.
  const std::string small = "#type=itrf-bias;gridlng=0.5;gridlat=0.5;startlng=114;startlat=30\nt\n"
                            ",114.0-30.0,1,0.02,0.02,0.02\n,114.5-30.0,1,0.02,0.02,0.02\n"
                            ",114.0-30.5,1,0.02,0.02,0.02\n,114.5-30.5,1,0.02,0.02,0.02\n";
  std::string large = small;
  for (size_t p = large.find("0.02"); p != std::string::npos; p = large.find("0.02", p)) large.replace(p, 4, "0.50");
  srv.Set(small);
  // Without a local file each download counts as changed, so every ReloadList(0) below really
  // parses and swaps.
  auto p = load(R"({"list":[{"srctype":"zq","head":1,"url":")" + srv.URL("/zq.txt") + R"("}]})");
  const Xyz a = p->ConvertXyz(q, opts("zq", "vek", "1", "1")).first;
  srv.Set(large);
  p->ReloadList(0);
  const Xyz b = p->ConvertXyz(q, opts("zq", "vek", "1", "1")).first;
  ASSERT_NE(a, b);

  std::atomic<bool> stop{false};
  std::atomic<int> mixed{0};
  std::thread reader([&] {
    while (!stop.load()) {
      auto [out, ok] = p->ConvertXyz(q, opts("zq", "vek", "1", "1"));
      // A failed conversion counts too: the type must stay available throughout a reload.
      if (!ok || (out != a && out != b)) mixed.fetch_add(1);
    }
  });
  // Even rounds serve the small deltas and odd ones the large, so the grid changes in each round
  // while the reader keeps converting.
  for (int i = 0; i < 40; ++i) {
    srv.Set(i % 2 ? large : small);
    p->ReloadList(0);
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(mixed.load(), 0) << "a conversion saw a grid half replaced";
}

}  // namespace
}  // namespace itrf
