// The shared account-road table on the all-in-one front end.
#include "pkg/aiocaster/register.h"
#include "pkg/frontbase/account_road_testing.h"
#include "pkg/vekcomm/register.h"
#include "vek-plugs/sp/sputils/sp_testing.h"

namespace aiocaster {
namespace {

using frontbase::testing::AccountRoad;

// Each call after the first does nothing.
void RegisterTypes() {
  Register();
  vekcomm::Register();
  sputils::testing::RegisterTestNodes();
}

INSTANTIATE_TEST_SUITE_P(
    Aio, AccountRoad,
    ::testing::Values(frontbase::testing::FrontKind{
        "Aio", RegisterTypes, "plgs.aio.caster",
        R"(,"decodeLvl":0,"bypass":[{"id":"g1","default":true,"list":[{"id":"m1","connstr":"conntype=testnode&addr=road&topic={{blh}}"}]}])",
        "ICY 200 OK\r\n\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace aiocaster
