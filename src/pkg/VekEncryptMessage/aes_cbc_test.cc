/*
 * Checks the AES-CBC helpers by letting OpenSSL decrypt what they produce, so padding and
 * encryption are judged by independent code. The tests cover the step from key text to key bytes,
 * the padding alone, and then the whole chain from key text through Base64 back to the plain day
 * text.
 */
#include "pkg/VekEncryptMessage/aes_cbc.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "corekit/byte_builder.h"

namespace VekEncryptMessage {
namespace {

// OpenSSL's own decryption with its standard padding removal.
std::string decrypt(const std::string& cipher, const std::string& key, const std::string& iv) {
  // Lengths other than 16 and 24 fall through to AES-256, which reads 32 bytes from the key, so
  // callers pass just those three sizes.
  const EVP_CIPHER* c = key.size() == 16 ? EVP_aes_128_cbc() : key.size() == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  // EVP_DecryptUpdate may write up to one block more than its input.
  std::string out(cipher.size() + 16, '\0');
  int n = 0, tail = 0;
  EXPECT_EQ(EVP_DecryptInit_ex(ctx.get(), c, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                               reinterpret_cast<const unsigned char*>(iv.data())),
            1);
  EXPECT_EQ(EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                              reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size())),
            1);
  // With padding on, the last block is held back until here: for a one-block cipher n is 0 and
  // tail is 3 for "366".
  EXPECT_EQ(EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &tail), 1);
  out.resize(static_cast<size_t>(n + tail));
  return out;
}

TEST(AesCBCTest, KeyTextsBecomeKeysOf16_24Or32Bytes) {
  struct Row {
    std::string text;
    std::string key;
  };
  const Row rows[] = {
      {"", std::string(16, '\0')},
      {"k5key", "k5key" + std::string(11, '\0')},
      {std::string(16, 'a'), std::string(16, 'a')},
      {std::string(20, 'b'), std::string(20, 'b') + std::string(4, '\0')},
      {std::string(24, 'c'), std::string(24, 'c')},
      {std::string(40, 'd') + "x", std::string(32, 'd')},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text.size());
    EXPECT_EQ(CheckKeyOrIvAddSuffix(row.text), row.key);
  }
}

TEST(AesCBCTest, PaddingFillsTheBlockWithItsLength) {
  // 16 - 3 leaves 13 bytes of value 0x0d; a full block gains 16 bytes of 0x10.
  EXPECT_EQ(PKCS7Padding("365", 16), "365" + std::string(13, '\x0d'));
  EXPECT_EQ(PKCS7Padding(std::string(16, 'x'), 16), std::string(16, 'x') + std::string(16, '\x10'));
}

TEST(AesCBCTest, DayTextIsOneBlockThatOpenSSLDecrypts) {
  const std::string iv = "0123456789abcdef";
  // These lengths give keys of 16, 16, 24 and 32 bytes, so each cipher size runs.
  for (const std::string& text : {std::string(""), std::string(5, 'k'), std::string(20, 'k'), std::string(40, 'k')}) {
    SCOPED_TRACE(text.size());
    const std::string key = CheckKeyOrIvAddSuffix(text);
    auto [b64, err] = AesCBCEncryptBase64("366", key, iv);
    ASSERT_FALSE(err);
    // Three characters pad to 16 bytes, and Base64 turns 16 bytes into 24 characters.
    ASSERT_EQ(b64.size(), 24u);
    corekit::BytesBuilder raw;
    ASSERT_FALSE(raw.AppendBufFromBase64Str(b64).second);
    EXPECT_EQ(decrypt(raw.String(), key, iv), "366");
  }
  EXPECT_TRUE(AesCBCEncrypt("1", std::string(15, 'k'), iv).second);
  EXPECT_TRUE(AesCBCEncrypt("1", std::string(16, 'k'), "short").second);
}

}  // namespace
}  // namespace VekEncryptMessage
