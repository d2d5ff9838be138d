#include "fakes/fake_audio_hardware.h"

#include <algorithm>
#include <cstring>
#include <future>

namespace quorvel::testing {

void FakeAudioHardware::setBytes(AudioObjectID object, FourCharCode selector, FourCharCode scope,
                                 std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    properties_[{object, selector, scope}].bytes = std::move(bytes);
}

void FakeAudioHardware::setList(AudioObjectID object, FourCharCode selector, FourCharCode scope,
                                const std::vector<AudioObjectID>& ids) {
    std::vector<uint8_t> bytes(ids.size() * sizeof(AudioObjectID));
    if (!ids.empty()) std::memcpy(bytes.data(), ids.data(), bytes.size());
    setBytes(object, selector, scope, std::move(bytes));
}

void FakeAudioHardware::setText(AudioObjectID object, FourCharCode selector, std::string text) {
    std::lock_guard lock(mutex_);
    properties_[{object, selector, kAudioObjectPropertyScopeGlobal}].text = std::move(text);
}

OSStatus FakeAudioHardware::missing(AudioObjectID object) const {
    auto any = properties_.lower_bound({object, 0, 0});
    bool known = any != properties_.end() && std::get<0>(any->first) == object;
    return known ? kStatusUnknownProperty : kStatusUnknownObject;
}

OSStatus FakeAudioHardware::unknownIOProc(AudioObjectID device) const {
    // IO procedures on aggregate devices belong to the tap side of the backend.
    return aggregates.count(device) ? kTapUnknownObject : kStatusUnknownIOProc;
}

FakeAudioHardware::Property& FakeAudioHardware::property(AudioObjectID object, FourCharCode selector,
                                                         FourCharCode scope) {
    std::lock_guard lock(mutex_);
    return properties_[{object, selector, scope}];
}

void FakeAudioHardware::addDevice(AudioObjectID id, const std::string& uid, std::optional<std::string> name,
                                  int inputStreams, int outputStreams) {
    std::vector<AudioObjectID> devices;
    {
        std::lock_guard lock(mutex_);
        Key key{kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal};
        auto found = properties_.find(key);
        if (found != properties_.end()) {
            devices.resize(found->second.bytes.size() / 4);
            std::memcpy(devices.data(), found->second.bytes.data(), devices.size() * 4);
        }
    }
    devices.push_back(id);
    setList(kAudioObjectSystemObject, kAudioHardwarePropertyDevices, kAudioObjectPropertyScopeGlobal, devices);
    setText(id, kAudioDevicePropertyDeviceUID, uid);
    if (name) setText(id, kAudioObjectPropertyName, *name);
    std::vector<AudioObjectID> inputs, outputs;
    for (int i = 0; i < inputStreams; ++i) inputs.push_back(id * 100 + uint32_t(i));
    for (int i = 0; i < outputStreams; ++i) outputs.push_back(id * 100 + 50 + uint32_t(i));
    setList(id, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeInput, inputs);
    setList(id, kAudioDevicePropertyStreams, kAudioObjectPropertyScopeOutput, outputs);
}

OSStatus FakeAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                uint32_t& size) {
    if (slowServer) slowServer->await();
    std::lock_guard lock(mutex_);
    auto found = properties_.find({object, address.mSelector, address.mScope});
    if (found == properties_.end()) return missing(object);
    const Property& p = found->second;
    if (p.status != noErr) return p.status;
    // A text's value is one reference, as the real store reports it.
    uint32_t content = p.text || p.nullText ? uint32_t(sizeof(TextRef)) : uint32_t(p.bytes.size());
    size = p.announcedSize.value_or(content);
    return noErr;
}

void FakeAudioHardware::Gate::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
}

void FakeAudioHardware::Gate::open() {
    {
        std::lock_guard lock(mutex_);
        closed_ = false;
    }
    changed_.notify_all();
}

void FakeAudioHardware::Gate::await() {
    std::unique_lock lock(mutex_);
    ++waiting_;
    changed_.wait(lock, [this] { return !closed_; });
    --waiting_;
}

size_t FakeAudioHardware::Gate::waiting() {
    std::lock_guard lock(mutex_);
    return waiting_;
}

OSStatus FakeAudioHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            uint32_t& size, void* data) {
    if (slowServer) slowServer->await();
    std::lock_guard lock(mutex_);
    calls.push_back({"get " + fourCCText(address.mSelector), object});
    auto found = properties_.find({object, address.mSelector, address.mScope});
    if (found == properties_.end()) return missing(object);
    const Property& p = found->second;
    if (p.status != noErr) return p.status;
    if (p.text || p.nullText) {
        // All 8 bytes of the reference or nothing, as the real store does.
        if (size < sizeof(TextRef)) return kStatusBadPropertySize;
        TextRef reference = p.nullText ? nullptr : new std::string(*p.text);
        std::memcpy(data, &reference, sizeof(reference));
        size = sizeof(reference);
        return noErr;
    }
    uint32_t n = std::min<uint32_t>(size, uint32_t(p.bytes.size()));
    if (p.deliveredBytes) n = std::min(n, *p.deliveredBytes);
    if (n) std::memcpy(data, p.bytes.data(), n);
    size = n;
    return noErr;
}

OSStatus FakeAudioHardware::setPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            uint32_t size, const void* data) {
    std::lock_guard lock(mutex_);
    calls.push_back({"set " + fourCCText(address.mSelector), object});
    // Only a tap takes a write, and only of its description.
    auto tap = taps.find(object);
    if (tap == taps.end()) return kStatusUnsupported;
    if (address.mSelector != kAudioTapPropertyDescription || size != sizeof(const CATapDescription*) || !data)
        return kTapBadProperty;
    const CATapDescription* description = nullptr;
    std::memcpy(&description, data, sizeof(description));
    if (!description) return kTapBadDescription;
    tap->second = *description;
    descriptionWrites.emplace_back(object, *description);
    return noErr;
}

std::vector<std::pair<AudioObjectID, CATapDescription>> FakeAudioHardware::descriptionWritesSoFar() {
    std::lock_guard lock(mutex_);
    return descriptionWrites;
}

OSStatus FakeAudioHardware::createProcessTap(const CATapDescription& description, AudioObjectID& tap) {
    std::lock_guard lock(mutex_);
    calls.push_back({"createProcessTap", 0});
    if (createTapStatus != noErr) return createTapStatus;
    tap = nextObjectId++;
    taps[tap] = description;
    return noErr;
}

OSStatus FakeAudioHardware::destroyProcessTap(AudioObjectID tap) {
    std::lock_guard lock(mutex_);
    calls.push_back({"destroyProcessTap", tap});
    return taps.erase(tap) ? noErr : kTapUnknownObject;
}

OSStatus FakeAudioHardware::createAggregateDevice(const AggregateDeviceDescription& description,
                                                  AudioObjectID& device) {
    std::lock_guard lock(mutex_);
    calls.push_back({"createAggregateDevice", 0});
    if (createAggregateStatus != noErr) return createAggregateStatus;
    device = nextObjectId++;
    aggregates[device] = description;
    return noErr;
}

OSStatus FakeAudioHardware::destroyAggregateDevice(AudioObjectID device) {
    std::lock_guard lock(mutex_);
    calls.push_back({"destroyAggregateDevice", device});
    return aggregates.erase(device) ? noErr : kTapUnknownObject;
}

OSStatus FakeAudioHardware::createIOProcID(AudioObjectID device, SerialQueue& queue, AudioDeviceIOBlock block,
                                           AudioDeviceIOProcID& proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"createIOProcID", device});
    if (createIOProcStatus != noErr) return createIOProcStatus;
    if (createIOProcReturnsNothing) return noErr;
    proc = nextProc_++;
    registrations[proc] = Registration{device, &queue, std::move(block)};
    return noErr;
}

OSStatus FakeAudioHardware::deviceStart(AudioObjectID device, AudioDeviceIOProcID proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"deviceStart", device});
    if (startStatus != noErr) return startStatus;
    auto found = registrations.find(proc);
    if (found == registrations.end() || found->second.device != device) return unknownIOProc(device);
    found->second.running = true;
    return noErr;
}

OSStatus FakeAudioHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"deviceStop", device});
    auto found = registrations.find(proc);
    if (found == registrations.end() || found->second.device != device) return unknownIOProc(device);
    found->second.running = false;
    return noErr;
}

OSStatus FakeAudioHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"destroyIOProcID", device});
    auto found = registrations.find(proc);
    if (found == registrations.end() || found->second.device != device) return unknownIOProc(device);
    found->second.destroyed = true;
    found->second.running = false;
    return noErr;
}

void FakeAudioHardware::deliverCycle(AudioObjectID device, const AudioBufferList& input) {
    std::vector<Registration*> running;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, registration] : registrations)
            if (registration.device == device && registration.running) running.push_back(&registration);
    }
    for (auto* registration : running) {
        std::promise<void> done;
        registration->queue->async([&] {
            registration->block(input);
            done.set_value();
        });
        done.get_future().wait();
    }
}

}  // namespace quorvel::testing
