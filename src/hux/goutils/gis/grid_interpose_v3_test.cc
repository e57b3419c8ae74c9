/*
 * Builds grid files byte by byte in memory and checks what the loader and the lookups make of
 * them. Header() and Row() return records that the tests join, cut or reorder; Fixture() combines
 * them into the 3 × 2 grid that SetUp loads before each fixture test. Tests of refused data then
 * query that grid again, because a failed load must leave it in place. The last test sends the
 * same bytes through a file on disk.
 */
#include "hux/goutils/gis/grid_interpose_v3.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "corekit/files.h"
#include "corekit/files_testing.h"
#include "corekit/format.h"

namespace gis {
namespace {

// Writes the low bytes of v, most significant first: 500 in 4 bytes becomes 00 00 01 F4, and -9999
// cast to uint32_t becomes FF FF D8 F1.
void PutBE(std::string& out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Header: positions × 1000, values ÷ 100, invalid -9999; columns 114, 114.5,
// 115 and rows 30, 30.5 unless told otherwise.
struct HeaderFields {
  uint16_t cols = 3, rows = 2;
  int32_t tag = 7;
  uint32_t posScale = 1000, valScale = 100;
  uint32_t startLng = 114000, stepLng = 500, startLat = 30000, stepLat = 500;
};

// The order of the writes is the file layout, so a field moved here shifts those after it.
std::string Header(const HeaderFields& f) {
  std::string h = "\x0d";
  PutBE(h, static_cast<uint32_t>(f.tag), 4);
  PutBE(h, f.posScale, 4);
  PutBE(h, f.valScale, 4);
  PutBE(h, static_cast<uint32_t>(-9999), 4);
  PutBE(h, f.cols, 2);
  PutBE(h, f.rows, 2);
  for (uint32_t v : {f.startLng, f.stepLng, f.startLat, f.stepLat}) PutBE(h, v, 4);
  return h;
}

std::string Header(uint16_t cols = 3, uint16_t rows = 2, int32_t tag = 7) {
  return Header(HeaderFields{.cols = cols, .rows = rows, .tag = tag});
}

// No column count is written, so the caller must pass as many values as the header has columns; an
// empty list gives the bare marker.
std::string Row(std::initializer_list<int32_t> raw) {
  std::string r = "\x10";
  for (int32_t v : raw) PutBE(r, static_cast<uint32_t>(v), 4);
  return r;
}

// Row 0: 10, 20, 30; row 1: 40, 50 and an invalid node at (30.5, 115).
std::string Fixture() { return Header() + Row({1000, 2000, 3000}) + Row({4000, 5000, -999900}); }

class GisInterposeV3Test : public testing::Test {
 protected:
  void SetUp() override {
    auto [rows, err] = grid.ReloadFromBuf(Fixture());
    ASSERT_FALSE(err) << err.Error();
    ASSERT_EQ(rows, 2);
  }
  GisInterposeV3 grid;
};

TEST_F(GisInterposeV3Test, LoadsGeometryAndScaledValues) {
  EXPECT_EQ(grid.Count(), 2);
  // The invalid value is not scaled, while the raw node -999900 is divided by 100 and then equals
  // it.
  EXPECT_EQ(grid.InvalidVal(), -9999);
  EXPECT_EQ(grid.Status(), "cnt=6;startlng=114.0000;startlat:30.0000;gridlng=0.5000;gridlat=0.5000");
  EXPECT_EQ(grid.FindBaseItemByBL(30, 114), 10);
  EXPECT_EQ(grid.FindBaseItemByBL(30.5, 114.5), 50);
  EXPECT_EQ(grid.FindBaseItemByBL(30.6, 114.9), -9999);
}

TEST_F(GisInterposeV3Test, LookupPastTheLastColumnDoesNotReadTheNextRow) {
  // Index 3 + 3 × 0 also belongs to node (30.5, 114), which holds 40, so a bound on the index
  // alone would not catch this.
  EXPECT_EQ(grid.FindBaseItemByBL(30, 115.5), -9999) << "column 3 of row 0 is not column 0 of row 1";
  EXPECT_EQ(grid.FindBaseItemByBL(30, 113.5), -9999);
  EXPECT_EQ(grid.FindBaseItemByBL(29.5, 114), -9999);
  EXPECT_EQ(grid.FindBaseItemByBL(31, 114), -9999);
}

// In the middle of the west cell the plain mean of 10, 20, 40 and 50 is 30; the result is slightly
// higher because meridians converge northwards and bring the northern nodes nearer. On the east
// edge a single node remains with weight 1, so the tolerance can be 0.
TEST_F(GisInterposeV3Test, InterpolatesFromTheValidNodesAround) {
  // Off-node values: inverse great-circle distance weights, worked out on
  // their own with the haversine formula.
  struct {
    const char* name;
    double lat, lng;
    bool found;
    double want, tolerance;
  } rows[] = {
      {"on a node", 30, 114, true, 10, 1e-3},
      {"inside the west cell", 30.25, 114.25, true, 30.008155493, 1e-6},
      {"off the middle of the west cell", 30.1, 114.4, true, 25.685044988, 1e-6},
      {"near the north-west node", 30.4, 114.1, true, 34.332181781, 1e-6},
      {"next to the invalid node", 30.25, 114.75, true, 33.339375534, 1e-6},
      {"off the middle, next to the invalid node", 30.2, 114.9, true, 32.017042779, 1e-6},
      {"east edge: only (30, 115) is on the grid", 30.25, 115, true, 30, 0},
      {"north edge", 30.5, 114.25, true, 45, 1e-9},
      {"south-west corner", 30, 114, true, 10, 1e-3},
      {"outside", 10, 10, false, 0, 0},
      {"just beyond the north-east corner", 30.6, 115.1, false, 0, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto [found, v] = grid.GetValue(row.lat, row.lng, nullptr);
    EXPECT_EQ(found, row.found);
    EXPECT_NEAR(v, row.want, row.tolerance);
  }
  // A point on a node is near, not equal to, its value: the node weighs
  // 1/0.00001 m.
  EXPECT_NE(grid.GetValue(30, 114, nullptr).second, 10);
}

// Of the four nodes around the point, (30.5, 115) is invalid and gets no line, which leaves 3. The
// south-west node comes first, written longitude before latitude.
TEST_F(GisInterposeV3Test, TraceHasALinePerNodeUsed) {
  utils::BytesBuilder trace;
  auto [found, v] = grid.GetValue(30.25, 114.75, &trace);
  ASSERT_TRUE(found);
  const std::string text = trace.String();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
  EXPECT_EQ(text.rfind("格网点:[114.5000-30.0000],值:20.00, 权重:", 0), 0u);
  EXPECT_NE(text.find(corekit::Sprintf("计算值:%.4f\r\n", v)), std::string::npos);
}

// The returned count belongs to the failed load, while Count() stays at 2. Dropping 2 bytes splits
// the last value and gives "unexpected EOF"; dropping 4 ends the data between two values and gives
// "EOF".
TEST_F(GisInterposeV3Test, FailedLoadsKeepTheTable) {
  const std::string full = Fixture();
  struct {
    const char* name;
    std::string data;
    int64_t rows;
    const char* err;
  } cases[] = {
      {"one row of two", Header() + Row({1, 2, 3}), 0, "非法的数据, 数据缺失"},
      {"cut inside a value", full.substr(0, full.size() - 2), 1, "unexpected EOF"},
      {"cut between values", full.substr(0, full.size() - 4), 1, "EOF"},
      {"cut inside the header", Header().substr(0, 20), 0, "unexpected EOF"},
      {"empty", "", 0, "非法的数据, 数据缺失"},
      {"rows but no header", Row({}) + Row({}), 0, "非法的数据, 数据缺失"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [rows, err] = grid.ReloadFromBuf(c.data);
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(err.Error(), c.err);
    EXPECT_EQ(grid.FindBaseItemByBL(30.5, 114.5), 50);
    EXPECT_EQ(grid.Count(), 2);
  }
}

TEST_F(GisInterposeV3Test, SecondHeaderDropsEarlierValuesButNotTheRowCount) {
  // The stray bytes must differ from both markers to be skipped. The zero byte needs its own
  // std::string because a literal would end at it.
  const std::string data = "\x01\xff" + Row({1, 2, 3}) + Header(2, 1, 9) + std::string(1, '\0') + Row({12345, -100});
  auto [rows, err] = grid.ReloadFromBuf(data);
  ASSERT_FALSE(err) << err.Error();
  // One row stands before the header and one after it; both count, although the new table has a
  // single row.
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(grid.Count(), 2);
  EXPECT_EQ(grid.FindBaseItemByBL(30, 114), 123.45f) << "single precision";
  EXPECT_EQ(grid.FindBaseItemByBL(30, 114.5), -1);
  EXPECT_EQ(grid.FindBaseItemByBL(30.5, 114), -9999);
}

// Start 90000 / 1000 is latitude 90, which puts the second row at 90.5; start 359.8 plus two steps
// of 0.5 reaches 360.8. The case of 0 columns and 2 rows supplies both bare rows, so missing data
// cannot be what refuses it.
TEST_F(GisInterposeV3Test, HeadersThatGiveNoSaneGridAreRefused) {
  const std::string rows = Row({1000, 2000, 3000}) + Row({4000, 5000, 6000});
  const std::string refused = "非法的文件头:";
  struct {
    const char* name;
    std::string data;
  } cases[] = {
      {"value scale 0: every height infinite", Header(HeaderFields{.valScale = 0}) + rows},
      {"position scale 0", Header(HeaderFields{.posScale = 0}) + rows},
      {"longitude step 0", Header(HeaderFields{.stepLng = 0}) + rows},
      {"latitude step 0", Header(HeaderFields{.stepLat = 0}) + rows},
      {"no columns and no rows", Header(0, 0)},
      {"no columns", Header(0, 2) + Row({}) + Row({})},
      {"north of the pole", Header(HeaderFields{.startLat = 90000}) + rows},
      {"east of 360 degrees", Header(HeaderFields{.startLng = 359800}) + rows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [n, err] = grid.ReloadFromBuf(c.data);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(err.Error().rfind(refused, 0), 0u) << err.Error();
    EXPECT_EQ(grid.Status(), "cnt=6;startlng=114.0000;startlat:30.0000;gridlng=0.5000;gridlat=0.5000");
    EXPECT_EQ(grid.FindBaseItemByBL(30.5, 114.5), 50);
  }
}

TEST(GisInterposeV3, ReadsTheFile) {
  corekit::TempDir dir;
  GisInterposeV3 grid;
  EXPECT_TRUE(grid.CheckReloadFromFile(dir / "missing.bin").second);
  ASSERT_FALSE(corekit::RewriteFile(dir / "h.bin", Fixture()));
  auto [rows, err] = grid.CheckReloadFromFile(dir / "h.bin");
  EXPECT_FALSE(err);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(grid.FindBaseItemByBL(30, 115), 30);
}

}  // namespace
}  // namespace gis
