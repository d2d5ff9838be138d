// The one error record: its printed form is its description alone.
#pragma once

#include <stdexcept>
#include <string>

namespace quorvel {

class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

}  // namespace quorvel
