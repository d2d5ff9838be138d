#include "cli/entry.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "activity/list_apps.h"
#include "activity/watch.h"
#include "audio/audio_server.h"
#include "audio/devices.h"
#include "capture/capture.h"
#include "cli/options.h"
#include "base/failure.h"
#include "base/process_end.h"
#include "base/text.h"
#include "platform/library_logs.h"
#include "vault/seal.h"

namespace quorvel {
namespace {

// The error report: the error's printed form and a line feed, in one write.
[[noreturn]] void report(const std::exception& error) {
    std::string line = error.what();
    line.push_back('\n');
    FileHandle(2).write(line);
    endProcess(1);
}

}  // namespace

void startUp(int argc, char** argv, ResponsibleFunction responsible) {
    system = platform::kAudioObjectSystemObject;
    responsibleFor = responsible;
    out = FileHandle(1);
    target = AudioFormat{16000.0, 1, 3, true};
    DEBUG = std::getenv("QUORVEL_AUDIO_DEBUG") != nullptr;
    platform::routeLibraryLogs(DEBUG);
    BROWSERS = browserTable();
    SERVICE = kServiceName;
    givenArgs.assign(argv, argv + argc);
    args.clear();
    for (const auto& given : givenArgs) args.push_back(lowercased(given));
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
}

void dispatch() {
    const auto captureValue = arg("-Capture");
    const bool asksAudio = present("-list") || present("-devices") || captureValue || present("-watch");
    // Asked once: without a server, the queries print nothing rather than
    // an empty answer an owner would take for the desktop's.
    const bool heard = !asksAudio || audioServerAnswers();
    // A capture says it in its failure line instead.
    if (!heard && !captureValue) FileHandle(2).write(std::string(kNoAudioServer) + "\n");
    if (present("-list") && heard) listApps();
    if (present("-devices") && heard) listDevices();
    try {
        if (present("-protect") || present("-unprotect")) seal(present("-protect"));
        if (captureValue) {
            if (!heard) throw Failure(kNoAudioServer);
            capture(*captureValue);
        }
    } catch (const std::exception& error) {
        report(error);
    }
    if (!present("-watch")) endProcess(0);
    int32_t owner = parseInt32(arg("-Owner").value_or("0")).value_or(0);
    int64_t everyMs = parseInt64(arg("-EveryMs").value_or("1000")).value_or(1000);
    watch(owner, everyMs);
}

}  // namespace quorvel
