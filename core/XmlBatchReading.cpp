#include "XmlBatchReading.h"

#include "XmlElements.h"

namespace corvella {

namespace {

// The distinct non-null nodes of a document-ordered list, each with the positions it holds.
struct Group
{
    pugi::xml_node node;
    std::vector<std::size_t> positions;
};

std::vector<Group> groupsOf(const std::vector<pugi::xml_node> &nodes)
{
    std::vector<Group> groups;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (!nodes[i])
            continue;
        if (groups.empty() || groups.back().node != nodes[i])
            groups.push_back({nodes[i], {}});
        groups.back().positions.push_back(i);
    }
    return groups;
}

// A depth-first walk of a whole document with an event on entering and leaving each node, by the
// tree's own links (no recursion). `enter` and `leave` return false to stop the walk.
template <typename Enter, typename Leave>
void walk(pugi::xml_node document, bool elementsOnly, Enter enter, Leave leave)
{
    auto admitted = [elementsOnly](pugi::xml_node node) {
        return !elementsOnly || node.type() == pugi::node_element;
    };
    auto firstChild = [&](pugi::xml_node node) {
        pugi::xml_node child = node.first_child();
        while (child && !admitted(child))
            child = child.next_sibling();
        return child;
    };
    auto nextSibling = [&](pugi::xml_node node) {
        pugi::xml_node sibling = node.next_sibling();
        while (sibling && !admitted(sibling))
            sibling = sibling.next_sibling();
        return sibling;
    };
    pugi::xml_node node = firstChild(document);
    while (node) {
        if (!enter(node))
            return;
        if (pugi::xml_node child = firstChild(node)) {
            node = child;
            continue;
        }
        for (;;) {
            if (!leave(node))
                return;
            if (pugi::xml_node sibling = nextSibling(node)) {
                node = sibling;
                break;
            }
            node = node.parent();
            if (!node || node == document) {
                node = pugi::xml_node();
                break;
            }
        }
    }
}

} // namespace

std::vector<pugi::xml_node>
firstElements(std::string_view name, const std::vector<pugi::xml_node> &starts, NameMatch match)
{
    std::vector<pugi::xml_node> found(starts.size());
    std::vector<Group> groups = groupsOf(starts);
    if (groups.empty())
        return found;

    // Starts entered but not yet given an answer are all open, so they form a stack ordered by
    // depth: a match answers every one of them, and leaving a start answers it with none.
    std::size_t next = 0;
    std::vector<std::size_t> pending;
    std::vector<pugi::xml_node> answers(groups.size());
    walk(
        groups.front().node.root(), true,
        [&](pugi::xml_node node) {
            if (next < groups.size() && groups[next].node == node)
                pending.push_back(next++);
            if (!pending.empty() && elementMatches(node, name, match)) {
                for (const std::size_t group : pending)
                    answers[group] = node;
                pending.clear();
            }
            return next < groups.size() || !pending.empty();
        },
        [&](pugi::xml_node node) {
            if (!pending.empty() && groups[pending.back()].node == node)
                pending.pop_back();
            return next < groups.size() || !pending.empty();
        });
    // Starts the walk never reached (a list out of document order) are looked up one by one.
    for (; next < groups.size(); ++next)
        answers[next] = firstElement(name, groups[next].node, match);

    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const std::size_t position : groups[g].positions)
            found[position] = answers[g];
    return found;
}

std::vector<std::optional<std::string>> elementTexts(const std::vector<pugi::xml_node> &elements,
                                                     bool keepBlank)
{
    std::vector<std::optional<std::string>> texts(elements.size());
    std::vector<Group> groups = groupsOf(elements);
    if (groups.empty())
        return texts;

    // One pass joins every text of the document; an element's string value is then the part of
    // that joined text between entering and leaving it.
    std::string joined;
    std::vector<std::pair<std::size_t, std::size_t>> ranges(groups.size(), {0, 0});
    std::vector<bool> reached(groups.size(), false);
    std::size_t next = 0;
    std::vector<std::size_t> open;
    walk(
        groups.front().node.root(), false,
        [&](pugi::xml_node node) {
            const auto type = node.type();
            if (type == pugi::node_pcdata || type == pugi::node_cdata) {
                joined += node.value();
            } else if (next < groups.size() && groups[next].node == node) {
                ranges[next].first = joined.size();
                reached[next] = true;
                open.push_back(next++);
            }
            return true;
        },
        [&](pugi::xml_node node) {
            if (!open.empty() && groups[open.back()].node == node) {
                ranges[open.back()].second = joined.size();
                open.pop_back();
            }
            return next < groups.size() || !open.empty();
        });

    std::vector<std::optional<std::string>> answers(groups.size());
    std::size_t total = 0;
    // In a document whose elements do not nest the texts share nothing and add up to at most the
    // joined text; a few bytes per element leave room for short texts that nesting repeats.
    const std::size_t limit = 4 * joined.size() + 16 * elements.size() + (std::size_t{1} << 20);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!reached[g]) { // out of document order: one by one
            if (!keepBlank)
                answers[g] = elementText(groups[g].node);
            else if (const std::string value = stringValue(groups[g].node); !value.empty())
                answers[g] = trimWhitespace(value);
            continue;
        }
        // Every position gets its own copy, so a text shared by many elements counts that often.
        const auto [begin, end] = ranges[g];
        total += (end - begin) * groups[g].positions.size();
        if (total > limit)
            throw XmlTextLimitExceeded();
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (!reached[g])
            continue;
        const auto [begin, end] = ranges[g];
        std::string text = trimWhitespace(std::string_view(joined).substr(begin, end - begin));
        if (!text.empty() || (keepBlank && end > begin))
            answers[g] = std::move(text);
    }

    for (std::size_t g = 0; g < groups.size(); ++g)
        for (const std::size_t position : groups[g].positions)
            texts[position] = answers[g];
    return texts;
}

} // namespace corvella
