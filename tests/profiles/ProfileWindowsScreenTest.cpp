// The chooser and the editor on a real X server (Xvfb, Qt's xcb platform), skinned as the program
// skins them, with the shipped catalogue: the chooser drops up from the profile field of a window
// laid out like the main window's bottom panel, the screen shows it there, and both windows are
// kept as screenshots in build/screenshots. Skipped without Xvfb.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <chrono>

#include "ProForm.h"
#include "ProfilesTestSupport.h"
#include "RecordingReporter.h"
#include "SettingsForm.h"
#include "Skin.h"
#include "TestSupport.h"
#include "XvfbDisplay.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using namespace vidorra::test;

// The main window's size and its bottom panel's "Profile:" field, enough to open the chooser from.
class TMainWindowStandIn : public QWidget {
public:
    explicit TMainWindowStandIn(const TSkin& ASkin) {
        setWindowTitle(QStringLiteral("Vidorra"));
        setFixedSize(834, 492);
        auto* caption = new QLabel(QStringLiteral("Profile:"), this);
        caption->move(20, 396);
        Field = new QLabel(this);
        Field->setGeometry(80, 386, 330, 38);
        Field->setPixmap(QPixmap::fromImage(ASkin.Picture("profilescombo.bmp")));
        Icon = new QLabel(this);
        Icon->setGeometry(88, 389, 32, 32);
        Title = new QLabel(Field);
        Title->setGeometry(48, 0, 270, 38);
        auto* advanced = new QPushButton(QStringLiteral("Advanced..."), this);
        advanced->move(430, 392);
    }
    QRect FieldOnScreen() const { return QRect(Field->mapToGlobal(QPoint(0, 0)), Field->size()); }
    QLabel* Field;
    QLabel* Icon;
    QLabel* Title;
};

void Wait(std::chrono::milliseconds ATime) { PumpUntil([] { return false; }, ATime); }

QColor ScreenPixel(QPoint AAt) { return QColor(GrabScreen().pixel(AAt)); }

TEST(ProfileWindowsScreenTest, TheChooserDropsUpFromTheProfileFieldAndTheEditorShowsTheFormat) {
    if (!TXvfbDisplay::Installed()) GTEST_SKIP() << "Xvfb is not installed (" << XvfbPath << "): no screen to grab";
    TXvfbDisplay xvfb(1024, 768);
    ASSERT_TRUE(xvfb.Running()) << "Xvfb did not start";
    xvfb.UseForQtAndSDL();
    int argc = 1;
    char name[] = "profile-windows-screen-test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TWatchdog watchdog(90s, "the profile windows hang on the X server");

    TSkin skin(SkinFolder(BinDir()));
    ASSERT_TRUE(skin.LoadDescription());
    app.setStyleSheet(QString::fromStdString(skin.StyleSheet()));

    TRecordingReporter reporter;
    TCatalogue catalogue(CatalogueFolder(BinDir()), reporter);
    TMainWindowStandIn mainWindow(skin);
    catalogue.OnShowCurrentFormat = [&](const std::string& ATitle, const TProfileIcon* AIcon) {
        mainWindow.Title->setText(QString::fromStdString(ATitle));
        mainWindow.Icon->setPixmap(AIcon ? QPixmap::fromImage(AIcon->Picture) : QPixmap());
    };
    catalogue.LoadProfileIcons();
    catalogue.ReadProfiles();
    catalogue.ReadFormats();
    catalogue.DistributeFormats();
    ASSERT_TRUE(reporter.Reports.empty()) << reporter.Reports[0].first;

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    mainWindow.move(screen.center() - QPoint(834 / 2, 492 / 2));
    mainWindow.show();
    mainWindow.activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return mainWindow.isActiveWindow(); }, 10s));

    TJobList jobs = TenSecondJobs(2);
    Tproform chooser(catalogue, skin, reporter, &mainWindow);
    const QRect field = mainWindow.FieldOnScreen();
    ASSERT_TRUE(chooser.Open(jobs, 0, field));
    ASSERT_TRUE(PumpUntil([&] { return chooser.isActiveWindow(); }, 10s));
    Wait(300ms);

    // Left edges aligned, the chooser's bottom on the field's top, as the screen shows it: white
    // chooser cells just above the field, its divider 147 pixels in.
    EXPECT_EQ(chooser.frameGeometry().left(), field.left());
    EXPECT_EQ(chooser.frameGeometry().bottom() + 1, field.top());
    EXPECT_EQ(chooser.height(), catalogue.ChooserHeight);
    EXPECT_EQ(ScreenPixel(QPoint(field.left() + 2, field.top() - 2)), QColor(Qt::white));
    EXPECT_NE(ScreenPixel(QPoint(field.left() + ChooserDividerX, field.top() - 2)), QColor(Qt::white));
    EXPECT_NE(ScreenPixel(QPoint(field.left() + 2, field.top() + 2)), QColor(Qt::white));  // the field itself

    // Rest on "HD Video", then point at its first format.
    QTest::mouseMove(chooser.sgProfiles->viewport(), QPoint(60, ProfileRowHeight + 13));
    ASSERT_TRUE(PumpUntil([&] { return chooser.State().ListedProfile() == 1; }, 5s));
    QTest::mouseMove(chooser.sgFormats->viewport(), QPoint(200, FormatRowHeight / 2));
    ASSERT_TRUE(PumpUntil([&] { return chooser.State().HoveredFormat() == 0; }, 5s));
    Wait(300ms);
    const QImage withChooser = GrabScreen();
    const QPoint hovered = chooser.sgFormats->viewport()->mapToGlobal(QPoint(8, 50));
    EXPECT_EQ(QColor(withChooser.pixel(hovered)), QColor(0xFD, 0xD5, 0x97));
    std::printf("screenshot: %s\n", SaveScreenshot(withChooser, "profile_chooser.png").c_str());

    // A click chooses the format: the field shows it and the chooser is gone.
    QTest::mouseClick(chooser.sgFormats->viewport(), Qt::LeftButton, {}, QPoint(200, FormatRowHeight / 2));
    ASSERT_TRUE(PumpUntil([&] { return !chooser.isVisible(); }, 5s));
    EXPECT_EQ(mainWindow.Title->text().toStdString(), catalogue.ProfileList[1].Formats[0].Title);
    EXPECT_EQ(jobs[0].ProfileInd, 1);

    // "Advanced...": the editor for the format just chosen.
    Tsettingsform editor(catalogue, reporter, &mainWindow);
    bool shown = false;
    QTimer::singleShot(0, &editor, [&] {
        PumpUntil([&] { return editor.isActiveWindow(); }, 10s);
        Wait(300ms);
        const QRect area = editor.frameGeometry();
        EXPECT_TRUE(screen.contains(area));
        EXPECT_EQ(editor.edProfile->text().toStdString(), catalogue.ProfileList[1].Formats[0].Title);
        EXPECT_FALSE(editor.cmbVideoResolution->currentText().isEmpty());
        std::printf("screenshot: %s\n", SaveScreenshot(GrabScreen(), "settings_editor.png").c_str());
        shown = true;
        editor.btnCancel->click();
    });
    editor.ShowModal(jobs);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(reporter.Reports.empty());
}

}  // namespace
}  // namespace vidorra
