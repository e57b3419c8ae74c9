// The registry's change history (one record per load) and load-warning
// list (one line per failed load), 1024 entries each, oldest dropped
// first. Secret-looking configuration values are masked before they are
// recorded (secret_mask.h), so neither list nor its search shows them.
// Thread-safe: both lists lock themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "corekit/error.h"
#include "corekit/object.h"
#include "corekit/time.h"
#include "hux/MyProj/wrapper/super_value.h"
#include "hux/goutils/utils/cycle_list.h"

namespace plgbase {

// One load, as kept in the change history: starting until it ended.
struct PlugConfRec : corekit::Object {
  corekit::Time t;        // local time when the load began
  std::string id;
  std::string plugtype;   // after the "conf.type" fallback
  std::string confstr;    // the masked "conf" text; empty without "conf"

  // Thread-safe: a load gone on in the background ends on its runner.
  void Ended(corekit::Error err);
  // (still starting, the creation or configuration failure)
  std::pair<bool, corekit::Error> State() const;

 private:
  mutable std::mutex mu_;
  bool starting_ = true;  // guarded by mu_
  corekit::Error err_;    // guarded by mu_
};

// Entries hold one value each: the record as a corekit::ObjectPtr.
const std::shared_ptr<utils::SyncCycleList>& PlgChangedList();
// Entries hold one text each: "[%s]加载插件出现异常:%s".
const std::shared_ptr<utils::SyncCycleList>& PlgLoadWarningList();

// The configuration-visibility switch, initially on; off makes
// GetPlgChangedData show "****" for every configuration.
void SetPlgConfVisible(bool on);
bool PlgConfVisible();

// Appends one object per record whose id or configuration text contains
// the search text (every record for an empty search), oldest first:
// "sn" (from 1), "id", "type", "t", "conf", and "err" when there is one
// (GoingOnText while the load goes on in the background).
// Returns the number appended.
int64_t GetPlgChangedData(wrapper::SuperValue& arr, std::string_view search);

void PushPlugConfRec(std::shared_ptr<PlugConfRec> rec);
// A load of this type closes the plugin ("NONE" or empty).
bool IsCloseType(const std::string& type);
// What a load going on in the background shows: "[id]插件启动中", or
// "[id]插件关闭中" for a close.
std::string GoingOnText(const std::string& id, const std::string& type);
// The definition is masked here.
void PushPlugLoadWarning(const wrapper::SuperValue& def);

}  // namespace plgbase
