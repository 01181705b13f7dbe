#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace bench {

// The command line the file benchmarks share: flags from a known set, "--size BYTES", "--files N"
// where the benchmark knows it, and at most one folder.
struct BenchArguments
{
    std::uint64_t size = 2'000'000'000;
    int files = 0;               // the number of assets asked for, 0 when not given
    std::set<std::string> flags; // those given, such as "--cold"
    std::optional<std::filesystem::path> folder;

    bool has(const std::string &flag) const { return flags.count(flag) != 0; }
};

// Nothing when an argument is not one of `knownFlags`, a size is not a byte count, a file count
// is not a positive number (or "--files" is not among `knownFlags`), or a second folder is given;
// the caller then prints its usage.
std::optional<BenchArguments> parseBenchArguments(int argc, char **argv,
                                                  const std::set<std::string> &knownFlags);

} // namespace bench
