// Integrates the diagram's continuous states between events with the GNU
// Scientific Library's gsl_odeiv2 drivers.
//
// Methods: msbdf (default: variable-order BDF, for stiff systems), bsimp,
// rk4imp, rk2imp, rk1imp (implicit), and the explicit rk8pd, rkf45, rkck,
// rk4, rk2, msadams for non-stiff systems.  The implicit methods need the
// Jacobian of the derivatives; the blocks do not give one, so it is taken
// by forward differences of job 0.
#ifndef VEXIL_SIM_CONTINUOUS_H
#define VEXIL_SIM_CONTINUOUS_H

#include <string>
#include <vector>

#include <gsl/gsl_odeiv2.h>

#include "diagram.h"

namespace vexil::sim {

struct Runtime;

// The method of this name, or null.
const gsl_odeiv2_step_type *solver_method(const std::string &name);
std::string solver_method_names();

class ContinuousSolver {
public:
    ContinuousSolver(Runtime &rt, const SolverSettings &def);
    ~ContinuousSolver();
    ContinuousSolver(const ContinuousSolver &) = delete;
    ContinuousSolver &operator=(const ContinuousSolver &) = delete;

    // Advances the states from t0 to t1 (blocks' x then hold the states at
    // t1).  False, with the runtime's error set, on failure.
    bool integrate(double t0, double t1);
    // The inputs or states changed at an event: the next step starts afresh.
    void restart() { restart_ = true; }

private:
    static int rhs(double t, const double y[], double dydt[], void *self);
    static int jacobian(double t, const double y[], double *dfdy, double dfdt[], void *self);
    int evaluate(double t, const double y[], double dydt[]);

    Runtime &rt_;
    gsl_odeiv2_system system_{};
    gsl_odeiv2_driver *driver_ = nullptr;
    std::vector<double> y_, f0_, f1_, yp_;
    bool restart_ = true;
};

}  // namespace vexil::sim

#endif
