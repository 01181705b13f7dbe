#include "MediaHashList.h"

#include "SystemErrorText.h"

#include "FileDigest.h"
#include "ReadAheadReader.h"
#include "ValidationError.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <pugixml.hpp>
#include <unicode/utf8.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <random>
#include <semaphore>
#include <span>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace corvella {

namespace fs = std::filesystem;

namespace {

const char *kindVerb(MHLError::Kind kind)
{
    switch (kind) {
    case MHLError::Kind::list:
        return "Cannot list folder";
    case MHLError::Kind::open:
        return "Cannot open";
    case MHLError::Kind::read:
        return "Cannot read";
    case MHLError::Kind::write:
        return "Cannot write";
    case MHLError::Kind::link:
        return "Cannot follow link";
    }
    return "Cannot use";
}

struct DigestContextDeleter
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextDeleter>;

DigestContext newDigestContext()
{
    DigestContext context(EVP_MD_CTX_new());
    if (!context)
        throw std::bad_alloc();
    return context;
}

void startDigest(EVP_MD_CTX *context, const EVP_MD *type, const char *name)
{
    if (EVP_DigestInit_ex(context, type, nullptr) != 1)
        throw std::runtime_error(fmt::format("{} is not available", name));
}

std::string finishDigest(EVP_MD_CTX *context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return hexString(digest, length);
}

// A thread kept for the whole run that adds one chunk at a time to the SHA-1 while the calling
// thread adds the same chunk to the MD5: the two digests then cost about the slower of the two
// instead of their sum. Semaphores hand the chunk over and back, so nothing else is shared.
class Sha1Worker
{
public:
    Sha1Worker() : m_thread([this] { run(); }) {}
    ~Sha1Worker()
    {
        m_stop = true;
        m_go.release();
        m_thread.join();
    }
    Sha1Worker(const Sha1Worker &) = delete;
    Sha1Worker &operator=(const Sha1Worker &) = delete;

    void start(EVP_MD_CTX *context, const unsigned char *data, std::size_t size)
    {
        m_context = context;
        m_data = data;
        m_size = size;
        m_go.release();
    }
    void wait() { m_done.acquire(); }

private:
    void run()
    {
        for (;;) {
            m_go.acquire();
            if (m_stop)
                return;
            EVP_DigestUpdate(m_context, m_data, m_size);
            m_done.release();
        }
    }

    std::binary_semaphore m_go{0};
    std::binary_semaphore m_done{0};
    EVP_MD_CTX *m_context = nullptr;
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
    bool m_stop = false;
    std::thread m_thread; // last, so it starts once everything above exists
};

// Below this a hand-over to the worker costs more than it saves.
constexpr std::size_t concurrentChunkMinimum = 64 * 1024;

// What one run of the digest loop keeps from file to file: the two chunk buffers of the read-ahead,
// the two contexts and the worker, made once it is first needed.
class DigestLoop
{
public:
    DigestLoop() : m_md5(newDigestContext()), m_sha1(newDigestContext()) {}

    // `early`, when it holds a descriptor, is the file as opened before its turn (UpcomingFiles).
    MHLDigests digest(const fs::path &file, bool followLinks, const CancelToken *cancel,
                      FileHandle early = FileHandle(-1))
    {
        FileHandle handle = open(file, followLinks, std::move(early));
        return digest([&handle](unsigned char *buffer,
                                std::size_t size) { return handle.read(buffer, size); },
                      file, cancel);
    }

    MHLDigests digest(const ReadAheadReader::Read &read, const fs::path &file,
                      const CancelToken *cancel)
    {
        startDigest(m_md5.get(), EVP_md5(), "MD5");
        startDigest(m_sha1.get(), EVP_sha1(), "SHA-1");
        // The next chunk is read while this one is hashed; the token and the error of a read are
        // still met here, chunk by chunk.
        ReadAheadReader reader(m_buffers, read);

        MHLDigests result;
        for (;;) {
            if (cancel && cancel->isCancelled())
                throw ValidationError::cancelled();
            std::span<const unsigned char> chunk;
            try {
                chunk = reader.next();
            } catch (const FileReadError &error) {
                throw MHLError(MHLError::Kind::read, file, error.what());
            }
            if (chunk.empty())
                break;
            update(chunk);
            result.bytesRead += static_cast<std::int64_t>(chunk.size());
        }
        result.md5Hex = finishDigest(m_md5.get());
        result.sha1Hex = finishDigest(m_sha1.get());
        return result;
    }

    // Without blocking, so that a named pipe in a file's place cannot hang the run.
    static int openFlags(bool followLinks)
    {
        return O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    }

private:
    static FileHandle open(const fs::path &file, bool followLinks, FileHandle early)
    {
        struct stat status
        {};
        FileHandle handle = std::move(early);
        if (handle.descriptor() >= 0) {
            // Used only while the path still names what was opened; otherwise the file is opened
            // now, as it is, with what that open meets.
            struct stat named
            {};
            const int found =
                followLinks ? ::stat(file.c_str(), &named) : ::lstat(file.c_str(), &named);
            if (::fstat(handle.descriptor(), &status) != 0 || found != 0 ||
                named.st_dev != status.st_dev || named.st_ino != status.st_ino)
                handle = FileHandle(-1);
        }
        if (handle.descriptor() < 0) {
            int descriptor = -1;
            do {
                descriptor = ::open(file.c_str(), openFlags(followLinks));
            } while (descriptor < 0 && errno == EINTR);
            if (descriptor < 0)
                throw MHLError(MHLError::Kind::open, file, systemErrorText(errno));
            handle = FileHandle(descriptor);
            if (::fstat(descriptor, &status) != 0)
                throw MHLError(MHLError::Kind::open, file, systemErrorText(errno));
        }
        const int descriptor = handle.descriptor();
        if (S_ISDIR(status.st_mode))
            throw MHLError(MHLError::Kind::open, file, systemErrorText(EISDIR));
        if (!S_ISREG(status.st_mode))
            throw MHLError(MHLError::Kind::open, file, "Not a regular file");
        const int fileFlags = ::fcntl(descriptor, F_GETFL);
        if (fileFlags >= 0)
            ::fcntl(descriptor, F_SETFL, fileFlags & ~O_NONBLOCK);
        ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return handle;
    }

    void update(std::span<const unsigned char> chunk)
    {
        if (chunk.size() >= concurrentChunkMinimum && startWorker()) {
            m_worker->start(m_sha1.get(), chunk.data(), chunk.size());
            EVP_DigestUpdate(m_md5.get(), chunk.data(), chunk.size());
            m_worker->wait(); // the chunk is handed back to the reader only after both are done
            return;
        }
        EVP_DigestUpdate(m_md5.get(), chunk.data(), chunk.size());
        EVP_DigestUpdate(m_sha1.get(), chunk.data(), chunk.size());
    }

    bool startWorker()
    {
        if (!m_worker && !m_workerFailed) {
            try {
                m_worker.emplace();
            } catch (const std::system_error &) {
                m_workerFailed = true; // no thread to be had: both digests on this one
            }
        }
        return m_worker.has_value();
    }

    // On huge pages: copying out of the page cache into a buffer of small pages was measured at a
    // third of the speed, enough to slow the whole loop.
    ReadAheadReader::Buffers m_buffers{hashChunkSize, true};
    DigestContext m_md5;
    DigestContext m_sha1;
    std::optional<Sha1Worker> m_worker;
    bool m_workerFailed = false;
};

// The files after the one being hashed, opened before their turn with a request to the kernel to
// start reading their first bytes. Read one after the other, many small files on a drive would
// each wait for their own request; this way the drive fetches the next ones while one is hashed.
// At most a few files and one chunk's worth of their bytes are asked for ahead, so a large file
// is still read on its own.
class UpcomingFiles
{
public:
    explicit UpcomingFiles(const std::vector<MHLListedFile> &files) : m_files(files) {}

    // Opens the files from `index` on, as far as the window reaches. A file that cannot be opened
    // now is left to its turn, which meets the same failure then.
    void fill(std::size_t index)
    {
        m_next = std::max(m_next, index);
        while (m_next < m_files.size() && m_ahead.size() < maximumFiles && m_bytes < maximumBytes) {
            Ahead ahead{m_next, FileHandle(-1), 0};
            const int descriptor =
                ::open(m_files[m_next].path.c_str(), DigestLoop::openFlags(false));
            if (descriptor >= 0) {
                ahead.handle = FileHandle(descriptor);
                struct stat status
                {};
                if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
                    ahead.bytes = std::min<std::int64_t>(status.st_size, maximumBytes - m_bytes);
                    ::posix_fadvise(descriptor, 0, static_cast<off_t>(ahead.bytes),
                                    POSIX_FADV_WILLNEED);
                    m_bytes += ahead.bytes;
                }
            }
            m_ahead.push_back(std::move(ahead));
            ++m_next;
        }
    }

    // File `index` as opened ahead, or no descriptor.
    FileHandle take(std::size_t index)
    {
        while (!m_ahead.empty() && m_ahead.front().index <= index) {
            Ahead ahead = std::move(m_ahead.front());
            m_ahead.pop_front();
            m_bytes -= ahead.bytes;
            if (ahead.index == index)
                return std::move(ahead.handle);
        }
        return FileHandle(-1);
    }

private:
    static constexpr std::size_t maximumFiles = 16;
    static constexpr std::int64_t maximumBytes = hashChunkSize;

    struct Ahead
    {
        std::size_t index;
        FileHandle handle;
        std::int64_t bytes; // asked for ahead
    };

    const std::vector<MHLListedFile> &m_files;
    std::deque<Ahead> m_ahead;
    std::size_t m_next = 0; // the first file not yet opened ahead
    std::int64_t m_bytes = 0;
};

// The real folders from the listed folder down to one being walked, so that a linked folder that
// leads back into one of them is found instead of being walked for ever.
struct FolderChain
{
    fs::path real;
    std::shared_ptr<const FolderChain> parent;

    bool holds(const fs::path &folder) const
    {
        for (const FolderChain *link = this; link; link = link->parent.get())
            if (link->real == folder)
                return true;
        return false;
    }
};

bool isWithin(const fs::path &path, const fs::path &root)
{
    const std::string &p = path.native();
    const std::string &r = root.native();
    if (p == r || r == "/")
        return true;
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

} // namespace

// Every regular file below the folder. A symbolic link inside the folder stands for its target
// under the link's own path; one that dangles or leaves the folder is an error naming it. Folders
// are walked from an explicit list, so a deeply nested tree cannot exhaust the stack.
MHLListing listMHLFiles(const fs::path &folder, const std::string &fileName)
{
    std::error_code rootError;
    const fs::path root = fs::canonical(folder, rootError);
    if (rootError)
        throw MHLError(MHLError::Kind::list, folder, rootError.message());

    struct Pending
    {
        fs::path directory; // as listed, for messages
        fs::path real;      // with every link resolved
        std::string prefix;
        std::shared_ptr<const FolderChain> chain;
    };
    MHLListing listing;
    std::vector<MHLListedFile> &files = listing.files;
    std::vector<Pending> pending{{folder, root, std::string(),
                                  std::make_shared<const FolderChain>(FolderChain{root, nullptr})}};
    while (!pending.empty()) {
        const Pending current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(current.real, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const std::string name = it->path().filename().native();
            std::string relativePath = current.prefix.empty() ? name : current.prefix + "/" + name;
            const fs::path listed = current.directory / name;
            fs::path real = current.real / name;
            std::error_code statusError;
            fs::file_status status = it->symlink_status(statusError);
            if (statusError) {
                listing.unreadable.push_back({listed, statusError.message()});
                continue; // its kind cannot be read
            }
            const bool isLink = fs::is_symlink(status);
            if (current.prefix.empty() && name == fileName &&
                (isLink || fs::is_regular_file(status)))
                continue; // an earlier list of the same name, which the new one replaces
            if (isLink) {
                std::error_code linkError;
                real = fs::canonical(real, linkError);
                if (linkError == std::errc::no_such_file_or_directory)
                    throw MHLError(MHLError::Kind::link, listed, "its target does not exist");
                if (linkError)
                    throw MHLError(MHLError::Kind::link, listed, linkError.message());
                if (!isWithin(real, root))
                    throw MHLError(MHLError::Kind::link, listed,
                                   "it points outside " + folder.string());
                status = fs::status(real, statusError);
                if (statusError)
                    throw MHLError(MHLError::Kind::link, listed, statusError.message());
                if (fs::is_directory(status) && current.chain->holds(real))
                    throw MHLError(MHLError::Kind::link, listed,
                                   "it leads back into a folder it is in");
            }
            if (fs::is_regular_file(status)) {
                // Read where it was found, so messages name the path the user knows.
                files.push_back({std::move(relativePath), isLink ? real : listed});
            } else if (fs::is_directory(status)) {
                listing.folders.push_back(relativePath);
                auto chain = std::make_shared<const FolderChain>(FolderChain{real, current.chain});
                pending.push_back(
                    {listed, std::move(real), std::move(relativePath), std::move(chain)});
            } else {
                listing.special.push_back(listed);
            }
        }
        if (error)
            throw MHLError(MHLError::Kind::list, current.directory, error.message());
    }
    // Byte order of UTF-8 is code point order.
    std::sort(files.begin(), files.end(), [](const MHLListedFile &a, const MHLListedFile &b) {
        return a.relativePath < b.relativePath;
    });
    return listing;
}

namespace {

// Text for an element's content. "&" and "<" are escaped as always; ">" only after "]]", where it
// would end the document's well-formedness. Control characters (which a file name on this
// system may hold) become character references so that they survive reading back; bytes that are
// not UTF-8 become U+FFFD, since the document declares UTF-8.
std::string escapeText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        UChar32 c = 0;
        U8_NEXT(bytes, index, length, c);
        if (c < 0) {
            out += "\xEF\xBF\xBD";
        } else if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>' && out.size() >= 2 && out.compare(out.size() - 2, 2, "]]") == 0) {
            out += "&gt;";
        } else if ((c < 0x20 && c != '\t' && c != '\n') || c == 0xFFFE || c == 0xFFFF) {
            out += fmt::format("&#{};", static_cast<int>(c));
        } else {
            out.append(text.substr(static_cast<std::size_t>(start),
                                   static_cast<std::size_t>(index - start)));
        }
    }
    return out;
}

std::string internetDate(std::chrono::system_clock::time_point time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return std::string(text, length);
}

std::string loginName()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> storage(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, storage.data(), storage.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    char name[256];
    if (::getlogin_r(name, sizeof name) == 0 && *name)
        return name;
    return "unknown";
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || !*name)
        return "unknown";
    return name;
}

void writeAll(int descriptor, std::string_view text)
{
    while (!text.empty()) {
        const ssize_t count = ::write(descriptor, text.data(), text.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category());
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

// Writes to a hidden temporary file beside the target and renames it into place, so the target
// is either the old list or the whole new one. Synced, since the folder may be on a drive that is
// unplugged right after the delivery.
void writeFileAtomically(const fs::path &target, std::string_view text)
{
    std::random_device random;
    fs::path temporary;
    int descriptor = -1;
    for (int attempt = 0; descriptor < 0; ++attempt) {
        temporary = target.parent_path() /
                    fmt::format(".{}.tmp-{:08x}", target.filename().native(), random());
        descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor < 0 && (errno != EEXIST || attempt >= 16))
            throw MHLError(MHLError::Kind::write, target, systemErrorText(errno));
    }
    try {
        writeAll(descriptor, text);
        if (::fsync(descriptor) != 0)
            throw std::system_error(errno, std::generic_category());
        const int closed = ::close(descriptor);
        descriptor = -1;
        if (closed != 0)
            throw std::system_error(errno, std::generic_category());
        if (::rename(temporary.c_str(), target.c_str()) != 0)
            throw std::system_error(errno, std::generic_category());
    } catch (const std::system_error &error) {
        if (descriptor >= 0)
            ::close(descriptor);
        ::unlink(temporary.c_str());
        throw MHLError(MHLError::Kind::write, target, error.code().message());
    }
    const int directory = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        ::fsync(directory); // the rename itself; a failure here leaves the list in place anyway
        ::close(directory);
    }
}

// The text of an element: its text and CDATA children joined.
std::string elementText(const pugi::xml_node &element)
{
    std::string text;
    for (const pugi::xml_node &child : element.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

std::string_view trimmed(std::string_view text)
{
    const auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r';
    };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<std::int64_t> parseSize(std::string_view text)
{
    text = trimmed(text);
    if (text.empty() || text.size() > 19)
        return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        if (value > (INT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::string> parseHex(std::string_view text, std::size_t digits)
{
    text = trimmed(text);
    if (text.size() != digits)
        return std::nullopt;
    std::string hex;
    hex.reserve(digits);
    for (const char c : text) {
        if (c >= '0' && c <= '9')
            hex += c;
        else if (c >= 'a' && c <= 'f')
            hex += c;
        else if (c >= 'A' && c <= 'F')
            hex += static_cast<char>(c - 'A' + 'a');
        else
            return std::nullopt;
    }
    return hex;
}

} // namespace

MHLError::MHLError(Kind kind, std::filesystem::path path, const std::string &reason)
    : std::runtime_error(fmt::format("{} {}: {}", kindVerb(kind), path.string(), reason)),
      m_kind(kind), m_path(std::move(path))
{}

std::string hexString(const unsigned char *bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(count * 2, '0');
    for (std::size_t i = 0; i < count; ++i) {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

MHLDigests mhlDigests(const std::filesystem::path &file, const CancelToken *cancel)
{
    DigestLoop loop;
    return loop.digest(file, true, cancel);
}

MHLDigests mhlDigests(const ReadAheadReader::Read &read, const std::filesystem::path &file,
                      const CancelToken *cancel)
{
    DigestLoop loop;
    return loop.digest(read, file, cancel);
}

GeneratedMHL generateMHL(const std::filesystem::path &folder, const std::string &fileName,
                         const MHLProgress &progress, const CancelToken *cancel)
{
    const std::vector<MHLListedFile> files = listMHLFiles(folder, fileName).files;
    const int count = static_cast<int>(files.size());

    GeneratedMHL result;
    result.entries.reserve(files.size());
    DigestLoop loop;
    UpcomingFiles upcoming(files);
    for (int index = 0; index < count; ++index) {
        if (cancel && cancel->isCancelled())
            throw ValidationError::cancelled();
        const MHLListedFile &file = files[static_cast<std::size_t>(index)];
        if (progress)
            progress(file.relativePath, index, count);
        upcoming.fill(static_cast<std::size_t>(index));
        MHLDigests digests =
            loop.digest(file.path, false, cancel, upcoming.take(static_cast<std::size_t>(index)));
        result.entries.push_back({file.relativePath, digests.bytesRead, std::move(digests.md5Hex),
                                  std::move(digests.sha1Hex)});
    }

    result.location = folder / fileName;
    writeFileAtomically(result.location, mhlDocument(result.entries));
    return result;
}

std::string mhlDocument(const std::vector<MHLEntry> &entries)
{
    const std::string date = internetDate(std::chrono::system_clock::now());
    std::string text;
    text.reserve(512 + entries.size() * 256);
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<hashlist version=\"1.1\">\n"
            "  <creatorinfo>\n"
            "    <name>Corvella Delivery</name>\n"
            "    <application>Corvella Delivery 1.0</application>\n";
    text += fmt::format("    <username>{}</username>\n", escapeText(loginName()));
    text += fmt::format("    <hostname>{}</hostname>\n", escapeText(hostName()));
    text += "    <tool>Corvella Delivery/1.0</tool>\n";
    text += fmt::format("    <startdate>{}</startdate>\n", date);
    text += fmt::format("    <finishdate>{}</finishdate>\n",
                        internetDate(std::chrono::system_clock::now()));
    text += "  </creatorinfo>\n";
    for (const MHLEntry &entry : entries) {
        text += fmt::format("  <hash>\n"
                            "    <file>{}</file>\n"
                            "    <size>{}</size>\n"
                            "    <md5>{}</md5>\n"
                            "    <sha1>{}</sha1>\n"
                            "    <hashdate>{}</hashdate>\n"
                            "  </hash>\n",
                            escapeText(entry.relativePath), entry.sizeBytes, entry.md5Hex,
                            entry.sha1Hex, date);
    }
    text += "</hashlist>\n";
    return text;
}

std::vector<MHLEntry> readMHLDocument(std::string_view document)
{
    pugi::xml_document xml;
    // Whitespace-only text is kept: a file may be named " ".
    const pugi::xml_parse_result parsed =
        xml.load_buffer(document.data(), document.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_auto);
    if (!parsed)
        throw MHLFormatError(fmt::format("Not a readable hash list: {} at offset {}",
                                         parsed.description(), parsed.offset));
    const pugi::xml_node root = xml.document_element();
    if (std::string_view(root.name()) != "hashlist")
        throw MHLFormatError("Not a hash list: the root element is not <hashlist>");

    std::vector<MHLEntry> entries;
    int number = 0;
    for (const pugi::xml_node &hash : root.children("hash")) {
        ++number;
        const auto field = [&](const char *name) -> std::string {
            const pugi::xml_node element = hash.child(name);
            if (!element)
                throw MHLFormatError(fmt::format("Hash entry {} has no <{}>", number, name));
            return elementText(element);
        };
        MHLEntry entry;
        entry.relativePath = field("file");
        if (entry.relativePath.empty())
            throw MHLFormatError(fmt::format("Hash entry {} has an empty <file>", number));
        const std::optional<std::int64_t> size = parseSize(field("size"));
        const std::optional<std::string> md5 = parseHex(field("md5"), 32);
        const std::optional<std::string> sha1 = parseHex(field("sha1"), 40);
        if (!size)
            throw MHLFormatError(fmt::format("Hash entry {} has an unreadable <size>", number));
        if (!md5 || !sha1)
            throw MHLFormatError(fmt::format("Hash entry {} has an unreadable digest", number));
        entry.sizeBytes = *size;
        entry.md5Hex = *md5;
        entry.sha1Hex = *sha1;
        entries.push_back(std::move(entry));
    }
    return entries;
}

MHLCompareResult compareMHL(const std::vector<MHLEntry> &source,
                            const std::vector<MHLEntry> &destination)
{
    using Mismatch = MHLCompareResult::Mismatch;
    // A path repeated within one list (never written by generateMHL) counts once, by its first
    // entry.
    std::unordered_map<std::string_view, const MHLEntry *> destinationByPath;
    destinationByPath.reserve(destination.size());
    for (const MHLEntry &entry : destination)
        destinationByPath.try_emplace(entry.relativePath, &entry);

    MHLCompareResult result;
    std::unordered_set<std::string_view> sourcePaths;
    sourcePaths.reserve(source.size());
    for (const MHLEntry &entry : source) {
        if (!sourcePaths.insert(entry.relativePath).second)
            continue;
        const auto found = destinationByPath.find(entry.relativePath);
        if (found == destinationByPath.end()) {
            result.mismatches.push_back(Mismatch::missing(entry.relativePath));
        } else if (found->second->sizeBytes != entry.sizeBytes) {
            result.mismatches.push_back(Mismatch::sizeDiffer(entry.relativePath, entry.sizeBytes,
                                                             found->second->sizeBytes));
        } else if (found->second->sha1Hex != entry.sha1Hex) {
            result.mismatches.push_back(
                Mismatch::hashDiffer(entry.relativePath, entry.sha1Hex, found->second->sha1Hex));
        } else {
            ++result.verified;
        }
    }
    for (const MHLEntry &entry : destination) {
        const auto found = destinationByPath.find(entry.relativePath);
        if (found->second == &entry && !sourcePaths.contains(entry.relativePath))
            result.mismatches.push_back(Mismatch::extra(entry.relativePath));
    }
    return result;
}

std::string MHLCompareResult::summary() const
{
    const std::size_t count = mismatches.size();
    if (count > 0)
        return fmt::format("✗ {} mismatch{} found ({} files OK).", count, count == 1 ? "" : "es",
                           verified);
    return fmt::format("✓ {} files verified — source and destination match.", verified);
}

} // namespace corvella
