/*
 * Walks the path's components with a stack, where ".." removes the last one kept, then joins what
 * remains without touching the file system.
 */
#include "PackagePath.h"

#include <string>
#include <vector>

namespace corvella {

std::optional<std::filesystem::path> pathInsidePackage(std::string_view path)
{
    if (path.empty() || path.front() == '/')
        return std::nullopt;
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    // A from equal to the size is still valid: "a/" ends with an empty part, which is skipped.
    while (from <= path.size()) {
        auto slash = path.find('/', from);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(from, slash - from);
        from = slash + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Refused at once, even if later parts would descend again, as in "a/../../b".
            if (parts.empty())
                return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty())
        return std::filesystem::path(".");
    std::filesystem::path resolved;
    for (const auto part : parts)
        resolved /= std::filesystem::path(std::string(part));
    return resolved;
}

} // namespace corvella
