/*
 * Keeps two process-wide lists, one of loads and one of load warnings, and renders the first as
 * rows for a page. A load pushes its record while it is still starting, and Ended later changes
 * that same shared record, so a row built afterwards shows the outcome without a second entry. The
 * visibility switch is read when rows are built and leaves the stored records unchanged.
 */
#include "hux/plg/plgbase/change_history.h"

#include <atomic>

#include "corekit/clip_text.h"
#include "corekit/format.h"
#include "corekit/immortal.h"
#include "corekit/time_text.h"
#include "hux/goutils/utils/secret_text.h"
#include "hux/plg/plgbase/secret_mask.h"

namespace plgbase {
namespace {

std::atomic<bool>& ConfVisible() {
  static std::atomic<bool> on{true};
  return on;
}

std::shared_ptr<utils::SyncCycleList> NewHistory() {
  auto list = utils::NewSyncCycleList();
  list->ConfigMaxSize(1024);
  return list;
}

// The pointer form of any_cast gives null on another type instead of throwing, so an empty or
// foreign entry is skipped by the caller.
const PlugConfRec* RecOf(const corekit::Args& values) {
  const auto* p = values.empty() ? nullptr : std::any_cast<corekit::ObjectPtr>(&values[0]);
  return p ? dynamic_cast<const PlugConfRec*>(p->get()) : nullptr;
}

}  // namespace

const std::shared_ptr<utils::SyncCycleList>& PlgChangedList() {
  static const std::shared_ptr<utils::SyncCycleList>& list =
      corekit::Immortal<std::shared_ptr<utils::SyncCycleList>>(NewHistory());
  return list;
}

const std::shared_ptr<utils::SyncCycleList>& PlgLoadWarningList() {
  static const std::shared_ptr<utils::SyncCycleList>& list =
      corekit::Immortal<std::shared_ptr<utils::SyncCycleList>>(NewHistory());
  return list;
}

// Flag and error change under one lock, so State cannot return a finished load without its error.
void PlugConfRec::Ended(corekit::Error err) {
  std::lock_guard lock(mu_);
  starting_ = false;
  err_ = std::move(err);
}

std::pair<bool, corekit::Error> PlugConfRec::State() const {
  std::lock_guard lock(mu_);
  return {starting_, err_};
}

void SetPlgConfVisible(bool on) { ConfVisible().store(on); }
bool PlgConfVisible() { return ConfVisible().load(); }

int64_t GetPlgChangedData(wrapper::SuperValue& arr, std::string_view search) {
  int64_t n = 0;
  // Read once before the walk, so a switch flipped meanwhile does not mix shown and hidden rows in
  // one answer.
  const bool visible = PlgConfVisible();
  PlgChangedList()->Range([&](const corekit::Args& values) {
    const PlugConfRec* rec = RecOf(values);
    if (rec == nullptr) return true;
    if (!search.empty() && rec->id.find(search) == std::string::npos &&
        rec->confstr.find(search) == std::string::npos) {
      return true;
    }
    // Counts matches, not places in the list: if only the third and seventh records match, they
    // get "sn" 1 and 2.
    n++;
    wrapper::SuperValue row = arr.AppendObject();
    row.SetKeyValues("sn", n, "id", rec->id, "type", rec->plugtype, "t", corekit::DateTimeString(rec->t.Local()),
                     "conf", visible ? rec->confstr : std::string("****"));
    // Failures quote the settings and URLs they were given.
    auto [starting, err] = rec->State();
    if (starting) {
      row.SetKeyValue("err", GoingOnText(rec->id, rec->plugtype));
    } else if (err) {
      row.SetKeyValue("err", utils::MaskSecretText(corekit::ClipText(err.Error())));
    }
    return true;
  });
  return n;
}

void PushPlugConfRec(std::shared_ptr<PlugConfRec> rec) {
  PlgChangedList()->Push(corekit::MakeArgs(corekit::ObjectPtr(std::move(rec))));
}

bool IsCloseType(const std::string& type) { return type.empty() || type == "NONE"; }

std::string GoingOnText(const std::string& id, const std::string& type) {
  return corekit::Sprintf(IsCloseType(type) ? "[%s]插件关闭中" : "[%s]插件启动中", id);
}

void PushPlugLoadWarning(const wrapper::SuperValue& def) {
  // Masking works on the whole definition before the text is clipped, so the cut cannot split a
  // value ahead of the masking.
  PlgLoadWarningList()->Push(corekit::MakeArgs(corekit::Sprintf(
      "[%s]加载插件出现异常:%s", corekit::NowString(), corekit::ClipText(MaskSecrets(def).AsJSONBytes(false)))));
}

}  // namespace plgbase
