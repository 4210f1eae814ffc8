// Writes everything the build derives from the catalogue (catalogue/*.json):
//   exports.map              the linker version script: exactly the exports;
//   vexil_palette_names.inc  the exported names, quoted, for the export test;
//   catalogue_text.cpp       the family files' text, for palette();
//   include/vexil_blocks.h   the block declarations vexil.h includes, and the
//                            list VEXIL_FOR_EACH_BLOCK(X);
//   slots/FAMILY.h           the slot constants of each block of a family.
// A file is rewritten only when its text changes, so that nothing rebuilds
// for nothing, and whole (written beside, then renamed).
//
//   vexil-catalogue-gen --root SOURCE_DIR --out DIR [--header vexil.h] FAMILY_FILE...
// (the header's hand-written kernel and routine declarations go into the
// embedded text, for the reference).
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"

namespace fs = std::filesystem;
using vexil::catalogue::BlockEntry;
using vexil::catalogue::Catalogue;
using vexil::catalogue::ParameterSpec;

namespace {

class GeneratorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

void write_if_changed(const fs::path &path, const std::string &text) {
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream old;
        old << in.rdbuf();
        if (in && old.str() == text) return;
    }
    fs::create_directories(path.parent_path());
    const fs::path beside = path.string() + ".new";
    {
        std::ofstream out(beside, std::ios::binary);
        out << text;
        out.close();
        if (!out) throw GeneratorError(beside.string() + ": cannot be written");
    }
    std::error_code ec;
    fs::rename(beside, path, ec);
    if (ec) throw GeneratorError(path.string() + ": " + ec.message());
}

std::string read_file(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in) throw GeneratorError(path + ": cannot be read");
    return text.str();
}

std::string exports_map(const Catalogue &c) {
    std::string out = "{\n  global:\n";
    for (const BlockEntry &e : c.entries()) out += "    " + e.name + ";\n";
    return out + "  local: *;\n};\n";
}

std::string palette_names(const Catalogue &c) {
    std::string out = "// Generated from catalogue/*.json by vexil-catalogue-gen: the exported names.\n";
    for (const BlockEntry &e : c.entries()) out += "\"" + e.name + "\",\n";
    return out;
}

// The hand-written declarations of vexil.h, by name, whitespace collapsed
// ("VEXIL_API void modpskv_c(int *n, ...);" -> "void modpskv_c(int *n, ...)").
std::vector<std::pair<std::string, std::string>> declarations_of(const std::string &header) {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(header);
    std::string line, pending;
    while (std::getline(lines, line)) {
        if (pending.empty() && line.rfind("VEXIL_API ", 0) != 0) continue;
        pending += (pending.empty() ? "" : " ") + line;
        if (pending.find(';') == std::string::npos) continue;
        std::string d = pending.substr(10, pending.find(';') - 10);
        pending.clear();
        std::string collapsed;
        for (char c : d)
            if (!(std::isspace(static_cast<unsigned char>(c)) && (collapsed.empty() || collapsed.back() == ' ')))
                collapsed += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        const std::size_t open = collapsed.find('(');
        if (open == std::string::npos) continue;
        std::size_t start = collapsed.find_last_of(" *", open - 1);
        start = start == std::string::npos ? 0 : start + 1;
        out.emplace_back(collapsed.substr(start, open - start), collapsed);
    }
    return out;
}

// A raw string literal of the embedded text.
std::string raw_literal(const std::string &name, const std::string &text) {
    static const std::string kEnd = ")vexilcatalogue\"";
    if (text.find(kEnd) != std::string::npos) throw GeneratorError(name + " holds the text that ends the embedded string");
    return "R\"vexilcatalogue(" + text + kEnd;
}

// Each family's text, its family and where its entries lie in the text (a
// look-up at run time parses its entry alone, with no pass over the text);
// a text the places cannot be found in is read whole (entry count -1).
std::string catalogue_text(const std::vector<std::pair<std::string, std::string>> &files,
                           const std::vector<vexil::catalogue::Family> &families,
                           const std::vector<std::pair<std::string, std::string>> &declarations) {
    std::string out =
        "// Generated from catalogue/*.json by vexil-catalogue-gen: do not edit.\n"
        "namespace vexil::catalogue::embedded {\n"
        "struct CatalogueEntry {\n    const char *name;\n    unsigned long offset, length;\n};\n"
        "struct CatalogueFile {\n    const char *name;\n    const char *text;\n    unsigned long size;\n"
        "    const char *family, *title;\n    const CatalogueEntry *entries;\n    int entry_count;\n};\n"
        "struct Declaration {\n    const char *name;\n    const char *text;\n};\n"
        "extern const CatalogueFile kCatalogueFiles[];\nextern const int kCatalogueFileCount;\n";
    std::string table = "const CatalogueFile kCatalogueFiles[] = {\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto &[name, text] = files[i];
        // The compiler may turn a text's line ends into others: its places
        // are given only where it has none but '\n'.
        const auto places = text.find('\r') == std::string::npos ? vexil::catalogue::entry_places(text) : std::nullopt;
        const std::string entries = "kEntries" + std::to_string(i), literal = "kText" + std::to_string(i);
        out += "const char " + literal + "[] = " + raw_literal(name, text) + ";\n";
        if (places && !places->empty()) {
            out += "const CatalogueEntry " + entries + "[] = {\n";
            for (const vexil::catalogue::EntryPlace &e : *places)
                out += "    {\"" + e.name + "\", " + std::to_string(e.offset) + ", " + std::to_string(e.length) + "},\n";
            out += "};\n";
        }
        table += "    {\"" + name + "\", " + literal + ", sizeof " + literal + " - 1, " +
                 raw_literal(name, families[i].name) + ", " + raw_literal(name, families[i].title) + ", " +
                 (places && !places->empty() ? entries : "nullptr") + ", " +
                 std::to_string(places ? static_cast<long>(places->size()) : -1L) + "},\n";
    }
    out += table;
    out += "};\nconst int kCatalogueFileCount = " + std::to_string(files.size()) + ";\n";
    out += "extern const Declaration kDeclarations[];\nextern const int kDeclarationCount;\n"
           "const Declaration kDeclarations[] = {\n";
    for (const auto &[name, declaration] : declarations)
        out += "    {\"" + name + "\", \"" + declaration + "\"},\n";
    if (declarations.empty()) out += "    {\"\", \"\"},\n";
    return out + "};\nconst int kDeclarationCount = " + std::to_string(declarations.size()) +
           ";\n}  // namespace vexil::catalogue::embedded\n";
}

// Exports whose names are also C library functions: declared only on
// request, since a program's own calls of those functions would otherwise
// meet the block's declaration (see vexil.h).
bool shares_a_c_library_name(const std::string &name) { return name == "time"; }

std::string block_declarations(const Catalogue &c) {
    std::string list, declarations, family;
    for (const BlockEntry &e : c.entries()) {
        if (!e.is_block()) continue;
        list += " \\\n    X(" + e.name + ", " + e.form + ")";
        if (e.family != family) {
            family = e.family;
            declarations += "\n/* " + e.family_title + " */\n";
        }
        const std::string declaration =
            std::string(e.form == "record" ? "VEXIL_RECORD_BLOCK(" : "VEXIL_ARGLIST_BLOCK(") + e.name + ");\n";
        if (shares_a_c_library_name(e.name)) {
            std::string guard = e.name;
            for (char &ch : guard) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            declarations += "#ifdef VEXIL_DECLARE_" + guard + "_BLOCK\n" + declaration + "#endif\n";
        } else {
            declarations += declaration;
        }
    }
    return "/* Generated from the catalogue's family files by vexil-catalogue-gen: do not edit.\n"
           " * The palette's block functions, family by family; vexil.h includes this\n"
           " * header after defining VEXIL_RECORD_BLOCK and VEXIL_ARGLIST_BLOCK. */\n"
           "#ifndef VEXIL_BLOCKS_H\n#define VEXIL_BLOCKS_H\n\n"
           "/* X(name, form) for every block, form record or arglist. */\n"
           "#define VEXIL_FOR_EACH_BLOCK(X)" +
           list + "\n" + declarations + "\n#endif\n";
}

// snake_case -> kCamelCase
std::string constant_name(const std::string &name) {
    std::string out = "k";
    bool upper = true;
    for (char ch : name) {
        if (ch == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(ch))) : ch;
        upper = false;
    }
    return out;
}

std::string array_title(const std::string &array) {
    return array == "rpar" ? "Rpar" : array == "ipar" ? "Ipar" : array == "z" ? "Z" : "X";
}

bool is_number(const std::string &s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// One namespace per block: the index of each parameter whose slot is a
// number, and for each array the entries those slots take up to the last
// (the least a record of the block holds there).
std::string block_slots(const BlockEntry &e) {
    std::string constants;
    std::map<std::string, int> fixed_extent;
    for (const ParameterSpec &p : e.params) {
        const int offset = p.fixed_offset();
        if (offset < 0) continue;
        constants += "inline constexpr int " + constant_name(p.name) + " = " + std::to_string(offset) + ";  // " +
                     p.slot_text() + "\n";
        const std::string &length = p.length.empty() ? std::string("1") : p.length;
        if (is_number(length) && !p.is_text())
            fixed_extent[p.array] = std::max(fixed_extent[p.array], offset + std::stoi(length));
    }
    if (constants.empty()) return "";
    for (const auto &[array, extent] : fixed_extent)
        constants += "inline constexpr int kFixed" + array_title(array) + " = " + std::to_string(extent) + ";\n";
    return "namespace vexil::slots::" + e.name + " {\n" + constants + "}  // namespace vexil::slots::" + e.name +
           "\n\n";
}

std::string family_slots(const Catalogue &c, const std::string &family) {
    std::string guard = "VEXIL_SLOTS_" + family + "_H";
    for (char &ch : guard) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    std::string out = "// Generated from catalogue/" + family +
                      ".json by vexil-catalogue-gen: do not edit.\n"
                      "// Where each block of the family keeps its parameters: one constant per\n"
                      "// parameter whose slot the catalogue fixes, and kFixedIpar and the like,\n"
                      "// the entries of an array up to the last of those slots.\n"
                      "#ifndef " + guard + "\n#define " + guard + "\n\n";
    for (const BlockEntry &e : c.entries())
        if (e.family == family && e.is_block()) out += block_slots(e);
    return out + "#endif\n";
}

}  // namespace

int main(int argc, char **argv) {
    fs::path root, out, header;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--out" && i + 1 < argc) out = argv[++i];
        else if (a == "--root" && i + 1 < argc) root = argv[++i];
        else if (a == "--header" && i + 1 < argc) header = argv[++i];
        else paths.push_back(a);
    }
    if (out.empty() || root.empty() || paths.empty()) {
        std::cerr << "usage: vexil-catalogue-gen --root SOURCE_DIR --out DIR FAMILY_FILE...\n";
        return 2;
    }
    try {
        std::vector<std::pair<std::string, std::string>> files;
        for (const std::string &path : paths)
            files.emplace_back(fs::relative(path, root).generic_string(), read_file(path));
        const Catalogue c = Catalogue::from_texts(files);
        write_if_changed(out / "exports.map", exports_map(c));
        write_if_changed(out / "vexil_palette_names.inc", palette_names(c));
        const auto declarations =
            header.empty() ? std::vector<std::pair<std::string, std::string>>{} : declarations_of(read_file(header.string()));
        write_if_changed(out / "catalogue_text.cpp", catalogue_text(files, c.families(), declarations));
        write_if_changed(out / "include" / "vexil_blocks.h", block_declarations(c));
        for (const auto &family : c.families())
            write_if_changed(out / "slots" / (family.name + ".h"), family_slots(c, family.name));
    } catch (const std::exception &e) {
        std::cerr << "vexil-catalogue-gen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
