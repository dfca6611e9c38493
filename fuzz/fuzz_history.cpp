// The stored history ("request_history") as the program reads it at start.
#include "providers/request_provider.h"
#include "stored_state_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzStoredKey(RequestProvider::kHistoryKey, data, size);
    return 0;
}
