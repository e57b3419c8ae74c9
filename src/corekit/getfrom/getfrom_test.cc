#include "corekit/getfrom/getfrom.h"

#include <gtest/gtest.h>

#include "corekit/files.h"
#include "corekit/conn_ref_storage.h"
#include "corekit/factory/factory.h"
#include "corekit/files_testing.h"
#include "corekit/getfrom/getfrom_instance.h"

namespace getfrom {
namespace {

class GetFromTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetupPackage(); }
  corekit::TempDir tmp;
};

TEST_F(GetFromTest, SourceTextsBySchemeAndPath) {
  const std::string path = tmp / "list.json";
  ASSERT_FALSE(corekit::RewriteFile(path, "[1,2]"));
  auto [bytes, err] = GetFromS("file://" + path);
  EXPECT_FALSE(err);
  EXPECT_EQ(bytes, "[1,2]");
  EXPECT_TRUE(GetFromS(path).second == ErrFuncNotFound);
  EXPECT_TRUE(GetFromS("nosuch://x").second == ErrFuncNotFound);
  EXPECT_EQ(ErrFuncNotFound.Error(), "Func Not Found!!!!");
  EXPECT_TRUE(GetFromS("file://" + tmp / "missing").second);
  EXPECT_TRUE(GetFrom("file", corekit::MakeArgs(1)).second);
}

TEST_F(GetFromTest, OnlyTheFirstSeparatorSplitsAndRegistrationReplaces) {
  corekit::Args seen;
  Register("echo", [&](const corekit::Args& args) {
    seen = args;
    return std::pair{std::string("one"), corekit::Error()};
  });
  Register("echo", [&](const corekit::Args& args) {
    seen = args;
    return std::pair{std::string("two"), corekit::Error()};
  });
  EXPECT_EQ(GetFromS("echo://http://h/p").first, "two");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(seen[0]), "http://h/p");
  EXPECT_EQ(GetFunc("ECHO"), nullptr);
}

// A scheme whose object is a counted shared reference, as a Redis client is.
class InstanceTest : public GetFromTest {
 protected:
  static void SetUpTestSuite() {
    GetFromTest::SetUpTestSuite();
    factory::RegisterCreateFunc("getfrom.instance.cnt", [](const corekit::Args& args) {
      return std::pair{std::any(corekit::ObjectPtr(Store().CheckGetRef(std::any_cast<std::string>(args.at(0))))),
                       corekit::Error()};
    });
    Register("cnt", [](const corekit::Args& args) {
      auto ref = std::dynamic_pointer_cast<corekit::ObjectInnerRef>(std::any_cast<corekit::ObjectPtr>(args.at(0)));
      std::string out = ref->ConnStr();
      for (size_t i = 1; i < args.size(); i++) out += "|" + std::any_cast<std::string>(args[i]);
      return std::pair{out, corekit::Error()};
    });
  }
  static corekit::ConnectObjectRefStorage& Store() {
    static corekit::ConnectObjectRefStorage store([](const std::string&) { return std::any(); });
    return store;
  }
  static int32_t Users(const std::string& key) {
    auto ref = Store().CheckGetRef(key);
    int32_t n = ref->RefCount() - 1;
    Store().ReleaseRef(ref);
    return n;
  }
};

TEST_F(InstanceTest, UpdateKeepsOneSchemeObjectPerSource) {
  GetFromInstance in;
  EXPECT_EQ(in.Update("cnt://a"), std::make_tuple(std::string("cnt"), std::string("a"), true));
  EXPECT_EQ(in.Update("cnt://a"), std::make_tuple(std::string("cnt"), std::string("a"), false));
  EXPECT_EQ(Users("a"), 1);
  EXPECT_TRUE(in.Valid());
  EXPECT_EQ(in.GetFrom().first, "a|a");
  EXPECT_EQ(in.GetFromArg(std::string("k")).first, "a|k");
  EXPECT_EQ(in.GetFromArgs(corekit::MakeArgs("x", "y")).first, "a|x|y");
  EXPECT_EQ(in.GetFromS("cnt://k2").first, "a|k2");
  EXPECT_EQ(in.GetFromS("file://k2").second.Error(), "invalid file!=cnt");

  in.Update("cnt://b");
  EXPECT_EQ(Users("a"), 0);
  EXPECT_EQ(Users("b"), 1);
  in.Close();
  EXPECT_EQ(Users("b"), 0);
  EXPECT_EQ(in.GetS(), "cnt://b");
  EXPECT_EQ(in.GetConf(), std::make_pair(std::string(), std::string()));
  {
    GetFromInstance dropped;
    dropped.Update("cnt://c");
  }
  EXPECT_EQ(Users("c"), 0);
}

TEST_F(InstanceTest, EmptyAndLateRegisteredSchemes) {
  GetFromInstance in;
  EXPECT_EQ(in.Update(""), std::make_tuple(std::string(), std::string(), true));
  EXPECT_FALSE(in.Valid());
  EXPECT_TRUE(in.GetFrom().second == ErrFuncNotFound);

  in.Update("later://arg");
  EXPECT_FALSE(in.Valid());
  Register("later", [](const corekit::Args& args) {
    return std::pair{"late:" + std::any_cast<std::string>(args.at(0)), corekit::Error()};
  });
  EXPECT_EQ(in.GetFrom().first, "late:arg");
  EXPECT_FALSE(in.Valid());
  in.Update("nosep");
  EXPECT_EQ(in.GetConf(), std::make_pair(std::string("nosep"), std::string()));
}

}  // namespace
}  // namespace getfrom
