// The AES-GCM and base64 vectors of tests/data/aes-gcm-base64.json.
#pragma once

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "platform/secure_bytes.h"

namespace quorvel::testing {

inline const nlohmann::json& vectorFile() {
    static const nlohmann::json file = [] {
        std::ifstream in(std::string(QUORVEL_TEST_DATA) + "/aes-gcm-base64.json");
        return nlohmann::json::parse(in);
    }();
    return file;
}

inline platform::SecureBytes fromHex(const std::string& hex) {
    platform::SecureBytes bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

struct GcmVector {
    std::string id;
    platform::SecureBytes key, iv, plaintext;
    std::string box, plaintextBase64;
    bool valid = false;
};

inline std::vector<GcmVector> gcmVectors(const std::vector<std::string>& groups) {
    std::vector<GcmVector> vectors;
    for (const auto& group : groups) {
        for (const auto& entry : vectorFile().at(group)) {
            GcmVector vector;
            vector.id = entry.at("id").get<std::string>();
            vector.key = fromHex(entry.at("key"));
            vector.iv = fromHex(entry.at("iv"));
            vector.plaintext = fromHex(entry.at("pt"));
            vector.box = entry.at("box").get<std::string>();
            vector.valid = entry.at("result") == "valid";
            if (vector.valid) vector.plaintextBase64 = entry.at("pt_b64").get<std::string>();
            vectors.push_back(std::move(vector));
        }
    }
    return vectors;
}

inline std::vector<GcmVector> validOnly(std::vector<GcmVector> vectors) {
    std::erase_if(vectors, [](const GcmVector& vector) { return !vector.valid; });
    return vectors;
}

}  // namespace quorvel::testing
