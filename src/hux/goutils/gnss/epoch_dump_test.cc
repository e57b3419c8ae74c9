/*
 * Checks the text dump of satellites and whole epochs against literal strings, so a change of
 * width, precision, blanks or line ending breaks a test. Each test fills an epoch through
 * PutSignal or SetRoughR, then compares one satellite's Write output or the String of the whole
 * epoch.
 */
#include <gtest/gtest.h>

#include "hux/goutils/gnss/gnss_sv_epoch.h"
#include "hux/goutils/gnss/sv_epoch_testing.h"

namespace gnss {
namespace {

std::string Line(const GnssSVObs& o) {
  utils::BytesBuilder b;
  o.Write(b);
  return b.String();
}

TEST(EpochDump, SatelliteLine) {
  GnssSVEpoch e;
  PutSignal(e, 5, 12, 1, {.ps = 20000000.123, .ph = 105000000.5, .dop = -1234.567, .cnr = 45.25f, .half = 1});
  // The lock time is printed as an indicator, not as the value put in: 600000 comes out as 15, and
  // further down 40 comes out as 1.
  PutSignal(e, 5, 12, 12, {.ps = 21000000, .ph = 0, .cnr = 38, .lkt = 600000});
  EXPECT_EQ(Line(*e.GetRawObs(5, 12)),
            "G12 1C[01]  20000000.123 105000000.500     -1234.567        45.250   5    1  "
            "2W[12]  21000000.000                                    38.000  15    0  \r\n");
}

TEST(EpochDump, ZeroValuesAreBlankAndSlotsWithoutCodeShowTheNumber) {
  GnssSVEpoch e;
  // A phase alone is enough for the signal to be written, with blanks for the other values.
  PutSignal(e, 5, 5, 1, {.ps = 0, .ph = 5.5, .cnr = 0, .lkt = 0});
  EXPECT_EQ(Line(*e.GetRawObs(5, 5)),
            "G05 1C[01]                       5.500                               0    0  \r\n");
  PutSignal(e, 7, 3, 3, {.ps = 1.5, .ph = 0, .cnr = 0, .lkt = 40});
  EXPECT_EQ(Line(*e.GetRawObs(7, 3)),
            "W03 [03]         1.500                                             1    0  \r\n");
}

TEST(EpochDump, SatelliteWithoutDataWritesNothing) {
  GnssSVEpoch e;
  e.SetRoughR(5, 9, 10, 2e7);
  PutSignal(e, 5, 9, 2, {.ps = 0, .ph = 0, .dop = 100, .half = 1});  // no pseudorange, no phase
  EXPECT_EQ(Line(*e.GetRawObs(5, 9)), "");
  EXPECT_EQ(e.String(), "");
}

TEST(EpochDump, EpochTextInSystemAndIdOrder) {
  GnssSVEpoch e;
  // Filled in the order G05, W03, C20, G02, so the expected order can only come from the epoch
  // itself.
  PutSignal(e, 5, 5, 1, {.ps = 0, .ph = 5.5, .cnr = 0, .lkt = 0});
  PutSignal(e, 7, 3, 3, {.ps = 1.5, .ph = 0, .cnr = 0, .lkt = 40});
  PutSignal(e, 1, 20, 1, {.ps = 2.5, .ph = 0, .cnr = 0, .lkt = 0});
  PutSignal(e, 5, 2, 1, {.ps = 2.5, .ph = 0, .cnr = 0, .lkt = 0});
  EXPECT_EQ(e.String(),
            "C20 2I[01]         2.500                                             0    0  \r\n"
            "G02 1C[01]         2.500                                             0    0  \r\n"
            "G05 1C[01]                       5.500                               0    0  \r\n"
            "W03 [03]         1.500                                             1    0  \r\n");
}

}  // namespace
}  // namespace gnss
