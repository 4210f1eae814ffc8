// The machinery behind the host-kind table (host_kinds.h): reading a kind's
// fields and finding a kind by name.  The kinds
// themselves are in host_blocks.cpp.
#include "host_kinds.h"

namespace vexil::sim {

bool HostFields::has(const char *key) const { return object_.find(key) != object_.end(); }

double HostFields::number(const char *key, double fallback) const {
    return has(key) ? ev_.number(object_[key], where_.sub(key)) : fallback;
}

double HostFields::required_number(const char *key) const {
    // fail does not return, so the lookup below runs only when the key is present.
    if (!has(key)) fail(key, "missing");
    return ev_.number(object_[key], where_.sub(key));
}

std::vector<double> HostFields::list(const char *key, std::vector<double> fallback) const {
    return has(key) ? ev_.vector(object_[key], where_.sub(key)) : fallback;
}

std::vector<double> HostFields::required_list(const char *key) const {
    if (!has(key)) fail(key, "missing");
    return ev_.vector(object_[key], where_.sub(key));
}

int HostFields::count(const char *key, int fallback) const {
    return has(key) ? ev_.count(object_[key], where_.sub(key)) : fallback;
}

bool HostFields::flag(const char *key, bool fallback) const {
    if (!has(key)) return fallback;
    if (!object_[key].is_boolean()) fail(key, "expected true or false");
    return object_[key].get<bool>();
}

std::string HostFields::text(const char *key) const {
    if (!has(key)) fail(key, "missing");
    // Checked before the conversion so that a wrong type is refused with the block and field
    // named. An empty string passes; parse_probe refuses it itself.
    if (!object_[key].is_string()) fail(key, "expected a string");
    return object_[key].get<std::string>();
}

int HostFields::size() const {
    const int size = count("size", 0);
    // A written 0 is refused because 0 is the result that means the field was left out.
    if (has("size") && size < 1) fail("size", "a port holds at least one value");
    return size;
}

int HostFields::event_inputs() const {
    const int inputs = count("event_inputs", 0);
    if (inputs > 1) fail("event_inputs", "0 or 1");
    return inputs;
}

// With three values, a size of 0 or 3 gives 3 and a size of 2 is refused. A single value returns
// the size unchanged, even 0, which leaves it to the link. Callers refuse an empty list
// beforehand, as it would come out here as size 0.
int HostFields::size_from_list(const char *key, const std::vector<double> &list, int size) const {
    if (list.size() == 1) return size;
    if (size && size != static_cast<int>(list.size())) fail(key, "one value, or one per value of the port");
    return static_cast<int>(list.size());
}

void HostFields::fail(const char *key, const std::string &message) const { where_.sub(key).fail(message); }

const HostKindDescription *find_host_kind(const std::string &name) {
    for (const HostKindDescription &kind : host_kinds())
        if (name == kind.name) return &kind;
    // A found entry points into the static table of host_kinds(), so it stays valid and the caller
    // does not own it.
    return nullptr;
}

std::string host_kind_names() {
    std::string names;
    for (const HostKindDescription &kind : host_kinds())
        names += (names.empty() ? "" : ", ") + std::string(kind.name);
    return names;
}

const HostTraits &host_traits(const BlockDefinition &b) {
    // Static because a reference to it is returned; all its flags are false.
    static const HostTraits library_block;
    return b.host ? b.host->traits : library_block;
}

}  // namespace vexil::sim
