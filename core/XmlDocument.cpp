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

} // namespace

pugi::xml_node parseXmlDocument(pugi::xml_document &document, const void *data, std::size_t size)
{
    // Whitespace-only text is kept so that an element's string value holds every character of it;
    // the fragment mode keeps text outside the root, which a document must not have.
    constexpr unsigned options = pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_fragment;
    const pugi::xml_parse_result result = document.load_buffer(data, size, options);
    if (!result)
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
