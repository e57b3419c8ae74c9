// ObjectInnerRef: the shared handle of one object kept by a
// ConnectObjectRefStorage under its canonical connection key. Made only by
// the storage; held as std::shared_ptr (also inside std::any as an
// ObjectPtr). Thread-safe. Each user releases exactly once; a reference
// whose last user has released it must not be used again.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace corekit {

class ConnectObjectRefStorage;

class ObjectInnerRef : public Object {
 public:
  ObjectInnerRef(const ObjectInnerRef&) = delete;
  ObjectInnerRef& operator=(const ObjectInnerRef&) = delete;

  // The object's CheckStart, or ErrUnsupported.
  Error CheckStart();
  // The object's ExecuteAction results, or (none, ErrUnsupported).
  std::pair<std::any, Error> ExecuteAction(int64_t action, const Args& args);
  // The shared object; none after the last release.
  std::any GetObject() const;
  // The object's GetStatus text, or "".
  std::string GetStatus(const Args& args);
  // Drops one user: 1 when this call removed the entry (the object then
  // closes on a thread of its own), else 0.
  int64_t ReleaseRef();

  const std::string& ConnStr() const { return connstr; }
  int32_t RefCount() const { return refN.load(); }

 private:
  friend class ConnectObjectRefStorage;
  ObjectInnerRef(ConnectObjectRefStorage* owner, std::string connstr, std::any inner)
      : owner(owner), connstr(std::move(connstr)), inner(std::move(inner)) {}

  // Takes the object out; none when it was taken already.
  std::any TakeInner();

  std::atomic<int32_t> refN{0};
  ConnectObjectRefStorage* const owner;  // outlives its references
  const std::string connstr;
  mutable std::mutex mu;
  std::any inner;  // guarded by mu
};

using ObjectInnerRefPtr = std::shared_ptr<ObjectInnerRef>;

}  // namespace corekit
