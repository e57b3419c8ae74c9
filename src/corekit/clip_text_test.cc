#include "corekit/clip_text.h"

#include <gtest/gtest.h>

namespace corekit {
namespace {

TEST(ClipText, KeepsShortTextsAndCutsLongOnesAtACharacterWithTheirLength) {
  struct Row {
    const char* name;
    std::string text;
    size_t keep;
    std::string want;
  } rows[] = {
      {"short", "abc", 3, "abc"},
      {"empty", "", 0, ""},
      {"one over", "abcd", 3, "abc...(共4字节)"},
      {"inside a character", "ab中文", 4, "ab...(共8字节)"},
      {"after a character", "ab中文", 5, "ab中...(共8字节)"},
      {"all kept bytes inside one", "中文", 1, "...(共6字节)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClipText(row.text, row.keep), row.want);
  }
  const std::string big(7 << 20, 'x');
  EXPECT_EQ(ClipText(big), std::string(kClipTextBytes, 'x') + "...(共7340032字节)");
}

}  // namespace
}  // namespace corekit
