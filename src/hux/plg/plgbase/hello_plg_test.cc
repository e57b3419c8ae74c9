#include "hux/plg/plgbase/hello_plg.h"

#include <gtest/gtest.h>

#include <fstream>

#include "hux/goutils/utils/named_values.h"
#include "hux/plg/plgbase/file_loader.h"
#include "hux/plg/plgbase/flag_parse.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/process_texts.h"
#include "hux/plg/plgbase/register.h"

namespace plgbase {
namespace {

using testing::Calls;
using Lines = std::vector<std::string>;

class BuiltinPlugsTest : public testing::RegistryTest {
 protected:
  void SetUp() override {
    Register();
    RegistryTest::SetUp();
  }
};

std::any StatusOf(const std::string& id, corekit::Args args) {
  auto* s = dynamic_cast<IStatusRequest*>(FindPlug(id).get());
  return s ? s->DoStatusRequestRequest(args) : std::any();
}

TEST_F(BuiltinPlugsTest, HelloIsLoadedAskedReplacedAndClosed) {
  testing::EventRecorder events;
  auto loaded = ReloadPlugsJSONStr(R"([{"id":"h","type":"plg.hello","conf":{}}])");
  EXPECT_EQ(loaded.count, 1);
  EXPECT_FALSE(loaded.err);
  auto hello = std::dynamic_pointer_cast<HelloPlg>(FindPlug("h"));
  ASSERT_TRUE(hello);
  EXPECT_EQ(hello->GetPlugID(), "h");
  EXPECT_NE(hello->PlugDNA.load(), 0u);
  EXPECT_TRUE(hello->MsgList());
  for (const corekit::Args& args : {corekit::Args{}, corekit::MakeArgs("type=99"), corekit::MakeArgs(1)}) {
    EXPECT_EQ(std::any_cast<std::string>(StatusOf("h", args)), "hello world");
  }

  PlgCheckReloadFromJSONStr(R"({"id":"h","type":"test.a","conf":{}})");
  EXPECT_TRUE(hello->IsRelease());
  EXPECT_FALSE(hello->MsgList());
  PlgLoadCloseConfEx("h", 1);
  EXPECT_EQ(Calls().Take(), (Lines{"plug/changed(obj:h,h)", "plug/beforeRelease(h,obj:h)", "plug/release(obj:h,h,nil)",
                                   "test.a:create:h", "test.a:setid:h", "test.a:oncreate", "test.a:conf:{}",
                                   "plug/changed(obj:h,h)", "plug/beforeRelease(h,obj:h)", "test.a:close",
                                   "plug/release(obj:h,h,nil)"}));
  EXPECT_FALSE(FindPlug("h"));
}

TEST_F(BuiltinPlugsTest, HelloWithoutConfigurationKeepsNoHistory) {
  PlgCheckReloadFromJSONStr(R"({"id":"h2","type":"plg.hello"})");
  auto hello = std::dynamic_pointer_cast<HelloPlg>(FindPlug("h2"));
  ASSERT_TRUE(hello);
  EXPECT_FALSE(hello->MsgList());

  testing::LogCapture log;
  hello->LogInfoMessage("first %d", 1);
  PlgCheckReloadFromJSONStr(R"({"id":"h2","type":"plg.hello","conf":{}})");
  hello->LogWarnMessage("second %s", "x");
  EXPECT_EQ(log.Lines().front(), "h2:4:first 1");
  EXPECT_EQ(log.Lines().back(), "h2:5:second x");
  ASSERT_EQ(hello->MsgList()->Count(), 1);
  auto [ok, entry] = hello->MsgList()->PeekFirst();
  const std::string line = std::any_cast<std::string>(entry.at(0));
  EXPECT_EQ(line.substr(0, 1), "[");
  EXPECT_EQ(line.substr(line.size() - 9), "]second x");
}

TEST_F(BuiltinPlugsTest, FileLoaderLoadsTheFileOfItsOption) {
  EXPECT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"loader","type":"plg.fileloader"})").obj)
      << "without config-file it does nothing and succeeds";
  EXPECT_FALSE(factory::GetVar("startup.config-file").has_value());

  const std::string file = ::testing::TempDir() + "loader-plugs.json";
  std::ofstream(file) << R"({"list":[{"id":"l1","type":"test.a"},{"id":"l2","type":"plg.hello","conf":{}}]})";
  {
    ScopedCommandLine cmd({"-other=1", "-config-file=" + file});
    EXPECT_TRUE(PlgCheckReloadFromJSONStr(R"({"id":"loader","type":"plg.fileloader"})").obj);
  }
  EXPECT_TRUE(FindPlug("l1"));
  EXPECT_TRUE(FindPlug("l2"));
  EXPECT_EQ(ReplacePlaceholderForFileName("$configfile$"), file);

  std::ofstream(file) << R"([{"id":"l3","type":"test.b"}])";
  {
    ScopedCommandLine cmd({"-config-file", file});
    PlgCheckReloadFromJSONStr(R"({"id":"loader","type":"plg.fileloader"})");
  }
  EXPECT_TRUE(FindPlug("l3"));
  PlgLoadCloseConfEx("loader", 1);
  EXPECT_TRUE(FindPlug("l1")) << "closing the loader leaves its plugins";
  EXPECT_TRUE(factory::GetVar("startup.config-file").has_value());
  utils::UnRegisterFactoryVar("startup.config-file");
}

}  // namespace
}  // namespace plgbase
