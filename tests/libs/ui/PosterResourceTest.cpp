/*
 * Checks that UiPoster runs calls posted from worker threads on the UI thread, and only once that
 * thread processes its pending events. It also checks that it drops calls after Revoke or after
 * its dialog is destroyed, and that embedded image resources load as bitmaps. Each test drives the
 * event loop itself through testing::ProcessPendingEvents.
 */
#include "WxTestEnvironment.h"

#include "libs/ui/Dialog.h"
#include "libs/ui/Resources.h"
#include "libs/ui/UiPoster.h"
#include "tests/libs/ui/TestResources.h"

#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/image.h>

#include <atomic>
#include <thread>

namespace platform::ui
{
namespace
{

TEST(UiPosterTest, WorkerCallsRunOnTheUiThreadUntilRevoked)
{
    UiPoster poster;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    int runs = 0;
    std::thread worker(
        [&]
        {
            EXPECT_TRUE(poster.Post(
                [&]
                {
                    ranOn = std::this_thread::get_id();
                    ++runs;
                }));
        });
    // Joining first guarantees Post has returned before the count is read, so the zero below shows
    // that posting alone runs nothing.
    worker.join();
    EXPECT_EQ(runs, 0); // nothing runs before the UI thread takes its events
    testing::ProcessPendingEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, uiThread);

    // A call already on its way when the poster is revoked is dropped, as is every later one.
    std::thread late([&] { poster.Post([&] { ++runs; }); });
    late.join();
    // The late call is already queued at this point, so the single run that remains afterwards
    // shows Revoke also drops calls posted before it.
    poster.Revoke();
    EXPECT_FALSE(poster.Post([&] { ++runs; }));
    testing::ProcessPendingEvents();
    EXPECT_EQ(runs, 1);
}

TEST(UiPosterTest, ClosedDialogIsNeverTouched)
{
    DialogTemplate t;
    t.cx = 50;
    t.cy = 20;
    auto dialog = std::make_unique<Dialog>(t);
    ASSERT_TRUE(dialog->Create(nullptr));
    std::atomic<int> runs{0};
    std::thread worker([&] { dialog->GetPoster().Post([&] { ++runs; }); });
    worker.join();
    // The dialog is destroyed and freed while its posted call is still queued; processing events
    // afterwards must not run it against the freed dialog.
    dialog->DestroyWindow();
    dialog.reset();
    testing::ProcessPendingEvents();
    EXPECT_EQ(runs.load(), 0);
}

TEST(ResourcesTest, EmbeddedPngDecodesAndBadEntriesGiveInvalidBitmaps)
{
    RegisterTestResources();
    const wxBitmap bitmap = LoadBitmapResource("RED_COLUMN");
    ASSERT_TRUE(bitmap.IsOk());
    // The 4 by 3 size and the three pixel reads check that the bytes are decoded as an image, not
    // merely found.
    EXPECT_EQ(bitmap.GetSize(), wxSize(4, 3));
    const wxImage image = bitmap.ConvertToImage();
    EXPECT_EQ(image.GetRed(0, 0), 255);
    EXPECT_EQ(image.GetRed(1, 0), 0);
    EXPECT_EQ(image.GetBlue(3, 2), 255);
    EXPECT_EQ(FindResource("RED_COLUMN").size(), 77u);

    // Neither the entry named TRUNCATED nor an unknown name yields a usable bitmap; an unknown
    // name also finds no bytes at all.
    EXPECT_FALSE(LoadBitmapResource("TRUNCATED").IsOk());
    EXPECT_FALSE(LoadBitmapResource("NO_SUCH_NAME").IsOk());
    EXPECT_TRUE(FindResource("NO_SUCH_NAME").empty());
}

} // namespace
} // namespace platform::ui
