#pragma once

#include "libs/ui/Dialog.h"

#include <string>
#include <utility>

// The small dialogs that end an installation or a removal: success, failure, and the stop the user
// confirmed, each with its text chosen by the mode (install or uninstall) and one Close button that
// ends it with 3. Esc and the close box end it with 2. The callers do not use the result.
class InstResultDialog : public platform::ui::Dialog
{
public:
    static constexpr int kTextId = 1087;
    static constexpr int kCloseId = 1091;

    // false: install; true: uninstall.
    void SetUninstallMode(bool uninstall) { m_uninstall = uninstall; }
    bool IsUninstallMode() const { return m_uninstall; }
    // Lines shown under the text after an empty line (what failed and why); empty: none.
    void SetDetail(std::string detail) { m_detail = std::move(detail); }

protected:
    InstResultDialog(int templateId, int textWidth, int textHeight, const char* installKey,
                     const char* uninstallKey, wxWindow* parent);

    bool OnInitDialog() override;
    bool OnCommand(int id) override;

private:
    const char* m_installKey;
    const char* m_uninstallKey;
    bool m_uninstall = false;
    std::string m_detail;
};

class InstFailedDialog : public InstResultDialog
{
public:
    static constexpr int kTemplateId = 147;
    explicit InstFailedDialog(wxWindow* parent = nullptr);
};

// A stop the user confirmed is no failure: the work ended where the user asked, and the detail says
// what it changed before.
class InstStoppedDialog : public InstResultDialog
{
public:
    static constexpr int kTemplateId = 159;
    explicit InstStoppedDialog(wxWindow* parent = nullptr);
};

class InstSuccessDialog : public InstResultDialog
{
public:
    static constexpr int kTemplateId = 156;
    explicit InstSuccessDialog(wxWindow* parent = nullptr);
};
