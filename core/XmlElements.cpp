/*
 * Searches an XML tree for elements by name and turns what it finds into trimmed text. A search
 * tests its starting node, then steps through the descendants with nextInPreOrder, putting each
 * candidate to elementMatches. trimmedText chains the parts: firstElement finds the node,
 * stringValue gathers its text, trimWhitespace cuts both ends, and elementText turns an empty
 * result into no value. Nothing is kept between calls, and the nodes handed out are pugixml
 * handles into the caller's document, usable only while that document lives.
 */
#include "XmlElements.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace corvella {

namespace {

// A null node has the type node_null, so it gives false without a check of its own.
bool isElement(pugi::xml_node node)
{
    return node.type() == pugi::node_element;
}

// Steps over text, comments and other non-element nodes; a null node has no children and gives a
// null node.
pugi::xml_node firstElementChild(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        if (isElement(child))
            return child;
    return {};
}

pugi::xml_node nextElementSibling(pugi::xml_node node)
{
    for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling())
        if (isElement(sibling))
            return sibling;
    return {};
}

// The element after `current` in pre-order within the subtree of `top`, or a null node. Walks by
// the tree's own parent and sibling links, so it needs no stack whatever the depth.
pugi::xml_node nextInPreOrder(pugi::xml_node current, pugi::xml_node top)
{
    if (pugi::xml_node child = firstElementChild(current))
        return child;
    // Climbs until an ancestor has a next element. The test against `top` comes before its
    // siblings are looked at, which keeps the walk inside the subtree. With a holding b and d, and
    // b holding c, the order from a is b, c, d: c has no sibling, so the climb reaches b and finds
    // d; from d it reaches a and ends. `current` must be `top` or lie below it.
    for (pugi::xml_node node = current; node && node != top; node = node.parent())
        if (pugi::xml_node sibling = nextElementSibling(node))
            return sibling;
    return {};
}

bool isTrimmed(UChar32 c)
{
    // White space and line ends as Unicode defines them: tab, the line-end controls, NEL and every
    // space, line and paragraph separator.
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    // Tab, the line-end controls and NEL are control characters to Unicode, not separators, so
    // this category test alone would leave them in place.
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

} // namespace

// The result is a view into the characters of `name` and must not outlive them.
std::string_view localName(std::string_view name)
{
    const auto brace = name.rfind('}');
    return brace == std::string_view::npos ? name : name.substr(brace + 1);
}

std::string_view unprefixedName(std::string_view name)
{
    // The namespace part goes first because it may hold colons itself: "{urn:x}Asset" gives
    // "Asset", where a search for the last colon in the whole name would give "x}Asset".
    const std::string_view local = localName(name);
    const auto colon = local.rfind(':');
    return colon == std::string_view::npos ? local : local.substr(colon + 1);
}

bool elementMatches(pugi::xml_node node, std::string_view name, NameMatch match)
{
    if (!isElement(node))
        return false;
    // Only the node's own name is stripped; `name` is compared as given. With
    // NameMatch::unprefixed, a `name` that holds a colon therefore matches nothing.
    const std::string_view own =
        match == NameMatch::unprefixed ? unprefixedName(node.name()) : localName(node.name());
    return own == name;
}

pugi::xml_node firstElement(std::string_view name, pugi::xml_node in, NameMatch match)
{
    if (!in)
        return {};
    if (elementMatches(in, name, match))
        return in;
    // `in` serves as both start and boundary, so its siblings are never reached. It may be the
    // document node, which matches no name itself but has its descendants searched.
    for (pugi::xml_node node = nextInPreOrder(in, in); node; node = nextInPreOrder(node, in))
        if (elementMatches(node, name, match))
            return node;
    return {};
}

std::vector<pugi::xml_node> elements(std::string_view name, pugi::xml_node in, NameMatch match)
{
    std::vector<pugi::xml_node> found;
    if (!in)
        return found;
    if (elementMatches(in, name, match))
        found.push_back(in);
    for (pugi::xml_node node = nextInPreOrder(in, in); node; node = nextInPreOrder(node, in))
        if (elementMatches(node, name, match))
            found.push_back(node);
    return found;
}

std::string stringValue(pugi::xml_node node)
{
    std::string text;
    if (!node)
        return text;
    // A text or CDATA node has no children, so the walk below would find nothing in it.
    if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata)
        return node.value();
    // Pre-order over every kind of node, by parent and sibling links (no recursion).
    pugi::xml_node current = node.first_child();
    while (current) {
        if (current.type() == pugi::node_pcdata || current.type() == pugi::node_cdata)
            text += current.value();
        if (pugi::xml_node child = current.first_child()) {
            current = child;
            continue;
        }
        // Climbs out of finished branches and stops at `node`, so that text beside it is not
        // gathered. For <a>x<b>y</b>z</a>, y has no sibling, the climb reaches b, and its sibling
        // z comes next; from z the climb reaches a and the loop ends with "xyz".
        while (current && current != node && !current.next_sibling())
            current = current.parent();
        if (!current || current == node)
            break;
        current = current.next_sibling();
    }
    return text;
}

std::string trimWhitespace(std::string_view text)
{
    // Decode one code point at a time through a window of at most four bytes, so the indices that
    // ICU's macros take stay small whatever the text's length.
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto window =
            static_cast<std::int32_t>(std::min<std::size_t>(4, text.size() - begin));
        std::int32_t next = 0;
        UChar32 c = 0;
        U8_NEXT(bytes + begin, next, window, c);
        // U8_NEXT gives a negative value for ill-formed bytes. Trimming stops there with `begin`
        // not yet moved, so those bytes stay in the result.
        if (c < 0 || !isTrimmed(c))
            break;
        begin += static_cast<std::size_t>(next);
    }
    std::size_t end = text.size();
    // The backward pass never goes below `begin`, so a text of white space alone ends up empty.
    // For the bytes 41 C2 A0 (A and a no-break space), the window starts at 0, `previous` goes
    // from 3 to 1, and `end` becomes 1.
    while (end > begin) {
        const std::size_t windowStart = end - std::min<std::size_t>(4, end - begin);
        auto previous = static_cast<std::int32_t>(end - windowStart);
        UChar32 c = 0;
        U8_PREV(bytes + windowStart, 0, previous, c);
        if (c < 0 || !isTrimmed(c))
            break;
        end = windowStart + static_cast<std::size_t>(previous);
    }
    return std::string(text.substr(begin, end - begin));
}

std::optional<std::string> elementText(pugi::xml_node element)
{
    if (!element)
        return std::nullopt;
    std::string text = trimWhitespace(stringValue(element));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<std::string> trimmedText(std::string_view name, pugi::xml_node in)
{
    // Uses the default match, so prefixed elements are passed over. Only the first match counts:
    // when it is blank the result is none, even if a later element of that name has text.
    return elementText(firstElement(name, in));
}

} // namespace corvella
