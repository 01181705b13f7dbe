/*
 * Turns XML text into a tree of PropertyList values that hold their own copies, so the pugixml
 * document is dropped once parse returns. The reader descends from the first element inside
 * "plist", and the accessors then look up one key at a time. A broken structure fails the whole
 * parse, while a value of an unread kind merely counts as absent.
 */
#include "PropertyList.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

// A friend of PropertyList, since it fills the private members directly; this way the header needs
// no pugixml.
class PropertyListReader
{
public:
    // Property lists of disks are a few levels deep; deeper nesting is not one of them.
    static constexpr int deepest = 64;

    static std::optional<PropertyList> read(const pugi::xml_node &node, int depth)
    {
        // The top value has depth 0, so a value at depth 64 is still read; one at 65 makes the
        // whole parse give none, as each caller passes the failure up.
        if (depth > deepest)
            return std::nullopt;
        PropertyList value;
        const char *name = node.name();
        if (std::strcmp(name, "dict") == 0) {
            value.m_type = PropertyList::Type::dictionary;
            for (pugi::xml_node key = node.child("key"); key; key = key.next_sibling("key")) {
                // The value is whatever node follows its key; a key with nothing after it makes
                // the list invalid.
                pugi::xml_node element = key.next_sibling();
                if (!element)
                    return std::nullopt;
                std::optional<PropertyList> read = PropertyListReader::read(element, depth + 1);
                if (!read)
                    return std::nullopt;
                // Key and value are added together, only after the value was read, so m_keys[i]
                // always belongs to m_elements[i].
                value.m_keys.push_back(key.text().as_string());
                value.m_elements.push_back(std::move(*read));
            }
        } else if (std::strcmp(name, "array") == 0) {
            value.m_type = PropertyList::Type::array;
            for (pugi::xml_node element = node.first_child(); element;
                 element = element.next_sibling()) {
                if (element.type() != pugi::node_element)
                    continue;
                std::optional<PropertyList> read = PropertyListReader::read(element, depth + 1);
                if (!read)
                    return std::nullopt;
                value.m_elements.push_back(std::move(*read));
            }
        } else if (std::strcmp(name, "string") == 0) {
            value.m_type = PropertyList::Type::string;
            value.m_string = node.text().as_string();
        } else if (std::strcmp(name, "integer") == 0) {
            const std::string digits = node.text().as_string();
            std::int64_t number = 0;
            const auto [end, error] =
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // The digits must fill the whole text and fit 64 bits. "12x", "+5" or an empty element
            // stays of type other, without failing the parse.
            if (error == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
                value.m_type = PropertyList::Type::integer;
                value.m_integer = number;
            }
        }
        return value;
    }
};

std::optional<PropertyList> PropertyList::parse(std::string_view xml)
{
    pugi::xml_document document;
    // pugixml reads no document type definition, so no outside entity is ever fetched.
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default);
    if (!parsed)
        return std::nullopt;
    const pugi::xml_node plist = document.document_element();
    // An empty document gives a null node, whose name pugixml returns as "", so the comparison
    // holds for it too.
    if (std::strcmp(plist.name(), "plist") != 0)
        return std::nullopt;
    pugi::xml_node top = plist.first_child();
    while (top && top.type() != pugi::node_element)
        top = top.next_sibling();
    if (!top)
        return std::nullopt;
    return PropertyListReader::read(top, 0);
}

const PropertyList *PropertyList::value(std::string_view key) const
{
    if (m_type != Type::dictionary)
        return nullptr;
    // With a key that occurs twice, the first one is found.
    for (std::size_t i = 0; i < m_keys.size(); ++i)
        if (m_keys[i] == key)
            return &m_elements[i];
    return nullptr;
}

std::optional<std::string> PropertyList::text(std::string_view key) const
{
    const PropertyList *found = value(key);
    // A key that is absent and one of another type look alike to the caller; an empty string
    // element still gives an empty text.
    if (found == nullptr || found->m_type != Type::string)
        return std::nullopt;
    return found->m_string;
}

std::optional<std::int64_t> PropertyList::integer(std::string_view key) const
{
    const PropertyList *found = value(key);
    if (found == nullptr || found->m_type != Type::integer)
        return std::nullopt;
    return found->m_integer;
}

std::optional<std::vector<const PropertyList *>>
PropertyList::dictionaries(std::string_view key) const
{
    const PropertyList *found = value(key);
    if (found == nullptr || found->m_type != Type::array)
        return std::nullopt;
    std::vector<const PropertyList *> list;
    for (const PropertyList &element : found->m_elements) {
        if (element.m_type != Type::dictionary)
            return std::nullopt; // read as an array of dictionaries, or not at all
        // The pointers lead into this object's own elements, so they are valid only while it lives
        // unchanged. An empty array gives an empty list, not none.
        list.push_back(&element);
    }
    return list;
}
