// SPDX-License-Identifier: GPL-3.0-or-later
// The DDE wire as a server reads it: frames off a byte stream, the payload of an initiate, and
// the socket file name made of a service name.

#include "fuzz/fuzz_text.h"
#include "platform/dde/dde.h"
#include "platform/dde/dde_wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavento::dde;
    std::string buffer(reinterpret_cast<const char*>(data), size);
    wire::Frame frame;
    for (int frames = 0; frames < 256; ++frames) {
        const std::size_t before = buffer.size();
        const wire::Parse parsed = wire::takeFrame(buffer, 4096, frame);
        if (parsed != wire::Parse::Complete) {
            FUZZ_CHECK(buffer.size() == before); // nothing is taken from a partial frame
            break;
        }
        FUZZ_CHECK(buffer.size() == before - wire::kHeaderSize - frame.payload.size());
        // A frame encodes back to itself.
        std::string encoded = wire::encode(frame.kind, frame.payload);
        wire::Frame back;
        FUZZ_CHECK(wire::takeFrame(encoded, 4096, back) == wire::Parse::Complete);
        FUZZ_CHECK(encoded.empty() && back.kind == frame.kind && back.payload == frame.payload);
        std::string service;
        std::string topic;
        if (wire::parseInitiate(frame.payload, service, topic)) {
            FUZZ_CHECK(wire::initiatePayload(service, topic) == frame.payload);
        }
    }
    // A service name never names a file outside the folder.
    const std::string name =
        socketFileName(std::string_view(reinterpret_cast<const char*>(data), size));
    FUZZ_CHECK(name.ends_with(".sock") && name.find('/') == std::string::npos &&
               name.find('\0') == std::string::npos);
    FUZZ_CHECK(name.substr(0, name.size() - 5)
                   .find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789._-%") ==
               std::string::npos);
    return 0;
}
