/*
 * Feeds text to the decoder byte by byte and checks the number returned for each byte together
 * with the sentence readable once a line is complete. A helper collects both into lists, so the
 * tests compare plain vectors. The length test reads the process-wide counter first and checks
 * differences, since decoders elsewhere in the process may have raised it.
 */
#include "pkg/geohash/gga_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace geohash {
namespace {

constexpr std::string_view kGGA = "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47";

// The result of every byte, and GetGGA at each 1.
struct Fed {
  std::vector<int64_t> results;
  std::vector<std::string> sentences;
};

// The sentence is fetched right at the 1, because the next byte may begin a new line and GetGGA
// then gives an empty text.
Fed Feed(GeoHashGGADecoder& d, std::string_view in) {
  Fed f;
  for (char c : in) {
    f.results.push_back(d.InputByte(static_cast<uint8_t>(c)));
    if (f.results.back() == 1) f.sentences.push_back(d.GetGGA());
  }
  return f;
}

TEST(GeoHashGGADecoder, LinesToSentences) {
  struct {
    const char* name;
    std::string in;
    std::vector<std::string> want;
  } rows[] = {
      {"geohash line",
       "$GNGGA,u09tunq\r\n",
       {"$GNGGA,010918.00,4851.49566650,N,00217.64495850,E,1,12,0.9,0,M,0,M,1.0,u09tunq*04"}},
      {"empty geohash is the whole world",
       "$GNGGA,\r\n",
       {"$GNGGA,010918.00,0000.00000000,N,00000.00000000,E,1,12,0.9,0,M,0,M,1.0,*66"}},
      {"whole sentence passes unchanged", std::string(kGGA) + "\r\n", {std::string(kGGA)}},
      {"upper-case geohash", "$GNGGA,U09T\n", {""}},
      {"three fields", "$GNGGA,u09t,x\n", {""}},
      {"other sentence", "$GPRMC,1,2,3\n", {}},
      {"junk before the line",
       "xx\r\n$GNGGA, u09tunq \n",
       {"$GNGGA,010918.00,4851.49566650,N,00217.64495850,E,1,12,0.9,0,M,0,M,1.0,u09tunq*04"}},
  };
  // A want of {""} means the line was complete but held no usable geohash; {} means it was
  // refused, so GetGGA was not even asked.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    GeoHashGGADecoder d;
    EXPECT_EQ(Feed(d, row.in).sentences, row.want);
  }
}

TEST(GeoHashGGADecoder, ResultsByteByByte) {
  GeoHashGGADecoder d;
  Fed f = Feed(d, "a$GPRMC,1\n$GNGGA,u09\n");
  // The "a" is refused at once, "$GPRMC,1" gives eight zeros before its line feed is refused, and
  // "$GNGGA,u09" gives ten zeros before the 1.
  EXPECT_EQ(f.results, (std::vector<int64_t>{-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_NE(d.GetGGA(), "") << "readable while complete";
  EXPECT_EQ(d.GetGGA(), d.GetGGA());
  d.InputByte('$');
  EXPECT_EQ(d.GetGGA(), "") << "a new line has begun";
}

TEST(GeoHashGGADecoder, OverlongLineIsDroppedUpToItsLineFeed) {
  GeoHashGGADecoder d;
  const int64_t before = OversizeLineCount();
  // The longest line taken: kMaxLine bytes with its line feed.
  const std::string longest = "$GNGGA,u09tunq," + std::string(kMaxLine - 16, ',') + "\n";
  ASSERT_EQ(longest.size(), kMaxLine);
  Fed ok = Feed(d, longest);
  EXPECT_EQ(ok.results.back(), 1);
  EXPECT_EQ(OversizeLineCount(), before);

  // One byte more is refused where it passes the bound; the rest of the
  // line, "$" and "GGA," included, is dropped.
  const std::string tooLong = "$GNGGA," + std::string(kMaxLine, 'u') + "$GNGGA,u09tunq\n";
  Fed dropped = Feed(d, tooLong + "$GNGGA,u09tunq\r\n");
  // Index 1024 is the 1025th byte, the first past the bound; the dropped bytes after it give 0,
  // the line feed included.
  EXPECT_EQ(dropped.results[kMaxLine], -1);
  EXPECT_EQ(std::count(dropped.results.begin(), dropped.results.begin() + tooLong.size(), -1), 1);
  EXPECT_EQ(dropped.sentences.size(), 1u) << "only the line after it";
  EXPECT_EQ(OversizeLineCount(), before + 1);

  // A rover that never sends a line feed costs no more than one line.
  d.InputByte('$');
  for (int i = 0; i < 100000; ++i) d.InputByte('u');
  EXPECT_EQ(OversizeLineCount(), before + 2);
  EXPECT_EQ(Feed(d, "\n$GNGGA,\n").results.back(), 1);
}

}  // namespace
}  // namespace geohash
