#include "PackageFolder.h"

#include <cstdlib>
#include <memory>

namespace corvella {

namespace {

struct FreeDeleter
{
    void operator()(char *text) const { std::free(text); }
};

// The real path of what is at `path`, or an empty path when nothing is there or a link cannot be
// followed.
std::filesystem::path realPathOf(const std::filesystem::path &path)
{
    const std::unique_ptr<char, FreeDeleter> real(::realpath(path.c_str(), nullptr));
    return real ? std::filesystem::path(real.get()) : std::filesystem::path();
}

} // namespace

PackageFolder::PackageFolder(const std::filesystem::path &folder) : m_real(realPathOf(folder)) {}

PackageFolder::Resolved PackageFolder::resolve(const std::filesystem::path &relative) const
{
    if (m_real.empty() || relative.is_absolute())
        return {};
    std::filesystem::path real = realPathOf(m_real / relative);
    if (real.empty())
        return {};
    // Inside when the folder's real path is a leading run of whole components of the real path.
    const std::string &root = m_real.native();
    const std::string &text = real.native();
    const bool inside = root == "/" || text == root ||
                        (text.size() > root.size() && text.compare(0, root.size(), root) == 0 &&
                         text[root.size()] == '/');
    if (!inside)
        return {Place::outside, {}};
    return {Place::inside, std::move(real)};
}

} // namespace corvella
