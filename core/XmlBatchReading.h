#pragma once

#include "XmlElements.h"

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvella {

// Lookups for many elements of one document at once, each in one walk of the tree. Looking up
// each element on its own costs a walk of its subtree, which for elements nested inside one
// another ("<Asset><Asset>…") adds up to the square of the document's size; these stay linear.
// Results are those of firstElement and elementText for each element in turn.

// Thrown when the texts asked for add up to far more than the document holds (only possible when
// the elements nest inside one another): such a document is not read.
class XmlTextLimitExceeded : public std::runtime_error
{
public:
    XmlTextLimitExceeded() : std::runtime_error("element texts past the document's size") {}
};

// firstElement(name, start) for each start. The starts are elements of one document in document
// order (as elements() gives them); repeated and null nodes are allowed.
std::vector<pugi::xml_node> firstElements(std::string_view name,
                                          const std::vector<pugi::xml_node> &starts,
                                          NameMatch match = NameMatch::localName);

// elementText(element) for each element, in document order as above. With `keepBlank`, an element
// whose string value is only white space gives an empty text rather than none (none is then left
// for a null node or an element with no text at all), for values where a blank one still declares
// something. Throws XmlTextLimitExceeded when the texts together would pass four times the
// document's text, plus 16 bytes an element, plus 1 MiB.
std::vector<std::optional<std::string>> elementTexts(const std::vector<pugi::xml_node> &elements,
                                                     bool keepBlank = false);

} // namespace corvella
