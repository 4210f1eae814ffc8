#include "long_runs.h"

#include <cstdint>
#include <cstring>

#include "run_identity.h"

namespace vexil::sim {
namespace {

using Json = nlohmann::json;

std::uint64_t bits_of(double v) {
    std::uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The plan without what a resume may leave out.
Json work_of(const Json &plan) {
    Json work = plan;
    work.erase("arguments");
    return work;
}

void restore(SweepOptions &options, const JournalContents &journal) {
    for (const JournalRecord &r : journal.records) options.control.restored.emplace_back(r.item, r.outcome);
}

// The journal was written for this diagram and these settings.
void check_identity(const JournalContents &journal, const std::string &path, const std::string &identity) {
    if (journal.identity != identity)
        throw DiagramError("journal " + path +
                           " belongs to another diagram or other settings (--set, --var, --library, "
                           "--replicas or --until on a sweep without them): it cannot be continued; "
                           "remove it to start afresh");
}

}  // namespace

std::string sweep_identity(const DiagramSource &source, const SweepOptions &options) {
    std::string text = source.json.dump() + "\n";
    for (const Setting &s : options.settings) text += "set " + s.target + "=" + s.value + "\n";
    text += "var " + options.variable + "\n";
    for (const std::string &l : options.run.libraries) text += "library " + l + "\n";
    text += replicated(options.replicas) ? "streams per point\n" : "streams shared\n";
    return identity_hash(text);
}

Json sweep_plan(const SweepOptions &options, const std::vector<std::string> &arguments) {
    Json values = Json::array();
    for (double v : options.values) values.push_back(bits_of(v));
    return Json{{"values", values},
                {"replicas", options.replicas.replicas},
                {"until", options.replicas.until},
                {"stop_sweep", options.control.stop_sweep},
                {"shard", {options.control.shard, options.control.shards}},
                {"arguments", arguments}};
}

std::unique_ptr<JournalWriter> attach_journal(SweepOptions &options, const DiagramSource &source,
                                              const std::string &path, JournalStart start,
                                              const std::vector<std::string> &arguments) {
    const std::string identity = sweep_identity(source, options);
    const Json plan = sweep_plan(options, arguments);
    std::unique_ptr<JournalWriter> writer;
    if (start == JournalStart::fresh) {
        writer = std::make_unique<JournalWriter>(path, identity, plan);
    } else {
        JournalContents journal;
        try {
            journal = read_journal(path);
        } catch (const std::runtime_error &e) {
            throw DiagramError(std::string(e.what()) + " (--resume and --extend continue a journal)");
        }
        check_identity(journal, path, identity);
        const Json was = work_of(journal.plan), now = work_of(plan);
        if (start == JournalStart::resume && was != now)
            throw DiagramError("journal " + path +
                               " was written for other values, replicas or rules: --resume continues the "
                               "same sweep, --extend adds replicas or points to it");
        if (start == JournalStart::extend) {
            const Json &old_values = was.at("values");
            const Json &new_values = now.at("values");
            const bool prefix = old_values.size() <= new_values.size() &&
                                std::equal(old_values.begin(), old_values.end(), new_values.begin());
            if (!prefix)
                throw DiagramError("journal " + path +
                                   ": --extend adds points after the sweep's values, which stay as they were");
            if (was.at("shard") != now.at("shard"))
                throw DiagramError("journal " + path + " belongs to another shard");
        }
        restore(options, journal);
        writer = std::make_unique<JournalWriter>(path, journal, plan);
    }
    JournalWriter *w = writer.get();
    options.control.item_finished = [w](const WorkItem &item, const RunSummary &outcome) {
        w->append(item, outcome);
    };
    return writer;
}

void restore_shards(SweepOptions &options, const DiagramSource &source,
                    const std::vector<JournalContents> &journals) {
    const std::string identity = sweep_identity(source, options);
    Json work;
    for (std::size_t k = 0; k < journals.size(); ++k) {
        const JournalContents &j = journals[k];
        check_identity(j, "number " + std::to_string(k + 1), identity);
        Json w = work_of(j.plan);
        w.erase("shard");
        if (k == 0) work = w;
        else if (w != work)
            throw DiagramError("the journals to merge belong to different sweeps (values, replicas or rules)");
        restore(options, j);
    }
    options.control.restore_only = true;
}

std::vector<std::string> plan_arguments(const JournalContents &journal) {
    try {
        return journal.plan.at("arguments").get<std::vector<std::string>>();
    } catch (const std::exception &) {
        throw DiagramError("the journal holds no command line to merge");
    }
}

}  // namespace vexil::sim
