#pragma once

#include "ProcessResult.h"

#include <optional>
#include <string>

// One administrator run's command as root receives it: the command line inside the text that
// root's shell takes as an argument (`bash -c TEXT`), printing everything on standard output and
// then a last line with its exit status. Nothing lies in a file: what root runs is fixed when the
// run starts, before the password prompt comes up, and no program of the user can change it, nor
// the output and the status that come back.
class PrivilegedCommand
{
public:
    explicit PrivilegedCommand(std::string commandLine);

    // Standard error joined to standard output, the command line in a subshell (so that nothing
    // in it skips the status line), then a line break and the status line. The shell ends with
    // the command line's status, or with 0 where the route takes a failing shell for an error and
    // drops what it printed (osascript).
    std::string shellText(bool endWithZero = false) const;

    // What the command line printed and its exit status, from what the shell printed; none when
    // the status line is not there (the shell never ran, or did not get to its end).
    std::optional<ProcessResult> resultOf(const std::string &printed) const;

    // The line that carries the status, up to the number: "corvella-exit-status-ID ".
    const std::string &statusMark() const { return m_mark; }

    // The prompt's own refusal: ("Cancelled", 126), or ("Administrator privileges denied or
    // unavailable.", 126) when no prompt could be shown or the rights were refused.
    static ProcessResult cancelled();
    static ProcessResult denied();

    // osascript's program on macOS: do shell script "TEXT" with administrator privileges without
    // altering line endings, the text written as an AppleScript string.
    static std::string appleScriptText(const std::string &shellText);
    // Whether osascript's output says that the user cancelled its password prompt (-128).
    static bool osascriptCancelled(const std::string &output);

    // A signed 32-bit decimal number with white space and line breaks around it; none otherwise.
    static std::optional<int> parseExitCode(const std::string &text);
    // Ten upper-case hexadecimal digits from a fresh random UUID, which give each run a status
    // line of its own.
    static std::string runIdentifier();

private:
    std::string m_commandLine;
    std::string m_mark;
};
