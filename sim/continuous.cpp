#include "continuous.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <sstream>

#include <gsl/gsl_errno.h>

#include "runtime.h"

namespace vexil::sim {
namespace {

struct Method {
    const char *name;
    const gsl_odeiv2_step_type *const *type;
};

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

}  // namespace

const gsl_odeiv2_step_type *solver_method(const std::string &name) {
    for (const Method &m : kMethods)
        if (name == m.name) return *m.type;
    return nullptr;
}

std::string solver_method_names() {
    std::string names;
    for (const Method &m : kMethods) names += (names.empty() ? "" : ", ") + std::string(m.name);
    return names;
}

ContinuousSolver::ContinuousSolver(Runtime &rt, const SolverSettings &def) : rt_(rt) {
    const std::size_t n = rt.x.size();
    y_.resize(n);
    f0_.resize(n);
    f1_.resize(n);
    yp_.resize(n);
    system_ = gsl_odeiv2_system{&ContinuousSolver::rhs, &ContinuousSolver::jacobian, n, this};
    driver_ = gsl_odeiv2_driver_alloc_y_new(&system_, solver_method(def.method), def.initial_step,
                                            def.atol, def.rtol);
    if (def.max_step > 0.0) gsl_odeiv2_driver_set_hmax(driver_, def.max_step);
    gsl_odeiv2_driver_set_nmax(driver_, kMaxStepsBetweenEvents);
    // A step this far below the time scale of the run never comes from a
    // system the solver can follow: it is stuck, and would otherwise crawl
    // through its whole step budget first.
    const double scale = std::max(1.0, std::fabs(rt.diagram.final_time));
    gsl_odeiv2_driver_set_hmin(driver_, std::min(kSmallestRelativeStep * scale, def.initial_step / 16));
}

ContinuousSolver::~ContinuousSolver() {
    if (driver_) gsl_odeiv2_driver_free(driver_);
}

int ContinuousSolver::evaluate(double t, const double y[], double dydt[]) {
    std::copy(y, y + y_.size(), rt_.x.begin());
    if (!rt_.continuous_outputs(t) || !rt_.derivatives(t)) return GSL_EBADFUNC;
    std::copy(rt_.xd.begin(), rt_.xd.end(), dydt);
    return GSL_SUCCESS;
}

int ContinuousSolver::rhs(double t, const double y[], double dydt[], void *self) {
    return static_cast<ContinuousSolver *>(self)->evaluate(t, y, dydt);
}

// Forward differences, with steps scaled to each variable.
int ContinuousSolver::jacobian(double t, const double y[], double *dfdy, double dfdt[],
                               void *self) {
    auto &s = *static_cast<ContinuousSolver *>(self);
    const std::size_t n = s.y_.size();
    const double root_eps = std::sqrt(DBL_EPSILON);
    if (s.evaluate(t, y, s.f0_.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
    std::copy(y, y + n, s.yp_.begin());
    for (std::size_t j = 0; j < n; ++j) {
        const double step = root_eps * std::max(std::fabs(y[j]), 1.0);
        s.yp_[j] = y[j] + step;
        const double h = s.yp_[j] - y[j];
        if (s.evaluate(t, s.yp_.data(), s.f1_.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
        for (std::size_t i = 0; i < n; ++i) dfdy[i * n + j] = (s.f1_[i] - s.f0_[i]) / h;
        s.yp_[j] = y[j];
    }
    const double ts = root_eps * std::max(std::fabs(t), 1.0);
    if (s.evaluate(t + ts, y, s.f1_.data()) != GSL_SUCCESS) return GSL_EBADFUNC;
    const double ht = (t + ts) - t;
    for (std::size_t i = 0; i < n; ++i) dfdt[i] = (s.f1_[i] - s.f0_[i]) / ht;
    return GSL_SUCCESS;
}

bool ContinuousSolver::integrate(double t0, double t1) {
    if (!(t1 > t0)) return true;
    std::copy(rt_.x.begin(), rt_.x.end(), y_.begin());
    if (restart_) {
        gsl_odeiv2_driver_reset(driver_);
        restart_ = false;
    }
    double t = t0;
    const int status = gsl_odeiv2_driver_apply(driver_, &t, t1, y_.data());
    std::copy(y_.begin(), y_.end(), rt_.x.begin());
    if (status == GSL_SUCCESS) return true;
    if (rt_.failed) return false;  // a block reported an error
    std::ostringstream m;
    m.precision(10);
    if (status == GSL_EMAXITER)
        m << "the solver took more than " << kMaxStepsBetweenEvents << " steps between t = " << t0
          << " and t = " << t1;
    else
        m << "the solver could not advance beyond t = " << t << " (" << gsl_strerror(status)
          << "); try another method or looser tolerances";
    rt_.fail(m.str());
    return false;
}

}  // namespace vexil::sim
