/*
 * Holds the parts of SyncInstance that need no template: the shared error and the release of a
 * held object.
 */
#include "pkg/vekcomm/sync_instance.h"

#include "corekit/object_inner_ref.h"
#include "hux/goutils/utils/capabilities.h"

namespace vekcomm {

const corekit::Error& ErrInstanceInvalid() {
  static const corekit::Error& err = corekit::NewProcessError("实例无效");
  return err;
}

void ReleaseInstanceObject(const std::any& obj) {
  corekit::Object* o = corekit::ObjectOf(obj);
  // A shared reference gives back one count only, as other holders may remain.
  if (auto* ref = dynamic_cast<corekit::ObjectInnerRef*>(o)) {
    ref->ReleaseRef();
  } else {
    utils::TryClose(o);
  }
}

}  // namespace vekcomm
