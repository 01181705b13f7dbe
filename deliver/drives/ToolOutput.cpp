/*
 * Turns the captured output and exit status of an external tool into a plain return or an
 * exception. A failed format loses the inode warning line first and is trimmed after, so the error
 * text holds what is left.
 */
#include "ToolOutput.h"

#include "Ext2Error.h"

namespace ToolOutput {

std::string trimmed(const std::string &text)
{
    const char *space = " \t\n\r\f\v";
    const std::size_t begin = text.find_first_not_of(space);
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(space) - begin + 1);
}

std::string withoutDateWarning(const std::string &output)
{
    const std::string warning =
        "128-byte inodes cannot handle dates beyond 2038 and are deprecated";
    std::string kept;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // The line break stays with its line, so kept lines join unchanged; a last line without
        // one ends at the output's size.
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        if (trimmed(line) != warning)
            kept += line;
        start = end;
    }
    return kept;
}

void checkFormat(const ProcessResult &result)
{
    if (result.status == 0)
        return;
    if (result.promptRefused)
        throw Ext2Error::privilegesDenied();
    throw Ext2Error::formatFailed(trimmed(withoutDateWarning(result.output)));
}

} // namespace ToolOutput
