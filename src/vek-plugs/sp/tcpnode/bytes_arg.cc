#include "vek-plugs/sp/tcpnode/bytes_arg.h"

#include <string>

namespace tcpnode {

bool BytesArg(const corekit::Args& args, corekit::Bytes& out) {
  if (args.empty()) return false;
  if (const auto* b = std::any_cast<corekit::Bytes>(&args[0])) {
    out = *b;
    return true;
  }
  if (const auto* s = std::any_cast<std::string>(&args[0])) {
    out = corekit::Bytes(*s);
    return true;
  }
  return false;
}

}  // namespace tcpnode
