// The catalogue as shipped: it loads, its names are unique and written as
// a diagram writes them, and docs/blocks.md is what the program generates
// from it.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "block_docs.h"
#include "catalogue.h"
#include "host_kinds.h"

namespace vexil::sim::test {
namespace {

TEST(Catalogue, ListsThePaletteOnceWithParametersAUserCanWrite) {
    const Catalogue &c = palette();
    ASSERT_FALSE(c.entries().empty());
    const std::regex snake_case("^[a-z][a-z0-9_]*$");
    for (const BlockEntry &e : c.entries()) {
        SCOPED_TRACE(e.name);
        if (!e.alias_of.empty()) {
            const BlockEntry *target = c.find(e.alias_of);
            ASSERT_NE(target, nullptr) << "alias of an unknown export";
            EXPECT_EQ(target->form, e.form);
        }
        std::set<std::string> names;
        for (const ParameterSpec &p : e.params) {
            EXPECT_TRUE(std::regex_match(p.name, snake_case)) << p.name;
            EXPECT_TRUE(names.insert(p.name).second) << "two parameters named " << p.name;
        }
    }
}

TEST(Catalogue, SuggestsTheNearestBlockForAMisspeltName) {
    const struct {
        const char *typed, *suggested;
    } cases[] = {{"modpks", "modpsk"}, {"genitn", "genint"}, {"memoscop", "memoscope"}, {"xyzzy_frobnicate", ""}};
    for (const auto &c : cases) EXPECT_EQ(palette().suggest(c.typed), c.suggested) << c.typed;
}

// describe answers for every name a diagram can use: an alias with its
// target's parameters, a host kind with every field it reads.
TEST(Catalogue, DescribeAnswersForAliasesAndHostKinds) {
    const std::string alias = block_description(palette(), "demodiq");
    EXPECT_NE(alias.find("the same function as modiq"), std::string::npos) << alias;
    for (const ParameterSpec &p : palette().find("modiq")->params)
        EXPECT_NE(alias.find("  " + p.name + "  "), std::string::npos) << p.name << "\n" << alias;
    EXPECT_NE(alias.find("\"block\":\"demodiq\""), std::string::npos) << alias;
    for (const BlockEntry &e : palette().entries()) {
        if (e.is_block()) continue;
        const std::string text = block_description(palette(), e.name);
        EXPECT_NE(text.find("  C: "), std::string::npos) << e.name << " has no declaration\n" << text;
        EXPECT_NE(text.find(" " + e.name + "("), std::string::npos) << text;
    }
    for (const HostKindDescription &k : host_kinds()) {
        SCOPED_TRACE(k.name);
        EXPECT_FALSE(std::string(k.summary).empty());
        EXPECT_FALSE(std::string(k.ports).empty());
        ASSERT_EQ(k.field_docs.size(), k.fields.size());
        for (std::size_t i = 0; i < k.fields.size(); ++i) EXPECT_STREQ(k.field_docs[i].name, k.fields[i]);
        const std::string text = block_description(palette(), k.name);
        for (const char *field : k.fields) EXPECT_NE(text.find(std::string("  ") + field), std::string::npos) << text;
    }
}

TEST(Catalogue, BlocksDocumentIsUpToDate) {
    std::ifstream in(std::string(VEXIL_SOURCE_DIR) + "/docs/blocks.md");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(text.str() == blocks_markdown(palette()))
        << "docs/blocks.md differs from the catalogue: regenerate it with "
           "build/bin/vexil-sim docs docs/blocks.md";
}

}  // namespace
}  // namespace vexil::sim::test
