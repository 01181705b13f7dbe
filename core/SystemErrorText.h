#pragma once

#include <string>

namespace corvella {

// The system's description of an errno value ("Permission denied"); thread-safe, unlike strerror.
std::string systemErrorText(int error);

} // namespace corvella
