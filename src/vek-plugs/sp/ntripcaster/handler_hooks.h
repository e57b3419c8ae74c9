// The engine's hooks that serve a front end through NtripCasterHandler:
// logins answered with the fixed replies by the session's flag,
// source-table requests answered with the handler's text, data and close
// events delivered in order, the session's Close called at the end.
#pragma once

#include <memory>

#include "vek-plugs/sp/ntripcaster/caster.h"
#include "vek-plugs/sp/ntripcaster/handler.h"

namespace ntripcaster {

// REQUIRES: before the engine starts.
void InstallHandlerHooks(NtripCaster& caster, std::shared_ptr<NtripCasterHandler> handler);

}  // namespace ntripcaster
