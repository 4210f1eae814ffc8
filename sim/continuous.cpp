/*
 * Advances a vector of continuous states from one event time to the next by giving a GSL adaptive
 * driver two C callbacks. ContinuousSolver sets the driver up once; integrate then copies the
 * caller's states in, lets GSL call rhs and jacobian, and copies the states out again. Both
 * callbacks reach the caller's derivative function through evaluate, whose failure flag lets
 * integrate tell a failed derivative from a failed solver. A requested restart waits for the next
 * integrate that has an interval to cover.
 */
#include "continuous.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>
#include <vector>

#include <gsl/gsl_errno.h>
#include <gsl/gsl_odeiv2.h>

namespace vexil::sim {
namespace {

struct Method {
    const char *name;
    const gsl_odeiv2_step_type *const *type;
};

// The table stores the address of each GSL step variable, not its value, so it can be a constant;
// method_named reads the value when asked.
const Method kMethods[] = {
    {"msbdf", &gsl_odeiv2_step_msbdf},   {"bsimp", &gsl_odeiv2_step_bsimp},
    {"rk4imp", &gsl_odeiv2_step_rk4imp}, {"rk2imp", &gsl_odeiv2_step_rk2imp},
    {"rk1imp", &gsl_odeiv2_step_rk1imp}, {"rk8pd", &gsl_odeiv2_step_rk8pd},
    {"rkf45", &gsl_odeiv2_step_rkf45},   {"rkck", &gsl_odeiv2_step_rkck},
    {"rk4", &gsl_odeiv2_step_rk4},       {"rk2", &gsl_odeiv2_step_rk2},
    {"msadams", &gsl_odeiv2_step_msadams},
};

// Steps allowed between two events before the run is called stuck.
constexpr unsigned long kMaxStepsBetweenEvents = 50000000;
// Relative to the final time: far below any step a followable system takes.
constexpr double kSmallestRelativeStep = 1e-13;

const gsl_odeiv2_step_type *method_named(const std::string &name) {
    for (const Method &m : kMethods)
        if (name == m.name) return *m.type;
    return nullptr;
}

}  // namespace

bool solver_method_known(const std::string &name) { return method_named(name) != nullptr; }

std::string solver_method_names() {
    std::string names;
    for (const Method &m : kMethods) names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

// GSL is given pointers to this object and to its system member, so it must not move while the
// driver exists; the owning unique_ptr keeps its address fixed.
struct ContinuousSolver::Driver {
    Derivatives derivatives;
    gsl_odeiv2_system system{};
    gsl_odeiv2_driver *driver = nullptr;
    // The states being integrated, apart from the caller's: the callback
    // may store what it is given where the caller keeps its states.
    std::vector<double> y, f0, f1, yp;
    bool derivatives_failed = false;

    ~Driver() {
        if (driver) gsl_odeiv2_driver_free(driver);
    }

    int evaluate(double t, const double y[], double dydt[]) {
        if (derivatives(t, y, dydt)) return GSL_SUCCESS;
        derivatives_failed = true;
        // This code makes GSL give up at once; another error code would make it retry with a
        // smaller step.
        return GSL_EBADFUNC;
    }

    static int rhs(double t, const double y[], double dydt[], void *self) {
        return static_cast<Driver *>(self)->evaluate(t, y, dydt);
    }

    // Forward differences, with steps scaled to each variable.
    static int jacobian(double t, const double y[], double *dfdy, double dfdt[], void *self) {
        auto &s = *static_cast<Driver *>(self);
        const std::size_t n = s.yp.size();
        const double root_eps = std::sqrt(DBL_EPSILON);
        if (s.evaluate(t, y, s.f0.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
        std::copy(y, y + n, s.yp.begin());
        for (std::size_t j = 0; j < n; ++j) {
            // A state of 1000 is moved by about 1.5e-5 and a state of 0 by about 1.5e-8; the floor
            // of 1 keeps the step from vanishing.
            const double step = root_eps * std::max(std::fabs(y[j]), 1.0);
            s.yp[j] = y[j] + step;
            // The sum was rounded, so the division uses the step really taken, not the one
            // intended.
            const double h = s.yp[j] - y[j];
            if (s.evaluate(t, s.yp.data(), s.f1.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
            for (std::size_t i = 0; i < n; ++i) dfdy[i * n + j] = (s.f1[i] - s.f0[i]) / h;
            s.yp[j] = y[j];
        }
        const double ts = root_eps * std::max(std::fabs(t), 1.0);
        if (s.evaluate(t + ts, y, s.f1.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
        const double ht = (t + ts) - t;
        for (std::size_t i = 0; i < n; ++i) dfdt[i] = (s.f1[i] - s.f0[i]) / ht;
        return GSL_SUCCESS;
    }
};

ContinuousSolver::ContinuousSolver(std::size_t n, Derivatives derivatives,
                                   const SolverSettings &def, double time_scale)
    : driver_(std::make_unique<Driver>()) {
    Driver &d = *driver_;
    d.derivatives = std::move(derivatives);
    d.y.resize(n);
    d.f0.resize(n);
    d.f1.resize(n);
    d.yp.resize(n);
    d.system = gsl_odeiv2_system{&Driver::rhs, &Driver::jacobian, n, &d};
    d.driver = gsl_odeiv2_driver_alloc_y_new(&d.system, method_named(def.method), def.initial_step,
                                             def.atol, def.rtol);
    if (def.max_step > 0.0) gsl_odeiv2_driver_set_hmax(d.driver, def.max_step);
    gsl_odeiv2_driver_set_nmax(d.driver, kMaxStepsBetweenEvents);
    // A step this far below the time scale of the run never comes from a
    // system the solver can follow: it is stuck, and would otherwise crawl
    // through its whole step budget first.
    const double scale = std::max(1.0, std::fabs(time_scale));
    // GSL wants a minimum no larger than the starting step, hence the second bound. A final time
    // of 100 with an initial step of 0.001 gives 1e-11, not 6.25e-5.
    gsl_odeiv2_driver_set_hmin(d.driver, std::min(kSmallestRelativeStep * scale, def.initial_step / 16));
}

ContinuousSolver::~ContinuousSolver() = default;

ContinuousSolver::Outcome ContinuousSolver::integrate(double t0, double t1, double *y,
                                                      std::string *why) {
    // An empty or backward interval leaves y alone and keeps a pending restart for the next call.
    if (!(t1 > t0)) return Outcome::reached;
    Driver &d = *driver_;
    if (restart_) {
        // Multistep methods carry a history of earlier points, which no longer fits once states or
        // inputs have jumped.
        gsl_odeiv2_driver_reset(d.driver);
        restart_ = false;
    }
    d.derivatives_failed = false;
    std::copy(y, y + d.y.size(), d.y.begin());
    double t = t0;
    const int status = gsl_odeiv2_driver_apply(d.driver, &t, t1, d.y.data());
    std::copy(d.y.begin(), d.y.end(), y);
    if (status == GSL_SUCCESS) return Outcome::reached;
    // Here *why stays untouched; only the solver's own failures write it.
    if (d.derivatives_failed) return Outcome::derivatives_failed;  // a block reported an error
    std::ostringstream m;
    m.precision(10);
    if (status == GSL_EMAXITER)
        m << "the solver took more than " << kMaxStepsBetweenEvents << " steps between t = " << t0
          << " and t = " << t1;
    else
        m << "the solver could not advance beyond t = " << t << " (" << gsl_strerror(status)
          << "); try another method or looser tolerances";
    if (why) *why = m.str();
    return Outcome::solver_failed;
}

}  // namespace vexil::sim
