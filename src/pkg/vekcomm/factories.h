// Creation of cell makers and GGA decoders by type name from configuration,
// the request point of a cell, and shared objects by class. Thread-safe
// (no state of their own; the factory is).
#pragma once

#include <any>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "corekit/error.h"
#include "corekit/strmap.h"
#include "pkg/vekcomm/contracts.h"

namespace vekcomm {

// "cell." + conf["type"], made with the whole map. Fails with "请指定类型"
// without a type, with the factory's error, or with
// "<name>注册对象不支持VrsCellMaker接口". The maker shares ownership of the
// made object.
std::pair<std::shared_ptr<VrsCellMaker>, corekit::Error> CheckGetVrsCellMaker(const corekit::StrMap& conf);
// The same for "ggadecoder." + type ("...不支持GGADecoder接口"). Every call
// makes a new decoder: one per rover connection.
std::pair<std::shared_ptr<GGADecoder>, corekit::Error> CheckGetGGADecoder(const corekit::StrMap& conf);
std::pair<std::shared_ptr<GGADecoder>, corekit::Error> CheckGetGGADecoderStr(const std::string& conf);

// The maker's value request code with the point; the answer only when the
// maker offers value requests and answers {cell, Blh}.
std::optional<CellPoint> GetCellBlhByTryGetValue(VrsCellMaker& maker, int64_t code, double lat, double lng, double h);
// GetCell, then request 1 for the cell's reference point: the answer when
// there is one, else the cell and its reference point.
CellPoint GetRequestCellBLH(VrsCellMaker& maker, double lat, double lng, double h);

// "instance." + the text's "class", made with the decoded map; the
// factory's result as it is.
std::pair<std::any, corekit::Error> DefaultCreateInstanceObjectFunc(const std::string& conf);

}  // namespace vekcomm
