/*
 * Makes the caster's plugin, node and publisher types available to the factories by name. Register
 * declares the settings and then adds the creation functions; objects are built later, when a
 * factory calls one of these with its arguments or key.
 */
#include "vek-plugs/sp/ntripcaster/register.h"

#include <memory>
#include <mutex>

#include "corekit/factory/factory.h"
#include "vek-plugs/sp/ntripcaster/caster_node.h"
#include "vek-plugs/sp/ntripcaster/caster_plugin.h"
#include "vek-plugs/sp/ntripcaster/plug_settings.h"
#include "vek-plugs/sp/ntripcaster/pub_client_node.h"
#include "vek-plugs/sp/ntripcaster/relay_runner.h"
#include "vek-plugs/sp/ntripcaster/server_node.h"
#include "vek-plugs/sp/sputils/sp_object.h"

namespace ntripcaster {
namespace {

std::pair<std::any, corekit::Error> createNode(const corekit::Args& args) {
  // Missing arguments and a first argument of another type both end as null here and give the same
  // error.
  const auto* conf = args.empty() ? nullptr : std::any_cast<corekit::StrMap>(&args[0]);
  if (!conf) return {std::any(), corekit::NewError("无效的参数")};
  // Only the first element of the returned pair is used; a configuration without "addr" passes an
  // empty address on.
  return {corekit::ObjectPtr(CasterNodeRef(conf->StringByName("addr", "")).first), {}};
}

}  // namespace

void Register() {
  static std::once_flag once;
  // Repeated calls do nothing, and a concurrent caller waits until the first has finished, so the
  // types are registered when Register returns.
  std::call_once(once, [] {
    DeclarePlugSettings();
    factory::RegisterCreateFunc("stellix.caster", CreateNtripCasterPlugin);
    factory::RegisterCreateFunc("caster", CreateAppNtripCaster);
    factory::RegisterCreateFunc("ntripcaster", createNode);
    sputils::RegisterSpType({"sp.caster.pub.ntripclient"}, {"connstr", "mountpoint", "auth", "maxonline", "mpflag"},
                            sputils::ListedKeys({"connstr", "maxonline", "mountpoint", "auth", "mpflag"}),
                            [](const std::string& key) {
                              // Converted to ObjectPtr before it is wrapped, because any_cast
                              // matches the exact stored type and would not find the base pointer
                              // behind a derived one.
                              return std::any(corekit::ObjectPtr(std::make_shared<CasterPubNtripClientNode>(key)));
                            });
    // The three names are aliases that create the same node type.
    sputils::RegisterSpType({"sp.caster.ntripserver", "sp.caster.ntripsvr", "sp.caster.ntripserv"},
                            {"connstr", "mountpoint", "auth", "recvtimeout", "keepalive", "maxonline", "copybuf"},
                            sputils::ListedKeys({"connstr", "maxonline", "mountpoint", "auth", "copybuf", "recvtimeout", "keepalive"}),
                            [](const std::string& key) {
                              return std::any(corekit::ObjectPtr(std::make_shared<CasterNtripServerNode>(key)));
                            });
  });
}

}  // namespace ntripcaster
