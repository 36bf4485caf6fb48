#pragma once

#include "../ui/WizardGuiFixture.h"
#include "support/LoopbackHttpServer.h"
#include "support/ServedCatalogue.h"
#include "tools/rovenna_wizard/pages/TabInstall.h"
#include "velmarlib/core/Settings.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pages_test
{

using test_support::Md5Hex;
using test_support::ServedFile;
using test_support::ServedPackage;

// The update server on 127.0.0.1: the catalogue "updates.xml" and the package files it names.
class UpdateServer
{
public:
    // Serves a catalogue of the packages (all in the group "maps") and their files.
    void Serve(const std::vector<ServedPackage>& packages);
    // Serves a catalogue of the one package, whose first file is sent with the fault.
    void ServeWithFault(const ServedPackage& package, test_support::LoopbackHttpServer::Fault fault);
    // Serves a catalogue that holds only the server's own error message.
    void ServeError(const std::string& message);
    // The catalogue answers with an HTTP status.
    void FailCatalogue(int status);
    // The route of one served file ("/files/<version>/<name>").
    static std::string FilePath(const ServedPackage& package, const ServedFile& file);

    std::string CatalogueUrl() const { return server.Url("/updates.xml"); }
    test_support::LoopbackHttpServer server;
};

// The wizard's pages over a card target in a temporary folder, a loopback update server, real
// settings, texts and job pool. The work directory is the process's one (the registry value
// "TempDir", set once), emptied before each test.
class PagesFixture : public wizard_ui_test::WizardGuiFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The target: a card folder of the PC, chosen as the install-type wizard would.
    void UseCard();
    // The environment the install page takes.
    TabInstall::Environment Environment();

    // Runs the window events until the condition holds; false after a generous time-out.
    static bool PumpUntil(const std::function<bool()>& condition,
                          std::chrono::milliseconds limit = std::chrono::seconds(120));

    std::string card;   // the card's root folder
    std::string target; // the install folder on the card
    UpdateServer server;
    std::unique_ptr<velmarlib::core::Settings> settings;
};

// The process's work directory.
const std::string& WorkDir();

// Writes the registry values of the process's configuration file: "TempDir" (the work directory)
// and, when not empty, "Language".
void WriteRegistry(const std::string& language);

} // namespace pages_test

class InstallGrid;

namespace pages_test
{

// Clicks the check box of the grid's first row whose text begins with `prefix`; false when there is
// no such row.
bool ClickPackage(InstallGrid& grid, const std::string& prefix);
// Whether some row of the grid begins with `prefix`.
bool ShowsPackage(const InstallGrid& grid, const std::string& prefix);

// The install page as the main dialog hosts it: a child of a frame of its own, made (and so
// initialised) at once. The frame goes with the object.
class HostedInstallPage
{
public:
    explicit HostedInstallPage(const TabInstall::Environment& environment);
    ~HostedInstallPage();

    TabInstall page;
    wxWindow* frame;
};

} // namespace pages_test
