#include "cmd/quorin/app_uuid.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "corekit/factory/factory.h"

namespace quorin {
namespace {

std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(AppUUID, ScramblerRoundTripsEveryTextWithoutZeroBytes) {
  std::string allBytes;
  for (int b = 1; b < 256; b++) allBytes.push_back(static_cast<char>(b));
  for (const std::string key : {"k", "qU7r", "Qn4r1Hx"}) {
    for (const std::string& text : {std::string(), std::string("a"), std::string("QRN5E1D09"), allBytes}) {
      SCOPED_TRACE(key + ":" + text.substr(0, 12));
      EXPECT_EQ(EncryptBuf(text, key).size(), text.size() + 1);
      EXPECT_EQ(DecryptBuf(EncryptBuf(text, key), key), text);
      EXPECT_EQ(Decrypt(Encrypt(text, key), key), text);
    }
  }
  // A cipher byte of 255 before a plain 255: (255 + 255) % 255 is 0, which
  // must come back as 255, not as a zero byte. "k" is 0x6B; 51 + 'a' is 148,
  // 148 ^ 0x6B is 255.
  EXPECT_EQ(DecryptBuf(std::string{51, '\xFF', 0x6B}, "k"), "a\xFF");
  // The first byte is drawn at random: the same text scrambles differently.
  std::set<std::string> seen;
  for (int i = 0; i < 10; i++) seen.insert(Encrypt("same", "qU7r"));
  EXPECT_GT(seen.size(), 1u);
}

class IdentityFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() / ("appuuid-" + std::to_string(getpid()) + "-" +
                                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    file = (dir / "app.uuid").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::filesystem::path dir;
  std::string file;
};

// A file written by an earlier release: its key must never change.
TEST_F(IdentityFile, AFileOfAnEarlierReleaseIsReadBack) {
  std::ofstream(file) << "64C442A7AE82E61C3E06";
  EXPECT_EQ(MakeAppUUIDByUUIDFile("", "", file, 0), "5E1D09");
  EXPECT_EQ(MakeAppUUIDByUUIDFile("T-", "m-", file, 6), "T-m-5E1D09");
  EXPECT_EQ(readFile(file), "64C442A7AE82E61C3E06") << "a valid file is not rewritten";
}

TEST_F(IdentityFile, AMissingOrForeignFileGetsANewIdentityThatIsKept) {
  const std::string made = MakeAppUUIDByUUIDFile("", "", file, 0);
  ASSERT_EQ(made.size(), 6u);
  EXPECT_EQ(made.find_first_not_of("0123456789ABCDEF"), std::string::npos) << made;
  EXPECT_EQ(Decrypt(readFile(file), "qU7r"), "QRN" + made);
  EXPECT_EQ(MakeAppUUIDByUUIDFile("", "", file, 0), made);

  // Another length asked for, or content edited by hand: a new identity.
  const std::string longer = MakeAppUUIDByUUIDFile("", "", file, 8);
  EXPECT_EQ(longer.size(), 8u);
  EXPECT_EQ(MakeAppUUIDByUUIDFile("", "", file, 8), longer);
  std::ofstream(file) << "not an identity";
  const std::string fresh = MakeAppUUIDByUUIDFile("", "", file, 0);
  EXPECT_EQ(fresh.size(), 6u);
  EXPECT_EQ(MakeAppUUIDByUUIDFile("", "", file, 0), fresh);
}

TEST_F(IdentityFile, PrepareNamesTheTypedInstallationAndTheRunAndProductIdentities) {
  AppUUID a;
  a.apptype = "T-";
  a.uuidfile = file;
  a.Prepare();
  const std::string made = Decrypt(readFile(file), "qU7r").substr(3);
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("appuuidf")), "T-" + made);
  const std::string run = std::any_cast<std::string>(factory::GetVar("apprunid"));
  EXPECT_EQ(run.find('-'), 32u) << run;
  EXPECT_FALSE(std::any_cast<std::string>(factory::GetVar("appuuid")).empty());

  AppUUID again;
  again.uuidfile = file;
  again.Prepare();
  EXPECT_EQ(std::any_cast<std::string>(factory::GetVar("appuuidf")), made) << "the same file, the same identity";
}

}  // namespace
}  // namespace quorin
