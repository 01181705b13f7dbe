#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The files of one administrator run: a four-line bash script that sends everything the command
// line prints to an output file and its exit status to an exit-code file. All three live in a
// folder of their own that only this user can enter (made by mkdtemp, mode 0700), so nobody else
// can plant a link where root is about to write; the folder goes with them.
class PrivilegedScript
{
public:
    // Makes the private folder in `parent` and writes the script into it (mode 0700). Check
    // isValid(): the folder or the script could not be written otherwise.
    explicit PrivilegedScript(const std::string &commandLine,
                              const std::filesystem::path &parent = "/tmp");
    // Removes the script, the output file and the exit-code file, then the folder.
    ~PrivilegedScript();
    PrivilegedScript(const PrivilegedScript &) = delete;
    PrivilegedScript &operator=(const PrivilegedScript &) = delete;

    bool isValid() const { return m_valid; }
    const std::filesystem::path &folder() const { return m_folder; }
    const std::filesystem::path &scriptPath() const { return m_script; }
    const std::filesystem::path &outputPath() const { return m_output; }
    const std::filesystem::path &exitCodePath() const { return m_exitCode; }

    // What the command line printed: the output file as UTF-8, or the empty text.
    std::string output() const;
    // The command line's exit status from the exit-code file, when it holds a number.
    std::optional<int> exitCode() const;

    // "#!/bin/bash", "exec > 'OUT' 2>&1", the command line unchanged, "echo $? > 'CODE'",
    // separated by line feeds, none after the last.
    static std::string scriptText(const std::string &commandLine, const std::string &outputPath,
                                  const std::string &exitCodePath);
    // Ten upper-case hexadecimal digits from a fresh random UUID, naming one run's files.
    static std::string runIdentifier();
    // A signed 32-bit decimal number with white space and line breaks around it; none otherwise.
    static std::optional<int> parseExitCode(const std::string &text);
    // The AppleScript that macOS's fallback route hands to osascript: do shell script
    // "/bin/bash 'SCRIPT'" with administrator privileges, the path's "'" written as "'\''".
    static std::string appleScriptText(const std::string &scriptPath);

private:
    void removeFiles();

    bool m_valid = false;
    std::filesystem::path m_folder;
    std::filesystem::path m_script;
    std::filesystem::path m_output;
    std::filesystem::path m_exitCode;
};
