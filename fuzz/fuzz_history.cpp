// The stored history ("request_history") as the program reads it at start.
#include "providers/request_provider.h"
#include "stored_state_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A zone with summer time: stored local times may fall in its gaps and repeats.
    fuzzStoredKey(RequestProvider::kHistoryKey, data, size, "Europe/Berlin");
    return 0;
}
