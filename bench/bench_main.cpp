// The main of every benchmark program.  Unless the command line says
// otherwise, each benchmark runs five times, the repetitions of all of them
// interleaved at random, and only their mean, median and spread are
// reported: on a shared machine a busy moment then moves one repetition
// rather than the figure, and a path and the peer beside it meet the same
// moments.  Any flag given on the command line takes the place of the
// default of the same name.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

const char *const kDefaults[] = {
    "--benchmark_repetitions=5",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

// "--name=value" -> "--name".
std::string_view flag_name(std::string_view argument) {
    return argument.substr(0, argument.find('='));
}

bool given(std::string_view name, int argc, char **argv) {
    for (int k = 1; k < argc; ++k)
        if (flag_name(argv[k]) == name) return true;
    return false;
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<char *> arguments(argv, argv + argc);
    for (const char *flag : kDefaults)
        if (!given(flag_name(flag), argc, argv)) arguments.push_back(const_cast<char *>(flag));
    int count = static_cast<int>(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
