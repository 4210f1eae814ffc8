#include "catalogue.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

namespace vexil::catalogue {

using Json = nlohmann::ordered_json;

namespace {

// Where an entry comes from, for messages about the catalogue itself.
struct EntryWhere {
    const std::string &file;
    std::string entry;

    [[noreturn]] void fail(const std::string &message) const {
        throw CatalogueError(file + ": entry '" + entry + "': " + message);
    }
};

std::string text_of(const Json &j, const char *key, const EntryWhere &w) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    if (!it->is_string()) w.fail(std::string("'") + key + "' is not a string");
    return it->get<std::string>();
}

// Expressions may be written as numbers or as text.
std::string expression_of(const Json &j, const EntryWhere &w, const std::string &what) {
    if (j.is_string()) return j.get<std::string>();
    if (j.is_number_integer()) return std::to_string(j.get<long long>());
    if (j.is_number()) return j.dump();
    if (j.is_boolean()) return j.get<bool>() ? "1" : "0";
    w.fail(what + " is not an expression");
}

std::string expression_field(const Json &j, const char *key, const EntryWhere &w) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return "";
    return expression_of(*it, w, std::string("'") + key + "'");
}

std::vector<std::string> expression_list(const Json &j, const char *key, const EntryWhere &w) {
    std::vector<std::string> out;
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out;
    if (!it->is_array()) w.fail(std::string("'") + key + "' is not a list");
    for (const Json &e : *it) out.push_back(expression_of(e, w, std::string("an entry of '") + key + "'"));
    return out;
}

// Ports: a size expression each, or {"size": EXPR, "when": CONDITION} for
// a port that exists only when the condition holds.  Such ports come
// last: a port's index never depends on the mode.
void read_ports(const Json &j, const char *key, const EntryWhere &w, std::vector<std::string> &sizes,
                std::vector<std::string> &conditions) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return;
    if (!it->is_array()) w.fail(std::string("'") + key + "' is not a list");
    for (const Json &port : *it) {
        const std::string what = std::string("a port of '") + key + "'";
        if (port.is_object()) {
            const auto size = port.find("size");
            if (size == port.end()) w.fail(what + " without a 'size'");
            sizes.push_back(expression_of(*size, w, what + "'s size"));
            conditions.push_back(expression_field(port, "when", w));
            if (conditions.back().empty()) w.fail(what + " written as an object needs a 'when'");
        } else {
            if (!conditions.empty() && !conditions.back().empty())
                w.fail(what + " that always exists follows one that may be absent");
            sizes.push_back(expression_of(port, w, what));
            conditions.emplace_back();
        }
    }
}

bool flag_field(const Json &j, const char *key, const EntryWhere &w) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return false;
    if (!it->is_boolean()) w.fail(std::string("'") + key + "' is not true or false");
    return it->get<bool>();
}

ParameterSpec read_parameter(const Json &p, const EntryWhere &w) {
    if (!p.is_object()) w.fail("a parameter is an object");
    ParameterSpec s;
    s.name = text_of(p, "name", w);
    if (s.name.empty()) w.fail("a parameter without a name");
    const EntryWhere pw{w.file, w.entry + "', parameter '" + s.name};
    const std::string slot = text_of(p, "slot", pw);
    if (!slot.empty()) {
        static const std::regex form(R"(^\s*(rpar|ipar|z|x)\s*\[(.+)\]\s*$)");
        std::smatch m;
        if (!std::regex_match(slot, m, form)) pw.fail("a slot is rpar[EXPR], ipar[EXPR], z[EXPR] or x[EXPR]");
        s.array = m[1];
        s.offset = m[2];
    }
    s.length = expression_field(p, "length", pw);
    const std::string type = text_of(p, "type", pw);
    if (type == "integer") s.type = ParameterType::integer;
    else if (type == "real" || type.empty()) s.type = ParameterType::real;
    else if (type == "text") s.type = ParameterType::text;
    else pw.fail("unknown type '" + type + "' (integer, real, text)");
    s.meaning = text_of(p, "meaning", pw);
    s.unit = text_of(p, "unit", pw);
    if (auto it = p.find("default"); it != p.end()) s.default_value = *it;
    s.domain = expression_field(p, "domain", pw);
    s.derived = expression_field(p, "derived", pw);
    s.when = expression_field(p, "when", pw);
    s.default_from = expression_field(p, "default_from", pw);
    if (!s.default_from.empty() && !s.default_value.is_null()) pw.fail("'default' and 'default_from' exclude each other");
    s.settable = flag_field(p, "settable", pw);
    return s;
}

BlockEntry read_entry(const Json &e, const Family &family, const std::string &file) {
    if (!e.is_object()) throw CatalogueError(file + ": an entry is an object");
    BlockEntry b;
    const EntryWhere w0{file, "?"};
    b.name = text_of(e, "name", w0);
    const EntryWhere w{file, b.name};
    if (b.name.empty()) w0.fail("an entry without a name");
    b.kind = text_of(e, "kind", w);
    b.form = text_of(e, "form", w);
    if (b.kind != "block" && b.kind != "kernel" && b.kind != "routine")
        w.fail("kind is block, kernel or routine");
    if (b.form != "record" && b.form != "arglist" && b.form != "plain")
        w.fail("form is record, arglist or plain");
    b.family = family.name;
    b.family_title = family.title;
    b.file = file;
    b.summary = text_of(e, "summary", w);
    b.description = text_of(e, "description", w);
    b.alias_of = text_of(e, "alias_of", w);
    if (auto it = e.find("jobs"); it != e.end()) b.jobs = *it;
    if (auto it = e.find("params"); it != e.end() && !it->is_null()) {
        if (!it->is_array()) w.fail("'params' is not a list");
        b.has_layout = true;
        for (const Json &p : *it) b.params.push_back(read_parameter(p, w));
    }
    b.z = expression_field(e, "z", w);
    b.x = expression_field(e, "x", w);
    read_ports(e, "inputs", w, b.inputs, b.inputs_when);
    read_ports(e, "outputs", w, b.outputs, b.outputs_when);
    if (auto it = e.find("event_inputs"); it != e.end() && !it->is_null()) {
        if (!it->is_number_integer() || it->get<int>() < 0 || it->get<int>() > 30)
            w.fail("'event_inputs' is a count from 0 to 30");
        b.event_inputs = it->get<int>();
    }
    b.needs_event = flag_field(e, "needs_event", w);
    b.event_outputs = expression_field(e, "event_outputs", w);
    b.firing = expression_list(e, "firing", w);
    if (auto it = e.find("feedthrough"); it != e.end() && !it->is_null()) {
        if (!it->is_boolean()) w.fail("'feedthrough' is not true or false");
        b.feedthrough = it->get<bool>();
    }
    b.always_active = flag_field(e, "always_active", w);
    if (auto it = e.find("checks"); it != e.end() && !it->is_null()) {
        if (!it->is_array()) w.fail("'checks' is not a list");
        for (const Json &c : *it) {
            if (!c.is_object()) w.fail("a check is {\"expr\": ..., \"message\": ...}");
            b.checks.push_back(CheckSpec{expression_field(c, "expr", w), text_of(c, "message", w)});
            if (b.checks.back().expr.empty()) w.fail("a check without 'expr'");
        }
    }
    if (auto it = e.find("example"); it != e.end()) b.example = *it;
    return b;
}

// Letters inserted, deleted, replaced or swapped with their neighbour
// ("cuont" is one swap from "count").
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> before(b.size() + 1), row(b.size() + 1), next(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        next[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            next[j] = std::min({row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                next[j] = std::min(next[j], before[j - 2] + 1);
        }
        before.swap(row);
        row.swap(next);
    }
    return row[b.size()];
}

}  // namespace

std::string ParameterSpec::slot_text() const {
    if (array.empty()) return "port size";
    return array + "[" + offset + "]";
}

int ParameterSpec::fixed_offset() const {
    if (array.empty() || offset.empty() || offset.find_first_not_of("0123456789") != std::string::npos) return -1;
    return std::stoi(offset);
}

const ParameterSpec *BlockEntry::find_param(std::string_view wanted) const {
    for (const ParameterSpec &p : params)
        if (p.name == wanted) return &p;
    return nullptr;
}

namespace {

// One family file: its family, and its entries appended to `entries`.
Family read_family(const std::string &file, std::string_view text, std::vector<BlockEntry> &entries) {
    Json j;
    try {
        j = Json::parse(text);
    } catch (const Json::parse_error &e) {
        throw CatalogueError(file + ": not valid JSON: " + e.what());
    }
    if (!j.is_object() || !j.contains("exports") || !j["exports"].is_array())
        throw CatalogueError(file + ": a family file is {\"family\": ..., \"title\": ..., \"exports\": [...]}");
    Family family{j.value("family", ""), j.value("title", "")};
    if (family.name.empty()) throw CatalogueError(file + ": 'family' missing");
    for (const Json &e : j["exports"]) {
        BlockEntry b = read_entry(e, family, file);
        for (const BlockEntry &known : entries)
            if (known.name == b.name) throw CatalogueError(file + ": entry '" + b.name + "' appears twice");
        entries.push_back(std::move(b));
    }
    return family;
}

const BlockEntry *find_in(const std::vector<BlockEntry> &entries, std::string_view name) {
    for (const BlockEntry &b : entries)
        if (b.name == name) return &b;
    return nullptr;
}

// Where the entries of a family file lie in its text, found in one pass that
// builds nothing, so that a look-up parses one entry instead of the file.
// Only what the JSON grammar needs to find the ends of values is checked:
// the texts were read whole when the program was built.
class EntryScanner {
public:
    explicit EntryScanner(std::string_view text) : text_(text) {}

    struct Entry {
        std::string_view name, text;
    };
    struct Layout {
        std::string header;  // the family's text with its exports left out: "exports": []
        std::vector<Entry> entries;
    };

    // The layout, or nullopt for a text this scanner does not follow (the
    // caller then reads it whole, which reports what is wrong with it).
    std::optional<Layout> layout() {
        Layout out;
        skip_space();
        if (!take('{')) return std::nullopt;
        std::size_t exports_begin = 0, exports_end = 0;
        bool first = true;
        for (;;) {
            skip_space();
            if (take('}')) break;
            if (!first && !take(',')) return std::nullopt;
            first = false;
            std::string_view key;
            if (!member_key(key)) return std::nullopt;
            if (key == "exports") {
                if (exports_end != 0 || peek() != '[') return std::nullopt;
                exports_begin = pos_;
                if (!entries(out.entries)) return std::nullopt;
                exports_end = pos_;
            } else if (!skip_value()) {
                return std::nullopt;
            }
        }
        if (exports_end == 0) return std::nullopt;
        out.header.reserve(text_.size() - (exports_end - exports_begin) + 2);
        out.header.append(text_.substr(0, exports_begin)).append("[]").append(text_.substr(exports_end));
        return out;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    void skip_space() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' ||
                                       text_[pos_] == '\r'))
            ++pos_;
    }

    // A string; `plain` tells whether its text is its value (no escapes).
    // Long texts (descriptions) are most of a family: the quote and the
    // backslash are looked for a run at a time, not character by character.
    bool string(std::string_view &contents, bool &plain) {
        if (!take('"')) return false;
        const std::size_t begin = pos_;
        plain = true;
        for (;;) {
            const std::size_t quote = text_.find('"', pos_);
            if (quote == std::string_view::npos) return false;
            const std::size_t escape = text_.substr(0, quote).find('\\', pos_);
            if (escape == std::string_view::npos) {
                contents = text_.substr(begin, quote - begin);
                pos_ = quote + 1;
                return true;
            }
            plain = false;
            pos_ = escape + 2;  // past the escaped character, a quote perhaps
        }
    }

    bool member_key(std::string_view &key) {
        skip_space();
        bool plain = false;
        if (!string(key, plain) || !plain) return false;
        skip_space();
        if (!take(':')) return false;
        skip_space();
        return true;
    }

    // Any value: strings skipped whole, brackets counted, a scalar up to
    // the next delimiter.
    bool skip_value() {
        skip_space();
        int depth = 0;
        do {
            const char c = peek();
            if (c == '"') {
                std::string_view ignored;
                bool plain = false;
                if (!string(ignored, plain)) return false;
            } else if (c == '{' || c == '[') {
                ++depth;
                ++pos_;
            } else if (c == '}' || c == ']') {
                if (--depth < 0) return false;
                ++pos_;
            } else if (c == '\0') {
                return false;
            } else if (depth == 0) {
                const std::size_t begin = pos_;
                while (pos_ < text_.size() && std::string_view(",}] \t\n\r").find(text_[pos_]) == std::string_view::npos)
                    ++pos_;
                return pos_ > begin;
            } else {
                ++pos_;
            }
        } while (depth > 0);
        return true;
    }

    // The exports' array: each entry's text and its "name".
    bool entries(std::vector<Entry> &out) {
        take('[');
        for (bool first = true;; first = false) {
            skip_space();
            if (take(']')) return true;
            if (!first && !take(',')) return false;
            skip_space();
            const std::size_t begin = pos_;
            std::string_view name;
            if (!entry_name(name)) return false;
            out.push_back({name, text_.substr(begin, pos_ - begin)});
        }
    }

    // One entry, an object, whose "name" is a string without escapes.
    bool entry_name(std::string_view &name) {
        if (!take('{')) return false;
        bool named = false;
        for (bool first = true;; first = false) {
            skip_space();
            if (take('}')) return named;
            if (!first && !take(',')) return false;
            std::string_view key;
            if (!member_key(key)) return false;
            if (key == "name" && peek() == '"') {
                bool plain = false;
                if (named || !string(name, plain) || !plain) return false;
                named = true;
            } else if (!skip_value()) {
                return false;
            }
        }
    }
};

}  // namespace

namespace {

bool names_unique(const std::vector<EntryScanner::Entry> &entries) {
    std::set<std::string_view> names;
    for (const EntryScanner::Entry &e : entries)
        if (!names.insert(e.name).second) return false;
    return true;
}

}  // namespace

// The family files of a deferred catalogue, each entry read on demand.
struct Catalogue::Unread {
    struct Entry {
        std::string name;
        std::string_view text;
        std::unique_ptr<BlockEntry> read;  // null until looked up
    };
    struct File {
        std::string name;
        std::string_view text;
        std::unique_ptr<std::vector<BlockEntry>> entries;  // the whole file, when it had to be read so
        bool scanned = false;
        Family family;
        std::vector<Entry> index;  // where each entry lies, once scanned
    };
    std::vector<File> files;
    bool complete = false;
    std::vector<BlockEntry> entries;  // all of them, once complete
    std::vector<Family> families;
    std::mutex lock;  // look-ups may come from several threads

    const std::vector<BlockEntry> &read(File &f) {
        if (!f.entries) {
            auto entries = std::make_unique<std::vector<BlockEntry>>();
            read_family(f.name, f.text, *entries);
            f.entries = std::move(entries);
        }
        return *f.entries;
    }

    // The file's entries located, and its family read from the rest of its
    // text; a file that cannot be indexed so (names written with escapes,
    // one name twice) is read whole instead, as a failed read is tried
    // again at the next look-up.
    void scan(File &f) {
        if (f.scanned || f.entries) return;
        std::optional<EntryScanner::Layout> layout = EntryScanner(f.text).layout();
        if (layout && !names_unique(layout->entries)) layout.reset();
        if (!layout) {
            read(f);
            return;
        }
        std::vector<BlockEntry> none;
        f.family = read_family(f.name, layout->header, none);
        for (const EntryScanner::Entry &e : layout->entries) f.index.push_back({std::string(e.name), e.text, nullptr});
        f.scanned = true;
    }

    const BlockEntry *find(File &f, std::string_view name) {
        scan(f);
        if (f.entries) return find_in(*f.entries, name);
        for (Entry &e : f.index) {
            if (e.name != name) continue;
            if (!e.read) e.read = std::make_unique<BlockEntry>(read_entry(entry_json(f.name, e.text), f.family, f.name));
            return e.read.get();
        }
        return nullptr;
    }

    static Json entry_json(const std::string &file, std::string_view text) {
        try {
            return Json::parse(text);
        } catch (const Json::parse_error &e) {
            throw CatalogueError(file + ": not valid JSON: " + e.what());
        }
    }
};

Catalogue Catalogue::from_texts(const std::vector<std::pair<std::string, std::string>> &files) {
    Catalogue c;
    for (const auto &[file, text] : files) c.families_.push_back(read_family(file, text, c.entries_));
    return c;
}

Catalogue Catalogue::deferred(const std::vector<std::pair<std::string, std::string_view>> &files) {
    std::vector<DeferredFile> unplaced;
    for (const auto &[file, text] : files) unplaced.push_back({file, text, std::nullopt, {}});
    return deferred_with_places(unplaced);
}

Catalogue Catalogue::deferred_with_places(const std::vector<DeferredFile> &files) {
    Catalogue c;
    c.unread_ = std::make_shared<Unread>();
    for (const DeferredFile &d : files) {
        Unread::File f;
        f.name = d.name;
        f.text = d.text;
        if (d.family) {
            f.family = *d.family;
            for (const EntryPlace &e : d.places) f.index.push_back({e.name, d.text.substr(e.offset, e.length), nullptr});
            f.scanned = true;
        }
        c.unread_->files.push_back(std::move(f));
    }
    return c;
}

std::optional<std::vector<EntryPlace>> entry_places(std::string_view text) {
    const std::optional<EntryScanner::Layout> layout = EntryScanner(text).layout();
    if (!layout || !names_unique(layout->entries)) return std::nullopt;
    std::vector<EntryPlace> places;
    for (const EntryScanner::Entry &e : layout->entries)
        places.push_back({std::string(e.name), static_cast<std::size_t>(e.text.data() - text.data()), e.text.size()});
    return places;
}

void Catalogue::read_all() const {
    if (!unread_) return;
    std::lock_guard<std::mutex> guard(unread_->lock);
    if (unread_->complete) return;
    std::vector<BlockEntry> entries;
    std::vector<Family> families;
    for (const Unread::File &f : unread_->files) families.push_back(read_family(f.name, f.text, entries));
    unread_->entries = std::move(entries);
    unread_->families = std::move(families);
    unread_->complete = true;
}

const std::vector<BlockEntry> &Catalogue::entries() const {
    read_all();
    return unread_ ? unread_->entries : entries_;
}

const std::vector<Family> &Catalogue::families() const {
    read_all();
    return unread_ ? unread_->families : families_;
}

Catalogue Catalogue::from_files(const std::vector<std::string> &paths) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const std::string &path : paths) {
        std::ifstream in(path);
        std::ostringstream text;
        text << in.rdbuf();
        if (!in) throw CatalogueError(path + ": cannot be read");
        files.emplace_back(path, text.str());
    }
    return from_texts(files);
}

const BlockEntry *Catalogue::find(std::string_view name) const {
    if (!unread_) return find_in(entries_, name);
    // The first family that lists it, as in the whole list.
    std::lock_guard<std::mutex> guard(unread_->lock);
    for (Unread::File &f : unread_->files)
        if (const BlockEntry *b = unread_->find(f, name)) return b;
    return nullptr;
}

std::string nearest_name(std::string_view name, const std::vector<std::string> &candidates) {
    std::string best;
    std::size_t best_distance = std::max<std::size_t>(1, name.size() / 3) + 1;
    for (const std::string &c : candidates) {
        const std::size_t d = edit_distance(name, c);
        if (d < best_distance) {
            best_distance = d;
            best = c;
        }
    }
    return best;
}

std::string did_you_mean(std::string_view name, const std::vector<std::string> &candidates) {
    const std::string near = nearest_name(name, candidates);
    return near.empty() ? "" : " (did you mean '" + near + "'?)";
}

std::string Catalogue::suggest(std::string_view name) const {
    std::vector<std::string> blocks;
    for (const BlockEntry &b : entries())
        if (b.is_block()) blocks.push_back(b.name);
    return nearest_name(name, blocks);
}

namespace {
constexpr char kExtraCharacters[] = "._-+ (),:=/*%#";  // codes 36 ... 49
}

std::optional<int> character_code(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return -(c - 'A' + 10);
    for (int k = 0; kExtraCharacters[k]; ++k)
        if (kExtraCharacters[k] == c) return 36 + k;
    return std::nullopt;
}

char code_character(int code) {
    if (code >= 0 && code <= 9) return static_cast<char>('0' + code);
    if (code >= 10 && code <= 35) return static_cast<char>('a' + code - 10);
    if (code <= -10 && code >= -35) return static_cast<char>('A' - code - 10);
    if (code >= 36 && code <= 49) return kExtraCharacters[code - 36];
    return '?';
}

std::string exists_when_note(const std::vector<std::string> &conditions, std::size_t port) {
    if (port >= conditions.size() || conditions[port].empty()) return "";
    return " (exists when " + conditions[port] + ")";
}

std::string read_when_note(const ParameterSpec &p) { return p.when.empty() ? "" : " (read when " + p.when + ")"; }

}  // namespace vexil::catalogue

