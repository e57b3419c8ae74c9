// The position plugins in a whole process: a height grid, a frame offset
// grid, an S2 frame offset table and a network bias grid loaded from their
// files by the plugin list, asked through their status pages as an
// operator would; the frame conversion matches the ITRF2008 -> ITRF2014
// check points, and a file that does not parse or gives no sane grid
// leaves the data in use and says why on the status page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "quorin_testing.h"

namespace {

using quorin_testing::httpDo;

std::string fixture(const std::string& name) { return std::string(QUORIN_TESTDATA) + "/position/" + name; }

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The number after key":" in a JSON text of "x,y,z" triples, by index.
double coordinate(const std::string& json, const std::string& key, int index) {
  size_t p = json.find("\"" + key + "\":\"");
  if (p == std::string::npos) return 0;
  p += key.size() + 4;
  for (int i = 0; i < index; ++i) p = json.find(',', p) + 1;
  return std::strtod(json.c_str() + p, nullptr);
}

class PositionPlugins : public quorin_testing::QuorinHost {
 protected:
  std::string list() {
    return R"([
 {"id":"height","type":"gnss.interpose.v2023","conf":{"local-file":")" + fixture("height_grid.bin") + R"("}},
 {"id":"frames","type":"gnss.vrs.itrf.offset","conf":{"local-file":")" + frameFile + R"(",
   "coverage-outline":"113.9 29.9,115.1 29.9,115.1 31.1,113.9 31.1"}},
 {"id":"s2frames","type":"plgs.s2itrf.offset","conf":{"localFile":")" + fixture("itrf2008_s2offset.txt") + R"("}},
 {"id":"bias","type":"plgs.itrf.corstype.bias","conf":{"default-itrf-offset":"s2frames",
   "list":[{"srctype":"zq","head":1,"local-file":")" + fixture("zq_bias.txt") + R"("}]}}
])";
  }
  std::string frameFile;
};

TEST_F(PositionPlugins, ConvertAndInterpolateThroughTheirPages) {
  frameFile = (dir / "frames.txt").string();
  std::filesystem::copy_file(fixture("itrf2008_offset.txt"), frameFile);
  writeList(list());
  start();

  std::ifstream table(fixture("itrf2008_to_itrf2014.txt"));
  std::string line;
  while (std::getline(table, line) && line[0] == '#') {
  }
  std::istringstream row(line);
  double v[6];
  for (double& x : v) row >> x;
  const std::string query = "/plug/frames/status?type=3&srcitrf=itrf2008&dstitrf=itrf2014&xyz=" +
                            std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
  // A plugin's page answers before its list entry is loaded: wait until
  // every one has its file.
  std::string reply, height, bias;
  ASSERT_TRUE(eventually([&] {
    reply = httpDo(port, "GET", query).body;
    height = httpDo(port, "GET", "/plug/height/status?type=3&blh=114.35,30.5,0").body;
    bias = httpDo(port, "GET",
                  "/plug/bias/status?type=3&srcitrf=cgcs2000&dstitrf=cgcs2000&srctype=zq&dsttype=vek&blh=114.3,30.2,20")
               .body;
    return has(reply, R"("ok":true)") && has(height, R"("ok":true)") && has(bias, R"("ok":true)");
  })) << reply << height << bias << output();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(coordinate(reply, "xyz1", i), v[3 + i], 0.0003) << reply;
  EXPECT_TRUE(has(height, R"("blh0":"30.500000,114.350000,50.0000")")) << height;

  reply = httpDo(port, "GET",
                 "/plug/bias/status?type=3&srcitrf=itrf2008&dstitrf=itrf2014&srctype=zq&dsttype=vek&blh=114.3,30.2,20")
              .body;
  EXPECT_TRUE(has(reply, R"("ok":false)")) << "ITRF2014 is 4 on this page, which the S2 tables do not hold: " << reply;

  // A broken file on reload: the nodes in use stay.
  std::ofstream(frameFile) << "#type=itrf-offset;grid-ls=1800;grid-bs=1800\n114.0-30.0,3,0.1,oops,0.1\n";
  EXPECT_EQ(httpDo(port, "GET", "/plug/frames/status?type=95").body, R"({"code":0})");
  EXPECT_TRUE(has(httpDo(port, "GET", query).body, R"("ok":true)"));
  EXPECT_TRUE(has(httpDo(port, "GET", "/plug/frames/status?type=98&n=10&searchval=").body, "oops"));
}

TEST_F(PositionPlugins, BadHeightVelocityAndValueFilesAreRefusedWithTheirReason) {
  const std::string velFile = (dir / "velocity.txt").string(), valFile = (dir / "values.txt").string();
  const std::string gridFile = (dir / "grid.bin").string();
  std::filesystem::copy_file(fixture("itrf2008_velocity.txt"), velFile);
  std::filesystem::copy_file(fixture("s2_values.txt"), valFile);
  std::filesystem::copy_file(fixture("height_grid.bin"), gridFile);
  writeList(R"([
 {"id":"vel","type":"gnss.vrs.itrf.velocity","conf":{"local-file":")" + velFile + R"("}},
 {"id":"s2v","type":"plgs.s2interpose","conf":{"localFile":")" + valFile + R"("}},
 {"id":"hgt","type":"gnss.interpose.v2023","conf":{"local-file":")" + gridFile + R"("}}
])");
  start();
  const std::string conv = "/plug/vel/status?type=3&srcitrf=itrf2008&dstitrf=itrf2014&blh=114.3,30.2,25&t1=2024-01-01";
  const std::string calc = "/plug/s2v/status?type=3&blh=114.3,30.5,0";
  std::string converted, value;
  ASSERT_TRUE(eventually([&] {
    converted = httpDo(port, "GET", conv).body;
    value = httpDo(port, "GET", calc).body;
    return has(converted, R"("ok":true)") && has(value, R"("ok":true)");
  })) << converted << value << output();

  struct {
    const char* name;
    std::string velocity;
    std::string values;
    const char* reason;  // on the velocity status page
  } rows[] = {
      {"a step that rounds to 0",
       "#grid-ls=0.001;grid-bs=0.001;startlng=114;startlat=30;endlng=115;endlat=31\n114,30,3,0.1,0.1,0.1,0,0,0\n",
       "", "格网参数无效"},
      {"a grid of 2e11 nodes",
       "#grid-ls=0.36;grid-bs=0.36;startlng=73;startlat=18;endlng=135;endlat=54\n114,30,3,0.1,0.1,0.1,0,0,0\n", "",
       "格网参数无效"},
      {"an error page", "<html><body>502 Bad Gateway</body></html>\n", "<html><body>502 Bad Gateway</body></html>\n",
       "没有可用的数据行"},
      {"a start that is no number, rows off the globe",
       "#grid-ls=1800;grid-bs=1800;startlng=nan;startlat=30;endlng=115;endlat=31\n114,30,3,0.1,0.1,0.1,0,0,0\n",
       "p1,1000,5000,5\n", "格网参数无效:startlng=nan不是数值"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    std::ofstream(velFile, std::ios::trunc) << r.velocity;
    std::ofstream(valFile, std::ios::trunc) << r.values;
    EXPECT_EQ(httpDo(port, "GET", "/plug/vel/status?type=95").body, R"({"code":0})");
    EXPECT_EQ(httpDo(port, "GET", "/plug/s2v/status?type=95").body, R"({"code":0})");
    EXPECT_EQ(httpDo(port, "GET", conv).body, converted) << "the grids in use stay";
    EXPECT_EQ(httpDo(port, "GET", calc).body, value) << "the table in use stays";
    const std::string velStatus = httpDo(port, "GET", "/plug/vel/status?type=99&json=1").body;
    EXPECT_TRUE(has(velStatus, "重载未生效") && has(velStatus, "加载异常:文件" + velFile) && has(velStatus, r.reason))
        << velStatus;
    EXPECT_TRUE(has(httpDo(port, "GET", "/plug/s2v/status?type=99&json=1").body, "没有可用的数据行"));
  }

  // A height grid whose value scale is 0 would make every height infinite.
  const std::string height = "/plug/hgt/status?type=3&blh=114.35,30.5,0";
  const std::string before = httpDo(port, "GET", height).body;
  ASSERT_TRUE(has(before, R"("ok":true)")) << before;
  std::ifstream good(fixture("height_grid.bin"), std::ios::binary);
  std::string grid((std::istreambuf_iterator<char>(good)), std::istreambuf_iterator<char>());
  grid.replace(9, 4, std::string(4, '\0'));
  std::ofstream(gridFile, std::ios::binary | std::ios::trunc) << grid;
  EXPECT_EQ(httpDo(port, "GET", "/plug/hgt/status?type=95").body, R"({"code":0})");
  EXPECT_EQ(httpDo(port, "GET", height).body, before) << "the grid in use stays";
  const std::string hgtStatus = httpDo(port, "GET", "/plug/hgt/status?type=99&json=1").body;
  EXPECT_TRUE(has(hgtStatus, "重载未生效") && has(hgtStatus, "非法的文件头:位置比例1000, 数值比例0")) << hgtStatus;
}

}  // namespace
