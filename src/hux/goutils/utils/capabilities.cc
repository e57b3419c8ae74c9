#include "hux/goutils/utils/capabilities.h"

#include "corekit/bytes.h"

namespace utils {

const corekit::Error& UnChangedErr() {
  static const corekit::Error& err = corekit::NewProcessError("UnChangedErr");
  return err;
}

bool ErrIsUnChangedErr(const corekit::Error& err) { return err && err == UnChangedErr(); }

std::pair<bool, corekit::Error> TrySetConfig(corekit::Object* obj, const std::any& conf) {
  auto* c = dynamic_cast<IConfigSet*>(obj);
  if (c == nullptr) return {false, corekit::Error()};
  return {true, c->SetConfig(conf)};
}

NotifyResult TryObjectNotify(corekit::Object* obj, const std::any& sender, int64_t event, const std::any& data) {
  auto* n = dynamic_cast<IObjectNotify*>(obj);
  if (n == nullptr) return NotifyResult{};
  auto [result, err] = n->OnObjectNotify(sender, event, data);
  return NotifyResult{true, std::move(result), std::move(err)};
}

std::pair<bool, std::any> TryGetValue(corekit::Object* obj, int64_t code, const corekit::Args& args) {
  auto* g = dynamic_cast<IGetValue*>(obj);
  if (g == nullptr) return {false, std::any()};
  return {true, g->GetValue(code, args)};
}

void TryOnCreate(corekit::Object* obj) {
  if (auto* c = dynamic_cast<IOnCreate*>(obj)) c->OnCreate();
}

void TryClose(corekit::Object* obj) {
  if (auto* c = dynamic_cast<ICloser*>(obj)) c->Close();
}

bool TrySearchVal(const std::any& value, const std::any& search) {
  const auto* s = dynamic_cast<const ISearchVal*>(ObjectOf(value));
  return s == nullptr || s->SearchVal(search);
}

std::pair<std::string, bool> TryGetBuf(const std::any& value) {
  if (const auto* b = std::any_cast<corekit::Bytes>(&value)) return {b->str(), true};
  if (const auto* s = std::any_cast<std::string>(&value)) return {*s, true};
  corekit::Object* obj = ObjectOf(value);
  if (auto* g = dynamic_cast<IGetBuf*>(obj)) return {g->GetBuf(), true};
  if (auto* t = dynamic_cast<IASyncTaskBlock*>(obj)) return TryGetBuf(t->OnGetData());
  return {std::string(), false};
}

bool TryCallBack(corekit::Object* obj, const std::any& data, const corekit::Error& err) {
  if (auto* c = dynamic_cast<ICallBack*>(obj)) {
    c->CallBack(data, err);
    return true;
  }
  if (auto* t = dynamic_cast<IASyncTaskBlock*>(obj)) t->OnDone(err);
  return false;
}

}  // namespace utils
