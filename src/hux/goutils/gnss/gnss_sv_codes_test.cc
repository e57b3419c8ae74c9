/*
 * Checks PRN codes and slot lookups against literal values, with the systems written as plain
 * numbers rather than named constants. A final sweep compares the per-system functions with the
 * general lookup.
 */
#include "hux/goutils/gnss/gnss_sv_codes.h"

#include <gtest/gtest.h>

namespace gnss {
namespace {

TEST(GnssSvCodes, PrnCodes) {
  const struct {
    uint8_t sys;
    uint16_t id;
    // Ids 5 and 120 show that two digits are a minimum and not a limit; systems 0 and 8 lie just
    // outside the valid range.
    const char* want;
  } cases[] = {{5, 5, "G05"}, {1, 19, "C19"}, {1, 120, "C120"}, {7, 3, "W03"}, {2, 24, "R24"},
               {3, 1, "E01"}, {4, 2, "J02"},  {6, 33, "S33"},   {0, 5, ""},     {8, 5, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(GetGnssSvPrnCode(c.sys, c.id), c.want);
  }
}

TEST(GnssSvCodes, ObservationCodesBySystemAndSlot) {
  const struct {
    uint8_t sys, slot;
    // The empty results cover gaps inside a table, such as 5/10, as well as slots 0 and 33 and
    // systems 0 and 8.
    const char* want;
  } cases[] = {
      {2, 3, "4A"},  {1, 22, ""},    {6, 2, ""},    {7, 4, "5I"},  {7, 3, ""},    {1, 1, "2I"},
      {1, 13, "7D"}, {1, 31, "1X"},  {1, 32, ""},   {2, 23, "3X"}, {3, 1, "1A"},  {3, 25, "6Z"},
      {4, 31, "6Z"}, {4, 8, ""},     {5, 1, "1C"},  {5, 12, "2W"}, {5, 23, "5X"}, {5, 10, ""},
      {6, 21, "5I"}, {5, 0, ""},     {5, 33, ""},   {0, 1, ""},    {8, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.sys) << "/" << int(c.slot));
    EXPECT_EQ(GnssSvSigId2Code(c.sys, c.slot), c.want);
  }
}

TEST(GnssSvCodes, PerSystemTablesAnswerTheSameAsTheSystemLookup) {
  // The sweep starts at 0 and ends at 33 so that the first invalid slot on either side is compared
  // too.
  for (uint8_t slot = 0; slot <= 33; slot++) {
    SCOPED_TRACE(int(slot));
    EXPECT_EQ(GnssSvBDSSigId2Code(slot), GnssSvSigId2Code(1, slot));
    EXPECT_EQ(GnssSvGalSigId2Code(slot), GnssSvSigId2Code(3, slot));
    EXPECT_EQ(GnssSvQzssSigId2Code(slot), GnssSvSigId2Code(4, slot));
    EXPECT_EQ(GnssSvGpsSigId2Code(slot), GnssSvSigId2Code(5, slot));
  }
}

}  // namespace
}  // namespace gnss
