// The exports of libvexil_c as the catalogue lists them, read at run time so
// that a new export is fuzzed and raced without a list to keep in step.
#ifndef VEXIL_FUZZ_CATALOGUE_LIST_H
#define VEXIL_FUZZ_CATALOGUE_LIST_H

#include <string>
#include <vector>

namespace vexil::fuzz {

struct Export {
    std::string name;
    std::string kind;    // block, kernel, routine
    std::string form;    // record, arglist, plain
    std::string family;  // the catalogue file it comes from
};

// Every entry of every DIR/*.json, files in name order.
std::vector<Export> read_catalogue(const std::string &dir);

}  // namespace vexil::fuzz

#endif
