/*
 * Keeps plugin objects in entries of a process-wide group and hands them out as shared references.
 * A lookup casts the group's value to an entry and copies the object pointer under the entry's own
 * lock, so no lock is held while the plugin is used. An atomic counter follows the objects wrapped
 * by CountedPlug.
 */
#include "hux/plg/plgbase/registry.h"

#include <utility>
#include <vector>

#include "corekit/immortal.h"

namespace plgbase {
namespace {

std::atomic<int32_t>& AliveCount() {
  static std::atomic<int32_t> n{0};
  return n;
}

PlugEntryPtr EntryOf(const std::any& v) {
  // The cast matches the exact stored type, so a value must be put in the group as a
  // corekit::ObjectPtr. Anything else gives null and counts as no entry.
  const auto* p = std::any_cast<corekit::ObjectPtr>(&v);
  return p ? std::dynamic_pointer_cast<PlugEntry>(*p) : nullptr;
}

}  // namespace

corekit::ObjectPtr PlugEntry::Plug() const {
  std::lock_guard lock(mu_);
  return plug_;
}

std::string PlugEntry::PlugType() const {
  std::lock_guard lock(mu_);
  return type_;
}

void PlugEntry::Publish(corekit::ObjectPtr obj, std::string type) {
  // Declared outside the locked block because a plugin's destructor may look up this same entry,
  // and mu_ is not recursive.
  corekit::ObjectPtr old;
  {
    std::lock_guard lock(mu_);
    old = std::exchange(plug_, std::move(obj));
    type_ = std::move(type);
  }
  // old may be the last reference: destroyed outside the lock.
}

const utils::GSyncMapGroupPtr& PlugsGroup() {
  static const utils::GSyncMapGroupPtr& group =
      corekit::Immortal<utils::GSyncMapGroupPtr>(utils::CheckGetObjGroup(std::string("plugs")));
  return group;
}

corekit::ObjectPtr FindPlug(const std::string& id) {
  auto [v, found] = PlugsGroup()->Load(id);
  PlugEntryPtr e = found ? EntryOf(v) : nullptr;
  return e ? e->Plug() : nullptr;
}

std::string FindPlugType(const std::string& id) {
  auto [v, found] = PlugsGroup()->Load(id);
  PlugEntryPtr e = found ? EntryOf(v) : nullptr;
  return e ? e->PlugType() : std::string();
}

void RangePlugs(const PlugVisitor& visit) {
  for (const std::any& v : PlugsGroup()->List()) {
    PlugEntryPtr e = EntryOf(v);
    if (!e) continue;
    // This reference keeps the plugin alive during the visit, even if the entry is given another
    // object meanwhile.
    corekit::ObjectPtr obj = e->Plug();
    if (obj && !visit(e->GetId(), e->PlugType(), obj)) return;
  }
}

int64_t PlugEntryCount() { return PlugsGroup()->Count(); }

int32_t PlugAliveCount() { return AliveCount().load(); }

corekit::ObjectPtr CountedPlug(corekit::ObjectPtr obj) {
  if (!obj) return obj;
  AliveCount().fetch_add(1);
  // Taken before the move below, which leaves obj empty.
  corekit::Object* raw = obj.get();
  // The new pointer has a reference count of its own, and its deleter owns the original. The
  // original is let go first, then the count drops.
  return corekit::ObjectPtr(raw, [held = std::move(obj)](corekit::Object*) mutable {
    held.reset();
    AliveCount().fetch_sub(1);
  });
}

}  // namespace plgbase
