// Test helpers of the stream bridge plugins: target plugins that keep what
// they are handed, loading definitions through the registry, status pages
// and message lists, and a fixture with an empty registry, the bridge
// types, the TCP nodes and the test stream objects registered.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "corekit/bytes.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/strmap.h"
#include "corekit/subpub/subpub.h"
#include "corekit/tasks/test_waits.h"
#include "hux/goutils/utils/cycle_list.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_testing.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"
#include "vek-plugs/sp/plugin/register.h"
#include "vek-plugs/sp/plugin/sp_plg_base.h"
#include "vek-plugs/sp/sputils/sp_testing.h"
#include "vek-plugs/sp/tcpnode/register.h"

namespace plugin::testing {

using tasks::Eventually;

// "topic|payload" per call, payloads as text (bytes as they are).
class Taken {
 public:
  void Add(const std::string& topic, const std::any& v) {
    const auto* b = std::any_cast<corekit::Bytes>(&v);
    std::lock_guard lock(mu_);
    lines_.push_back(topic + "|" + (b ? b->str() : corekit::FormatValue(v)));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// "test.sp.pubplug": offers Pub; keeps (topic, only argument).
class PubPlug : public corekit::Object, public subpub::IPub {
 public:
  int64_t Pub(const std::string& topic, int64_t, const corekit::Args& args) override {
    EXPECT_EQ(args.size(), 1u);
    if (!args.empty()) taken.Add(topic, args[0]);
    return 1;
  }
  Taken taken;
};

// "test.sp.sinkplug": offers only DispatchData.
class SinkPlug : public corekit::Object, public plgbase::IDispatchData {
 public:
  corekit::Error DispatchData(const std::string& topic, const std::any&, const std::any& data,
                              const std::any&) override {
    taken.Add(topic, data);
    return {};
  }
  Taken taken;
};

inline void RegisterTestPlugs() {
  static const bool once = [] {
    Register();
    tcpnode::Register();
    sputils::testing::RegisterTestNodes();
    factory::RegisterCreateFunc("test.sp.pubplug", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<PubPlug>())), corekit::Error()};
    });
    factory::RegisterCreateFunc("test.sp.sinkplug", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<SinkPlug>())), corekit::Error()};
    });
    return true;
  }();
  (void)once;
}

// Loads one definition; (the registered plugin as T, the load's error).
template <class T>
std::pair<std::shared_ptr<T>, corekit::Error> Load(const std::string& json) {
  auto res = plgbase::PlgCheckReloadFromJSONStr(json);
  auto [id, err] = wrapper::NewSVFromBuf(json);
  return {std::dynamic_pointer_cast<T>(plgbase::FindPlug(id.StringByName("id", ""))), res.err};
}

// A status page for the URL-form query.
inline std::any Page(SpPlgBase& plug, const std::string& query) {
  corekit::StrMap q;
  q.URLFormDecode(query);
  return plug.DoStatusRequestRequest({q});
}

// The status object (type 99) as JSON text.
inline std::string StatusJSON(SpPlgBase& plug) {
  auto v = std::any_cast<wrapper::SuperValue>(Page(plug, "type=99"));
  return v.AsJSONBytesEx(false, false);
}

// The member of the status object (type 99).
inline std::string StatusMember(SpPlgBase& plug, const std::string& key) {
  return std::any_cast<wrapper::SuperValue>(Page(plug, "type=99")).StringByName(key, "");
}

// The texts of the message list (type 98), oldest first.
inline std::vector<std::string> Messages(SpPlgBase& plug) {
  std::vector<std::string> out;
  auto list = std::any_cast<std::shared_ptr<utils::SyncCycleList>>(Page(plug, "type=98"));
  if (!list) return out;
  list->Range([&](const corekit::Args& values) {
    std::string line;
    for (const auto& v : values) line += corekit::FormatValue(v);
    out.push_back(line);
    return true;
  });
  return out;
}

class BridgeTest : public plgbase::testing::RegistryTest {
 protected:
  void SetUp() override {
    RegistryTest::SetUp();
    RegisterTestPlugs();
  }
};

}  // namespace plugin::testing
