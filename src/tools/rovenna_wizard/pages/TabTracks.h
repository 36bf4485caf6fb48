#pragma once

#include "libs/ui/Dialog.h"

#include <string>

class wxListCtrl;

// The tracks page of the main dialog: a track list with refresh, add, remove and export commands. The
// wizard has no track reader or writer, so the list stays empty, adding reads nothing, and the
// exports say that exporting tracks is not supported rather than pretending to have written files.
// UI thread only.
class TabTracks : public platform::ui::Dialog
{
public:
    static constexpr int kTemplateId = 161;
    static constexpr int kList = 1163;
    static constexpr int kProgressBar = 1164;
    static constexpr int kProgressLine = 1165;
    static constexpr int kCounter = 1166;
    static constexpr int kRefresh = 1160;
    static constexpr int kAdd = 1161;
    static constexpr int kRemove = 1168;
    static constexpr int kExportGpx = 1162;
    static constexpr int kExportKml = 1170;
    static constexpr int kExportBtr = 1169;
    static constexpr int kExportAllGpx = 1002;
    static constexpr int kExportAllKml = 1167;

    // The message of the export commands.
    static constexpr const char* kExportUnsupportedKey = "DLG_TRACKS_EXPORT_UNSUPPORTED";

    explicit TabTracks(wxWindow* parent = nullptr);

    bool IsRefreshRequested() const { return m_refreshRequested; }
    wxListCtrl* GetList() const;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    void OnRefresh() { m_refreshRequested = true; }
    void OnAdd();
    void OnRemove();
    void OnExportBtr();
    void _ExportUnsupported();
    void _ShowProgress(bool show);
    // Enables the commands on one track while a row is selected.
    void _UpdateSelectionButtons();

    bool m_refreshRequested = false;
};
