// Hostile block records: what a host may hand a block when a user types any
// values into its model.  The host keeps one promise only, that every array
// is as long as its count; everything else (the parameter values, the
// counters in z, the number and sizes of ports) is the generator's to choose.
#ifndef VEXIL_FUZZ_HOSTILE_RECORD_H
#define VEXIL_FUZZ_HOSTILE_RECORD_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vexil::fuzz {

enum class Form { record, arglist };

// One block's data, owned by the fuzzer.  Every count a block sees is the
// length of the matching vector, so the counts always tell the truth.
struct Record {
    Form form = Form::record;
    std::vector<double> z, x, xd, rpar, evout;  // evout: evout or tvec
    std::vector<int> ipar;
    std::vector<std::vector<double>> in, out;
    int nevprt = 0;
};

// How a case's record came about; printed with every finding.
enum class Kind { layout_default, fitting, beyond_counts, below_layout, anything };
const char *kind_name(Kind k);

// A deterministic stream of choices: the same seed gives the same cases on
// every machine (no library distribution is involved).
class Choices {
public:
    explicit Choices(uint64_t seed) : engine_(seed) {}
    uint64_t bits() { return engine_(); }
    // Uniform in [0, n), n > 0.
    uint64_t below(uint64_t n) { return bits() % n; }
    bool one_in(uint64_t n) { return below(n) == 0; }
    int between(int lo, int hi) {  // inclusive
        return lo + static_cast<int>(below(static_cast<uint64_t>(hi - lo) + 1));
    }
    template <class T>
    const T &pick(const std::vector<T> &v) { return v[below(v.size())]; }

private:
    std::mt19937_64 engine_;
};

// A record of modest, mutually consistent sizes and small positive values:
// the kind a user's sound model gives, most of which a block accepts.
Record fitting_record(Choices &c, Form form);
// The default record with its inputs and states redrawn and, now and then,
// one parameter moved by one: still what a user's sound model gives.
Record near_default(Choices &c, Record r);
// A copy with one to three values (parameters, state counters, port sizes)
// set to extremes or to sizes just beyond what the record holds.
Record beyond_counts(Choices &c, Record r);
// A copy with an array cut short, a port dropped or emptied, or the event
// outputs removed.
Record below_layout(Choices &c, Record r);
// Anything at all: random counts and extreme values everywhere.
Record anything(Choices &c, Form form);

// Integer and real values a hostile model may hold, some chosen relative to
// the record's own counts (one past an array, exactly its length).
int hostile_int(Choices &c, const Record &r);
double hostile_double(Choices &c, const Record &r);

// One line a reader can paste into a bug report, every value exact.
std::string describe(const Record &r);

}  // namespace vexil::fuzz

#endif
