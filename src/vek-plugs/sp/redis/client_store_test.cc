#include "vek-plugs/sp/redis/client_store.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"
#include "corekit/getfrom/getfrom.h"
#include "corekit/getfrom/getfrom_instance.h"
#include "corekit/object_inner_ref.h"
#include "vek-plugs/sp/redis/redis_operator.h"
#include "vek-plugs/sp/redis/redis_testing.h"

namespace redis {
namespace {

corekit::ObjectInnerRef* refOf(const std::any& v) {
  return dynamic_cast<corekit::ObjectInnerRef*>(corekit::ObjectOf(v));
}

TEST(ClientStoreTest, SharedClientPerCanonicalKey) {
  RegisterRedisOnce();
  corekit::StrMap m{{"addr", "127.0.0.1:1"}, {"pass", "p"}, {"user", "u"}, {"other", "x"}};
  auto [a, aerr] = factory::CreateInstance("instance.redisclt", {std::any(m)});
  auto [b, berr] = factory::CreateInstance("getfrom.instance.redisclt",
                                           corekit::MakeArgs("user=u&pass=p&addr=127.0.0.1:1"));
  m["connrand"] = "7";
  auto [c, cerr] = factory::CreateInstance("instance.redisclt", {std::any(m)});
  ASSERT_FALSE(aerr || berr || cerr);
  ASSERT_TRUE(refOf(a) && refOf(b) && refOf(c));
  EXPECT_EQ(refOf(a), refOf(b));
  EXPECT_EQ(refOf(a)->RefCount(), 2);
  EXPECT_EQ(refOf(a)->ConnStr(), "addr=127.0.0.1:1&pass=p&user=u");
  EXPECT_NE(refOf(a), refOf(c));
  EXPECT_NE(ClientOfRef(a), ClientOfRef(c));
  EXPECT_EQ(ClientOfRef(a)->String(), "addr=127.0.0.1:1&user=u&pass=****");
  for (auto* r : {refOf(a), refOf(b), refOf(c)}) r->ReleaseRef();
}

TEST(ClientStoreTest, InvalidArguments) {
  RegisterRedisOnce();
  for (const auto& args : {corekit::Args{}, corekit::MakeArgs(int64_t{1}), corekit::MakeArgs("a=1", "b=2")}) {
    SCOPED_TRACE(args.size());
    auto [obj, err] = factory::CreateInstance("instance.redisclt", args);
    EXPECT_FALSE(obj.has_value());
    EXPECT_EQ(err.Error(), "无效的参数");
  }
  EXPECT_EQ(getRedisFrom({}).second.Error(), "invalid param");
  EXPECT_EQ(getRedisFrom(corekit::MakeArgs(int64_t{3})).second.Error(), "invalid param");
  EXPECT_EQ(getRedisFrom(corekit::MakeArgs("x", "key=k")).second.Error(), "invalid param");
  EXPECT_EQ(NewRedisOperatorByObjectInnerRef(corekit::ToAny("x")), nullptr);
}

TEST(ClientStoreTest, FetchSchemeReadsKeyOrField) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RegisterRedisOnce();
  auto k = TestKey("k"), h = TestKey("h");
  RedisClient setup({addr, "", ""});
  setup.Do({"SET", k, "value-of-key"});
  setup.Do({"HSET", h, "f", "value-of-field"});
  auto src = [&](const std::string& key, const std::string& field) {
    corekit::StrMap m{{"addr", addr}, {"key", key}};
    if (!field.empty()) m["field"] = field;
    return "redisclt://" + m.URLFormEncode();
  };
  struct Case {
    std::string key, field, want;
  };
  const Case cases[] = {
      {k, "", "value-of-key"},
      {h, "f", "value-of-field"},
      {TestKey("missing"), "", ""},
      {h, "nofield", ""},
      {k, "f", ""},  // a field of a plain key is a failed HGET
  };
  auto inst = getfrom::NewGetFromInstance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " " + c.field);
    auto [v, err] = getfrom::GetFromS(src(c.key, c.field));
    EXPECT_FALSE(err);
    EXPECT_EQ(v, c.want);
    inst->Update(src(c.key, c.field));
    auto [iv, ierr] = inst->GetFrom();
    EXPECT_FALSE(ierr);
    EXPECT_EQ(iv, c.want);
  }
  inst->Close();
  EXPECT_EQ(getfrom::GetFromS("redisclt://addr=127.0.0.1:1&key=k"), std::make_pair(std::string(), corekit::Error()));
  setup.Do({"DEL", k, h});
}

TEST(ClientStoreTest, OperatorOnStoreReference) {
  REDIS_TEST_SERVER_OR_SKIP(addr);
  RegisterRedisOnce();
  auto [ref, err] = factory::CreateInstance("instance.redisclt", {std::any(corekit::StrMap{{"addr", addr}})});
  ASSERT_FALSE(err);
  auto op = NewRedisOperatorByObjectInnerRef(ref);
  ASSERT_NE(op, nullptr);
  EXPECT_FALSE(op->Ping());
  FinalRedisOpera(op);
  EXPECT_EQ(op->Ping(), ErrNoClient);
  refOf(ref)->ReleaseRef();
}

}  // namespace
}  // namespace redis
