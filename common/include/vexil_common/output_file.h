// Files that are whole or absent.  Every file a program of vexil writes
// (tables, probes, pictures, JSON, journals) goes through OutputFile: the
// bytes go to a temporary beside the file, every write and the close are
// checked, the temporary is synced and renamed into place.  On any failure
// the file keeps what it held before, the temporary is removed, and error()
// gives the system's reason: "cannot write out/t.csv: No space left on device".
//
//     vexil::OutputFile f("out/table.csv");
//     f.write("x,y\n");
//     ...
//     if (!f.commit()) report(f.error());
//
// A path that names something other than a regular file (a device such as
// /dev/null or /dev/full, a pipe) is written in place, every write checked.
// A symbolic link is followed: the file it points to is replaced.
//
// Output folders are prepared before any work runs (prepare_output_folder:
// created, and shown writable by creating a file in them), and a folder that
// two runs could share is held with a FolderLock.
//
// Header-only; POSIX.
#ifndef VEXIL_COMMON_OUTPUT_FILE_H
#define VEXIL_COMMON_OUTPUT_FILE_H

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace vexil {

namespace output_detail {

// Temporaries a signal handler removes (remove_output_temporaries).  A slot
// holds a path owned by its OutputFile; slots beyond the table are simply
// not removed on a signal.
//
// One table for the whole process: modules built with hidden visibility and
// loaded with RTLD_LOCAL (the host's renderer) write files too, and the
// handler is the program's.  Default visibility makes the table a unique
// symbol (STB_GNU_UNIQUE), which the dynamic linker binds to one definition
// whatever the scope a module was loaded in; a program exports its own
// definition (vexil_common's link option) so that it is the one.
constexpr int kTemporarySlots = 4096;
inline __attribute__((visibility("default"))) std::atomic<const char *> temporaries[kTemporarySlots];

inline int remember_temporary(const char *path) {
    for (int i = 0; i < kTemporarySlots; ++i) {
        const char *expected = nullptr;
        if (temporaries[i].compare_exchange_strong(expected, path)) return i;
    }
    return -1;
}

inline void forget_temporary(int slot) {
    if (slot >= 0) temporaries[slot].store(nullptr);
}

inline std::string folder_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

inline std::string name_of(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The mode a file created now gets (0666 less the umask), read without
// changing the umask, which other threads may be relying on.
inline mode_t created_file_mode() {
    static const mode_t mode = [] {
        mode_t mask = 022;
        if (std::FILE *status = std::fopen("/proc/self/status", "r")) {
            char line[256];
            while (std::fgets(line, sizeof line, status))
                if (std::strncmp(line, "Umask:", 6) == 0) {
                    mask = static_cast<mode_t>(std::strtoul(line + 6, nullptr, 8));
                    break;
                }
            std::fclose(status);
        }
        return static_cast<mode_t>(0666 & ~mask);
    }();
    return mode;
}

inline std::string reason(const std::string &path, int error) {
    return "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace output_detail

// Removes every temporary an OutputFile of this program has open.  Safe in
// a signal handler (it only calls unlink); a handler of the program's own
// calls it before the process ends.
inline void remove_output_temporaries() {
    for (auto &slot : output_detail::temporaries)
        if (const char *path = slot.load()) ::unlink(path);
}

// SIGTERM, SIGINT, SIGHUP, SIGQUIT and SIGPIPE remove the temporaries, then
// end the process as the signal would have.  Signals the program ignores
// stay ignored.
inline void remove_output_temporaries_on_signals() {
    static const auto handler = +[](int sig) {
        const int saved = errno;
        remove_output_temporaries();
        std::signal(sig, SIG_DFL);
        errno = saved;
        std::raise(sig);
    };
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_handler = handler;
        sigemptyset(&act.sa_mask);
        sigaction(sig, &act, nullptr);
    }
}

class OutputFile {
public:
    OutputFile() = default;
    explicit OutputFile(const std::string &path) { open(path); }
    ~OutputFile() { discard(); }
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;
    OutputFile(OutputFile &&other) noexcept { *this = std::move(other); }
    OutputFile &operator=(OutputFile &&other) noexcept {
        if (this != &other) {
            discard();
            path_ = std::move(other.path_);
            temporary_ = std::move(other.temporary_);
            error_ = std::move(other.error_);
            buffer_ = std::move(other.buffer_);
            fd_ = std::exchange(other.fd_, -1);
            in_place_ = other.in_place_;
            if (other.slot_ >= 0) output_detail::forget_temporary(other.slot_);
            other.slot_ = -1;
            slot_ = fd_ >= 0 && !in_place_ ? output_detail::remember_temporary(temporary_.c_str()) : -1;
        }
        return *this;
    }

    // Starts the file; false (and error()) when its temporary cannot be made.
    bool open(const std::string &path) {
        discard();
        path_ = path;
        error_.clear();
        buffer_.clear();
        std::string target = path;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved) != nullptr) target = resolved;
        }
        mode_t mode = output_detail::created_file_mode();
        if (::stat(target.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode)) return fail(EISDIR);
            if (!S_ISREG(st.st_mode)) {
                in_place_ = true;
                fd_ = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
                return fd_ >= 0 || fail(errno);
            }
            mode = st.st_mode & 07777;
        }
        in_place_ = false;
        target_ = target;
        const std::string stem = output_detail::folder_of(target) + "/." + output_detail::name_of(target) + ".tmp-" +
                                 std::to_string(::getpid()) + "-";
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            temporary_ = stem + std::to_string(counter++);
            fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd_ >= 0 || errno != EEXIST) break;
        }
        if (fd_ < 0) {
            const int e = errno;
            temporary_.clear();
            return fail(e);
        }
        // Held until it is renamed or removed: a later run takes a temporary
        // no one holds for one whose writer is gone (remove_abandoned_temporaries).
        // A file system without locks leaves it unheld, and such a run keeps it.
        ::flock(fd_, LOCK_EX | LOCK_NB);
        slot_ = output_detail::remember_temporary(temporary_.c_str());
        if (::fchmod(fd_, mode) != 0) return fail(errno);
        return true;
    }

    // Appends bytes; false once anything has failed (the first reason stays).
    bool write(std::string_view text) { return write(text.data(), text.size()); }
    bool write(const void *data, std::size_t size) {
        if (!ok()) return false;
        buffer_.append(static_cast<const char *>(data), size);
        return buffer_.size() < kBuffer || flush();
    }

    // Flushes, syncs, closes and renames into place; false (the earlier file
    // untouched, the temporary removed) on any failure.
    bool commit() {
        if (!ok() || !flush()) return false;
        if (in_place_) return ::close(std::exchange(fd_, -1)) == 0 || fail(errno);
        if (::fsync(fd_) != 0) return fail(errno);
        // The close is checked before the rename, and a copy of the
        // descriptor keeps the temporary held until it has its name.
        const int hold = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
        if (hold < 0) return fail(errno);
        if (::close(std::exchange(fd_, hold)) != 0) return fail(errno);
        if (::rename(temporary_.c_str(), target_.c_str()) != 0) return fail(errno);
        ::close(std::exchange(fd_, -1));
        output_detail::forget_temporary(std::exchange(slot_, -1));
        temporary_.clear();
        sync_folder();
        return true;
    }

    // Gives the file up: the temporary goes, the earlier file stays.
    void discard() {
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        output_detail::forget_temporary(std::exchange(slot_, -1));
        temporary_.clear();
    }

    bool ok() const { return error_.empty() && fd_ >= 0; }
    const std::string &error() const { return error_; }
    const std::string &path() const { return path_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;

    bool flush() {
        const char *from = buffer_.data();
        std::size_t left = buffer_.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, from, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return fail(n < 0 ? errno : EIO);
            from += n;
            left -= static_cast<std::size_t>(n);
        }
        buffer_.clear();
        return true;
    }

    void sync_folder() const {
        const int dir = ::open(output_detail::folder_of(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0) return;
        ::fsync(dir);  // a folder that cannot be synced still holds the file
        ::close(dir);
    }

    bool fail(int error) {
        if (error_.empty()) error_ = output_detail::reason(path_, error);
        buffer_.clear();
        if (!temporary_.empty()) ::unlink(temporary_.c_str());
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
        output_detail::forget_temporary(std::exchange(slot_, -1));
        temporary_.clear();
        in_place_ = false;
        return false;
    }

    std::string path_, target_, temporary_, error_, buffer_;
    int fd_ = -1;
    int slot_ = -1;
    bool in_place_ = false;
};

// Writes `text` as the whole of `path`; "" or the reason it failed.
inline std::string write_whole_file(const std::string &path, std::string_view text) {
    OutputFile file(path);
    file.write(text);
    return file.commit() ? std::string() : file.error();
}

// Creates `folder` (and its parents) and shows that files can be made in it
// by making one and removing it; "" or the reason.
inline std::string prepare_output_folder(const std::string &folder) {
    const std::string dir = folder.empty() ? "." : folder;
    std::string built;
    std::size_t from = 0;
    while (from <= dir.size()) {
        std::size_t slash = dir.find('/', from);
        if (slash == std::string::npos) slash = dir.size();
        built = dir.substr(0, slash);
        from = slash + 1;
        if (built.empty()) continue;
        if (::mkdir(built.c_str(), 0777) != 0 && errno != EEXIST)
            return "cannot create the folder " + built + ": " + std::strerror(errno);
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return "cannot use the folder " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return "cannot use the folder " + dir + ": " + std::strerror(ENOTDIR);
    std::string probe = dir + "/.vexil-write-check-" + std::to_string(::getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return "cannot write in the folder " + dir + ": " + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    ::unlink(probe.c_str());
    return "";
}

// The folder a file goes to, prepared; "" or the reason.
inline std::string prepare_output_file(const std::string &path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return output_detail::reason(path, EISDIR);
        if (!S_ISREG(st.st_mode)) {  // a device or a pipe: opened as it is
            const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0 && errno != ENXIO) return output_detail::reason(path, errno);
            if (fd >= 0) ::close(fd);
            return "";
        }
    }
    std::string error = prepare_output_folder(output_detail::folder_of(path));
    return error;
}

namespace output_detail {

inline bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The temporaries of OutputFile (".NAME.tmp-PID-N") and the files that show
// a folder writable (".vexil-write-check-PID").
inline bool is_temporary_name(std::string_view name) {
    constexpr std::string_view check = ".vexil-write-check-", mark = ".tmp-";
    if (name.substr(0, check.size()) == check) return all_digits(name.substr(check.size()));
    const std::size_t at = name.rfind(mark);
    if (name.size() < 2 || name[0] != '.' || at == std::string_view::npos || at < 2) return false;
    const std::string_view numbers = name.substr(at + mark.size());
    const std::size_t dash = numbers.find('-');
    return dash != std::string_view::npos && all_digits(numbers.substr(0, dash)) &&
           all_digits(numbers.substr(dash + 1));
}

// A writer holds its temporary from a moment after making it; one that has
// not changed for this long before `now` and that no one holds was left by
// a writer that is gone.
constexpr time_t kAbandonedAfterSeconds = 10;

inline bool unchanged_since(const struct stat &st, const timespec &now) {
    return st.st_mtim.tv_sec + kAbandonedAfterSeconds < now.tv_sec;
}

inline void remove_if_abandoned(int dir, const char *name, const timespec &now) {
    struct stat named {}, held {};
    if (::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        !unchanged_since(named, now))
        return;
    const int fd = ::openat(dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    // The file looked at is the one held, and it is still under its name.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev && ::fstatat(dir, name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == held.st_ino && named.st_dev == held.st_dev && unchanged_since(held, now))
        ::unlinkat(dir, name, 0);
    ::close(fd);
}

// In `dir` and, when `depth` > 0, in its folders on the same device.
inline void remove_abandoned_in(int dir, const timespec &now, int depth) {
    struct stat self {};
    if (::fstat(dir, &self) != 0) return;
    DIR *listing = ::fdopendir(dir);
    if (listing == nullptr) {
        ::close(dir);
        return;
    }
    while (const dirent *entry = ::readdir(listing)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        if (entry->d_type != DT_DIR && is_temporary_name(name)) {
            remove_if_abandoned(::dirfd(listing), name, now);
        } else if (depth > 0 && (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            struct stat st {};
            if (::fstatat(::dirfd(listing), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0 ||
                !S_ISDIR(st.st_mode) || st.st_dev != self.st_dev)
                continue;
            const int sub = ::openat(::dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) remove_abandoned_in(sub, now, depth - 1);
        }
    }
    ::closedir(listing);
}

}  // namespace output_detail

// Removes, from `folder` and the folders in it, the temporaries that writers
// gone before they finished left (a process killed outright, a power cut):
// those no one holds and that have not changed for a while before `now`, a
// date of the folder's own file system.  Sound in a folder that other runs,
// ranks or hosts write at the same time: a writer that lives holds its
// temporaries.
inline void remove_abandoned_temporaries(const std::string &folder, const timespec &now) {
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) output_detail::remove_abandoned_in(dir, now, 1);
}

// An exclusive hold on a folder for the life of the object, through
// flock(2) on the file NAME inside it (left in place: removing a lock file
// races with the next run taking it).  A second holder in any process is
// refused at once rather than made to wait.  Once held, the folder loses
// the temporaries of writers that are gone (remove_abandoned_temporaries).
class FolderLock {
public:
    FolderLock() = default;
    ~FolderLock() { release(); }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // "" once held, or why not ("... is in use by another run" when
    // another holder has it).
    std::string acquire(const std::string &folder, const std::string &name) {
        release();
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + name;
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd_ < 0) return "cannot write in the folder " + folder + ": " + std::strerror(errno);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            const int e = errno;
            release();
            if (e == EWOULDBLOCK)
                return "the folder " + folder + " is in use by another run (" + path + " is held)";
            return "cannot lock " + path + ": " + std::strerror(e);
        }
        // The lock file stamped now gives the date in the folder's own clock
        // (a file server's, for a folder shared between hosts).
        struct stat st {};
        if (::futimens(fd_, nullptr) == 0 && ::fstat(fd_, &st) == 0) remove_abandoned_temporaries(folder, st.st_mtim);
        return "";
    }
    void release() {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

}  // namespace vexil

#endif
