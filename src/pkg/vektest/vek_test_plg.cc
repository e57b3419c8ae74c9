/*
 * Serves the benchmark through status requests: the "type" number selects starting a run, showing
 * its state, changing the message level or listing messages. A started run lives on a controller
 * thread that executes execTest while the request returns at once. startedFlag admits one run at a
 * time, and runMu_ guards the controller thread and the closed flag, so starting, waiting and
 * closing cannot overlap.
 */
#include "pkg/vektest/vek_test_plg.h"

#include "corekit/bytes.h"
#include "corekit/catch_panic.h"
#include "corekit/tasks/patrol_task.h"
#include "corekit/time_text.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/json_builder.h"
#include "hux/plg/plgbase/plug_create.h"
#include "hux/plg/plgbase/status_page.h"

namespace vektest {

namespace {

constexpr corekit::Duration kPatrolInterval = 60 * corekit::Second;

// Releases the pooled request tree on every way out.
struct TreeRelease {
  wrapper::SuperValue& v;
  ~TreeRelease() {
    if (v) v.Clear();
  }
};

corekit::Bytes indexPage() {
  return corekit::Bytes(plgbase::IndexPage(
      {{"status?type=99", "status"},
       {"status?type=98&n=100&searchval=", "msglist"},
       {"status?type=97&lvl=", "msgshowlvl"},
       {"status?type=96", "testInfo"},
       {"status?type=1&n=100000&worker=100&sleep=-1", "testRtcmDec"},
       {"status?type=2&n=100000&worker=100&sleep=-1", "testEpochDec"},
       {"status?type=3&n=100000&worker=100&sleep=-1&inner.type=rtcm3x&msmtype=4&fixinterval=0&SYS=GRCEJ&BD2=1&BD3=1",
        "testConv"}}));
}

// Every member as text; "inner." members go in without the prefix and
// win over a plain member of the same name, whatever the order.
corekit::StrMap innerArgs(const wrapper::SuperValue& req) {
  constexpr std::string_view kInner = "inner.";
  corekit::StrMap m;
  req.Range([&m, kInner](std::string_view key, const wrapper::SuperValue& v) {
    if (key.starts_with(kInner)) {
      // Assignment replaces and emplace does not, which makes the order irrelevant: type=3 with
      // inner.type=rtcm3x gives "type" the value "rtcm3x" either way.
      m[std::string(key.substr(kInner.size()))] = v.String();
    } else {
      m.emplace(std::string(key), v.String());
    }
    return true;
  });
  return m;
}

}  // namespace

// The controller thread uses this object, and destroying a std::thread that is still joinable ends
// the process.
VekTestPlg::~VekTestPlg() { stopAndJoin(); }

corekit::Error VekTestPlg::ReloadConf(const wrapper::SuperValue& conf) {
  if (!conf || !conf.Val()) return {};
  if (msglst.Ensure()) msgShowLvl = 2;
  // The current level is the fallback, so a configuration without this key leaves it unchanged.
  msgShowLvl = conf.Int8ByName("msgshowlvl", msgShowLvl.load());
  tasks::DefaultPatrolTask()->AddTask(PlugId, kPatrolInterval, [](const std::any&, const corekit::Args&) {});
  return {};
}

corekit::Error VekTestPlg::Close() {
  stopAndJoin();
  PlgBase::Close();
  tasks::DefaultPatrolTask()->DelTask(PlugId);
  return {};
}

void VekTestPlg::stopAndJoin() {
  std::lock_guard run(runMu_);
  // Set under the same mutex that startTest takes, so no run can begin once closing has started.
  closed = true;
  // Has to come before the join, which would otherwise last until the run reached its target. The
  // controller never takes runMu_, so joining it with the mutex held cannot deadlock.
  testData.Stop();
  if (controller.joinable()) controller.join();
}

void VekTestPlg::WaitIdle() {
  std::lock_guard run(runMu_);
  if (controller.joinable()) controller.join();
}

std::string VekTestPlg::startTest(const std::string& caption, corekit::StrMap args, ProcessorMaker make) {
  std::lock_guard run(runMu_);
  int32_t idle = 0;
  // Only the caller that turns the flag from 0 to 1 may go on; the others get the state of the
  // present run.
  if (closed || !testData.startedFlag.compare_exchange_strong(idle, 1)) return testData.NormalInfo();
  // Needed even for a finished thread, because assigning to a joinable std::thread ends the
  // process. The wait is short: clearing the flag was the last step of that run.
  if (controller.joinable()) controller.join();  // the last run has already ended
  testData.SetCaption(caption);
  // Written before the controller thread starts, which lets the workers read the arguments without
  // a lock.
  testData.argsMap = std::move(args);
  controller = std::thread([this, make = std::move(make)] {
    corekit::DeferCatchPanic([&] { execTest(testData, [this] { testData.startedFlag.exchange(0); }, make); });
  });
  // A snapshot taken without waiting for the run, so the controller may not have reset the
  // counters yet.
  return testData.NormalInfo();
}

std::any VekTestPlg::DoStatusRequestRequest(const corekit::Args& args) {
  auto [req, err] = plgbase::NewSVArgs(true, args);
  // Declared after req and so destroyed before it, while the tree it refers to still exists.
  TreeRelease release{req};
  const int64_t type = req ? req.AsInt64("type", 0) : 0;
  switch (type) {
    case 1:
    case 2: {
      corekit::StrMap m;
      wrapper::SV2StrMap(m, req);
      if (type == 1) return startTest("testRtcmDec", std::move(m), testRtcmDec);
      return startTest("testEpochDec", std::move(m), testEpochDec);
    }
    case 3:
      // Uses innerArgs because the plain "type" selects the test here, while the converter needs
      // its own "type" from "inner.type".
      return startTest("testConv", innerArgs(req), testConv);
    case 96:
      return testData.NormalInfo();
    case 97: {
      const int64_t lvl = req.AsInt64("lvl", -1);
      // Only the low byte counts, and 0xFF means no change: a missing lvl gives -1 and is skipped,
      // as is 255, while 200 is stored as -56. The reply then carries the level in force.
      if ((lvl & 0xFF) != 0xFF) msgShowLvl = static_cast<int8_t>(lvl & 0xFF);
      utils::JSONBuilder b;
      b.AddObject(corekit::MakeArgs("code", 0, "lvl", int64_t{msgShowLvl.load()}));
      return b.String();
    }
    case 98:
      return MsgList();
    case 99: {
      auto st = wrapper::NewSVObject();
      st.SetKeyInt("msgShowLvl", msgShowLvl.load());
      st.SetKeyString("now", corekit::NowString());
      return st;
    }
    default:
      return indexPage();
  }
}

// Has to agree with the switch in DoStatusRequestRequest: types 1 to 3 start runs, and 97 changes
// something only when the low byte of lvl is not 0xFF.
bool VekTestPlg::StatusRequestChanges(const wrapper::SuperValue& query) const {
  const int64_t type = query.AsInt64("type", 0);
  if (type == 97) return (query.AsInt64("lvl", -1) & 0xFF) != 0xFF;
  return type >= 1 && type <= 3;
}

std::pair<std::any, corekit::Error> CreateVekTestPlgFunc(const corekit::Args& args) {
  return plgbase::CreatePlugWithID<VekTestPlg>(args);
}

}  // namespace vektest
