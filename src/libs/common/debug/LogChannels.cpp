#include "libs/common/debug/LogChannels.h"

// All channels live in this one file so that their link order, and with it the order of the channel
// list, is fixed: the first channel defined here ends the list, the last one heads it.
namespace common::debug::channels
{

namespace
{

struct ChannelLink
{
    explicit ChannelLink(LogChannel& channel) { channel.Link(); }
};

} // namespace

#define TV_DEFINE_LOG_CHANNEL(name)                                                                       \
    constinit LogChannel name{#name};                                                                     \
    static const ChannelLink name##Link{name};

TV_DEFINE_LOG_CHANNEL(VelWizard)
TV_DEFINE_LOG_CHANNEL(RapiPackageFileTask)
TV_DEFINE_LOG_CHANNEL(RapiPackageTransactionFactory)
TV_DEFINE_LOG_CHANNEL(SDPackageFileTask)
TV_DEFINE_LOG_CHANNEL(SDPackageTransactionFactory)
TV_DEFINE_LOG_CHANNEL(RouteSearch)
TV_DEFINE_LOG_CHANNEL(FavCat)
TV_DEFINE_LOG_CHANNEL(Favorites)
TV_DEFINE_LOG_CHANNEL(FavImportGPX)
TV_DEFINE_LOG_CHANNEL(Location)
TV_DEFINE_LOG_CHANNEL(Poi)
TV_DEFINE_LOG_CHANNEL(Journey)
TV_DEFINE_LOG_CHANNEL(ForeignNeighbourFinder)
TV_DEFINE_LOG_CHANNEL(SpeechQueue)
TV_DEFINE_LOG_CHANNEL(NeighbourFinder)
TV_DEFINE_LOG_CHANNEL(MapArchive)
TV_DEFINE_LOG_CHANNEL(Sqlite)
TV_DEFINE_LOG_CHANNEL(FilemappedMemory)
TV_DEFINE_LOG_CHANNEL(Dialogs)
TV_DEFINE_LOG_CHANNEL(Bitmap)
TV_DEFINE_LOG_CHANNEL(ThreadManager)
TV_DEFINE_LOG_CHANNEL(Thread)
TV_DEFINE_LOG_CHANNEL(HttpRequest)
TV_DEFINE_LOG_CHANNEL(File)
TV_DEFINE_LOG_CHANNEL(HttpDownloadManager)
TV_DEFINE_LOG_CHANNEL(VelFile)
TV_DEFINE_LOG_CHANNEL(MemoryMappedFile)
TV_DEFINE_LOG_CHANNEL(EventLoop)
TV_DEFINE_LOG_CHANNEL(PackageDb)
TV_DEFINE_LOG_CHANNEL(UpdaterService)
TV_DEFINE_LOG_CHANNEL(PackageFileTask)
TV_DEFINE_LOG_CHANNEL(StatusReports)
TV_DEFINE_LOG_CHANNEL(PackageTask)
TV_DEFINE_LOG_CHANNEL(PackageTransactionFactory)
TV_DEFINE_LOG_CHANNEL(PackageTransaction)
TV_DEFINE_LOG_CHANNEL(SynchronizationService)
TV_DEFINE_LOG_CHANNEL(LocalPackageFileTask)
TV_DEFINE_LOG_CHANNEL(AsyncMd5)

#undef TV_DEFINE_LOG_CHANNEL

} // namespace common::debug::channels
