/*
 * Drives the database readers end to end: a fixture fills a small table, each test configures
 * readers on paths under a shared prefix, posts requests to them and checks the reply. Two further
 * tests exercise the readers' cache directly and need no database, and one loads a data source
 * from configuration. Several expectations rest on order: a row is changed between two reads to
 * tell a cached answer from a fresh one, and a failing read is asked for twice.
 */
#include "vek-plugs/dbs/readers.h"

#include <gtest/gtest.h>

#include "hux/goutils/db-utils/datasource.h"
#include "hux/goutils/utils/named_values.h"
#include "vek-plugs/dbs/dbs_testing.h"

namespace dbs {
namespace {

// Every test starts with the same three rows. The third is the edge case: its name is empty and
// its memo null, so a "like" on memo does not match it.
class Readers : public testing::DbsFixture {
 protected:
  void SetUp() override {
    DbsFixture::SetUp();
    // A skip or fatal failure in the base does not end this override, so it has to return before
    // it uses the table.
    if (IsSkipped() || HasFatalFailure()) return;
    Exec("insert into $T$ (id,name,memo,n) values (1,'2024-01-02','t1',1),(2,'b','t2',2),(3,'',null,3)");
  }
  void TearDown() override {
    // The readers are closed while the base's table still stands, since their configuration names
    // it as datasource.
    for (auto& r : readers) r->Close();
    DbsFixture::TearDown();
  }
  // Puts the common members in front of the given ones, so conf is a bare, non-empty member list
  // without braces: a comma already precedes it. The path also goes into the plugin id, which
  // keeps readers of one test apart.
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
  // Type "x" asks for memo like 'x%', which row 1 ("t1") does not match; no row gives an empty
  // value, not an error.
  EXPECT_EQ(Post("/r/get?id=1&type=x", "").Member("val"), "");
  EXPECT_EQ(Post("/r0/get?id=2", "").Member("val"), "b");
  Exec("update $T$ set name='c' where id=2");
  Exec("update $T$ set name='z' where id=1");
  // The row already holds 'z', so the old date proves a cache hit. The "repl_-" parameter then
  // edits the reply, not the statement: each "-" becomes "/".
  EXPECT_EQ(Post("/r/get?id=1&type=t&rawflag=1&repl_-=/", "").body, "2024/01/02");
  // With an expiry of 0 seconds the second read reaches the table and sees the update.
  EXPECT_EQ(Post("/r0/get?id=2", "").Member("val"), "c");
  EXPECT_EQ(Post("/r/get", "").Member("msg"), "请指定id");
  EXPECT_EQ(Post("/r/get?rawflag=1", "").body, "err:请指定id");
  // A value with a quote stays inside its string literal.
  EXPECT_EQ(Post("/r0/get?id=x'%20or%20'1'='1", "").Member("val"), "");
}

TEST_F(Readers, VarlstLinesPerSeparatorAndEncoding) {
  Make<PlgDbVarlstReader>("/v", R"("sql":"select name, n from $T$ where memo like '$type$%' or memo is null order by id")");
  // Row 3 is selected through its null memo, yet yields no line because its key, the name, is
  // empty.
  EXPECT_EQ(Post("/v/get?type=t&kvsep==&rawflag=1", "").body, "2024-01-02=1\nb=2");
  EXPECT_EQ(Post("/v/get?type=t", "").Member("val"), "2024-01-02:1\nb:2");
  // Only row 3 is selected here, so the reply is empty but still a success; a missing type, below,
  // answers "err".
  EXPECT_EQ(Post("/v/get?type=nosuch&rawflag=1", "").body, "");
  EXPECT_EQ(Post("/v/get?rawflag=1", "").body, "err");
  auto v = Make<PlgDbVarlstReader>("/e", R"("sql":"select 'k', '>?~ x' from dual where '$type$'='a'")");
  // Encoding 1 is URL-safe base64 without padding: the plain form would be "Pj9+IHg=". Encoding 2
  // is query escaping, where "~" stays and a space becomes "+".
  EXPECT_EQ(v->ReadVar("a", ":", 1).second, "k:Pj9-IHg");
  EXPECT_EQ(v->ReadVar("a", ":", 2).second, "k:%3E%3F~+x");
}

TEST_F(Readers, AFailedReadIsAFailure) {
  Make<PlgDbVarlstReader>("/b", R"("sql":"select nosuch")");
  Make<PlgDbReader>("/rb", R"("sql":"select nosuch")");
  for (const std::string uri : {"/b/get?type=a", "/rb/get?id=1"}) {
    SCOPED_TRACE(uri);
    for (int i = 0; i < 2; i++) {  // from the server, then from the cache
      auto r = Post(uri, "");
      EXPECT_EQ(r.Member("code"), "-1") << r.body;
      EXPECT_EQ(r.Member("msg"), "数据库操作失败");
      // The raw form has to carry the same failure, so that a caller never takes a failed read for
      // an empty value.
      EXPECT_EQ(Post(uri + "&rawflag=1", "").body, "err:数据库操作失败");
    }
  }
}

// Every reply a request's texts shape is measured before it is made, and
// every request value that keys a cache is bounded in length.
TEST_F(Readers, RequestTextsAreBoundedBeforeTheReplyIsMade) {
  const std::string bounds = R"("max-reply-bytes":99,"max-key-bytes":40,)";
  Make<PlgDbReader>("/r", bounds + R"("sql":"select 'abcab' from dual where '$id$'<>'' and '$type$'=''")");
  Make<PlgDbVarlstReader>("/v", bounds + R"("sql":"select 'k', 'v' from dual where '$type$'<>''")");
  // The placeholder is "$repl_n$" itself, so the parameter that fills it is named "repl_" plus
  // that whole text.
  Make<PlgDbTable2List>("/t", R"("max-reply-bytes":99,"sql":"select repeat('x', $repl_n$) as v")");
  const std::string k40(40, 'k'), refusedReply = "应答长度超出上限(99字节)";
  // An empty msg marks a request that must succeed; val is then the expected value, except for
  // "/t", which replies a list.
  struct Case {
    std::string uri, val, msg;
  };
  // "abcab" with each "a" as 48 bytes is the bound's 99 bytes; with 49, 101.
  const std::string a48(48, 'x'), a49(49, 'x');
  // In the chained replacements "abcab" first becomes ten "b" and one "c". Nine bytes for each "b"
  // make 91, which fits in 99; ten make 101, which does not. For "/t", 95 "x" plus the six bytes
  // of the member's name and quotes already come to 101.
  for (const Case& c : {
           Case{"/r/get?id=" + k40, "abcab", ""},
           Case{"/r/get?id=" + k40 + "k", "", "参数[id]过长(最多40字节)"},
           Case{"/r/get?id=1&type=" + k40 + "k", "", "参数[type]过长(最多40字节)"},
           Case{"/r/get?id=1&repl_a=" + a48, a48 + "bc" + a48 + "b", ""},
           Case{"/r/get?id=1&repl_a=" + a49, "", refusedReply},
           // Replacements grow in turn ("bbbbbcbbbbb" after the first): each
           // step is measured.
           Case{"/r/get?id=1&repl_a=bbbb&repl_b=" + std::string(9, 'y'), std::string(45, 'y') + "c" + std::string(45, 'y'), ""},
           Case{"/r/get?id=1&repl_a=bbbb&repl_b=" + std::string(10, 'y'), "", refusedReply},
           // "k" + kvsep + "v" with the longest separator allowed.
           Case{"/v/get?type=t&kvsep=" + std::string(40, '='), "k" + std::string(40, '=') + "v", ""},
           Case{"/v/get?type=t&kvsep=" + std::string(41, '='), "", "参数[kvsep]过长(最多40字节)"},
           Case{"/v/get?type=" + k40 + "k", "", "参数[type]过长(最多40字节)"},
           Case{"/t/get?repl_$repl_n$=10", "", ""},
           Case{"/t/get?repl_$repl_n$=95", "", refusedReply},
       }) {
    SCOPED_TRACE(c.uri);
    auto r = Post(c.uri, "");
    if (c.uri.rfind("/t/", 0) == 0 && c.msg.empty()) {
      EXPECT_NE(r.body.find(R"("v":")" + std::string(10, 'x') + "\""), std::string::npos) << r.body;
    } else if (c.msg.empty()) {
      EXPECT_EQ(r.Member("val"), c.val) << r.body;
    } else {
      EXPECT_EQ(r.Member("code"), "-1") << r.body;
      EXPECT_EQ(r.Member("msg"), c.msg);
    }
  }
}


TEST_F(Readers, Table2ListNestsRenamedColumns) {
  // The field map rewrites the column prefix "user_" to "user.", and the dot nests the value:
  // user_name is read back as user.name.
  Make<PlgDbTable2List>("/t", R"("fieldMap":"user_=user.","sql":"select id, name as user_name from $T$ where memo='$m$' or id=$n$")");
  auto r = Post("/t/get?repl_$m$=t2&repl_$n$=0", "");
  ASSERT_EQ(r.json.Length(), 1) << r.body;
  EXPECT_EQ(r.Member("0.user.name"), "b");
  // The quote in the value is escaped, so the "or" remains part of the compared text and no row
  // matches.
  EXPECT_EQ(Post("/t/get?repl_$m$=x'%20or%20'1'='1&repl_$n$=0", "").body, "[]");
}

// The table has three rows, so a cap of 2 must refuse and a cap of 3 must pass: the cap itself is
// still allowed. The single-value reader is held to it as well, though it replies one name.
TEST_F(Readers, EveryReaderStopsAtItsRowCap) {
  struct Case {
    std::string path, conf, uri, count;
  };
  for (const Case& c : {
           Case{"/t", R"("sql":"select id from $T$")", "/t/get", "0.id"},
           Case{"/v", R"("sql":"select id, n from $T$ where '$type$'<>''")", "/v/get?type=a", "val"},
           Case{"/r", R"("sql":"select name from $T$ where '$id$'<>'' order by id")", "/r/get?id=1", "val"},
       }) {
    SCOPED_TRACE(c.uri);
    for (const std::string cap : {"2", "3"}) {
      const std::string path = c.path + cap;
      const std::string conf = R"("max-rows":)" + cap + "," + c.conf;
      if (c.path == "/t") Make<PlgDbTable2List>(path, conf);
      if (c.path == "/v") Make<PlgDbVarlstReader>(path, conf);
      if (c.path == "/r") Make<PlgDbReader>(path, conf);
      // The cap is part of the path: "/t" with cap "2" is asked as "/t2/get".
      auto r = Post(path + c.uri.substr(c.path.size()), "");
      if (cap == "2") {
        EXPECT_EQ(r.Member("msg"), "查询数量(3)超出最大允许打包数量(2)") << r.body;
      } else {
        EXPECT_NE(r.Member(c.count), "<none>") << r.body;
      }
    }
  }
}

TEST(KvCache, BytesOfKeysAndTextsAreBounded) {
  KvCache cache;
  // Each entry below costs kEntryBytes plus a 291-byte key and an 8-byte text, one byte less than
  // the 300 reckoned here, so four fit and a fifth does not.
  const size_t max = 4 * (KvCache::kEntryBytes + 300);
  cache.SetMaxBytes(max);
  auto put = [&](const std::string& key, size_t n) {
    auto item = cache.Get(key, std::chrono::hours(1));
    cache.Store(key, item, std::string(n, 'v'), {});
  };
  for (int i = 0; i < 20; i++) {
    put(std::string(290, 'k') + std::to_string(i % 10), 8);
    EXPECT_LE(cache.Bytes(), max);
  }
  EXPECT_EQ(cache.Size(), 4u);
  put("big", max);  // answered, never kept; its entry made room first
  EXPECT_EQ(cache.Size(), 3u);
  EXPECT_LE(cache.Bytes(), max);
  cache.SetMaxBytes(KvCache::kDefaultMaxBytes);
  put("a", 1);
  put("a", 0);  // a refreshed entry counts its new text only
  // Three of the long keys remain, and "a" counts its one key byte and no text.
  EXPECT_EQ(cache.Bytes(), 3 * (KvCache::kEntryBytes + 291 + 8) + KvCache::kEntryBytes + 1);
}

TEST(KvCache, ExpiredEntriesGoAndTheSizeIsCapped) {
  KvCache cache;
  auto get = [&](const std::string& key, std::chrono::nanoseconds expire) {
    auto item = cache.Get(key, expire);
    std::lock_guard lock(item->mu);
    // Nothing is stored in this test, so the time by which an entry ages is set by hand, under the
    // item's lock.
    item->Uptime = corekit::SteadyNow();
    return item;
  };
  auto first = get("first", std::chrono::hours(1));
  for (size_t i = 0; i < KvCache::kMaxEntries + 10; i++) get(std::to_string(i), std::chrono::hours(1));
  EXPECT_EQ(cache.Size(), KvCache::kMaxEntries);
  // Holding the first item keeps its address from being reused, so a different pointer really
  // means a new entry.
  EXPECT_NE(cache.Get("first", std::chrono::hours(1)), first);  // the oldest made room
  get("last", std::chrono::nanoseconds(0));
  // Asking with a zero expiry sweeps out the others, although they were got with an hour.
  EXPECT_EQ(cache.Size(), 1u);
}

TEST(PlgDataSourceMgr, NamedValuesFillTheListBeforeParsing) {
  QUORIN_REQUIRE_MYSQL(dsn);
  const std::string id = db_utils::testing::UniqueName("dbsds");
  // The named value must exist before the reload, which puts it in place of the "$$...$$" in the
  // connection string.
  utils::RegisterFactoryVar(id + "_dsn", dsn);
  PlgDataSourceMgr mgr;
  mgr.SetPlugID(id);
  mgr.ReloadConf(wrapper::NewSVFromBuf(R"({"datasource":[{"id":")" + id + R"(","connstring":"$$)" + id +
                                       R"(_dsn$$"}]})").first);
  // Opening by id works only if the reload registered the source under it.
  auto h = db_utils::NewDBHelperEx(id);
  EXPECT_EQ(h.GetFirstValAsString("select 7", "").first, "7");
  h.Close();
  mgr.ReloadConf(wrapper::NewSVFromBuf(R"({"datasource":"[{\"id\":"})").first);  // logged, nothing registered
  // Both registrations reach beyond this test, hence the unique id and the removal.
  utils::UnRegisterFactoryVar(id + "_dsn");
  PrjDBUtils::RemoveDatasource(id);
}

}  // namespace
}  // namespace dbs
