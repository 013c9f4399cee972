/*
 * Decodes picture bytes into one shared, unchanging QImage and draws it through a device context's
 * painter. LoadFromResource reads a Qt resource file and passes its bytes to Load; Draw scales the
 * held image onto a rectangle.
 */
#include "platform/Image.h"

#include "platform/GdiDevice.h"
#include "platform/QtText.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <climits>
#include <utility>

CImage::CImage(const QImage& image)
{
    // A null image is not kept, so m_image is either null or holds real pixels.
    if (!image.isNull())
        m_image = std::make_shared<const QImage>(image);
}

int CImage::GetWidth() const
{
    return m_image ? m_image->width() : 0;
}

int CImage::GetHeight() const
{
    return m_image ? m_image->height() : 0;
}

const QImage& CImage::GetImage() const
{
    // A static gives callers a reference that stays valid when no picture is held.
    static const QImage none;
    return m_image ? *m_image : none;
}

BOOL CImage::Load(const void* bytes, std::size_t size)
{
    m_image.reset();
    // loadFromData takes an int size, so larger buffers are refused rather than truncated.
    if (bytes == nullptr || size == 0 || size > std::size_t(INT_MAX))
        return FALSE;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(bytes), static_cast<int>(size)))
        return FALSE;
    m_image = std::make_shared<const QImage>(std::move(image));
    return TRUE;
}

BOOL CImage::LoadFromResource(const std::string& name, const std::string& type)
{
    m_image.reset();
    // The program's resources live in the Qt resource tree as ":/<type>/<name>".
    QFile file(ToQString(":/" + type + "/" + name));
    if (!file.open(QIODevice::ReadOnly))
        return FALSE;
    const QByteArray bytes = file.readAll();
    return Load(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

BOOL CImage::Draw(HDC dc, const RECT& rect) const
{
    QPainter* painter = dc ? dc->DrawingPainter() : nullptr;
    if (painter == nullptr || !painter->isActive() || m_image == nullptr)
        return FALSE;
    // save and restore keep the caller's render hints on the painter.
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Example: rect {10, 20, 110, 70} becomes QRect(10, 20, 100, 50).
    painter->drawImage(QRect(int(rect.left), int(rect.top), int(RectWidth(rect)), int(RectHeight(rect))),
                       *m_image);
    painter->restore();
    return TRUE;
}

std::vector<std::string> CImage::GetDecoderMimeTypes()
{
    std::vector<std::string> types;
    for (const QByteArray& type : QImageReader::supportedMimeTypes())
        types.push_back(type.toStdString());
    return types;
}
