#include "corekit/object_inner_ref.h"

#include "corekit/capabilities.h"
#include "corekit/conn_ref_storage.h"
#include "corekit/values.h"

namespace corekit {

Error ObjectInnerRef::CheckStart() {
  std::any obj = GetObject();
  auto* s = dynamic_cast<CheckEngineStarter*>(ObjectOf(obj));
  return s ? s->CheckStart() : ErrUnsupported;
}

std::pair<std::any, Error> ObjectInnerRef::ExecuteAction(int64_t action, const Args& args) {
  std::any obj = GetObject();
  auto* e = dynamic_cast<ActionExecutor*>(ObjectOf(obj));
  if (!e) return {std::any(), ErrUnsupported};
  return e->ExecuteAction(action, args);
}

std::any ObjectInnerRef::GetObject() const {
  std::lock_guard lock(mu);
  return inner;
}

std::string ObjectInnerRef::GetStatus(const Args& args) {
  std::any obj = GetObject();
  auto* g = dynamic_cast<StatuGetter*>(ObjectOf(obj));
  return g ? g->GetStatus(args) : std::string();
}

int64_t ObjectInnerRef::ReleaseRef() { return owner->Release(*this); }

std::any ObjectInnerRef::TakeInner() {
  std::lock_guard lock(mu);
  std::any out = std::move(inner);
  inner.reset();
  return out;
}

}  // namespace corekit
