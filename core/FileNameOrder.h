#pragma once

#include <string>
#include <vector>

namespace corvella {

// Sorts file names ascending by Unicode code point, case-sensitive, with canonically equivalent
// names (a precomposed "é" and "e" followed by a combining acute) comparing equal: names are
// compared in their composed form. The sort is stable, so equal names keep the order in which
// they came.
void sortByFileName(std::vector<std::string> &names);

} // namespace corvella
