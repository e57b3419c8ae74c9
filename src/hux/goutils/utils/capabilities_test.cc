#include "hux/goutils/utils/capabilities.h"

#include <gtest/gtest.h>

#include "corekit/bytes.h"

namespace utils {
namespace {

// An object offering most capabilities, recording what was called.
class Full : public corekit::Object,
             public IConfigSet,
             public IObjectNotify,
             public IGetValue,
             public IOnCreate,
             public ICloser,
             public ISearchVal,
             public IGetBuf,
             public ICallBack {
 public:
  corekit::Error SetConfig(const std::any&) override {
    calls += "set;";
    return UnChangedErr();
  }
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any&, int64_t event, const std::any&) override {
    calls += "notify" + std::to_string(event) + ";";
    return {std::string("r"), corekit::Error()};
  }
  std::any GetValue(int64_t code, const corekit::Args& args) override {
    return code + static_cast<int64_t>(args.size());
  }
  void OnCreate() override { calls += "create;"; }
  corekit::Error Close() override {
    calls += "close;";
    return corekit::NewError("ignored");
  }
  bool SearchVal(const std::any& s) const override { return std::any_cast<std::string>(s) == "me"; }
  std::string GetBuf() override { return "buf"; }
  void CallBack(const std::any&, const corekit::Error&) override { calls += "callback;"; }
  std::string calls;
};

class Block : public corekit::Object, public IASyncTaskBlock {
 public:
  void OnDone(const corekit::Error& err) override { done = err.Error(); }
  std::any OnGetData() override { return std::string("data"); }
  std::string done = "not called";
};

TEST(Capabilities, ProbesCallOnlyWhatIsOffered) {
  auto full = std::make_shared<Full>();
  corekit::Object plain;

  auto [offered, err] = TrySetConfig(full.get(), std::any());
  EXPECT_TRUE(offered);
  EXPECT_TRUE(ErrIsUnChangedErr(err));
  EXPECT_EQ(TrySetConfig(&plain, std::any()).first, false);
  EXPECT_EQ(TrySetConfig(nullptr, std::any()).first, false);

  NotifyResult n = TryObjectNotify(full.get(), std::any(), kNotifyRelease, std::any());
  EXPECT_TRUE(n.offered);
  EXPECT_EQ(std::any_cast<std::string>(n.result), "r");
  EXPECT_FALSE(TryObjectNotify(&plain, std::any(), 2, std::any()).offered);

  auto [got, value] = TryGetValue(full.get(), 1, corekit::MakeArgs(1, 2));
  EXPECT_TRUE(got);
  EXPECT_EQ(std::any_cast<int64_t>(value), 3);
  EXPECT_FALSE(TryGetValue(&plain, 1, {}).first);

  TryOnCreate(full.get());
  TryClose(full.get());
  TryOnCreate(&plain);
  TryClose(nullptr);
  EXPECT_EQ(full->calls, "set;notify1;create;close;");
}

TEST(Capabilities, ValueProbes) {
  std::any full = corekit::ObjectPtr(std::make_shared<Full>());
  std::any block = corekit::ObjectPtr(std::make_shared<Block>());
  EXPECT_TRUE(TrySearchVal(full, std::string("me")));
  EXPECT_FALSE(TrySearchVal(full, std::string("other")));
  EXPECT_TRUE(TrySearchVal(int64_t{1}, std::string("other")));

  EXPECT_EQ(TryGetBuf(std::string("text")), std::make_pair(std::string("text"), true));
  EXPECT_EQ(TryGetBuf(corekit::Bytes(std::string("b"))), std::make_pair(std::string("b"), true));
  EXPECT_EQ(TryGetBuf(full), std::make_pair(std::string("buf"), true));
  EXPECT_EQ(TryGetBuf(block), std::make_pair(std::string("data"), true));
  EXPECT_EQ(TryGetBuf(int64_t{5}), std::make_pair(std::string(), false));
  EXPECT_EQ(TryGetBuf(std::any()), std::make_pair(std::string(), false));
}

TEST(Capabilities, TryCallBack) {
  Full full;
  Block block;
  corekit::Object plain;
  EXPECT_TRUE(TryCallBack(&full, std::any(), corekit::Error()));
  EXPECT_EQ(full.calls, "callback;");
  EXPECT_FALSE(TryCallBack(&block, std::any(), corekit::NewError("failed")));
  EXPECT_EQ(block.done, "failed");
  EXPECT_FALSE(TryCallBack(&plain, std::any(), corekit::Error()));
}

TEST(Capabilities, OnlyTheSharedValueIsUnChanged) {
  EXPECT_EQ(UnChangedErr().Error(), "UnChangedErr");
  EXPECT_TRUE(ErrIsUnChangedErr(UnChangedErr()));
  EXPECT_FALSE(ErrIsUnChangedErr(corekit::NewError("UnChangedErr")));
  EXPECT_FALSE(ErrIsUnChangedErr(corekit::Error()));
}

}  // namespace
}  // namespace utils
