/*
 * Runs one command line through files in a fresh private folder: the constructor makes the folder
 * and writes the script, whoever holds the object has bash run it, and output() and exitCode()
 * then read what it left. The destructor deletes all of it, so results must be read while the
 * object lives.
 */
#include "PrivilegedScript.h"

#include "ShellText.h"
#include "Utf8.h"

#include "Uuid.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// An empty file gives an empty text; none means that it could not be opened or read.
std::optional<std::string> readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad())
        return std::nullopt;
    return text;
}

// Writes the whole text to a new file beside `path` and renames it into place.
bool writeAtomically(const fs::path &path, const std::string &text)
{
    const fs::path partial = path.string() + ".partial";
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        // Buffered text may meet a full disk only here, so the stream is checked after the flush
        // and before the rename.
        out.flush();
        if (!out) {
            std::error_code ignored;
            fs::remove(partial, ignored);
            return false;
        }
    }
    std::error_code error;
    // Both names lie in the same folder, so the rename is a single step: `path` holds the whole
    // text or is not touched.
    fs::rename(partial, path, error);
    if (error) {
        fs::remove(partial, error);
        return false;
    }
    return true;
}

} // namespace

PrivilegedScript::PrivilegedScript(const std::string &commandLine, const fs::path &parent)
{
    // mkdtemp writes the chosen name over the six X in place, so it needs a string that can be
    // changed.
    std::string pattern = (parent / "corvella_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return;
    // Set as soon as the folder exists, so that the destructor removes it even when writing the
    // script fails below.
    m_folder = pattern;
    const fs::path prefix = m_folder / ("corvella_" + runIdentifier());
    m_script = prefix.string() + ".sh";
    m_output = prefix.string() + "_o.txt";
    m_exitCode = prefix.string() + "_r.txt";
    if (!writeAtomically(m_script, scriptText(commandLine, m_output, m_exitCode)))
        return;
    ::chmod(m_script.c_str(), 0700); // a failure here only shows later, when bash cannot read it
    m_valid = true;
}

PrivilegedScript::~PrivilegedScript()
{
    removeFiles();
}

void PrivilegedScript::removeFiles()
{
    // No folder was made, so there is nothing to remove. Otherwise the files go first, since rmdir
    // takes only an empty folder.
    if (m_folder.empty())
        return;
    // Each on its own; one that is missing or cannot go is passed over.
    for (const fs::path &file : {m_script, m_output, m_exitCode})
        if (!file.empty())
            ::unlink(file.c_str());
    ::rmdir(m_folder.c_str());
}

std::string PrivilegedScript::output() const
{
    // A missing file, an unreadable one and one that is not UTF-8 all give the same empty text as
    // a command that printed nothing.
    std::optional<std::string> text = readText(m_output);
    if (!text || !corvella::isValidUtf8(*text))
        return {};
    return *text;
}

std::optional<int> PrivilegedScript::exitCode() const
{
    // The script writes this file in its last line, so there is no status until the command line
    // is done.
    std::optional<std::string> text = readText(m_exitCode);
    if (!text || !corvella::isValidUtf8(*text))
        return std::nullopt;
    return parseExitCode(*text);
}

std::string PrivilegedScript::scriptText(const std::string &commandLine,
                                         const std::string &outputPath,
                                         const std::string &exitCodePath)
{
    // The echo must come straight after the command line, or $? would be the status of something
    // else. For "false" the file holds "1" and a line break, which parseExitCode strips. Bash
    // itself ends with the status of the echo, so a failing command shows only in the file.
    return "#!/bin/bash\n"
           "exec > '" +
           outputPath + "' 2>&1\n" + commandLine + "\necho $? > '" + exitCodePath + "'";
}

std::string PrivilegedScript::runIdentifier()
{
    std::string text = corvella::Uuid::random().toString();
    text.erase(std::remove(text.begin(), text.end(), '-'), text.end());
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text.substr(0, 10);
}

std::optional<int> PrivilegedScript::parseExitCode(const std::string &text)
{
    const auto isSpace = [](unsigned char c) {
        return std::isspace(c) != 0;
    };
    auto begin = std::find_if_not(text.begin(), text.end(), isSpace);
    auto end =
        std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), isSpace).base();
    // Blank text: the backward search stops at `begin`, so both ends meet.
    if (begin == end)
        return std::nullopt;
    std::string_view digits(&*begin, static_cast<std::size_t>(end - begin));
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-')
        digits.remove_prefix(1); // a plus sign is read as the platform's integer reading does
    int value = 0;
    const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text must be the number: "12x" gives none, and so does 2147483648, which does not
    // fit an int.
    if (error != std::errc() || stop != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::string PrivilegedScript::appleScriptText(const std::string &scriptPath)
{
    // shellQuoted gives 'PATH' with every "'" as "'\''".
    return "do shell script \"/bin/bash " + shellQuoted(scriptPath) +
           "\" with administrator privileges";
}
