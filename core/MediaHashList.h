#pragma once

#include "CancelToken.h"
#include "MHLCompareResult.h"
#include "MHLEntry.h"
#include "ReadAheadReader.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvella {

// A failure to list, read or write while making a hash list. what() names the path and the
// system's reason, ready to show: "Cannot open /Volumes/DCP/a.mxf: Permission denied".
class MHLError : public std::runtime_error
{
public:
    enum class Kind
    {
        list,
        open,
        read,
        write,
        link // a symbolic link that dangles, leaves the listed folder or loops
    };

    MHLError(Kind kind, std::filesystem::path path, const std::string &reason);

    Kind kind() const { return m_kind; }
    const std::filesystem::path &path() const { return m_path; }

private:
    Kind m_kind;
    std::filesystem::path m_path;
};

// A hash-list document that cannot be read back as a list of entries.
class MHLFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct MHLDigests
{
    std::string md5Hex;
    std::string sha1Hex;
    std::int64_t bytesRead = 0;
};

struct GeneratedMHL
{
    std::vector<MHLEntry> entries;  // sorted by relative path
    std::filesystem::path location; // the written list
};

// One file a hash list reads: its path relative to the listed folder, and where its bytes are
// read (the file as listed, or the real path of the link that stands for it).
struct MHLListedFile
{
    std::string relativePath;
    std::filesystem::path path;
};

// What a hash list of a folder takes in, found without reading any file.
struct MHLListing
{
    std::vector<MHLListedFile> files; // sorted by relative path
    std::vector<std::string> folders; // every folder below the listed one, by relative path
    // What a hash list passes over: entries whose kind cannot be read (with the system's reason),
    // and those that are neither a file nor a folder (a pipe, a device, a socket).
    std::vector<std::pair<std::filesystem::path, std::string>> unreadable;
    std::vector<std::filesystem::path> special;
};

// The files generateMHL(folder, fileName) hashes, under its rules for links (see there), and what
// it passes over. Throws MHLError (list or link) where generateMHL would, before reading a file.
MHLListing listMHLFiles(const std::filesystem::path &folder, const std::string &fileName);

// Called before each file is read: the file's relative path, its index from 0, the file count.
using MHLProgress = std::function<void(const std::string &relativePath, int index, int count)>;

// Hashes every regular file under `folder` (sub-folders included, the top-level file named
// `fileName` left out) in relative-path order, then writes the list as `folder`/`fileName`,
// atomically. A symbolic link whose target lies inside `folder` counts as its target under the
// link's own path (a file's bytes, or a folder's tree), as the delivery copy writes it; a link that
// dangles, points outside `folder` or leads back into a folder it is in throws MHLError (link)
// naming the link. Throws MHLError, or ValidationError::cancelled() when the token is found set; an
// older list of the same name is then left as it was.
GeneratedMHL generateMHL(const std::filesystem::path &folder, const std::string &fileName,
                         const MHLProgress &progress = {}, const CancelToken *cancel = nullptr);

// MD5 and SHA-1 of one file (a symbolic link is followed), read once in chunks of hashChunkSize,
// the next chunk read while this one is hashed.
// Throws MHLError (open or read) or ValidationError::cancelled().
MHLDigests mhlDigests(const std::filesystem::path &file, const CancelToken *cancel = nullptr);

// The same over the chunks that `read` gives; a FileReadError it throws becomes MHLError (read)
// naming `file`, where that chunk's turn comes.
MHLDigests mhlDigests(const ReadAheadReader::Read &read, const std::filesystem::path &file,
                      const CancelToken *cancel = nullptr);

// Each byte as two lower-case hexadecimal digits.
std::string hexString(const unsigned char *bytes, std::size_t count);

// The list as a hash list version 1.1 XML document, dated now, by this account on this host.
std::string mhlDocument(const std::vector<MHLEntry> &entries);

// Reads the entries of a hash-list document back (every <hash> must carry a file, size, md5 and
// sha1). Throws MHLFormatError.
std::vector<MHLEntry> readMHLDocument(std::string_view document);

// Source entries missing, differing in size or in SHA-1 come first, then the destination's extras.
MHLCompareResult compareMHL(const std::vector<MHLEntry> &source,
                            const std::vector<MHLEntry> &destination);

} // namespace corvella
