/*
 * Tests the image classes and the CImageResourceManager cache. It covers which resource ids load
 * (the logo bitmaps 144, 145 and 356), how the cache keys, shares and remembers results, and how
 * images are drawn on a QPainter through PainterDevice. It also checks that failures, including
 * failures on several threads at once, cause no message boxes. MessageBoxRecorder replaces the
 * message box handler for its own lifetime. Canvas and CoverageOf measure which pixels a draw
 * changed. ImageCacheTest writes small PNG files on the temporary drive.
 */
#include "foundation/ImageCache.h"

#include "foundation/Collections.h"
#include "platform/MessageBox.h"
#include "tests/tools/PainterDevice.h"
#include "tests/tools/RecordingLogSink.h"
#include "tests/tools/TestEnvironment.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Records every message box instead of showing one.
class MessageBoxRecorder
{
public:
    // The handler records each text under the mutex, since boxes may come from other threads, and
    // answers IDOK as if the user had pressed OK. It captures this, which is why copying is
    // deleted.
    MessageBoxRecorder()
    {
        m_previous = SetMessageBoxHandler(
            [this](const std::string& text, UINT)
            {
                std::lock_guard lock(m_mutex);
                m_texts.push_back(text);
                return IDOK;
            });
    }
    // Puts back the handler that was active before, so recorders must end in the reverse order of
    // their creation.
    ~MessageBoxRecorder() { SetMessageBoxHandler(m_previous); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    // Returns a copy, taken under the lock, so the caller can read it while other threads keep
    // recording.
    std::vector<std::string> Texts() const
    {
        std::lock_guard lock(m_mutex);
        return m_texts;
    }

private:
    MessageBoxHandler m_previous;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_texts;
};

// Any pixel that differs from this colour counts as painted. A draw in exactly this colour would
// go unseen.
const QRgb Background = qRgb(255, 0, 255);

QImage Canvas(int width = 120, int height = 80)
{
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(Background);
    return canvas;
}

// Pixels of the canvas that differ from the background, inside and outside the rectangle.
struct Coverage
{
    int inside = 0;
    int outside = 0;
};

// Checks every pixel against the rectangle, so the cost grows with the canvas size.
Coverage CoverageOf(const QImage& canvas, const QRect& rect)
{
    Coverage coverage;
    for (int y = 0; y < canvas.height(); ++y)
    {
        for (int x = 0; x < canvas.width(); ++x)
        {
            if (canvas.pixel(x, y) == Background)
                continue;
            if (rect.contains(x, y))
                ++coverage.inside;
            else
                ++coverage.outside;
        }
    }
    return coverage;
}
} // namespace

TEST(ProgramLogos, EachEditionLogoIsABitmapResourceWithAPicture)
{
    for (UINT id : {144u, 145u, 356u})
    {
        SCOPED_TRACE(id);
        const QImage logo = LoadBitmapResource(id).GetImage();
        ASSERT_FALSE(logo.isNull());
        // A wide band, large enough to print sharp at a printout's logo width.
        EXPECT_GE(logo.width(), 400);
        // A logo must be more than twice as wide as it is high.
        EXPECT_GT(logo.width(), 2 * logo.height());
        std::set<QRgb> colours;
        // Takes every 7th pixel of the middle row. More than two distinct colours shows there is a
        // picture, not just a fill.
        for (int x = 0; x < logo.width(); x += 7)
            colours.insert(logo.pixel(x, logo.height() / 2));
        EXPECT_GT(colours.size(), 2u) << "a logo without lettering";

        CImageResourceManager cache;
        // Type 3 is the type under which bitmaps load. The cached image must have the bitmap's
        // size.
        CImageImplementationBase* image = cache.GetImageById(id, 3);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(ToQSize(image->GetImageSize()), logo.size());
    }
}

TEST(ProgramLogos, OnlyTheThreeLogosAreHeld)
{
    // The neighbours of the logo ids, and the other pictures, must fail without causing a message
    // box.
    MessageBoxRecorder boxes;
    // 340 is the certificate picture, 336 and 355 the analyzer's own backgrounds.
    for (UINT id : {0u, 143u, 146u, 336u, 340u, 355u})
    {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LoadBitmapResource(id).IsNull());
        for (int type = 0; type <= 3; ++type)
        {
            // A new cache for each type, because a cache remembers the first result for an id.
            CImageResourceManager cache;
            EXPECT_EQ(cache.GetImageById(id, type), nullptr) << "type " << type;
        }
    }
    // The logos are bitmaps, not typed resources.
    CImageImplementationGDI gdi;
    for (const std::string& type : ImageTypeNames)
        EXPECT_FALSE(gdi.LoadFromResource(145, type)) << type;
    EXPECT_TRUE(boxes.Texts().empty());
}

TEST(MissingCertificatePicture, FailsCleanlyOnAnyThreadWithoutAMessageBox)
{
    RecordingLogSink log;
    MessageBoxRecorder boxes;
    // Each run pairs InitGdiPlus with ReleaseGdiPlus on its own thread. It returns true only if
    // the load fails, the draw fails, the size stays 0 by 0 and no pixel changed.
    auto load = []
    {
        InitGdiPlus();
        CImageImplementationGDI picture;
        const bool loaded = picture.LoadFromResource(340, "PNG");
        QImage canvas = Canvas();
        QPainter painter(&canvas);
        PainterDevice device(painter);
        const bool drawn = picture.Draw(&device, ToRect(QRect(0, 0, 50, 50)));
        painter.end();
        ReleaseGdiPlus();
        return !loaded && !drawn && ToQSize(picture.GetImageSize()) == QSize(0, 0) &&
               CoverageOf(canvas, canvas.rect()).inside == 0;
    };
    bool workerClean = false;
    // One run on a new thread and one on the test thread, which is why two warnings are expected
    // in the log.
    std::thread printThread([&] { workerClean = load(); });
    printThread.join();
    EXPECT_TRUE(workerClean);
    EXPECT_TRUE(load());

    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(log.Count(eLogWarning, "Images", "Could not load image 340"), 2);
}

TEST(MissingCertificatePicture, AFailedLoadDropsTheImageHeldBefore)
{
    CImageImplementationGDI image;
    const QImage logo = LoadBitmapResource(145).GetImage();
    QByteArray png;
    {
        // The buffer's scope ends before png is read.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(logo.save(&buffer, "PNG"));
    }
    ASSERT_TRUE(image.LoadFromMemory(png.constData(), static_cast<std::size_t>(png.size())));
    EXPECT_EQ(ToQSize(image.GetImageSize()), logo.size());

    EXPECT_FALSE(image.LoadFromResource(340, "PNG"));
    EXPECT_EQ(ToQSize(image.GetImageSize()), QSize(0, 0));
}

class ImageCacheTest : public TempDrivesTest
{
protected:
    // A 2 by 2 picture in four colours, as a PNG file on the drive.
    void WriteQuadrants(const std::string& rest)
    {
        QImage image(2, 2, QImage::Format_RGB32);
        image.setPixel(0, 0, TopLeft);
        image.setPixel(1, 0, TopRight);
        image.setPixel(0, 1, BottomLeft);
        image.setPixel(1, 1, BottomRight);
        // The PNG is written after its folder is created.
        std::filesystem::create_directories(OnDrive(rest).parent_path());
        ASSERT_TRUE(image.save(QString::fromStdString(OnDrive(rest).string()), "PNG"));
    }

    static constexpr QRgb TopLeft = qRgb(255, 0, 0);
    static constexpr QRgb TopRight = qRgb(0, 255, 0);
    static constexpr QRgb BottomLeft = qRgb(0, 0, 255);
    static constexpr QRgb BottomRight = qRgb(255, 255, 0);

    MessageBoxRecorder m_boxes;
};

TEST_F(ImageCacheTest, SameKeyGivesTheSameImage)
{
    CImageResourceManager cache;
    CImageImplementationBase* logo = cache.GetImageById(145, 3);
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(cache.GetImageById(145, 3), logo);
    // The key is the id alone: a later request of another type gets the cached image.
    EXPECT_EQ(cache.GetImageById(145, 0), logo);
    EXPECT_NE(cache.GetImageById(144, 3), logo);

    WriteQuadrants("pictures/quad.png");
    CImageImplementationBase* byName = cache.GetImageByName("d:/pictures/quad.png", 0);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(ToQSize(byName->GetImageSize()), QSize(2, 2));
    EXPECT_EQ(cache.GetImageByName("d:/pictures/quad.png", 2), byName);

    // The shared instance caches by id in the same way as a local cache.
    CImageResourceManager* shared = CSingleton<CImageResourceManager>::Instance();
    ASSERT_NE(shared, nullptr);
    CImageImplementationBase* sharedLogo = shared->GetImageById(356, 3);
    ASSERT_NE(sharedLogo, nullptr);
    EXPECT_EQ(CSingleton<CImageResourceManager>::Instance()->GetImageById(356, 3), sharedLogo);
}

TEST_F(ImageCacheTest, AFailedLoadIsRememberedAndNeverRetried)
{
    CImageResourceManager cache;
    // 145 is a bitmap, not a PNG resource: the first request's type decides for good.
    EXPECT_EQ(cache.GetImageById(145, 0), nullptr);
    EXPECT_EQ(cache.GetImageById(145, 3), nullptr);

    EXPECT_EQ(cache.GetImageByName("d:/later.png", 0), nullptr);
    WriteQuadrants("later.png");
    EXPECT_EQ(cache.GetImageByName("d:/later.png", 0), nullptr);

    cache.Clear();
    EXPECT_NE(cache.GetImageById(145, 3), nullptr);
    EXPECT_NE(cache.GetImageByName("d:/later.png", 0), nullptr);
}

TEST_F(ImageCacheTest, AnUnknownTypeEntersNothing)
{
    CImageResourceManager cache;
    // Types 4 and -1 fail without storing anything, since type 3 still loads 144 afterwards.
    EXPECT_EQ(cache.GetImageById(144, 4), nullptr);
    EXPECT_EQ(cache.GetImageById(144, -1), nullptr);
    EXPECT_NE(cache.GetImageById(144, 3), nullptr);

    WriteQuadrants("quad.png");
    EXPECT_EQ(cache.GetImageByName("d:/quad.png", 4), nullptr);
    // Any type up to 3 decodes the file's bytes, whatever they are.
    EXPECT_NE(cache.GetImageByName("d:/quad.png", 1), nullptr);
}

TEST_F(ImageCacheTest, NamesAreCaseSensitiveKeys)
{
    WriteQuadrants("Pic.png");
    CImageResourceManager cache;
    // The request in lower case fails, and the exact name then still loads, so the failure was not
    // stored under a case-folded key.
    EXPECT_EQ(cache.GetImageByName("d:/pic.png", 0), nullptr);
    EXPECT_NE(cache.GetImageByName("d:/Pic.png", 0), nullptr);
}

TEST_F(ImageCacheTest, FilesThatAreNotImagesFailToLoad)
{
    WriteFile("empty.png", "");
    WriteFile("text.png", "not a picture");
    CImageImplementationGDI image;
    // "d:/" names the drive's folder, not a file.
    for (const std::string name : {"d:/empty.png", "d:/text.png", "d:/missing.png", "d:/"})
    {
        SCOPED_TRACE(name);
        EXPECT_FALSE(image.LoadFromName(name, 0));
        EXPECT_EQ(ToQSize(image.GetImageSize()), QSize(0, 0));
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ImageCacheTest, DrawStretchesTheWholeImageIntoTheRectangle)
{
    WriteQuadrants("quad.png");
    CImageImplementationGDI image;
    ASSERT_TRUE(image.LoadFromName("d:/quad.png", 0));

    QImage canvas = Canvas();
    const QRect target(10, 20, 40, 30);
    QPainter painter(&canvas);
    PainterDevice device(painter);
    // A smoothing painter must not blur the picture: it is drawn nearest-neighbour.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    EXPECT_TRUE(image.Draw(&device, ToRect(target)));
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    painter.end();

    const Coverage coverage = CoverageOf(canvas, target);
    // The whole 40 by 30 target, 1200 pixels, is painted.
    EXPECT_EQ(coverage.inside, target.width() * target.height());
    EXPECT_EQ(coverage.outside, 0);
    // The 2 by 2 image stretched to 40 by 30 gives each source pixel a 20 by 15 block. Offsets
    // 19,14 are the last pixel of the top-left block and 20,15 the first of the bottom-right
    // block, so any blur would show there.
    const struct
    {
        QPoint point;
        QRgb colour;
    } cases[] = {
        {target.topLeft(), TopLeft},         {QPoint(target.left() + 19, target.top() + 14), TopLeft},
        {target.topRight(), TopRight},       {target.bottomLeft(), BottomLeft},
        {target.bottomRight(), BottomRight}, {QPoint(target.left() + 20, target.top() + 15), BottomRight},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(canvas.pixel(c.point), c.colour) << c.point.x() << "," << c.point.y();
    }
}

TEST_F(ImageCacheTest, DrawWithoutPainterImageOrAreaPaintsNothing)
{
    CImageResourceManager cache;
    CImageImplementationBase* logo = cache.GetImageById(145, 3);
    ASSERT_NE(logo, nullptr);
    CImageImplementationGDI empty;
    CImageImplementationMFC emptyBitmap;

    QImage canvas = Canvas();
    QPainter painter(&canvas);
    PainterDevice device(painter);
    EXPECT_FALSE(logo->Draw(nullptr, ToRect(QRect(0, 0, 10, 10))));
    EXPECT_FALSE(empty.Draw(&device, ToRect(QRect(0, 0, 10, 10))));
    EXPECT_FALSE(emptyBitmap.Draw(&device, ToRect(QRect(0, 0, 10, 10))));
    // A rectangle of zero width must paint nothing. The return value is not checked.
    logo->Draw(&device, ToRect(QRect(30, 30, 0, 20)));
    painter.end();
    EXPECT_EQ(CoverageOf(canvas, canvas.rect()).inside, 0);

    // A logo fills its rectangle and nothing else.
    QPainter again(&canvas);
    PainterDevice againDevice(again);
    const QRect target(5, 10, 100, 25);
    EXPECT_TRUE(logo->Draw(&againDevice, ToRect(target)));
    again.end();
    const Coverage coverage = CoverageOf(canvas, target);
    EXPECT_EQ(coverage.outside, 0);
    // More than half of the 2500 target pixels differ from the background.
    EXPECT_GT(coverage.inside, target.width() * target.height() / 2);
}

TEST_F(ImageCacheTest, BitmapsLoadOnlyAsTypeThree)
{
    CImageImplementationMFC bitmap;
    EXPECT_FALSE(bitmap.LoadFromId(145, 0));
    // A bitmap loads only as type 3. The name "145" as type 2 fails, and so does an empty name as
    // type 3.
    EXPECT_FALSE(bitmap.LoadFromName("145", 2));
    EXPECT_FALSE(bitmap.LoadFromName("", 3));
    EXPECT_EQ(ToQSize(bitmap.GetImageSize()), QSize(0, 0));
    // Ids beyond 16 bits name the same resource as their low 16 bits.
    EXPECT_TRUE(bitmap.LoadFromId(0x10000u + 145u, 3));
    EXPECT_EQ(ToQSize(bitmap.GetImageSize()), LoadBitmapResource(145).GetImage().size());
    // A name given as decimal text loads the resource with that id.
    EXPECT_TRUE(bitmap.LoadFromName("356", 3));
    EXPECT_EQ(ToQSize(bitmap.GetImageSize()), LoadBitmapResource(356).GetImage().size());
}

TEST_F(ImageCacheTest, ThreadsShareOneImagePerKey)
{
    WriteQuadrants("shared.png");
    CImageResourceManager cache;
    // Three logos that load as type 3, and three ids that fail with types 0 and 2. Each thread
    // starts at a different offset, (i + t) % 6, so the keys are requested in different orders at
    // the same time.
    const std::vector<std::pair<UINT, int>> ids = {{144, 3}, {145, 3}, {356, 3},
                                                   {340, 0}, {336, 0}, {355, 2}};
    constexpr int Threads = 8;
    std::vector<std::map<UINT, CImageImplementationBase*>> seenById(Threads);
    std::vector<CImageImplementationBase*> seenByName(Threads);
    std::vector<int> drawn(Threads, 0);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // Every thread waits here until all are created, so their first requests overlap.
                go.wait(false);
                QImage canvas = Canvas(200, 60);
                for (int round = 0; round < 20; ++round)
                {
                    for (std::size_t i = 0; i < ids.size(); ++i)
                    {
                        const auto& [id, type] = ids[(i + t) % ids.size()];
                        CImageImplementationBase* image = cache.GetImageById(id, type);
                        seenById[t][id] = image;
                        // A new painter for each draw, so each Draw call starts with the painter
                        // in its initial state.
                        QPainter painter(&canvas);
                        PainterDevice device(painter);
                        if (image != nullptr && image->Draw(&device, ToRect(QRect(0, 0, 200, 50))))
                            ++drawn[t];
                    }
                    seenByName[t] = cache.GetImageByName("d:/shared.png", 0);
                    // A load of 340 outside the cache, failing on each round, to add concurrent
                    // failures that must not cause a box.
                    CImageImplementationGDI own;
                    own.LoadFromResource(340, "PNG");
                }
            });
    }
    go.store(true);
    go.notify_all();
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 0; t < Threads; ++t)
    {
        SCOPED_TRACE(t);
        // Every thread must have got the same pointer for each id and for the file name.
        EXPECT_EQ(seenById[t], seenById[0]);
        EXPECT_EQ(seenByName[t], seenByName[0]);
        // 20 rounds times the 3 logos that load gives 60 successful draws.
        EXPECT_EQ(drawn[t], 20 * 3);
    }
    EXPECT_NE(seenByName[0], nullptr);
    for (UINT id : {144u, 145u, 356u})
        EXPECT_NE(seenById[0][id], nullptr) << id;
    for (UINT id : {340u, 336u, 355u})
        EXPECT_EQ(seenById[0][id], nullptr) << id;
    EXPECT_TRUE(m_boxes.Texts().empty());
}
