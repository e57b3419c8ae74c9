#include "pkg/dem/data_download.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "pkg/dem/position_testing.h"

namespace dem {
namespace {

std::string read(const std::string& path) { return corekit::ReadFile(path).first; }

TEST(DownloadDataFile, MovesTheDownloadIntoPlaceAndKeepsTheOldFile) {
  testing::DataServer srv;
  srv.Set("new data");
  corekit::TempDir dir;
  const std::string file = dir / "sub/grid.bin";
  ASSERT_FALSE(DownloadDataFile(srv.URL("/grid.bin"), file, DownloadRule{}));
  EXPECT_EQ(read(file), "new data");
  srv.Set("newer data");
  ASSERT_FALSE(DownloadDataFile(srv.URL("/grid.bin"), file, DownloadRule{}));
  EXPECT_EQ(read(file), "newer data");
  EXPECT_EQ(read(file + ".bk"), "new data");
  EXPECT_FALSE(corekit::FileIsExists(file + ".tmp"));

  DownloadRule noBackup;
  noBackup.keepBackup = false;
  srv.Set("third");
  ASSERT_FALSE(DownloadDataFile(srv.URL("/grid.bin"), file, noBackup));
  EXPECT_EQ(read(file + ".bk"), "new data");
}

TEST(DownloadDataFile, FailuresLeaveTheLocalFileAlone) {
  testing::DataServer srv;
  corekit::TempDir dir;
  const std::string file = dir / "grid.bin";
  ASSERT_FALSE(corekit::RewriteFile(file, "good"));

  EXPECT_EQ(DownloadDataFile("", file, DownloadRule{}).Error(), "缺少参数, 不能进行下载");
  EXPECT_EQ(DownloadDataFile(srv.URL("/g"), "", DownloadRule{}).Error(), "缺少参数, 不能进行下载");

  srv.Set("");
  EXPECT_EQ(DownloadDataFile(srv.URL("/g"), file, DownloadRule{}).Error(), srv.URL("/g") + ", 返回数据为空");

  srv.Set("refused");
  DownloadRule refuse;
  refuse.testLoad = [](const std::string& tmp) { return corekit::NewError("bad " + read(tmp)); };
  EXPECT_EQ(DownloadDataFile(srv.URL("/g"), file, refuse).Error(), "bad refused");
  EXPECT_FALSE(corekit::FileIsExists(file + ".tmp"));

  // A ".tmp" that cannot be written stops the download before any rename.
  std::filesystem::create_directory(file + ".tmp");
  srv.Set("cut short");
  EXPECT_TRUE(DownloadDataFile(srv.URL("/g"), file, DownloadRule{}));
  EXPECT_EQ(read(file), "good");
  EXPECT_FALSE(corekit::FileIsExists(file + ".bk"));
}

}  // namespace
}  // namespace dem
