#include "vek-plugs/sp/sputils/sp_object.h"

#include <gtest/gtest.h>

#include <atomic>

#include "corekit/capabilities.h"
#include "corekit/factory/factory.h"
#include "corekit/object.h"

namespace sputils {
namespace {

struct FakeNode : corekit::Object {
  explicit FakeNode(std::string key) : key(std::move(key)) {}
  std::string key;
};

const std::string& KeyOf(const corekit::ObjectInnerRefPtr& ref) {
  return std::dynamic_pointer_cast<FakeNode>(std::any_cast<corekit::ObjectPtr>(ref->GetObject()))->key;
}

// Registers the listed-key type "sp.fakeclient" with alias "sp.fakeclt"
// once for the whole test program (the factory is process-wide).
std::atomic<int>& FakeCreations() {
  static std::atomic<int> n{0};
  static const bool registered = [] {
    corekit::Error err = RegisterSpType({"sp.fakeclient", "sp.fakeclt"},
                                        {"addr", "connrand"},
                                        ListedKeys({"addr", "connrand"}),
                                        [](const std::string& key) -> std::any {
                                          n++;
                                          return corekit::ObjectPtr(std::make_shared<FakeNode>(key));
                                        });
    EXPECT_FALSE(err);
    return true;
  }();
  (void)registered;
  return n;
}

TEST(SpObjectTest, ConnectionMapsShareOneObjectPerCanonicalKey) {
  FakeCreations();
  const corekit::StrMap base{{"conntype", "fakeclient"}, {"addr", "h:1"}, {"topic", "t1"}};
  struct Row {
    const char* name;
    corekit::StrMap other;
    bool same;
  } rows[] = {
      {"key outside the list", {{"conntype", "fakeclient"}, {"addr", "h:1"}, {"topic", "t2"}}, true},
      {"alias type name", {{"conntype", "fakeclt"}, {"addr", "h:1"}}, true},
      {"connrand differs", {{"conntype", "fakeclient"}, {"addr", "h:1"}, {"connrand", "7"}}, false},
      {"listed key differs", {{"conntype", "fakeclient"}, {"addr", "h:2"}}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [a, errA] = CheckCreateSPObjRef(base);
    auto [b, errB] = CheckCreateSPObjRef(row.other);
    ASSERT_FALSE(errA);
    ASSERT_FALSE(errB);
    EXPECT_EQ(a == b, row.same);
    EXPECT_EQ(KeyOf(a), "addr=h%3A1");
    a->ReleaseRef();
    b->ReleaseRef();
  }
}

// The host's nodes make the same objects under "subnode." names.
TEST(SpObjectTest, SubnodeNamesShareTheStreamObjects) {
  FakeCreations();
  const corekit::StrMap conf{{"conntype", "fakeclt"}, {"addr", "h:1"}};
  auto [sp, err] = CheckCreateSPObjRef(conf);
  ASSERT_FALSE(err);
  auto [made, nerr] = factory::CreateInstance("subnode.fakeclt", {conf});
  ASSERT_FALSE(nerr) << nerr.Error();
  auto node = std::dynamic_pointer_cast<corekit::ObjectInnerRef>(std::any_cast<corekit::ObjectPtr>(made));
  ASSERT_TRUE(node);
  EXPECT_EQ(node, sp);
  node->ReleaseRef();
  sp->ReleaseRef();
}

TEST(SpObjectTest, LastReleaseEndsTheObjectAndTheNextRequestMakesANewOne) {
  const int before = FakeCreations().load();
  const corekit::StrMap conf{{"conntype", "fakeclient"}, {"addr", "only-here"}};
  auto [a, err] = CheckCreateSPObjRef(conf);
  ASSERT_FALSE(err);
  auto [b, err2] = CheckCreateSPObjRef(conf);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->RefCount(), 2);
  EXPECT_EQ(a->ReleaseRef(), 0);
  EXPECT_EQ(b->ReleaseRef(), 1);
  auto [c, err3] = CheckCreateSPObjRef(conf);
  EXPECT_NE(c, a);
  EXPECT_EQ(FakeCreations().load(), before + 2);
  c->ReleaseRef();
}

TEST(SpObjectTest, CreationFailuresCarryTheirTexts) {
  FakeCreations();
  static const corekit::Error plain =
      factory::RegisterCreateFunc("sp.fakeplain", [](const corekit::Args&) -> std::pair<std::any, corekit::Error> {
        return {corekit::ObjectPtr(std::make_shared<FakeNode>("")), {}};
      });
  ASSERT_FALSE(plain);
  EXPECT_EQ(RegisterSpType({"sp.fakeclt"}, {}, WholeMap(), nullptr).Error(), "sp.fakeclt is registed!");
  struct Row {
    const char* name;
    corekit::StrMap conf;
    std::string err;
  } rows[] = {
      {"no conntype", {{"addr", "x"}}, "[sp.]未注册创建方法"},
      {"unregistered", {{"conntype", "nosuch"}}, "[sp.nosuch]未注册创建方法"},
      {"not a reference", {{"conntype", "fakeplain"}}, "sp.fakeplain不是corekit.ObjectInnerRef对象"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto [ref, err] = CheckCreateSPObjRef(row.conf);
    EXPECT_EQ(ref, nullptr);
    EXPECT_EQ(err.Error(), row.err);
  }
  for (const corekit::Args& args : {corekit::Args{}, corekit::Args{std::any(int64_t{1})}}) {
    auto [obj, err] = factory::CreateInstance("sp.fakeclient", args);
    EXPECT_FALSE(obj.has_value());
    EXPECT_EQ(err.Error(), "无效的参数");
  }
}

TEST(SpObjectTest, KeyRulesWriteTheirTexts) {
  const corekit::StrMap conf{{"conntype", "mqbinmsgreq"}, {"req.topic", "a b"}, {"resp.x", "1&2"},
                             {"debug", "1"},             {"consumernum", "2"},  {"other", "z"},
                             {"areq.no", "n"}};
  struct Row {
    const char* name;
    ConnKeyFunc key;
    std::string want;
  } rows[] = {
      {"listed, in list order, absent skipped", ListedKeys({"resp.x", "missing", "debug"}), "resp.x=1%262&debug=1"},
      {"whole map, ascending", WholeMap(),
       "areq.no=n&conntype=mqbinmsgreq&consumernum=2&debug=1&other=z&req.topic=a+b&resp.x=1%262"},
      {"filtered: names and prefixes", FilteredMap({"debug", "consumernum"}, {"req.", "resp."}),
       "consumernum=2&debug=1&req.topic=a+b&resp.x=1%262"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.key(conf), row.want);
  }
}

TEST(SpObjectTest, TopicsAndCodesAreTheWireValues) {
  EXPECT_STREQ(kTopicData, "DATA");
  EXPECT_STREQ(kTopicNotify, "evt/notify");
  EXPECT_STREQ(kTopicNotifyExt, "evt/notifyext");
  EXPECT_STREQ(kTopicExchange, "evt/exchange");
  EXPECT_EQ(kMsgWritten, 9);
  EXPECT_EQ(kMsgExchange, 10);
  EXPECT_EQ(kMsgRunsUsedUp, 13);
}

}  // namespace
}  // namespace sputils
