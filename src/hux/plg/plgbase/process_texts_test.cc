/*
 * Checks placeholder expansion, the named process values and the threading of reload notices. The
 * fixture holds a test clock at 2024-11-03 10:44:05, so the date and time placeholders have fixed
 * results. Factory variables, the build time and the topic hub belong to the process, so the tests
 * take back the settings that others could trip over.
 */
#include "hux/plg/plgbase/process_texts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "corekit/clock.h"
#include "corekit/factory/factory.h"
#include "corekit/files.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/goutils/utils/named_values.h"
#include "hux/goutils/utils/runtime_testing.h"
#include "hux/plg/plgbase/reload_notify.h"

namespace plgbase {
namespace {

class ProcessTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
  }
  corekit::ScopedTestClock clock{corekit::Time::Date(2024, 11, 3, 10, 44, 5, 0, corekit::Zone::Local())};
};

TEST_F(ProcessTextsTest, Placeholders) {
  const std::string name = corekit::PathBase(corekit::ProcessArgs().at(0));
  struct Case {
    std::string in, out;
  };
  // November 3 is day 308 of 2024, a leap year: 305 days up to the end of October, plus 3. Minute
  // 44 lies in the quarter that starts at 30, and hour 10 is the letter k when a stands for 0.
  const Case cases[] = {
      {"$appname$.log", name + ".log"},
      {"log/$yyyy$$mm$$dd$.txt", "log/20241103.txt"},
      {"#yy#-#doy#-$hh$$mi$$ss$", "24-308-104405"},
      {"$qu$ $hc$ $HC$ $timeid$", "30 k K 104405"},
      {"[$appuuid$][$configfile$][$cmd-addr$]", "[][][]"},
      {"$approot$", corekit::GetExecuteFileDirectory()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(ReplacePlaceholderForFileName(c.in), c.out);
  }

  utils::RegisterFactoryVarFunc("startup.config-file", [](const std::any&, const corekit::Args&) {
    return std::any(std::string("plugs-$yyyy$.json"));
  });
  utils::RegisterFactoryVar("startup.cmd-addr", std::string(":8081"));
  EXPECT_EQ(ReplacePlaceholderForFileName("$configfile$|$cmd-addr$"), "plugs-2024.json|:8081")
      << "a replacement holding a later placeholder is expanded too";
  // The "[][][]" case above needs both variables absent, so a repeated run in this process would
  // fail if they stayed.
  utils::UnRegisterFactoryVar("startup.config-file");
  utils::UnRegisterFactoryVar("startup.cmd-addr");
}

TEST_F(ProcessTextsTest, BuildTimeAndNamedValues) {
  RegisterProcessVars();
  SetBuildTime("20241103174404");
  EXPECT_EQ(ReplacePlaceholderForFileName("$buildtime$"), "20241103174404");
  // The named value does not follow SetBuildTime; only the placeholder does.
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("buildtime")), "2020-12-23_11:32:01");
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("appname")), AppName());
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("cwd")), AppRoot());
  SetBuildTime("2020-12-23_11:32:01");
}

TEST(ReloadNotifyTest, NoticesRunOnThreadsOfTheirOwn) {
  int owner = 0;
  std::atomic<int> runs{0};
  std::atomic<bool> otherThread{false};
  const auto publisher = std::this_thread::get_id();
  AddSysReloadNotify(&owner, [&] {
    // The flag is stored before the count rises, so whoever sees runs == 1 also sees the final
    // flag.
    otherThread = std::this_thread::get_id() != publisher;
    runs++;
  });
  EXPECT_EQ(subpub::DefaultSubchannel()->Pub("/plug/reload", 0, {}), 1);
  // The notice runs on a detached thread that cannot be joined, so the test polls. The increment
  // of runs is that thread's last access to these locals.
  ASSERT_TRUE(utils::Eventually([&] { return runs.load() == 1; }));
  EXPECT_TRUE(otherThread.load());
  DelSysReloadNotify(&owner);
  DelSysReloadNotify(&runs);  // never subscribed: nothing happens
  EXPECT_EQ(subpub::DefaultSubchannel()->Pub("/plug/reload", 0, {}), 0);
}

}  // namespace
}  // namespace plgbase
