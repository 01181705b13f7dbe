#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace bench {

// The command line the file benchmarks share: flags from a known set, "--size BYTES" and at most
// one folder.
struct BenchArguments
{
    std::uint64_t size = 2'000'000'000;
    std::set<std::string> flags; // those given, such as "--cold"
    std::optional<std::filesystem::path> folder;

    bool has(const std::string &flag) const { return flags.count(flag) != 0; }
};

// Nothing when an argument is not one of `knownFlags`, a size is not a byte count, or a second
// folder is given; the caller then prints its usage.
std::optional<BenchArguments> parseBenchArguments(int argc, char **argv,
                                                  const std::set<std::string> &knownFlags);

} // namespace bench
