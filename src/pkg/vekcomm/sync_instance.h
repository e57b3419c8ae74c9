// vekcomm::SyncInstance<T>: holds one object made from a configuration
// text and a typed view T of it (a shared handle, such as a Redis
// operator), remakes both only when the text changes, and runs callers'
// callbacks on the view under a reader/writer lock, so a swap never
// happens in the middle of a command.
//
// Thread-safe. Callbacks run under the read lock and may run at the same
// time; UpdateConf and Close wait for them, and a waiting change holds
// back new callbacks. A callback must not call UpdateConf or Close of its
// own holder. GetConf never waits.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "pkg/vekcomm/factories.h"
#include "pkg/vekcomm/writer_first_lock.h"

namespace vekcomm {

// "实例无效": what the Exec family returns for a failure when no object
// was held, so the callback was skipped.
const corekit::Error& ErrInstanceInvalid();

// Finishes a held object: one ReleaseRef of a shared reference, else its
// Close when offered (results ignored).
void ReleaseInstanceObject(const std::any& obj);

template <class T>
class SyncInstance {
 public:
  using CreateFunc = std::function<std::pair<std::any, corekit::Error>(const std::string& conf)>;
  using InitFunc = std::function<T(const std::any& obj)>;
  using FinalFunc = std::function<void(T& view)>;
  struct Options {
    CreateFunc createFunc = DefaultCreateInstanceObjectFunc;
    InitFunc initFunc;
    FinalFunc finalFunc;
  };
  using OptionFunc = std::function<void(Options&)>;

  // Applied in order; a later option overrides an earlier one.
  template <class... O>
  explicit SyncInstance(O&&... opts) {
    (std::forward<O>(opts)(option), ...);
  }
  ~SyncInstance() { Close(); }
  SyncInstance(const SyncInstance&) = delete;
  SyncInstance& operator=(const SyncInstance&) = delete;

  // (changed, creation error). The same text with an object held changes
  // nothing. Otherwise the old object is released before the new one is
  // made; "" leaves the holder empty, and a failed creation keeps the text
  // so that the same text tries again.
  std::pair<bool, corekit::Error> UpdateConf(const std::string& text) {
    std::lock_guard w(lk);
    if (obj.has_value() && text == conf) return {false, {}};
    releaseLocked();
    conf = text;
    if (text.empty()) return {true, {}};
    auto [made, err] = option.createFunc(text);
    if (err) return {true, err};
    obj = std::move(made);
    if (option.initFunc) instance = option.initFunc(obj);
    return {true, {}};
  }

  // Releases the object; the text stays.
  void Close() {
    std::lock_guard w(lk);
    releaseLocked();
  }

  bool Valid() {
    std::shared_lock r(lk);
    return obj.has_value();
  }
  std::any Object() {
    std::shared_lock r(lk);
    return obj;
  }
  // "ERR:Dead Lock" while a change holds or awaits the lock.
  std::string GetConf() {
    if (!lk.try_lock_shared()) return "ERR:Dead Lock";
    std::string c = conf;
    lk.unlock_shared();
    return c;
  }

  // false without calling fn when no object is held.
  bool ExecObj(const std::function<void(const std::any& obj)>& fn) {
    std::shared_lock r(lk);
    if (!obj.has_value()) return false;
    fn(obj);
    return true;
  }

  // The Exec family: fn runs with the view and its result is returned.
  // Without an object fn is skipped, so it never sees a released view.
  void Exec(const std::function<void(T&)>& fn) {
    run(0, [&](T& v) { return fn(v), 0; });
  }
  bool ExecWithBool(const std::function<bool(T&)>& fn) { return run(false, fn); }
  corekit::Error ExecWithError(const std::function<corekit::Error(T&)>& fn) { return run(ErrInstanceInvalid(), fn); }
  // Texts and bytes are both std::string here.
  std::pair<std::string, corekit::Error> ExecWithStrErr(
      const std::function<std::pair<std::string, corekit::Error>(T&)>& fn) {
    return run(std::pair<std::string, corekit::Error>{"", ErrInstanceInvalid()}, fn);
  }
  std::pair<int64_t, corekit::Error> ExecWithI64Err(const std::function<std::pair<int64_t, corekit::Error>(T&)>& fn) {
    return run(std::pair<int64_t, corekit::Error>{0, ErrInstanceInvalid()}, fn);
  }
  std::pair<int64_t, bool> ExecWithI64Bool(const std::function<std::pair<int64_t, bool>(T&)>& fn) {
    return run(std::pair<int64_t, bool>{0, false}, fn);
  }
  int64_t ExecWithI64(const std::function<int64_t(T&)>& fn) { return run(int64_t{0}, fn); }

 private:
  template <class R, class F>
  R run(R skipped, F&& fn) {
    std::shared_lock r(lk);
    if (!obj.has_value()) return skipped;
    return fn(instance);
  }

  // REQUIRES: lk held for writing.
  void releaseLocked() {
    if (!obj.has_value()) return;
    if (option.finalFunc) option.finalFunc(instance);
    ReleaseInstanceObject(obj);
    obj.reset();
    instance = T();
  }

  Options option;
  WriterFirstLock lk;
  std::any obj;      // guarded by lk; empty: not valid
  T instance{};      // guarded by lk
  std::string conf;  // guarded by lk
};

template <class T>
typename SyncInstance<T>::OptionFunc WithCreateFunc(typename SyncInstance<T>::CreateFunc f) {
  return [f = std::move(f)](typename SyncInstance<T>::Options& o) { o.createFunc = f; };
}
template <class T>
typename SyncInstance<T>::OptionFunc WithInitFunc(typename SyncInstance<T>::InitFunc f) {
  return [f = std::move(f)](typename SyncInstance<T>::Options& o) { o.initFunc = f; };
}
template <class T>
typename SyncInstance<T>::OptionFunc WithFinalFunc(typename SyncInstance<T>::FinalFunc f) {
  return [f = std::move(f)](typename SyncInstance<T>::Options& o) { o.finalFunc = f; };
}

}  // namespace vekcomm
