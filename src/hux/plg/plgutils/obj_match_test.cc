#include "hux/plg/plgutils/obj_match.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corekit/error.h"
#include "hux/plg/plgutils/plug_testing.h"

namespace plgutils {
namespace {

class ObjMatchTest : public ::testing::Test {
 protected:
  void TearDown() override { plug->Close(); }
  void Conf(const std::string& json) { plug->ReloadConf(testing::Tree(json)); }
  std::string Look(const std::string& value, int64_t code = 0) {
    std::any r = plug->GetValue(code, {std::any(value)});
    if (const auto* err = std::any_cast<corekit::Error>(&r)) return "err:" + err->Error();
    return std::any_cast<std::string>(r);
  }
  std::vector<std::string> History() {
    std::vector<std::string> out;
    auto lst = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(
        plug->DoStatusRequestRequest({std::any(testing::Tree(R"({"type":98})"))}));
    lst->Range([&](const corekit::Args& a) {
      out.push_back(corekit::FormatValue(a.front()));
      return true;
    });
    return out;
  }

  std::shared_ptr<ObjMatchPlg> plug = [] {
    auto p = std::make_shared<ObjMatchPlg>();
    p->SetPlugID("match1");
    return p;
  }();
};

TEST_F(ObjMatchTest, TheFirstPatternWhoseFirstMatchIsTheWholeValueAnswers) {
  Conf(R"({"srcText":"# a comment\r\nabc X\n\nab|abc Y\nab.* Z\na.c W\n#abc def\nnoData"})");
  struct {
    std::string value, want;
  } cases[] = {
      {"abc", "X"},       // written first wins over "a.c"
      {"xabcx", ""},      // only a part matches
      {"abd", "Z"},       // "ab|abc" first finds "ab"
      {"abcd", "Z"},
      {"axc", "W"},
      {"#abc", "def"},    // "#" without a blank is a pattern
      {"noData", ""},     // a pattern without data
      {"nothing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Look(c.value), c.want) << c.value;
  EXPECT_EQ(Look("abc", 10), "X");
  EXPECT_EQ(Look("abc", 1), "err:非法的itype:1");
  EXPECT_EQ(Look(""), "err:非法参数");
  EXPECT_EQ(plug->PatternCount(), 6u);
}

TEST_F(ObjMatchTest, APatternThatDoesNotCompileIsRefusedWithItsReason) {
  Conf(R"({"row-sep":"=","srcText":"a(b=bad\nk=v=w"})");
  EXPECT_EQ(plug->PatternCount(), 1u);
  EXPECT_EQ(Look("a(b"), "");
  EXPECT_EQ(Look("k"), "v=w");
  auto h = History();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_NE(h[0].find("正则表达式无效, 已忽略:a(b, err:missing )"), std::string::npos) << h[0];
}

TEST_F(ObjMatchTest, TheFileIsReloadedAndAnEmptyOneKeepsThePatterns) {
  const auto path = std::filesystem::path(::testing::TempDir()) / "obj_match_patterns.txt";
  std::ofstream(path) << "p1 one\np2 two";
  Conf(R"({"file":")" + path.string() + R"("})");
  EXPECT_EQ(Look("p2"), "two");

  std::ofstream(path, std::ios::trunc) << "q.* three\n";
  auto reply = plug->DoStatusRequestRequest({std::any(testing::Tree(R"({"type":95})"))});
  EXPECT_EQ(std::any_cast<std::string>(reply), R"({"code":0,"cnt":1})");
  EXPECT_EQ(Look("qq"), "three");

  std::ofstream(path, std::ios::trunc) << "";
  plug->ReloadFromFile();
  EXPECT_EQ(Look("qq"), "three");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace plgutils
