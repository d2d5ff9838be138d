// One activity snapshot against the real services of the private session,
// with 1, 10 and 50 real processes recording from the virtual microphone,
// and with 10 that each show a window while a headless sway runs (every
// window source active: X11 and sway). "per_app" is the snapshot's cost
// divided by the number of recording apps.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "activity/snapshot.h"
#include "capture/audio_processes.h"
#include "cli/entry.h"
#include "platform/real_services.h"
#include "support/headless_sway.h"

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
    // Recorders that each show a window titled "Recorder N" (recorder_window,
    // which runs while its standard input, a pipe held here, stays open).
    Recorders(int count, const std::string& program) {
        if (::pipe2(input_, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input_[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        for (int i = 0; i < count; ++i) {
            std::string title = "--title=Recorder " + std::to_string(i);
            std::vector<char*> argv{const_cast<char*>(program.c_str()), title.data(), nullptr};
            pid_t pid = 0;
            if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) pids_.push_back(pid);
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Recorders() {
        for (int fd : input_)
            if (fd >= 0) ::close(fd);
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
    int input_[2] = {-1, -1};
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

std::string recorderWindowProgram() {
    if (const char* path = std::getenv("QUORVEL_RECORDER_WINDOW")) return path;
    return QUORVEL_RECORDER_WINDOW;
}

size_t windowEntries(const std::string& snapshot) {
    size_t count = 0;
    for (size_t at = snapshot.find("\"cls\":\"\""); at != std::string::npos; at = snapshot.find("\"cls\":\"\"", at + 1))
        ++count;
    return count;
}

void BM_SnapshotWithWindowsUnderSway(benchmark::State& state) {
    if (!std::getenv("SWAYSOCK")) {
        state.SkipWithError("no headless sway (needs root, sway, setpriv and a user nobody)");
        return;
    }
    if (::access(recorderWindowProgram().c_str(), X_OK) != 0) {
        state.SkipWithError("recorder_window is not built (cmake --build ... --target recorder_window)");
        return;
    }
    int count = int(state.range(0));
    Recorders recorders(count, recorderWindowProgram());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (windowEntries(pass(0)) < size_t(count) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (windowEntries(pass(0)) < size_t(count)) {
        state.SkipWithError("the recorders' windows did not show");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(pass(0));
    state.counters["apps"] = count;
    state.counters["per_app"] = benchmark::Counter(double(state.iterations()) * count,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SnapshotWithWindowsUnderSway)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Started before the platform, which picks its window sources from the environment.
    std::unique_ptr<testing::HeadlessSway> sway;
    if (std::getenv("DISPLAY") && testing::headlessSwayPossible()) {
        sway = std::make_unique<testing::HeadlessSway>();
        if (!sway->ipcSocket().empty()) setenv("SWAYSOCK", sway->ipcSocket().c_str(), 1);
    }
    platform::prepareEnvironment();
    platform::install(platform::realServices());
    startUp(argc, argv, platform::responsibleResolver());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
