// Values worked out in a child process: what it computes starts from this
// process's state at the fork, and nothing this process does afterwards
// (planning, caching, seeding) can reach it.
#ifndef VEXIL_TEST_CHILD_PROCESS_H
#define VEXIL_TEST_CHILD_PROCESS_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <vector>

namespace vexil::test {

// The `count` doubles that `work` writes, computed in a child; empty when
// the child failed or gave fewer.
template <class Work>
std::vector<double> doubles_from_a_child(std::size_t count, Work work) {
    std::vector<double> got(count, 0.0);
    int ends[2];
    if (pipe(ends) != 0) return {};
    const pid_t child = fork();
    if (child < 0) return {};
    if (child == 0) {
        close(ends[0]);
        work(got.data());
        const char *from = reinterpret_cast<const char *>(got.data());
        for (std::size_t left = count * sizeof(double); left > 0;) {
            const ssize_t w = write(ends[1], from, left);
            if (w <= 0) _exit(1);
            from += w;
            left -= static_cast<std::size_t>(w);
        }
        _exit(0);
    }
    close(ends[1]);
    char *into = reinterpret_cast<char *>(got.data());
    std::size_t read_bytes = 0;
    for (ssize_t r; read_bytes < count * sizeof(double) &&
                    (r = read(ends[0], into + read_bytes, count * sizeof(double) - read_bytes)) > 0;)
        read_bytes += static_cast<std::size_t>(r);
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (read_bytes != count * sizeof(double) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return got;
}

}  // namespace vexil::test

#endif
