#pragma once
// Images of the user interface and the printouts: decoded once from the program's resources or
// from files, shared through one process-wide cache, and drawn stretched into a rectangle of a
// device context, so the same image serves a window, a memory bitmap and a printer page.
#include "foundation/Collections.h"
#include "platform/Image.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <map>
#include <memory>
#include <string>

// Indexed by image type 0 to 3; the name is also the resource type under which such an image is kept.
inline const std::string ImageTypeNames[4] = {"PNG", "JPG", "GIF", "BMP"};
// The resource type of raw data, for image types outside 0 to 3.
inline const std::string RawDataResourceType = "RCDATA";
// The resource type of plain bitmaps: the printout logos.
inline const std::string BitmapResourceType = "BITMAP";

// Takes one use of the image decoders; the first use checks that PNG, BMP, GIF and JPEG can be
// decoded. Returns that check's result. Thread-safe.
bool InitGdiPlus();
// Gives one use back.
void ReleaseGdiPlus();

// A bitmap resource of the program by id (low 16 bits); a null image when it has none, which is
// logged as a warning and never shown in a box, so a printing thread never blocks on it.
CImage LoadBitmapResource(UINT id);

class CImageImplementationBase
{
public:
    virtual ~CImageImplementationBase() = default;

    virtual bool LoadFromId(UINT id, int type) = 0;
    virtual bool LoadFromName(const std::string& name, int type) = 0;
    // 0 by 0 when nothing is loaded.
    virtual CSize GetImageSize() const = 0;
    // The whole image stretched into the rectangle; false without a device that draws or an image.
    virtual bool Draw(HDC dc, const RECT& rect) const = 0;
};

// An image decoded from encoded bytes (PNG, JPEG, GIF, BMP).
class CImageImplementationGDI : public CImageImplementationBase
{
public:
    CImageImplementationGDI();
    ~CImageImplementationGDI() override;
    CImageImplementationGDI(const CImageImplementationGDI&) = delete;
    CImageImplementationGDI& operator=(const CImageImplementationGDI&) = delete;

    // The resource of that id kept under the type's name ("PNG", ...), raw data for other types.
    bool LoadFromId(UINT id, int type) override;
    // A file by program path ("d:/..."); the type is not looked at, the bytes decide.
    bool LoadFromName(const std::string& name, int type) override;
    bool LoadFromResource(UINT id, const std::string& type);
    bool LoadFromResource(const std::string& name, const std::string& type);
    bool LoadFromMemory(const void* bytes, std::size_t size);

    CSize GetImageSize() const override;
    bool Draw(HDC dc, const RECT& rect) const override;

private:
    CImage m_bitmap;
};

// A plain bitmap resource, loaded only for image type 3.
class CImageImplementationMFC : public CImageImplementationBase
{
public:
    CImageImplementationMFC() = default;
    CImageImplementationMFC(const CImageImplementationMFC&) = delete;
    CImageImplementationMFC& operator=(const CImageImplementationMFC&) = delete;

    bool LoadFromId(UINT id, int type) override;
    // A bitmap resource by name.
    bool LoadFromName(const std::string& name, int type) override;

    CSize GetImageSize() const override;
    bool Draw(HDC dc, const RECT& rect) const override;

private:
    CImage m_bitmap;
};

// Reads a whole file into memory.
class CGdiPlusBitmapPicture
{
public:
    CGdiPlusBitmapPicture() = default;
    virtual ~CGdiPlusBitmapPicture() = default;

    // False when the file cannot be read or is empty.
    bool LoadFromFile(const std::string& name);

    std::size_t GetSize() const { return m_bytes.size(); }
    const char* GetBytes() const { return m_bytes.data(); }

private:
    std::string m_bytes;
};

// The shared image cache, used as CSingleton<CImageResourceManager>. Every key is loaded once;
// a failed load is remembered as null and never retried. Pointers stay valid until Clear.
class CImageResourceManager
{
public:
    CImageResourceManager() = default;
    virtual ~CImageResourceManager();
    CImageResourceManager(const CImageResourceManager&) = delete;
    CImageResourceManager& operator=(const CImageResourceManager&) = delete;

    // Type 3 loads a bitmap resource, types 0 to 2 a typed resource; any other type gives null
    // and enters nothing. The first request's type decides how an id is loaded.
    CImageImplementationBase* GetImageById(UINT id, int type);
    // A type above 3 gives null and enters nothing. Names compare byte-wise, case-sensitive.
    CImageImplementationBase* GetImageByName(const std::string& name, int type);
    void Clear();

private:
    CMutex m_mutex;
    std::map<UINT, std::unique_ptr<CImageImplementationBase>> m_imagesById;
    std::map<std::string, std::unique_ptr<CImageImplementationBase>> m_imagesByName;
};
