/*
 * Keeps a disk's facts in the order they were added and checks a recorded identity against a
 * current one as a subset, so facts that only the current one has do not matter.
 */
#include "DiskIdentity.h"

#include <algorithm>
#include <utility>

void DiskIdentity::add(std::string name, std::string value, bool ofContent, std::string device)
{
    if (!value.empty())
        facts.push_back({std::move(name), std::move(value), std::move(device), ofContent});
}

bool DiskIdentity::isShownBy(const DiskIdentity &now) const
{
    // Whole facts are compared, so an equal value under another partition does not count.
    return std::all_of(facts.begin(), facts.end(), [&now](const Fact &fact) {
        return std::find(now.facts.begin(), now.facts.end(), fact) != now.facts.end();
    });
}

DiskIdentity DiskIdentity::withoutContent() const
{
    DiskIdentity kept;
    std::copy_if(facts.begin(), facts.end(), std::back_inserter(kept.facts),
                 [](const Fact &fact) { return !fact.ofContent; });
    return kept;
}
