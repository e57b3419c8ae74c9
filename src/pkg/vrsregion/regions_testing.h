// Test helpers of the region package: the committed region service
// fixtures (testdata/position/regions). Header-only; for tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "corekit/files.h"

namespace vrsregion::testing {

inline std::string Fixture(const std::string& name) {
  const char* dir = std::getenv("QUORIN_TESTDATA");
  EXPECT_NE(dir, nullptr) << "QUORIN_TESTDATA is not set";
  return corekit::ReadFile(std::string(dir ? dir : ".") + "/position/regions/" + name).first;
}

}  // namespace vrsregion::testing
