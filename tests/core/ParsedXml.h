#pragma once

#include "XmlDocument.h"

#include <pugixml.hpp>

#include <string>

namespace fixtures {

// A document parsed the way the engine parses one, kept alive with its root.
struct ParsedXml
{
    pugi::xml_document document;
    pugi::xml_node root;
    explicit ParsedXml(const std::string &xml)
    {
        root = corvella::parseXmlDocument(document, xml.data(), xml.size());
    }
};

} // namespace fixtures
