#include "hux/plg/plgdb/watched_datasources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hux/MyProj/wrapper/super_value.h"
#include "hux/plg/plgbase/conf_keys.h"
#include "hux/plg/plgbase/plg_testing.h"

namespace plgdb {
namespace {

TEST(WatchedDatasources, AMemberTheLoaderDoesNotReadIsNamedWithItsEntry) {
  const struct {
    const char* list;
    std::vector<std::string> named;
  } rows[] = {
      {R"([{"id":"wds1","connstring":"u:p@tcp(127.0.0.1:1)/db","field-prefix":"`"}])", {}},
      {R"([{"id":"wds2","conntring":"u:p@tcp(127.0.0.1:1)/db","drivername":"mysql"}])",
       {"STATE:5:[p]未知的配置项:datasource[wds2].conntring, db.datasource类型的插件不读取它"}},
      {R"({"a":{"id":"wds3","connstring":"","dbtyp":"mysql"}})",
       {"STATE:5:[p]未知的配置项:datasource[wds3].dbtyp, db.datasource类型的插件不读取它"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.list);
    auto [list, err] = wrapper::NewSVFromBuf(row.list);
    ASSERT_FALSE(err);
    plgbase::testing::LogCapture log;
    plgbase::ConfigureWatched("p", "db.datasource", nullptr, wrapper::NewSVObject(), [&] {
      EXPECT_EQ(LoadWatchedDatasources(list), 1);
      return corekit::Error();
    });
    std::vector<std::string> named;
    for (const std::string& l : log.Lines()) {
      if (l.find("未知的配置项") != std::string::npos) named.push_back(l);
    }
    EXPECT_EQ(named, row.named);
  }
}

}  // namespace
}  // namespace plgdb
