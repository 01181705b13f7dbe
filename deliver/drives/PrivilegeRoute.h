#pragma once

#include <optional>
#include <string>

// How an administrator run reaches root on Linux: bash directly when this program already runs
// as root, else through pkexec, which shows the desktop's own password prompt. Tests put a
// stand-in for pkexec here, since nobody can answer a prompt during a test run.
struct PrivilegeRoute
{
    bool alreadyRoot = false;
    std::string pkexec; // absolute path; empty when there is none

    // This process: its effective user, and pkexec where the distribution puts it.
    static PrivilegeRoute system();

    // The route every administrator run of this process takes: system(), unless a test has put
    // another in its place.
    static PrivilegeRoute current();
    // For test programs only (the application never calls it): makes current() give `route`, or
    // system() again when none is given. Any thread.
    static void overrideForTests(std::optional<PrivilegeRoute> route);
};
