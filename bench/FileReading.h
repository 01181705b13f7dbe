#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace bench {

// Every regular file below the folder (symbolic links not followed).
std::vector<std::filesystem::path> regularFiles(const std::filesystem::path &folder);

// Reads every file once (into the page cache); returns the bytes read.
std::uint64_t readAll(const std::vector<std::filesystem::path> &files);

// The seconds MD5 alone takes over the files: the hash lists' read loop with one digest, into a
// chunk buffer on huge pages like the digest loop's, so the buffer makes no difference between
// the two.
double md5Seconds(const std::vector<std::filesystem::path> &files);

} // namespace bench
