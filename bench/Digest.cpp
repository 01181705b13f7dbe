#include "Digest.h"

#include <stdexcept>

namespace bench {

Digest::Digest(const EVP_MD *type) : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, type, nullptr) != 1) {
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
    unsigned char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<char *>(text), static_cast<std::size_t>(textLength));
}

} // namespace bench
