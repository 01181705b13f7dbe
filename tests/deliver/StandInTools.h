#pragma once

#include "ListingTimeout.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Stand-ins for outside tools, found along PATH before the real ones while this lives, with the
// listing tools' time limit shortened to `listingLimit`. Restores PATH and the limit when it goes.
class StandInTools
{
public:
    explicit StandInTools(std::chrono::milliseconds listingLimit)
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "stand-ins-XXXXXX").string();
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        const char *path = std::getenv("PATH");
        m_path = path ? path : "/usr/bin:/bin";
        ::setenv("PATH", (m_folder.string() + ":" + m_path).c_str(), 1);
        ListingTimeout::overrideLimitForTests(listingLimit);
    }
    ~StandInTools()
    {
        ListingTimeout::overrideLimitForTests(std::nullopt);
        ::setenv("PATH", m_path.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    StandInTools(const StandInTools &) = delete;
    StandInTools &operator=(const StandInTools &) = delete;

    // A program `name` that runs the shell text `body`.
    void add(const std::string &name, const std::string &body) const
    {
        const std::filesystem::path program = m_folder / name;
        std::ofstream(program) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }

    // A program `name` that never answers.
    void addHanging(const std::string &name) const { add(name, "exec sleep 60"); }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};
