// Byte-string and extension nodes, value files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvsvalue/qv_value.h"
#include "qvsvalue/value_file.h"

namespace qvsvalue {
namespace {

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "qvsvalue-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    // mkdtemp fills in the X's within tmpl, so the name is taken only after the call.
    dir_ = tmpl;
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string Path(const char* name) const { return dir_ + "/" + name; }

  std::string dir_;
};

TEST(Binary, ExtensionBytes) {
  NodeRef ext = NewValue(kExt);
  ext->SetBinary("x", true);  // no type byte yet: it becomes a byte string
  EXPECT_EQ(ext->Type(), kBinary);
  EXPECT_EQ(ext->Binary(), "x");

  NodeRef e = NewValue(kExt);
  EXPECT_EQ(e->BinLen(), 0u);
  EXPECT_EQ(e->BinExtType(), 0);
  // Creates the type byte alone, which BinLen does not count. The next SetBinary therefore keeps
  // type 9 and replaces just the payload.
  e->SetExtType(9);
  EXPECT_EQ(e->BinLen(), 0u);
  e->SetBinary("\x01\x02", false);
  EXPECT_EQ(e->BinExtType(), 9);
  EXPECT_EQ(e->Binary(), "\x01\x02");
  e->SetExtType(5);
  EXPECT_EQ(e->BinLen(), 2u);
  EXPECT_EQ(e->BinExtType(), 5);

  NodeRef s = NewValue(kString);
  s->SetString("keep");
  // A text node ignores both setters, so its text survives.
  s->SetBinary("\x01", true);
  s->SetExtType(1);
  EXPECT_EQ(s->String(), "keep");
  EXPECT_EQ(s->BinLen(), 0u);
}

TEST_F(TempDir, SaveAndLoadBytes) {
  NodeRef e = NewValue(kExt);
  e->SetExtType(5);
  e->SetBinary("\xAA", true);
  ASSERT_FALSE(e->SaveBinaryToFile(Path("ext")));
  auto [data, err] = ReadFile(Path("ext"));
  EXPECT_FALSE(err);
  // Only the payload is saved; the type byte 5 is not in the file.
  EXPECT_EQ(data, "\xAA");

  NodeRef i = NewValue(kInt);
  EXPECT_FALSE(i->SaveBinaryToFile(Path("int")));
  struct stat st;
  // The save reported success, yet no file may exist for a kind without bytes.
  EXPECT_NE(::stat(Path("int").c_str(), &st), 0);

  NodeRef b = NewValue(kBinary);
  // 5000 bytes exceed the reader's 512-byte minimum buffer, so the buffer must follow the file's
  // size.
  const std::string big(5000, 'z');
  FILE* f = std::fopen(Path("big").c_str(), "wb");
  std::fwrite(big.data(), 1, big.size(), f);
  std::fclose(f);
  ASSERT_FALSE(b->SetBinaryFromFile(Path("big")));
  EXPECT_EQ(b->Binary(), big);
  const corekit::Error missing = b->SetBinaryFromFile(Path("missing"));
  EXPECT_EQ(missing.Error(), "open " + Path("missing") + ": No such file or directory");
  // The failed load must leave the bytes of the earlier one in place.
  EXPECT_EQ(b->BinLen(), big.size());
}

TEST_F(TempDir, ReadFile) {
  // An empty file and a missing one both give empty data; only the error tells them apart, with
  // ENOENT as its code for the missing one.
  std::fclose(std::fopen(Path("empty").c_str(), "wb"));
  auto [data, err] = ReadFile(Path("empty"));
  EXPECT_FALSE(err);
  EXPECT_EQ(data, "");
  auto [none, err2] = ReadFile(Path("nope"));
  EXPECT_EQ(err2.Code(), ENOENT);
  EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace qvsvalue
