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
// What the `tailscale` tool prints for the tailnet's controls: the account list, a ping's
// answer, the suggestion and the preferences; and a value from them made into arguments.
int tailnet(const std::uint8_t* data, std::size_t size);
// The daemon's serve configuration (what the node serves, and what Funnel makes public).
int serve(const std::uint8_t* data, std::size_t size);

}  // namespace meshdeck::fuzz
