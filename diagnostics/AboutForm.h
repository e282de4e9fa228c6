// The about window (caption "About"): version, product name, home page and support address.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace vidorra {

// The maker's addresses shown as links (configuration values, like the report addresses).
struct TAboutLinks {
    std::string HomePage = "http://www.kestrune.com/";
    std::string SupportEmail = "support@kestrune.com";
};

class TAboutForm : public QDialog {
public:
    explicit TAboutForm(const TAboutLinks& ALinks = TAboutLinks(), QWidget* AParent = nullptr);

    int ShowModal() { return exec(); }

    QLabel* lblVersion;
    QLabel* lblProduct;
    QLabel* lblHomePage;
    QLabel* lblSupport;
    QPushButton* btnOK;

protected:
    void showEvent(QShowEvent* AEvent) override;
};

}  // namespace vidorra
