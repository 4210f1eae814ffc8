#include "fft_wisdom.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>

// FFTW exports the planner hooks that fftw_make_planner_thread_safe
// installs (libfftw3 3.3.6 on) without declaring them in fftw3.h: a call
// before and after every plan made or destroyed.
extern "C" void fftw_set_planner_hooks(void (*before)(void), void (*after)(void));

namespace vexil::host::fft {
namespace {

enum class Outcome { kImported, kNoneAsked, kAbsent, kUnreadable };

struct Import {
    std::string path;
    Outcome outcome;
};

std::string own_folder() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void *>(&own_folder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

std::string wisdom_path() {
    if (const char *named = std::getenv(kWisdomVariable)) return named;
    const std::string folder = own_folder();
    return folder.empty() ? kWisdomFileName : folder + "/" + kWisdomFileName;
}

// FFTW's planner, made safe by the host for the whole process: every plan
// made or destroyed by anyone (the companion plans its convolutions on
// simulation threads, the simulator its analyses) runs under this lock,
// which FFTW takes through its planner hooks.  Constant-initialised and
// never destroyed, so that it serves from the first load to the last exit.
pthread_mutex_t planner_lock = PTHREAD_MUTEX_INITIALIZER;

void lock_planner() { pthread_mutex_lock(&planner_lock); }
void unlock_planner() { pthread_mutex_unlock(&planner_lock); }

// FFTW's wisdom import takes none of the planner's locks, so it runs under
// the planner's lock, once, before the host's first plan: a process that
// makes no FFT never reads the file.  The file is only read.  Other users'
// plans made before it are not changed by it, nor it by them: FFTW keeps
// apart the wisdom of problems planned with the host's flags
// (kWisdomFlags).
Import import_wisdom() {
    Import result{wisdom_path(), Outcome::kImported};
    if (result.path.empty())
        result.outcome = Outcome::kNoneAsked;
    else if (access(result.path.c_str(), R_OK) != 0)
        result.outcome = Outcome::kAbsent;
    else if (fftw_import_wisdom_from_filename(result.path.c_str()) == 0)
        result.outcome = Outcome::kUnreadable;
    return result;
}

const Import &imported() {
    static std::once_flag once;
    static Import *import = nullptr;  // never destroyed: threads may plan at exit
    std::call_once(once, [] {
        vexil_host_make_fft_planner_safe();
        lock_planner();
        try {
            import = new Import(import_wisdom());
        } catch (...) {
            unlock_planner();
            throw;
        }
        unlock_planner();
    });
    return *import;
}

struct Note {
    std::once_flag said;
    std::mutex lock;
    std::string text;
};

Note &the_note() {
    static Note *note = new Note;  // never destroyed: threads may note at exit
    return *note;
}

std::string note_for(const Shape &shape) {
    const Import &w = imported();
    std::string why;
    switch (w.outcome) {
        case Outcome::kAbsent: why = "there is no wisdom file " + w.path; break;
        case Outcome::kUnreadable:
            why = "FFTW cannot use the wisdom in " + w.path +
                  " (made by another FFTW, or where FFTW has other vector codelets)";
            break;
        default:
            why = "the wisdom in " + w.path + " has no plan for " + std::to_string(shape.length) +
                  " values that runs on this machine";
    }
    return "vexil host: FFT plans come from FFTW's estimate, slower than measured ones: " + why;
}

}  // namespace

fftw_plan plan_from_wisdom(const Shape &shape, const TransformBuffers &buffers) {
    if (imported().outcome != Outcome::kImported) return nullptr;
    return new_plan(shape, buffers, kWisdomFlags | FFTW_WISDOM_ONLY);
}

void note_estimated(const Shape &shape) {
    if (imported().outcome == Outcome::kNoneAsked) return;
    Note &note = the_note();
    std::call_once(note.said, [&] {
        const std::string text = note_for(shape);
        {
            std::lock_guard<std::mutex> guard(note.lock);
            note.text = text;
        }
        std::fprintf(stderr, "%s\n", text.c_str());
    });
}

std::string estimate_note() {
    Note &note = the_note();
    std::lock_guard<std::mutex> guard(note.lock);
    return note.text;
}

}  // namespace vexil::host::fft

extern "C" void vexil_host_make_fft_planner_safe(void) {
    static std::once_flag once;
    std::call_once(once, [] {
        fftw_set_planner_hooks(vexil::host::fft::lock_planner, vexil::host::fft::unlock_planner);
    });
}
