#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxWindow;

namespace platform::ui
{

// The file and folder choosers the pages open. Wildcards are in the "Text (*.x)|*.x" form. Each gives
// the chosen path, or nothing when the user cancels.
class IFileChooser
{
public:
    virtual ~IFileChooser() = default;
    virtual std::optional<std::string> ChooseFileToOpen(wxWindow* owner, const std::string& title,
                                                        const std::string& wildcard) = 0;
    virtual std::optional<std::string> ChooseFileToSave(wxWindow* owner, const std::string& title,
                                                        const std::string& defaultName,
                                                        const std::string& wildcard) = 0;
    virtual std::optional<std::string> ChooseFolder(wxWindow* owner, const std::string& title) = 0;
};

// The chooser in use: the system dialogs unless another was installed.
IFileChooser& GetFileChooser();
// Installs a chooser; null brings back the system dialogs.
void SetFileChooser(std::unique_ptr<IFileChooser> chooser);

// A chooser for tests: answers from a queue (nothing when it is empty) and records each request as
// "open|save|folder:<title>".
class ScriptedFileChooser : public IFileChooser
{
public:
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> requests;

    std::optional<std::string> ChooseFileToOpen(wxWindow* owner, const std::string& title,
                                                const std::string& wildcard) override;
    std::optional<std::string> ChooseFileToSave(wxWindow* owner, const std::string& title,
                                                const std::string& defaultName,
                                                const std::string& wildcard) override;
    std::optional<std::string> ChooseFolder(wxWindow* owner, const std::string& title) override;

private:
    std::optional<std::string> _Next(const std::string& request);
};

} // namespace platform::ui
