/*
 * Imports a GPX or tab-separated file of points into a category inside one database transaction,
 * reporting progress as events on the category's progress signal. Import picks the reader by the
 * file's extension, and ImportTsv and ImportGpx run the transaction. Afterwards a picture beside
 * the file, if found and stored, becomes the category's icon. The category's importing flag is
 * both the cancel switch checked while reading and the sign of completion, since these functions
 * clear it only after a successful commit. A cancelled import closes the category and removes its
 * file.
 */
#include "velmarlib/favorites/FavCat.h"

#include "libs/common/debug/LogChannels.h"
#include "libs/common/eventloop/SignalBase.h"
#include "libs/common/file/File.h"
#include "libs/common/file/FileOperations.h"
#include "libs/common/file/Path.h"
#include "libs/common/string/NoCase.h"
#include "velmarlib/favorites/FavImportGPX.h"
#include "velmarlib/favorites/FavImportProgressEvent.h"
#include "velmarlib/favorites/FavImportTSV.h"
#include "velmarlib/favorites/ImportedCoordinate.h"

namespace velmarlib::favorites
{

using common::string::Utf8String;

namespace
{

void Publish(common::eventloop::SignalBase& signal, std::int32_t kind, std::int64_t delta, std::int64_t total)
{
    signal.Publish(new FavImportProgressEvent(kind, delta, total));
}

// The event carries the file's path as text, with delta and total zero.
void PublishFileStarted(common::eventloop::SignalBase& signal, const char* path)
{
    auto event = new FavImportProgressEvent(FavImportProgressEvent::kFileStarted, 0, 0);
    event->text = path;
    signal.Publish(event);
}

// A cancelled import leaves nothing behind: its category's file goes.
int Cancelled(FavCat& category)
{
    // The category is closed before its file is removed.
    category.Close();
    common::file::RemoveFile(category.GetPath().ToStringRef());
    return -1;
}

} // namespace

// Returns the number of points imported, or -1 on cancellation or a failed transaction. Any
// extension other than GPX, in any case, is read as tab-separated. `complete` stays true unless
// the GPX reader stopped on an error, and the category is closed in every case.
int FavCat::Import(FavCat& category, const std::shared_ptr<common::file::File>& file, bool& complete)
{
    complete = true;
    const std::string_view extension = common::file::GetExtension(file->GetPath()).view();
    const bool gpx = common::util::CompareNoCase(extension.data(), extension.size(), "GPX", 3) == 0;
    const int result = gpx ? ImportGpx(category, *file, complete) : ImportTsv(category, *file);
    // The icon is looked for even when a GPX file broke off, since its points were committed.
    if (result >= 0)
        _ImportCategoryIcon(category, Utf8String(file->GetPath()));
    category.Close();
    return result;
}

// Returns the inserted points or -1. The reader reports the bytes it consumed, each amount
// published as a delta of the file's size, and `published` sums them for a final top-up; for
// example, a size of 1000 with 980 reported publishes 20 at the end.
int FavCat::ImportTsv(FavCat& category, common::file::File& file)
{
    common::eventloop::SignalBase& progress = category.m_progressSignal;
    PublishFileStarted(progress, file.GetPath());
    file.SetLogErrors(false);
    file.privOpen(common::file::File::kModeRead);
    const std::int64_t size = static_cast<std::int64_t>(file.GetSize());
    Publish(progress, FavImportProgressEvent::kProgress, 0, size);
    FavImportTSV reader(Utf8String(file.GetPath()));
    // All inserts share this transaction, so a failure here means nothing was inserted.
    if (!category.ExecuteNonQuery("begin transaction"))
        return -1;
    int count = 0;
    std::uint64_t bytes = 0;
    std::int64_t published = 0;
    FavPoint point;
    SkippedPoints skipped(common::debug::channels::FavCat, file.GetPath());
    while (category.IsImporting())
    {
        // The bytes of the read that ends the file are still published before the loop breaks.
        const bool read = reader.ReadPoint(point, bytes);
        if (bytes > 0)
        {
            Publish(progress, FavImportProgressEvent::kProgress, static_cast<std::int64_t>(bytes), size);
            published += static_cast<std::int64_t>(bytes);
            bytes = 0;
        }
        if (!read)
            break;
        // A record whose coordinate is no place on the earth has no place to be stored at.
        if (!reader.GetPositionProblem().empty())
            skipped.Skip(point.name.c_str(), reader.GetPositionProblem());
        else if (category.InsertPoint(point))
            ++count;
    }
    // After a normal end the flag is still set, because SetImporting(false) comes only after the
    // commit, so a cleared flag means the import was stopped.
    if (!category.IsImporting())
        return Cancelled(category);
    // An import that ended at a short line is done with its file all the same.
    if (published < size)
        Publish(progress, FavImportProgressEvent::kProgress, size - published, size);
    if (!category.Commit())
        return -1;
    category.SetImporting(false);
    return count;
}

// Returns the points the reader inserted, even when it stopped at an error, in which case
// `complete` is false. The reader is given the flag itself so it can stop between pieces.
int FavCat::ImportGpx(FavCat& category, common::file::File& file, bool& complete)
{
    common::eventloop::SignalBase& progress = category.m_progressSignal;
    FavImportGPX reader;
    PublishFileStarted(progress, file.GetPath());
    if (!category.ExecuteNonQuery("begin transaction"))
        return -1;
    const int result = reader.ImportFileWithProgress(category, progress, category.ImportingFlag(), file);
    if (!category.IsImporting())
        return Cancelled(category);
    // The points read before a break in the file are kept.
    if (!category.Commit())
        return -1;
    category.SetImporting(false);
    complete = result >= 0;
    return reader.GetCount();
}

// On success the ident comes from the stored key. Without a picture, or when it cannot be stored,
// the category gets the default category icon and the function returns false.
bool FavCat::_ImportCategoryIcon(FavCat& category, const Utf8String& path)
{
    const Utf8String iconFile = _FindIconFile(path);
    Utf8String key;
    if (!iconFile.IsEmpty() && category._StoreIconFile(iconFile, key))
    {
        // The ident comes from the key the picture was stored under, so the category finds its icon.
        category.SetIconIdent(IconIdentOf(key.c_str()));
        return true;
    }
    category.SetIconIdent(kDefaultCategoryIcon);
    return false;
}

// Swaps the last extension for .png, .bmp, .jpg and .gif in that order and returns the first path
// that exists; for example, "pois.gpx" gives "pois.png" if that file is present. A path with no
// dot, or whose last dot is its first character, gives an empty string.
Utf8String FavCat::_FindIconFile(const Utf8String& path)
{
    const std::string text(path.c_str());
    const size_t dot = text.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return {};
    for (const char* extension : {".png", ".bmp", ".jpg", ".gif"})
    {
        const std::string candidate = text.substr(0, dot) + extension;
        if (common::file::Exists(candidate))
            return Utf8String(candidate.c_str());
    }
    return {};
}

} // namespace velmarlib::favorites
