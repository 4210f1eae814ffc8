#include "run_identity.h"

#include <cstdint>
#include <cstdio>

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

}  // namespace vexil::sim
