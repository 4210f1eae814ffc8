#include "journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <vexil_common/output_file.h>

#include "mpi_jobs.h"

namespace vexil::sim {
namespace {

using Json = nlohmann::json;

constexpr const char *kMark = "vexil-sim journal";

[[noreturn]] void fail(const std::string &path, const std::string &why) {
    throw std::runtime_error("journal " + path + ": " + why);
}

std::string plan_line(const Json &plan) { return Json{{"plan", plan}}.dump() + "\n"; }

}  // namespace

JournalContents read_journal(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(path, std::string("cannot read it: ") + std::strerror(errno));
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    JournalContents c;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        Json line;
        try {
            line = Json::parse(text.begin() + static_cast<std::ptrdiff_t>(start),
                               text.begin() + static_cast<std::ptrdiff_t>(end));
        } catch (const std::exception &) {
            fail(path, "line " + std::to_string(c.records.size() + 1) + " is not a journal's");
        }
        if (start == 0) {
            if (!line.is_object() || line.value(kMark, 0) != 1 || !line.contains("identity"))
                fail(path, "not a journal of vexil-sim");
            c.identity = line.at("identity").get<std::string>();
        } else if (line.contains("plan")) {
            c.plan = line.at("plan");
        } else {
            try {
                const Json &item = line.at("item");
                c.records.push_back(JournalRecord{WorkItem{item.at(0).get<int>(), item.at(1).get<int>()},
                                                  mpi::decode(line.at("outcome").dump())});
            } catch (const std::exception &e) {
                fail(path, std::string("an item that cannot be read: ") + e.what());
            }
        }
        c.whole_bytes = end + 1;
    }
    if (c.identity.empty()) fail(path, "empty");
    return c;
}

JournalWriter::JournalWriter(const std::string &path, const std::string &identity, const Json &plan)
    : path_(path) {
    // The first lines appear whole; items are appended after them.
    if (const std::string error =
            write_whole_file(path, Json{{kMark, 1}, {"identity", identity}}.dump() + "\n" + plan_line(plan));
        !error.empty())
        throw std::runtime_error(error);
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0) fail(path, std::strerror(errno));
    syncer_ = std::thread([this] { keep_synced(); });
}

JournalWriter::JournalWriter(const std::string &path, const JournalContents &read, const Json &plan)
    : path_(path) {
    fd_ = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(read.whole_bytes)) != 0) {
        const int error = errno;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        fail(path, std::strerror(error));
    }
    if (plan != read.plan) write_line(plan_line(plan));
    syncer_ = std::thread([this] { keep_synced(); });
}

JournalWriter::~JournalWriter() {
    stop_syncing();
    if (!failure_.empty()) std::fprintf(stderr, "vexil-sim: %s\n", failure_.c_str());
    if (fd_ >= 0) close(fd_);
}

void JournalWriter::write_all(const std::string &line) {
    const char *data = line.data();
    std::size_t left = line.size();
    while (left > 0) {
        const ssize_t n = write(fd_, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(path_, n < 0 ? std::strerror(errno) : "nothing written");
        data += n;
        left -= static_cast<std::size_t>(n);
    }
}

// The plan, before any item: written and synced at once.
void JournalWriter::write_line(const std::string &line) {
    write_all(line);
    if (fdatasync(fd_) != 0) fail(path_, std::strerror(errno));
}

void JournalWriter::append(const WorkItem &item, const RunSummary &outcome) {
    const std::string line = "{\"item\":[" + std::to_string(item.point) + "," + std::to_string(item.replica) +
                             "],\"outcome\":" + mpi::encode(outcome) + "}\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failure_.empty()) throw std::runtime_error(failure_);
    try {
        write_all(line);
    } catch (const std::runtime_error &e) {
        failure_ = e.what();
        throw;
    }
    ++written_;
    wake_.notify_one();
}

// One sync after another while lines come, each for every line written
// before it began: the disk's latency is paid once for all the workers
// that finished meanwhile, not once per item under the caller's lock.
void JournalWriter::keep_synced() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || written_ > synced_; });
        if (written_ == synced_) return;  // stopping, everything on the disk
        const std::uint64_t target = written_;
        lock.unlock();
        int result;
        while ((result = fdatasync(fd_)) != 0 && errno == EINTR) {
        }
        const int error = errno;
        lock.lock();
        if (result != 0 && failure_.empty()) failure_ = "journal " + path_ + ": " + std::strerror(error);
        synced_ = target;
    }
}

void JournalWriter::stop_syncing() {
    if (!syncer_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    syncer_.join();
}

void JournalWriter::finish() {
    stop_syncing();
    if (!failure_.empty()) {
        const std::string why = std::move(failure_);
        failure_.clear();  // said once
        throw std::runtime_error(why);
    }
}

}  // namespace vexil::sim
