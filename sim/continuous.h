// Integrates a diagram's continuous states between events with the GNU
// Scientific Library's gsl_odeiv2 drivers.
//
// Methods: msbdf (default: variable-order BDF, for stiff systems), bsimp,
// rk4imp, rk2imp, rk1imp (implicit), and the explicit rk8pd, rkf45, rkck,
// rk4, rk2, msadams for non-stiff systems.  The implicit methods need the
// Jacobian of the derivatives; the blocks do not give one, so it is taken
// by forward differences of the derivatives.
//
// The solver knows nothing of diagrams: it integrates n states whose
// derivatives a callback gives (the engine's job 0 of every continuous
// block), so that it can be tested, and swapped, on its own.
#ifndef VEXIL_SIM_CONTINUOUS_H
#define VEXIL_SIM_CONTINUOUS_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "diagram.h"

namespace vexil::sim {

// True for a method named above.
bool solver_method_known(const std::string &name);
std::string solver_method_names();

class ContinuousSolver {
public:
    // dy/dt at (t, y) into dydt; false when it cannot be had (a block
    // reported an error), which stops the integration.
    using Derivatives = std::function<bool(double t, const double *y, double *dydt)>;

    // n states; time_scale (the run's final time) sets the smallest step
    // the solver may take before it is called stuck.  The method must be
    // known.
    ContinuousSolver(std::size_t n, Derivatives derivatives, const SolverSettings &settings,
                     double time_scale);
    ~ContinuousSolver();
    ContinuousSolver(const ContinuousSolver &) = delete;
    ContinuousSolver &operator=(const ContinuousSolver &) = delete;

    enum class Outcome { reached, derivatives_failed, solver_failed };
    // Advances y (n states) from t0 to t1; y may be where the derivatives'
    // callback stores what it is given.  On solver_failed, *why says what
    // stopped it; y then holds the states where it stopped.
    Outcome integrate(double t0, double t1, double *y, std::string *why);
    // The inputs or states changed at an event: the next step starts afresh.
    void restart() { restart_ = true; }

private:
    struct Driver;  // the GSL driver and its system, kept out of this header
    std::unique_ptr<Driver> driver_;
    bool restart_ = true;
};

}  // namespace vexil::sim

#endif
