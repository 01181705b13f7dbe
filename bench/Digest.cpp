/*
 * Hashes data piece by piece through an OpenSSL context, and times such hashing on memory alone.
 * The constructor starts the digest, update may be called repeatedly, and base64 ends it, so each
 * message needs its own object.
 */
#include "Digest.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

namespace bench {

Digest::Digest(const EVP_MD *type) : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, type, nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context is freed here;
        // freeing null does nothing.
        EVP_MD_CTX_free(m_context);
        throw std::runtime_error("cannot start a digest");
    }
}

Digest::~Digest()
{
    EVP_MD_CTX_free(m_context);
}

void Digest::update(const void *data, std::size_t size)
{
    EVP_DigestUpdate(m_context, data, size);
}

std::string Digest::base64()
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context, digest, &length);
    // Base64 makes 4 characters of every 3 bytes begun, plus a terminating zero: a 20-byte SHA-1
    // gives 28 characters.
    unsigned char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char *>(text), static_cast<std::size_t>(textLength));
}

double digestMemoryMBps(const EVP_MD *type)
{
    constexpr std::size_t bufferSize = 8 * 1024 * 1024;
    constexpr int rounds = 128;
    std::vector<std::uint64_t> buffer(bufferSize / sizeof(std::uint64_t));
    // The fixed seed gives the same bytes on every run.
    std::mt19937_64 random(7);
    for (auto &word : buffer)
        word = random();
    Digest digest(type);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < rounds; ++round)
        digest.update(buffer.data(), bufferSize);
    digest.base64();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return seconds > 0 ? static_cast<double>(bufferSize) * rounds / seconds / 1e6 : 0;
}

} // namespace bench
