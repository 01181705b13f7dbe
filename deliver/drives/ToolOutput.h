#pragma once

#include "ProcessResult.h"

#include <string>

// How the drive operations read what their tools printed.
namespace ToolOutput {

// Without white space and line breaks at either end.
std::string trimmed(const std::string &text);

// Without mke2fs's warning that 128-byte inodes cannot hold dates past 2038: it comes with every
// format that cinema servers can read, and says nothing about why one failed.
std::string withoutDateWarning(const std::string &output);

// A format's administrator run: 0 returns, a refused prompt throws privilegesDenied, any other
// status (126 of the command line itself too) throws formatFailed with the trimmed output.
void checkFormat(const ProcessResult &result);

} // namespace ToolOutput
