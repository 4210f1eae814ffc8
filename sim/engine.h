// Runs one diagram: loads the blocks' library, owns every block record,
// port buffer and event queue, and calls the blocks in the job order they
// expect (4 and 6 at the start; per activation 1, then 3, then 2; 0 and 1
// while integrating continuous states; 5 at the end).
#ifndef VEXIL_SIM_ENGINE_H
#define VEXIL_SIM_ENGINE_H

#include <memory>
#include <string>
#include <vector>

#include "diagram.h"
#include "run_summary.h"

namespace vexil::sim {

struct Runtime;

class Simulation {
public:
    // Resolves every block and checks the diagram; throws DiagramError
    // before anything runs.
    Simulation(const Diagram &diagram, const RunOptions &options);
    ~Simulation();
    Simulation(const Simulation &) = delete;
    Simulation &operator=(const Simulation &) = delete;

    // Runs to the final time or to the first block error.  Call once, on
    // the thread whose host state (time, errors) the blocks should see.
    RunSummary run();

    // Blocks in the order of their output jobs (data order).
    std::vector<std::string> data_order() const;

private:
    std::unique_ptr<Runtime> rt_;
};

}  // namespace vexil::sim

#endif
