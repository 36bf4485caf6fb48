/*
 * Connects the package model to its window, the host page's labels and its action button. The
 * constructor gives the model to the base grid, keeps a typed pointer to it and registers a
 * callback that rewrites the labels on every change of the choice. The destructor unregisters it
 * first. Create must succeed before use, since it installs the image strip and checks that its
 * count matches the model's.
 */
#include "tools/rovenna_wizard/grid/InstallGrid.h"

#include "tools/rovenna_wizard/common/LocaleManager.h"
#include "tools/rovenna_wizard/grid/GridImages.h"

#include <wx/imaglist.h>

namespace
{

std::string Translate(const char* key)
{
    const LocaleManager* manager = LocaleManager::Instance();
    // An empty string results both when no manager exists and when the key has no text.
    const char* text = manager ? manager->TranslateUtf8(key) : nullptr;
    return text ? std::string(text) : std::string();
}

} // namespace

InstallGrid::InstallGrid()
    : CSuperGridCtrl(std::make_unique<InstallGridModel>()),
      m_grid(static_cast<InstallGridModel*>(&GetModel()))
{
    m_grid->SetSummaryCallback([this] { UpdateSummary(); });
}

InstallGrid::~InstallGrid()
{
    m_grid->SetSummaryCallback(nullptr);
}

bool InstallGrid::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
{
    if (!CSuperGridCtrl::Create(parent, id, pos, size))
        return false;
    std::unique_ptr<wxImageList> images = CreateGridImages(this);
    if (!images || images->GetImageCount() != InstallGridModel::kImageCount)
        return false;
    SetImageList(std::move(images));
    m_grid->SetDragEnabled(false);
    m_grid->SetEnterEdits(false);
    return true;
}

void InstallGrid::InitColumns()
{
    m_summaryEnabled = false;
    m_label1 = nullptr;
    m_prefix1.clear();
    // The cell text keeps 6 pixels on each side; sizes up to 9999.99 MB must show whole in this font.
    const int sizeWidth = GetTextExtent("9999.99 MB").GetWidth() + 12 + 4;
    m_grid->InitColumns(Translate("DLG_TI_PACK_NAME"), Translate("DLG_TI_PACK_SIZE"), sizeWidth);
    SetGridLines(true);
}

void InstallGrid::AttachSummary(const std::string& prefix1, wxWindow* label1, const std::string& prefix2,
                                wxWindow* label2, wxWindow* button, const std::string& freedPrefix)
{
    m_prefix1 = prefix1;
    m_label1 = label1;
    m_prefix2 = prefix2;
    m_freedPrefix = freedPrefix;
    m_label2 = label2;
    m_button = button;
    // Without label 1 the summary stays off, even when label 2 or a button is given.
    m_summaryEnabled = label1 != nullptr;
}

bool InstallGrid::Reload(const GridModelSource& source)
{
    // Frozen so the rebuild does not repaint row by row; Refresh and Update then paint the result
    // at once.
    Freeze();
    const bool reloaded = m_grid->Reload(source);
    Thaw();
    Refresh();
    Update();
    return reloaded;
}

void InstallGrid::UpdateButton()
{
    // GetHandle is null until the window exists, so calls before Create do nothing.
    if (GetHandle() && m_button)
        m_button->Enable(m_grid->IsActionEnabled());
}

void InstallGrid::UpdateSummary()
{
    if (!m_summaryEnabled || !m_label1)
        return;
    const InstallGridModel::SummaryLines lines = m_grid->Summary(m_prefix1, m_prefix2, m_freedPrefix);
    m_label1->SetLabel(wxString::FromUTF8(lines.chosen));
    if (m_label2)
        m_label2->SetLabel(wxString::FromUTF8(lines.balance));
    UpdateButton();
}
