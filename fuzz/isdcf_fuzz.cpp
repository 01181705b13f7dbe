// libFuzzer target for reading ISDCF folder names: any bytes, never a crash, and a few properties
// that hold for every name.

#include "FuzzChecks.h"
#include "ISDCFMetadata.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using FuzzChecks::check;

namespace {

std::string withoutSpaces(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string name(reinterpret_cast<const char *>(data), size);
    const corvella::ISDCFMetadata record = corvella::ISDCFMetadata::parse(name);
    check(record.rawName == name);
    (void)record.contentSummary();

    // Only spaces are ever added to a title.
    const std::string split = corvella::ISDCFMetadata::splitCamelCase(name);
    check(withoutSpaces(split) == withoutSpaces(name));

    // A name without any "_" has a title and nothing else.
    if (name.find('_') == std::string::npos) {
        corvella::ISDCFMetadata titleOnly;
        titleOnly.rawName = name;
        titleOnly.title = split;
        check(record == titleOnly);
    }

    // A date is the field itself or the field with two "-" added.
    const std::string date = corvella::ISDCFMetadata::formatDate(name);
    check(date == name || date.size() == name.size() + 2);
    return 0;
}
