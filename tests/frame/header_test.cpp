// vexil.h and the catalogue name the same exports: the block declarations
// the catalogue generates, each in its calling form, and the kernels and
// routines written by hand, each with a catalogue entry.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <string>

#include "catalogue.h"

namespace {

using vexil::catalogue::BlockEntry;
using vexil::catalogue::palette;

std::string read_file(const char *path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The names a header declares by the given pattern (group 1: the name).
std::set<std::string> declared(const std::string &text, const std::regex &pattern) {
    std::set<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

std::set<std::string> catalogue_names(bool blocks, const std::string &form = "") {
    std::set<std::string> names;
    for (const BlockEntry &e : palette().entries())
        if (e.is_block() == blocks && (form.empty() || e.form == form)) names.insert(e.name);
    return names;
}

TEST(Header, HandWrittenDeclarationsAreTheCataloguesKernelsAndRoutines) {
    const std::string header = read_file(VEXIL_HEADER);
    ASSERT_FALSE(header.empty()) << VEXIL_HEADER;
    const std::regex function(R"(^VEXIL_API\s+[A-Za-z_][\w\s\*]*?\b([A-Za-z_]\w*)\s*\()", std::regex::multiline);
    EXPECT_EQ(declared(header, function), catalogue_names(false));
    // Blocks come only from the generated list.
    const std::regex block_declaration(R"(^\s*VEXIL_(?:RECORD|ARGLIST)_BLOCK\((\w+)\);)", std::regex::multiline);
    EXPECT_TRUE(declared(header, block_declaration).empty());
    EXPECT_NE(header.find("#include \"vexil_blocks.h\""), std::string::npos);
}

TEST(Header, GeneratedDeclarationsAreTheCataloguesBlocksInTheirForms) {
    const std::string blocks = read_file(VEXIL_BLOCKS_HEADER);
    ASSERT_FALSE(blocks.empty()) << VEXIL_BLOCKS_HEADER;
    struct Form {
        const char *name, *declaration;
    };
    for (const Form &form : {Form{"record", R"(VEXIL_RECORD_BLOCK\((\w+)\);)"},
                             Form{"arglist", R"(VEXIL_ARGLIST_BLOCK\((\w+)\);)"}}) {
        SCOPED_TRACE(form.name);
        EXPECT_EQ(declared(blocks, std::regex(form.declaration)), catalogue_names(true, form.name));
        const std::regex listed(std::string(R"(X\((\w+), )") + form.name + R"(\))");
        EXPECT_EQ(declared(blocks, listed), catalogue_names(true, form.name));
    }
}

}  // namespace
