/*
 * Wraps a text in single quotes for use in a POSIX shell command.
 */
#include "ShellText.h"

std::string shellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped within single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}
