#include "hux/goutils/utils/dispatch.h"

namespace utils {

std::shared_ptr<Dispatch> NewDispatch(std::any id) { return std::make_shared<Dispatch>(std::move(id)); }

void DispatchRegistry::AddListener(std::any listenerID, Listener_CallBack cb) {
  lst.Store(std::move(listenerID), std::move(cb));
}

bool DispatchRegistry::RemoveListener(const std::any& listenerID) { return lst.RemoveEx(listenerID); }

int64_t DispatchRegistry::Dispatch(const std::any& sender, const corekit::Args& args) const {
  int64_t n = 0;
  lst.Range([&](const std::any&, const std::any& value) {
    if (const auto* cb = std::any_cast<Listener_CallBack>(&value); cb && *cb) {
      (*cb)(sender, args);
      ++n;
    }
    return true;
  });
  return n;
}

DispatchList& DefaultDispatchList() {
  static auto* list = new DispatchList();  // lives to the end of the process
  return *list;
}

}  // namespace utils
