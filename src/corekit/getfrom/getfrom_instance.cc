#include "corekit/getfrom/getfrom_instance.h"

#include <mutex>

#include "corekit/capabilities.h"
#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/object_inner_ref.h"
#include "corekit/text_split.h"

namespace getfrom {

GetFromInstance::~GetFromInstance() { Close(); }

void GetFromInstance::closeInner() {
  corekit::Object* o = corekit::ObjectOf(obj);
  if (auto* ref = dynamic_cast<corekit::ObjectInnerRef*>(o)) {
    ref->ReleaseRef();
  } else if (auto* c = dynamic_cast<corekit::Closer*>(o)) {
    c->Close();
  }
  obj.reset();
}

std::tuple<std::string, std::string, bool> GetFromInstance::Update(const std::string& source) {
  std::unique_lock lock(lk);
  if (source == s && fn) return {id, arg, false};
  closeInner();
  s = source;
  id.clear();
  arg.clear();
  fn = nullptr;
  if (!source.empty()) {
    std::tie(id, arg) = corekit::Split2Str(source, "://");
    fn = GetFunc(id);
    auto [made, err] = factory::CreateInstance("getfrom.instance." + id, corekit::MakeArgs(arg));
    if (!err) obj = std::move(made);
  }
  return {id, arg, true};
}

void GetFromInstance::Close() {
  std::unique_lock lock(lk);
  closeInner();
  id.clear();
  arg.clear();
  fn = nullptr;
}

bool GetFromInstance::Valid() {
  std::shared_lock lock(lk);
  return fn != nullptr;
}

std::string GetFromInstance::GetS() {
  std::shared_lock lock(lk);
  return s;
}

std::pair<std::string, std::string> GetFromInstance::GetConf() {
  std::shared_lock lock(lk);
  return {id, arg};
}

std::pair<std::string, corekit::Error> GetFromInstance::Fetch(corekit::Args args) {
  if (obj.has_value()) args.insert(args.begin(), obj);
  return fn ? fn(args) : getfrom::GetFrom(id, args);
}

std::pair<std::string, corekit::Error> GetFromInstance::GetFromArg(const std::any& v) {
  std::shared_lock lock(lk);
  return Fetch({v});
}

std::pair<std::string, corekit::Error> GetFromInstance::GetFrom() {
  std::shared_lock lock(lk);
  return Fetch({arg});
}

std::pair<std::string, corekit::Error> GetFromInstance::GetFromS(std::string_view source) {
  auto [scheme, rest] = corekit::Split2Str(source, "://");
  std::shared_lock lock(lk);
  if (scheme != id) return {"", corekit::Errorf("invalid %s!=%s", scheme, id)};
  return Fetch({rest});
}

std::pair<std::string, corekit::Error> GetFromInstance::GetFromArgs(const corekit::Args& values) {
  std::shared_lock lock(lk);
  return Fetch(values);
}

std::shared_ptr<GetFromInstance> NewGetFromInstance() { return std::make_shared<GetFromInstance>(); }

}  // namespace getfrom
