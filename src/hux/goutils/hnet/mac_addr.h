// The machine's first hardware (MAC) address. Thread-safe.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "corekit/error.h"

namespace hnet {

struct InterfaceHw {
  int index = 0;      // interface index
  std::string addr;   // hardware address bytes; empty for loopback and the like
};

// Among the interfaces whose address has at least 6 bytes and does not
// start with three zero bytes, the address of the one with the lowest
// index (the first listed among equals); empty when none qualifies.
std::string FirstMacOf(const std::vector<InterfaceHw>& interfaces);

// FirstMacOf the machine's interfaces; the error when they cannot be listed.
std::pair<std::string, corekit::Error> GetFirstMacEx();
// "aa:bb:cc:dd:ee:ff" in lower case; empty when none or on error.
std::string GetFirstMacAsStringEx();

}  // namespace hnet
