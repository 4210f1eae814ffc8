// Blocks written by their named parameters, and raw arrays read back
// through the same layout: what the simulator builds, and what it refuses,
// with the parameter and its slot in the message.  The layout is a small
// catalogue of its own for the recording block, so that the rules are
// tested apart from the palette's entries.
#include <gtest/gtest.h>

#include "block_layout.h"
#include "catalogue.h"
#include "sim_support.h"

namespace vexil::sim::test {
namespace {

// Slots here are expressions in n, so they move with it. At the default n = 2, levels fills
// ipar[1] and ipar[2], title_length sits in ipar[3], the title's codes start at ipar[4], gains
// takes rpar[0] and rpar[1], and start is z[2], the last of n+1 states. The messages expected
// below quote these resolved indices, so changing a slot or the default of n means recomputing
// them. n itself has no slot: it is stored in no array and shows only through lengths and port
// sizes.
const char kFixture[] = R"json({
  "family": "test", "title": "Test blocks",
  "exports": [
    { "name": "rec_block", "kind": "block", "form": "record", "summary": "records its calls",
      "params": [
        { "name": "id", "slot": "ipar[0]", "type": "integer", "default": 7 },
        { "name": "n", "type": "integer", "default": 2, "domain": "n >= 1" },
        { "name": "levels", "slot": "ipar[1]", "length": "n", "type": "integer", "default": 4,
          "domain": "levels >= 1 && levels <= 64" },
        { "name": "title_length", "slot": "ipar[1+n]", "type": "integer", "derived": "len(title)",
          "domain": "title_length <= 10" },
        { "name": "title", "slot": "ipar[2+n]", "length": "title_length", "type": "text", "default": "" },
        { "name": "gains", "slot": "rpar[0]", "length": "n", "type": "real", "default": 1 },
        { "name": "start", "slot": "z[n]", "type": "real", "default": 0, "domain": "start >= 0" }
      ],
      "z": "n+1",
      "inputs": ["n"], "outputs": ["n", "1"],
      "event_inputs": 1, "needs_event": true, "event_outputs": 1, "firing": ["0.5"],
      "feedthrough": false,
      "checks": [ { "expr": "sum(levels) <= 100", "message": "the levels share 100 entries" } ] },
    { "name": "rec_args", "kind": "block", "form": "arglist", "summary": "records its calls",
      "params": [ { "name": "id", "slot": "ipar[0]", "type": "integer", "default": 3 } ],
      "inputs": [], "outputs": ["1"], "event_inputs": 1 },
    { "name": "rec_kernel", "kind": "kernel", "form": "plain", "summary": "not a block" }
  ]
})json";

// Parsed on the first call and shared by reference afterwards, so a mistake in kFixture shows up
// in the first test that evaluates a diagram, not when the program loads.
const Catalogue &fixture() {
    static const Catalogue c = Catalogue::from_texts({{"test.json", kFixture}});
    return c;
}

// The built-in catalogue reads a family only when one of its names is looked
// up: it must give what the whole list gives, even for a name another
// family's text mentions without listing it.
TEST(Layout, DeferredCatalogueFindsWhatTheWholeListFinds) {
    const std::string second = R"json({"family": "other", "title": "Other",
      "exports": [ { "name": "rec_other", "kind": "kernel", "form": "plain", "summary": "rec_args" } ]})json";
    const std::string first = std::string(kFixture).replace(std::string(kFixture).find("not a block"), 11, "rec_other");
    const Catalogue whole = Catalogue::from_texts({{"a.json", first}, {"b.json", second}});
    const Catalogue deferred = Catalogue::deferred({{"a.json", first}, {"b.json", second}});
    for (const char *name : {"rec_other", "rec_args", "rec_kernel", "absent", "Other"}) {
        const BlockEntry *w = whole.find(name), *d = deferred.find(name);
        ASSERT_EQ(w == nullptr, d == nullptr) << name;
        if (w) {
            EXPECT_EQ(d->file + d->family + d->summary, w->file + w->family + w->summary) << name;
        }
    }
    ASSERT_EQ(deferred.entries().size(), whole.entries().size());
    for (std::size_t k = 0; k < whole.entries().size(); ++k)
        EXPECT_EQ(deferred.entries()[k].name, whole.entries()[k].name);
    ASSERT_EQ(deferred.families().size(), 2u);
    EXPECT_EQ(deferred.families()[1].title, "Other");
    EXPECT_EQ(deferred.suggest("rec_arsg"), whole.suggest("rec_arsg"));
}

// A clock, a constant of n values and the block under test between them.
std::string diagram_with(const std::string &block, int n = 2, bool event_link = true) {
    // The block's JSON must name itself "r", since both links point at r:1, and it lands third in
    // the list, after clk and src. n only sets the width of the constant that feeds it; the
    // block's own n parameter is not touched, so a caller that changes one must change the other.
    // Without event_link the event_links array is left empty.
    return R"({"simulation": {"final_time": 2.5},
      "blocks": [{"name": "clk", "host": "clock", "period": 1},
                 {"name": "src", "host": "constant", "value": {"repeat": )" +
           std::to_string(n) + R"(, "value": 1}},
                 )" + block + R"(],
      "links": [{"from": "src:1", "to": "r:1"}],
      "event_links": [)" +
           (event_link ? R"({"from": "clk:1", "to": "r:1"})" : "") + "]}";
}

// The name "test.json" given to the parser is what refusal messages start with. Passing fixture()
// makes the names resolve in the small catalogue above.
Diagram evaluate_fixture(const std::string &json, const std::vector<Setting> &settings = {}) {
    return evaluate(diagram_from_text(json, "test.json"), settings, fixture());
}

TEST(Layout, NamedParametersBuildTheRecord) {
    // id and n are left out and take their defaults, 7 and 2. The title "Ab c" has four
    // characters, so the derived title_length becomes 4 and the codes -10, 11, 40, 12 follow it;
    // capitals carry the negated code of their lower-case letter.
    const Diagram d = evaluate_fixture(diagram_with(
        R"({"name": "r", "block": "rec_block",
            "params": {"levels": [2, 5], "title": "Ab c", "gains": 0.5}})"));
    const BlockDefinition &b = d.blocks[2];
    // id, levels, the title's length, then its host character codes.
    EXPECT_EQ(b.ipar, (std::vector<int>{7, 2, 5, 4, -10, 11, 40, 12}));
    // A single number given for a parameter with a length is repeated over it: 0.5 fills both
    // entries, as n is 2.
    EXPECT_EQ(b.rpar, (std::vector<double>{0.5, 0.5}));
    // The size comes from "n+1" = 3. Only z[2] belongs to a parameter, start, whose default is 0;
    // the two entries before it have none and are zero.
    EXPECT_EQ(b.z, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(b.in_sizes, (std::vector<int>{2}));
    EXPECT_EQ(b.out_sizes, (std::vector<int>{2, 1}));
    EXPECT_EQ(b.event_inputs, 1);
    EXPECT_EQ(b.event_outputs, 1);
    // The catalogue writes the date as the text "0.5"; it arrives evaluated, as a number.
    EXPECT_EQ(b.firing, (std::vector<double>{0.5}));
    EXPECT_FALSE(b.feedthrough);
    EXPECT_EQ(b.form, CallingForm::record);
}

// Read through the layout, the raw ipar is id 1, levels 3 and 3, and a title length of 0, so no
// title codes follow and the array rightly ends at ipar[3].
TEST(Layout, RawArraysAreCompletedFromTheLayout) {
    // A model pasted as is: the port sizes, event outputs and first dates
    // follow from its parameters.
    const Diagram d = evaluate_fixture(diagram_with(
        R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1, 1], "z": [0, 0, 0],
            "event_inputs": 1})"));
    const BlockDefinition &b = d.blocks[2];
    EXPECT_EQ(b.in_sizes, (std::vector<int>{2}));  // n, which only the ports show, at its default
    EXPECT_EQ(b.out_sizes, (std::vector<int>{2, 1}));
    EXPECT_EQ(b.event_outputs, 1);
    EXPECT_EQ(b.firing, (std::vector<double>{0.5}));
}

TEST(Layout, RefusalsNameTheBlockTheParameterAndItsSlot) {
    // Several cases turn on index arithmetic. Entries count from 0, so the bad level in [4, 0] is
    // entry 1 and sits in ipar[1+1]. A title of 11 characters is refused through the derived
    // title_length in ipar[3], whose limit is 10. Levels of 60 and 50 each respect the limit of
    // 64, so only the check on their sum, 110 against 100, can refuse them. The start value "-1"
    // is text, which is evaluated before its domain is tested.
    const struct {
        const char *block;
        // A fragment that must occur somewhere in the error text, so a case may leave out the part
        // that names the block.
        const char *message;
    } cases[] = {
        {R"({"name": "r", "block": "rec_block", "params": {"gainz": 1}})",
         "block 'r', field 'params': 'rec_block' has no parameter 'gainz' (did you mean 'gains'?); it has id, n, "
         "levels, title, gains, start"},
        {R"({"name": "r", "block": "rec_block", "params": {"title_length": 3}})",
         "'title_length' follows from the other parameters (len(title)); leave it out"},
        {R"({"name": "r", "block": "rec_block", "params": {"gains": [1, 2, 3]}})",
         "block 'r', parameter 'gains' (rpar[0]): expected 2 entries (n), found 3"},
        {R"({"name": "r", "block": "rec_block", "params": {"levels": [4, 0]}})",
         "block 'r', parameter 'levels' (ipar[2]): the value 0 (entry 1) is outside its domain: levels >= 1 && levels <= 64"},
        {R"({"name": "r", "block": "rec_block", "params": {"levels": 2.5}})",
         "parameter 'levels' (ipar[1]): expected an integer, found 2.5"},
        {R"({"name": "r", "block": "rec_block", "params": {"n": 0}})",
         "block 'r', parameter 'n': the value 0 is outside its domain: n >= 1"},
        {R"({"name": "r", "block": "rec_block", "params": {"start": "-1"}})",
         "parameter 'start' (z[2]): the value -1 is outside its domain: start >= 0"},
        {R"({"name": "r", "block": "rec_block", "params": {"title": "a[b]"}})",
         "parameter 'title' (ipar[4]): the character '[' cannot be shown"},
        {R"({"name": "r", "block": "rec_block", "params": {"title": "eleven char"}})",
         "parameter 'title_length' (ipar[3]): the value 11 is outside its domain: title_length <= 10"},
        {R"({"name": "r", "block": "rec_block", "params": {"levels": [60, 50]}})",
         "block 'r', field 'params': the parameters break sum(levels) <= 100 (the levels share 100 entries)"},
        {R"({"name": "r", "block": "rec_blok"})", "block 'r', field 'block': unknown block 'rec_blok' (did you mean 'rec_block'?)"},
        {R"({"name": "r", "function": "rec_blok", "ipar": [1]})",
         "field 'function': unknown block 'rec_blok' (did you mean 'rec_block'?)"},
        {R"({"name": "r", "block": "rec_kernel"})", "'rec_kernel' is a vector kernel or routine, not a block"},
        // Raw arrays cut short, sizes that disagree, too few event outputs.
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3], "rpar": [1, 1], "z": [0, 0, 0], "event_inputs": 1})",
         "block 'r', parameter 'levels' (ipar[1]): expected ipar[1] ... ipar[2] (n = 2 entries), but ipar has 2 entries"},
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1], "z": [0, 0, 0], "event_inputs": 1})",
         "parameter 'gains' (rpar[0]): expected rpar[0] ... rpar[1] (n = 2 entries), but rpar has 1 entries"},
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1, 1], "z": [0, 0], "event_inputs": 1})",
         "parameter 'start' (z[2]): expected z[2], but z has 2 entries"},
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1, 1], "z": [0, 0, 0],
             "in": [2], "out": [2, 2], "event_inputs": 1})",
         "block 'r', field 'out': output port 2 holds 2 values; its parameters give 1 = 1"},
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1, 1], "z": [0, 0, 0],
             "event_inputs": 1, "event_outputs": 0})",
         "field 'event_outputs': 'rec_block' dates 1 event output(s)"},
        {R"({"name": "r", "function": "rec_block", "ipar": [1, 3, 3, 0], "rpar": [1, 1], "z": [0, 0, 0],
             "event_inputs": 2})",
         "field 'event_inputs': 'rec_block' has 1 event input(s)"},
    };
    for (const auto &c : cases) {
        // Prints the case's JSON with any failure, as the checks below are shared by the whole
        // table.
        SCOPED_TRACE(c.block);
        try {
            evaluate_fixture(diagram_with(c.block));
            // Reached only when evaluation did not throw. ADD_FAILURE records the failure without
            // returning, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const DiagramError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            // rfind with position 0 can match only at the very start, which makes this a test of
            // the prefix.
            EXPECT_EQ(std::string(e.what()).rfind("test.json: ", 0), 0u) << e.what();
        }
    }
}

// The fixture's needs_event is what turns a missing event link into an error for rec_block;
// rec_args, which lacks it, is accepted unlinked in the next test.
TEST(Layout, BlockThatActsOnEventsNeedsOneLinked) {
    try {
        evaluate_fixture(diagram_with(R"({"name": "r", "block": "rec_block"})", 2, false));
        ADD_FAILURE() << "accepted";
    } catch (const DiagramError &e) {
        EXPECT_NE(std::string(e.what()).find("block 'r', field 'event_links': 'rec_block' acts only on events"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Layout, OptionalEventInputLeftOpenInheritsActivation) {
    // rec_args may run on events, or on the activations of what drives it.
    const std::string json = R"({"simulation": {"final_time": 2},
      "blocks": [{"name": "a", "block": "rec_args", "params": {"id": 41}},
                 {"name": "p", "host": "probe", "file": "inherit.csv", "event_inputs": 1},
                 {"name": "clk", "host": "clock", "period": 1}],
      "links": [{"from": "a:1", "to": "p:1"}],
      "event_links": [{"from": "clk:1", "to": "p:1"}]})";
    const Diagram d = evaluate_fixture(json);
    // The catalogue declares one event input for rec_args, but nothing is linked to it here, so
    // the evaluated block ends up with none.
    EXPECT_EQ(d.blocks[0].event_inputs, 0);
    EXPECT_EQ(d.blocks[0].form, CallingForm::arglist);
}

TEST(Layout, SettingAnEntryIsCheckedAgainstTheLayout) {
    const std::string json = diagram_with(R"({"name": "r", "block": "rec_block"})");
    // ipar[1] is the first level. 9 lies between 1 and 64, and with the default 4 beside it the
    // sum is 13, well under 100.
    EXPECT_NO_THROW(evaluate_fixture(json, {parse_setting("r.ipar[1]=9")}));
    try {
        // ipar[2] is the second level, hence entry 1 in the message. The sum would be 69, still
        // allowed, so the domain's upper limit of 64 is what refuses it.
        evaluate_fixture(json, {parse_setting("r.ipar[2]=65")});
        ADD_FAILURE() << "accepted";
    } catch (const DiagramError &e) {
        EXPECT_NE(std::string(e.what()).find("parameter 'levels' (ipar[2]): the value 65 (entry 1) is outside"),
                  std::string::npos)
            << e.what();
    }
}

TEST(Layout, NamedBlockRunsWithTheRecordItBuilt) {
    // The recording outlives a run, so it is emptied before the calls are counted.
    clear_calls();
    RunOptions o = fake_options();
    const RunSummary s = run_on_fresh_thread(
        evaluate_fixture(diagram_with(R"({"name": "r", "block": "rec_block", "params": {"id": 55}})")), o);
    ASSERT_TRUE(s.ok) << s.error;
    // The id parameter goes to ipar[0], under which the calls are looked up. The clock ticks at 0,
    // 1 and 2; the next tick, at 3, lies past the final time of 2.5.
    EXPECT_EQ(times_of(55, 1), (std::vector<double>{0, 1, 2}));
}

TEST(Layout, TextCodesAreTheHostsCharacterCodes) {
    const ParameterWhere w{"f", "b", "title", ""};
    // Digits stand for themselves, a to z run from 10 to 35, and capitals are the same numbers
    // negated, which is how case survives in an integer array.
    EXPECT_EQ(text_codes("09azAZ ._#", w), (std::vector<double>{0, 9, 10, 35, -10, -35, 40, 36, 37, 49}));
    ParameterSpec title;
    title.type = ParameterType::text;
    // The way back: with its type set to text, the parameter's codes are shown as a string again,
    // capital and space included.
    EXPECT_EQ(parameter_json(title, text_codes("Bit errors", w)), Json("Bit errors"));
}

}  // namespace
}  // namespace vexil::sim::test
