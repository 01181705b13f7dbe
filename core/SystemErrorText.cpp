/*
 * Turns an errno value into readable text through the standard generic error category.
 */
#include "SystemErrorText.h"

#include <system_error>

namespace corvella {

std::string systemErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

} // namespace corvella
