#pragma once

#include <pugixml.hpp>

#include <cstddef>

namespace corvella {

// Parses `size` bytes as one XML document into `document` and returns its root element, or a null
// node when the bytes are not a well-formed document with exactly one root element (text or a
// second element beside the root counts as not well-formed, and so does a NUL character). Only the
// five predefined entities and character references are expanded; a document type declaration is
// skipped, so no external entity is ever fetched and no entity is expanded into a larger text. The
// encoding is taken from the byte order mark or the declaration (UTF-8, UTF-16, UTF-32, Latin-1).
pugi::xml_node parseXmlDocument(pugi::xml_document &document, const void *data, std::size_t size);

} // namespace corvella
