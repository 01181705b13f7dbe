#pragma once

// A fresh folder under the system's temporary folder for one test, removed with everything in it
// (permissions a test took away are given back first). Standard library and POSIX only.

#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

class ScratchFolder
{
public:
    explicit ScratchFolder(const std::string &prefix = "corvella-test")
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        if (m_path.empty())
            return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (auto it = fs::recursive_directory_iterator(m_path, ignored);
             it != fs::recursive_directory_iterator(); it.increment(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder &) = delete;
    ScratchFolder &operator=(const ScratchFolder &) = delete;

    // Empty when no folder could be made.
    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};
