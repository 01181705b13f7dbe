#include "XmlDocument.h"

#include <cstring>

namespace corvella {

namespace {

bool isXmlSpaceOnly(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

// Whether the bytes hold a NUL character in their encoding. The parser stops at one as if the
// document ended there, so whatever follows it would go unread instead of making the document
// ill-formed.
bool holdsNul(const void *data, std::size_t size, pugi::xml_encoding encoding)
{
    std::size_t unit = 1;
    if (encoding == pugi::encoding_utf16_le || encoding == pugi::encoding_utf16_be)
        unit = 2;
    else if (encoding == pugi::encoding_utf32_le || encoding == pugi::encoding_utf32_be)
        unit = 4;
    const auto *bytes = static_cast<const unsigned char *>(data);
    if (unit == 1)
        return std::memchr(bytes, 0, size) != nullptr;
    static constexpr unsigned char zeros[4] = {};
    for (std::size_t at = 0; at + unit <= size; at += unit)
        if (std::memcmp(bytes + at, zeros, unit) == 0)
            return true;
    return false;
}

} // namespace

pugi::xml_node parseXmlDocument(pugi::xml_document &document, const void *data, std::size_t size)
{
    // Whitespace-only text is kept so that an element's string value holds every character of it;
    // the fragment mode keeps text outside the root, which a document must not have.
    constexpr unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
    const pugi::xml_parse_result result = document.load_buffer(data, size, options);
    if (!result || holdsNul(data, size, result.encoding))
        return {};
    pugi::xml_node root;
    for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
        switch (child.type()) {
        case pugi::node_element:
            if (root)
                return {}; // a second root
            root = child;
            break;
        case pugi::node_pcdata:
            if (!isXmlSpaceOnly(child.value()))
                return {};
            break;
        case pugi::node_cdata:
            return {};
        default:
            break;
        }
    }
    return root;
}

} // namespace corvella
