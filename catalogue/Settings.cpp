/*
 * Maps the program's remembered state to and from a QSettings store. LoadSettings first creates
 * and applies the default folders, then lets stored values override them. SaveSettings writes the
 * same names back and reports its own failure. The read helpers give nothing for missing values or
 * values of another type, and the Into variants then leave their target as it was.
 */
#include "Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include <optional>
#include <stdexcept>

#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"

namespace vidorra {

namespace {

// An empty path is never treated as a folder here.
bool FolderExists(const std::string& APath) { return !APath.empty() && QFileInfo(QString::fromStdString(APath)).isDir(); }

void CreateFolder(const std::string& APath) {
    // mkdir creates one level only, so LoadSettings must create Base before Program, and Program
    // before Output and Snapshots.
    if (!FolderExists(APath)) QDir().mkdir(QString::fromStdString(APath));  // one level; failure ignored
}

std::optional<std::string> ReadString(const QSettings& AStore, const char* AName) {
    const QVariant value = AStore.value(QString::fromLatin1(AName));
    // Only a value held as text qualifies; a number stored for a text setting is skipped.
    if (value.typeId() != QMetaType::QString) return std::nullopt;  // missing or another type
    return value.toString().toStdString();
}

std::optional<int> ReadInteger(const QSettings& AStore, const char* AName) {
    const QVariant value = AStore.value(QString::fromLatin1(AName));
    bool ok = false;
    int number = 0;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::QString:
            // Numbers go through their text form, so a stored integer and a stored string such as
            // " 42 " read alike. A value outside int fails toInt and reads as nothing.
            number = value.toString().trimmed().toInt(&ok);
            break;
        default:
            break;
    }
    return ok ? std::optional<int>(number) : std::nullopt;
}

void ReadStringInto(const QSettings& AStore, const char* AName, std::string& ATarget) {
    if (auto value = ReadString(AStore, AName)) ATarget = *value;
}

void ReadIntegerInto(const QSettings& AStore, const char* AName, int& ATarget) {
    if (auto value = ReadInteger(AStore, AName)) ATarget = *value;
}

void WriteString(QSettings& AStore, const char* AName, const std::string& AValue) {
    AStore.setValue(QString::fromLatin1(AName), QString::fromStdString(AValue));
}

void WriteInteger(QSettings& AStore, const char* AName, int AValue) {
    AStore.setValue(QString::fromLatin1(AName), AValue);
}

}  // namespace

TDefaultFolders TDefaultFolders::Under(const std::string& ADocumentsFolder) {
    TDefaultFolders f;
    f.Base = ADocumentsFolder + "/Kestrune";
    f.Program = f.Base + "/Vidorra";
    f.Output = f.Program + "/Output";
    f.Snapshots = f.Program + "/Snapshots";
    return f;
}

std::string DocumentsFolder() {
    const QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // mkpath creates every missing level, unlike CreateFolder.
    if (!path.isEmpty()) QDir().mkpath(path);
    return path.toStdString();
}

std::string VideosFolder() { return QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString(); }

std::unique_ptr<QSettings> OpenSettingsStore() {
    return std::make_unique<QSettings>(QString::fromLatin1(SettingsOrganization),
                                       QString::fromLatin1(SettingsApplication));
}

void LoadSettings(TUserFolders& AFolders, TCatalogue& ACatalogue, QSettings& AStore,
                  const std::string& ADocumentsFolder) {
    // Without a documents folder the defaults would land in the file system's root; skip them.
    if (!ADocumentsFolder.empty()) {
        const TDefaultFolders defaults = TDefaultFolders::Under(ADocumentsFolder);
        CreateFolder(defaults.Base);
        CreateFolder(defaults.Program);
        CreateFolder(defaults.Output);
        CreateFolder(defaults.Snapshots);
        // Each default applies only when its folder now exists. The stored values read below
        // override the defaults.
        if (FolderExists(defaults.Snapshots)) AFolders.SnapshotFolder = defaults.Snapshots;
        if (FolderExists(defaults.Output)) AFolders.OutputPath = defaults.Output;
    }

    ReadStringInto(AStore, "OutputPath", AFolders.OutputPath);
    if (auto dialogFolder = ReadString(AStore, "OpenVideoDialogPath"))
        AFolders.OpenDialogFolder = FolderExists(*dialogFolder) ? *dialogFolder : std::string();
    ReadStringInto(AStore, "ScreenShotsPath", AFolders.SnapshotFolder);
    ReadIntegerInto(AStore, "recentformatind", ACatalogue.RecentFormatIndex);
    ReadIntegerInto(AStore, "recentprofileind", ACatalogue.RecentProfileIndex);
    ReadIntegerInto(AStore, "lasteditedformatind", ACatalogue.LastEditedFormatIndex);
    ReadIntegerInto(AStore, "lasteditedprofileind", ACatalogue.LastEditedProfileIndex);
    TSavedFormatValues& saved = ACatalogue.SavedFormatValues;
    ReadStringInto(AStore, "videocodecname", saved.VideoCodecName);
    ReadStringInto(AStore, "videobitrate", saved.VideoBitRate);
    ReadStringInto(AStore, "framerate", saved.FrameRate);
    ReadStringInto(AStore, "videowidth", saved.Width);
    ReadStringInto(AStore, "videoheight", saved.Height);
    ReadStringInto(AStore, "audiocodecname", saved.AudioCodecName);
    ReadStringInto(AStore, "audiobitrate", saved.AudioBitRate);
    ReadStringInto(AStore, "samplerate", saved.SampleRate);
    ReadStringInto(AStore, "channels", saved.Channels);
}

void SaveSettings(const TUserFolders& AFolders, const TCatalogue& ACatalogue, QSettings& AStore,
                  TErrorReporter& AReporter) {
    if (!AStore.isWritable()) return;  // the store cannot be opened for writing: write nothing
    try {
        WriteString(AStore, "OutputPath", AFolders.OutputPath);
        if (!AFolders.OpenDialogFirstFile.empty())
            WriteString(AStore, "OpenVideoDialogPath",
                        QFileInfo(QString::fromStdString(AFolders.OpenDialogFirstFile)).absolutePath().toStdString());
        WriteString(AStore, "ScreenShotsPath", AFolders.SnapshotFolder);
        WriteInteger(AStore, "recentformatind", ACatalogue.RecentFormatIndex);
        WriteInteger(AStore, "recentprofileind", ACatalogue.RecentProfileIndex);
        // A negative index marks that no format was edited. Then neither the indexes nor the nine
        // values are written, and the values stored earlier remain.
        if (ACatalogue.LastEditedFormatIndex >= 0 && ACatalogue.LastEditedProfileIndex >= 0) {
            WriteInteger(AStore, "lasteditedformatind", ACatalogue.LastEditedFormatIndex);
            WriteInteger(AStore, "lasteditedprofileind", ACatalogue.LastEditedProfileIndex);
            const TFormat* format = ACatalogue.Format(ACatalogue.LastEditedProfileIndex, ACatalogue.LastEditedFormatIndex);
            // A pair that does not exist ends the writing here. The catch below still syncs the
            // two indexes already written and reports the failure.
            if (!format) throw std::out_of_range("The last edited format does not exist");
            WriteString(AStore, "videocodecname", format->VideoCodecName);
            WriteString(AStore, "videobitrate", format->VideoBitRate);
            WriteString(AStore, "framerate", format->FrameRate);
            WriteString(AStore, "videowidth", format->Width);
            WriteString(AStore, "videoheight", format->Height);
            WriteString(AStore, "audiocodecname", format->AudioCodecName);
            WriteString(AStore, "audiobitrate", format->AudioBitRate);
            WriteString(AStore, "samplerate", format->SampleRate);
            WriteString(AStore, "channels", format->Channel);
        }
        AStore.sync();
        // sync flushes the values to storage, and status then tells whether the store could be
        // written, so a failed write turns into the report below.
        if (AStore.status() != QSettings::NoError) throw std::runtime_error("The settings store cannot be written");
    } catch (...) {
        AStore.sync();  // values written before the failure stay
        AReporter.ReportError("Error writing data to Registry", CLM_RegDataWrite);
    }
}

std::optional<int> LoadSimultaneousConversions(const QSettings& AStore) {
    return ReadInteger(AStore, "simultaneousconversions");
}

void SaveSimultaneousConversions(QSettings& AStore, int AValue) {
    WriteInteger(AStore, "simultaneousconversions", AValue);
    // Synced at once, so the choice survives a restart even if SaveSettings never runs.
    AStore.sync();
}

}  // namespace vidorra
