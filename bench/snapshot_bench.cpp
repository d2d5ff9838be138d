// One activity snapshot against the real services of the private session,
// with 1, 10 and 50 real processes recording from the virtual microphone.
// "per_app" is the snapshot's cost divided by the number of recording apps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "activity/snapshot.h"
#include "capture/audio_processes.h"
#include "cli/entry.h"
#include "platform/real_services.h"

extern char** environ;

namespace {

using namespace quorvel;

// Recorders on the virtual microphone, ended by pid when the run ends.
class Recorders {
public:
    explicit Recorders(int count) {
        const char* source = std::getenv("QUORVEL_MIC_SOURCE");
        std::string target = source ? source : "vmic";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        for (int i = 0; i < count; ++i) {
            std::vector<char*> argv{const_cast<char*>("pw-record"), const_cast<char*>("--target"), target.data(),
                                    const_cast<char*>("/dev/null"), nullptr};
            pid_t pid = 0;
            if (posix_spawnp(&pid, "pw-record", &actions, nullptr, argv.data(), environ) == 0) pids_.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Recorders() {
        for (pid_t pid : pids_) kill(pid, SIGTERM);
        for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    Recorders(const Recorders&) = delete;
    Recorders& operator=(const Recorders&) = delete;

    // Waits until every recorder runs input; false after `limit`.
    bool allRecording(std::chrono::seconds limit) const {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            auto processes = audioProcesses();
            bool all = std::all_of(pids_.begin(), pids_.end(), [&](pid_t pid) {
                return std::any_of(processes.begin(), processes.end(),
                                   [pid](const AudioProcess& p) { return p.pid == pid && p.input; });
            });
            if (all && !pids_.empty()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    std::vector<pid_t> pids_;
};

void BM_SnapshotWithRecordingApps(benchmark::State& state) {
    if (!std::getenv("XDG_RUNTIME_DIR") || !std::getenv("DISPLAY")) {
        state.SkipWithError("no private desktop session (source its env file)");
        return;
    }
    int count = int(state.range(0));
    Recorders recorders(count);
    if (!recorders.allRecording(std::chrono::seconds(15))) {
        state.SkipWithError("the recorders did not start");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(pass(0));
    state.counters["apps"] = count;
    state.counters["per_app"] = benchmark::Counter(double(state.iterations()) * count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SnapshotWithRecordingApps)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    platform::prepareEnvironment();
    platform::install(platform::realServices());
    startUp(argc, argv, platform::responsibleResolver());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
