#include "FileNameOrder.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <numeric>

namespace corvella {

namespace {

// The canonical composition (NFC) in UTF-8. Canonically equivalent names get the same key, and the
// byte order of UTF-8 is code point order, so the keys compare as plain byte strings. Composed
// rather than decomposed, so that a precomposed letter sorts by its own code point ("é" after
// "z"), however the file system stores the name. Ill-formed bytes decode to U+FFFD.
std::string orderKey(const std::string &name)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || !nfc)
        return name;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(name);
    const icu::UnicodeString composed = nfc->normalize(text, status);
    if (U_FAILURE(status))
        return name;
    std::string key;
    composed.toUTF8String(key);
    return key;
}

} // namespace

void sortByFileName(std::vector<std::string> &names)
{
    std::vector<std::string> keys;
    keys.reserve(names.size());
    for (const auto &name : names)
        keys.push_back(orderKey(name));
    std::vector<std::size_t> order(names.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (auto index : order)
        sorted.push_back(std::move(names[index]));
    names = std::move(sorted);
}

} // namespace corvella
