/*
 * Wraps a command line in shell text whose last printed line is a mark plus the exit status, and
 * takes the captured output apart again at that mark. The mark is made once, in the constructor,
 * and used by both shellText and resultOf, so the object that gave the text must also read what
 * came back.
 */
#include "PrivilegedCommand.h"

#include "ShellText.h"

#include "Uuid.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <utility>

PrivilegedCommand::PrivilegedCommand(std::string commandLine)
    : m_commandLine(std::move(commandLine)), m_mark("corvella-exit-status-" + runIdentifier() + " ")
{}

std::string PrivilegedCommand::shellText(bool endWithZero) const
{
    // An empty subshell is a syntax error in bash, so an empty command line runs "true" and ends
    // with 0.
    const std::string &command = m_commandLine.empty() ? std::string("true") : m_commandLine;
    // The line breaks around the command keep a trailing "# comment" in it from swallowing the
    // closing bracket. $? goes into s at once, because printf would overwrite it.
    return "exec 2>&1\n(\n" + command + "\n)\ns=$?\nprintf '\\n%s%d\\n' " + shellQuoted(m_mark) +
           " \"$s\"\nexit " + (endWithZero ? "0" : "$s");
}

std::optional<ProcessResult> PrivilegedCommand::resultOf(const std::string &printed) const
{
    // The last match counts, as the command may print such a line too. The line break searched for
    // is the one printf puts first, so it is left out of the output: "hi", break, mark, "3", break
    // gives "hi" and 3.
    const std::size_t line = printed.rfind("\n" + m_mark);
    if (line == std::string::npos)
        return std::nullopt;
    const std::size_t number = line + 1 + m_mark.size();
    const std::size_t end = printed.find('\n', number);
    // Without the closing line break the number may be cut short, "12" from "127", so it is not
    // accepted.
    if (end == std::string::npos)
        return std::nullopt;
    const std::optional<int> status = parseExitCode(printed.substr(number, end - number));
    if (!status)
        return std::nullopt;
    // What a program the command left running printed after it; line breaks alone are the
    // route's own (osascript ends its output with one).
    std::string after = printed.substr(end + 1);
    if (after.find_first_not_of('\n') == std::string::npos)
        after.clear();
    return ProcessResult{printed.substr(0, line) + after, *status};
}

ProcessResult PrivilegedCommand::cancelled()
{
    return {.output = "Cancelled", .status = 126, .promptRefused = true};
}

ProcessResult PrivilegedCommand::denied()
{
    return {.output = "Administrator privileges denied or unavailable.",
            .status = 126,
            .promptRefused = true};
}

std::string PrivilegedCommand::appleScriptText(const std::string &shellText)
{
    std::string quoted;
    for (char c : shellText) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        // A line break becomes the two characters \n, which keeps the AppleScript string on one
        // line; this backslash must not be doubled as those of the text are.
        if (c == '\n')
            quoted += "\\n";
        else
            quoted += c;
    }
    return "do shell script \"" + quoted +
           "\" with administrator privileges without altering line endings";
}

bool PrivilegedCommand::osascriptCancelled(const std::string &output)
{
    return output.find("(-128)") != std::string::npos;
}

std::string PrivilegedCommand::runIdentifier()
{
    std::string text = corvella::Uuid::random().toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text.substr(0, 10);
}

std::optional<int> PrivilegedCommand::parseExitCode(const std::string &text)
{
    const auto isSpace = [](unsigned char c) {
        return std::isspace(c) != 0;
    };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    if (begin == end)
        return std::nullopt;
    std::string_view digits(&*begin, static_cast<std::size_t>(end - begin));
    // "+5" gives 5; "+-5" keeps its plus, which from_chars refuses, so it gives none.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
        digits.remove_prefix(1); // a plus sign is read as the platform's integer reading does
    int value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || stop != digits.data() + digits.size())
        return std::nullopt;
    return value;
}
