// Capabilities that objects of unknown type may offer, and the probes that
// call them only when offered. An object is a corekit::Object; it offers a
// capability when its class also derives from the interface (probed with
// dynamic_cast). A null object offers nothing. Thread-safe as the probed
// objects are.
#pragma once

#include <any>
#include <cstdint>
#include <string>
#include <utility>

#include "corekit/args.h"
#include "corekit/capabilities.h"
#include "corekit/error.h"
#include "corekit/object.h"

namespace utils {

// "UnChangedErr": what SetConfig or OnObjectNotify return to say that the
// configuration changed nothing; not a failure. One shared value.
const corekit::Error& UnChangedErr();
// True exactly for UnChangedErr() itself, not for another error of that text.
bool ErrIsUnChangedErr(const corekit::Error& err);

class ICallBack {
 public:
  virtual ~ICallBack() = default;
  virtual void CallBack(const std::any& data, const corekit::Error& err) = 0;
};

class ICompareLess {
 public:
  virtual ~ICompareLess() = default;
  // true when this value sorts before other.
  virtual bool CompareLess(const std::any& other) const = 0;
};

class IConfigSet {
 public:
  virtual ~IConfigSet() = default;
  virtual corekit::Error SetConfig(const std::any& conf) = 0;
};

class IGetBuf {
 public:
  virtual ~IGetBuf() = default;
  virtual std::string GetBuf() = 0;
};

// Value requests between plugins; each answering plugin defines its codes.
class IGetValue {
 public:
  virtual ~IGetValue() = default;
  virtual std::any GetValue(int64_t code, const corekit::Args& args) = 0;
};

// Notices from the object's owner, sent with the owner as sender.
inline constexpr int64_t kNotifyRelease = 1;    // data none: the owner drops the object
inline constexpr int64_t kNotifyConfigure = 2;  // data the configuration value

// Actions between plugins; each answering plugin defines its codes.
class IOperaAction {
 public:
  virtual ~IOperaAction() = default;
  virtual corekit::Error OperaAction(int64_t code, const corekit::Args& args) = 0;
};

class IObjectNotify {
 public:
  virtual ~IObjectNotify() = default;
  virtual std::pair<std::any, corekit::Error> OnObjectNotify(const std::any& sender, int64_t event,
                                                             const std::any& data) = 0;
};

class IOnCreate {
 public:
  virtual ~IOnCreate() = default;
  // Called once after the host has created and named the object.
  virtual void OnCreate() = 0;
};

class ISearchVal {
 public:
  virtual ~ISearchVal() = default;
  virtual bool SearchVal(const std::any& search) const = 0;
};

// A block of asynchronous work that supplies its data and hears of its end.
class IASyncTaskBlock {
 public:
  virtual ~IASyncTaskBlock() = default;
  virtual void OnDone(const corekit::Error& err) = 0;
  virtual std::any OnGetData() = 0;
};

// The general close operation: one interface for the whole process, so the
// shared-object store and the toolkit close the same objects.
using ICloser = corekit::Closer;

// The object held by a value (a std::shared_ptr<corekit::Object>), or null.
using corekit::ObjectOf;

// (offered, SetConfig's error).
std::pair<bool, corekit::Error> TrySetConfig(corekit::Object* obj, const std::any& conf);

struct NotifyResult {
  bool offered = false;
  std::any result;
  corekit::Error err;
};
NotifyResult TryObjectNotify(corekit::Object* obj, const std::any& sender, int64_t event, const std::any& data);

// (offered, GetValue's result).
std::pair<bool, std::any> TryGetValue(corekit::Object* obj, int64_t code, const corekit::Args& args);

void TryOnCreate(corekit::Object* obj);
// Close's error is ignored.
void TryClose(corekit::Object* obj);

// SearchVal(search) when the value offers it; true when it does not.
bool TrySearchVal(const std::any& value, const std::any& search);

// (bytes, found): Bytes as they are, text as its bytes, IGetBuf's GetBuf,
// an IASyncTaskBlock's OnGetData probed again; else ("", false).
std::pair<std::string, bool> TryGetBuf(const std::any& value);

// ICallBack: CallBack(data, err), true. Else IASyncTaskBlock: OnDone(err),
// false. Else false.
bool TryCallBack(corekit::Object* obj, const std::any& data, const corekit::Error& err);

}  // namespace utils
