// The file and folder dialogs the main window asks, behind an interface so tests answer them.
#pragma once

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace vidorra {

class TFileDialogs {
public:
    virtual ~TFileDialogs() = default;
    // Several existing files; empty when the user cancels. AFilterText is the open dialog's filter
    // ("description|masks|..."), its first entry selected.
    virtual std::vector<std::string> OpenFiles(const std::string& ATitle, const std::string& AFilterText,
                                               const std::string& AStartFolder) = 0;
    // A folder, or nothing when the user cancels.
    virtual std::optional<std::string> SelectFolder(const std::string& ATitle, const std::string& AStartFolder) = 0;
};

// Qt's file dialogs, parented to AParent.
class TQtFileDialogs : public TFileDialogs {
public:
    explicit TQtFileDialogs(QWidget* AParent) : FParent(AParent) {}
    std::vector<std::string> OpenFiles(const std::string& ATitle, const std::string& AFilterText,
                                       const std::string& AStartFolder) override;
    std::optional<std::string> SelectFolder(const std::string& ATitle, const std::string& AStartFolder) override;

private:
    QWidget* FParent;
};

}  // namespace vidorra
