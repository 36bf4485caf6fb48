#pragma once

#include "libs/common/debug/LogChannel.h"

// The system's log channels. Each is linked into the process-wide channel list at start-up; the list,
// walked from its head, runs in the reverse of the order below.
namespace common::debug::channels
{

extern LogChannel VelWizard;
extern LogChannel RapiPackageFileTask;
extern LogChannel RapiPackageTransactionFactory;
extern LogChannel SDPackageFileTask;
extern LogChannel SDPackageTransactionFactory;
extern LogChannel RouteSearch;
extern LogChannel FavCat;
extern LogChannel Favorites;
extern LogChannel FavImportGPX;
extern LogChannel Location;
extern LogChannel Poi;
extern LogChannel Journey;
extern LogChannel ForeignNeighbourFinder;
extern LogChannel SpeechQueue;
extern LogChannel NeighbourFinder;
extern LogChannel MapArchive;
extern LogChannel Sqlite;
extern LogChannel FilemappedMemory;
extern LogChannel Dialogs;
extern LogChannel Bitmap;
extern LogChannel ThreadManager;
extern LogChannel Thread;
extern LogChannel HttpRequest;
extern LogChannel File;
extern LogChannel HttpDownloadManager;
extern LogChannel VelFile;
extern LogChannel MemoryMappedFile;
extern LogChannel EventLoop;
extern LogChannel PackageDb;
extern LogChannel UpdaterService;
extern LogChannel PackageFileTask;
extern LogChannel StatusReports;
extern LogChannel PackageTask;
extern LogChannel PackageTransactionFactory;
extern LogChannel PackageTransaction;
extern LogChannel SynchronizationService;
extern LogChannel LocalPackageFileTask;
extern LogChannel AsyncMd5;

} // namespace common::debug::channels
