#include "foundation/ImageCache.h"

#include "foundation/Log.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"

#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <filesystem>
#include <fstream>

namespace
{
CLogClient& ImageLog()
{
    static CLogClient client("Images");
    return client;
}

CMutex gdiPlusMutex;
int gdiPlusUses = 0;
bool gdiPlusDecodersFound = false;

bool CanDecodeAll()
{
    const QList<QByteArray> types = QImageReader::supportedMimeTypes();
    for (const char* type : {"image/png", "image/bmp", "image/gif", "image/jpeg"})
    {
        if (!types.contains(QByteArray(type)))
            return false;
    }
    return true;
}

std::string ResourceNameFromId(UINT id)
{
    return std::to_string(id & 0xFFFFu);
}

// The program's resources live in the Qt resource tree as ":/<type>/<name>".
QByteArray ReadProgramResource(const std::string& name, const std::string& type)
{
    QFile file(QString::fromStdString(Cp1252ToUtf8(":/" + type + "/" + name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Nearest neighbour, as the analyzer's screens were drawn; the painter's own state is kept.
bool DrawStretched(QPainter* dc, const QRect& rect, const QImage& image)
{
    if (dc == nullptr || image.isNull())
        return false;
    if (!dc->isActive())
        return false;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);
    dc->drawImage(rect, image);
    dc->restore();
    return true;
}
} // namespace

bool InitGdiPlus()
{
    Critical lock(&gdiPlusMutex);
    if (gdiPlusUses++ > 0)
        return gdiPlusDecodersFound;
    gdiPlusDecodersFound = CanDecodeAll();
    return gdiPlusDecodersFound;
}

void ReleaseGdiPlus()
{
    Critical lock(&gdiPlusMutex);
    if (gdiPlusUses > 0)
        --gdiPlusUses;
}

QImage LoadBitmapResource(UINT id)
{
    QImage image;
    const QByteArray bytes = ReadProgramResource(ResourceNameFromId(id), BitmapResourceType);
    if (bytes.isEmpty() || !image.loadFromData(bytes))
    {
        ImageLog().Warning("Could not load image " + std::to_string(id));
        return {};
    }
    return image;
}

CImageImplementationGDI::CImageImplementationGDI()
{
    InitGdiPlus();
}

CImageImplementationGDI::~CImageImplementationGDI()
{
    ReleaseGdiPlus();
}

bool CImageImplementationGDI::LoadFromId(UINT id, int type)
{
    const std::string& resourceType = (type >= 0 && type <= 3) ? ImageTypeNames[type] : RawDataResourceType;
    return LoadFromResource(id, resourceType);
}

bool CImageImplementationGDI::LoadFromName(const std::string& name, int /*type*/)
{
    m_bitmap = QImage();
    CGdiPlusBitmapPicture picture;
    if (!picture.LoadFromFile(name) || !LoadFromMemory(picture.GetBytes(), picture.GetSize()))
    {
        ImageLog().Warning("Could not load image " + name);
        return false;
    }
    return true;
}

bool CImageImplementationGDI::LoadFromResource(UINT id, const std::string& type)
{
    return LoadFromResource(ResourceNameFromId(id), type);
}

bool CImageImplementationGDI::LoadFromResource(const std::string& name, const std::string& type)
{
    m_bitmap = QImage();
    const QByteArray bytes = ReadProgramResource(name, type);
    if (bytes.isEmpty() || !LoadFromMemory(bytes.constData(), static_cast<std::size_t>(bytes.size())))
    {
        ImageLog().Warning("Could not load image " + name);
        return false;
    }
    return true;
}

bool CImageImplementationGDI::LoadFromMemory(const void* bytes, std::size_t size)
{
    m_bitmap = QImage();
    if (bytes == nullptr || size == 0)
        return false;
    QImage image;
    if (!image.loadFromData(static_cast<const uchar*>(bytes), static_cast<int>(size)))
        return false;
    m_bitmap = std::move(image);
    return true;
}

QSize CImageImplementationGDI::GetImageSize() const
{
    return m_bitmap.isNull() ? QSize(0, 0) : m_bitmap.size();
}

bool CImageImplementationGDI::Draw(QPainter* dc, const QRect& rect) const
{
    return DrawStretched(dc, rect, m_bitmap);
}

bool CImageImplementationMFC::LoadFromId(UINT id, int type)
{
    if (type != 3)
        return false;
    m_bitmap = LoadBitmapResource(id);
    return !m_bitmap.isNull();
}

bool CImageImplementationMFC::LoadFromName(const std::string& name, int type)
{
    if (type != 3 || name.empty())
        return false;
    m_bitmap = QImage();
    const QByteArray bytes = ReadProgramResource(name, BitmapResourceType);
    if (bytes.isEmpty() || !m_bitmap.loadFromData(bytes))
    {
        m_bitmap = QImage();
        ImageLog().Warning("Could not load image " + name);
        return false;
    }
    return true;
}

QSize CImageImplementationMFC::GetImageSize() const
{
    return m_bitmap.isNull() ? QSize(0, 0) : m_bitmap.size();
}

bool CImageImplementationMFC::Draw(QPainter* dc, const QRect& rect) const
{
    return DrawStretched(dc, rect, m_bitmap);
}

bool CGdiPlusBitmapPicture::LoadFromFile(const std::string& name)
{
    m_bytes.clear();
    // Only regular files: a folder opens as a stream with a nonsense size.
    const std::filesystem::path path = MapProgramPath(name);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size == 0)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size)))
        return false;
    m_bytes = std::move(bytes);
    return true;
}

CImageResourceManager::~CImageResourceManager()
{
    Clear();
}

CImageImplementationBase* CImageResourceManager::GetImageById(UINT id, int type)
{
    if (type < 0 || type > 3)
        return nullptr;
    Critical lock(&m_mutex);
    if (auto it = m_imagesById.find(id); it != m_imagesById.end())
        return it->second.get();
    std::unique_ptr<CImageImplementationBase> image;
    if (type == 3)
        image = std::make_unique<CImageImplementationMFC>();
    else
        image = std::make_unique<CImageImplementationGDI>();
    if (!image->LoadFromId(id, type))
        image.reset();
    return m_imagesById.emplace(id, std::move(image)).first->second.get();
}

CImageImplementationBase* CImageResourceManager::GetImageByName(const std::string& name, int type)
{
    if (type > 3)
        return nullptr;
    Critical lock(&m_mutex);
    if (auto it = m_imagesByName.find(name); it != m_imagesByName.end())
        return it->second.get();
    auto image = std::make_unique<CImageImplementationGDI>();
    if (!image->LoadFromName(name, type))
        image.reset();
    return m_imagesByName.emplace(name, std::move(image)).first->second.get();
}

void CImageResourceManager::Clear()
{
    Critical lock(&m_mutex);
    m_imagesById.clear();
    m_imagesByName.clear();
}
