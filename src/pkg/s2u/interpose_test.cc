#include "pkg/s2u/interpose.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "pkg/s2u/s2_cells.h"

namespace s2u {
namespace {

constexpr int kLevel = 8;  // blocks of some 100 km

// Degrees per metre along a meridian on the sphere.
constexpr double kDegPerM = 1 / (kSphereRadius * kRadPerDeg);

TEST(S2Interpose, NothingFoundNothingInterpolated) {
  S2Interpose t;
  EXPECT_TRUE(t.FindNearest(30, 114, 4, kLevel).empty());
  t.AddCell("far", -30, 10, {1});
  EXPECT_TRUE(t.FindNearest(30, 114, 4, kLevel).empty());
  EXPECT_TRUE(t.FindNearestDis(30, 114, 4, kLevel).empty());
  EXPECT_EQ(t.GetInterposeV2(30, 114, 4, kLevel, nullptr), (std::pair<bool, std::vector<double>>{false, {}}));
  EXPECT_TRUE(t.FindNearest(-30, 10, 0, kLevel).empty()) << "no sectors";
}

TEST(S2Interpose, EntryAtTheQueryTakesNearlyAllTheWeight) {
  S2Interpose t;
  t.AddCell("here", 30, 114, {10, 1});
  t.AddCell("north", 30 + 100 * kDegPerM, 114, {20, 2});
  FoundList found = t.FindNearestDis(30, 114, 2, kLevel);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].data->id, "here");
  EXPECT_EQ(found[0].dis, 0);
  EXPECT_NEAR(found[1].dis, 100, 0.01);
  auto [ok, v] = S2Interpose::GetInterposeV(found, nullptr);
  ASSERT_TRUE(ok);
  const double share = 1 / found[1].dis / (100000 + 1 / found[1].dis);
  EXPECT_NEAR(v[0], 10 + 10 * share, 1e-12);
  EXPECT_NEAR(v[1], 1 + 1 * share, 1e-12);
}

TEST(S2Interpose, EqualDistancesGiveTheMean) {
  S2Interpose t;
  t.AddCell("one", 30 + 50 * kDegPerM, 114, {10});
  t.AddCell("two", 30 + 50 * kDegPerM, 114, {30});
  FoundList found = t.FindNearestDis(30, 114, 9, kLevel);
  ASSERT_EQ(found.size(), 2u);
  ASSERT_EQ(found[0].dis, found[1].dis);
  EXPECT_DOUBLE_EQ(S2Interpose::GetInterposeV(found, nullptr).second[0], 20);
}

TEST(S2Interpose, NearestPerDirectionSector) {
  S2Interpose t;
  const double d = 1000 * kDegPerM;
  t.AddCell("sw", 30 - d, 114 - d, {3});
  t.AddCell("ne", 30 + d, 114 + d, {0});
  t.AddCell("ne-far", 30 + 2 * d, 114 + 2 * d, {9});
  t.AddCell("nw", 30 + d, 114 - d, {4});
  t.AddCell("se", 30 - d, 114 + d, {1});
  FoundList found = t.FindNearest(30, 114, 4, kLevel);
  std::vector<std::string> ids;
  for (const auto& f : found) ids.push_back(f.data->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"ne", "se", "sw", "nw"})) << "sectors in order, the nearer one kept";
  EXPECT_GT(found[0].azimuth, 0);
  EXPECT_LT(found[0].azimuth, 90);

  // A tie keeps the entry added first.
  S2Interpose tie;
  tie.AddCell("first", 30 + d, 114 + d, {1});
  tie.AddCell("second", 30 + d, 114 + d, {2});
  EXPECT_EQ(tie.FindNearest(30, 114, 4, kLevel).at(0).data->id, "first");
}

TEST(S2Interpose, NearestByDistanceTakesTheCount) {
  S2Interpose t;
  for (int i = 6; i >= 1; --i) t.AddCell("e" + std::to_string(i), 30 + i * 100 * kDegPerM, 114, {double(i)});
  FoundList four = t.FindNearestDis(30, 114, 4, kLevel);
  std::vector<std::string> ids;
  for (const auto& f : four) ids.push_back(f.data->id);
  EXPECT_EQ(ids, (std::vector<std::string>{"e1", "e2", "e3", "e4"}));
  EXPECT_TRUE(t.FindNearestDis(30, 114, 0, kLevel).empty());
}

TEST(S2Interpose, TraceHasALinePerEntryAndValue) {
  S2Interpose t;
  t.AddCell("a", 30 + 100 * kDegPerM, 114, {1, 2});
  t.AddCell("b", 30 - 300 * kDegPerM, 114, {3, 4});
  corekit::BytesBuilder trace;
  auto [ok, v] = t.GetInterposeV2(30, 114, 4, kLevel, &trace);
  ASSERT_TRUE(ok);
  const std::string text = trace.String();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 2 * 2);
  EXPECT_EQ(text.rfind("格网点:[a],值:[1.00000000000000000000 2.00000000000000000000], 权重:0.7", 0), 0u);
  EXPECT_NE(text.find("\r\n  [0]值:1.00000000000000000000, 计算值:0.7"), std::string::npos);
  EXPECT_NE(text.find("\r\n  [1]值:4.00000000000000000000, 计算值:"), std::string::npos);
  EXPECT_NE(text.find("格网点:[b],"), std::string::npos);
}

}  // namespace
}  // namespace s2u
