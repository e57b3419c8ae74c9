#include "pkg/vektest/vek_test_plg.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "corekit/factory/factory.h"
#include "corekit/object.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/status_page.h"
#include "pkg/vektest/register.h"
#include "vek-plugs/converter/data_converter.h"

namespace vektest {
namespace {

const char* const kIdleInfo =
    "caption:\nstart:0001-01-01 00:00:00\nendT:0001-01-01 00:00:00\nn:0/0\nworker:0/0\nconsume:0(ms)";

// A converter that answers every chunk and remembers its configuration.
std::mutex probeMu;
std::string probeConf;  // guarded by probeMu
std::atomic<int> probeMade{0};

class ProbeConverter : public corekit::Object, public converter::DataConverter {
 public:
  std::pair<std::string, corekit::Error> InputBuf(std::string_view) override { return {"x", {}}; }
  void UpdateConf(const corekit::StrMap& conf) override {
    std::lock_guard lock(probeMu);
    probeConf = conf.URLFormEncode();
  }
};

class VekTestPlgTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Register();
    factory::RegisterCreateFunc("converter.probe", [](const corekit::Args&) {
      probeMade++;
      return std::pair<std::any, corekit::Error>(corekit::ObjectPtr(std::make_shared<ProbeConverter>()), {});
    });
  }
  void SetUp() override {
    auto [obj, err] = factory::CreateInstance("plgs.vektest", corekit::MakeArgs(std::string("vt")));
    ASSERT_FALSE(err);
    plg = std::dynamic_pointer_cast<VekTestPlg>(std::any_cast<corekit::ObjectPtr>(obj));
    ASSERT_TRUE(plg);
  }
  void TearDown() override { plg->Close(); }

  std::any status(const std::string& query) { return plg->DoStatusRequestRequest(corekit::MakeArgs(query)); }
  std::string text(const std::string& query) {
    auto v = status(query);
    const auto* s = std::any_cast<std::string>(&v);
    return s ? *s : "<not text>";
  }
  // Starts a run and returns the information text once it has ended.
  std::string run(const std::string& query) {
    status(query);
    plg->WaitIdle();
    return text("type=96");
  }
  // The "n:" and "worker:" lines of an information text.
  static std::string counts(const std::string& info) {
    size_t a = info.find("\nn:") + 1;
    size_t b = info.find("consume:");
    return info.substr(a, b - a);
  }

  std::shared_ptr<VekTestPlg> plg;
};

TEST_F(VekTestPlgTest, IdleInformationText) {
  EXPECT_EQ(text("type=96"), kIdleInfo);
  EXPECT_EQ(plg->GetPlugID(), "vt");
}

TEST_F(VekTestPlgTest, IndexPageForNoOrUnknownType) {
  const std::string page =
      "<div><a href=\"status?type=99\">status</a></div>"
      "<div><a href=\"status?type=98&n=100&searchval=\">msglist</a></div>"
      "<div><a href=\"status?type=97&lvl=\">msgshowlvl</a></div>"
      "<div><a href=\"status?type=96\">testInfo</a></div>"
      "<div><a href=\"status?type=1&n=100000&worker=100&sleep=-1\">testRtcmDec</a></div>"
      "<div><a href=\"status?type=2&n=100000&worker=100&sleep=-1\">testEpochDec</a></div>"
      "<div><a href=\"status?type=3&n=100000&worker=100&sleep=-1&inner.type=rtcm3x&msmtype=4&fixinterval=0"
      "&SYS=GRCEJ&BD2=1&BD3=1\">testConv</a></div>";
  for (const corekit::Args& args : {corekit::Args{}, corekit::MakeArgs(std::string("type=0")),
                                    corekit::MakeArgs(std::string("type=55")), corekit::MakeArgs(int64_t{7})}) {
    auto v = plg->DoStatusRequestRequest(args);
    const auto* b = std::any_cast<corekit::Bytes>(&v);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->view(), page);
  }
}

// Pages that start runs or set the level are the ones the control plugin
// guards against other sites.
TEST_F(VekTestPlgTest, PagesThatStartRunsOrSetTheLevelChangeState) {
  struct Case {
    const char* query;
    bool changes;
  };
  const Case cases[] = {
      {"type=1&n=100000&worker=100", true}, {"type=2", true},         {"type=3&inner.type=rtcm3x", true},
      {"type=97&lvl=3", true},              {"type=97&lvl=", false},  {"type=97", false},
      {"type=97&lvl=255", false},           {"type=96", false},       {"type=99", false},
      {"type=98", false},                   {"", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.query);
    auto [q, err] = plgbase::NewSVArgs(false, corekit::MakeArgs(std::string(row.query)));
    ASSERT_FALSE(err);
    EXPECT_EQ(plg->StatusRequestChanges(q), row.changes);
  }
  EXPECT_EQ(text("type=96"), kIdleInfo);
}

TEST_F(VekTestPlgTest, MessageLevelPages) {
  EXPECT_EQ(std::any_cast<std::shared_ptr<utils::SyncCycleList>>(status("type=98")), nullptr);
  ASSERT_FALSE(plg->ReloadConf(wrapper::NewSVObject()));
  EXPECT_NE(std::any_cast<std::shared_ptr<utils::SyncCycleList>>(status("type=98")), nullptr);
  EXPECT_EQ(plg->MsgShowLvl(), 2);
  struct Case {
    const char* query;
    const char* reply;
  };
  const Case cases[] = {
      {"type=97", R"({"code":0,"lvl":2})"},          {"type=97&lvl=", R"({"code":0,"lvl":2})"},
      {"type=97&lvl=-1", R"({"code":0,"lvl":2})"},   {"type=97&lvl=255", R"({"code":0,"lvl":2})"},
      {"type=97&lvl=300", R"({"code":0,"lvl":44})"}, {"type=97&lvl=-3", R"({"code":0,"lvl":-3})"},
      {"type=97&lvl=0", R"({"code":0,"lvl":0})"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.query);
    EXPECT_EQ(text(row.query), row.reply);
  }
  auto conf = wrapper::NewSVObject();
  conf.SetKeyInt("msgshowlvl", 5);
  plg->ReloadConf(conf);
  auto st = std::any_cast<wrapper::SuperValue>(status("type=99"));
  EXPECT_EQ(st.KeyNameByIndex(0), "msgShowLvl");
  EXPECT_EQ(st.AsInt64("msgShowLvl", 0), 5);
  EXPECT_EQ(st.KeyNameByIndex(1), "now");
  // Messages below the level stay out of the list.
  plg->LogInfoMessage(4, "low %d", int64_t{1});
  plg->LogWarnMessage(5, "kept %d", int64_t{2});
  auto list = plg->MsgList();
  ASSERT_EQ(list->Count(), 1);
  EXPECT_NE(corekit::FormatValue(list->PeekFirst().second[0]).find("kept 2"), std::string::npos);
}

TEST_F(VekTestPlgTest, RunsCountFramesOrEpochsOfTheReplayedBuffer) {
  struct Case {
    const char* query;
    const char* caption;
    const char* counts;
  };
  const Case cases[] = {
      // Six frames per pass.
      {"type=1&n=6", "testRtcmDec", "n:6/6\nworker:0/1\n"},
      {"type=1&n=12&sleep=0", "testRtcmDec", "n:12/12\nworker:0/1\n"},
      // Every worker handles one chunk (two frames) and finds the count reached.
      {"type=1&n=0&worker=3", "testRtcmDec", "n:6/0\nworker:0/3\n"},
      {"type=1&n=-5&worker=2&sleep=bad", "testRtcmDec", "n:4/-5\nworker:0/2\n"},
      {"type=1&worker=0", "testRtcmDec", "n:0/10000\nworker:0/0\n"},
      // One epoch per pass; the first chunk closes none.
      {"type=2&n=3", "testEpochDec", "n:3/3\nworker:0/1\n"},
      {"type=2&n=0&worker=4", "testEpochDec", "n:0/0\nworker:0/4\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.query);
    std::string info = run(row.query);
    EXPECT_EQ(info.substr(0, info.find('\n')), std::string("caption:") + row.caption);
    EXPECT_EQ(counts(info), row.counts);
    EXPECT_EQ(plg->TestInfo(), info);  // idle: the end time stays
  }
}

TEST_F(VekTestPlgTest, WorkersAreCapped) {
  EXPECT_EQ(counts(run("type=1&n=0&worker=5000")), "n:2048/0\nworker:0/1024\n");
}

TEST_F(VekTestPlgTest, SecondStartWhileRunningChangesNothingAndCloseStopsTheRun) {
  std::string first = text("type=1&n=1000000&worker=2&sleep=1h");
  EXPECT_EQ(first.substr(0, 20), "caption:testRtcmDec\n");
  std::string again = text("type=3&n=5&worker=7");
  EXPECT_EQ(again.substr(0, 20), "caption:testRtcmDec\n");
  EXPECT_NE(again.find("n:"), std::string::npos);
  EXPECT_EQ(again.find("/5\n"), std::string::npos);
  EXPECT_EQ(again.find("/7\n"), std::string::npos);
  plg->Close();  // the sleeping workers end and are joined
  std::string after = text("type=96");
  EXPECT_EQ(counts(after).substr(counts(after).find("worker:")), "worker:0/2\n");
  // A closed plugin starts nothing.
  EXPECT_EQ(text("type=1&n=1"), after);
}

TEST_F(VekTestPlgTest, ConvPassesChunksWithoutConverterAndTakesInnerMembers) {
  // "type" 3 names no converter: every chunk comes out, three per pass.
  EXPECT_EQ(counts(run("type=3&n=6")), "n:6/6\nworker:0/1\n");
  for (const char* query : {"type=3&inner.type=probe&n=1", "inner.type=probe&type=3&n=1"}) {
    SCOPED_TRACE(query);
    const int made = probeMade;
    std::string info = run(query);
    EXPECT_EQ(info.substr(0, 17), "caption:testConv\n");
    EXPECT_EQ(probeMade, made + 1);
    std::lock_guard lock(probeMu);
    EXPECT_EQ(probeConf, "n=1&type=probe");
  }
}

TEST_F(VekTestPlgTest, ConvWithTheOfferedLinkCountsEpochs) {
  EXPECT_EQ(counts(run("type=3&n=2&worker=1&sleep=-1&inner.type=rtcm3x&msmtype=4&fixinterval=0&SYS=GRCEJ&BD2=1&BD3=1")),
            "n:2/2\nworker:0/1\n");
  EXPECT_EQ(counts(run("inner.type=rtcm3x&type=3&n=2&msmtype=7")), "n:2/2\nworker:0/1\n");
}

TEST_F(VekTestPlgTest, ConvWithoutOutputRunsUntilClose) {
  // The sample epoch is not on a 5 s grid: no chunk ever gives output.
  text("type=3&inner.type=rtcm3x&fixinterval=5&n=1&worker=3");
  plg->Close();
  EXPECT_EQ(counts(text("type=96")), "n:0/1\nworker:0/3\n");
}

}  // namespace
}  // namespace vektest
