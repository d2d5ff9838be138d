#include "platform/pulse/pulse_hardware.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/audio_properties.h"
#include "platform/audio_statuses.h"

namespace quorvel::platform::pulse {
namespace {

// A server that stops answering costs a read at most this long.
constexpr auto kCatchUpBudget = std::chrono::milliseconds(3000);
// How long a start waits for the server to take a record stream.
constexpr auto kStartTimeout = std::chrono::milliseconds(3000);
// Seconds of audio a device's ring holds before cycles are dropped.
constexpr size_t kRingSeconds = 5;

bool isMonitor(const DeviceEntry& device) { return !device.sink && device.monitorOf != PA_INVALID_INDEX; }

audio_model::DeviceFacts factsOf(const DeviceEntry& device) {
    audio_model::DeviceFacts facts;
    facts.key = device.key;
    facts.uid = device.name;
    facts.name = device.description;
    facts.output = device.sink;
    facts.input = !device.sink;
    if (facts.input) {
        facts.rate = device.sampleFormat.rate;
        facts.channels = device.sampleFormat.channels;
    }
    return facts;
}

}  // namespace

PulseHardware::PulseHardware() {
    Context::Lock lock(context_);
    taps_ = std::make_unique<PulseTaps>(context_);
    context_.setHandlers([this] { connectionLost(); }, [this] { connectionMade(); });
    if (context_.connected()) connectionMade();
}

PulseHardware::~PulseHardware() {
    Context::Lock lock(context_);
    // No reply or event reaches what goes below.
    context_.close();
    for (auto& [proc, registration] : registrations_)
        if (registration.delivery) registration.delivery->stop();
    registrations_.clear();
    taps_.reset();
    cache_.reset();
}

bool PulseHardware::connected() {
    Context::Lock lock(context_);
    return context_.connected();
}

void PulseHardware::connectionLost() {
    taps_->attach(nullptr);
    for (auto& [proc, registration] : registrations_) {
        registration.stream.reset();
        registration.lost = true;
    }
    cache_.reset();
    caughtUp_ = false;
    // A new server numbers its devices afresh.
    for (auto kind : {Kind::node, Kind::inputStream, Kind::outputStream}) ids_.keepOnly(kind, {});
}

void PulseHardware::connectionMade() {
    cache_ = std::make_unique<ServerCache>(context_);
    cache_->setChangeHandler([this] { taps_->reconcile(); });
    taps_->attach(cache_.get());
}

OSStatus PulseHardware::awaitServer(std::chrono::milliseconds timeout) {
    Context::Lock lock(context_);
    if (!cache_ || !context_.connected()) return kStatusNoAudioServer;
    if (cache_->catchUp(timeout)) return noErr;
    return context_.connected() ? kStatusTimedOut : kStatusNoAudioServer;
}

OSStatus PulseHardware::catchUpOnce() {
    if (caughtUp_) return noErr;
    OSStatus status = catchUp();
    if (status == noErr) caughtUp_ = true;
    return status;
}

OSStatus PulseHardware::catchUp() {
    if (!cache_ || !context_.connected()) return kStatusNoAudioServer;
    if (!cache_->catchUp(kCatchUpBudget)) return context_.connected() ? kStatusTimedOut : kStatusNoAudioServer;
    // The connection may have been lost and made again meanwhile.
    if (!cache_) return kStatusNoAudioServer;
    std::set<uint64_t> keys, pids;
    for (const auto* devices : {&cache_->sinks(), &cache_->sources()})
        for (const auto& [index, device] : *devices) keys.insert(device.key);
    for (const auto& [pid, activity] : activity()) pids.insert(uint64_t(pid));
    for (auto kind : {Kind::node, Kind::inputStream, Kind::outputStream}) ids_.keepOnly(kind, keys);
    ids_.keepOnly(Kind::process, pids);
    return noErr;
}

std::map<int32_t, audio_model::ProcessActivity> PulseHardware::activity() const {
    std::map<int32_t, audio_model::ProcessActivity> processes;
    if (!cache_) return processes;
    const int32_t self = int32_t(getpid());
    const uint32_t own = cache_->ownClient();
    for (const auto& [index, input] : cache_->sinkInputs()) {
        int32_t pid = cache_->ownerOf(input);
        if (input.client == own || pid <= 0 || pid == self) continue;
        processes[pid].output |= !input.corked;
    }
    for (const auto& [index, output] : cache_->sourceOutputs()) {
        int32_t pid = cache_->ownerOf(output);
        if (output.client == own || pid <= 0 || pid == self) continue;
        auto& process = processes[pid];
        auto source = cache_->sources().find(output.device);
        // Recording a sink's monitor is no microphone.
        if (output.corked || source == cache_->sources().end() || isMonitor(source->second)) continue;
        process.input = true;
        process.inputNames.push_back(output.mediaName);
    }
    return processes;
}

const DeviceEntry* PulseHardware::device(AudioObjectID object) const {
    auto key = ids_.keyOf(object);
    if (!cache_ || !key || key->first != Kind::node) return nullptr;
    for (const auto* devices : {&cache_->sinks(), &cache_->sources()})
        for (const auto& [index, device] : *devices)
            if (device.key == key->second) return isMonitor(device) ? nullptr : &device;
    return nullptr;
}

OSStatus PulseHardware::answer(AudioObjectID object, const AudioObjectPropertyAddress& address, Value& value) {
    if (ids_.kindOf(object) == Kind::tap) return audio_model::answerTap(taps_->tapFormat(object), address, value);
    // The first read waits for the initial lists; reads of the system object see the server's now.
    if (object == kAudioObjectSystemObject || !caughtUp_) {
        if (OSStatus status = catchUp(); status != noErr) return status;
        caughtUp_ = true;
    }
    if (object == kAudioObjectSystemObject) return systemProperty(address, value);
    auto key = ids_.keyOf(object);
    if (!key) return kStatusUnknownObject;
    if (key->first == Kind::node) {
        const DeviceEntry* entry = device(object);
        return entry ? audio_model::answerDevice(factsOf(*entry), ids_, address, value) : kStatusUnknownObject;
    }
    if (key->first == Kind::process) {
        auto processes = activity();
        auto where = processes.find(int32_t(key->second));
        if (where == processes.end()) return kStatusUnknownObject;
        return audio_model::answerProcess(where->first, where->second, address, value);
    }
    return kStatusUnknownProperty;
}

OSStatus PulseHardware::systemProperty(const AudioObjectPropertyAddress& address, Value& value) {
    audio_model::SystemFacts system;
    switch (address.mSelector) {
    case kAudioHardwarePropertyDevices: {
        std::vector<const DeviceEntry*> devices;
        for (const auto* list : {&cache_->sinks(), &cache_->sources()})
            for (const auto& [index, entry] : *list)
                if (!isMonitor(entry)) devices.push_back(&entry);
        // In the order they appeared.
        std::sort(devices.begin(), devices.end(), [](auto* a, auto* b) { return a->key < b->key; });
        for (const DeviceEntry* entry : devices) system.devices.push_back(ids_.idFor(Kind::node, entry->key));
        break;
    }
    case kAudioHardwarePropertyDefaultInputDevice:
        // A default source that is a sink's monitor is no microphone.
        if (const DeviceEntry* source = cache_->sourceNamed(cache_->defaultSource()); source && !isMonitor(*source))
            system.defaultInput = ids_.idFor(Kind::node, source->key);
        break;
    case kAudioHardwarePropertyDefaultOutputDevice:
        if (const DeviceEntry* sink = cache_->sinkNamed(cache_->defaultSink()))
            system.defaultOutput = ids_.idFor(Kind::node, sink->key);
        break;
    case kAudioHardwarePropertyProcessObjectList:
        for (const auto& [pid, activity] : activity()) system.processes.push_back(ids_.idFor(Kind::process, uint64_t(pid)));
        break;
    }
    return audio_model::answerSystem(system, address, value);
}

OSStatus PulseHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            uint32_t& size) {
    return audio_model::readPropertySize<Context::Lock>(
        context_, [&](Value& value) { return answer(object, address, value); }, size);
}

OSStatus PulseHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        uint32_t& size, void* data) {
    return audio_model::readProperty<Context::Lock>(
        context_, [&](Value& value) { return answer(object, address, value); }, size, data);
}

std::set<int32_t> PulseHardware::pidsOf(const std::vector<AudioObjectID>& processes) const {
    std::set<int32_t> pids;
    for (AudioObjectID process : processes)
        if (auto key = ids_.keyOf(process); key && key->first == Kind::process) pids.insert(int32_t(key->second));
    return pids;
}

OSStatus PulseHardware::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                        uint32_t size, const void* data) {
    Context::Lock lock(context_);
    auto kind = ids_.kindOf(object);
    if (kind != Kind::tap) return kind || object == kAudioObjectSystemObject ? kStatusUnsupported : kStatusUnknownObject;
    if (address.mSelector != kAudioTapPropertyDescription || size != sizeof(const CATapDescription*) || !data)
        return kTapBadProperty;
    const CATapDescription* description = nullptr;
    std::memcpy(&description, data, sizeof description);
    if (!description) return kTapBadDescription;
    return taps_->setTapProcesses(object, pidsOf(description->processes));
}

// PulseTaps runs under the loop lock and never waits on the server.
OSStatus PulseHardware::createProcessTap(const CATapDescription& description, AudioObjectID& tap) {
    return audio_model::makeObject<Context::Lock>(
        context_, ids_, Kind::tap,
        [&](AudioObjectID id) {
            Context::Lock lock(context_);
            catchUpOnce();
            return taps_->createTap(id, description, pidsOf(description.processes));
        },
        tap);
}

OSStatus PulseHardware::destroyProcessTap(AudioObjectID tap) {
    return audio_model::dropObject<Context::Lock>(context_, ids_, Kind::tap, tap, [&](AudioObjectID id) {
        Context::Lock lock(context_);
        return taps_->destroyTap(id);
    });
}

OSStatus PulseHardware::createAggregateDevice(const AggregateDeviceDescription& description, AudioObjectID& device) {
    return audio_model::makeObject<Context::Lock>(
        context_, ids_, Kind::aggregate,
        [&](AudioObjectID id) {
            Context::Lock lock(context_);
            catchUpOnce();
            return taps_->createAggregate(id, description);
        },
        device);
}

OSStatus PulseHardware::destroyAggregateDevice(AudioObjectID device) {
    return audio_model::dropObject<Context::Lock>(context_, ids_, Kind::aggregate, device, [&](AudioObjectID id) {
        Context::Lock lock(context_);
        return taps_->destroyAggregate(id);
    });
}

OSStatus PulseHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                       AudioDeviceIOProcID& proc) {
    Context::Lock lock(context_);
    if (taps_->isAggregate(device)) {
        AudioDeviceIOProcID id = nextProc_++;
        OSStatus status = taps_->createIOProc(device, id, queue, std::move(block));
        if (status == noErr) proc = id;
        return status;
    }
    if (OSStatus status = catchUpOnce(); status != noErr) return status;
    if (!cache_ || !context_.connected()) return kStatusNoAudioServer;
    const DeviceEntry* entry = this->device(device);
    if (!entry) return kStatusUnknownObject;
    if (entry->sink || !entry->sampleFormat.rate || !entry->sampleFormat.channels) return kStatusNoInput;
    Registration registration;
    registration.device = device;
    registration.source = entry->name;
    registration.rate = entry->sampleFormat.rate;
    registration.map = entry->map;
    registration.queue = &queue;
    registration.block = std::move(block);
    proc = nextProc_++;
    registrations_[proc] = std::move(registration);
    return noErr;
}

OSStatus PulseHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) {
    Context::Lock lock(context_);
    if (taps_->isAggregate(device)) return taps_->start(device, proc);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    Registration& registration = where->second;
    // Its source went with a lost connection: the device is gone with it.
    if (registration.lost || !context_.connected()) return kStatusNoAudioServer;
    if (registration.stream) return noErr;
    const uint32_t frameBytes = registration.map.channels * uint32_t(sizeof(float));
    const size_t bytesPerSecond = size_t(registration.rate) * frameBytes;
    registration.ring = std::make_shared<audio_model::CycleRing>(
        bytesPerSecond * kRingSeconds + bytesPerSecond / 2, audio_model::deliveryWakeBytes(registration.rate, frameBytes));
    registration.delivery = std::make_shared<audio_model::CycleDelivery>(registration.ring, registration.map.channels,
                                                                         *registration.queue, registration.block);
    auto ring = registration.ring;
    const uint32_t rate = registration.rate, channels = registration.map.channels;
    registration.stream = std::make_unique<RecordStream>(
        context_, registration.source, rate, registration.map, PA_INVALID_INDEX,
        [ring, rate, channels](const float* samples, size_t frames) {
            ring->push(samples, uint32_t(frames * channels * sizeof(float)), rate);
        });
    // Wait until the server took the stream (or refused it). The lock is
    // let go meanwhile: the registration may be stopped or destroyed.
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    OSStatus status = noErr;
    for (;;) {
        where = registrations_.find(proc);
        if (where == registrations_.end()) return kStatusUnknownIOProc;
        const RecordStream* stream = where->second.stream.get();
        if (!stream || !stream->alive() || stream->ready()) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!context_.connected()) status = kStatusNoAudioServer;
        else if (left.count() <= 0) status = kStatusTimedOut;
        if (status != noErr) break;
        context_.waitFor(left);
    }
    Registration& now = where->second;
    if (status == noErr && (!now.stream || !now.stream->ready()))
        status = context_.connected() ? kStatusRefused : kStatusNoAudioServer;
    if (status != noErr) {
        now.stream.reset();
        now.delivery.reset();
        now.ring.reset();
        return status;
    }
    now.delivery->start();
    return noErr;
}

OSStatus PulseHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    Context::Lock lock(context_);
    if (taps_->isAggregate(device)) return taps_->stop(device, proc);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    if (where->second.delivery) where->second.delivery->stop();
    where->second.stream.reset();
    return noErr;
}

OSStatus PulseHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    Context::Lock lock(context_);
    if (taps_->isAggregate(device)) return taps_->destroyIOProc(device, proc);
    auto where = registrations_.find(proc);
    if (where == registrations_.end() || where->second.device != device) return kStatusUnknownIOProc;
    if (where->second.delivery) where->second.delivery->stop();
    registrations_.erase(where);
    return noErr;
}

}  // namespace quorvel::platform::pulse
