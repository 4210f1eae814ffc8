// The palette as its catalogue describes it (catalogue/*.json, format in
// docs/catalogue.md): every export with its kind and calling form, and for
// the blocks whose entries are complete, the layout that turns named
// parameters into rpar, ipar, z, x, port sizes and event ports.  The one
// reader of the catalogue: the simulator, the generators and the bindings
// read it through here.  A program linked with vexil_catalogue carries the
// catalogue's text (palette()), so it needs no file at run time.
#ifndef VEXIL_CATALOGUE_CATALOGUE_H
#define VEXIL_CATALOGUE_CATALOGUE_H

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace vexil::catalogue {

// A catalogue that does not follow its format; the message names the file
// and the entry.
class CatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class ParameterType { integer, real, text };

struct ParameterSpec {
    std::string name;
    std::string array;   // "rpar", "ipar", "z", "x"; empty: lives only in the port sizes
    std::string offset;  // expression of the first entry's index
    std::string length;  // expression; empty: one entry
    ParameterType type = ParameterType::real;
    std::string meaning, unit;
    nlohmann::ordered_json default_value;  // null: none given
    std::string domain;   // condition on each entry; empty: any value
    std::string derived;  // expression of other parameters; empty: set by the diagram
    // Expression of other parameters that gives the value when the diagram
    // leaves it out (instead of `default`); empty: none.
    std::string default_from;
    // Condition under which the block reads it (a mode, a flag); empty:
    // always.  A parameter the block does not read may be left out of its
    // array when nothing after it is read.
    std::string when;
    // A state entry (z, x) a user sets as the block's initial condition;
    // the other state entries are the block's own bookkeeping.
    bool settable = false;

    bool is_text() const { return type == ParameterType::text; }
    bool is_vector() const { return !length.empty() || is_text(); }
    // The slot's offset as a number when it is one ("ipar[2]"), else -1
    // ("ipar[n]", or no slot).
    int fixed_offset() const;
    // "ipar[N]" as the catalogue writes it, or "port size".
    std::string slot_text() const;
};

struct CheckSpec {
    std::string expr, message;
};

struct BlockEntry {
    std::string name, kind, form;  // kind: block, kernel, routine; form: record, arglist, plain
    std::string family, family_title, file;
    std::string summary, description, alias_of;
    nlohmann::ordered_json jobs;
    bool has_layout = false;  // the entry lists its parameters
    std::vector<ParameterSpec> params;
    std::string z, x;  // total state lengths; empty: 0
    std::vector<std::string> inputs, outputs;  // size expressions, in port order
    // For each port, the condition under which it exists (empty: always).
    // Only ports after the last one that always exists may be absent.
    std::vector<std::string> inputs_when, outputs_when;
    // Event input ports (absent from the entry: one).  One left open makes
    // the block inherit its activations, unless it needs an event.
    int event_inputs = 1;
    bool needs_event = false;
    std::string event_outputs;  // expression; empty: 0
    std::vector<std::string> firing;
    std::optional<bool> feedthrough;
    bool always_active = false;
    std::vector<CheckSpec> checks;
    nlohmann::ordered_json example;  // null: made from the defaults

    bool is_block() const { return kind == "block"; }
    const ParameterSpec *find_param(std::string_view name) const;
};

struct Family {
    std::string name, title;
};

// Where an entry lies in its family's text.
struct EntryPlace {
    std::string name;
    std::size_t offset = 0, length = 0;
};

// The places of a family text's entries, found in one pass that parses
// nothing; nullopt for a text not laid out as one object whose "exports"
// list holds entries named by plain strings (no escapes), each name once.
// A deferred catalogue reads such a text whole.
std::optional<std::vector<EntryPlace>> entry_places(std::string_view text);

// A family text of a deferred catalogue.  When its family and the places
// of its entries are known beforehand (the generator finds them when the
// program is built), a look-up reads its entry without a pass over the text.
struct DeferredFile {
    std::string name;
    std::string_view text;
    std::optional<Family> family;  // with `places`
    std::vector<EntryPlace> places;
};

class Catalogue {
public:
    // One JSON text per family file, named for messages; throws CatalogueError.
    static Catalogue from_texts(const std::vector<std::pair<std::string, std::string>> &files);
    // The family files read from disk, in the order given.
    static Catalogue from_files(const std::vector<std::string> &paths);
    // Texts already checked (the built-in ones, read by the generator at
    // build time) that live as long as the program: a look-up reads the
    // entry it asks for alone (a pass over its family's text finds where
    // each entry lies), so a start-up that asks for a few blocks parses a
    // few entries, not the catalogue; the whole list reads every file.
    static Catalogue deferred(const std::vector<std::pair<std::string, std::string_view>> &files);
    // The same, with the places of the entries of the files that give them
    // (palette(): the generator found them), which need no pass.
    static Catalogue deferred_with_places(const std::vector<DeferredFile> &files);

    const BlockEntry *find(std::string_view name) const;
    const std::vector<BlockEntry> &entries() const;
    const std::vector<Family> &families() const;
    // The closest known name to a misspelt one, or empty when none is near.
    std::string suggest(std::string_view name) const;

private:
    struct Unread;
    void read_all() const;

    // A catalogue not deferred: read at once.
    std::vector<BlockEntry> entries_;
    std::vector<Family> families_;
    std::shared_ptr<Unread> unread_;  // null: not deferred
};

// How a reference or help page words a condition: " (exists when COND)"
// for a port, " (read when COND)" for a parameter; empty when there is none.
std::string exists_when_note(const std::vector<std::string> &conditions, std::size_t port);
std::string read_when_note(const ParameterSpec &p);

// The candidate nearest to a misspelt name (at most a third of its letters
// off), or empty.
std::string nearest_name(std::string_view name, const std::vector<std::string> &candidates);
// " (did you mean 'NAME'?)" with the nearest candidate, or empty when none
// is near: for messages about an unknown name.
std::string did_you_mean(std::string_view name, const std::vector<std::string> &candidates);

// The catalogue the program was built with (linked with vexil_catalogue;
// the reader alone, vexil_catalogue_reader, has no built-in text).
const Catalogue &palette();
// The C declaration of a kernel or routine as vexil.h writes it
// ("void modpskv_c(int *n, int *M, double *u, double *I, double *Q)"), or
// empty (linked with vexil_catalogue, as palette()).
std::string declaration_of(std::string_view name);

// The host's character codes of a title: 0-9 digits, 10-35 a-z, -10...-35
// A-Z, 36-49 "._-+ (),:=/*%#".  nullopt for a character it cannot hold.
std::optional<int> character_code(char c);
char code_character(int code);  // '?' for a code that is none

}  // namespace vexil::catalogue

#endif
