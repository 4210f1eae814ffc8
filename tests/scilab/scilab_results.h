// What the Scilab-side test scripts leave behind: whole files, and results
// written as one "name value" line each.
#ifndef VEXIL_TESTS_SCILAB_RESULTS_H
#define VEXIL_TESTS_SCILAB_RESULTS_H

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace vexil::test {

inline std::string file_text(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// name -> value (the rest of its line); a later line of a name wins.
inline std::map<std::string, std::string> script_results(const std::filesystem::path &path) {
    std::map<std::string, std::string> got;
    std::istringstream lines(file_text(path));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t space = line.find(' ');
        if (space != std::string::npos) got[line.substr(0, space)] = line.substr(space + 1);
    }
    return got;
}

}  // namespace vexil::test

#endif
