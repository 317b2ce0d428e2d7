#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <random>
#include <string_view>

#include <fmt/core.h>

/// Ends the run, which makes libFuzzer keep the input.
#define REQUIRE(...) \
    ((__VA_ARGS__) ? void() : (fmt::print(stderr, "{}:{}: {}\n", __FILE__, __LINE__, #__VA_ARGS__), std::abort()))

namespace copperleaf::fuzz {

/// Each target defines this: what must hold for any bytes.
void check(std::string_view input);

/// Choices that follow from the input alone, so that seeds stay plain text and a finding repeats.
inline std::minstd_rand choices_for(std::string_view input) {
    return std::minstd_rand(std::hash<std::string_view>()(input));
}

}  // namespace copperleaf::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    copperleaf::fuzz::check({reinterpret_cast<const char*>(bytes), size});
    return 0;
}
