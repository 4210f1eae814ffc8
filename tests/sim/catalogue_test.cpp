// The catalogue as shipped: it loads, its names are unique and written as
// a diagram writes them, and docs/blocks.md is what the program generates
// from it.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

// Everything the reader takes from an entry, as one value to compare.
nlohmann::ordered_json entry_fields(const BlockEntry &e) {
    nlohmann::ordered_json j = {{"name", e.name}, {"kind", e.kind}, {"form", e.form}, {"family", e.family},
                                {"family_title", e.family_title}, {"file", e.file}, {"summary", e.summary},
                                {"description", e.description}, {"alias_of", e.alias_of}, {"jobs", e.jobs},
                                {"has_layout", e.has_layout}, {"z", e.z}, {"x", e.x}, {"inputs", e.inputs},
                                {"outputs", e.outputs}, {"inputs_when", e.inputs_when},
                                {"outputs_when", e.outputs_when}, {"event_inputs", e.event_inputs},
                                {"needs_event", e.needs_event}, {"event_outputs", e.event_outputs},
                                {"firing", e.firing}, {"always_active", e.always_active}, {"example", e.example}};
    j["feedthrough"] = e.feedthrough ? nlohmann::ordered_json(*e.feedthrough) : nlohmann::ordered_json();
    for (const ParameterSpec &p : e.params)
        j["params"].push_back({p.name, p.array, p.offset, p.length, static_cast<int>(p.type), p.meaning, p.unit,
                               p.default_value, p.domain, p.derived, p.default_from, p.when, p.settable});
    for (const CheckSpec &c : e.checks) j["checks"].push_back({c.expr, c.message});
    return j;
}

// A look-up reads one entry out of its family's text; the whole list reads
// every file.  Both must give the same entry, field for field.
TEST(Catalogue, EachEntryLookedUpAloneIsTheEntryTheWholeListHolds) {
    std::set<std::string> seen;
    for (const BlockEntry &e : palette().entries()) {
        if (!seen.insert(e.name).second) continue;  // a look-up gives the first family's
        const BlockEntry *alone = palette().find(e.name);
        ASSERT_NE(alone, nullptr) << e.name;
        EXPECT_EQ(entry_fields(*alone).dump(1), entry_fields(e).dump(1));
    }
}

// What a catalogue's look-up of a name gives: the entry's fields, nothing,
// or the catalogue's complaint.
std::string looked_up(const std::function<Catalogue()> &make, const std::string &name) {
    try {
        const Catalogue c = make();
        const BlockEntry *e = c.find(name);
        return e ? entry_fields(*e).dump(1) : "absent";
    } catch (const CatalogueError &e) {
        return std::string("refused: ") + e.what();
    }
}

// Family texts whose strings hold what ends a value elsewhere (quotes,
// braces, brackets, backslashes), whose entries' parameters have names of
// their own, whose entry name is written with an escape, or that do not
// follow the format: a deferred catalogue reads each as the whole list does.
// It reads an entry only when looked up, so a fault of one entry shows at
// the look-up of that entry, and only there.
TEST(Catalogue, DeferredLookUpReadsEveryFamilyTextAsTheWholeListDoes) {
    const std::string entry_one =
        R"({"name": "one", "kind": "block", "form": "record", "summary": "a \"quoted\" {brace} [bracket] \\",
            "description": "ends in a quote: \"", "params": [{"name": "two", "slot": "ipar[0]", "default": 1}],
            "inputs": ["1"], "outputs": [{"size": "2", "when": "two > 0"}]})";
    const std::string entry_two =
        R"({"summary": "two, named last", "kind": "kernel", "form": "plain", "name": "two"})";
    const std::vector<std::string> every = {"one", "two", "absent"};
    const struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {R"({"family": "f", "title": "F \"}\"", "exports": [)" + entry_one + ", " + entry_two + "]}", every},
        {R"({"exports": [)" + entry_two + "],\n \"title\": \"after\", \"family\": \"f\"}", every},
        {R"({"family": "f", "title": "F", "exports": [{"name": "t\u0077o", "kind": "kernel", "form": "plain"}]})", every},
        {R"({"family": "f", "title": "F", "exports": [)" + entry_two + ", " + entry_two + "]}", every},
        {R"({"family": "f", "title": "F", "exports": [{"name": "one", "kind": "gadget", "form": "plain"}]})", {"one"}},
        {R"({"title": "F", "exports": [)" + entry_two + "]}", every},
        {R"({"family": "f", "exports": [)" + entry_one + ",]}", every},
    };
    for (const auto &c : cases)
        for (const std::string &name : c.names) {
            SCOPED_TRACE(c.text + "\nlooking up " + name);
            const std::string whole = looked_up([&] { return Catalogue::from_texts({{"f.json", c.text}}); }, name);
            EXPECT_EQ(looked_up([&] { return Catalogue::deferred({{"f.json", c.text}}); }, name), whole);
        }
    // The entry looked up is read alone: another entry's fault is not met.
    const std::string alone = R"({"family": "f", "title": "F", "exports": [)" + entry_two + "]}";
    const std::string beside_a_fault = R"({"family": "f", "title": "F", "exports": [)" + entry_one + ", " + entry_two +
                                       R"(, {"name": "bad", "kind": "gadget", "form": "plain"}]})";
    EXPECT_EQ(looked_up([&] { return Catalogue::deferred({{"f.json", beside_a_fault}}); }, "two"),
              looked_up([&] { return Catalogue::from_texts({{"f.json", alone}}); }, "two"));
}

TEST(Catalogue, SuggestsTheNearestBlockForAMisspeltName) {
    const struct {
        const char *typed, *suggested;
    } cases[] = {{"modpks", "modpsk"}, {"genitn", "genint"}, {"memoscop", "memoscope"}, {"xyzzy_frobnicate", ""}};
    // Swapped or dropped letters still find the block; a name close to none gives an empty
    // suggestion.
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
    // An unreadable file leaves the text empty, so it fails here too. Comparing inside EXPECT_TRUE
    // keeps both documents out of the failure message.
    EXPECT_TRUE(text.str() == blocks_markdown(palette()))
        << "docs/blocks.md differs from the catalogue: regenerate it with "
           "build/bin/vexil-sim docs docs/blocks.md";
}

}  // namespace
}  // namespace vexil::sim::test
