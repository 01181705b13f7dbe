#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <string>

namespace bench {

// One running OpenSSL digest, SHA-1 unless told otherwise; its context is freed when destroyed.
class Digest
{
public:
    explicit Digest(const EVP_MD *type = EVP_sha1());
    ~Digest();
    Digest(const Digest &) = delete;
    Digest &operator=(const Digest &) = delete;

    void update(const void *data, std::size_t size);
    // Ends the digest and returns it in standard base64, as packing lists give SHA-1s.
    std::string base64();

private:
    EVP_MD_CTX *m_context;
};

// The rate of the digest alone in MB/s (10^6 bytes): an 8 MiB buffer of random bytes in memory,
// digested over and over for about a gigabyte.
double digestMemoryMBps(const EVP_MD *type);

} // namespace bench
