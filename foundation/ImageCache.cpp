/*
 * Loads images either as typed resources or file bytes decoded by CImage, or as plain bitmap
 * resources, and caches them by id and by name behind one mutex. CImageResourceManager picks the
 * implementation on the first request for a key and keeps the entry even when loading failed. The
 * pointers it hands out are owned by its maps. Each CImageImplementationGDI takes one decoder use
 * in its constructor and gives it back in its destructor, through a counter shared by all of them.
 * Load failures are logged as warnings to the "Images" client.
 */
#include "foundation/ImageCache.h"

#include "foundation/Log.h"
#include "platform/Drives.h"
#include "platform/Files.h"

#include <fcntl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
CLogClient& ImageLog()
{
    // A function-local static is made on first use, so logging works whatever the order of static
    // initialisation.
    static CLogClient client("Images");
    return client;
}

CMutex gdiPlusMutex;
int gdiPlusUses = 0;
bool gdiPlusDecodersFound = false;

bool CanDecodeAll()
{
    const std::vector<std::string> types = CImage::GetDecoderMimeTypes();
    // Every one of the four MIME types must be in the decoder list; the first missing one gives
    // false.
    for (const char* type : {"image/png", "image/bmp", "image/gif", "image/jpeg"})
    {
        if (std::find(types.begin(), types.end(), type) == types.end())
            return false;
    }
    return true;
}

std::string ResourceNameFromId(UINT id)
{
    // Only the low 16 bits form the name, so id 0x10005 gives "5".
    return std::to_string(id & 0xFFFFu);
}

CSize SizeOf(const CImage& image)
{
    return CSize{image.GetWidth(), image.GetHeight()};
}
} // namespace

bool InitGdiPlus()
{
    Critical lock(&gdiPlusMutex);
    // Post-increment: only a caller that finds no uses runs the check, and the others get its
    // cached result. After every use is given back, the next caller runs the check again.
    if (gdiPlusUses++ > 0)
        return gdiPlusDecodersFound;
    gdiPlusDecodersFound = CanDecodeAll();
    return gdiPlusDecodersFound;
}

void ReleaseGdiPlus()
{
    Critical lock(&gdiPlusMutex);
    // The count never goes below zero, so an unmatched release is ignored.
    if (gdiPlusUses > 0)
        --gdiPlusUses;
}

CImage LoadBitmapResource(UINT id)
{
    CImage image;
    if (!image.LoadFromResource(ResourceNameFromId(id), BitmapResourceType))
    {
        ImageLog().Warning("Could not load image " + std::to_string(id));
        // Returns a fresh null image rather than whatever the failed load left.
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
    // Types 0 to 3 index ImageTypeNames, so type 1 loads from "JPG"; type -1 or 7 loads from
    // "RCDATA".
    const std::string& resourceType = (type >= 0 && type <= 3) ? ImageTypeNames[type] : RawDataResourceType;
    return LoadFromResource(id, resourceType);
}

bool CImageImplementationGDI::LoadFromName(const std::string& name, int /*type*/)
{
    // The old image goes first, so a failed load leaves nothing loaded.
    m_bitmap.Destroy();
    CGdiPlusBitmapPicture picture;
    // The bytes are owned by picture and freed when this function returns.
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
    if (!m_bitmap.LoadFromResource(name, type))
    {
        ImageLog().Warning("Could not load image " + name);
        return false;
    }
    return true;
}

bool CImageImplementationGDI::LoadFromMemory(const void* bytes, std::size_t size)
{
    return m_bitmap.Load(bytes, size);
}

CSize CImageImplementationGDI::GetImageSize() const
{
    return SizeOf(m_bitmap);
}

bool CImageImplementationGDI::Draw(HDC dc, const RECT& rect) const
{
    return m_bitmap.Draw(dc, rect);
}

bool CImageImplementationMFC::LoadFromId(UINT id, int type)
{
    // Only type 3 is a plain bitmap; any other type fails without a log entry.
    if (type != 3)
        return false;
    m_bitmap = LoadBitmapResource(id);
    return !m_bitmap.IsNull();
}

bool CImageImplementationMFC::LoadFromName(const std::string& name, int type)
{
    if (type != 3 || name.empty())
        return false;
    if (!m_bitmap.LoadFromResource(name, BitmapResourceType))
    {
        ImageLog().Warning("Could not load image " + name);
        return false;
    }
    return true;
}

CSize CImageImplementationMFC::GetImageSize() const
{
    return SizeOf(m_bitmap);
}

bool CImageImplementationMFC::Draw(HDC dc, const RECT& rect) const
{
    return m_bitmap.Draw(dc, rect);
}

bool CGdiPlusBitmapPicture::LoadFromFile(const std::string& name)
{
    // Cleared first, so any failure leaves GetSize at 0.
    m_bytes.clear();
    // Only regular files: a folder opens as a stream with a nonsense size, a FIFO waits for a writer.
    const CRegularFile in(MapProgramPath(name).string(), O_RDONLY);
    std::string bytes;
    // A file that reports size 0 is rejected before reading, and one that reads back empty is
    // rejected after.
    if (!in.IsOpen() || in.Status().st_size == 0 || !ReadAll(in.Fd(), bytes) || bytes.empty())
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
    // Checked before locking, so a bad type never enters the cache.
    if (type < 0 || type > 3)
        return nullptr;
    Critical lock(&m_mutex);
    // A cached id is returned whatever type is asked for now.
    if (auto it = m_imagesById.find(id); it != m_imagesById.end())
        return it->second.get();
    std::unique_ptr<CImageImplementationBase> image;
    if (type == 3)
        image = std::make_unique<CImageImplementationMFC>();
    else
        image = std::make_unique<CImageImplementationGDI>();
    // A failed load still stores the key, with a null pointer, so it is never retried and null is
    // returned.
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
    // Names always get the GDI implementation, which decides by the file's bytes.
    auto image = std::make_unique<CImageImplementationGDI>();
    if (!image->LoadFromName(name, type))
        image.reset();
    return m_imagesByName.emplace(name, std::move(image)).first->second.get();
}

void CImageResourceManager::Clear()
{
    Critical lock(&m_mutex);
    // Destroying the entries gives back each GDI image's decoder use; any pointer handed out
    // earlier becomes invalid.
    m_imagesById.clear();
    m_imagesByName.clear();
}
