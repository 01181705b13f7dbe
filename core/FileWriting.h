#pragma once

#include <filesystem>
#include <string>

namespace corvella {

// Writes `content` to the file `to` in one step: into a new file beside it under a short name of
// its own, which is then renamed over it, so a write that fails never leaves a cut-off file where
// the old one was. A file that is there keeps what its owner set on it: its permissions, and its
// owner and group where this user may set them; one its owner made read-only is refused. A link
// is written through: the file it leads to is replaced (made, when it is not there yet), and the
// link stays. Returns the error text ("Could not write <to>: <why>"), empty on success.
std::string writeFileAtomically(const std::filesystem::path &to, const std::string &content);

} // namespace corvella
