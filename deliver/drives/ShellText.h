#pragma once

#include <string>
#include <vector>

// The text between single quotes, each "'" written as "'\''", so that the shell hands it on as
// one word exactly as given, whatever it holds ("$", backticks, line breaks, a leading "-").
std::string shellQuoted(const std::string &text);

// A device name that is safe to put in a command line as it stands: letters, digits, "-" and "_",
// not starting with "-" (sdb1, nvme1n1p2, disk4s2).
bool isPlainDeviceName(const std::string &name);

// A shell group that goes on only when every test holds (joined by "&&"), and otherwise prints
// `refusal` and fails; "true" when there is no test.
std::string refuseUnless(const std::vector<std::string> &tests, const std::string &refusal);
