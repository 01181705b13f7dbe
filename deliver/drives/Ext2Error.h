#pragma once

#include <exception>
#include <string>
#include <vector>

// What went wrong in a drive operation; description() (also what()) is the text the user sees.
class Ext2Error : public std::exception
{
public:
    enum class Kind
    {
        dependencyMissing,
        formatFailed,
        mountFailed,
        privilegesDenied,
        readBackFailed,
        ejectFailed
    };

    static Ext2Error dependencyMissing(std::vector<std::string> toolNames);
    static Ext2Error formatFailed(std::string text);
    static Ext2Error mountFailed(std::string text);
    static Ext2Error privilegesDenied();
    // The copy on the drive could not be made to be read from the drive itself.
    static Ext2Error readBackFailed(std::string text);
    // The volume at `mountPath` stays mounted: "… is still in use; it was not ejected.", followed
    // by "Still using it: " and the programs when they are known.
    static Ext2Error stillInUse(const std::string &mountPath, const std::string &programs);
    // The volume stays mounted for another reason: "… was not ejected: " + why.
    static Ext2Error notEjected(const std::string &mountPath, const std::string &why);

    Kind kind() const { return m_kind; }
    // The missing tools' names (dependencyMissing only).
    const std::vector<std::string> &toolNames() const { return m_toolNames; }
    // The tool's or the system's text (formatFailed, mountFailed and readBackFailed; for
    // ejectFailed the whole description).
    const std::string &text() const { return m_text; }

    // "Missing tools: a, b. Set them up via Tools → Check Dependencies…", "Format failed: " + text,
    // "Mount failed: " + text, "Administrator privileges were denied." or "The copy could not be
    // read back from the drive: " + text, or an eject's own sentence.
    const std::string &description() const { return m_description; }
    const char *what() const noexcept override { return m_description.c_str(); }

private:
    Ext2Error(Kind kind, std::vector<std::string> toolNames, std::string text);

    Kind m_kind;
    std::vector<std::string> m_toolNames;
    std::string m_text;
    std::string m_description;
};
