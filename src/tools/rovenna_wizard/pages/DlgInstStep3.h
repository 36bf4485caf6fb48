#pragma once

#include "tools/rovenna_wizard/pages/ServiceProgressPage.h"

// The install progress page: sends the process command (install and remove what the preparation left
// ready) and shows the install progress. Ends with 3 when the service reports success, 2 on failure
// or cancel.
class DlgInstStep3 : public ServiceProgressPage
{
public:
    static constexpr int kTemplateId = 105;
    static constexpr int kBanner = 1022;
    static constexpr int kTotalLine = 1054;
    static constexpr int kFileLine = 1055;
    static constexpr int kHeading = 1056;
    static constexpr int kTotalBar = 1011;
    static constexpr int kFileBar = 1129;
    static constexpr int kCancel = 1006;

    explicit DlgInstStep3(std::shared_ptr<updaterlib::UpdaterService> service, wxWindow* parent = nullptr);

    // Selects the second pair of texts for the total and file lines (before the page runs).
    void SetAlternativeTexts(bool alternative) { m_alternativeTexts = alternative; }

protected:
    bool OnInitDialog() override;
    void StartCommand() override;
    std::string LineText() const override { return m_totalText; }

private:
    bool m_alternativeTexts = false;
    std::string m_totalText;
};
