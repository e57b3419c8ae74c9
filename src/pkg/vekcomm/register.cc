/*
 * Registers the creators and fetch schemes once per process; httpFetch makes both fetchers, which
 * differ only in the scheme put before the address.
 */
#include "pkg/vekcomm/register.h"

#include <mutex>
#include <string>

#include "corekit/any_convert.h"
#include "corekit/factory/factory.h"
#include "corekit/getfrom/getfrom.h"
#include "hux/goutils/whttp/http_get.h"
#include "pkg/vekcomm/nmea_gga_decoder.h"
#include "pkg/vekcomm/vek_cell_maker.h"

namespace vekcomm {

namespace {

// The body whatever the HTTP status; only transport failures are errors.
getfrom::FuncGetFrom httpFetch(std::string scheme) {
  // The lambda outlives this call, so it owns its copy of the scheme.
  return [scheme = std::move(scheme)](const corekit::Args& args) {
    // With no argument the empty std::any becomes "", leaving the bare scheme as the address.
    return whttp::DefaultHttpGetRespBuf(scheme + corekit::GetStrValue(args.empty() ? std::any() : args[0], ""));
  };
}

}  // namespace

void Register() {
  static std::once_flag once;
  std::call_once(once, [] {
    factory::RegisterCreateFunc("cell.vek", CreateVekCellMaker);
    factory::RegisterCreateFunc("ggadecoder.nmea", CreateNmeaGGADecoder);
    getfrom::Register("http", httpFetch("http://"));
    getfrom::Register("https", httpFetch("https://"));
  });
}

}  // namespace vekcomm
