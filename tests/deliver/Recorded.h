#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

// A tool's output recorded on a real machine, from tests/deliver/recorded.
inline std::string recorded(const std::string &name)
{
    const std::filesystem::path path = std::filesystem::path(CORVELLA_RECORDED_DIR) / name;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("no recorded output " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
