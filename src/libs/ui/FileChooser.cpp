/*
 * Routes every file and folder prompt through one replaceable chooser kept in a function-local
 * static, which becomes the native dialogs on first use. GetFileChooser hands out a reference to
 * it and SetFileChooser swaps it, so a reference taken earlier dangles once the chooser is
 * replaced. The scripted chooser ignores owners, wildcards and default names, records each
 * request, and gives its queued answers in order.
 */
#include "libs/ui/FileChooser.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

namespace platform::ui
{

namespace
{

class SystemFileChooser : public IFileChooser
{
public:
    std::optional<std::string> ChooseFileToOpen(wxWindow* owner, const std::string& title,
                                                const std::string& wildcard) override
    {
        // wxFD_FILE_MUST_EXIST makes the dialog itself refuse a name that does not exist, so an
        // answer always names an existing file.
        wxFileDialog dialog(owner, wxString::FromUTF8(title), wxString(), wxString(),
                            wxString::FromUTF8(wildcard), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return Result(dialog);
    }

    std::optional<std::string> ChooseFileToSave(wxWindow* owner, const std::string& title,
                                                const std::string& defaultName,
                                                const std::string& wildcard) override
    {
        wxFileDialog dialog(owner, wxString::FromUTF8(title), wxString(), wxString::FromUTF8(defaultName),
                            wxString::FromUTF8(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return Result(dialog);
    }

    std::optional<std::string> ChooseFolder(wxWindow* owner, const std::string& title) override
    {
        wxDirDialog dialog(owner, wxString::FromUTF8(title), wxString(),
                           wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
        if (dialog.ShowModal() != wxID_OK)
        {
            return std::nullopt;
        }
        return dialog.GetPath().utf8_string();
    }

private:
    // Any result but OK, closing the dialog included, counts as a cancel; the chosen path is
    // returned as UTF-8.
    static std::optional<std::string> Result(wxFileDialog& dialog)
    {
        if (dialog.ShowModal() != wxID_OK)
        {
            return std::nullopt;
        }
        return dialog.GetPath().utf8_string();
    }
};

std::unique_ptr<IFileChooser>& Current()
{
    static std::unique_ptr<IFileChooser> chooser = std::make_unique<SystemFileChooser>();
    return chooser;
}

} // namespace

IFileChooser& GetFileChooser()
{
    return *Current();
}

void SetFileChooser(std::unique_ptr<IFileChooser> chooser)
{
    // A null chooser puts a fresh system chooser back, so Current never holds null and
    // GetFileChooser can dereference it without a check.
    Current() = chooser ? std::move(chooser) : std::make_unique<SystemFileChooser>();
}

std::optional<std::string> ScriptedFileChooser::ChooseFileToOpen(wxWindow*, const std::string& title,
                                                                 const std::string&)
{
    return _Next("open:" + title);
}

std::optional<std::string> ScriptedFileChooser::ChooseFileToSave(wxWindow*, const std::string& title,
                                                                 const std::string&, const std::string&)
{
    return _Next("save:" + title);
}

std::optional<std::string> ScriptedFileChooser::ChooseFolder(wxWindow*, const std::string& title)
{
    return _Next("folder:" + title);
}

std::optional<std::string> ScriptedFileChooser::_Next(const std::string& request)
{
    // The request is recorded before the queue is looked at, so a test also sees calls it left
    // unanswered. Answers {"a.txt", nullopt} give a.txt, then a cancel, then nothing for every
    // later call.
    requests.push_back(request);
    if (answers.empty())
    {
        return std::nullopt;
    }
    std::optional<std::string> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}

} // namespace platform::ui
