/*
 * Runs the creation helpers against the real factory registry, extended with two small objects:
 * one without a further interface and one that answers value requests. RegisterOnce fills the
 * registry before the fixture's tests, and the probe creator leaves its map in lastProbe for a
 * test to read. The last test drives the registered fetch schemes against a local HTTP server.
 */
#include "pkg/vekcomm/factories.h"

#include <gtest/gtest.h>

#include <mutex>

#include "corekit/factory/factory.h"
#include "corekit/getfrom/getfrom.h"
#include "hux/goutils/utils/capabilities.h"
#include "pkg/vekcomm/itrf_flag.h"
#include "pkg/vekcomm/register.h"
#include "platform/httpserver/http_testing.h"

namespace vekcomm {
namespace {

// An Object with no further interface: creation succeeds and the cast to VrsCellMaker fails.
struct Plain : corekit::Object {};

// Answers request 1 by moving the point 1° north into cell "moved"; a
// request with latitude 50 gets an answer of the wrong shape.
struct AskMe : corekit::Object, VrsCellMaker, utils::IGetValue {
  CellPoint GetCell(double lat, double lng, double h) override { return {std::string("own"), lat, lng, h}; }
  std::any GetValue(int64_t code, const corekit::Args& args) override {
    const Blh p = std::any_cast<Blh>(args.at(0));
    // The empty std::any holds no Args, so the caller sees no answer.
    if (code != 1) return {};
    // The pair has two elements as required, but a vector is not a Blh, so only the check on the
    // point can refuse it.
    if (p[0] == 50) return corekit::Args{std::string("bad"), std::vector<double>{1, 2, 3}};
    return corekit::Args{std::string("moved"), Blh{p[0] + 1, p[1], p[2]}};
  }
};

// Notes the map each "instance.probe" was made with.
corekit::StrMap lastProbe;

// SetUp calls this before each test of the fixture, while the registry outlasts them, hence the
// once flag.
void RegisterOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Register();
    factory::RegisterCreateFunc("cell.plain", [](const corekit::Args&) {
      return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<Plain>()), {}};
    });
    factory::RegisterCreateFunc("cell.askme", [](const corekit::Args&) {
      return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<AskMe>()), {}};
    });
    factory::RegisterCreateFunc("instance.probe", [](const corekit::Args& args) {
      lastProbe = std::any_cast<corekit::StrMap>(args.at(0));
      return std::pair<std::any, corekit::Error>{corekit::ObjectPtr(std::make_shared<Plain>()), {}};
    });
  });
}

class FactoriesTest : public testing::Test {
 protected:
  void SetUp() override { RegisterOnce(); }
};

TEST_F(FactoriesTest, CellMakerByTypeOrTheReason) {
  struct {
    const char* type;
    const char* err;
  } rows[] = {
      {"", "请指定类型"},
      {"xyz", "[cell.xyz]未注册创建方法"},
      {"plain", "cell.plain注册对象不支持VrsCellMaker接口"},
      {"vek", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.type);
    corekit::StrMap conf{{"type", row.type}};
    // The first row has no "type" key at all, rather than an empty one.
    if (*row.type == 0) conf.clear();
    auto [maker, err] = CheckGetVrsCellMaker(conf);
    EXPECT_EQ(err.Error(), row.err);
    // Exactly one of the two is set: a maker or an error text.
    EXPECT_EQ(maker == nullptr, *row.err != 0) << "never an object with an error";
  }
}

TEST_F(FactoriesTest, EveryDecoderIsNew) {
  auto [a, errA] = CheckGetGGADecoderStr("type=nmea");
  auto [b, errB] = CheckGetGGADecoderStr("type=nmea&unused=1");
  ASSERT_FALSE(errA);
  ASSERT_FALSE(errB);
  // Both decoders are still alive, so different pointers mean different objects, not a reused
  // address.
  EXPECT_NE(a, b);
  // "vek" is registered under "cell.", and the prefix keeps it from being found as a decoder.
  EXPECT_EQ(CheckGetGGADecoderStr("type=vek").second.Error(), "[ggadecoder.vek]未注册创建方法");
  EXPECT_EQ(CheckGetGGADecoderStr("").second.Error(), "请指定类型");
}

TEST_F(FactoriesTest, RequestPointComesFromTheMakerWhenItAnswers) {
  auto [vek, err] = CheckGetVrsCellMaker({{"type", "vek"}});
  ASSERT_FALSE(err);
  CellPoint own = vek->GetCell(30.42, 114.47, 20);
  CellPoint req = GetRequestCellBLH(*vek, 30.42, 114.47, 20);
  EXPECT_TRUE(SameCell(req.cell, own.cell));
  EXPECT_EQ(req.lat, own.lat);
  EXPECT_FALSE(GetCellBlhByTryGetValue(*vek, 1, 30, 114, 0)) << "cell.vek answers no value requests";

  auto [ask, errAsk] = CheckGetVrsCellMaker({{"type", "askme"}});
  ASSERT_FALSE(errAsk);
  // GetCell returns latitude 30 unchanged, then request 1 moves it to 31; height 7 passes through
  // both.
  CellPoint moved = GetRequestCellBLH(*ask, 30, 114, 7);
  EXPECT_EQ(std::any_cast<std::string>(moved.cell), "moved");
  EXPECT_EQ(moved.lat, 31);
  EXPECT_EQ(moved.h, 7);
  EXPECT_FALSE(GetCellBlhByTryGetValue(*ask, 2, 30, 114, 0));
  CellPoint fallback = GetRequestCellBLH(*ask, 50, 114, 7);
  EXPECT_EQ(std::any_cast<std::string>(fallback.cell), "own") << "an answer of the wrong shape is no answer";
}

TEST_F(FactoriesTest, SharedObjectsByClass) {
  // %3A becomes a colon before the creator sees the map, and "class" stays in it.
  auto [obj, err] = DefaultCreateInstanceObjectFunc("class=probe&addr=127.0.0.1%3A6379");
  ASSERT_FALSE(err);
  EXPECT_TRUE(corekit::ObjectOf(obj));
  EXPECT_EQ(lastProbe.StringByName("addr", ""), "127.0.0.1:6379");
  EXPECT_EQ(lastProbe.StringByName("class", ""), "probe");
  EXPECT_EQ(DefaultCreateInstanceObjectFunc("addr=x").second.Error(), "[instance.]未注册创建方法");
}

// "itrf2020" and the empty name share code 0 with "itrf2014". No registry is needed, hence no
// fixture.
TEST(ItrfText2Flag, NamesInAnyCase) {
  struct {
    const char* name;
    uint8_t code;
  } rows[] = {{"CGCS2000", 1}, {"Wgs84", 2}, {"ITRF2008", 3}, {"itrf2014", 0}, {"itrf2020", 0}, {"", 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ItrfText2Flag(row.name), row.code);
  }
}

TEST_F(FactoriesTest, HttpSchemeReturnsTheBodyWhateverTheStatus) {
  httpserver::testing::TestServer srv(httpserver::HandlerOf([](httpserver::ResponseWriter& w, httpserver::Request& r) {
    w.WriteHeader(r.URL.Path == "/missing" ? 404 : 200);
    w.Write("body of " + r.URL.Path);
  }));
  ASSERT_FALSE(srv.listen_err);
  auto [ok, errOk] = getfrom::GetFromS("http://" + srv.Addr() + "/grid.bin");
  EXPECT_FALSE(errOk);
  EXPECT_EQ(ok, "body of /grid.bin");
  auto [missing, errMissing] = getfrom::GetFromS("http://" + srv.Addr() + "/missing");
  EXPECT_FALSE(errMissing);
  EXPECT_EQ(missing, "body of /missing");
  // Relies on nothing listening at port 1 of the local host.
  EXPECT_TRUE(getfrom::GetFromS("http://127.0.0.1:1/x").second) << "transport failures are errors";
  // Checks only that the scheme is registered; no TLS request is made.
  EXPECT_TRUE(getfrom::GetFunc("https"));
}

}  // namespace
}  // namespace vekcomm
