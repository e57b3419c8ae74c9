/*
 * Turns a type or class name into a registered factory name, makes the object and, for cell makers
 * and decoders, narrows it to the wanted interface in createAs. The request point helpers work on
 * a finished maker: GetRequestCellBLH asks for the cell first and for its request point second.
 * Failures come back in the pair or as nullopt.
 */
#include "pkg/vekcomm/factories.h"

#include "corekit/factory/factory.h"
#include "corekit/format.h"
#include "corekit/object.h"
#include "hux/goutils/utils/capabilities.h"

namespace vekcomm {

namespace {

template <class I>
std::pair<std::shared_ptr<I>, corekit::Error> createAs(const std::string& prefix, const char* iface,
                                                       const corekit::StrMap& conf) {
  const std::string type = conf.StringByName("type", "");
  if (type.empty()) return {nullptr, corekit::NewError("请指定类型")};
  const std::string name = prefix + type;
  auto [made, err] = factory::CreateInstance(name, corekit::Args{conf});
  if (err) return {nullptr, err};
  const auto* obj = std::any_cast<corekit::ObjectPtr>(&made);
  // A wrong held type, a null object and a missing interface all end as the same null here, and so
  // in the same error.
  I* typed = obj ? dynamic_cast<I*>(obj->get()) : nullptr;
  if (!typed) return {nullptr, corekit::Errorf("%s注册对象不支持%s接口", name, iface)};
  return {std::shared_ptr<I>(*obj, typed), {}};
}

}  // namespace

std::pair<std::shared_ptr<VrsCellMaker>, corekit::Error> CheckGetVrsCellMaker(const corekit::StrMap& conf) {
  return createAs<VrsCellMaker>("cell.", "VrsCellMaker", conf);
}

std::pair<std::shared_ptr<GGADecoder>, corekit::Error> CheckGetGGADecoder(const corekit::StrMap& conf) {
  return createAs<GGADecoder>("ggadecoder.", "GGADecoder", conf);
}

std::pair<std::shared_ptr<GGADecoder>, corekit::Error> CheckGetGGADecoderStr(const std::string& conf) {
  corekit::StrMap m;
  m.URLFormDecode(conf);
  return CheckGetGGADecoder(m);
}

std::optional<CellPoint> GetCellBlhByTryGetValue(VrsCellMaker& maker, int64_t code, double lat, double lng, double h) {
  auto* getter = dynamic_cast<utils::IGetValue*>(&maker);
  if (!getter) return std::nullopt;
  const std::any answer = getter->GetValue(code, corekit::Args{Blh{lat, lng, h}});
  const auto* pair = std::any_cast<corekit::Args>(&answer);
  if (!pair || pair->size() != 2) return std::nullopt;
  const auto* point = std::any_cast<Blh>(&(*pair)[1]);
  if (!point) return std::nullopt;
  return CellPoint{(*pair)[0], (*point)[0], (*point)[1], (*point)[2]};
}

CellPoint GetRequestCellBLH(VrsCellMaker& maker, double lat, double lng, double h) {
  CellPoint c = maker.GetCell(lat, lng, h);
  // Asks with the cell's reference point, not the rover's position, so positions given the same
  // reference point lead to the same request.
  if (auto answer = GetCellBlhByTryGetValue(maker, 1, c.lat, c.lng, c.h)) return *answer;
  return c;
}

std::pair<std::any, corekit::Error> DefaultCreateInstanceObjectFunc(const std::string& conf) {
  corekit::StrMap m;
  m.URLFormDecode(conf);
  // Without a class the name looked up is "instance." alone.
  return factory::CreateInstance("instance." + m.StringByName("class", ""), corekit::Args{m});
}

}  // namespace vekcomm
