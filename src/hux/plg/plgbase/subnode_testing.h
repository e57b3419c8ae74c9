// Test helpers of the publisher and subscriber nodes: "subnode." object
// types over real exact-topic hubs, shared by name through a counted
// reference store.
//   "subnode.hub"       a hub (Sub/Unsub/Pub), no CheckStart
//   "subnode.starthub"  the same with CheckStart, which publishes (2) on "evt"
//   "subnode.quiet"     an object offering nothing
//   "subnode.plain"     a hub handed out without a counted reference
// The setting "hub" names the shared hub.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "corekit/capabilities.h"
#include "corekit/conn_ref_storage.h"
#include "corekit/factory/factory.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subchannel.h"

namespace plgbase::testing {

struct StartHub : subpub::Subchannel, corekit::CheckEngineStarter {
  corekit::Error CheckStart() override {
    Pub("evt", 0, corekit::MakeArgs(2));
    return {};
  }
};

struct QuietObject : corekit::Object {};

class TestHubs {
 public:
  // The hub of the name, made on first use; it stays here after its last
  // reference went.
  std::shared_ptr<subpub::Subchannel> Hub(const std::string& kind, const std::string& name) {
    std::lock_guard lock(mu_);
    auto& hub = hubs_[kind + "/" + name];
    if (!hub) hub = kind == "starthub" ? std::make_shared<StartHub>() : std::make_shared<subpub::Subchannel>();
    return hub;
  }
  // "connstr:<kind>/<name>\nref:<n>\n\n" for each held reference.
  std::string Refs() { return store_.GetStatus({}); }
  corekit::ObjectInnerRefPtr Ref(const std::string& key) { return store_.CheckGetRef(key); }

 private:
  std::mutex mu_;
  std::map<std::string, std::shared_ptr<subpub::Subchannel>> hubs_;
  corekit::ConnectObjectRefStorage store_{[this](const std::string& key) -> std::any {
    if (key.starts_with("quiet/")) return corekit::ObjectPtr(std::make_shared<QuietObject>());
    const size_t slash = key.find('/');
    return corekit::ObjectPtr(Hub(key.substr(0, slash), key.substr(slash + 1)));
  }};
};

inline TestHubs& Hubs() {
  static TestHubs hubs;
  return hubs;
}

// A step or message text without its leading "[yyyy-mm-dd hh:mi:ss]".
inline std::string Untimed(const std::string& text) {
  if (text.size() < 21 || text[0] != '[' || text[20] != ']') return "untimed:" + text;
  return text.substr(21);
}

inline void RegisterTestSubnodes() {
  static const bool once = [] {
    for (std::string kind : {"hub", "starthub", "quiet"}) {
      factory::RegisterCreateFunc("subnode." + kind, [kind](const corekit::Args& args) {
        const auto& settings = std::any_cast<const corekit::StrMap&>(args.at(0));
        corekit::ObjectPtr ref = Hubs().Ref(kind + "/" + settings.StringByName("hub", ""));
        return std::pair{std::any(ref), corekit::Error()};
      });
    }
    factory::RegisterCreateFunc("subnode.plain", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<subpub::Subchannel>())), corekit::Error()};
    });
    return true;
  }();
  (void)once;
}

}  // namespace plgbase::testing
