#pragma once

#include "tools/rovenna_wizard/pages/ServiceProgressPage.h"

#include <cstdint>
#include <utility>
#include <vector>

// The download page: hands the chosen packages to the update service as its prepare command
// (download and check of every file) and shows how far the preparation has come. Ends with 3 when the
// preparation succeeded, 2 when it failed or the user cancelled.
class DlgDownload : public ServiceProgressPage
{
public:
    static constexpr int kTemplateId = 152;
    static constexpr int kBanner = 1022;
    static constexpr int kStatusLine = 1097;
    static constexpr int kProgressBar = 1095;
    static constexpr int kSecondBar = 1096;
    // Says which file's download is tried again after a pause, and why.
    static constexpr int kNotice = 1098;
    static constexpr int kCancel = 1180;

    explicit DlgDownload(std::shared_ptr<updaterlib::UpdaterService> service, wxWindow* parent = nullptr);

    // Appends the pairs (package id, operation) whose operation is not 1 (nothing pending).
    void SetPackages(const std::vector<std::pair<std::int32_t, std::int32_t>>& packages);
    const std::vector<std::pair<std::int32_t, std::int32_t>>& GetPackages() const { return m_packages; }

protected:
    bool OnInitDialog() override;
    void StartCommand() override;
    std::string LineText() const override { return m_statusText; }

private:
    std::string m_statusText;
    std::vector<std::pair<std::int32_t, std::int32_t>> m_packages;
};
