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
    properties_[{object, selector, fourCC("glob")}].text = std::move(text);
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
        auto found = properties_.find({kAudioObjectSystemObject, fourCC("dev#"), fourCC("glob")});
        if (found != properties_.end()) {
            devices.resize(found->second.bytes.size() / 4);
            std::memcpy(devices.data(), found->second.bytes.data(), devices.size() * 4);
        }
    }
    devices.push_back(id);
    setList(kAudioObjectSystemObject, fourCC("dev#"), fourCC("glob"), devices);
    setText(id, fourCC("uid "), uid);
    if (name) setText(id, fourCC("lnam"), *name);
    std::vector<AudioObjectID> inputs, outputs;
    for (int i = 0; i < inputStreams; ++i) inputs.push_back(id * 100 + uint32_t(i));
    for (int i = 0; i < outputStreams; ++i) outputs.push_back(id * 100 + 50 + uint32_t(i));
    setList(id, fourCC("stm#"), fourCC("inpt"), inputs);
    setList(id, fourCC("stm#"), fourCC("outp"), outputs);
}

OSStatus FakeAudioHardware::getPropertyDataSize(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                                uint32_t& size) {
    std::lock_guard lock(mutex_);
    auto found = properties_.find({object, address.mSelector, address.mScope});
    if (found == properties_.end()) return fourCC("who?");
    if (found->second.status != noErr) return found->second.status;
    size = found->second.announcedSize.value_or(uint32_t(found->second.bytes.size()));
    return noErr;
}

OSStatus FakeAudioHardware::getPropertyData(AudioObjectID object, const AudioObjectPropertyAddress& address,
                                            uint32_t& size, void* data) {
    std::lock_guard lock(mutex_);
    calls.push_back({"get " + std::to_string(address.mSelector), object});
    auto found = properties_.find({object, address.mSelector, address.mScope});
    if (found == properties_.end()) return fourCC("who?");
    const Property& p = found->second;
    if (p.status != noErr) return p.status;
    if (p.text || p.nullText) {
        if (size != sizeof(TextRef)) return fourCC("!siz");
        TextRef reference = p.nullText ? nullptr : new std::string(*p.text);
        std::memcpy(data, &reference, sizeof(reference));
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
    calls.push_back({"set " + std::to_string(address.mSelector), object});
    if (address.mSelector != fourCC("tdsc") || size != sizeof(const CATapDescription*)) return fourCC("!siz");
    const CATapDescription* description = nullptr;
    std::memcpy(&description, data, sizeof(description));
    auto tap = taps.find(object);
    if (tap == taps.end()) return fourCC("!obj");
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
    return taps.erase(tap) ? noErr : fourCC("!obj");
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
    return aggregates.erase(device) ? noErr : fourCC("!obj");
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
    if (found == registrations.end()) return fourCC("!obj");
    found->second.running = true;
    return noErr;
}

OSStatus FakeAudioHardware::deviceStop(AudioObjectID device, AudioDeviceIOProcID proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"deviceStop", device});
    auto found = registrations.find(proc);
    if (found == registrations.end()) return fourCC("!obj");
    found->second.running = false;
    return noErr;
}

OSStatus FakeAudioHardware::destroyIOProcID(AudioObjectID device, AudioDeviceIOProcID proc) {
    std::lock_guard lock(mutex_);
    calls.push_back({"destroyIOProcID", device});
    auto found = registrations.find(proc);
    if (found == registrations.end()) return fourCC("!obj");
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
