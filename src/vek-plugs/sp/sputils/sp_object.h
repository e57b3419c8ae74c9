// The contract every stream object follows: "sp."+conntype type names made
// by the process factory, one shared object per canonical connection key
// (held by users as a counted corekit::ObjectInnerRef), and the topics and
// event codes the objects publish on their local hubs. Objects offer
// subpub::ISub and IUnsub, mostly IPub, and, probed at the call,
// corekit::CheckEngineStarter, StatuGetter, ActionExecutor, Closer and the
// capabilities below.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "corekit/conn_ref_storage.h"
#include "corekit/error.h"
#include "corekit/object_inner_ref.h"
#include "corekit/strmap.h"

namespace sputils {

// Topics of an object's local hub besides the remote topic names.
extern const char* const kTopicData;       // "DATA"
extern const char* const kTopicNotify;     // "evt/notify"
extern const char* const kTopicNotifyExt;  // "evt/notifyext"
extern const char* const kTopicExchange;   // "evt/exchange"

// The first argument of every message an object publishes.
enum SpMsgCode : int64_t {
  kMsgData = 0,
  kMsgValue = 1,
  kMsgConnected = 2,
  kMsgDisconnected = 3,
  kMsgConnectFail = 4,
  kMsgStarted = 5,
  kMsgListening = 6,
  kMsgFail = 7,
  kMsgRecvEnded = 8,
  kMsgWritten = 9,
  kMsgExchange = 10,
  kMsgRunsUsedUp = 13,
};

// Publish option: the value a publisher handle appends to every Pub
// (code 0); none appends nothing.
class ArgsConverter {
 public:
  virtual ~ArgsConverter() = default;
  virtual std::any ConvertArgs(int64_t code, const corekit::StrMap& conf) = 0;
};

// Blocks until the threads and loops the object's CheckStart began have
// ended (after Close).
class DoneWaiter {
 public:
  virtual ~DoneWaiter() = default;
  virtual void WaitDone() = 0;
};

// The text of the connection the object made last ("" before the first).
class ConnStringGetter {
 public:
  virtual ~ConnStringGetter() = default;
  virtual std::string GetConnString() = 0;
};

// Told by the handles which plugin binds the object: the owner's id under
// the handle's session id, until the handle lets go. For objects that name
// their users (in their log lines).
class UserListener {
 public:
  virtual ~UserListener() = default;
  virtual void UserBound(const std::string& sid, const std::string& owner) = 0;
  virtual void UserGone(const std::string& sid) = 0;
};

// Connection map -> canonical connection key text, and which keys of a
// map the text takes (those are the type's own, never unknown).
struct ConnKeyFunc {
  std::function<std::string(const corekit::StrMap& conf)> encode;
  std::function<bool(const std::string& key)> takes;
  std::string operator()(const corekit::StrMap& conf) const { return encode(conf); }
};

// The listed keys present, in list order, URL-form escaped.
ConnKeyFunc ListedKeys(corekit::StrMap::KeyList keys);
// Every key, ascending.
ConnKeyFunc WholeMap();
// The named keys and those beginning with one of the prefixes, ascending
// by escaped key.
ConnKeyFunc FilteredMap(std::vector<std::string> names, std::vector<std::string> prefixes);

// Registers one creation function under every name, each declaring the
// keys of its texts (plgbase::DeclareNodeKeys) (aliases share one
// storage, so equal keys give one object whatever name made them). The
// function takes a corekit::StrMap (or a pointer to one) first and returns
// the key's reference with one more user; "无效的参数" otherwise. newfunc
// builds the object from the key text alone. The first failed
// registration's error is returned; the other names are still tried.
corekit::Error RegisterSpType(const std::vector<std::string>& names, const std::vector<std::string>& textKeys,
                              ConnKeyFunc key, corekit::NewConnectObjectFunc newfunc);

// Creates "sp."+conntype with conf as the only argument. Factory errors
// come back unchanged; a result that is no reference fails with
// "<type>不是corekit.ObjectInnerRef对象". The caller releases the
// reference once.
std::pair<corekit::ObjectInnerRefPtr, corekit::Error> CheckCreateSPObjRef(const corekit::StrMap& conf);

// Whether the key is part of the registered type's connection key; false
// for a type never registered.
bool TypeTakesKey(const std::string& type, const std::string& key);

}  // namespace sputils
