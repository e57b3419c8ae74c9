#include "hux/goutils/utils/package_setup.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>

#include "corekit/catch_panic.h"
#include "corekit/clock.h"
#include "corekit/digest.h"
#include "corekit/files.h"
#include "corekit/format.h"
#include "corekit/hex.h"
#include "corekit/immortal.h"
#include "corekit/package_setup.h"
#include "hux/goutils/utils/convert_helpers.h"
#include "hux/goutils/utils/dispatch.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/flag_set.h"
#include "hux/goutils/utils/logger.h"
#include "hux/goutils/utils/panic_handler.h"
#include "hux/goutils/utils/rendezvous.h"
#include "hux/goutils/utils/signal_group.h"
#include "hux/goutils/utils/time_wheel_resolution.h"

namespace utils {
namespace {

std::array<uint8_t, 3> readMachineId() {
  std::array<uint8_t, 3> id{};
  char host[HOST_NAME_MAX + 1] = {};
  if (::gethostname(host, sizeof host - 1) == 0) {
    std::string digest = corekit::HexStrToBuf(corekit::MD5Buf(host).substr(0, 6));
    for (size_t i = 0; i < id.size() && i < digest.size(); i++) id[i] = static_cast<uint8_t>(digest[i]);
    return id;
  }
  corekit::Error hostErr = corekit::OsError("gethostname", "", errno);
  if (::getrandom(id.data(), id.size(), 0) == static_cast<ssize_t>(id.size())) return id;
  corekit::Error randErr = corekit::OsError("getrandom", "", errno);
  throw corekit::Panic(std::any(corekit::Sprintf("cannot get hostname: %v; %v", hostErr, randErr)));
}

}  // namespace

corekit::Time SetupTime() {
  static const corekit::Time t = corekit::Now();
  return t;
}

const std::string& ProgramDirectory() {
  static const std::string& dir = corekit::Immortal<std::string>(GetCurrentDirectory());
  return dir;
}

const std::array<uint8_t, 3>& MachineId() {
  static const std::array<uint8_t, 3> id = readMachineId();
  return id;
}

const Base58Alphabet& Base58Tables() {
  static const Base58Alphabet tables = [] {
    constexpr std::string_view kAlphabet = "123456789abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";
    return Base58Alphabet{kAlphabet, kAlphabet[0], MakeAlphabetMapBytes(kAlphabet), 58, 13658};
  }();
  return tables;
}

void SetupPackage() {
  static std::once_flag once;
  std::call_once(once, [] {
    corekit::SetupPackage();
    // Values, in the order the package's parts expect them. The parts that
    // own a default of their own (dispatch list, log directory, signal
    // record pool, logger, type factory, timer resolution, request-session
    // table) add their set-up call here, in this order.
    SetupTime();
    Base58Tables();
    CommandLine();
    MachineId();
    DefaultDispatchList();
    SignRecPool();
    AppLogger();  // the start-up logger until the host installs its own
    MeasureTimerResolution();
    SetupRequestSessions();
    corekit::ShellPath();
    SetDumpDirectory(std::string("log") + std::string(PathDelimiter));
    ProgramDirectory();
  });
}

}  // namespace utils
