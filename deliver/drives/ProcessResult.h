#pragma once

#include <string>

// What an outside program printed (standard output and error as written) and its exit status.
struct ProcessResult
{
    std::string output;
    int status = 0;

    friend bool operator==(const ProcessResult &, const ProcessResult &) = default;
};
