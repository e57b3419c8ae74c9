#include "hux/goutils/utils/package_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

#include "corekit/digest.h"
#include "corekit/hex.h"
#include "hux/goutils/utils/file_paths.h"
#include "hux/goutils/utils/flag_set.h"

namespace utils {
namespace {

TEST(PackageSetup, IsIdempotentAndFixesTheDefaults) {
  SetupPackage();
  corekit::Time first = SetupTime();
  SetupPackage();
  EXPECT_EQ(SetupTime(), first);
  EXPECT_FALSE(first.IsZero());
  EXPECT_EQ(ProgramDirectory(), GetCurrentDirectory());
  EXPECT_EQ(PathDelimiter, "/");
}

TEST(PackageSetup, MachineIdIsTheStartOfTheHostDigest) {
  char host[HOST_NAME_MAX + 1] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  std::string want = corekit::HexStrToBuf(corekit::MD5Buf(host).substr(0, 6));
  const auto& id = MachineId();
  EXPECT_EQ(std::string(id.begin(), id.end()), want);
}

TEST(PackageSetup, Base58Tables) {
  const auto& t = Base58Tables();
  EXPECT_EQ(t.alphabet.size(), 58u);
  EXPECT_EQ(t.zero, '1');
  EXPECT_EQ(t.digitOfByte['a'], 9);
  EXPECT_EQ(t.digitOfByte['A'], 34);
  for (char c : std::string("0OIl")) EXPECT_EQ(t.digitOfByte[static_cast<uint8_t>(c)], 255) << c;
  EXPECT_EQ(t.radix, 58);
  EXPECT_EQ(t.lengthFactor, 13658);
}

}  // namespace
}  // namespace utils
