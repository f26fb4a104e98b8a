// Running the system's tools from a test fixture (losetup, mkfs, mount).
#pragma once

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace kelvory::testing {

// Whether `command` (a shell command line) succeeded; its output goes nowhere.
inline bool Run(const std::string& command) {
    return std::system(("{ " + command + "; } >/dev/null 2>&1").c_str()) == 0;
}

// The command's first line of output, or "" when it fails.
inline std::string Output(const std::string& command) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return "";
    std::array<char, 256> line{};
    const bool got = fgets(line.data(), line.size(), pipe) != nullptr;
    const int status = pclose(pipe);
    std::string text = got && status == 0 ? line.data() : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace kelvory::testing
