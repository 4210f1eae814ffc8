/*
 * Flattens a directory of JSON files into one list of exports, stamping each entry with the family
 * named at the top of its file.
 */
#include "catalogue_list.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

namespace vexil::fuzz {

std::vector<Export> read_catalogue(const std::string &dir) {
    std::vector<std::filesystem::path> files;
    for (auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".json") files.push_back(e.path());
    // Directory iteration has no specified order; sorting makes the list the same on each run.
    std::sort(files.begin(), files.end());
    std::vector<Export> all;
    for (auto &f : files) {
        std::ifstream in(f);
        const auto j = nlohmann::json::parse(in);
        for (auto &e : j.at("exports"))
            all.push_back({e.at("name").get<std::string>(), e.at("kind").get<std::string>(),
                           e.at("form").get<std::string>(), j.at("family").get<std::string>()});
    }
    return all;
}

}  // namespace vexil::fuzz
