#include "pkg/VekEncryptMessage/aes_cbc.h"

#include <openssl/evp.h>

#include <memory>

#include "corekit/byte_builder.h"

namespace VekEncryptMessage {
namespace {

const EVP_CIPHER* cipherOf(size_t keyLen) {
  switch (keyLen) {
    case 16:
      return EVP_aes_128_cbc();
    case 24:
      return EVP_aes_192_cbc();
    case 32:
      return EVP_aes_256_cbc();
    default:
      return nullptr;
  }
}

}  // namespace

std::string CheckKeyOrIvAddSuffix(std::string_view text) {
  std::string k(text.substr(0, 32));
  const size_t n = k.size() <= 16 ? 16 : k.size() <= 24 ? 24 : 32;
  k.resize(n, '\0');
  return k;
}

std::string PKCS7Padding(std::string_view data, size_t blockSize) {
  const size_t pad = blockSize - data.size() % blockSize;
  std::string out(data);
  out.append(pad, static_cast<char>(pad));
  return out;
}

std::pair<std::string, corekit::Error> AesCBCEncrypt(std::string_view data, std::string_view key, std::string_view iv) {
  const EVP_CIPHER* cipher = cipherOf(key.size());
  if (!cipher) return {"", corekit::Errorf("invalid key size %d", key.size())};
  if (iv.size() != 16) return {"", corekit::Errorf("invalid iv size %d", iv.size())};
  const std::string padded = PKCS7Padding(data, iv.size());
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(padded.size(), '\0');
  int n = 0;
  // The padding is ours, so the cipher adds none.
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                                 reinterpret_cast<const unsigned char*>(iv.data())) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
      EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                        reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size())) != 1) {
    return {"", corekit::Error("aes encrypt failed")};
  }
  out.resize(static_cast<size_t>(n));
  return {out, {}};
}

std::pair<std::string, corekit::Error> AesCBCEncryptBase64(std::string_view data, std::string_view key,
                                                           std::string_view iv) {
  auto [cipher, err] = AesCBCEncrypt(data, key, iv);
  if (err) return {"", err};
  corekit::BytesBuilder b;
  b.AppendStr(cipher);
  return {b.Base64String(), {}};
}

}  // namespace VekEncryptMessage
