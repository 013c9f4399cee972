// Parses arbitrary bytes as a frame and checks what the codec promises: an accepted frame
// builds back to exactly the same bytes, and every frame it builds parses back.
#include "lis/FrameCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const FrameCodec::CFrame frame = FrameCodec::Parse(bytes);
    if (frame.error == FrameCodec::eFrameOk)
    {
        if (frame.text.data() < bytes.data() ||
            frame.text.data() + frame.text.size() > bytes.data() + bytes.size())
            std::abort();
        if (FrameCodec::Build(frame.number, frame.text, frame.lastPart) != bytes)
            std::abort();
    }
    else if (frame.error == FrameCodec::eFrameTooLong && size <= FrameCodec::MaxFrameSize)
        std::abort();

    // The input as a frame's text: built, it parses back unless it is too long or carries an
    // end mark of its own.
    if (size == 0)
        return 0;
    const bool lastPart = (data[0] & 1) != 0;
    const std::string_view text = bytes.substr(1);
    const std::string built = FrameCodec::Build(static_cast<char>('0' + (data[0] >> 1) % 8), text, lastPart);
    const FrameCodec::CFrame back = FrameCodec::Parse(built);
    const bool markInText = text.find(FrameCodec::ETB) != std::string_view::npos ||
                            (lastPart && text.find(FrameCodec::ETX) != std::string_view::npos);
    if (built.size() > FrameCodec::MaxFrameSize)
    {
        if (back.error != FrameCodec::eFrameTooLong)
            std::abort();
    }
    else if (!markInText &&
             (back.error != FrameCodec::eFrameOk || back.text != text || back.lastPart != lastPart))
        std::abort();
    return 0;
}
