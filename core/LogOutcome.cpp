/*
 * Turns a log failure into English for the user: reason() gives a clause without a capital or full
 * stop, and readFailure() builds a whole sentence, borrowing that clause for the failures it does
 * not word itself.
 */
#include "LogOutcome.h"

#include <fmt/format.h>

namespace corvella {

// A default-constructed outcome is notOpen, so it gives a reason here; only Failure::none gives an
// empty string.
std::string LogOutcome::reason() const
{
    switch (failure) {
    case Failure::none:
        return {};
    case Failure::notOpen:
        return "the log could not be opened";
    case Failure::locked:
        return "the log is locked by another program";
    case Failure::folderNotWritable:
        return fmt::format("the log folder cannot be written ({})", path);
    case Failure::fileNotWritable:
        return fmt::format("the log file cannot be written ({})", path);
    case Failure::diskFull:
        return fmt::format("the disk holding the log is full ({})", path);
    case Failure::damaged:
        return fmt::format("the log file is damaged or not a delivery log ({})", path);
    // Leaves the switch for the return below, which adds the detail only when there is one, so no
    // empty brackets appear.
    case Failure::other:
        break;
    }
    return detail.empty() ? std::string("the log reported an error")
                          : fmt::format("the log reported an error ({})", detail);
}

std::string LogOutcome::readFailure() const
{
    // The sentence names the log already: what is said of "the log" itself is said of "it".
    std::string why;
    switch (failure) {
    case Failure::none:
        return {};
    case Failure::notOpen:
        why = "it could not be opened";
        break;
    case Failure::locked:
        why = "it is locked by another program";
        break;
    case Failure::other:
        why = detail.empty() ? std::string("it reported an error")
                             : fmt::format("it reported an error ({})", detail);
        break;
    // These reasons speak of the folder, file or disk and carry the path, so they fit after the
    // colon unchanged.
    default:
        why = reason();
        break;
    }
    return "The delivery log could not be read: " + why + ".";
}

} // namespace corvella
