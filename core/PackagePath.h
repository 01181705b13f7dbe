#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace corvella {

// An asset's path as its package names it, resolved against the package folder: "." and ".."
// are resolved on the text alone, and a path that is absolute or climbs above the folder gives
// none, since it is not part of the package (an empty path gives none too). "a/../b.mxf" gives
// "b.mxf"; a path that resolves to the folder itself gives ".". Symbolic links inside the package
// are not looked at here.
std::optional<std::filesystem::path> pathInsidePackage(std::string_view path);

} // namespace corvella
