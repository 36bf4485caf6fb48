#pragma once

#include "libs/ui/Dialog.h"
#include "tools/rovenna_wizard/device/DeviceAgent.h"
#include "tools/rovenna_wizard/device/Storages.h"

#include <cstdint>
#include <vector>

// The install-type wizard's pages: step 1 asks for the target (the device or a memory card in a card
// reader of the PC), step 2 lists that target's storages with their free space and stores the one
// chosen in the target state. Both run modally and end with 1 (back), 2 (cancelled) or 3 (done).
// UI thread only.

class DlgInstStep1 : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 9;
    static constexpr int kBanner = 1022;
    static constexpr int kQuestion = 1153;
    static constexpr int kCardChoice = 1049;
    static constexpr int kCardText = 1179;
    static constexpr int kDeviceChoice = 1048;
    static constexpr int kNoRapiText = 1177;
    static constexpr int kBack = 1057;
    static constexpr int kNext = 1005;

    // requiredBytes: what the caller needs on the target, 0 at start-up.
    explicit DlgInstStep1(std::uint64_t requiredBytes, wxWindow* parent = nullptr);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnShowWindow(bool show) override;
    void OnClose() override;

private:
    void OnNext();

    std::uint64_t m_requiredBytes;
    bool m_firstShow = true;
};

class DlgInstStep2 : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 108;
    static constexpr int kBanner = 1022;
    static constexpr int kSpaceLine = 1053;
    static constexpr int kListLabel = 1100;
    static constexpr int kStorages = 1051;
    static constexpr int kRefresh = 1008;
    static constexpr int kBack = 1050;
    static constexpr int kNext = 1005;

    DlgInstStep2(bool deviceMode, std::uint64_t requiredBytes, wxWindow* parent = nullptr);

    // Asks to stop the wizard while the main window is not shown yet (at start-up), then ends the
    // dialog with 2 unless the user wants to stay. Shared by both steps.
    static void CloseStep(platform::ui::Dialog& step);

    const std::vector<MountPoint>& GetMountPoints() const { return m_mountPoints; }
    const std::vector<LogicalDrive>& GetDrives() const { return m_drives; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnActivate(bool active) override;
    void OnClose() override { CloseStep(*this); }

private:
    void RefreshStorages();
    void _RefreshDevice();
    void _RefreshCard();
    // The list entry of the current selection; -1 when none.
    int _SelectedEntry() const;
    void OnNext();

    bool m_deviceMode;
    std::uint64_t m_requiredBytes;
    bool m_firstActivation = true;
    std::vector<MountPoint> m_mountPoints;
    std::vector<LogicalDrive> m_drives;
    DeviceAgent m_agent;
};

// The small window shown while the device's storages are read; it has no title. While the device's
// agent is awaited it offers its cancel button, which (like Esc) gives up the wait.
class ConnDevSplashDlg : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 144;
    static constexpr int kText = 1106;
    static constexpr int kCancel = 1052;

    ConnDevSplashDlg();

    // Shows and enables the cancel button.
    void OfferCancel();
    bool IsCancelled() const { return m_cancelled; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnClose() override;

private:
    bool m_cancelled = false;
};

// The page for checking the installed files. It makes no check: on its first activation it ends with 3.
class DlgCheckInstFiles : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 153;
    static constexpr int kText = 1112;
    static constexpr int kFileText = 1113;
    static constexpr int kTotalText = 1114;
    static constexpr int kFileProgress = 1130;
    static constexpr int kTotalProgress = 1134;
    static constexpr int kCancel = 1121;

    explicit DlgCheckInstFiles(wxWindow* parent = nullptr);

    bool IsCancelled() const { return m_cancelled; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;
    void OnActivate(bool active) override;
    void OnClose() override { m_cancelled = true; }

private:
    bool m_firstActivation = true;
    bool m_cancelled = false;
};
