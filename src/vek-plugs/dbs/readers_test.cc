#include "vek-plugs/dbs/readers.h"

#include <gtest/gtest.h>

#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/utils/named_values.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

class Readers : public testing::DbsFixture {
 protected:
  void SetUp() override {
    DbsFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("insert into $T$ (id,name,memo,n) values (1,'2024-01-02','t1',1),(2,'b','t2',2),(3,'',null,3)");
  }
  void TearDown() override {
    for (auto& r : readers) r->Close();
    DbsFixture::TearDown();
  }
  template <class R>
  std::shared_ptr<R> Make(const std::string& path, const std::string& conf) {
    auto r = std::make_shared<R>();
    r->SetPlugID(table + path);
    const std::string text = R"({"api-prefix":")" + prefix + path + R"(","datasource":")" + table + R"(",)" + T(conf) + "}";
    auto [c, err] = wrapper::NewSVFromBuf(text);
    EXPECT_FALSE(err) << text;
    r->ReloadConf(c);
    readers.push_back(r);
    return r;
  }
  std::vector<std::shared_ptr<DbReaderBase>> readers;
};

TEST_F(Readers, ReaderCachesPerIdAndType) {
  Make<PlgDbReader>("/r", R"("sql":"select name from $T$ where id='$id$' and memo like '$type$%'")");
  Make<PlgDbReader>("/r0", R"("cache-expire-secs":0,"sql":"select name from $T$ where id='$id$'")");
  EXPECT_EQ(Post("/r/get?id=1&type=t", "").Member("val"), "2024-01-02");
  EXPECT_EQ(Post("/r/get?id=1&type=x", "").Member("val"), "");
  EXPECT_EQ(Post("/r0/get?id=2", "").Member("val"), "b");
  Exec("update $T$ set name='c' where id=2");
  Exec("update $T$ set name='z' where id=1");
  EXPECT_EQ(Post("/r/get?id=1&type=t&rawflag=1&repl_-=/", "").body, "2024/01/02");
  EXPECT_EQ(Post("/r0/get?id=2", "").Member("val"), "c");
  EXPECT_EQ(Post("/r/get", "").Member("msg"), "请指定id");
  EXPECT_EQ(Post("/r/get?rawflag=1", "").body, "err:请指定id");
  // A value with a quote stays inside its string literal.
  EXPECT_EQ(Post("/r0/get?id=x'%20or%20'1'='1", "").Member("val"), "");
}

TEST_F(Readers, VarlstLinesPerSeparatorAndEncoding) {
  Make<PlgDbVarlstReader>("/v", R"("sql":"select name, n from $T$ where memo like '$type$%' or memo is null order by id")");
  EXPECT_EQ(Post("/v/get?type=t&kvsep==&rawflag=1", "").body, "2024-01-02=1\nb=2");
  EXPECT_EQ(Post("/v/get?type=t", "").Member("val"), "2024-01-02:1\nb:2");
  EXPECT_EQ(Post("/v/get?type=nosuch&rawflag=1", "").body, "");
  EXPECT_EQ(Post("/v/get?rawflag=1", "").body, "err");
  auto v = Make<PlgDbVarlstReader>("/e", R"("sql":"select 'k', '>?~ x' from dual where '$type$'='a'")");
  EXPECT_EQ(v->ReadVar("a", ":", 1).second, "k:Pj9-IHg");
  EXPECT_EQ(v->ReadVar("a", ":", 2).second, "k:%3E%3F~+x");
  auto bad = Make<PlgDbVarlstReader>("/b", R"("sql":"select nosuch")");
  EXPECT_EQ(Post("/b/get?type=a", "").body, R"({"code":0,"val":null})");
}

TEST_F(Readers, Table2ListNestsRenamedColumns) {
  Make<PlgDbTable2List>("/t", R"("fieldMap":"user_=user.","sql":"select id, name as user_name from $T$ where memo='$m$' or id=$n$")");
  auto r = Post("/t/get?repl_$m$=t2&repl_$n$=0", "");
  ASSERT_EQ(r.json.Length(), 1) << r.body;
  EXPECT_EQ(r.Member("0.user.name"), "b");
  EXPECT_EQ(Post("/t/get?repl_$m$=x'%20or%20'1'='1&repl_$n$=0", "").body, "[]");
}

TEST(KvCache, ExpiredEntriesGoAndTheSizeIsCapped) {
  KvCache cache;
  auto get = [&](const std::string& key, std::chrono::nanoseconds expire) {
    auto item = cache.Get(key, expire);
    std::lock_guard lock(item->mu);
    item->Uptime = corekit::SteadyNow();
    return item;
  };
  auto first = get("first", std::chrono::hours(1));
  for (size_t i = 0; i < KvCache::kMaxEntries + 10; i++) get(std::to_string(i), std::chrono::hours(1));
  EXPECT_EQ(cache.Size(), KvCache::kMaxEntries);
  EXPECT_NE(cache.Get("first", std::chrono::hours(1)), first);  // the oldest made room
  get("last", std::chrono::nanoseconds(0));
  EXPECT_EQ(cache.Size(), 1u);
}

TEST(PlgDataSourceMgr, NamedValuesFillTheListBeforeParsing) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const std::string id = db_utils::testing::UniqueName("dbsds");
  utils::RegisterFactoryVar(id + "_dsn", dsn);
  PlgDataSourceMgr mgr;
  mgr.SetPlugID(id);
  mgr.ReloadConf(wrapper::NewSVFromBuf(R"({"datasource":[{"id":")" + id + R"(","connstring":"$$)" + id +
                                       R"(_dsn$$"}]})").first);
  auto h = db_utils::NewDBHelperEx(id);
  EXPECT_EQ(h.GetFirstValAsString("select 7", "").first, "7");
  h.Close();
  mgr.ReloadConf(wrapper::NewSVFromBuf(R"({"datasource":"[{\"id\":"})").first);  // logged, nothing registered
  utils::UnRegisterFactoryVar(id + "_dsn");
  PrjDBUtils::RemoveDatasource(id);
}

}  // namespace
}  // namespace dbs
