/*
 * Runs ReadGGAPosition over a table of sentences, each with the verdict it must get. Accepted
 * sentences must deliver the position the record itself reports, and refused ones must leave the
 * output array alone.
 */
#include "hux/goutils/gis/gga_position.h"

#include <gtest/gtest.h>

namespace gis {
namespace {

TEST(GGAPosition, OnlyWholeCheckedSentencesInRangeBecomePositions) {
  // The checksum is judged before the fields, so a row that expects a later verdict needs a
  // matching checksum or none at all. After editing a sentence, recompute its checksum, or the row
  // ends in kBadChecksum. The pole row sits exactly on the limit of 90 degrees, which is still
  // accepted; 9100.000 means 91 degrees and 0 minutes and is not.
  struct {
    const char* name;
    const char* text;
    GGAStatus want;
  } rows[] = {
      {"ok", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47", GGAStatus::kOK},
      {"south west", "$GPGGA,123519,3352.000,S,15112.000,W,1,08,0.9,10,M,0,M,,*41", GGAStatus::kOK},
      {"pole", "$GPGGA,123519,9000.000,S,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*53", GGAStatus::kOK},
      {"bad checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*48", GGAStatus::kBadChecksum},
      {"no checksum", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,\r\n", GGAStatus::kOK},
      {"no checksum, 14 fields", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,", GGAStatus::kNotSentence},
      {"14 fields", "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,*6B", GGAStatus::kNotSentence},
      {"latitude empty", "$GPGGA,123519,,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*59", GGAStatus::kMissingField},
      {"direction empty", "$GPGGA,123519,4807.038,,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*09", GGAStatus::kMissingField},
      {"direction unknown", "$GPGGA,123519,4807.038,N,01131.000,X,1,08,0.9,545.4,M,46.9,M,,*5A",
       GGAStatus::kMissingField},
      {"latitude unreadable", "$GPGGA,123519,48a7.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*16",
       GGAStatus::kMissingField},
      {"latitude 91", "$GPGGA,123519,9100.000,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*4F", GGAStatus::kLatOutOfRange},
      {"longitude 181", "$GPGGA,123519,4807.038,N,18100.000,W,1,08,0.9,545.4,M,46.9,M,,*5F", GGAStatus::kLngOutOfRange},
      {"zero", "$GPGGA,123519,0000.000,N,00000.000,E,1,08,0.9,545.4,M,46.9,M,,*45", GGAStatus::kNoPosition},
      {"no fix at all", "$GPGGA,,,,,,0,,,,,,,,*66", GGAStatus::kMissingField},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh record for each row keeps fields of an earlier sentence from influencing the next.
    NMEA rec;
    // No row encodes this position, so a write to blh on a refusal would show.
    std::array<double, 3> blh{-1, -1, -1};
    EXPECT_EQ(ReadGGAPosition(rec, row.text, blh), row.want);
    if (row.want == GGAStatus::kOK) {
      EXPECT_EQ(blh, rec.GetPosiBLH());
      // The record filled by the read must get the same verdict when checked on its own.
      EXPECT_EQ(CheckGGAPosition(rec), GGAStatus::kOK);
    } else {
      EXPECT_EQ(blh, (std::array<double, 3>{-1, -1, -1})) << "a refused sentence gives no position";
    }
  }
}

}  // namespace
}  // namespace gis
