#pragma once

#include <string>

// What an outside program printed (standard output and error as written) and its exit status.
struct ProcessResult
{
    std::string output;
    int status = 0;
    // It did not end within the time it was given and was killed (status -1, output what it
    // wrote until then).
    bool timedOut = false;

    friend bool operator==(const ProcessResult &, const ProcessResult &) = default;
};
