#include "pkg/geohash/geohash.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pkg/geohash/cell_maker.h"
#include "pkg/vekcomm/contracts.h"

namespace geohash {
namespace {

TEST(Geohash, EncodeAndDecodeTheBox) {
  struct {
    double lat, lng;
    int64_t precision;
    const char* hash;
    Box box;
  } rows[] = {
      {48.8584,
       2.2945,
       11,
       "u09tunquc9z",
       {48.858399242162704, 48.85840058326721, 2.2944997251033783, 2.2945010662078857}},
      {30.42, 114.47, 8, "wt3mhcf9", {30.419940948486328, 30.42011260986328, 114.46998596191406, 114.47032928466797}},
      {-33.9, 151.2, 6, "r3gx0s", {-33.90380859375, -33.8983154296875, 151.19384765625, 151.204833984375}},
      {0, 0, 1, "s", {0, 45, 0, 45}},
      {90, 180, 5, "zzzzz", {89.9560546875, 90, 179.9560546875, 180}},
      {-90, -180, 5, "00000", {-90, -89.9560546875, -180, -179.9560546875}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.hash);
    EXPECT_EQ(Encode(row.lat, row.lng, row.precision), row.hash);
    auto [box, err] = Decode(row.hash);
    EXPECT_FALSE(err);
    EXPECT_EQ(box, row.box);
    auto [hash, clat, clng] = GetGeohashCell(row.precision, row.lat, row.lng);
    EXPECT_EQ(hash, row.hash);
    EXPECT_EQ(clat, (row.box.minLat + row.box.maxLat) * 0.5);
    EXPECT_EQ(clng, (row.box.minLng + row.box.maxLng) * 0.5);
    EXPECT_EQ(DecodeGeoHash(row.hash), (std::pair<double, double>{clat, clng}));
  }
}

TEST(Geohash, PrecisionBounds) {
  EXPECT_EQ(Encode(48.8584, 2.2945, 40).size(), 32u);
  EXPECT_EQ(Encode(48.8584, 2.2945, 0), "");
  EXPECT_EQ(Encode(48.8584, 2.2945, -3), "");
  EXPECT_EQ(Decode("").first, Box{});
}

TEST(Geohash, RefusesCharactersOutsideTheAlphabet) {
  for (const char* bad : {"u09a", "U09T", "u0 9"}) {
    SCOPED_TRACE(bad);
    auto [box, err] = Decode(bad);
    EXPECT_TRUE(err);
    auto [lat, lng] = DecodeGeoHash(bad);
    EXPECT_TRUE(std::isnan(lat));
    EXPECT_TRUE(std::isnan(lng));
  }
  EXPECT_EQ(Decode("u09a").second.Error(), "geohash decode 'u09a': invalid character at index 3");
  EXPECT_EQ(Decode("U09T").second.Error(), "geohash decode 'U09T': invalid character at index 0");
}

TEST(CellGeoHashMaker, PositionsInOneBoxShareCellAndCentre) {
  auto [made, err] = CreateCellGeoHashMaker({std::string("lvl=5")});
  ASSERT_FALSE(err);
  auto* maker = dynamic_cast<vekcomm::VrsCellMaker*>(std::any_cast<corekit::ObjectPtr>(made).get());
  ASSERT_TRUE(maker);
  auto [box, berr] = Decode("u09tu");
  vekcomm::CellPoint first = maker->GetCell(box.minLat + 1e-9, box.minLng + 1e-9, 3);
  for (double f : {0.1, 0.5, 0.99}) {
    vekcomm::CellPoint c =
        maker->GetCell(box.minLat + f * (box.maxLat - box.minLat), box.maxLng - f * (box.maxLng - box.minLng), 7);
    EXPECT_TRUE(vekcomm::SameCell(c.cell, first.cell));
    EXPECT_EQ(c.lat, first.lat);
    EXPECT_EQ(c.lng, first.lng);
    EXPECT_EQ(c.h, 7);
  }
  EXPECT_EQ(std::any_cast<std::string>(first.cell), "u09tu");
  EXPECT_FALSE(vekcomm::SameCell(first.cell, maker->GetCell(box.maxLat + 1e-6, box.minLng, 0).cell));

  auto [def, derr] = CreateCellGeoHashMaker({int64_t{3}});
  auto* eight = dynamic_cast<vekcomm::VrsCellMaker*>(std::any_cast<corekit::ObjectPtr>(def).get());
  EXPECT_EQ(std::any_cast<std::string>(eight->GetCell(30.42, 114.47, 0).cell), "wt3mhcf9") << "default 8 characters";
}

}  // namespace
}  // namespace geohash
