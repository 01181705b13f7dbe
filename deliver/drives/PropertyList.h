#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A value of an XML property list (what `diskutil -plist` prints), reduced to what the drive
// tools read: dictionaries with text keys, arrays, texts and integers. Any other value (true,
// real, date, data) is kept as "other", which every accessor treats as absent.
class PropertyList
{
public:
    enum class Type
    {
        other,
        dictionary,
        array,
        string,
        integer
    };

    // The top-level value of an XML property list; none when the text is not one.
    static std::optional<PropertyList> parse(std::string_view xml);

    Type type() const { return m_type; }

    // The value of a key of a dictionary; null when this is no dictionary or the key is absent.
    const PropertyList *value(std::string_view key) const;
    // The text of a key whose value is a text; none otherwise.
    std::optional<std::string> text(std::string_view key) const;
    // The number of a key whose value is an integer; none otherwise.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // The elements of a key whose value is an array of dictionaries; none when the key holds
    // anything else (also an array with one element of another type).
    std::optional<std::vector<const PropertyList *>> dictionaries(std::string_view key) const;

    const std::string &string() const { return m_string; }
    std::int64_t integerValue() const { return m_integer; }
    const std::vector<PropertyList> &elements() const { return m_elements; }

private:
    Type m_type = Type::other;
    std::string m_string;
    std::int64_t m_integer = 0;
    std::vector<std::string> m_keys;      // dictionary: keys, in order
    std::vector<PropertyList> m_elements; // dictionary: the keys' values; array: its elements

    friend class PropertyListReader;
};
