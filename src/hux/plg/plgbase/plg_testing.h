// Test helpers of the plugin host: plugin types that note every call, a
// recorder of the registry's events, and a fixture that starts each test
// with an empty registry and empty histories.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "corekit/factory/factory.h"
#include "corekit/subpub/default_hubs.h"
#include "hux/MyProj/wrapper/plugin_interfaces.h"
#include "hux/goutils/utils/capabilities.h"
#include "hux/plg/plgbase/change_history.h"
#include "hux/plg/plgbase/interfaces.h"
#include "hux/plg/plgbase/plg_log.h"
#include "hux/plg/plgbase/plug_load.h"
#include "hux/plg/plgbase/registry.h"

namespace plgbase::testing {

// Lines noted by test plugins and event recorders, in call order.
class CallLog {
 public:
  void Add(std::string line) {
    std::lock_guard lock(mu_);
    lines_.push_back(std::move(line));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

inline CallLog& Calls() {
  static CallLog log;
  return log;
}

// Configured through ReloadConf: {"fail": text} fails with the text,
// {"same": 1} answers UnChangedErr, {"throw": 1} raises a failure.
class RecPlug : public corekit::Object,
                public IPlugin_SetID,
                public IPlugin_GetPlugID,
                public utils::IOnCreate,
                public wrapper::IReloadConf,
                public corekit::Closer {
 public:
  explicit RecPlug(std::string tag) : tag_(std::move(tag)) {}
  void SetPlugID(const std::string& id) override {
    id_ = id;
    Calls().Add(tag_ + ":setid:" + id);
  }
  std::string GetPlugID() const override { return id_; }
  void OnCreate() override { Calls().Add(tag_ + ":oncreate"); }
  corekit::Error ReloadConf(const wrapper::SuperValue& conf) override {
    Calls().Add(tag_ + ":conf:" + (conf ? conf.AsJSONBytesEx(false, false) : std::string("none")));
    if (conf.AsInt64("throw", 0) == 1) throw std::runtime_error("conf blew up");
    if (conf.AsInt64("same", 0) == 1) return utils::UnChangedErr();
    std::string fail = conf.StringByName("fail", "");
    if (!fail.empty()) return corekit::NewError(fail);
    return {};
  }
  corekit::Error Close() override {
    closed = true;
    Calls().Add(tag_ + ":close");
    return {};
  }
  bool closed = false;

 private:
  std::string tag_;
  std::string id_;
};

// Takes the configure and release notices.
class NotifyPlug : public corekit::Object, public utils::IObjectNotify, public corekit::Closer {
 public:
  std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                     const std::any& data) override {
    const bool fromEntry = dynamic_cast<utils::ObjPojo*>(corekit::ObjectOf(sender)) != nullptr;
    Calls().Add("notify:" + std::to_string(event) + (fromEntry ? ":entry" : "") +
                (data.has_value() ? ":data" : ""));
    return {};
  }
  corekit::Error Close() override {
    Calls().Add("notify:close");
    return {};
  }
};

// The plugin types above, registered once per process.
inline void RegisterTestPlugs() {
  static const bool once = [] {
    for (std::string tag : {"test.a", "test.b"}) {
      factory::RegisterCreateFunc(tag, [tag](const corekit::Args& args) {
        Calls().Add(tag + ":create:" + std::any_cast<std::string>(args.at(0)));
        return std::pair{std::any(corekit::ObjectPtr(std::make_shared<RecPlug>(tag))), corekit::Error()};
      });
    }
    factory::RegisterCreateFunc("test.notify", [](const corekit::Args&) {
      return std::pair{std::any(corekit::ObjectPtr(std::make_shared<NotifyPlug>())), corekit::Error()};
    });
    factory::RegisterCreateFunc("test.failcreate", [](const corekit::Args&) {
      return std::pair{std::any(), corekit::NewError("cannot create")};
    });
    return true;
  }();
  (void)once;
}

// Notes every registry event as "topic(arg,arg,...)": texts as they are,
// objects as their plugin id text, none as "nil".
class EventRecorder {
 public:
  EventRecorder() {
    subpub::DefaultSubscribe()->Sub(id_, "plug/#", [](const std::string&, const std::string& topic,
                                                      const corekit::Args& args) {
      std::string line = topic + "(";
      for (size_t i = 0; i < args.size(); i++) {
        if (i) line += ",";
        if (const auto* s = std::any_cast<std::string>(&args[i])) {
          line += *s;
        } else if (const auto* o = std::any_cast<corekit::ObjectPtr>(&args[i])) {
          line += "obj:" + PlugText(*o);
        } else {
          line += "nil";
        }
      }
      Calls().Add(line + ")");
      return true;
    });
  }
  ~EventRecorder() { subpub::DefaultSubscribe()->Unsub(id_, "plug/#"); }

 private:
  std::string id_ = "test-event-recorder";
};

// Catches the host's log lines as "type:level:text" while it lives.
class LogCapture {
 public:
  LogCapture() {
    old_ = ConfigPlgLogOutput([this](const std::string& type, corekit::LogLevel lvl, const std::string& text) {
      std::lock_guard lock(mu_);
      lines_.push_back(type + ":" + std::to_string(lvl) + ":" + text);
    });
  }
  ~LogCapture() { ConfigPlgLogOutput(old_); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }

 private:
  PlgLogOutputFn old_;
  std::mutex mu_;
  std::vector<std::string> lines_;
};

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTestPlugs();
    DeferPlugs();
    PlgChangedList()->Clear();
    PlgLoadWarningList()->Clear();
    Calls().Take();
  }
  void TearDown() override { DeferPlugs(); }
};

}  // namespace plgbase::testing
