// The text formats of the frame plugins read on their own.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "pkg/itrf/offset_file.h"
#include "pkg/itrf/s2_offset_table.h"
#include "pkg/itrf/velocity_file.h"

namespace itrf {
namespace {

// A frame's grid is laid out once, from the header values in force when its first row arrives.
// Later header lines change only the frames still without a grid, which is why the second header
// spoils code 1 but not code 3.
TEST(VelocityFile, AFramesGridIsLaidOutByTheHeaderBeforeItsFirstRow) {
  std::istringstream in(
      "#grid-ls=1800;grid-bs=1800;startlng=114;startlat=30;endlng=115;endlat=31\n"
      "114.0,30.0,3,0.1,0.1,0.1,0,0,0\n"
      "#grid-ls=0\n"
      "114.5,30.0,3,0.2,0.2,0.2,0,0,0\n"
      "114.5,32.0,3,0.2,0.2,0.2,0,0,0\n"  // north of the grid: skipped, still counted
      "114.0,30.0,1,0.1,0.1,0.1,0,0,0\n"  // CGCS2000 meets the header of step 0
      "x\n"
      "114.0,30.0,7,1,1,1,0,0,0\n");
  auto [frames, err] = ReloadItrfVelocityFile(in, "v");
  ASSERT_FALSE(err);
  // Frames are indexed by code minus one, so frames[2] is code 3.
  EXPECT_TRUE(frames[2].headflag);
  EXPECT_EQ(frames[2].datan, 3);
  // The rows at longitudes 114.0 and 114.5 on latitude 30 are stored; latitude 32 lies beyond
  // endlat 31, so three rows give two nodes.
  EXPECT_EQ(frames[2].grid->Count(), 2);
  EXPECT_FALSE(frames[0].headflag) << "laid out by the later header";
  // Code 3 has a value at this very node, so a miss here also shows that the frames do not share a
  // grid.
  EXPECT_FALSE(frames[0].grid->GetValue(30.0, 114.0, nullptr).first);
  // No row carries code 2, and the row of code 7 creates no frame.
  EXPECT_FALSE(frames[1].headflag);
}

TEST(VelocityFile, FilesWithoutAUsableGridAreRefused) {
  const std::string row = "114.0,30.0,3,0.1,0.1,0.1,0,0,0\n";
  struct {
    const char* name;
    std::string text;
    const char* error;  // how the text begins
  } rows[] = {
      {"step rounds to 0", "#grid-ls=0.001;grid-bs=0.001;startlng=114;startlat=30;endlng=115;endlat=31\n" + row,
       "文件v第2行:格网参数无效"},
      {"grid of 2e11 nodes", "#grid-ls=0.36;grid-bs=0.36;startlng=73;startlat=18;endlng=135;endlat=54\n" + row,
       "文件v第2行:格网参数无效"},
      {"start longitude not a number", "#grid-ls=1800;grid-bs=1800;startlng=nan;startlat=30;endlng=115;endlat=31\n" + row,
       "文件v第2行:格网参数无效:startlng=nan不是数值"},
      {"end latitude not a number", "#grid-ls=1800;grid-bs=1800;startlng=114;startlat=30;endlng=115;endlat=3l\n" + row,
       "文件v第2行:格网参数无效:endlat=3l不是数值"},
      {"the only frame has step 0", "#grid-ls=0;grid-bs=1800;startlng=114;startlat=30;endlng=115;endlat=31\n" + row,
       "文件v没有可用的数据行:格网参数无效:步长"},
      {"the only frame ends before it starts", "#grid-ls=1800;grid-bs=1800;startlng=114;startlat=30;endlng=113;endlat=31\n" + row,
       "文件v没有可用的数据行:格网参数无效:步长"},
      {"an error page", "<html><body>502 Bad Gateway</body></html>\n", "文件v没有可用的数据行"},
      {"rows outside the grid only", "#grid-ls=1800;grid-bs=1800;startlng=100;startlat=20;endlng=101;endlat=21\n" + row,
       "文件v没有可用的数据行"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::istringstream in(r.text);
    auto [frames, err] = ReloadItrfVelocityFile(in, "v");
    // Searching backwards from position 0 can match only at 0, so this tests that the message
    // begins with the expected text.
    EXPECT_EQ(err.Error().rfind(r.error, 0), 0u) << err.Error();
    EXPECT_EQ(frames[2].grid->Status(), "NULL");
  }
}

TEST(OffsetFile, DataStartsOnceTheTypeIsSetAndTheLastStepsWin) {
  auto [nodes, err] = ReloadItrfOffsetFromBuf(
      "114.5-30.5,3,9,9,9\n"
      "#type=itrf-offset;grid-ls=900\n"
      "\n"
      "114.0-30.0,3,0.1,0.2,0.3\n"
      "#type=other;grid-bs=1800\n"
      "114.00001-30.00004,1,0.4,0.5,0.6\n"
      "114.5-30.0,7,1,1,1\n"
      "-114.5-30.0,3,1,1,1\n",
      "f");
  ASSERT_FALSE(err);
  // Only the rows of codes 3 and 1 count. The row of code 7 returns before the counter, and
  // "-114.5-30.0" is cut at its leading dash, so its longitude reads as 0 and the row is skipped.
  EXPECT_EQ(nodes.datan, 2);
  EXPECT_EQ(nodes.lsecs, 900);
  EXPECT_EQ(nodes.bsecs, 1800) << "a step after the data still applies";
  ASSERT_EQ(nodes.lst.count("114.0000-30.0000"), 1u);
  const auto& n = nodes.lst.at("114.0000-30.0000");
  EXPECT_EQ(n.GetDeltaXyz(3), (Xyz{0.1, 0.2, 0.3}));
  EXPECT_EQ(n.GetDeltaXyz(1), (Xyz{0.4, 0.5, 0.6})) << "five decimals match the four-decimal node";
  EXPECT_EQ(n.GetDeltaXyz(0), (Xyz{0, 0, 0}));
  EXPECT_EQ(nodes.lst.count("114.5000-30.0000"), 1u) << "a row of another code leaves its node";
  EXPECT_EQ(nodes.lst.count("114.5000-30.5000"), 0u) << "rows before the type are ignored";
}

TEST(S2OffsetTable, UnreadableOffsetsTakeTheMissingMarker) {
  std::istringstream in("# comment\n114.0-30.0,3,0.1, 0.2,0.3\n114.5-30.0,0x3,0.1\n114.5-30.5\n");
  auto [tables, rows, err] = ReadS2OffsetTables(in, "t", -99999);
  ASSERT_FALSE(err);
  EXPECT_EQ(rows.taken, 2);
  EXPECT_EQ(rows.dropped, 1) << "a line without its code and offsets";
  ASSERT_EQ(tables.count(3), 1u);
  // Latitude goes first here, although the node text puts longitude first.
  auto found = tables.at(3)->FindNearestDis(30.0, 114.0, 1, 7);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].data->val, (std::vector<double>{0.1, -99999, 0.3})) << "a blank keeps a number from reading";
}

}  // namespace
}  // namespace itrf
