#include "run_identity.h"

#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vexil::sim {

std::uint64_t identity_value(const std::string &text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string identity_hash(const std::string &text) {
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(identity_value(text)));
    return digits;
}

namespace {

// The GNU build ID note among the main program's loaded segments.
int find_build_id(dl_phdr_info *info, std::size_t, void *out) {
    auto &id = *static_cast<std::string *>(out);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE) continue;
        const char *at = reinterpret_cast<const char *>(info->dlpi_addr + segment.p_vaddr);
        const char *end = at + segment.p_memsz;
        const auto aligned = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const char *name = at + sizeof note;
            const char *desc = name + aligned(note.n_namesz);
            if (desc + note.n_descsz > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                for (std::size_t k = 0; k < note.n_descsz; ++k) {
                    char digits[3];
                    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(desc[k]));
                    id += digits;
                }
                return 1;
            }
            at = desc + aligned(note.n_descsz);
        }
    }
    return 1;  // the first object is the program: look no further
}

}  // namespace

std::string program_identity() {
    std::string id;
    dl_iterate_phdr(find_build_id, &id);
    if (!id.empty()) return "build " + id;
    std::uint64_t h = 14695981039346656037ull;
    if (std::FILE *program = std::fopen("/proc/self/exe", "rb")) {
        unsigned char buffer[1 << 16];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, program)) > 0;)
            for (std::size_t k = 0; k < n; ++k) h = (h ^ buffer[k]) * 1099511628211ull;
        std::fclose(program);
    }
    char digits[17];
    std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(h));
    return std::string("file ") + digits;
}

}  // namespace vexil::sim
