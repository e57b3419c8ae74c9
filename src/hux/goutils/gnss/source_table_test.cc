/*
 * Compares the whole reply under a fixed clock and time zone, then checks the length line for
 * other bodies and the name lookup at its edges.
 */
#include "hux/goutils/gnss/source_table.h"

#include <gtest/gtest.h>

#include "corekit/clock.h"
#include "corekit/format.h"
#include "corekit/test_zone.h"

namespace gnss {
namespace {

TEST(SourceTable, ReplyAroundTheBody) {
  // In a POSIX zone string the sign is reversed: CST-8 is 8 hours ahead of UTC, so 00:09:10 UTC
  // prints as 08:09:10.
  corekit::ScopedTZ tz("CST-8");
  corekit::ScopedTestClock clock(corekit::Time::Date(2024, 3, 5, 0, 9, 10, 0, corekit::Zone::UTC()));
  EXPECT_EQ(BuildSourceTableTextWithDate("STR;abc\r\n", "S"),
            "SOURCETABLE 200 OK\r\n"
            "Server: S\r\n"
            "Date: 2024/03/05 08:09:10 \r\n"
            "Content-Type: text/plain; charset=UTF-8\r\n"
            "Content-Length: 23\r\n"
            "Connection: close\r\n"
            "\r\n"
            "STR;abc\r\n"
            "ENDSOURCETABLE");
  const std::string empty = BuildSourceTableTextWithDate("", "S");
  EXPECT_NE(empty.find("Content-Length: 14\r\nConnection: close\r\n\r\nENDSOURCETABLE"), std::string::npos);
  // The length counts bytes, not characters: two characters of 3 UTF-8 bytes each and the 14-byte
  // end line make 20.
  EXPECT_NE(BuildSourceTableTextWithDate("中文", "S").find("Content-Length: 20\r\n"), std::string::npos);
  // What a peer reads by the length is exactly what follows the head.
  const std::string table = BuildSourceTableTextWithDate("STR;a;\r\nSTR;bc;\r\n", "S");
  const size_t head = table.find("\r\n\r\n") + 4;
  EXPECT_NE(table.find(corekit::Sprintf("Content-Length: %d\r\n", table.size() - head)), std::string::npos);
}

TEST(SourceTable, FrameNames) {
  EXPECT_EQ(ItrfText2Flag("WGS84"), 2);
  EXPECT_EQ(ItrfText2Flag("Wgs84"), 2);
  EXPECT_EQ(ItrfText2Flag("ITRF2014"), 4);
  EXPECT_EQ(ItrfText2Flag("itrf2008"), 3);
  EXPECT_EQ(ItrfText2Flag("cgcs2000"), 1);
  EXPECT_EQ(ItrfText2Flag("ITRF2020"), 1);
  // Names are compared whole, without trimming, so a leading space leads to the default.
  EXPECT_EQ(ItrfText2Flag(" wgs84"), 1);
  EXPECT_EQ(ItrfText2Flag(""), 1);
  EXPECT_EQ(FrameNames[0], "UNKOWN");
  EXPECT_EQ(FrameNames[4], "ITRF2014");
}

}  // namespace
}  // namespace gnss
