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
    // An administrator run whose password prompt was dismissed, or whose rights were refused or
    // could not be asked for: nothing ran (status 126, and "Cancelled" or "Administrator
    // privileges denied or unavailable."). A command line that itself ends with 126 is not one.
    bool promptRefused = false;

    friend bool operator==(const ProcessResult &, const ProcessResult &) = default;
};
