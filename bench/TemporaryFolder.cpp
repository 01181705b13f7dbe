/*
 * The constructor has mkdtemp create the folder; the destructor deletes the whole tree.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace bench {

TemporaryFolder::TemporaryFolder(const std::string &prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Takes the file system errors of remove_all, which would otherwise throw out of the
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

} // namespace bench
