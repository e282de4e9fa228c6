/*
 * Reads and writes the folder choices as plain keys and the watch folder list as one settings
 * array, converting between std::string and the store's QString values. Every value read falls
 * back to its struct's default when the key is missing.
 */
#include "FolderSettings.h"

#include <QSettings>

namespace vidorra {

namespace {
QString Text(const std::string& AText) { return QString::fromStdString(AText); }
std::string Text(const QVariant& AValue) { return AValue.toString().toStdString(); }
}  // namespace

TFolderChoices LoadFolderChoices(QSettings& AStore) {
    TFolderChoices choices;
    // The fallback is the struct's own default, so a store that never saw the key yields false for
    // KeepTree and true for KeepDates.
    choices.KeepTree = AStore.value("KeepFolderTree", choices.KeepTree).toBool();
    choices.KeepDates = AStore.value("KeepDates", choices.KeepDates).toBool();
    return choices;
}

void SaveFolderChoices(QSettings& AStore, const TFolderChoices& AChoices) {
    AStore.setValue("KeepFolderTree", AChoices.KeepTree);
    AStore.setValue("KeepDates", AChoices.KeepDates);
}

TWatchFolderList LoadWatchFolders(QSettings& AStore) {
    TWatchFolderList list;
    const int count = AStore.beginReadArray("WatchFolders");
    for (int i = 0; i < count; ++i) {
        AStore.setArrayIndex(i);
        TWatchFolder watch;
        // A missing string key reads as an empty string.
        watch.Folder = Text(AStore.value("Folder"));
        watch.OutputFolder = Text(AStore.value("OutputFolder"));
        watch.Format.Profile = Text(AStore.value("FormatProfile"));
        watch.Format.Category = Text(AStore.value("FormatCategory"));
        watch.Format.Title = Text(AStore.value("FormatTitle"));
        watch.KeepTree = AStore.value("KeepFolderTree", watch.KeepTree).toBool();
        watch.KeepDates = AStore.value("KeepDates", watch.KeepDates).toBool();
        watch.MoveToDone = AStore.value("MoveToDone", watch.MoveToDone).toBool();
        watch.TakeExisting = AStore.value("TakeExisting", watch.TakeExisting).toBool();
        // An entry without a folder is dropped, so the list returned may be shorter than the
        // array's count.
        if (!watch.Folder.empty()) list.push_back(std::move(watch));
    }
    AStore.endArray();
    return list;
}

void SaveWatchFolders(QSettings& AStore, const TWatchFolderList& AList) {
    // The old array is removed first. Otherwise a list saved shorter than before would leave its
    // former later entries in the store, and they would be read back next time.
    AStore.remove("WatchFolders");
    AStore.beginWriteArray("WatchFolders", static_cast<int>(AList.size()));
    for (int i = 0; i < static_cast<int>(AList.size()); ++i) {
        const TWatchFolder& watch = AList[static_cast<std::size_t>(i)];
        AStore.setArrayIndex(i);
        AStore.setValue("Folder", Text(watch.Folder));
        AStore.setValue("OutputFolder", Text(watch.OutputFolder));
        AStore.setValue("FormatProfile", Text(watch.Format.Profile));
        AStore.setValue("FormatCategory", Text(watch.Format.Category));
        AStore.setValue("FormatTitle", Text(watch.Format.Title));
        AStore.setValue("KeepFolderTree", watch.KeepTree);
        AStore.setValue("KeepDates", watch.KeepDates);
        AStore.setValue("MoveToDone", watch.MoveToDone);
        AStore.setValue("TakeExisting", watch.TakeExisting);
    }
    AStore.endArray();
}

}  // namespace vidorra
