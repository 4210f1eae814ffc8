// What a long run shows while it works: on a terminal, the items done, their
// rate and the time left; for tools, one JSON line per finished item on
// stderr; and a warning, from the first items, when the plan is far beyond
// what the machine does in a day.
#ifndef VEXIL_SIM_PROGRESS_H
#define VEXIL_SIM_PROGRESS_H

#include <cstdio>
#include <functional>
#include <string>

#include "replicas.h"

namespace vexil::sim {

// "45 s", "12 min", "3.5 h", "9.2 days".
std::string duration_text(double seconds);

class Progress {
public:
    // Seconds since some start (steady).
    using Clock = std::function<double()>;

    // `line`: a progress line on stderr (a terminal); `json`: a JSON line
    // per finished item.  `clock` is the steady clock unless given.
    Progress(bool line, bool json, std::FILE *out = stderr, Clock clock = {});

    // `done` of at most `total` items (a stopping rule may need fewer).
    void items(int done, int total);
    // One item finished well (for the JSON lines).
    void item_finished(const WorkItem &item, int total);
    // A single run at time t of tf.
    void time(double t, double tf);
    // Clears the line before other output.
    void clear();

private:
    // The estimate of the whole from the part done; warns once when it is
    // far beyond a day.
    double left(double fraction_done);
    double elapsed() const;
    bool line_, json_;
    std::FILE *out_;
    Clock clock_;
    double start_;
    int finished_ = 0;
    bool warned_ = false;
};

}  // namespace vexil::sim

#endif
