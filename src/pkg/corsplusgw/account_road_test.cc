// The shared account-road table on the gateway.
#include "pkg/corsplusgw/register.h"
#include "pkg/frontbase/account_road_testing.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/ntripcaster/register.h"

namespace corsplusgw {
namespace {

using frontbase::testing::AccountRoad;

// Each call after the first does nothing.
void RegisterTypes() {
  Register();
  ntripcaster::Register();
  vekcomm::Register();
}

INSTANTIATE_TEST_SUITE_P(Gateway, AccountRoad,
                         ::testing::Values(frontbase::testing::FrontKind{
                             "Gateway", RegisterTypes, "plgs.corsplus.gw", "", "HTTP/1.0 401 Unauthorized\r\n\r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corsplusgw
