/*
 * Walks the command line once from left to right and fills one result, giving up at the first
 * argument it cannot place. Options that take a value are tried before plain flags, and a folder
 * is considered last.
 */
#include "BenchArguments.h"

#include "ByteCount.h"

namespace bench {

std::optional<BenchArguments> parseBenchArguments(int argc, char **argv,
                                                  const std::set<std::string> &knownFlags)
{
    BenchArguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--size" && i + 1 < argc) {
            const std::optional<std::uint64_t> parsed = parseByteCount(argv[++i]);
            if (!parsed)
                return std::nullopt;
            arguments.size = *parsed;
        } else if (argument == "--files" && knownFlags.count(argument) != 0 && i + 1 < argc) {
            const std::optional<std::uint64_t> parsed = parseByteCount(argv[++i]);
            // 0 is refused because it stands for "not given", and the upper bound keeps the cast
            // to int below from overflowing.
            if (!parsed || *parsed == 0 || *parsed > 1'000'000)
                return std::nullopt;
            arguments.files = static_cast<int>(*parsed);
        } else if (knownFlags.count(argument) != 0) {
            arguments.flags.insert(argument);
        } else if (!argument.empty() && argument[0] != '-' && !arguments.folder) {
            arguments.folder = argument;
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

} // namespace bench
