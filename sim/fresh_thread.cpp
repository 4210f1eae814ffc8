// One run on a thread of its own (fresh_thread.h).
#include "fresh_thread.h"

#include <exception>
#include <thread>

namespace vexil::sim {

RunSummary run_on_fresh_thread(const Diagram &diagram, const RunOptions &options) {
    RunSummary summary;
    std::exception_ptr failure;
    std::thread([&] {
        try {
            Simulation sim(diagram, options);
            summary = sim.run();
        } catch (...) {
            failure = std::current_exception();
        }
    }).join();
    if (failure) std::rethrow_exception(failure);
    return summary;
}

}  // namespace vexil::sim
