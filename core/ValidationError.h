/*
 * An exception that carries a kind and, for a bad folder, its path, with the message built from
 * both. The constructor is private, so errors are made through the named factories, and a catcher
 * tells them apart by kind rather than by text.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace corvella {

// The core's error. Only `cancelled` is ever thrown, by the digest loops.
class ValidationError : public std::runtime_error
{
public:
    enum class Kind { notADirectory, cancelled, noPKL };

    static ValidationError cancelled() { return ValidationError(Kind::cancelled, {}); }
    static ValidationError notADirectory(std::string path)
    {
        return ValidationError(Kind::notADirectory, std::move(path));
    }
    static ValidationError noPKL() { return ValidationError(Kind::noPKL, {}); }

    Kind kind() const { return m_kind; }
    const std::string &path() const { return m_path; }

private:
    // The base is initialised first, so describe reads the path before it is moved into the
    // member.
    ValidationError(Kind kind, std::string path)
        : std::runtime_error(describe(kind, path)), m_kind(kind), m_path(std::move(path))
    {
    }
    static std::string describe(Kind kind, const std::string &path)
    {
        switch (kind) {
        case Kind::notADirectory: return "Not a directory: " + path;
        case Kind::cancelled: return "Cancelled";
        case Kind::noPKL: return "No PKL (Packing List) found";
        }
        return {};
    }

    Kind m_kind;
    std::string m_path;
};

} // namespace corvella
