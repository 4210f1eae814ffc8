// The library's dynamic symbol table holds exactly the block palette, and
// leaves host services, host routines, BLAS and companion kernels as imports.
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

// The names the catalogue lists (generated from catalogue/*.json).
const std::set<std::string> kPalette = {
#include "vexil_palette_names.inc"
};

struct DynamicSymbols {
    std::set<std::string> defined;
    std::set<std::string> undefined;
    // Keeps the address beside each name, so that two names for one function can be recognised.
    std::vector<std::pair<std::string, Elf64_Addr>> defined_addresses;
};

// Reads the ELF file directly instead of loading it, which shows imports as well as exports. A
// missing or very short file gives empty sets, and the tests then fail on absent names.
DynamicSymbols read_dynamic_symbols(const char *path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> image((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    DynamicSymbols out;
    if (image.size() < sizeof(Elf64_Ehdr)) return out;
    const auto *eh = reinterpret_cast<const Elf64_Ehdr *>(image.data());
    const auto *sh = reinterpret_cast<const Elf64_Shdr *>(image.data() + eh->e_shoff);
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sh[i].sh_type != SHT_DYNSYM) continue;
        // For a dynamic symbol section, sh_link is the index of the section holding its names, and
        // st_name is an offset into that section.
        const char *strtab = image.data() + sh[sh[i].sh_link].sh_offset;
        const auto *sym = reinterpret_cast<const Elf64_Sym *>(image.data() + sh[i].sh_offset);
        const size_t count = sh[i].sh_size / sizeof(Elf64_Sym);
        // Entry 0 of an ELF symbol table is the reserved null symbol.
        for (size_t k = 1; k < count; ++k) {
            const int bind = ELF64_ST_BIND(sym[k].st_info);
            // Local symbols take no part in linking between objects, so they count neither as
            // exports nor as imports.
            if (bind != STB_GLOBAL && bind != STB_WEAK) continue;
            std::string name = strtab + sym[k].st_name;
            // An undefined section index marks a symbol that another object must supply at load
            // time.
            if (sym[k].st_shndx == SHN_UNDEF) {
                out.undefined.insert(name);
            } else {
                out.defined.insert(name);
                out.defined_addresses.emplace_back(name, sym[k].st_value);
            }
        }
    }
    return out;
}

TEST(Exports, DynamicSymbolTableHoldsExactlyThePalette) {
    const DynamicSymbols syms = read_dynamic_symbols(VEXIL_C_FILE);
    ASSERT_FALSE(kPalette.empty());
    std::vector<std::string> missing, extra;
    std::set_difference(kPalette.begin(), kPalette.end(), syms.defined.begin(),
                        syms.defined.end(), std::back_inserter(missing));
    std::set_difference(syms.defined.begin(), syms.defined.end(), kPalette.begin(),
                        kPalette.end(), std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "missing: " << testing::PrintToString(missing);
    EXPECT_TRUE(extra.empty()) << "extra: " << testing::PrintToString(extra);
}

TEST(Exports, ModiqAndDemodiqAreOneBody) {
    const DynamicSymbols syms = read_dynamic_symbols(VEXIL_C_FILE);
    // Zero stands for not found. The later check that modiq is nonzero keeps two absent names from
    // comparing equal, and equality then proves that demodiq was found too.
    Elf64_Addr modiq = 0, demodiq = 0;
    for (const auto &[name, addr] : syms.defined_addresses) {
        if (name == "modiq") modiq = addr;
        if (name == "demodiq") demodiq = addr;
    }
    ASSERT_NE(modiq, 0u);
    EXPECT_EQ(modiq, demodiq);
}

TEST(Exports, PlatformRoutinesStayImports) {
    const DynamicSymbols syms = read_dynamic_symbols(VEXIL_C_FILE);
    for (const char *name :
         {"scicos_malloc", "scicos_free", "set_block_error", "get_scicos_time", "dcopy_",
          "fft842_", "dfft2_", "sciwin_", "dr1_", "plot2d_", "xgrid_",
          // every companion kernel is called by some block
          "noiseiq_c", "cmplxa_c", "noiseblk_c", "cw_c", "mllsrs_c", "gold_c", "genint_c",
          "modpsk_c", "demodpsk_c", "comp_c", "intsym_c", "nfilter_c", "convolr_c",
          "surecht_c", "sousecht_c", "overlaprsr_c", "cmplxm_c", "cpf_c", "cpft_c",
          "chargepump_c", "mash1_c", "mash2_c", "mash3_c", "codinser_c", "decod_c"}) {
        // A non-fatal check, so one run reports every name that is not an import. A kernel linked
        // into the library would be defined there and fail this.
        EXPECT_TRUE(syms.undefined.count(name)) << name << " is not a dynamic import";
    }
}

}  // namespace
