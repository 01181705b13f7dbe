/*
 * Turns the failure of a drive operation into an exception with a finished sentence for the user.
 * Each factory picks a kind and passes its words to the private constructor, which composes the
 * description once through describe() and stores it, so what() only hands out a pointer into that
 * string and can be noexcept.
 */
#include "Ext2Error.h"

#include <utility>

namespace {

std::string describe(Ext2Error::Kind kind, const std::vector<std::string> &toolNames,
                     const std::string &text)
{
    switch (kind) {
    case Ext2Error::Kind::dependencyMissing: {
        std::string names;
        // The separator is left out while the list is still empty: "a" and "b" give "a, b", a
        // single name stands alone.
        for (const std::string &name : toolNames)
            names += (names.empty() ? "" : ", ") + name;
        return "Missing tools: " + names + ". Set them up via Tools → Check Dependencies…";
    }
    case Ext2Error::Kind::formatFailed:
        return "Format failed: " + text;
    case Ext2Error::Kind::mountFailed:
        return "Mount failed: " + text;
    case Ext2Error::Kind::privilegesDenied:
        return "Administrator privileges were denied.";
    case Ext2Error::Kind::readBackFailed:
        return "The copy could not be read back from the drive: " + text;
    case Ext2Error::Kind::ejectFailed:
        // stillInUse() and notEjected() pass a whole sentence, so no prefix is added.
        return text;
    }
    return {};
}

} // namespace

// The description is built from the members because the parameters have been moved from by then;
// m_description must therefore stay declared after the other three.
Ext2Error::Ext2Error(Kind kind, std::vector<std::string> toolNames, std::string text)
    : m_kind(kind), m_toolNames(std::move(toolNames)), m_text(std::move(text)),
      m_description(describe(m_kind, m_toolNames, m_text))
{}

Ext2Error Ext2Error::dependencyMissing(std::vector<std::string> toolNames)
{
    return Ext2Error(Kind::dependencyMissing, std::move(toolNames), {});
}

Ext2Error Ext2Error::formatFailed(std::string text)
{
    return Ext2Error(Kind::formatFailed, {}, std::move(text));
}

Ext2Error Ext2Error::mountFailed(std::string text)
{
    return Ext2Error(Kind::mountFailed, {}, std::move(text));
}

Ext2Error Ext2Error::privilegesDenied()
{
    return Ext2Error(Kind::privilegesDenied, {}, {});
}

Ext2Error Ext2Error::readBackFailed(std::string text)
{
    return Ext2Error(Kind::readBackFailed, {}, std::move(text));
}

Ext2Error Ext2Error::stillInUse(const std::string &mountPath, const std::string &programs)
{
    std::string text = mountPath + " is still in use; it was not ejected.";
    if (!programs.empty())
        text += " Still using it: " + programs + ".";
    return Ext2Error(Kind::ejectFailed, {}, std::move(text));
}

Ext2Error Ext2Error::notEjected(const std::string &mountPath, const std::string &why)
{
    return Ext2Error(Kind::ejectFailed, {}, mountPath + " was not ejected: " + why);
}
