#pragma once

#include "CancelToken.h"
#include "ReadAheadReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace corvella {

// Read size of the digest loops. Two chunks of this size are held at a time: the one being hashed
// and the next, read meanwhile.
inline constexpr std::size_t hashChunkSize = 8'388'608;

// A file that cannot be opened for reading; what() is the system's description of the cause
// ("Permission denied", "Is a directory").
class FileOpenError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A read that failed after the file was opened; what() is the system's description.
class FileReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A file opened for sequential reading; closed when destroyed.
class FileHandle
{
public:
    explicit FileHandle(int descriptor) : m_descriptor(descriptor) {}
    FileHandle(FileHandle &&other) noexcept : m_descriptor(other.release()) {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;
    ~FileHandle();

    // Up to `size` bytes; 0 at the end of the file. Throws FileReadError.
    std::size_t read(void *buffer, std::size_t size);
    int descriptor() const { return m_descriptor; }

private:
    int release() noexcept;
    int m_descriptor = -1;
};

// Why what has the file mode `mode` (st_mode) is not read as a file: the system's "Is a directory"
// for a folder, "Not a regular file" for a pipe, device or socket; empty for a regular file.
std::string notRegularFileReason(unsigned mode);

// Opens a regular file for reading (symbolic links followed) and tells the kernel it will be read
// sequentially. Anything else - a folder, a pipe, a device - is refused rather than read, since
// reading one could block or never end. Throws FileOpenError.
FileHandle openFileHandle(const std::filesystem::path &file);

// Digest bytes in standard base64 with "=" padding and no line breaks, as packing lists give a
// hash (20 bytes of SHA-1 make 28 characters).
std::string base64Digest(const unsigned char *digest, std::size_t length);

// The SHA-1 of the file's bytes in standard base64 (28 characters, "=" padded). Reads chunks of
// hashChunkSize, one ahead of the digest (ReadAheadReader), checks the token before every chunk
// and reports the bytes read so far after each one, on the calling thread. Throws FileOpenError,
// FileReadError, or ValidationError::cancelled().
std::string sha1Base64(const std::filesystem::path &file,
                       const std::function<void(std::int64_t bytesRead)> &progress = {},
                       const CancelToken *cancel = nullptr);

// The same over the chunks that `read` gives; what it throws is thrown where that chunk's turn
// comes.
std::string sha1Base64(const ReadAheadReader::Read &read,
                       const std::function<void(std::int64_t bytesRead)> &progress = {},
                       const CancelToken *cancel = nullptr);

} // namespace corvella
