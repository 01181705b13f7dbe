/*
 * Hashes a regular file with OpenSSL's SHA-1 and returns the digest as base64 text. The path
 * overload of sha1Base64 opens the file and hands a lambda over FileHandle::read to the callback
 * overload, which holds the hashing loop and ends by encoding the digest. One FileHandle at a time
 * owns the descriptor, so it is closed on a normal return and on a throw alike.
 */
#include "FileDigest.h"

#include "SystemErrorText.h"

#include "ValidationError.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <span>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvella {

namespace {

struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};

} // namespace

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    // On a self-move the close below would come first, and release() would then hand back the
    // number of a closed descriptor.
    if (this != &other) {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
        m_descriptor = other.release();
    }
    return *this;
}

FileHandle::~FileHandle()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor); // a close error after reading changes nothing for the reader
}

int FileHandle::release() noexcept
{
    const int descriptor = m_descriptor;
    // The -1 marks the handle as empty, so the destructor of a moved-from handle skips the close.
    // A second close could hit another file that has since been given the same number.
    m_descriptor = -1;
    return descriptor;
}

std::size_t FileHandle::read(void *buffer, std::size_t size)
{
    // Only a read interrupted by a signal is repeated. A count below `size` goes back as it is.
    for (;;) {
        const ssize_t count = ::read(m_descriptor, buffer, size);
        if (count >= 0)
            return static_cast<std::size_t>(count);
        if (errno != EINTR)
            throw FileReadError(systemErrorText(errno));
    }
}

std::string notRegularFileReason(unsigned mode)
{
    // A folder is not a regular file either, so it is tested first to get the system's own
    // wording.
    if (S_ISDIR(mode))
        return systemErrorText(EISDIR);
    if (!S_ISREG(mode))
        return "Not a regular file";
    return {};
}

FileHandle openFileHandle(const std::filesystem::path &file)
{
    // Opened without blocking so that a named pipe in the asset's place cannot hang the run; the
    // flag is cleared again once the file is known to be a regular one.
    int descriptor = -1;
    do {
        descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throw FileOpenError(systemErrorText(errno));
    // Owned from here on, so the throws below close the descriptor.
    FileHandle handle(descriptor);

    struct stat status = {};
    if (::fstat(descriptor, &status) != 0)
        throw FileOpenError(systemErrorText(errno));
    if (std::string reason = notRegularFileReason(status.st_mode); !reason.empty())
        throw FileOpenError(reason);
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Skipped when the flags could not be read: -1 without O_NONBLOCK would still ask for nearly
    // every other flag.
    if (flags >= 0)
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return handle;
}

std::string sha1Base64(const std::filesystem::path &file,
                       const std::function<void(std::int64_t bytesRead)> &progress,
                       const CancelToken *cancel)
{
    FileHandle handle = openFileHandle(file);
    return sha1Base64(
        [&handle](unsigned char *buffer, std::size_t size) { return handle.read(buffer, size); },
        progress, cancel);
}

std::string sha1Base64(const ReadAheadReader::Read &read,
                       const std::function<void(std::int64_t bytesRead)> &progress,
                       const CancelToken *cancel)
{
    const std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha1(), nullptr) != 1)
        throw std::runtime_error("SHA-1 is not available");

    // The token is checked before every chunk is taken and progress follows each one, here; the
    // next chunk is read meanwhile.
    ReadAheadReader::Buffers buffers(hashChunkSize);
    // Declared after the buffers it works on, so it is destroyed before them.
    ReadAheadReader reader(buffers, read);
    std::int64_t bytesRead = 0;
    for (;;) {
        if (cancel && cancel->isCancelled())
            throw ValidationError::cancelled();
        const std::span<const unsigned char> chunk = reader.next();
        if (chunk.empty())
            break;
        EVP_DigestUpdate(context.get(), chunk.data(), chunk.size());
        // A running total, not the size of the chunk: two full chunks report 8388608, then
        // 16777216.
        bytesRead += static_cast<std::int64_t>(chunk.size());
        if (progress)
            progress(bytesRead);
    }

    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    EVP_DigestFinal_ex(context.get(), digest, &digestLength);
    return base64Digest(digest, digestLength);
}

std::string base64Digest(const unsigned char *digest, std::size_t length)
{
    // Keeps the encoded text within the fixed array below.
    if (length > EVP_MAX_MD_SIZE)
        throw std::invalid_argument("not a digest: too many bytes");
    // Four characters for every three bytes begun, plus the terminating NUL that EVP_EncodeBlock
    // writes but does not count: 64 bytes make 22 groups, so 89 bytes.
    unsigned char text[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
    const int textLength = EVP_EncodeBlock(text, digest, static_cast<int>(length));
    return std::string(reinterpret_cast<const char *>(text), static_cast<std::size_t>(textLength));
}

} // namespace corvella
