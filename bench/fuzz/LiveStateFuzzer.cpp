// Feeds arbitrary bytes to the state-file decoder, as a damaged or hand-edited
// live-state.json would. Beyond "no crash, no sanitizer report", a record that
// decodes must survive the writer: encoding it and decoding that text again
// gives the same record, or ending live after a restart would lose a picture.
#include "session/LiveState.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto record = ondrala::decodeLiveState(text);
    if (!record)
        return 0;
    const auto encoded = ondrala::encodeLiveState(*record);
    if (!encoded) {
        std::fprintf(stderr, "a decoded record could not be encoded again\n");
        std::abort();
    }
    if (ondrala::decodeLiveState(*encoded) != record) {
        std::fprintf(stderr, "the record changed on its way through the file: %s\n",
                     encoded->c_str());
        std::abort();
    }
    return 0;
}
