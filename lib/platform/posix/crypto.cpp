// MD5 and the table cipher on Linux, through libcrypto.
#include "platform/crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <stdexcept>

namespace kor::plat {

// Hashes the whole view in one EVP_Digest call into a zero-initialised array; the length written
// to len is not used.
Md5 md5(std::string_view data) {
  Md5 out{};
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_md5(), nullptr);
  return out;
}

Sha256 sha256(std::string_view data) {
  Sha256 out{};
  unsigned len = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &len, EVP_sha256(), nullptr);
  return out;
}

// PBKDF2 with HMAC-SHA-256. It asks for out.size() bytes of derived key, so one call fills the
// whole array; all sizes and the iteration count go to OpenSSL as int.
Sha256 pbkdf2Sha256(std::string_view password, std::string_view salt, uint32_t iterations) {
  Sha256 out{};
  PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                    reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                    static_cast<int>(iterations), EVP_sha256(), static_cast<int>(out.size()), out.data());
  return out;
}

void aes256Ctr(const Sha256& key, const std::array<uint8_t, 16>& iv, uint8_t* data, size_t n) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  if (!ctx) throw std::bad_alloc();
  int outl = 0;
  EVP_EncryptInit_ex(ctx, EVP_aes_256_ctr(), nullptr, key.data(), iv.data());
  size_t done = 0;
  while (done < n) {
    // At most 2^30 bytes go into each update, so every count fits an int. For example, n = 3·2^30
    // + 5 is fed as three chunks of 2^30 and then 5.
    int chunk = static_cast<int>(n - done > (1u << 30) ? (1u << 30) : n - done);
    // CTR mode turns each input byte into one output byte, so the buffer is encrypted in place and
    // the same call also decrypts.
    EVP_EncryptUpdate(ctx, data + done, &outl, data + done, chunk);
    done += static_cast<size_t>(chunk);
  }
  EVP_CIPHER_CTX_free(ctx);
}

void randomBytes(uint8_t* out, size_t n) { RAND_bytes(out, static_cast<int>(n)); }

}  // namespace kor::plat
