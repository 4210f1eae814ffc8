#include "progress.h"

#include <chrono>
#include <cmath>
#include <utility>

#include <nlohmann/json.hpp>

namespace vexil::sim {
namespace {

constexpr double kDay = 86400.0;
// The first seconds are too few to tell the rate from.
constexpr double kSettled = 2.0;

}  // namespace

std::string duration_text(double seconds) {
    char text[32];
    if (!std::isfinite(seconds)) return "unknown";
    if (seconds < 90) std::snprintf(text, sizeof text, "%.0f s", seconds);
    else if (seconds < 5400) std::snprintf(text, sizeof text, "%.0f min", seconds / 60);
    else if (seconds < 2 * kDay) std::snprintf(text, sizeof text, "%.1f h", seconds / 3600);
    else std::snprintf(text, sizeof text, "%.1f days", seconds / kDay);
    return text;
}

Progress::Progress(bool line, bool json, std::FILE *out, Clock clock)
    : line_(line), json_(json), out_(out), clock_(std::move(clock)) {
    if (!clock_)
        clock_ = [] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        };
    start_ = clock_();
}

double Progress::elapsed() const { return clock_() - start_; }

double Progress::left(double fraction_done) {
    const double t = elapsed();
    if (!(fraction_done > 0.0) || t < kSettled) return NAN;
    const double whole = t / fraction_done;
    if (!warned_ && whole > kDay) {
        warned_ = true;
        clear();
        std::fprintf(out_,
                     "vexil-sim: warning: at the rate so far the planned work takes up to about %s, far beyond a day\n",
                     duration_text(whole).c_str());
    }
    return whole - t;
}

void Progress::items(int done, int total) {
    const double remaining = left(total > 0 ? static_cast<double>(done) / total : 0.0);
    if (!line_) return;
    const double t = elapsed();
    std::fprintf(out_, "\r\033[K  %d of at most %d items done", done, total);
    if (t > 0 && done > 0) std::fprintf(out_, ", %.3g items/s", done / t);
    if (std::isfinite(remaining)) std::fprintf(out_, ", at most %s left", duration_text(remaining).c_str());
    std::fflush(out_);
}

void Progress::item_finished(const WorkItem &item, int total) {
    ++finished_;
    if (!json_) return;
    nlohmann::ordered_json j;
    j["point"] = item.point;
    j["replica"] = item.replica;
    j["finished"] = finished_;
    j["planned"] = total;
    j["elapsed_s"] = elapsed();
    std::fprintf(out_, "%s\n", j.dump().c_str());
    std::fflush(out_);
}

void Progress::time(double t, double tf) {
    const double remaining = left(tf > 0 ? t / tf : 0.0);
    if (!line_) return;
    std::fprintf(out_, "\r\033[K  t = %.6g of %.6g (%.0f%%)", t, tf, tf > 0 ? 100.0 * t / tf : 100.0);
    if (std::isfinite(remaining)) std::fprintf(out_, ", %s left", duration_text(remaining).c_str());
    std::fflush(out_);
}

void Progress::clear() {
    if (line_) std::fputs("\r\033[K", out_);
}

}  // namespace vexil::sim
