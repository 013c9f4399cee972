#pragma once
// Pictures decoded from PNG, JPEG, GIF or BMP bytes, from memory or from the program's resources,
// and drawn onto any device context. A picture is a value: copies share the decoded pixels, which
// never change once decoded, so one thread may draw a picture that others hold.
#include "platform/Gdi.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class CImage
{
public:
    CImage() = default;
    // A picture of these pixels, for the platform and tests.
    explicit CImage(const QImage& image);

    // The picture held before goes first, so a failure leaves none.
    BOOL Load(const void* bytes, std::size_t size);
    // The program's resource of that name and type ("PNG", "BITMAP", ...); false when the program
    // has none or its bytes are no picture.
    BOOL LoadFromResource(const std::string& name, const std::string& type);
    void Destroy() { m_image.reset(); }

    bool IsNull() const { return m_image == nullptr; }
    // 0 without a picture.
    int GetWidth() const;
    int GetHeight() const;

    // The whole picture stretched onto the rectangle with its pixels repeated, never smoothed;
    // the device's own drawing state stays as it was. False without a picture or without a device
    // that draws now.
    BOOL Draw(HDC dc, const RECT& rect) const;

    // The MIME types of the formats that Load decodes ("image/png", ...).
    static std::vector<std::string> GetDecoderMimeTypes();

    // The pixels, for the platform and tests (a null image without a picture).
    const QImage& GetImage() const;

private:
    // Null without a picture; never a null image.
    std::shared_ptr<const QImage> m_image;
};
