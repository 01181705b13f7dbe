#pragma once

#include <pugixml.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvella {

// Element routines that every DCP document reading rests on. Names match on their local name only;
// only element children are walked, and every walk is iterative, so a deeply nested document
// cannot exhaust the stack.

// The text after the last "}" (a name written as "{namespace}Name"), or the whole name. A prefixed
// name such as "pkl:Asset" stays as it is, so it never matches "Asset".
std::string_view localName(std::string_view name);

// localName() without a namespace prefix as well: the text after the last ":" of it, so "pkl:Asset"
// gives "Asset".
std::string_view unprefixedName(std::string_view name);

// How the routines below compare an element's name with the name looked for.
enum class NameMatch
{
    localName,  // by localName(): a prefixed element never matches
    unprefixed, // by unprefixedName(): a prefixed element matches by the name after its prefix
};

// The first element, in depth-first pre-order starting with `in` itself, whose local name is
// `name` (exact, case-sensitive). A null node when there is none.
pugi::xml_node firstElement(std::string_view name, pugi::xml_node in,
                            NameMatch match = NameMatch::localName);

// Every element whose local name is `name`, in pre-order: `in` first when it matches, then the
// matches within each child in document order; the descendants of a match are searched too.
std::vector<pugi::xml_node> elements(std::string_view name, pugi::xml_node in,
                                     NameMatch match = NameMatch::localName);

// Whether the node is an element whose name matches `name` in the given way.
bool elementMatches(pugi::xml_node node, std::string_view name,
                    NameMatch match = NameMatch::localName);

// The string value of a node: the text of all its descendant text and CDATA nodes, joined in
// document order, untrimmed.
std::string stringValue(pugi::xml_node node);

// The text trimmed of white space and line ends (Unicode separators included) at both ends.
std::string trimWhitespace(std::string_view text);

// An element's text: its trimmed string value; none for a null node or when nothing is left.
std::optional<std::string> elementText(pugi::xml_node element);

// The text of the element that firstElement(name, in) finds; none when there is no such element
// or it has no text.
std::optional<std::string> trimmedText(std::string_view name, pugi::xml_node in);

} // namespace corvella
