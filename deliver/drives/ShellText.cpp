/*
 * Builds pieces of shell command lines as plain text; nothing is run here.
 */
#include "ShellText.h"

#include <algorithm>
#include <cctype>

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

bool isPlainDeviceName(const std::string &name)
{
    if (name.empty() || name.front() == '-')
        return false;
    // unsigned char, because isalnum is undefined for negative values.
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '-' || c == '_';
    });
}

std::string refuseUnless(const std::vector<std::string> &tests, const std::string &refusal)
{
    if (tests.empty())
        return "true";
    std::string all;
    for (const std::string &test : tests)
        all += (all.empty() ? "" : " && ") + test;
    // && and || bind equally, from the left, so whichever test fails leads to the refusal: { a &&
    // b || { echo 'no'; false; }; }.
    return "{ " + all + " || { echo " + shellQuoted(refusal) + "; false; }; }";
}
