#pragma once

#include <filesystem>
#include <string>

namespace bench {

// A new, empty folder in the system's temporary folder, named prefix + "-" and six random
// characters; removed with everything in it when destroyed.
class TemporaryFolder
{
public:
    explicit TemporaryFolder(const std::string &prefix);
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace bench
