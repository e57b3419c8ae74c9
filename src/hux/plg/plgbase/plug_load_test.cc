/*
 * Drives plugin loading from JSON text to its results: definitions go in through the load
 * functions, and the cases compare the returned object, code and error with the registry, the log,
 * the change history and the load warnings. Recording plugins and the EventRecorder write into one
 * shared list, Calls(), which Take() empties, so a case calls Take() before a step to keep earlier
 * lines out of the next comparison. Loads run on other threads while the caller waits for them;
 * the slow case shortens that wait to see a load go on in the background.
 */
#include "hux/plg/plgbase/plug_load.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/plg_testing.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

class PlugLoadTest : public testing::RegistryTest {};

// The life of one id through four loads: created, reconfigured in place, replaced by another type,
// closed.
TEST_F(PlugLoadTest, CreateReconfigureReplaceAndClose) {
  testing::EventRecorder events;
  auto [obj, code, err] = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a","conf":{"x":1}})");
  ASSERT_TRUE(obj);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(err);
  EXPECT_EQ(FindPlug("p"), obj);
  EXPECT_EQ(FindPlugType("p"), "test.a");
  // The order is part of the contract: the object gets its id and the create notice before its
  // first configuration, and plug/changed comes last, once the configuration succeeded.
  EXPECT_EQ(Calls().Take(), (Lines{"test.a:create:p", "test.a:setid:p", "test.a:oncreate", R"(test.a:conf:{"x":1})",
                                   "plug/changed(obj:p,p)"}));

  auto again = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a","conf":{"x":2}})");
  // The same type keeps the object, so there is no create, setid or oncreate line, just the new
  // configuration.
  EXPECT_EQ(again.obj, obj);
  EXPECT_EQ(Calls().Take(), (Lines{R"(test.a:conf:{"x":2})", "plug/changed(obj:p,p)"}));

  // Only "conf"."type" names the type.
  auto replaced = PlgCheckReloadFromJSONStr(R"({"id":"p","conf":{"type":"test.b"}})");
  ASSERT_TRUE(replaced.obj);
  EXPECT_NE(replaced.obj, obj);
  // obj still holds the replaced plugin, so its closed flag can be read after the registry dropped
  // it.
  EXPECT_TRUE(std::dynamic_pointer_cast<testing::RecPlug>(obj)->closed);
  // The old plugin is released in full before the new one is created; the two never run side by
  // side under one id.
  EXPECT_EQ(Calls().Take(), (Lines{"plug/beforeRelease(p,obj:p)", "test.a:close", "plug/release(obj:p,p,nil)",
                                   "test.b:create:p", "test.b:setid:p", "test.b:oncreate",
                                   R"(test.b:conf:{"type":"test.b"})", "plug/changed(obj:p,p)"}));

  auto closed = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"NONE"})");
  EXPECT_FALSE(closed.obj);
  EXPECT_FALSE(closed.err);
  EXPECT_EQ(Calls().Take(), (Lines{"plug/beforeRelease(p,obj:p)", "test.b:close", "plug/release(obj:p,p,nil)"}));
  EXPECT_FALSE(FindPlug("p"));
  // A close removes the entry itself, not only its object.
  EXPECT_EQ(PlugEntryCount(), 0);
}

// The old object is released before the new one is created, so a creation that fails leaves the id
// without a plugin rather than with the old one.
TEST_F(PlugLoadTest, FailingReplacementStillReleasesTheOldObject) {
  ASSERT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a"})").obj);
  corekit::ObjectPtr old = FindPlug("p");
  Calls().Take();

  auto [obj, code, err] = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.failcreate"})");
  EXPECT_FALSE(obj);
  // A failed creation answers code 0 with an error; 503 is for a failed configuration. Callers
  // must look at err, not at the code.
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err.Error(), "cannot create");
  // With no EventRecorder in this case, the list holds the plugin's own calls but no plug/ lines.
  EXPECT_EQ(Calls().Take(), (Lines{"test.a:close"}));
  EXPECT_TRUE(std::dynamic_pointer_cast<testing::RecPlug>(old)->closed);
  // An entry without object: no plugin of that id, creation tried again.
  EXPECT_FALSE(FindPlug("p"));
  EXPECT_EQ(PlugEntryCount(), 1);
  EXPECT_EQ(FindPlugType("p"), "test.failcreate");
  EXPECT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a"})").obj);

  // The failed creation leaves an entry for q without an object, and the empty type in the next
  // load removes it. Closing an id that was never loaded makes an entry and removes it again, so
  // the count of 1 below is p alone.
  EXPECT_EQ(PlgCheckReloadFromJSONStr(R"({"id":"q","type":"nope"})").err.Error(), "[nope]未注册创建方法");
  EXPECT_FALSE(PlgCheckReloadFromJSONStr(R"({"id":"q","type":""})").err);
  EXPECT_FALSE(PlgCheckReloadFromJSONStr(R"({"id":"never","type":"NONE"})").err);
  EXPECT_EQ(PlugEntryCount(), 1);
}

// How the answer of a plugin's configuration becomes the result of the load, and which notices
// reach a plugin that is configured and released through them.
TEST_F(PlugLoadTest, ConfigurationResults) {
  testing::EventRecorder events;
  auto failed = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a","conf":{"fail":"bad conf"}})");
  EXPECT_FALSE(failed.obj);
  EXPECT_EQ(failed.code, 503);
  EXPECT_EQ(failed.err.Error(), "bad conf");
  EXPECT_TRUE(FindPlug("p")) << "a plugin whose configuration failed stays registered";

  Calls().Take();
  auto same = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a","conf":{"same":1}})");
  EXPECT_TRUE(same.obj);
  EXPECT_EQ(same.code, 0);
  EXPECT_FALSE(same.err);
  // innerReloadConf takes UnChangedErr for success, so plug/changed goes out for an unchanged
  // configuration as well.
  EXPECT_EQ(Calls().Take().back(), "plug/changed(obj:p,p)");

  auto none = PlgCheckReloadFromJSONStr(R"({"id":"p","type":"test.a"})");
  EXPECT_TRUE(none.obj);
  // A definition without "conf" still configures the plugin, with no value.
  EXPECT_EQ(Calls().Take().front(), "test.a:conf:none");

  // Notices: configure with the configuration, release from the entry.
  ASSERT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"n","type":"test.notify","conf":{}})").obj);
  PlgLoadCloseConfEx("n", 1);
  Lines got = Calls().Take();
  // Configure and changed from the load, then beforeRelease, the release notice and release from
  // the close. The assertion also guards the indexes below.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "notify:2:data");
  // This object is printed by its address, which differs from run to run, so only the start of the
  // line is compared.
  EXPECT_EQ(got[1].rfind("plug/changed(obj:0x", 0), 0u);
  EXPECT_EQ(got[2].rfind("plug/beforeRelease(n,obj:0x", 0), 0u);
  EXPECT_EQ(got[3], "notify:1:entry") << "the release notice replaces Close";
  EXPECT_EQ(got[4].rfind("plug/release(obj:0x", 0), 0u);
  EXPECT_FALSE(FindPlug("n"));
}

// What is left out of the histories, and how much of a large definition the log and the histories
// keep.
TEST_F(PlugLoadTest, IgnoredDefinitionsAndWhatIsRecorded) {
  {
    testing::LogCapture log;
    auto r = PlgCheckReloadFromJSONStr(R"({"type":"test.a"})");
    EXPECT_FALSE(r.obj);
    // A definition without an id is no error to the caller; the warning in the log is the only
    // trace.
    EXPECT_FALSE(r.err);
    EXPECT_EQ(log.Lines(), (Lines{"STATE:5:配置[{\r\n  \"type\":\"test.a\"\r\n}]忽略,没有指定id"}));
  }
  {
    // A client sends the definition: the log takes a few KiB of it.
    testing::LogCapture log;
    const std::string big = R"({"type":"test.a","x":")" + std::string(1 << 20, 'x') + R"("})";
    EXPECT_FALSE(PlgCheckReloadFromJSONStr(big).err);
    const std::string head = "STATE:5:配置[{\r\n  \"type\":\"test.a\",\r\n  \"x\":\"xxx";
    // Two warnings: the ignored definition, then its unknown member "x".
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[1], "STATE:5:配置忽略,未知的插件定义项:x, 插件定义的项为id、type、changedlst、conf、__plug_disable");
    const std::string line = log.Lines()[0];
    EXPECT_EQ(line.rfind(head, 0), 0u);
    EXPECT_LT(line.size(), 4200u);
    // The size is that of the indented JSON before clipping: 1048576 x's and 34 bytes around them.
    const std::string tail = "...(共1048610字节)]忽略,没有指定id";
    // The min keeps the start offset from wrapping below zero when the line is shorter than the
    // tail, so the check fails instead of substr throwing.
    EXPECT_EQ(line.substr(line.size() - std::min(line.size(), tail.size())), tail);
  }
  {
    // An id is a name: a long one is refused, and logged clipped.
    testing::LogCapture log;
    // 2 << 20 is 2097152, the size named in the error; 64 bytes of the id are kept.
    const std::string id(2 << 20, 'i');
    auto r = PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":"test.a"})");
    EXPECT_FALSE(r.obj);
    EXPECT_EQ(r.code, 400);
    EXPECT_EQ(r.err.Error(), "插件id过长:" + std::string(64, 'i') + "...(共2097152字节)");
    EXPECT_EQ(log.Lines(), (Lines{"STATE:5:配置忽略," + r.err.Error()}));
    // An id of exactly 256 bytes is still accepted. With changedlst 0 and type NONE it leaves
    // neither a history row nor an entry, which the two counts below rely on.
    EXPECT_FALSE(PlgCheckReloadFromJSONStr(R"({"id":")" + std::string(kMaxPlugIDBytes, 'i') + R"(","type":"NONE","changedlst":0})")
                     .err);
  }
  // Ignored and refused definitions return before a history record is made.
  EXPECT_EQ(PlgChangedList()->Count(), 0);
  EXPECT_EQ(PlugEntryCount(), 0);

  // changedlst is read by its low 8 bits: 0 keeps a and b out of the change history, while 257
  // (0x101) counts as 1 and records c. The failure of b is listed as a load warning all the same.
  PlgCheckReloadFromJSONStr(R"({"id":"a","type":"test.a","changedlst":0})");
  PlgCheckReloadFromJSONStr(R"({"id":"b","type":"nope","changedlst":0})");
  PlgCheckReloadFromJSONStr(R"({"id":"c","type":"test.a","changedlst":257})");
  EXPECT_EQ(PlgChangedList()->Count(), 1);
  EXPECT_EQ(PlgLoadWarningList()->Count(), 1);
  auto [ok, line] = PlgLoadWarningList()->PeekFirst();
  const std::string text = std::any_cast<std::string>(line.at(0));
  EXPECT_NE(text.find("]加载插件出现异常:{\r\n  \"id\":\"b\""), std::string::npos) << text;
  // Text that does not parse has no id to record, so the change history still has its one row
  // afterwards.
  EXPECT_EQ(PlgCheckReloadFromJSONStr("{oops").code, 503);
  EXPECT_EQ(ReloadPlugsJSONStr("[").code, 503);
  EXPECT_EQ(PlgChangedList()->Count(), 1);

  // Both histories keep a few KiB of a large definition: 1024 of them must
  // not hold gigabytes.
  PlgCheckReloadFromJSONStr(R"({"id":"big","type":"nope","conf":{"x":")" + std::string(1 << 20, 'x') + R"("}})");
  std::string warned;
  PlgLoadWarningList()->RangeDesc([&](const corekit::Args& values) {
    warned = std::any_cast<std::string>(values.at(0));
    // The walk runs from the newest warning, the one of "big"; false stops it there.
    return false;
  });
  EXPECT_LT(warned.size(), 4200u);
  EXPECT_NE(warned.find("xxx...(共"), std::string::npos) << warned.substr(0, 200);
  wrapper::SuperValue rows = wrapper::NewSVArray();
  EXPECT_EQ(GetPlgChangedData(rows, "big"), 1);
  // The bound is above the 4200 of the warning because a row also carries the id, type, time and
  // error, and its conf is escaped once more as a JSON string.
  EXPECT_LT(rows.AsJSONBytes(false).size(), 4500u);
}

// Two kinds of refusal, x2 failing in creation (code 0) and x3 in configuration (code 503), lie
// between two definitions that load.
TEST_F(PlugLoadTest, ARefusedElementIsReportedAndTheLaterOnesLoad) {
  const char* list =
      R"([{"id":"x1","type":"test.a"},{"id":"x2","type":"nope"},{"id":"x3","type":"test.a","conf":{"fail":"f"}},)"
      R"({"id":"x4","type":"test.a"}])";
  auto [obj, code, err] = ReloadPlgFromJSON(wrapper::NewSVFromBuf(list).first);
  // A list answers no object, even though its last element loaded.
  EXPECT_FALSE(obj);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(err.Error(), "[nope]未注册创建方法");  // the first refused one
  EXPECT_TRUE(FindPlug("x1"));
  EXPECT_TRUE(FindPlug("x4"));

  // Empties the registry, so that finding x4 below speaks for the second run and not for the
  // first.
  DeferPlugs();
  auto listed = ReloadPlugsJSONStr(std::string(R"({"list":)") + list + "}");
  // x1 and x4; the refused ones are not counted.
  EXPECT_EQ(listed.count, 2);
  EXPECT_EQ(listed.code, 0);
  EXPECT_EQ(listed.err.Error(), "[nope]未注册创建方法");
  EXPECT_TRUE(FindPlug("x4"));

  auto failedConf = ReloadPlugsJSONStr(R"([{"id":"y","type":"test.a","conf":{"fail":"f"}}])");
  EXPECT_EQ(failedConf.count, 0);
  // The code comes from the first refused element, here a failed configuration.
  EXPECT_EQ(failedConf.code, 503);

  auto noList = ReloadPlugsJSONStr(R"({"items":[]})");
  EXPECT_EQ(noList.count, 0);
  // An object without "list" is an error here, while CheckReloadPlgFormFile accepts it silently.
  EXPECT_EQ(noList.code, 20000);
  EXPECT_EQ(noList.err.Error(), "无法找到列表");

  auto single = ReloadPlgFromJSON(wrapper::NewSVFromBuf(R"({"id":"s","type":"test.a"})").first);
  EXPECT_TRUE(single.obj);
  // An empty value loads nothing and is no error.
  EXPECT_FALSE(ReloadPlgFromJSON(wrapper::SuperValue()).err);
}

// One load more than the history holds: h0 drops out, h1 becomes row 1 and h1024 row 1024. The
// number is a position among the rows kept, not a running count.
TEST_F(PlugLoadTest, ChangeHistoryKeepsTheNewest1024NumberedFromTheOldest) {
  for (int i = 0; i < 1025; i++) {
    PlgCheckReloadFromJSONStr(corekit::Sprintf(R"({"id":"h%d","type":"NONE","conf":{"n":%d}})", i, i));
  }
  wrapper::SuperValue rows = wrapper::NewSVArray();
  EXPECT_EQ(GetPlgChangedData(rows, ""), 1024);
  EXPECT_EQ(rows.ValueByIndex(0).AsInt64("sn", 0), 1);
  EXPECT_EQ(rows.ValueByIndex(0).StringByName("id", ""), "h1");
  EXPECT_EQ(rows.ValueByIndex(1023).AsInt64("sn", 0), 1024);
  EXPECT_EQ(rows.ValueByIndex(1023).StringByName("id", ""), "h1024");
  // Members keep the order sn, id, type, t, conf, and err is left out when the load succeeded.
  EXPECT_EQ(rows.ValueByIndex(0).KeyNameByIndex(4), "conf");
  EXPECT_FALSE(rows.ValueByIndex(0).Exists("err"));
}

TEST_F(PlugLoadTest, ChangeHistoryRowsSearchAndVisibility) {
  // Row times are printed in local time, so the zone is fixed before the test clock is built from
  // it; otherwise the expected text would depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 3, 5, 7, 8, 9, 0, corekit::Zone::Local()));
  PlgCheckReloadFromJSONStr(R"({"id":"alpha","type":"nope","conf":{"port":2101}})");
  PlgCheckReloadFromJSONStr(R"({"id":"beta","type":"NONE","conf":"alpha-ref"})");
  PlgCheckReloadFromJSONStr(R"({"id":"gamma","type":"NONE"})");

  wrapper::SuperValue rows = wrapper::NewSVArray();
  // The search looks in the configuration text as well as in the id: beta matches through its conf
  // "alpha-ref", and gamma does not match.
  EXPECT_EQ(GetPlgChangedData(rows, "alpha"), 2);
  EXPECT_EQ(rows.AsJSONBytesEx(false, false),
            R"([{"sn":1,"id":"alpha","type":"nope","t":"2024-03-05 07:08:09","conf":"{\r\n  \"port\":2101\r\n}",)"
            R"("err":"[nope]未注册创建方法"},{"sn":2,"id":"beta","type":"NONE","t":"2024-03-05 07:08:09",)"
            R"("conf":"alpha-ref"}])");

  // Switched off after the loads, so the hiding happens when rows are read, not when they are
  // recorded. It is switched on again at once, as the setting is not tied to this test.
  SetPlgConfVisible(false);
  wrapper::SuperValue hidden = wrapper::NewSVArray();
  EXPECT_EQ(GetPlgChangedData(hidden, ""), 3);
  SetPlgConfVisible(true);
  EXPECT_EQ(hidden.ValueByIndex(0).StringByName("conf", ""), "****");
  // gamma was loaded without a conf and shows the same mark, so a hidden row does not tell whether
  // there was one.
  EXPECT_EQ(hidden.ValueByIndex(2).StringByName("conf", ""), "****");
}

// Every secret value starts with "top", so one search for that text covers them all: members at
// the top level, nested and inside an array, URL-form settings, and the password of a URL in an
// error.
TEST_F(PlugLoadTest, SecretsNeverReachTheHistories) {
  PlgCheckReloadFromJSONStr(R"({"id":"db","type":"nope","password":"top1","conf":{"user":"u",)"
                            R"("Password":"top2","redis":{"apiKey":"top3","authToken":"top4"},)"
                            R"("accounts":[{"secret":"top5","emptypass":""}]}})");
  // Settings as URL-form text, and a failure quoting a URL.
  PlgCheckReloadFromJSONStr(R"({"id":"st","type":"NONE","conf":"connstr=tcp://h:2101&auth=top6"})");
  PlgCheckReloadFromJSONStr(R"({"id":"rd","type":"test.a","conf":{"fail":"connect redis://:top7@h:6379 refused"}})");
  wrapper::SuperValue all = wrapper::NewSVArray();
  ASSERT_EQ(GetPlgChangedData(all, ""), 3);
  EXPECT_EQ(all.AsJSONBytesEx(false, false).find("top"), std::string::npos) << all.AsJSONBytesEx(false, false);
  EXPECT_EQ(all.ValueByIndex(2).StringByName("err", ""), "connect redis://:********@h:6379 refused");
  wrapper::SuperValue rows = wrapper::NewSVArray();
  ASSERT_EQ(GetPlgChangedData(rows, "db"), 1);
  const std::string conf = rows.ValueByIndex(0).StringByName("conf", "");
  // db is the first of the two failing loads, so its warning is the first in the list.
  auto [ok, line] = PlgLoadWarningList()->PeekFirst();
  const std::string warning = std::any_cast<std::string>(line.at(0));
  for (const std::string& shown : {conf, warning}) {
    SCOPED_TRACE(shown);
    EXPECT_EQ(shown.find("top"), std::string::npos);
    EXPECT_NE(shown.find(R"("user":"u")"), std::string::npos);
    EXPECT_NE(shown.find(R"("authToken":"********")"), std::string::npos);
    // An empty secret is shown as empty, so a reader can tell that none was set.
    EXPECT_NE(shown.find(R"("emptypass":"")"), std::string::npos);
  }
  wrapper::SuperValue found = wrapper::NewSVArray();
  // The search runs over the masked text; a match on top2 would confirm a guessed password.
  EXPECT_EQ(GetPlgChangedData(found, "top2"), 0) << "the search must not probe secrets";
}

TEST_F(PlugLoadTest, LoadsOfOneIdAreSerialised) {
  // Static because the creation function stays registered after this test ends and must not refer
  // to locals that are gone; once registers it a single time even if the test is repeated in one
  // process.
  static std::atomic<int> creations{0};
  static utils::Gate gate;
  static std::atomic<bool> entered{false};
  static const bool once = [] {
    factory::RegisterCreateFunc("test.slow", [](const corekit::Args&) {
      creations++;
      entered = true;
      // Holds the load inside creation, and with it the id's runner, until the test opens the
      // gate.
      gate.Pass();
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<testing::RecPlug>("slow"))), corekit::Error()};
    });
    return true;
  }();
  (void)once;

  // With 20 ms instead of the default 3 s, both callers give up quickly while their loads go on.
  corekit::Duration wait = ConfigPlugStartWait(20 * corekit::Millisecond);
  std::thread first([] { PlgCheckReloadFromJSONStr(R"({"id":"c","type":"test.slow"})"); });
  // Without this wait the second load could be submitted first, and nothing would prove that it
  // found a load running.
  ASSERT_TRUE(utils::Eventually([] { return entered.load(); }));
  auto second = PlgCheckReloadFromJSONStr(R"({"id":"c","type":"test.slow"})");
  EXPECT_EQ(second.code, kPlugStartingCode) << "waits for the first load, then gives up on it";
  gate.Open();
  first.join();
  ConfigPlugStartWait(wait);
  // The loads left behind end some time after the gate opens, so the result is polled. Each poll
  // that finds the plugin also loads it once more, and code 0 means that load ended within the
  // wait.
  EXPECT_TRUE(utils::Eventually([] { return FindPlug("c") != nullptr && PlgCheckReloadFromJSONStr(R"({"id":"c","type":"test.slow"})").code == 0; }));
  EXPECT_EQ(creations.load(), 1) << "the later loads reconfigure what the first created";
}

// An exception thrown by the plugin's configuration is caught around the load, which then answers
// its default result: no object, code 0 and no error. The plugin was published before it was
// configured, so it stays registered.
TEST_F(PlugLoadTest, FailureInsidePluginCodeIsCaught) {
  const std::string dir = ::testing::TempDir() + "plgdump/";
  // Dumps left by an earlier run would satisfy the check that this failure wrote one.
  std::filesystem::remove_all(dir);
  const std::string oldDir = utils::DumpDirectory();
  utils::SetDumpDirectory(dir);
  auto [obj, code, err] = PlgCheckReloadFromJSONStr(R"({"id":"t","type":"test.a","conf":{"throw":1}})");
  utils::SetDumpDirectory(oldDir);
  EXPECT_FALSE(obj);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(err);
  EXPECT_TRUE(FindPlug("t"));
  EXPECT_FALSE(std::filesystem::is_empty(dir));
  // The entry is not left locked.
  EXPECT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"t","type":"test.a"})").obj);
}

TEST_F(PlugLoadTest, DeferPlugsClosesEverythingAndTheLiveCountFollowsTheLastReference) {
  // Compared as a difference, since plugins may already be alive when the test starts.
  const int32_t before = PlugAliveCount();
  ReloadPlugsJSONStr(R"([{"id":"d1","type":"test.a"},{"id":"d2","type":"test.b"},{"id":"d3","type":"nope"}])");
  EXPECT_EQ(PlugAliveCount(), before + 2);
  int n = 0;
  // The callback would stop the walk only at the tenth plugin. The entry of d3 exists but has no
  // object, so it is not visited.
  RangePlugs([&](const std::string&, const std::string&, const corekit::ObjectPtr&) { return ++n < 10; });
  EXPECT_EQ(n, 2);
  corekit::ObjectPtr held = FindPlug("d1");
  Calls().Take();
  DeferPlugs();
  Lines closes = Calls().Take();
  // The close order is not part of what is tested, so the lines are sorted first.
  std::sort(closes.begin(), closes.end());
  EXPECT_EQ(closes, (Lines{"test.a:close", "test.b:close"}));
  // The entry of d3, which never had an object, is removed too.
  EXPECT_EQ(PlugEntryCount(), 0);
  // Closing a plugin does not end its life: d1 counts until held, the last reference to it, is
  // reset.
  EXPECT_EQ(PlugAliveCount(), before + 1) << "still held here";
  held.reset();
  EXPECT_EQ(PlugAliveCount(), before);
}

TEST_F(PlugLoadTest, PluginListFiles) {
  EXPECT_EQ(CheckReloadPlgFormFile("").Error(), "没有指定配置文件");
  const std::string missing = ::testing::TempDir() + "no-such-plugs.json";
  testing::LogCapture log;
  corekit::Error err = CheckReloadPlgFormFile(missing);
  EXPECT_TRUE(err);
  // The caller gets the parse error unchanged; the log adds the file name.
  EXPECT_EQ(log.Lines(), (Lines{"STATE:5:config file(" + missing + ") parse err:" + err.Error()}));

  const std::string listFile = ::testing::TempDir() + "plugs-list.json";
  // The temporary stream is closed at the end of the statement, so the file is complete before it
  // is read; opening it again below replaces the old content.
  std::ofstream(listFile) << R"({"list":[{"id":"f1","type":"test.a"}]})";
  EXPECT_FALSE(CheckReloadPlgFormFile(listFile));
  EXPECT_TRUE(FindPlug("f1"));
  std::ofstream(listFile) << R"([{"id":"f2","type":"test.a"},{"id":"f3","type":"nope"}])";
  // The error names the refused element, although f2 before it was loaded.
  EXPECT_EQ(CheckReloadPlgFormFile(listFile).Error(), "[nope]未注册创建方法");
  EXPECT_TRUE(FindPlug("f2"));
  std::ofstream(listFile) << R"({"other":1})";
  EXPECT_FALSE(CheckReloadPlgFormFile(listFile));
}

}  // namespace
}  // namespace plgbase
