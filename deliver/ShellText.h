#pragma once

#include <string>

// The text between single quotes, each "'" written as "'\''", so that the shell hands it on as
// one word exactly as given, whatever it holds ("$", backticks, line breaks, a leading "-").
std::string shellQuoted(const std::string &text);
