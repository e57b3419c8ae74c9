// The creation function of the WebSocket plugin types: a new plugin whose
// id is the first argument when that is text. Never fails.
#pragma once

#include <any>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "corekit/args.h"
#include "corekit/error.h"
#include "corekit/object.h"
#include "hux/plg/plgbase/plg_base.h"

namespace plgnet {

template <class T>
std::pair<std::any, corekit::Error> CreateWsPlug(const corekit::Args& args) {
  auto p = std::make_shared<T>();
  if constexpr (std::is_base_of_v<plgbase::PlgBase, T>) p->RealPlg = p;
  if (!args.empty()) {
    if (const auto* id = std::any_cast<std::string>(&args[0])) p->SetPlugID(*id);
  }
  return {std::any(corekit::ObjectPtr(p)), {}};
}

}  // namespace plgnet
