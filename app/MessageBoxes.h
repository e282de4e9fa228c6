// The plain messages of the conversion steps shown in message boxes with an OK button.
#pragma once

#include "UserMessages.h"

class QWidget;

namespace vidorra {

class TMessageBoxes : public TUserMessages {
public:
    explicit TMessageBoxes(QWidget* AParent) : FParent(AParent) {}
    void ShowInformation(const std::string& AText) override;
    void ShowWarning(const std::string& AText) override;
    void ShowError(const std::string& AText) override;
    bool Confirm(const std::string& AText) override;

private:
    QWidget* FParent;
};

}  // namespace vidorra
