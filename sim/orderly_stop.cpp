#include "orderly_stop.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <vexil_common/output_file.h>

namespace vexil::sim::stop {
namespace {

std::atomic<bool> stop_asked{false};
std::mutex mutex;
std::string why;
std::function<void()> drop_action;

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// The first signal (or the deadline) asks to stop; the second drops.
void wait_for_signals(double walltime_seconds) {
    const sigset_t set = stop_signals();
    timespec deadline{};
    const bool timed = walltime_seconds > 0.0;
    if (timed) {
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += static_cast<time_t>(walltime_seconds);
    }
    bool waiting_for_deadline = timed;
    for (;;) {
        int sig = 0;
        if (waiting_for_deadline) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            timespec left{deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
            if (left.tv_nsec < 0) left.tv_sec -= 1, left.tv_nsec += 1000000000L;
            if (left.tv_sec < 0) {
                request("the wall-time limit");
                waiting_for_deadline = false;
                continue;
            }
            sig = sigtimedwait(&set, nullptr, &left);
            if (sig < 0) continue;  // the deadline (EAGAIN) or an interruption: look again
        } else if (sigwait(&set, &sig) != 0) {
            continue;
        }
        if (!requested()) {
            request(sig == SIGINT ? "SIGINT" : "SIGTERM");
            continue;
        }
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> lock(mutex);
            action = drop_action;
        }
        if (action) {
            try {
                action();
            } catch (const std::exception &e) {
                std::fprintf(stderr, "vexil-sim: %s\n", e.what());
            }
        }
        std::fflush(stdout);
        std::fflush(stderr);
        vexil::remove_output_temporaries();  // the probes of the items dropped
        std::_Exit(kPartialStatus);
    }
}

}  // namespace

void block_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void release_signals() {
    const sigset_t set = stop_signals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void watch(double walltime_seconds) {
    std::thread(wait_for_signals, walltime_seconds).detach();
}

bool requested() { return stop_asked.load(); }

std::string reason() {
    std::lock_guard<std::mutex> lock(mutex);
    return why;
}

void request(const std::string &what) {
    std::lock_guard<std::mutex> lock(mutex);
    if (stop_asked.exchange(true)) return;
    why = what;
}

void on_drop(std::function<void()> write_what_is_complete) {
    std::lock_guard<std::mutex> lock(mutex);
    drop_action = std::move(write_what_is_complete);
}

double parse_duration(const std::string &text) {
    auto fail = [&]() -> double {
        throw std::invalid_argument("--max-walltime \"" + text +
                                    "\": a duration is 3h50m, 90m, 45s, 1:30:00 or 2-00:00:00");
    };
    if (text.empty()) return fail();
    auto number = [&](const std::string &s) {
        std::size_t used = 0;
        double v = -1.0;
        try {
            v = std::stod(s, &used);
        } catch (const std::exception &) {
            used = 0;
        }
        if (used == 0 || used != s.size() || !(v >= 0.0) || !std::isfinite(v)) fail();
        return v;
    };
    // Numbers with units: "3h", "3h50m", "1d12h", "90s".
    if (text.find_first_of("smhd") != std::string::npos) {
        double seconds = 0.0;
        std::size_t start = 0;
        while (start < text.size()) {
            const std::size_t unit = text.find_first_of("smhd", start);
            if (unit == std::string::npos || unit == start) return fail();
            const char u = text[unit];
            seconds += number(text.substr(start, unit - start)) *
                       (u == 's' ? 1 : u == 'm' ? 60 : u == 'h' ? 3600 : 86400);
            start = unit + 1;
        }
        return seconds;
    }
    // [D-]H:M:S, M:S or seconds.
    double seconds = 0.0;
    std::string rest = text;
    if (const std::size_t dash = rest.find('-'); dash != std::string::npos) {
        seconds += number(rest.substr(0, dash)) * 86400;
        rest = rest.substr(dash + 1);
    }
    double clock = 0.0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t colon = rest.find(':', start);
        clock = clock * 60 + number(rest.substr(start, colon - start));
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return seconds + clock;
}

}  // namespace vexil::sim::stop
