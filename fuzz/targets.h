#pragma once

// Every decoder of outside input, as fuzz targets. Each takes arbitrary bytes and must
// neither crash, hang nor leak; the libFuzzer mains and the corpus replay test call them.

#include <cstddef>
#include <cstdint>

namespace meshdeck::fuzz {

int envFile(const std::uint8_t* data, std::size_t size);
int status(const std::uint8_t* data, std::size_t size);
int cloudflare(const std::uint8_t* data, std::size_t size);
int umami(const std::uint8_t* data, std::size_t size);
int json(const std::uint8_t* data, std::size_t size);

}  // namespace meshdeck::fuzz
