/*
 * Builds the text that shows a disk with its size.
 */
#include "DiskInfo.h"

#include "ValueTexts.h"

std::string DiskInfo::displayName() const
{
    const std::string &name = volumeName.empty() ? bsdName : volumeName;
    return name + "  (" + corvella::formatBytes(sizeBytes) + ")";
}
