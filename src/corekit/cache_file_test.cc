#include "corekit/cache_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "corekit/files_testing.h"

namespace corekit {
namespace {

TEST(CacheFileTest, CloseFlushesTheBufferOnceAndNeverFails) {
  CacheFile never;
  EXPECT_FALSE(never.Close());

  TempDir dir;
  CacheFile f;
  f.filename = dir.path() + "/a.log";
  f.fh = std::fopen(f.filename.c_str(), "wb");
  ASSERT_NE(f.fh, nullptr);
  f.fw = std::make_unique<std::string>("buffered line\n");
  EXPECT_FALSE(f.Close());
  EXPECT_EQ(f.fh, nullptr);
  EXPECT_EQ(f.fw, nullptr);
  EXPECT_FALSE(f.Close());
  std::ifstream in(f.filename);
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(), "buffered line\n");
}

}  // namespace
}  // namespace corekit
