#include "hux/goutils/utils/obj_pojo.h"

#include <gtest/gtest.h>

#include "corekit/factory/factory.h"
#include "hux/goutils/utils/capabilities.h"

namespace utils {
namespace {

std::vector<std::string>& Log() {
  static std::vector<std::string> log;
  return log;
}

// Answers SetConfig with the error named by its configuration text.
struct Configurable : corekit::Object, IConfigSet, ICloser {
  corekit::Error SetConfig(const std::any& conf) override {
    const std::string c = std::any_cast<std::string>(conf);
    Log().push_back("set:" + c);
    if (c == "same") return UnChangedErr();
    if (c == "bad") return corekit::NewError("bad conf");
    return {};
  }
  corekit::Error Close() override {
    Log().push_back("close");
    return {};
  }
};

// Takes notices instead of SetConfig.
struct Notified : corekit::Object, IObjectNotify, ICloser {
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override {
    Log().push_back("notify:" + std::to_string(event) + (sender.has_value() ? "+sender" : ""));
    if (event == kNotifyConfigure && std::any_cast<std::string>(data) == "bad") return {{}, corekit::NewError("no")};
    return {};
  }
  corekit::Error Close() override {
    Log().push_back("close");
    return {};
  }
};

struct Plain : corekit::Object {};

template <class T>
void RegisterType(const std::string& name) {
  factory::RegisterCreateFunc(name, [name](const corekit::Args& args) {
    Log().push_back("create:" + name + ":" + std::any_cast<std::string>(args.at(0)));
    return std::pair{std::any(corekit::ObjectPtr(std::make_shared<T>())), corekit::Error()};
  });
}

class ObjPojoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterType<Configurable>("pojo.conf");
    RegisterType<Notified>("pojo.notify");
    RegisterType<Plain>("pojo.plain");
  }
  void SetUp() override { Log().clear(); }
  ObjPojo::ObjFunc Note(std::string what) {
    return [what](const std::any&) { Log().push_back(what); };
  }
  ObjPojoPtr h = std::make_shared<ObjPojo>("p1");
};

TEST_F(ObjPojoTest, CheckInnerObjectKeepsSameTypeAndHandsOldObjectToRelease) {
  EXPECT_FALSE(h->CheckInnerObject("pojo.plain", Note("rel"), Note("new")));
  EXPECT_FALSE(h->CheckInnerObject("pojo.plain", Note("rel"), Note("new")));
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:pojo.plain:p1", "new"}));
  EXPECT_FALSE(h->CheckInnerObject("NONE", Note("rel"), Note("new")));
  EXPECT_EQ(Log().back(), "rel");
  EXPECT_FALSE(h->GetObject().has_value());
  EXPECT_EQ(h->GetObjType(), "NONE");

  corekit::Error err = h->CheckInnerObject("pojo.unknown");
  EXPECT_EQ(err.Error(), "[pojo.unknown]未注册创建方法");
  EXPECT_EQ(h->GetObjType(), "pojo.unknown");
  EXPECT_TRUE(h->CheckInnerObject("pojo.unknown"));  // tries again
}

TEST_F(ObjPojoTest, ReloadConfiguresInPlaceOrReplaces) {
  EXPECT_FALSE(h->ReloadConf("pojo.conf", std::string("a")));
  EXPECT_FALSE(h->ReloadConf("pojo.conf", std::string("b")));
  EXPECT_TRUE(ErrIsUnChangedErr(h->ReloadConf("pojo.conf", std::string("same"))));
  EXPECT_EQ(h->ReloadConf("pojo.conf", std::string("bad")).Error(), "bad conf");
  EXPECT_FALSE(h->ReloadConfEx("pojo.notify", std::string("x"), Note("rel"), Note("new")));
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:pojo.conf:p1", "set:a", "set:b", "set:same", "set:bad",
                                             "close", "create:pojo.notify:p1", "notify:2+sender", "new"}));
  Log().clear();
  EXPECT_FALSE(h->ReloadConfEx("pojo.notify", std::string("y"), Note("rel"), Note("new")));
  EXPECT_FALSE(h->ReleaseObj(Note("rel")));
  EXPECT_EQ(Log(), (std::vector<std::string>{"notify:2+sender", "notify:1+sender", "rel"}));
  EXPECT_EQ(h->GetObjType(), "pojo.notify");
  EXPECT_FALSE(h->ReleaseObj(Note("rel")));
}

TEST_F(ObjPojoTest, NewObjectWithUnchangedConfigIsKeptAndPlainObjectsNeedNoConfig) {
  EXPECT_FALSE(h->ReloadConf("pojo.conf", std::string("same")));
  EXPECT_TRUE(h->GetObject().has_value());
  EXPECT_FALSE(h->ReloadConf("pojo.plain", std::string("ignored")));
  EXPECT_FALSE(h->ReloadConf("pojo.plain", std::string("ignored")));
  EXPECT_TRUE(h->GetObject().has_value());
  EXPECT_FALSE(h->ReloadConf("", {}));
  EXPECT_FALSE(h->GetObject().has_value());
}

// A new object whose configuration fails is not kept, and it is released
// instead of being dropped with its threads and sockets.
TEST_F(ObjPojoTest, NewObjectFailingItsConfigurationIsReleased) {
  EXPECT_EQ(h->ReloadConf("pojo.conf", std::string("bad")).Error(), "bad conf");
  EXPECT_FALSE(h->GetObject().has_value());
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:pojo.conf:p1", "set:bad", "close"}));
  Log().clear();
  EXPECT_EQ(h->ReloadConf("pojo.notify", std::string("bad")).Error(), "no");
  EXPECT_EQ(Log(), (std::vector<std::string>{"create:pojo.notify:p1", "notify:2+sender", "notify:1+sender"}));
  EXPECT_FALSE(h->GetObject().has_value());
}

TEST_F(ObjPojoTest, GroupsHoldOneHolderPerId) {
  GSyncMapGroupPtr g = CheckGetObjGroup(std::string("test-plugs"));
  EXPECT_EQ(g, CheckGetObjGroup(std::string("test-plugs")));
  EXPECT_EQ(FindObjPojoByGroup(g, "x"), nullptr);
  ObjPojoPtr a = CheckGetObjPojoByGroup(g, "x");
  EXPECT_EQ(a->GetId(), "x");
  EXPECT_EQ(CheckGetObjPojoByGroup(g, "x"), a);
  EXPECT_EQ(FindObjPojoByGroup(g, "x"), a);
}

}  // namespace
}  // namespace utils
