/*
 * Checks a resource's write operations by posting to its routes and reading the rows back through
 * its get route, so that a test sees both the reply and what reached the table. The fixture
 * defines one resource, "r", whose ignore lists and defaults differ between insert and update;
 * tests that need other sections define their own resource beside it. Several tests also
 * reconfigure the plugin or set its hooks, and such a change lasts until the test undoes it or
 * ends.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "corekit/tasks/test_waits.h"
#include "hux/goutils/utils/default_workers.h"
#include "hux/plg/plgdb/db_base_testing.h"

namespace plgdb {
namespace {

class DBWrite : public testing::DBResources {
 protected:
  void SetUp() override {
    DBResources::SetUp();
    // The base set-up may skip or fail the test; returning from it does not end this function, so
    // the state is asked for before a resource is defined.
    if (IsSkipped() || HasFatalFailure()) return;
    // The ignore lists and defaults overlap on purpose: an update drops the record's memo and then
    // fills in "up-", an insert drops its n and then fills in 5. "$nosuch$" has no value, so
    // "up-$nosuch$" is stored as "up-".
    Resource("r", R"({"$sel":{"sql":"select id,name,memo,n from $T$","orderby":"id","args":{"id":"id=$id$"}},
        "$update":{"table":"$T$","keyfields":"id","ignoreupdatefields":"memo","ignoreinsertfields":"n",
                   "update":{"memo":"up-$nosuch$","n":9},"insert":{"name":"$rand_8_key$","n":5}}})");
  }
  // Gives the raw reply text, not a parsed member: the absence of "id" in it shows that there is
  // no such row.
  std::string Row(int id) { return Post("r/get", R"({"args":{"id":)" + std::to_string(id) + "}}").body; }
};

// On add the record's n of 1 is dropped and the default 5 put in, "mine" gives way to the default
// name, and memo, which has no insert default, stays "m". The member "other" does not keep the row
// from being written.
TEST_F(DBWrite, DefaultsComeAfterTheIgnoreListsAndAddReplacesRecordFields) {
  const auto added = Post("r/add", R"({"data":{"id":1,"name":"mine","n":1,"memo":"m","other":"x"}})");
  EXPECT_EQ(added.Member("upcnt"), "1") << added.body;
  auto row = Post("r/get", R"({"args":{"id":1}})");
  EXPECT_EQ(row.Member("data.name").size(), 8u) << row.body;  // the insert default wins over the record
  EXPECT_EQ(row.Member("data.n"), "5");
  EXPECT_EQ(row.Member("data.memo"), "m");
  // The update default applies just to fields the record lacks once the ignore list has been
  // through it: memo was removed, so it becomes "up-"; n was not sent, so it becomes 9; name was
  // sent and stays "z".
  EXPECT_EQ(Post("r/update", R"({"data":{"id":1,"name":"z","memo":"kept?"}})").Member("upcnt"), "1");
  row = Post("r/get", R"({"args":{"id":1}})");
  EXPECT_EQ(row.Member("data.memo"), "up-");  // ignored, then the default
  EXPECT_EQ(row.Member("data.n"), "9");
  EXPECT_EQ(row.Member("data.name"), "z");
}

// The same body shape takes the insert branch first and the update branch once id 2 exists. Unlike
// add, the insert branch does not let a default replace a value the record still has, so "new"
// survives.
TEST_F(DBWrite, UpdateOrInsertChoosesByTheKeyAndKeepsRecordValues) {
  auto first = Post("r/exupdate", R"({"data":{"id":2,"name":"new","n":3}})");
  EXPECT_EQ(first.Member("upcnt"), "1") << first.body;
  auto row = Post("r/get", R"({"args":{"id":2}})");
  EXPECT_EQ(row.Member("data.name"), "new");
  EXPECT_EQ(row.Member("data.n"), "5");  // ignored on insert, then the record lacks it
  // On the update branch n is not in the ignore list, so 4 is written and the default of 9 is left
  // out; memo is missing from the record and gets its default.
  EXPECT_EQ(Post("r/exupdate", R"({"data":{"id":2,"name":"again","n":4}})").Member("upcnt"), "1");
  row = Post("r/get", R"({"args":{"id":2}})");
  EXPECT_EQ(row.Member("data.name"), "again");
  EXPECT_EQ(row.Member("data.n"), "4");
  EXPECT_EQ(row.Member("data.memo"), "up-");
  // With the key field missing altogether the access object itself fails, which gives 504 and its
  // own message. An empty key gets further, into the build step, and is refused there with 20000,
  // as the next test shows.
  const auto noKey = Post("r/exupdate", R"({"data":{"name":"x"}})");
  EXPECT_EQ(noKey.Member("errcode"), "504");
  EXPECT_EQ(noKey.Member("msg"), "需要指定更新主键的值");
}

// The row with id 0 is there for the empty key to match, so that the update branch is chosen. The
// build step then clears the statement; without that, the name "zero" would become "changed".
TEST_F(DBWrite, AnUpdateBranchWithAnEmptyKeyIsRefusedAndChangesNothing) {
  Rows("(0,'zero',null,null)");
  Resource("s", R"({"$sel":{"sql":"select id,name from $T$","args":{"id":"id=$id$"}},"$update":{"table":"$T$","keyfields":"id"}})");
  const auto refused = Post("s/exupdate", R"({"data":{"id":"","name":"changed"}})");
  EXPECT_EQ(refused.Member("errcode"), "20000") << refused.body;
  EXPECT_EQ(refused.Member("msg"), "更新参数不完整:缺少更新主键对应的值!");
  EXPECT_EQ(Post("s/get", R"({"args":{"id":"0"}})").Member("data.name"), "zero");
}

TEST_F(DBWrite, KeysColumnsAndSectionsAreChecked) {
  Resource("nokeys", R"({"$update":{"table":"$T$"}})");
  EXPECT_EQ(Post("nokeys/update", R"({"data":{"id":1}})").Member("msg"), "缺少指定更新主键!!!");
  Resource("nosec", R"({"$sel":{}})");
  // A definition without "$update" is a configuration error, 503, found before the record is
  // looked at.
  EXPECT_EQ(Post("nosec/add", R"({"data":{"id":1}})").Member("errcode"), "503");
  // The first name is no plain identifier, the second is one but no column of the table. Both are
  // refused by the column check, which runs before a transaction begins or a hook is asked.
  const auto ctl = Post("r/add", R"({"data":{"id":3,"__insert":{"name`=1,x":"v"}}})");
  EXPECT_EQ(ctl.Member("errcode"), "504") << ctl.body;
  const auto notColumn = Post("r/add", R"({"data":{"id":3,"__insert":{"password":"v"}}})");
  EXPECT_EQ(notColumn.Member("msg"), "非法的字段名[password]") << notColumn.body;
  // The record has no memo of its own: the value reaches the row through the control member alone.
  EXPECT_EQ(Post("r/add", R"({"data":{"id":3,"__insert":{"memo":"via control"}}})").Member("upcnt"), "1");
  EXPECT_EQ(Post("r/get", R"({"args":{"id":3}})").Member("data.memo"), "via control");
  // Delete checks its key values before it builds a statement, so a record with just a name is
  // refused instead of selecting rows by an empty key.
  EXPECT_EQ(Post("r/del", R"({"data":{"name":"x"}})").Member("errcode"), "20000");
  EXPECT_EQ(Post("r/del", R"({"data":{"id":3}})").Member("upcnt"), "1");
  // Write requests have no parameter values: a check refuses them all.
  Resource("chk", R"({"check":{"id":{"value":"$$NOTEMPTY$$","msg":"no"}},"$update":{"table":"$T$","keyfields":"id"}})");
  EXPECT_EQ(Post("chk/add", R"({"data":{"id":4}})").Member("msg"), "no");
}

// The second record repeats id 5 and fails as an insert, which ends the loop, so the record with
// id 6 is not reached. "r" sets no "trans", so nothing is rolled back and the first record stays.
TEST_F(DBWrite, ABatchWithoutATransactionKeepsTheRecordsBeforeTheFailure) {
  const auto r = Post("r/batchupdate", R"({"data":{"list":[{"id":5,"name":"a","__uptype":2},{"id":5,"__uptype":2},{"id":6,"__uptype":2}]}})");
  EXPECT_EQ(r.Member("errcode"), "504") << r.body;
  EXPECT_NE(Row(5).find("\"id\":\"5\""), std::string::npos);
  EXPECT_EQ(Row(6).find("\"id\""), std::string::npos);
  // Without a "list" array the loop runs zero times, which is a success with a count of 0.
  EXPECT_EQ(Post("r/batchupdate", R"({"data":{}})").Member("upcnt"), "0");
}

// A refusal by the hook is no error: the operation returns an empty result before any statement,
// so the reply has code 0 and no "upcnt". The second post sends the records as a bare array, which
// the batch takes as well as a "list" member.
TEST_F(DBWrite, ABeforeWriteHookThatRefusesWritesNothing) {
  plug->OnBeforeRequestFunc = [](PlgDBRequest& rec) { rec.BeforeUpdate = [](PlgDBUpdateParam&) { return false; }; };
  EXPECT_EQ(Post("r/add", R"({"data":{"id":7,"name":"x"}})").body, R"({"code":0})");
  EXPECT_EQ(Post("r/batchupdate", R"({"data":[{"id":7,"name":"x"}]})").body, R"({"code":0})");
  plug->OnBeforeRequestFunc = nullptr;
  EXPECT_EQ(Row(7).find("\"id\""), std::string::npos);
}

TEST_F(DBWrite, ExecRunsTheNamedStepWithLiteralArgs) {
  Rows("(8,'e',null,1)");
  Resource("x", R"({"$exec":{"sql":"update $T$ set name=$name$ where id=$id$","__tracesql":1},
      "rename":"update $T$ set memo='$memo$' where id=$id$","blank":"  \r\n",
      "__datasource":"nosuch-datasource-overridden"})");
  const auto wrong = Post("x/exec", R"({"args":{"id":8,"name":"q"}})");
  EXPECT_EQ(wrong.Member("errcode"), "504") << wrong.body;  // the definition's datasource wins
  // The same resource without the data source, so that the steps below reach the test table.
  Resource("x", R"({"$exec":{"sql":"update $T$ set name=$name$ where id=$id$","__tracesql":1},
      "rename":"update $T$ set memo='$memo$' where id=$id$","blank":"  \r\n"})");
  // One literal, which the server refuses as a number.
  const auto r = Post("x/exec", R"({"args":{"id":"8 or 1=1","name":"x'y"}})");
  EXPECT_EQ(r.Member("errcode"), "504") << r.body;
  // A bare mark becomes one quoted literal with inner quotes doubled: x'y is sent as 'x''y', and
  // "8 or 1=1" stays a single value and does not widen the condition.
  EXPECT_EQ(r.Member("errsql"), "update " + table + " set name='x''y' where id='8 or 1=1'");
  EXPECT_EQ(Post("x/exec", R"({"id":8,"name":"whole body"})").Member("upcnt"), "1");
  // Here the mark already stands between quotes in the definition, and the apostrophe must still
  // arrive as part of the value.
  EXPECT_EQ(Post("x/exec", R"({"__resstep":"rename","args":{"id":8,"memo":"it's"}})").Member("upcnt"), "1");
  EXPECT_EQ(Post("r/get", R"({"args":{"id":8}})").Member("data.memo"), "it's");
  // A step of nothing but white space is a success that changes no row, while a step that is not
  // defined is a configuration error naming the resource and the step.
  EXPECT_EQ(Post("x/exec", R"({"__resstep":"blank"})").body, R"({"upcnt":0,"code":0})");
  EXPECT_EQ(Post("x/exec", R"({"__resstep":"nosuch"})").Member("msg"), "配置非法[x],找不到对应的[nosuch]配置");
}

TEST_F(DBWrite, RequestTracesHideSecretMembersAndStatementsNamingSecrets) {
  Configure(R"({"trace-debug":1})");
  // The condition n=-1 with the word password in it is there for the trace: the statement names a
  // secret, so its line must stay out of the request trace, though the argument itself has a
  // harmless name.
  Resource("pw", R"({"$exec":{"sql":"update $T$ set memo=$v$ where n=-1 and 'password'<>''","__tracesql":1}})");
  const auto r = Post("pw/exec", R"({"args":{"v":"hunter2-value"},"password":"body-secret"})");
  EXPECT_NE(r.Member("tracesql").find("hunter2-value"), std::string::npos) << r.body;  // the client's own reply
  const std::string trace = plgnet::testing::StatusPage(*plug, "type=2&n=5&searchval=").Body;
  // These two show that the request was traced at all; without them the absences checked below
  // would also hold for an empty list.
  EXPECT_NE(trace.find("请求参数"), std::string::npos) << trace;
  EXPECT_NE(trace.find("/pw/exec"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("set memo="), std::string::npos) << trace;  // the traced statement
  EXPECT_EQ(trace.find("body-secret"), std::string::npos) << trace;
}

// A write in a transaction, an exec in one and a batch are told a
// success only once committed: a server lost at the commit fails them and
// keeps nothing.
TEST_F(DBWrite, ACommitThatFailsIsTheReply) {
  db_utils::testing::CommitCutter cutter;
  const std::string ds = table + "_cut";
  Configure(R"({"datasource":[{"id":")" + ds + R"(","connstring":")" + cutter.DSN() + R"("}]})");
  // The J delimiter is needed because the insert statement ends in a bracket followed by a quote,
  // which would close a plain raw string early.
  Resource("t", R"({"__datasource":")" + ds + R"J(","$update":{"table":"$T$","keyfields":"id","trans":true},
      "$exec":{"trans":true,"sql":"insert into $T$ (id,name) values (31,'exec')"}})J");
  struct Case {
    const char* op;
    const char* body;
  } cases[] = {
      {"t/add", R"({"data":{"id":30,"name":"add"}})"},
      {"t/exec", "{}"},
      {"t/batchupdate", R"({"data":{"list":[{"__uptype":2,"id":32,"name":"batch"}]}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const int cuts = cutter.Cuts();
    const auto r = Post(c.op, c.body);
    // Exactly one more cut for each case proves that the request got as far as its commit and did
    // not fail earlier for another reason.
    EXPECT_EQ(cutter.Cuts(), cuts + 1);
    EXPECT_EQ(r.Member("code"), "-1") << r.body;
    EXPECT_EQ(r.Member("errcode"), "504") << r.body;
  }
  // Read through "r", which names no data source and so uses the default one: the table must hold
  // none of the rows 30, 31 and 32.
  EXPECT_EQ(Post("r/list", "{}").json.ValueByName("data").Length(), 0);
  // Blanks the entry's connection string, so that it no longer points at the cutter, which ends
  // with this test.
  Configure(R"({"datasource":[{"id":")" + ds + R"(","connstring":""}]})");
}

TEST_F(DBWrite, AWriteQueueRunsWritesAndLeavesQueriesInline) {
  Configure(R"({"dbup_task_key":"plgdb-test-queue"})");
  Resource("q", R"({"$update":{"table":"$T$","keyfields":"id"}})");
  // The reply carries the write's own count, so the request waits for the queue's worker and does
  // not answer as soon as the write is queued.
  EXPECT_EQ(Post("q/add", R"({"data":{"id":9,"name":"queued"}})").Member("upcnt"), "1");
  EXPECT_EQ(Post("r/get", R"({"args":{"id":9}})").Member("data.name"), "queued");
  EXPECT_EQ(Post("r/nosuchop", "{}").body, R"({"code":0})");
}

// Waits out the queue's 30 s on purpose: the late write must still land
// and find its request record alive, and the refusal goes through the
// before-reply hook and the request trace like every other reply.
// The 503 of a write whose wait ended before it started is the truth: it
// never runs afterwards.
TEST_F(DBWrite, AQueuedWriteThatTimesOutNeverRuns) {
  // A key of its own, so that the gate below holds up no other test's queue.
  const std::string key = "plgdb-slow-" + table;
  Configure(R"({"trace-debug":1,"dbup_task_key":")" + key + R"("})");
  // Shared, because the hooks keep the counter in a request record that a queued write may hold
  // longer than this function runs.
  auto hooked = std::make_shared<std::atomic<int>>(0);
  plug->OnBeforeRequestFunc = [hooked](PlgDBRequest& rec) {
    rec.OnDBBeforeResponseFunc = [hooked](PlgDBRequest&) {
      (*hooked)++;
      return true;
    };
  };
  Resource("q", R"({"$update":{"table":"$T$","keyfields":"id"}})");
  auto gate = std::make_shared<tasks::Gate>();
  // The gate occupies the queue first, so the write posted next has not started when its wait runs
  // out.
  ASSERT_FALSE(utils::DefaultWorkers()->PostTaskFunc(key, [gate] { gate->Pass(); }));
  // A client that waits longer than the queue.
  httpserver::testing::RawConn c(srv.Addr(), std::chrono::seconds(90));
  const std::string body = R"({"data":{"id":11,"name":"late"}})";
  ASSERT_TRUE(c.Send("POST " + prefix + "q/add HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  auto [reply, err] = wrapper::NewSVFromBuf(c.Read().body);
  ASSERT_FALSE(err);
  EXPECT_EQ(reply.StringByName("errcode", ""), "503") << reply.AsJSONBytes(false);
  EXPECT_EQ(reply.StringByName("msg", ""), "[" + key + "]数据库队列操作超时");
  // One reply, one call of the hook: the timeout's refusal passes through it exactly once.
  EXPECT_EQ(hooked->load(), 1);
  const std::string trace = plgnet::testing::StatusPage(*plug, "type=2&n=5&searchval=").Body;
  EXPECT_NE(trace.find("数据库队列操作超时"), std::string::npos) << trace;
  // Opened after the reply has been read; earlier, the write could start within its wait and
  // succeed.
  gate->Open();
  // Whatever was queued before this has run once it runs.
  auto drained = std::make_shared<std::atomic<bool>>(false);
  ASSERT_FALSE(utils::DefaultWorkers()->PostTaskFunc(key, [drained] { *drained = true; }));
  EXPECT_TRUE(tasks::Eventually([&] { return drained->load(); }));
  EXPECT_NE(Post("r/get", R"({"args":{"id":11}})").Member("data.name"), "late");
}

}  // namespace
}  // namespace plgdb
