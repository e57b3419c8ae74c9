// Test helpers of the handles: target plugins assembled from capability
// mixins, each noting its calls in testing::Calls(), registered under
// "cap.*" type names.
#pragma once

#include "hux/MyProj/PrjHttpUtils/html_pages.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/plg/plgbase/plg_base.h"
#include "hux/plg/plgbase/plg_testing.h"

namespace plgbase::testing {

// Data as noted: texts as they are, bytes as "b:<bytes>", pages as
// "page:<html>", value trees as compact JSON, objects as "obj", none as
// "nil".
inline std::string DataText(const std::any& v) {
  if (const auto* s = std::any_cast<std::string>(&v)) return *s;
  if (const auto* b = std::any_cast<corekit::Bytes>(&v)) return "b:" + b->str();
  if (const auto* page = std::any_cast<PrjHttpUtils::HtmlPage>(&v)) return "page:" + page->html;
  if (const auto* sv = std::any_cast<wrapper::SuperValue>(&v)) return sv->AsJSONBytesEx(false, false);
  if (std::any_cast<corekit::ObjectPtr>(&v)) return "obj";
  return v.has_value() ? "?" : "nil";
}

// DispatchData of data whose text holds "bad" fails with "bad data".
struct DispatchCap : IDispatchData {
  corekit::Error DispatchData(const std::string& topic, const std::any& sender, const std::any& data,
                              const std::any& tag) override {
    Calls().Add("dispatch:" + topic + ":" + DataText(sender) + ":" + DataText(data) + ":" + DataText(tag));
    return DataText(data).find("bad") != std::string::npos ? corekit::NewError("bad data") : corekit::Error();
  }
};

struct KVsCap : ISendKVs {
  corekit::Error SendKVs(const std::string& topic, const corekit::Args& values) override {
    Calls().Add("kvs:" + topic + ":" + std::to_string(values.size()) + ":" + DataText(values.at(0)));
    return {};
  }
};

struct PubCap : subpub::IPub, subpub::ISub, subpub::IUnsub {
  int64_t Pub(const std::string& topic, int64_t max, const corekit::Args& args) override {
    Calls().Add("pub:" + topic + ":" + std::to_string(max) + ":" + DataText(args.empty() ? std::any() : args[0]));
    return 7;
  }
  void Sub(const std::string& id, const std::string& topic, subpub::SubCallback) override {
    Calls().Add("sub:" + id + ":" + topic);
  }
  bool Unsub(const std::string& id, const std::string& topic) override {
    Calls().Add("unsub:" + id + ":" + topic);
    return true;
  }
};

struct MapCap : IPlgMap, ISyncMap {
  std::pair<std::any, corekit::Error> GetValue(const std::string& key) override { return {"v:" + key, {}}; }
  std::pair<bool, corekit::Error> RemoveValue(const std::string&) override { return {true, {}}; }
  corekit::Error SetValue(const std::string& key, const std::any&) override { return corekit::NewError("set:" + key); }
  std::pair<std::any, bool> LoadOrStore(const std::any&, const std::any& value) override { return {value, false}; }
  std::pair<std::any, bool> RemoveAndGet(const std::any& key) override { return {key, true}; }
};

struct PickCap : IPickOne {
  void GradeOne(const std::any&, int64_t grade, const corekit::Args&) override {
    Calls().Add("grade:" + std::to_string(grade));
  }
  std::any PickOne(const corekit::Args&) override { return std::string("picked"); }
  void ReleaseOne(const std::any&, const corekit::Args&) override { Calls().Add("releaseone"); }
};

// Reports release through IPlugUtils once its flag is set.
struct UtilsCap : IPlugUtils {
  std::string GetPluginID() const override { return ""; }
  int64_t GetReleaseFlag() const override { return gone.load(); }
  std::atomic<int64_t> gone{0};
};

struct SVRequestCap : wrapper::ISVRequest {
  void RequestSV(const wrapper::SuperValue&, const wrapper::SuperValue& resp) override {
    wrapper::SuperValue r = resp;
    r.SetKeyValue("code", 0);
  }
};

// Exposes a synchronous centre of its own.
struct CentreCap : IGetSubscriber {
  std::shared_ptr<utils::SubscribeCenter> GetSubscriber() override { return centre; }
  utils::SubscribeCenterPtr centre = utils::NewSubscribeCenter();
};

struct SubscribeExCap : utils::ISubscribeEx {
  std::pair<std::string, corekit::Error> SubscribeChannelEx(const std::string& channel, std::any,
                                                            utils::SubscribeCallBack) override {
    return {"ex:" + channel, corekit::NewError("ex error")};
  }
};

// A channel subscriber that notes what it receives.
inline utils::SubscribeCallBack NoteDelivery(const std::string& who) {
  return [who](const std::any& sender, const std::string& channel, const std::any&, const std::any& data,
               const std::any& tag, bool&) {
    Calls().Add(who + ":" + channel + ":" + DataText(sender) + ":" + DataText(data) + ":" + DataText(tag));
    return true;
  };
}

template <class... Caps>
struct Target : PlgBase, Caps... {};

inline void RegisterCapPlugs() {
  static const bool once = [] {
    auto reg = [](const std::string& name, auto make) {
      factory::RegisterCreateFunc(name, [make](const corekit::Args&) {
        return std::pair{std::any(corekit::ObjectPtr(make())), corekit::Error()};
      });
    };
    reg("cap.none", [] { return std::make_shared<Target<>>(); });
    reg("cap.dispatch", [] { return std::make_shared<Target<DispatchCap>>(); });
    reg("cap.kvs", [] { return std::make_shared<Target<KVsCap>>(); });
    reg("cap.both", [] { return std::make_shared<Target<KVsCap, DispatchCap>>(); });
    reg("cap.pub", [] { return std::make_shared<Target<PubCap>>(); });
    reg("cap.map", [] { return std::make_shared<Target<MapCap, PickCap>>(); });
    reg("cap.utils", [] { return std::make_shared<Target<UtilsCap, DispatchCap>>(); });
    reg("cap.svreq", [] { return std::make_shared<Target<SVRequestCap>>(); });
    reg("cap.centre", [] { return std::make_shared<Target<CentreCap>>(); });
    reg("cap.kvscentre", [] { return std::make_shared<Target<KVsCap, CentreCap>>(); });
    reg("cap.subex", [] { return std::make_shared<Target<SubscribeExCap, CentreCap>>(); });
    return true;
  }();
  (void)once;
}

class HandleTest : public RegistryTest {
 protected:
  void SetUp() override {
    RegisterCapPlugs();
    RegistryTest::SetUp();
  }
  // Loads a plugin of the type under the id and returns it.
  corekit::ObjectPtr Load(const std::string& id, const std::string& type) {
    PlgCheckReloadFromJSONStr(R"({"id":")" + id + R"(","type":")" + type + R"("})");
    Calls().Take();
    return FindPlug(id);
  }
};

}  // namespace plgbase::testing
