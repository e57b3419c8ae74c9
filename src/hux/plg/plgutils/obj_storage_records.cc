#include "hux/plg/plgutils/obj_storage_records.h"

#include "corekit/clock.h"

namespace plgutils {

ObjStorageSession::ObjStorageSession(std::string id, std::shared_ptr<std::atomic<int32_t>> counter)
    : SessionId(std::move(id)), counter_(std::move(counter)) {
  counter_->fetch_add(1);
}

ObjStorageSession::~ObjStorageSession() { counter_->fetch_sub(1); }

ObjStorageSession::Fields ObjStorageSession::Get() const {
  std::lock_guard lock(mu_);
  return f_;
}

void ObjStorageSession::Set(Fields f) {
  std::lock_guard lock(mu_);
  f_ = std::move(f);
}

std::string ObjStorageSession::ObjectID() const {
  std::lock_guard lock(mu_);
  return f_.ObjectID;
}

void ObjStorageSession::SetObjectID(std::string id) {
  std::lock_guard lock(mu_);
  f_.ObjectID = std::move(id);
}

corekit::Time ObjStorageSession::LastTime() const {
  std::lock_guard lock(mu_);
  return f_.LastTime;
}

void ObjStorageSession::Touch(const corekit::Time& t) {
  std::lock_guard lock(mu_);
  f_.LastTime = t;
}

void ObjStorageSession::SetPingData(std::string data) {
  std::lock_guard lock(mu_);
  f_.PingData = std::move(data);
}

void ObjStoragePojo::ReloadData(const wrapper::SuperValue& entry) {
  std::unique_lock lock(lk);
  State = static_cast<int8_t>(entry.AsInt64("state", 1));
  MatchPartial = entry.StringByName("matchpartial", "");
  Num = entry.AsInt64("num", 1);
  wrapper::SuperValue data = entry.ValueByName("data");
  if (!data) {
    Data = {};
    DataStr.clear();
  } else if (data.IsObject()) {
    Data = data.CloneCache(false);
    DataStr = Data.String();
  } else {
    DataStr = data.String();
    auto [parsed, err] = DataStr.empty() ? std::pair{wrapper::SuperValue(), corekit::Error()}
                                         : wrapper::NewSVFromBuf(DataStr);
    Data = err ? wrapper::SuperValue() : parsed;
  }
}

corekit::Time ObjStoragePojo::GetBlockT() const {
  std::shared_lock lock(lk);
  return BlockT.Sub(corekit::Now()) >= 0 ? BlockT : corekit::Time();
}

wrapper::SuperValue ObjStoragePojo::GetObjectData() const {
  std::shared_lock lock(lk);
  return Data ? Data.CloneCache(false) : wrapper::SuperValue();
}

void debugstepsession::SetStep(std::string step) {
  std::lock_guard lock(mu_);
  debugstep = std::move(step);
}

std::string debugstepsession::Step() const {
  std::lock_guard lock(mu_);
  return debugstep;
}

void debugstepsession::SetRequest(std::string text) {
  std::lock_guard lock(mu_);
  requeststr = std::move(text);
}

std::string debugstepsession::Request() const {
  std::lock_guard lock(mu_);
  return requeststr;
}

}  // namespace plgutils
