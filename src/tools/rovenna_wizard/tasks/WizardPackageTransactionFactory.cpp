#include "tools/rovenna_wizard/tasks/WizardPackageTransactionFactory.h"

#include "libs/common/debug/Log.h"
#include "libs/common/file/FileOperations.h"
#include "updaterlib/PackageTask.h"
#include "updaterlib/PackageTransaction.h"

#include <sqlite3.h>

#include <algorithm>
#include <utility>

using common::string::BasicStringRef;

WizardPackageTransactionFactory::WizardPackageTransactionFactory(std::string workDir)
    : m_workDir(std::move(workDir)), m_changes(std::make_shared<TargetChangeLog>())
{
}

WizardPackageTransactionFactory::~WizardPackageTransactionFactory()
{
    // The status callbacks run on the service thread: wait for them while the members still exist.
    DisconnectAll();
}

std::unique_ptr<updaterlib::PackageTask>
WizardPackageTransactionFactory::_CreatePackageTask(updaterlib::PackageTransaction* transaction,
                                                    const updaterlib::Package& package)
{
    common::eventloop::SignalBase* status = &transaction->GetStatusSignal();
    const std::vector<common::eventloop::SignalBase*> watched = GetSignals();
    if (std::find(watched.begin(), watched.end(), status) == watched.end())
    {
        transaction->GetStatusSignal().Connect(this, &WizardPackageTransactionFactory::OnTransactionStatus);
    }
    return std::make_unique<updaterlib::PackageTask>(package, transaction);
}

bool WizardPackageTransactionFactory::Connect()
{
    return true;
}

bool WizardPackageTransactionFactory::CopyDBtoTmp()
{
    return true;
}

bool WizardPackageTransactionFactory::CopyDBfromTmp()
{
    return true;
}

void WizardPackageTransactionFactory::OnTransactionStatus(updaterlib::TransactionStatusEvent* event)
{
    if (!m_changes->TakeChanged())
    {
        return;
    }
    LOG_INFO(Channel(),
             "Transaction ended with result %d after changing files on the target; copying the package "
             "database back") %
        event->result;
    CopyDBfromTmp();
}

bool WizardPackageTransactionFactory::_DatabaseCopiedBack(bool copied)
{
    if (copied)
    {
        m_targetDbStale = false;
    }
    else
    {
        m_targetDbStale = true;
        m_changes->RestoreChanged();
        LOG_ERROR(Channel(),
                  "The package database on the target could not be brought in line with its files; it "
                  "will be copied when the target is back");
    }
    return copied;
}

bool WizardPackageTransactionFactory::_ResolvePending()
{
    for (const std::string& leftover : m_changes->TakeLeftovers())
    {
        if (_RemoveTargetFile(leftover))
        {
            LOG_INFO(Channel(), "Removed '%s', left behind by a failed copy") % leftover;
        }
        else
        {
            LOG_WARNING(Channel(), "Cannot remove '%s', left behind by a failed copy") % leftover;
            m_changes->AddLeftover(leftover);
        }
    }
    if (!m_targetDbStale && !m_changes->TakeChanged())
    {
        return true;
    }
    LOG_WARNING(Channel(),
                "The package database on the target is older than the one in the work folder; copying "
                "the newer one to the target");
    return CopyDBfromTmp();
}

std::string WizardPackageTransactionFactory::_PackageDatSource() const
{
    std::string folder = m_programFolder;
    if (folder.empty() && !common::file::GetExecutableDir(folder))
    {
        return {};
    }
    if (folder.back() != '/' && folder.back() != '\\')
    {
        folder += '/';
    }
    const std::string path = folder + kPackageDatName;
    return common::file::Exists(BasicStringRef(path.data(), path.size())) ? path : std::string();
}

bool WizardPackageTransactionFactory::IsSoundDatabase(const std::string& path)
{
    sqlite3* handle = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(handle, "PRAGMA quick_check", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
        {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            sound = text != nullptr && std::string(reinterpret_cast<const char*>(text)) == "ok";
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(handle);
    return sound;
}
