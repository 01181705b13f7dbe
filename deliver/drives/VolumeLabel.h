#pragma once

#include <string>

// The volume label a new file system is given. Characters are counted as the user sees them
// (grapheme clusters), not as bytes.
namespace VolumeLabel {

// ext2/ext3: "DCP" when empty; every character that is not a letter, mark or digit of any script,
// "-" or "_" becomes "-"; "-" trimmed from both ends ("DCP" when nothing is left); then the first
// 16 characters, and fewer when their UTF-8 form would pass the 16 bytes the file system holds.
// The result holds no quote or shell character.
std::string ext(const std::string &label);

// exFAT: "DCP" when empty, else the first 11 characters unchanged, and fewer when they would pass
// the 11 UTF-16 code units the file system holds. Bytes that are not UTF-8 become U+FFFD.
std::string exFAT(const std::string &label);

} // namespace VolumeLabel
