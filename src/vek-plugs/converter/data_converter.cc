/*
 * Turns a configuration's "type" into a ready converter: the factory makes the object, a cast
 * finds its DataConverter side, and the whole map is applied before the caller gets it.
 */
#include "vek-plugs/converter/data_converter.h"

#include "corekit/factory/factory.h"
#include "corekit/object.h"
#include "corekit/values.h"

namespace converter {

const corekit::Error& ErrUnkownType = corekit::NewProcessError("unkown type");

std::pair<std::string, corekit::Error> nullInputBuf(std::string_view chunk) { return {std::string(chunk), {}}; }

std::pair<std::shared_ptr<DataConverter>, corekit::Error> CreateDataConverterEx(const corekit::StrMap& conf) {
  std::string type = conf.StringByName("type", "");
  if (type.empty()) return {nullptr, ErrUnkownType};
  auto [made, err] = factory::CreateInstance("converter." + type);
  if (err) return {nullptr, err};
  corekit::ObjectPtr obj;
  // If the factory returned something other than an ObjectPtr, obj stays null, the cast gives null
  // and the result is ErrUnsupported.
  if (const auto* p = std::any_cast<corekit::ObjectPtr>(&made)) obj = *p;
  auto c = std::dynamic_pointer_cast<DataConverter>(obj);
  if (!c) {
    TryClose(obj.get());
    return {nullptr, corekit::ErrUnsupported};
  }
  c->UpdateConf(conf);
  return {c, {}};
}

}  // namespace converter
